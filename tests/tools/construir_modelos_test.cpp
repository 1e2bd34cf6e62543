// The templates as the build writes them: 01_BL.xlsx (sheets, heading rows, the chart rows and
// their subtotals, the drop-down of designations), the document-level test workbooks against the
// configurations their fillers read, and the builder's tokens on small sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;

namespace {

const std::filesystem::path MODELO = std::filesystem::path(CORVALIS_BIN) / "01_BL.xlsx";
// Chart line k sits on row 9 + k of the SNC sheet; LinhaSncNasFormulas checks this against known
// codes.
constexpr std::uint32_t PRIMEIRA_LINHA_SNC = 9;

PlanoSnc plano_do_repositorio() {
  // Opened in binary mode so that ler_plano_snc gets the file's bytes without newline conversion.
  std::ifstream csv(std::filesystem::path(CORVALIS_FONTES) / "data" / "resources" / "Contas SNC.csv", std::ios::binary);
  return ler_plano_snc(csv);
}

std::string texto(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  const ooxml::CellValue valor = folha.value(celula);
  // Numbers and empty cells read as "", so a comparison with expected text fails on the value
  // instead of on the cell's type.
  return std::holds_alternative<std::string>(valor) ? std::get<std::string>(valor) : std::string();
}

bool e_detalhe_repetido(const std::string& codigo) {
  return std::ranges::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA, codigo) != ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end();
}

// Evaluates the subtotal formulas the template writes: "SUM(E10:E12,E15)" and differences of them.
class Avaliador {
 public:
  // valores holds the figures of the cells without formulas; the results of formulas are stored in
  // it as they are worked out.
  Avaliador(const ooxml::Worksheet& folha, std::map<ooxml::CellRef, double> valores) : _folha(folha), _valores(std::move(valores)) {}

  // A stored value comes first, then the cell's formula, and a cell with neither counts as 0; a
  // subtotal that sums other subtotals evaluates them on the way, each only once.
  double valor(const ooxml::CellRef& celula) {
    if (const auto it = _valores.find(celula); it != _valores.end()) return it->second;
    const auto formula = _folha.formula(celula);
    const double resultado = formula ? expressao(formula->text) : 0.0;
    _valores[celula] = resultado;
    return resultado;
  }

 private:
  // Reads a chain of SUM(...) terms, each optionally preceded by a sign that holds until the next
  // one, e.g. "SUM(E10:E12)-SUM(E15)" gives the first sum minus the second.
  double expressao(const std::string& texto) {
    double total = 0;
    int sinal = 1;
    for (std::size_t pos = 0; pos < texto.size();) {
      if (texto[pos] == '-') { sinal = -1; ++pos; continue; }
      if (texto[pos] == '+') { sinal = 1; ++pos; continue; }
      EXPECT_EQ(texto.compare(pos, 4, "SUM("), 0) << "unexpected subtotal: " << texto;
      // The first ')' closes the term, because the template's SUM arguments hold only cell
      // references, with no nested parentheses.
      const std::size_t fim = texto.find(')', pos);
      total += sinal * soma(texto.substr(pos + 4, fim - pos - 4));
      pos = fim + 1;
    }
    return total;
  }

  double soma(const std::string& argumentos) {
    double total = 0;
    std::size_t inicio = 0;
    // With <=, the argument after the last comma is still read; a missing comma is clamped to the
    // length, so "E10:E12,E15" reads characters 0..6, then 8..10, then stops at 12.
    while (inicio <= argumentos.size()) {
      const std::size_t virgula = std::min(argumentos.find(',', inicio), argumentos.size());
      const ooxml::RangeRef intervalo = ooxml::RangeRef::parse(argumentos.substr(inicio, virgula - inicio));
      // Only the range's first column is summed; each subtotal adds up a single column.
      for (std::uint32_t r = intervalo.first.row; r <= intervalo.last.row; ++r) total += valor({r, intervalo.first.column});
      inicio = virgula + 1;
    }
    return total;
  }

  const ooxml::Worksheet& _folha;
  std::map<ooxml::CellRef, double> _valores;
};

TEST(ConstruirModelos, FolhasECabecalhos) {
  // The template is an output of the build, so a missing file points at the build rather than at
  // the checks below.
  ASSERT_TRUE(std::filesystem::exists(MODELO)) << "the build writes " << MODELO;
  ooxml::Workbook livro(MODELO);
  struct Caso {
    const char* folha;
    std::uint32_t linha_cabecalho;  // the heading row right above the first data row
    const char* primeira_coluna;
    const char* ultima_coluna;
  };
  const Caso casos[] = {
      {"SNC", 8, "B", "P"},          {"Extrato N-1", 2, "A", "P"}, {"Extrato N", 2, "A", "P"},
      {"Extrato N+1", 2, "A", "P"},  {"Extrato Interinos", 2, "A", "P"},
      {"N-1", 2, "A", "O"},          {"N", 2, "A", "U"},           {"N+1", 2, "A", "O"},
      {"Interinos", 2, "A", "O"},    {"Alterações", 7, "C", "J"},  {"Mapear Contas", 6, "C", "F"},
  };
  for (const Caso& caso : casos) {
    ASSERT_TRUE(livro.sheet_index(caso.folha).has_value()) << caso.folha;
    const ooxml::Worksheet& folha = livro.sheet(caso.folha);
    // Letters are turned into numbers, e.g. B is 2 and P is 16, so the span can be walked as
    // numbers.
    const std::uint32_t primeira = *ooxml::column_number(caso.primeira_coluna);
    const std::uint32_t ultima = *ooxml::column_number(caso.ultima_coluna);
    for (std::uint32_t c = primeira; c <= ultima; ++c) {
      // Every column in the span needs heading text in the heading row.
      EXPECT_FALSE(texto(folha, {caso.linha_cabecalho, c}).empty()) << caso.folha << " heading " << ooxml::column_name(c);
      // On SNC the row below the heading is the chart's first line and already holds its code, so
      // only the other sheets must start with an empty data row.
      if (std::string(caso.folha) != "SNC") {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(folha.value({caso.linha_cabecalho + 1, c})))
            << caso.folha << ": the first data row starts empty, column " << ooxml::column_name(c);
      }
    }
    // Sheets with their heading in row 2 keep A3:C3 empty, and any frozen pane must start at row 3
    // so the headings stay in view; a sheet with no pane passes.
    if (caso.linha_cabecalho == 2) {
      for (std::uint32_t c = 1; c <= 3; ++c) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(folha.value({3, c}))) << caso.folha;
      }
      EXPECT_FALSE(folha.pane().has_value() && folha.pane()->top_left.row != 3) << caso.folha << ": frozen above row 3";
    }
  }
  EXPECT_EQ(texto(livro.sheet("Alterações"), {7, 3}), "Data da importação");
  EXPECT_EQ(texto(livro.sheet("Mapear Contas"), {6, 6}), "Conta Designada");
  // The list sheet is the workbook's last sheet.
  EXPECT_EQ(livro.sheets().back().state, ooxml::SheetState::hidden) << "the list sheet stays out of sight";
}

TEST(ConstruirModelos, ListaDaContaDesignada) {
  ooxml::Workbook livro(MODELO);
  const PlanoSnc plano = plano_do_repositorio();
  const auto validacoes = livro.sheet("Mapear Contas").data_validations();
  // The drop-down is the list validation whose range covers both F7 and F2000 (column 6 is F).
  const auto lista = std::ranges::find_if(validacoes, [](const ooxml::DataValidation& v) {
    return v.type == "list" && ooxml::RangeRef::parse(v.sqref).contains({7, 6}) &&
           ooxml::RangeRef::parse(v.sqref).contains({2000, 6});
  });
  ASSERT_NE(lista, validacoes.end()) << "drop-down on Conta Designada (F7 down)";
  // formula1 holds a defined name, and that name's formula is a quoted sheet name, '!', then an
  // absolute range.
  const auto nome = livro.defined_name(lista->formula1);
  ASSERT_TRUE(nome.has_value()) << lista->formula1;
  // rfind splits at the last '!', the one before the range.
  const std::size_t exclamacao = nome->formula.rfind('!');
  std::string folha_lista = nome->formula.substr(0, exclamacao);
  // Drops the quotes around the sheet name.
  folha_lista = folha_lista.substr(1, folha_lista.size() - 2);  // quoted
  std::string intervalo = nome->formula.substr(exclamacao + 1);
  // Removing every '$' turns an absolute range such as $A$1:$A$9 into A1:A9 for RangeRef::parse.
  std::erase(intervalo, '$');
  const ooxml::RangeRef alcance = ooxml::RangeRef::parse(intervalo);

  std::vector<std::string> esperados;
  const ConjuntoCodigos terminais = codigos_terminais(plano);
  for (const LinhaPlano& linha : plano.linhas) {
    // Terminal codes in chart order, each formatted by nome_formatado; the vector comparison below
    // is order-sensitive, so the list must follow the chart and hold no extra rows.
    if (terminais.contains(PlanoSnc::codigo(linha))) esperados.push_back(nome_formatado(PlanoSnc::codigo(linha), plano));
  }
  std::vector<std::string> lidos;
  for (std::uint32_t r = alcance.first.row; r <= alcance.last.row; ++r) {
    lidos.push_back(texto(livro.sheet(folha_lista), {r, alcance.first.column}));
  }
  EXPECT_EQ(lidos, esperados);
}

TEST(ConstruirModelos, LinhasDoPlanoESubtotais) {
  ooxml::Workbook livro(MODELO);
  const ooxml::Worksheet& snc = livro.sheet("SNC");
  const PlanoSnc plano = plano_do_repositorio();
  const ConjuntoCodigos agregadores = codigos_agregadores(plano);
  for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
    const std::uint32_t linha = PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(k);
    // ASSERT stops at the first misplaced line, since every later check relies on row 9 + k.
    ASSERT_EQ(texto(snc, {linha, 2}), PlanoSnc::codigo(plano.linhas[k])) << "row " << linha;
    EXPECT_EQ(texto(snc, {linha, 3}), plano.linhas[k].at("Descricao")) << "row " << linha;
  }
  const std::uint32_t depois = PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(plano.linhas.size());
  // The row right after the last chart line stays empty in column B.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(snc.value({depois, 2}))) << "no row beyond the chart";

  // Distinct figures on every row the filler writes; each subtotal must come to the sum of the
  // rows below it that no other row already holds, the residual rows included.
  for (const auto& [debito, credito] : {std::pair{5u, 6u}, {7u, 8u}, {13u, 14u}, {19u, 20u}}) {
    // A fresh map per column pair, so each pair is worked out on its own figures.
    std::map<ooxml::CellRef, double> valores;
    for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
      const std::uint32_t linha = PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(k);
      if (agregadores.contains(PlanoSnc::codigo(plano.linhas[k]))) continue;
      // Non-aggregator rows must hold no formula, so the filler's figures never overwrite a
      // subtotal.
      EXPECT_FALSE(snc.formula({linha, debito}).has_value()) << "row " << linha << " is the filler's";
      // Debit k + 1 and credit 1000 × (k + 1), e.g. chart line k = 2 gets 3 and 3000.
      valores[{linha, debito}] = static_cast<double>(k + 1);
      valores[{linha, credito}] = 1000.0 * static_cast<double>(k + 1);
    }
    Avaliador avaliador(snc, valores);
    for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
      const std::string& codigo = PlanoSnc::codigo(plano.linhas[k]);
      if (!agregadores.contains(codigo)) continue;
      double esperado_d = 0, esperado_c = 0;
      for (std::size_t j = 0; j < plano.linhas.size(); ++j) {
        const std::string& outro = PlanoSnc::codigo(plano.linhas[j]);
        const bool residual = outro.starts_with("DNA") && outro.substr(3).starts_with(codigo);
        // Same rule as in the LibreOffice test: residual rows plus non-aggregator, non-excluded
        // rows strictly below by code prefix.
        const bool folha_abaixo = outro != codigo && outro.starts_with(codigo) && !agregadores.contains(outro) &&
                                  !e_detalhe_repetido(outro);
        if (!residual && !folha_abaixo) continue;
        esperado_d += static_cast<double>(j + 1);
        esperado_c += 1000.0 * static_cast<double>(j + 1);
      }
      const std::uint32_t linha = PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(k);
      // Without this check, a cell with no formula would evaluate to 0 and the failure would show
      // only as a wrong sum.
      ASSERT_TRUE(snc.formula({linha, debito}).has_value()) << codigo << " holds a subtotal";
      EXPECT_DOUBLE_EQ(avaliador.valor({linha, debito}), esperado_d) << codigo << " column " << ooxml::column_name(debito);
      // The credit column is evaluated from its own formula; only the debit column is checked for
      // having one.
      EXPECT_DOUBLE_EQ(avaliador.valor({linha, credito}), esperado_c) << codigo << " column " << ooxml::column_name(credito);
    }
  }
}

TEST(ConstruirModelos, FonteComLigacaoExternaFolhaOcultaENomes) {
  apoio::PastaTemporaria pasta;
  std::filesystem::create_directories(pasta.caminho() / "fontes");
  // One small source exercising each builder feature: a style, an external link, a defined name, a
  // hidden sheet, text starting with "=", a note, a hyperlink, an image, widths and heights, a
  // freeze and a filter.
  std::ofstream(pasta.caminho() / "fontes" / "teste.json") << R"({
    "ficheiro": "Teste.xlsx",
    "estilos": {"valor": {"formato": "#,##0.00", "negrito": true}},
    "ligacoes_externas": [{"ficheiro": "01_BL.xlsx", "folhas": ["SNC"]}],
    "nomes": [{"nome": "Total", "formula": "'Resumo'!$B$2"}],
    "folhas": [
      {"nome": "Resumo", "cor": "FF00B050", "congelar": "A2", "filtro": "A1:B1",
       "celulas": [{"ref": "A1", "texto": "=não é fórmula"}, {"ref": "B2", "formula": "'[01_BL.xlsx]SNC'!E9", "estilo": "valor"}],
       "notas": [{"ref": "A1", "texto": "nota"}],
       "hiperligacoes": [{"ref": "A3", "endereco": "https://example.org/"}],
       "imagens": [{"ref": "D1", "origem": "logotipo", "lado": 20}],
       "larguras": {"A:B": 20}, "alturas": {"1": 30}},
      {"nome": "Escondida", "oculta": true}
    ]})";
  // The tool takes the sources folder, the chart CSV and the output folder, each single-quoted for
  // the shell.
  const auto execucao = apoio::executar_ferramenta(
      pasta.caminho(), "construir_modelos",
      "'" + (pasta.caminho() / "fontes").string() + "' '" + CORVALIS_FONTES "/data/resources/Contas SNC.csv' '" +
          (pasta.caminho() / "saida").string() + "'");
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  ooxml::Workbook livro(pasta.caminho() / "saida" / "Teste.xlsx");
  ooxml::Worksheet& resumo = livro.sheet("Resumo");
  // The reference to the linked workbook is written with its index [1] in place of its file name.
  EXPECT_EQ(resumo.formula({2, 2})->text, "'[1]SNC'!E9") << "the linked workbook by its index";
  EXPECT_TRUE(livro.parts().exists("xl/externalLinks/externalLink1.xml"));
  // Text beginning with "=" stays text and does not become a formula.
  EXPECT_EQ(texto(resumo, {1, 1}), "=não é fórmula");
  EXPECT_TRUE(livro.styles().resolve(resumo.style({2, 2})).font.bold);
  // The font name Verdana appears though the source's style sets only the number format and bold.
  EXPECT_EQ(livro.styles().resolve(resumo.style({2, 2})).font.name, "Verdana");
  // The width given for A:B reaches column B as well.
  EXPECT_EQ(resumo.column_width(2), 20.0);
  EXPECT_EQ(resumo.pictures().size(), 1u);
  EXPECT_EQ(resumo.notes().size(), 1u);
  EXPECT_EQ(resumo.hyperlinks().size(), 1u);
  EXPECT_TRUE(livro.defined_name("Total").has_value());
  // The filter on A1:B1 yields the sheet-local name _xlnm._FilterDatabase on sheet 0.
  EXPECT_TRUE(livro.defined_name("_xlnm._FilterDatabase", 0).has_value());
  EXPECT_EQ(livro.sheets()[1].state, ooxml::SheetState::hidden);
  // The image source "logotipo" also produces logo.ico beside the workbooks.
  EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "saida" / "logo.ico"));
  EXPECT_EQ(apoio::ler_ficheiro(pasta.caminho() / "saida" / "logo.ico").substr(0, 4), std::string("\0\0\1\0", 4));
}

// "{linha_snc:CODE}" names the row of CODE on the SNC sheet of the built 01_BL.xlsx.
TEST(ConstruirModelos, LinhaSncNasFormulas) {
  {
    ooxml::Workbook bl(MODELO);
    // These codes pin rows used by the expected formulas below, e.g. code 62 on row 292 and 31 on
    // row 116.
    for (const auto& [codigo, linha] : {std::pair{"1", 9u}, {"31", 116u}, {"62", 292u}, {"71", 385u}, {"72", 394u}}) {
      EXPECT_EQ(texto(bl.sheet("SNC"), {linha, 2}), codigo) << "row " << linha;
    }
  }
  struct Caso {
    const char* formula;
    const char* esperada;  // nullptr: the build fails
    const char* erro;      // what the failure names
  };
  // The cases replace {linha_snc:CODE} with the code's row; a code not found or a malformed
  // placeholder fails the build, and the error must name the code or the placeholder.
  const Caso casos[] = {
      {"'[01_BL.xlsx]SNC'!$I${linha_snc:62}", "'[1]SNC'!$I$292", nullptr},
      {"'[01_BL.xlsx]SNC'!$L${linha_snc:1}", "'[1]SNC'!$L$9", nullptr},
      {"-('[01_BL.xlsx]SNC'!$I${linha_snc:71}+'[01_BL.xlsx]SNC'!$I${linha_snc:72})+{linha_snc:31}",
       "-('[1]SNC'!$I$385+'[1]SNC'!$I$394)+116", nullptr},
      {"SUM(B10:B20)", "SUM(B10:B20)", nullptr},
      {"'[01_BL.xlsx]SNC'!$I${linha_snc:9999}", nullptr, "9999"},
      {"$I${linha_snc:620}", nullptr, "620"},
      {"$I${linha_snc:}", nullptr, "{linha_snc:}"},
      {"$I${linha_snc:62", nullptr, "linha_snc"},
      // "{snc:CODE:COL}": the code looked up over the chart's rows, so inserted rows do not shift it.
      {"{snc:62:I}-{snc:1:K}",
       "INDEX('[1]SNC'!$I$9:$I$460,MATCH(\"62\",'[1]SNC'!$B$9:$B$460,0))-"
       "INDEX('[1]SNC'!$K$9:$K$460,MATCH(\"1\",'[1]SNC'!$B$9:$B$460,0))",
       nullptr},
      {"{snc:9999:I}", nullptr, "9999"},
      {"{snc:62}", nullptr, "sem coluna"},
      {"{snc:62:9}", nullptr, "coluna"},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    std::filesystem::create_directories(pasta.caminho() / "fontes");
    // The same formula goes both into cell B2 and into the defined name Saldo, so the placeholders
    // must be replaced in both places.
    const nlohmann::json fonte = {
        {"ficheiro", "Teste.xlsx"},
        {"ligacoes_externas", {{{"ficheiro", "01_BL.xlsx"}, {"folhas", {"SNC"}}}}},
        {"nomes", {{{"nome", "Saldo"}, {"formula", caso.formula}}}},
        {"folhas", {{{"nome", "Teste"}, {"celulas", {{{"ref", "B2"}, {"formula", caso.formula}}}}}}},
    };
    std::ofstream(pasta.caminho() / "fontes" / "teste.json") << fonte.dump();
    const auto execucao = apoio::executar_ferramenta(
        pasta.caminho(), "construir_modelos",
        "'" + (pasta.caminho() / "fontes").string() + "' '" + CORVALIS_FONTES "/data/resources/Contas SNC.csv' '" +
            (pasta.caminho() / "saida").string() + "'");
    if (!caso.esperada) {
      EXPECT_NE(execucao.estado, 0) << caso.formula;
      EXPECT_NE(execucao.erros.find(caso.erro), std::string::npos) << caso.formula << ": " << execucao.erros;
      // A failed build must leave no partial Teste.xlsx behind.
      EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "saida" / "Teste.xlsx")) << caso.formula;
      continue;
    }
    ASSERT_EQ(execucao.estado, 0) << caso.formula << ": " << execucao.erros;
    ooxml::Workbook livro(pasta.caminho() / "saida" / "Teste.xlsx");
    ASSERT_TRUE(livro.sheet("Teste").formula({2, 2}).has_value()) << caso.formula;
    EXPECT_EQ(livro.sheet("Teste").formula({2, 2})->text, caso.esperada);
    ASSERT_TRUE(livro.defined_name("Saldo").has_value()) << caso.formula;
    EXPECT_EQ(livro.defined_name("Saldo")->formula, caso.esperada);
  }
}

// The document-level test workbooks and the configuration their fillers read.
struct Documental {
  const char* ficheiro;
  const char* configuracao;
  // Expected between the test sheets and the change log, in this order.
  std::vector<std::string> extras;  // the sheets after the test sheets, before the change log
};

const std::vector<Documental>& documentais() {
  // Built once; the tests below read it in this order.
  static const std::vector<Documental> lista = {
      {"06_Resultados_Gastos.xlsx", "Gastos", {}},
      {"06_Resultados_Rendimentos.xlsx", "Rendimentos", {"1500.102.3"}},
      {"03_Ativo_Inventarios.xlsx", "Inventarios", {"100.102.2"}},
  };
  return lista;
}

ConfiguracaoSubstantiva configuracao_de(const Documental& d) {
  // The configuration is read from data/resources/configs/<name>.json and carries that name.
  return {std::filesystem::path(CORVALIS_FONTES) / "data" / "resources" / "configs" / (std::string(d.configuracao) + ".json"),
          d.configuracao};
}

// The items of a list validation covering `celula` ("" when none does).
std::vector<std::string> lista_em(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  for (const ooxml::DataValidation& v : folha.data_validations()) {
    if (v.type != "list" || !ooxml::RangeRef::parse(v.sqref).contains(celula)) continue;
    std::vector<std::string> itens;
    // Drops the quotes around the item list, e.g. "\"Não,Sim\"" gives Não,Sim.
    const std::string lista = v.formula1.substr(1, v.formula1.size() - 2);  // quoted
    // With <=, the item after the last comma is kept, and an empty list still gives one empty
    // item.
    for (std::size_t inicio = 0; inicio <= lista.size();) {
      const std::size_t virgula = std::min(lista.find(',', inicio), lista.size());
      itens.push_back(lista.substr(inicio, virgula - inicio));
      inicio = virgula + 1;
    }
    return itens;
  }
  // No list validation covers the cell: an empty vector.
  return {};
}

// The criteria of a COUNTIF(S) formula: each range (its first cell) and the text it looks for.
std::vector<std::pair<ooxml::CellRef, std::string>> criterios(const std::string& formula) {
  std::vector<std::pair<ooxml::CellRef, std::string>> saida;
  // Each `,"` begins a criterion's text; its range is the text between the nearest earlier '(' or
  // ',' and that comma, e.g. COUNTIFS($K$10:$K$99,"Sim") gives (K10, "Sim"); searching again from
  // pos + 2 steps past the current pair.
  for (std::size_t pos = formula.find(",\""); pos != std::string::npos; pos = formula.find(",\"", pos + 2)) {
    const std::size_t inicio = formula.find_last_of("(,", pos - 1) + 1;
    std::string intervalo = formula.substr(inicio, pos - inicio);
    std::erase(intervalo, '$');
    const std::size_t fim = formula.find('"', pos + 2);
    // Only the range's first cell is kept.
    saida.emplace_back(ooxml::RangeRef::parse(intervalo).first, formula.substr(pos + 2, fim - pos - 2));
  }
  return saida;
}

TEST(ConstruirModelos, DocumentaisFolhasPelaConfiguracao) {
  for (const Documental& d : documentais()) {
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(CORVALIS_BIN) / d.ficheiro)) << d.ficheiro;
    ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / d.ficheiro);
    const ConfiguracaoSubstantiva config = configuracao_de(d);
    std::vector<std::string> esperadas = {"Procedimentos"};
    // Expected order: Procedimentos, each test's FOLHA in the configuration's order, the extras,
    // then the log sheet.
    for (const ConfiguracaoSubstantiva& teste : config.blocos("TESTES")) esperadas.push_back(teste.texto("FOLHA"));
    esperadas.insert(esperadas.end(), d.extras.begin(), d.extras.end());
    esperadas.push_back(config.texto("FOLHA_AMBIGUIDADES_ALTERACOES"));
    EXPECT_EQ(livro.sheet_names(), esperadas) << d.ficheiro;

    // The index links every procedure sheet.
    std::set<std::string> ligadas;
    for (const ooxml::Hyperlink& h : livro.sheet("Procedimentos").hyperlinks()) {
      // A location such as 'Sheet'!A1 gives the name between its leading quote and "'!".
      ligadas.insert(h.location.substr(1, h.location.find("'!") - 1));
    }
    // From index 1 to size − 2, so Procedimentos itself and the log sheet are not required among
    // the links.
    for (std::size_t i = 1; i + 1 < esperadas.size(); ++i) EXPECT_TRUE(ligadas.contains(esperadas[i])) << d.ficheiro << " " << esperadas[i];
    EXPECT_TRUE(livro.parts().exists("xl/externalLinks/externalLink1.xml")) << d.ficheiro << " links 01_BL.xlsx";
  }
}

TEST(ConstruirModelos, DocumentaisFolhasDeTeste) {
  const PlanoSnc plano = plano_do_repositorio();
  const auto linha_snc = [&](const std::string& codigo) {
    const auto it = std::ranges::find(plano.linhas, codigo, [](const LinhaPlano& l) { return PlanoSnc::codigo(l); });
    // A code's row is 9 plus its position in the chart.
    return PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(it - plano.linhas.begin());
  };
  // The headings the filler finds its columns by.
  const std::pair<const char*, const char*> cabecalhos[] = {
      {"LINHA", "Linha"},         {"CONTA", "Conta"},         {"NOME_CONTA", "Nome da conta"},
      {"DIARIO", "Diário"},       {"DATA", "Data"},           {"MOVIMENTO", "Movimento"},
      {"DOCUMENTO", "Documento"}, {"DESCRICAO", "Descrição"}, {"QUANTIA", "Quantia"},
      {"SELECIONADO", "Selecionado"}, {"VALORQUI", "Ocorrências"}, {"RESULTADO", "Proporção observada"},
  };
  // Cells of the evaluation block the program writes, and the ones that count the marks.
  const char* escritas[] = {"LINHA_RISCO_ACEITACAO_INCORRETA", "LINHA_ERRO_TOLERADO", "LINHA_DIMENSAO_POPULACAO",
                            "LINHA_EXCECAO_SUPERIOR"};
  const char* contagens[] = {"LINHA_DIMENSAO_AMOSTRA", "LINHA_NUMERO_FALHAS_AMOSTRA"};
  for (const Documental& d : documentais()) {
    ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / d.ficheiro);
    const ConfiguracaoSubstantiva config = configuracao_de(d);
    // Heading row, first data row and the column of the evaluation block, all from the
    // configuration.
    const std::uint32_t cabecalho = config.numero("LINHA_CABECALHO");
    const std::uint32_t linha1 = config.numero("LINHA1");
    const std::uint32_t amostragem = config.numero("AMOSTRAGEM");
    for (const ConfiguracaoSubstantiva& teste : config.blocos("TESTES")) {
      const std::string nome = teste.texto("FOLHA");
      const ooxml::Worksheet& folha = livro.sheet(nome);
      // The filler finds each column by its heading, so each configured column must carry the text
      // paired with its key.
      for (const auto& [chave, texto_esperado] : cabecalhos) {
        EXPECT_EQ(texto(folha, {cabecalho, config.numero(chave)}), texto_esperado) << nome << " " << chave;
      }
      // fim_do_bloco must return the first data row itself, meaning no data follows it yet.
      EXPECT_EQ(fim_do_bloco(folha, linha1, config.numero("CONTA")), linha1) << nome << ": the data block starts empty";
      // The "." placeholder marks the first data row in the CONTA column.
      EXPECT_EQ(texto(folha, {linha1, config.numero("CONTA")}), ".") << nome;
      const auto formato = [&](const char* chave) {
        return livro.styles().resolve(folha.style({linha1, config.numero(chave)})).number_format;
      };
      EXPECT_EQ(formato("QUANTIA"), "#,##0.00") << nome;
      EXPECT_EQ(formato("DATA"), "DD-MM-YYYY") << nome;
      ASSERT_TRUE(folha.pane().has_value()) << nome;
      // Freezing at the first data row keeps every heading row above it in view.
      EXPECT_EQ(folha.pane()->top_left.row, linha1) << nome << ": the headings stay in view";

      // First-digit table: digits 1..9 beside the counts the program writes.
      for (std::uint32_t digito = 1; digito <= 9; ++digito) {
        // Digit d sits on row linha1 + d − 1, e.g. 9 on linha1 + 8, in the column left of
        // VALORQUI.
        const std::uint32_t r = linha1 + digito - 1;
        EXPECT_EQ(folha.value({r, config.numero("VALORQUI") - 1}), ooxml::CellValue(static_cast<double>(digito))) << nome;
        for (const char* chave : {"VALORQUI", "RESULTADO"}) {
          // The counts and proportions are the program's to write, so these cells hold no formula.
          EXPECT_FALSE(folha.formula({r, config.numero(chave)}).has_value()) << nome << " " << chave << " row " << r;
        }
      }
      for (const char* chave : {"VALORQUI", "RESULTADO"}) {
        // The LINHAQUI row holds neither a value nor a formula in these columns.
        const ooxml::CellRef celula{config.numero("LINHAQUI"), config.numero(chave)};
        EXPECT_TRUE(std::holds_alternative<std::monostate>(folha.value(celula))) << nome << " " << chave;
        EXPECT_FALSE(folha.formula(celula).has_value()) << nome << " " << chave;
      }

      for (const char* chave : escritas) {
        // Each written cell sits in the AMOSTRAGEM column with its label two columns to its left.
        const ooxml::CellRef celula{config.numero(chave), amostragem};
        EXPECT_FALSE(folha.formula(celula).has_value()) << nome << " " << chave << " is the program's";
        EXPECT_FALSE(texto(folha, {config.numero(chave), amostragem - 2}).empty()) << nome << " " << chave << " label";
      }
      // The counts look for the drop-downs' own marks in the drop-downs' columns.
      for (const char* chave : contagens) {
        const auto formula = folha.formula({config.numero(chave), amostragem});
        ASSERT_TRUE(formula.has_value()) << nome << " " << chave;
        std::set<std::uint32_t> colunas;
        for (const auto& [inicio, procurado] : criterios(formula->text)) {
          colunas.insert(inicio.column);
          EXPECT_EQ(inicio.row, linha1) << nome << " " << chave << ": " << formula->text;
          // Probed 5000 rows below the first data row, so each drop-down must reach far down its
          // column and offer the text the count looks for.
          const std::vector<std::string> itens = lista_em(folha, {linha1 + 5000, inicio.column});
          EXPECT_NE(std::ranges::find(itens, procurado), itens.end())
              << nome << " " << chave << ": " << procurado << " is no choice of column " << ooxml::column_name(inicio.column);
        }
        // One of the criteria must look at the Selecionado column.
        EXPECT_TRUE(colunas.contains(config.numero("SELECIONADO"))) << nome << " " << chave << ": " << formula->text;
      }
      // The exact items and order of the Selecionado drop-down.
      EXPECT_EQ(lista_em(folha, {linha1, config.numero("SELECIONADO")}),
                (std::vector<std::string>{"Não", "Sim", "Sim (item chave)", "Sim (amostragem estat.)", "Não (excluir da amostragem)"}))
          << nome;

      // The balance of the sheet's accounts in 01_BL.xlsx, for its year, revenue shown positive.
      const auto saldo = folha.formula(ooxml::CellRef::parse("J4"));
      ASSERT_TRUE(saldo.has_value()) << nome;
      const std::string coluna_saldo = teste.texto("ANO") == "N" ? "I" : "L";
      std::size_t referencias = 0;
      // Counts references to the linked SNC sheet; the count must equal the number of accounts, so
      // no extra account is summed.
      for (std::size_t pos = saldo->text.find("'[1]SNC'!"); pos != std::string::npos; pos = saldo->text.find("'[1]SNC'!", pos + 1)) ++referencias;
      EXPECT_EQ(referencias, teste.textos("CONTAS").size()) << nome << ": " << saldo->text;
      for (const std::string& conta : teste.textos("CONTAS")) {
        const std::string termo = "'[1]SNC'!$" + coluna_saldo + "$" + std::to_string(linha_snc(conta));
        EXPECT_NE(saldo->text.find(termo), std::string::npos) << nome << ": " << saldo->text << " lacks " << termo;
      }
      // A leading minus appears exactly when SALDO_RUBRICA is CREDOR.
      EXPECT_EQ(saldo->text.starts_with("-"), teste.texto("SALDO_RUBRICA") == "CREDOR") << nome << ": " << saldo->text;
    }
  }
}

TEST(ConstruirModelos, DocumentaisRegistoEFolhasProprias) {
  struct Celula {
    std::string ficheiro;
    std::string folha;
    std::uint32_t linha;
    std::uint32_t coluna;
    std::string texto;
  };
  const Celula proprias[] = {
      // The confrontation's block, as the filler walks it.
      {"06_Resultados_Rendimentos.xlsx", "1500.102.3", 9, 2, "Linha"},
      {"06_Resultados_Rendimentos.xlsx", "1500.102.3", 9, 10, "Quantia"},
      {"06_Resultados_Rendimentos.xlsx", "1500.102.3", 10, 3, "."},
      // The cut-off blocks the program finds by their "Data" heading.
      {"03_Ativo_Inventarios.xlsx", "100.102.2", 9, 3, "Data"},
      {"03_Ativo_Inventarios.xlsx", "100.102.2", 9, 9, "Data"},
      {"03_Ativo_Inventarios.xlsx", "100.102.2", 9, 15, "Data"},
      {"03_Ativo_Inventarios.xlsx", "100.102.2", 9, 21, "Data"},
  };
  const std::pair<const char*, const char*> registo[] = {
      {"COLUNA_ALT_DATA_IMPORTACAO", "Data da importação"}, {"COLUNA_ALT_FOLHA", "Folha"},
      {"COLUNA_ALT_LINHA", "Linha"},                        {"COLUNA_ALT_CONTA_ANTIGA", "Conta anterior"},
      {"COLUNA_ALT_CONTA_NOVA", "Conta nova"},              {"COLUNA_ALT_DATA_ANTIGA", "Data anterior"},
      {"COLUNA_ALT_DATA_NOVA", "Data nova"},                {"COLUNA_ALT_VALOR_ANTIGO", "Valor anterior"},
      {"COLUNA_ALT_VALOR_NOVO", "Valor novo"},              {"COLUNA_AMB_DATA_IMPORTACAO", "Data da importação"},
      {"COLUNA_AMB_FOLHA", "Folha"},                        {"COLUNA_AMB_LINHAS_EXISTENTES", "Linhas existentes"},
      {"COLUNA_AMB_LINHAS_NOVAS", "Linhas novas"},
  };
  for (const Documental& d : documentais()) {
    ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / d.ficheiro);
    const ConfiguracaoSubstantiva config = configuracao_de(d);
    const std::uint32_t linha1 = config.numero("LINHA1_AMBIGUIDADES_ALTERACOES");
    const std::string registo_folha = config.texto("FOLHA_AMBIGUIDADES_ALTERACOES");
    std::vector<Celula> casos;
    for (const auto& [chave, texto_esperado] : registo) {
      // Each log heading sits one row above the log's first row, in the column its key names.
      casos.push_back({d.ficheiro, registo_folha, linha1 - 1, config.numero(chave), texto_esperado});
    }
    // Both logs start at their placeholder.
    casos.push_back({d.ficheiro, registo_folha, linha1, config.numero("COLUNA_ALT_FOLHA"), "."});
    casos.push_back({d.ficheiro, registo_folha, linha1, config.numero("COLUNA_AMB_FOLHA"), "."});
    for (const Celula& caso : proprias) {
      // Only the cells of this workbook are added to its cases.
      if (caso.ficheiro == d.ficheiro) casos.push_back(caso);
    }
    for (const Celula& caso : casos) {
      EXPECT_EQ(texto(livro.sheet(caso.folha), {caso.linha, caso.coluna}), caso.texto)
          << caso.ficheiro << " " << caso.folha << " " << ooxml::column_name(caso.coluna) << caso.linha;
    }
    // Only configurations with a confrontation block have their block checked to start empty.
    if (config.tem("LINHA1_CONFRONTO")) {
      EXPECT_EQ(fim_do_bloco(livro.sheet("1500.102.3"), config.numero("LINHA1_CONFRONTO"), config.numero("CONTA")),
                config.numero("LINHA1_CONFRONTO"));
    }
  }
}

}  // namespace
