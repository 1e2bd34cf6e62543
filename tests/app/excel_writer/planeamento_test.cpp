// The planning fill of the real built Planeamento.xlsx: where each period comes from (SAF-T,
// ledger sheets, analytic sheets, Interinos), the activity code from a page served on this
// machine (never the internet) and what stays when it cannot be had, the strategy facts, and the
// template's cells the fill and the rubric matrix rely on.
#include "app/excel_writer/planeamento.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/planeamento.hpp"
#include "apoio/portas.hpp"
#include "apoio/servidor_https.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/erros.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> RUBRICAS = {
    "DF como um todo", "Ativo Fixo Tangível", "Ativo Intangível e Goodwill", "Ativos Biológicos",
    "Caixa e Depósitos Bancários", "Capital Próprio", "Contas a pagar", "Contas a receber", "Diferimentos",
    "Financiamentos Obtidos", "Gastos", "Impostos Diferidos", "Inventários", "Investimentos Financeiros",
    "Propriedades de Investimento", "Provisões", "Rendimentos"};

// A year of an entity with customers, suppliers, a subsidiary under the equity method and sales.
std::vector<apoio::Linha> movimentos(double escala) {
  return {{"111", 1000 * escala, 0, "2024-01-02"},   {"211001", 6000 * escala, 0, "2024-02-03"},
          {"211002", 4000 * escala, 0, "2024-02-04"}, {"221001", 0, 5000 * escala, "2024-03-05"},
          {"41110001", 700, 0, "2024-04-06"},         {"432", 2000 * escala, 0, "2024-05-07"},
          {"711", 0, 900 * escala, "2024-06-15"},     {"721", 0, 100 * escala, "2024-12-31"},
          {"621", 300 * escala, 0, "2024-07-01"},     {"51", 0, 8000, "2024-01-01"}};
}

std::string cabecalho(const std::string& nome = "Exemplo, Lda") { return apoio::cabecalho_nif("500000000", nome); }

class PlaneamentoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path modelo = fs::path(CORVALIS_BIN) / "Planeamento.xlsx";
    ASSERT_TRUE(fs::exists(modelo)) << "build corvalis_modelos";
    fs::copy_file(modelo, livro());
  }
  std::string livro() const { return (pasta / "Planeamento.xlsx").string(); }
  std::string bl() const { return (pasta / "01_BL.xlsx").string(); }
  std::string escrever_saft(const std::string& nome, const std::string& conteudo) const { return pasta.escrever(nome, conteudo); }
  void copiar_01_bl() const { fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", bl()); }

  apoio::PastaTemporaria pasta;
  // Every test: the company page on a closed port of this machine, unless it serves its own.
  apoio::Endereco endereco{"http://127.0.0.1:" + std::to_string(apoio::porta_fechada())};
};

ooxml::CellValue valor(const std::string& livro, std::string_view folha, std::string_view celula) {
  ooxml::Workbook wb(livro);
  return wb.sheet(folha).value(ooxml::CellRef::parse(celula));
}
std::string texto(const std::string& livro, std::string_view folha, std::string_view celula) {
  const ooxml::CellValue v = valor(livro, folha, celula);
  const auto* t = std::get_if<std::string>(&v);
  return t ? *t : std::string();
}

// Each warning starts with its expected text, in order, and there are no others.
void avisos_comecam(const std::vector<std::string>& avisos, const std::vector<std::string>& esperados, const std::string& caso) {
  ASSERT_EQ(avisos.size(), esperados.size()) << caso << ": " << ::testing::PrintToString(avisos);
  for (std::size_t i = 0; i < avisos.size(); ++i) EXPECT_THAT(avisos[i], StartsWith(esperados[i])) << caso;
}

const std::string AVISO_CAE_SEM_SAFT =
    "Conhecimento do Negócio: CAE não preenchido - sem SAF-T (é obtido a partir do NIF no cabeçalho do SAF-T) - "
    "preencha manualmente.";
const std::string AVISO_EGA_SEM_SAFT =
    "Estratégia Global de Auditoria: tipo de sociedade e referencial contabilístico não preenchidos - sem SAF-T - "
    "preencha manualmente.";
const std::string AVISO_SAZONALIDADE =
    "Conhecimento do Negócio: sazonalidade não preenchida - sem SAF-T nem extrato com linhas datadas (o balancete "
    "analítico não tem essa informação) - preencha manualmente.";
const std::string AVISO_CAE_FECHADO = "Conhecimento do Negócio: CAE não obtido (sem resposta do 127.0.0.1: ";

TEST_F(PlaneamentoTeste, FontesDosPeriodos) {
  const std::string n = escrever_saft("n.xml", apoio::saft(cabecalho(), movimentos(2), "S", "2024"));
  const std::string n1 = escrever_saft("n1.xml", apoio::saft(cabecalho(), movimentos(1), "S", "2023"));
  const std::string interinos = escrever_saft("i.xml", apoio::saft(cabecalho(), movimentos(1.5), "S", "2024"));
  struct Caso {
    std::string nome;
    std::function<void()> preparar;
    FicheirosSaft ficheiros;
    std::string fonte;
    std::vector<std::string> avisos;
    bool gravado;
    std::string g16_contem;  // the seasonality's June line, or "" when the cell is left alone
  };
  const std::string junho_n = "Junho: 1 800,00", junho_interinos = "Junho: 1 350,00";
  const std::vector<Caso> casos = {
      // The SAF-T pair: the ledger workbook is never opened, so garbage there changes nothing.
      {"par de SAF-T", [&] { pasta.escrever("01_BL.xlsx", "isto não é um livro"); }, {n, n1, "", ""}, "SAF-T",
       {AVISO_CAE_FECHADO}, true, junho_n},
      // No N, an interim SAF-T: it is the current period, without the fallback's warning.
      {"Interinos como corrente", [] {}, {"", n1, "", interinos}, "SAF-T", {AVISO_CAE_FECHADO}, true, junho_interinos},
      // No SAF-T, "Extrato N" empty: "Extrato Interinos" with its warning; no code, no strategy.
      {"Extrato Interinos",
       [&] {
         copiar_01_bl();
         preencher_extratos(pasta.caminho().string(), {"", n1, "", interinos});
       },
       {}, "Extratos",
       {"Planeamento.xlsx: sem dados em 'N' - o período corrente foi lido de 'Interinos'. Os crescimentos e rácios "
        "comparam um período parcial com N-1.",
        AVISO_CAE_SEM_SAFT, AVISO_EGA_SEM_SAFT},
       true, junho_interinos},
      // "Balancetes": the loaded SAF-T files are ignored, the analytic sheets read; no seasonality.
      {"Balancetes com SAF-T carregados",
       [&] {
         copiar_01_bl();
         preencher_balancetes(pasta.caminho().string(), {n, n1, "", ""}, {}, "SAF-T");
       },
       {n, n1, "", ""}, "Balancetes", {AVISO_CAE_SEM_SAFT, AVISO_SAZONALIDADE, AVISO_EGA_SEM_SAFT}, true, ""},
      {"N-1 em falta", [] {}, {n, "", "", ""}, "SAF-T",
       {"Planeamento.xlsx: sem SAF-T e a folha 'Extrato N' (ou 'Extrato Interinos') e/ou 'Extrato N-1' de 01_BL.xlsx "
        "está vazia - Planeamento não foi preenchido."},
       false, ""},
      {"Balancetes sem folhas", [&] { copiar_01_bl(); }, {n, n1, "", ""}, "Balancetes",
       {"Planeamento.xlsx: a folha do balancete analítico 'N' (ou 'Interinos') e/ou 'N-1' de 01_BL.xlsx não tem dados - "
        "Planeamento não foi preenchido."},
       false, ""},
  };
  for (const Caso& caso : casos) {
    fs::remove(bl());
    fs::remove(livro());
    fs::copy_file(fs::path(CORVALIS_BIN) / "Planeamento.xlsx", livro());
    caso.preparar();
    {
      ooxml::Workbook wb(livro());
      wb.sheet(Planeamento::sheet_business_knowledge).set_text(ooxml::CellRef::parse("G16"), "à mão");
      wb.save(livro());
    }
    const std::string antes = apoio::ler_ficheiro(livro());
    std::string saida;
    ResultadoAcao r;
    saida = apoio::impresso([&] { r = preencher_planeamento(pasta.caminho().string(), caso.ficheiros, caso.fonte); });
    avisos_comecam(r.avisos, caso.avisos, caso.nome);
    if (!caso.gravado) {
      EXPECT_EQ(apoio::ler_ficheiro(livro()), antes) << caso.nome;
      continue;
    }
    const std::string g16 = texto(livro(), Planeamento::sheet_business_knowledge, "G16");
    if (caso.g16_contem.empty()) {
      EXPECT_EQ(g16, "à mão") << caso.nome;
    } else {
      EXPECT_THAT(g16, HasSubstr(caso.g16_contem)) << caso.nome;
    }
    // The review is written whatever the source: the equity line of N against N-1.
    EXPECT_THAT(texto(livro(), Planeamento::sheet_analytic_review, "F28"), HasSubstr("Capital Próprio: 8 000,00€")) << caso.nome;
    EXPECT_THAT(texto(livro(), Planeamento::sheet_business_knowledge, "G37"), HasSubstr("31 de Maio")) << caso.nome;
    if (caso.fonte == "Balancetes") EXPECT_THAT(saida, HasSubstr("A ler os balancetes analíticos de 01_BL.xlsx...")) << caso.nome;
  }
}

TEST_F(PlaneamentoTeste, CaeDaPaginaLocalOuOQueOAuditorEscreveu) {
  const std::string n = escrever_saft("n.xml", apoio::saft(cabecalho(), movimentos(2), "S", "2024"));
  const std::string n1 = escrever_saft("n1.xml", apoio::saft(cabecalho(), movimentos(1), "S", "2023"));
  {
    ooxml::Workbook wb(livro());
    wb.sheet(Planeamento::sheet_business_knowledge).set_text(ooxml::CellRef::parse("G12"), "CAE escrito pelo auditor");
    wb.save(livro());
  }
  // A closed port: G12 keeps the auditor's text, one warning, everything else filled.
  Planeamento fechado(n, n1, bl());
  fechado.file_name = livro();
  fechado.fill_excel_file();
  avisos_comecam(fechado.avisos, {AVISO_CAE_FECHADO}, "porta fechada");
  EXPECT_EQ(texto(livro(), Planeamento::sheet_business_knowledge, "G12"), "CAE escrito pelo auditor");
  EXPECT_THAT(texto(livro(), Planeamento::sheet_business_knowledge, "G16"), HasSubstr("Dezembro: 200,00"));
  EXPECT_EQ(texto(livro(), Planeamento::sheet_business_knowledge, "G26"),
            "A entidade apresenta muita dependência do cliente Conta 211001, representando este 60,00% da rúbrica de "
            "clientes.\n\nA entidade apresenta muita dependência do fornecedor Conta 221001, representando este 100,00% "
            "da rúbrica de fornecedores.");
  EXPECT_EQ(texto(livro(), Planeamento::sheet_ega, "F15"), "Sociedade por quotas");
  EXPECT_EQ(texto(livro(), Planeamento::sheet_ega, "F16"), "SNC");
  EXPECT_FALSE(texto(livro(), Planeamento::sheet_analytic_review, "J10").empty());

  // A page served here: the code replaces the typed text, and the row grows to hold it.
  apoio::ServidorHttps servidor(nullptr);
  const apoio::Endereco local(servidor.url(""));
  servidor.responder("/servlet/app/portal/ENTP/prod/ETIQUETA_EMPRESA_CONTRIBUINTE/nif/500000000/contribuinte/500000000",
                     apoio::texto("<div class='mod-datos'><h2 class='category'> 62010 - Atividades de programação "
                                  "informática </h2></div>",
                                  200, "text/html; charset=utf-8"));
  Planeamento servido(n, n1, bl());
  servido.file_name = livro();
  servido.fill_excel_file();
  EXPECT_TRUE(servido.avisos.empty()) << ::testing::PrintToString(servido.avisos);
  EXPECT_EQ(texto(livro(), Planeamento::sheet_business_knowledge, "G12"),
            "CAE Principal: 62010 - Atividades de programação informática");
  EXPECT_EQ(servidor.pedidos(), 1);
}

TEST_F(PlaneamentoTeste, TipoDeSociedadeEReferencial) {
  const std::string n1 = escrever_saft("n1.xml", apoio::saft(cabecalho(), movimentos(1), "S", "2023"));
  struct Caso {
    std::string nome;
    std::string taxonomia;
    std::string f15, f16;
    std::vector<std::string> avisos;
  };
  const std::vector<Caso> casos = {
      {"Exemplo, S.A.", "M", "Sociedade anónima", "SNC-ME", {AVISO_CAE_FECHADO}},
      {"Exemplo Unipessoal Lda", "N", "Sociedade por quotas", "IFRS", {AVISO_CAE_FECHADO}},
      // Nothing to tell: the typed texts stay, with a warning each.
      {"Exemplo SGPS", "O", "à mão 15", "à mão 16",
       {AVISO_CAE_FECHADO, "Estratégia Global de Auditoria: tipo de sociedade não obtido (",
        "Estratégia Global de Auditoria: referencial contabilístico não obtido ("}},
  };
  for (const Caso& caso : casos) {
    {
      ooxml::Workbook wb(livro());
      wb.sheet(Planeamento::sheet_ega).set_text(ooxml::CellRef::parse("F15"), "à mão 15");
      wb.sheet(Planeamento::sheet_ega).set_text(ooxml::CellRef::parse("F16"), "à mão 16");
      wb.save(livro());
    }
    const std::string n = escrever_saft("n.xml", apoio::saft(cabecalho(caso.nome), movimentos(2), caso.taxonomia, "2024"));
    Planeamento p(n, n1, bl());
    p.file_name = livro();
    p.fill_excel_file();
    avisos_comecam(p.avisos, caso.avisos, caso.nome);
    EXPECT_EQ(texto(livro(), Planeamento::sheet_ega, "F15"), caso.f15) << caso.nome;
    EXPECT_EQ(texto(livro(), Planeamento::sheet_ega, "F16"), caso.f16) << caso.nome;
  }
}

TEST_F(PlaneamentoTeste, FonteInvalidaEFolhaEmFalta) {
  try {
    Planeamento p("", "", bl(), "Excel");
    FAIL() << "aceitou a fonte";
  } catch (const ErroDeValor& erro) {
    EXPECT_EQ(erro.mensagem(), "fonte inválida: 'Excel' - deve ser uma de ['Balancetes', 'Extratos', 'SAF-T'].");
  }
  {
    ooxml::Workbook wb(livro());
    wb.delete_sheet(Planeamento::sheet_ega);
    wb.save(livro());
  }
  const std::string antes = apoio::ler_ficheiro(livro());
  Planeamento p(escrever_saft("n.xml", apoio::saft(cabecalho(), movimentos(1))), escrever_saft("n1.xml", apoio::saft(cabecalho(), movimentos(1))), bl());
  p.file_name = livro();
  try {
    p.fill_excel_file();
    FAIL() << "preencheu sem a folha";
  } catch (const ErroEsperado& erro) {
    EXPECT_THAT(erro.mensagem(), HasSubstr("falta a folha 'Estratégia Global de Auditoria'"));
  }
  EXPECT_EQ(apoio::ler_ficheiro(livro()), antes);
}

// What the fill and the rubric matrix rely on in the built template.
TEST_F(PlaneamentoTeste, Modelo) {
  ooxml::Workbook wb(livro());
  const std::vector<std::string> folhas = {"Checklist Renovação", "Conhecimento do Negócio", "Partes Relacionadas", "TI",
                                           "Políticas Contabilísticas", "Revisão Analítica", "Materialidade",
                                           "Estratégia Global de Auditoria", "Risco das rúbricas", "Listas"};
  EXPECT_EQ(wb.sheet_names(), folhas);
  const auto celula = [&](std::string_view folha, std::string_view ref) {
    const ooxml::CellValue v = wb.sheet(folha).value(ooxml::CellRef::parse(ref));
    const auto* t = std::get_if<std::string>(&v);
    return t ? *t : std::string();
  };
  // The lists the drop-downs name.
  for (std::size_t i = 0; i < RUBRICAS.size(); ++i) EXPECT_EQ(celula("Listas", "A" + std::to_string(i + 1)), RUBRICAS[i]);
  EXPECT_EQ(celula("Listas", "B1") + celula("Listas", "B2") + celula("Listas", "B3"), "BaixoModeradoAlto");
  EXPECT_EQ(wb.defined_name("Rubricas")->formula, "Listas!$A$1:$A$17");
  EXPECT_EQ(wb.defined_name("Impactos")->formula, "Listas!$B$1:$B$3");
  // The matrix: names in slot order on rows 11 + 2s, F10:I10 numbered.
  for (std::size_t s = 0; s < RUBRICAS.size(); ++s) EXPECT_EQ(celula("Risco das rúbricas", "B" + std::to_string(11 + 2 * s)), RUBRICAS[s]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(wb.sheet("Risco das rúbricas").value(ooxml::CellRef{10, static_cast<std::uint32_t>(6 + k)}), ooxml::CellValue(double(k + 1)));
  }
  // The review: F to H headed, K the auditor's, each area an alias key or a rubric name.
  EXPECT_EQ(celula("Revisão Analítica", "F9") + "|" + celula("Revisão Analítica", "G9") + "|" + celula("Revisão Analítica", "H9") +
                "|" + celula("Revisão Analítica", "K9"),
            "N-1|N|Variação|Conclusão do auditor");
  const std::set<std::string> aliases_revisao = {"Ativos fixos tangíveis", "Ativos intangíveis e goodwill",
                                                 "Inventários e Ativos biológicos", "Gastos operacionais"};
  const std::set<std::string> rubricas(RUBRICAS.begin(), RUBRICAS.end());
  const std::vector<ooxml::RangeRef> fundidas = wb.sheet("Revisão Analítica").merged_ranges();
  for (const Planeamento::Secao& secao : Planeamento::SECTIONS()) {
    const std::string area = celula("Revisão Analítica", "B" + std::to_string(secao.linha_comentario));
    EXPECT_TRUE(aliases_revisao.contains(area) || rubricas.contains(area)) << area;
    for (const auto& [campo, linha] : secao.campos) EXPECT_FALSE(celula("Revisão Analítica", "C" + std::to_string(linha)).empty());
    if (secao.campos.size() > 1) {
      for (const char* coluna : {"B", "I", "J"}) {
        const std::string ref = std::string(coluna) + std::to_string(secao.linha_comentario);
        EXPECT_TRUE(std::any_of(fundidas.begin(), fundidas.end(),
                                [&](const ooxml::RangeRef& r) { return r.first == ooxml::CellRef::parse(ref) && r.last.row > r.first.row; }))
            << ref;
      }
    }
  }
  // Every alias key of the policies sheet is there.
  std::set<std::string> areas;
  for (std::uint32_t r = 12; r <= 42; ++r) areas.insert(celula("Políticas Contabilísticas", "C" + std::to_string(r)));
  for (const char* alias : {"Ativos Fixos Tangíveis (AFT)", "Propriedades de Investimento (PI)", "Ativos Intangíveis e Goodwill",
                            "Provisões, Passivos e Ativos Contingentes", "Impostos Correntes e Diferidos", "Pressuposto do Acréscimo"}) {
    EXPECT_TRUE(areas.contains(alias)) << alias;
  }
  // The thresholds the risk analysis reads.
  EXPECT_EQ(wb.sheet("Materialidade").formula(ooxml::CellRef::parse("G47"))->text, "D32*G46");
  EXPECT_EQ(wb.sheet("Materialidade").formula(ooxml::CellRef::parse("G48"))->text, "D33*G46");
  // Rubric and impact drop-downs on item rows only: each row they cover has its item in B.
  const std::pair<const char*, std::pair<const char*, const char*>> questionarios[] = {
      {"Checklist Renovação", {"K", "L"}}, {"Partes Relacionadas", {"J", "K"}}, {"TI", {"J", "K"}}, {"Conhecimento do Negócio", {"J", "K"}}};
  for (const auto& [folha, colunas] : questionarios) {
    const ooxml::Worksheet& ws = wb.sheet(folha);
    int listas = 0;
    for (const ooxml::DataValidation& v : ws.data_validations()) {
      if (v.formula1 != "Rubricas" && v.formula1 != "Impactos") continue;
      ++listas;
      std::size_t inicio = 0;
      while (inicio < v.sqref.size()) {
        const std::size_t fim = std::min(v.sqref.find(' ', inicio), v.sqref.size());
        const ooxml::CellRef c = ooxml::CellRef::parse(std::string_view(v.sqref).substr(inicio, fim - inicio));
        EXPECT_EQ(ooxml::column_name(c.column), v.formula1 == "Rubricas" ? colunas.first : colunas.second) << folha;
        EXPECT_FALSE(celula(folha, "B" + std::to_string(c.row)).empty()) << folha << " " << c.row;
        inicio = fim + 1;
      }
    }
    EXPECT_EQ(listas, 2) << folha;
  }
  // The cells the fill writes get room: merged over their item.
  for (const char* ref : {"G12", "G16", "G26", "G37"}) {
    const auto m = wb.sheet("Conhecimento do Negócio").merged_ranges();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const ooxml::RangeRef& r) { return r.first == ooxml::CellRef::parse(ref) && r.last.row > r.first.row; }))
        << ref;
  }
}

}  // namespace
