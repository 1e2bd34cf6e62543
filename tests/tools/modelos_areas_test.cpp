// The area workbooks and the disclosure checklist as the build writes them: each lead sheet holds
// the chart rows of its area in chart order, read by code from 01_BL.xlsx, and a total that counts
// no balance twice; the checklist covers every norm with its drop-downs; the lead-sheet generator
// refuses a source it cannot honour.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;

namespace {

// Row 8 is also the first row of the Programa sheet and of the checklist.
constexpr std::uint32_t PRIMEIRA = 8;  // first chart row of a lead sheet

// A cell holding anything other than a string reads as "".
std::string texto(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  const ooxml::CellValue valor = folha.value(celula);
  return std::holds_alternative<std::string>(valor) ? std::get<std::string>(valor) : std::string();
}

// Returns "" when the cell has no formula.
std::string formula_em(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  const auto f = folha.formula(celula);
  return f ? f->text : std::string();
}

// Reads the chart CSV from the source tree, in binary mode.
PlanoSnc plano_do_repositorio() {
  std::ifstream csv(std::filesystem::path(CORVALIS_FONTES) / "data" / "resources" / "Contas SNC.csv", std::ios::binary);
  return ler_plano_snc(csv);
}

// Every sheet in the house look: frozen headings, the logo, Verdana.
void conferir_aspeto(ooxml::Workbook& livro, const std::string& ficheiro, const ooxml::CellRef& celula) {
  // Every sheet is checked. The font is resolved at the given cell: row 4, column C for the area
  // workbooks and row 4, column D for the checklist.
  for (const std::string& nome : livro.sheet_names()) {
    const ooxml::Worksheet& folha = livro.sheet(nome);
    EXPECT_TRUE(folha.pane().has_value()) << ficheiro << " " << nome << ": frozen headings";
    EXPECT_FALSE(folha.pictures().empty()) << ficheiro << " " << nome << ": logo";
    EXPECT_EQ(livro.styles().resolve(folha.style(celula)).font.name, "Verdana") << ficheiro << " " << nome;
  }
}

// prefixos picks chart rows by code prefix. topo names the rows whose column D the total adds. For
// deferred taxes, the area lists all 274 rows but the total adds only 2741 and 2742.
struct Area {
  const char* ficheiro;
  std::vector<std::string> prefixos;
  std::vector<std::string> topo;  // the rows the total adds
  std::vector<std::string> folhas;
};

TEST(ModelosAreas, SumarioComAsContasDaAreaPorCodigo) {
  const PlanoSnc plano = plano_do_repositorio();
  const std::vector<std::string> normal = {"Sumário", "Programa"};
  const Area areas[] = {
      {"03_Ativo_Ativos não correntes detidos para venda.xlsx", {"46"}, {"46"}, normal},
      {"03_Ativo_Estado.xlsx", {"24"}, {"24"}, normal},
      {"03_Ativo_Gastos a reconhecer.xlsx", {"281"}, {"281"}, normal},
      {"03_Ativo_Instrumentos financeiros.xlsx", {"14"}, {"14"}, normal},
      {"04_Passivo_Impostos diferidos.xlsx", {"274"}, {"2741", "2742"}, normal},
      {"04_Passivo_Provisoes.xlsx", {"29"}, {"29"}, normal},
      {"04_Passivo_Rendimentos a Reconhecer.xlsx", {"282"}, {"282"}, normal},
      {"05_Capital.xlsx", {"5", "81"}, {"5", "81"}, normal},
      {"07_IRC_2026.xlsx", {"241", "8121"}, {"241", "8121"}, {"Sumário", "Apuramento do IRC", "Programa"}},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.ficheiro);
    ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / area.ficheiro);
    EXPECT_EQ(livro.sheet_names(), area.folhas);
    conferir_aspeto(livro, area.ficheiro, {4, 3});
    const ooxml::Worksheet& sumario = livro.sheet("Sumário");

    // The chart's rows of the area, residual rows with their aggregator, in chart order.
    std::vector<std::pair<std::string, std::string>> esperadas;
    // Walks the chart in its own order. A "DNA" prefix is stripped only for matching, so DNA2821
    // is matched as 2821 but expected under its full code.
    for (const LinhaPlano& linha : plano.linhas) {
      const std::string& codigo = PlanoSnc::codigo(linha);
      const std::string raiz = codigo.starts_with("DNA") ? codigo.substr(3) : codigo;
      for (const std::string& p : area.prefixos) {
        if (raiz.starts_with(p)) {
          esperadas.emplace_back(codigo, linha.at("Descricao"));
          break;
        }
      }
    }
    ASSERT_FALSE(esperadas.empty());
    std::map<std::string, std::uint32_t> linha_de;
    for (std::uint32_t k = 0; k < esperadas.size(); ++k) {
      const auto& [codigo, descricao] = esperadas[k];
      const std::uint32_t r = PRIMEIRA + k;
      linha_de[codigo] = r;
      ASSERT_EQ(texto(sumario, {r, 2}), codigo) << "row " << r;
      EXPECT_EQ(texto(sumario, {r, 3}), descricao) << codigo;
      const std::string procura = "MATCH(\"" + codigo + "\",'[1]SNC'!$B$";
      EXPECT_NE(formula_em(sumario, {r, 4}).find(procura), std::string::npos) << codigo << ": " << formula_em(sumario, {r, 4});
      EXPECT_EQ(formula_em(sumario, {r, 4}).find("INDEX('[1]SNC'!$I$"), 0u) << codigo;
      EXPECT_NE(formula_em(sumario, {r, 5}).find(procura), std::string::npos) << codigo;
      EXPECT_EQ(formula_em(sumario, {r, 5}).find("INDEX('[1]SNC'!$K$"), 0u) << codigo;
    }
    // The total row comes right after the last area row and has no code in column B.
    const std::uint32_t total = PRIMEIRA + static_cast<std::uint32_t>(esperadas.size());
    EXPECT_EQ(texto(sumario, {total, 2}), "");
    EXPECT_EQ(texto(sumario, {total, 3}), "Total da área");
    std::string soma = "SUM(";
    // Joins the D cells of the topo rows with commas: with 5 at row 8 and 81 at row 20, the result
    // is SUM(D8,D20).
    for (const std::string& codigo : area.topo) soma += (soma.size() > 4 ? "," : "") + std::string("D") + std::to_string(linha_de.at(codigo));
    EXPECT_EQ(formula_em(sumario, {total, 4}), soma + ")");
    // Nothing follows the total: the next row has no code and no formula in D.
    EXPECT_EQ(texto(sumario, {total + 1, 2}), "");
    EXPECT_FALSE(sumario.formula({total + 1, 4}).has_value());

    const ooxml::Worksheet& programa = livro.sheet("Programa");
    std::uint32_t procedimentos = 0;
    // Procedures are P1, P2, ... running on from row 8; the count stops at the first break in the
    // sequence. Each needs text in column C and more than 40 characters in column D, and there
    // must be at least 6.
    while (texto(programa, {PRIMEIRA + procedimentos, 2}) == "P" + std::to_string(procedimentos + 1)) {
      EXPECT_FALSE(texto(programa, {PRIMEIRA + procedimentos, 3}).empty());
      EXPECT_GT(texto(programa, {PRIMEIRA + procedimentos, 4}).size(), 40u);
      ++procedimentos;
    }
    EXPECT_GE(procedimentos, 6u);
  }
}

TEST(ModelosAreas, DivulgacoesPorNorma) {
  ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / "Form Divulgacoes Obrigatorias.xlsx");
  conferir_aspeto(livro, "Form Divulgacoes Obrigatorias.xlsx", {4, 4});
  const ooxml::Worksheet& folha = livro.sheet("Divulgações");
  std::vector<std::string> normas;
  // The sections expected, in order: NCRF 1 to NCRF 28, then NCRF-PE and NC-ME.
  for (int n = 1; n <= 28; ++n) normas.push_back("NCRF " + std::to_string(n));
  normas.insert(normas.end(), {"NCRF-PE", "NC-ME"});
  std::vector<std::string> seccoes;
  std::uint32_t r = PRIMEIRA;
  // Walks down from row 8 until column B is empty. A row with empty column D is a section heading,
  // whose norm is the text before " - ".
  for (; !texto(folha, {r, 2}).empty(); ++r) {
    const std::string norma = texto(folha, {r, 2});
    if (texto(folha, {r, 4}).empty()) {  // a section row: "NCRF 7 - Ativos fixos tangíveis"
      seccoes.push_back(norma.substr(0, norma.find(" - ")));
      continue;
    }
    // Each item row needs a section above it, carrying the same norm in column B and a paragraph
    // in column C.
    ASSERT_FALSE(seccoes.empty()) << "row " << r;
    EXPECT_EQ(norma, seccoes.back()) << "row " << r;
    EXPECT_FALSE(texto(folha, {r, 3}).empty()) << "row " << r << ": paragraph";
  }
  EXPECT_EQ(seccoes, normas);
  const std::string ultima = std::to_string(r - 1);
  std::map<std::string, std::string> listas;
  // Data validations are keyed by range. E8:E<last> must offer S, N and N.A.; F8:F<last> must
  // offer S and N.
  for (const ooxml::DataValidation& v : folha.data_validations()) listas[v.sqref] = v.formula1;
  EXPECT_EQ(listas["E8:E" + ultima], "\"S,N,N.A.\"");
  EXPECT_EQ(listas["F8:F" + ultima], "\"S,N\"");
  // F5 counts the rows answered S in column E and N in column F.
  EXPECT_EQ(formula_em(folha, {5, 6}), "COUNTIFS(E8:E" + ultima + ",\"S\",F8:F" + ultima + ",\"N\")");
}

// The lead-sheet generator refuses what it cannot build, and the build leaves nothing behind.
TEST(ModelosAreas, GeradorDoSumarioRecusa) {
  struct Caso {
    nlohmann::json ligacoes;
    std::vector<std::string> prefixos;
    const char* erro;  // nullptr: builds
  };
  // One external link, to 01_BL.xlsx, exposing its SNC sheet.
  const nlohmann::json bl = {{{"ficheiro", "01_BL.xlsx"}, {"folhas", {"SNC"}}}};
  // In order: a valid source that builds; no link to 01_BL.xlsx; a prefix that matches no chart
  // row; an empty prefix. Each failing case must print its given fragment.
  const Caso casos[] = {
      {bl, {"282"}, nullptr},
      {nlohmann::json::array(), {"282"}, "01_BL.xlsx"},
      {bl, {"99"}, "99"},
      {bl, {""}, "nenhuma conta"},
  };
  for (const Caso& caso : casos) {
    // A fresh folder per case keeps an earlier Area.xlsx from satisfying the existence checks.
    apoio::PastaTemporaria pasta;
    std::filesystem::create_directories(pasta.caminho() / "fontes");
    const nlohmann::json gerar = {{"tipo", "sumario_area"}, {"prefixos", caso.prefixos}, {"primeira_linha", 8}, {"codigo", "B"},
                                  {"descricao", "C"}, {"n", "D"}, {"n_1", "E"}, {"variacao", "F"}, {"percentagem", "G"},
                                  {"referencia", "H"}, {"conclusao", "I"}, {"snc", {{"n", "I"}, {"n_1", "K"}}},
                                  {"estilos", nlohmann::json::object()}};
    const nlohmann::json fonte = {{"ficheiro", "Area.xlsx"},
                                  {"ligacoes_externas", caso.ligacoes},
                                  {"folhas", {{{"nome", "Sumário"}, {"gerar", gerar}}}}};
    std::ofstream(pasta.caminho() / "fontes" / "area.json") << fonte.dump();
    // Arguments: the sources folder, the chart CSV in the source tree, and the output folder.
    const auto execucao = apoio::executar_ferramenta(pasta.caminho(), "construir_modelos",
                                                     "'" + (pasta.caminho() / "fontes").string() + "' '" CORVALIS_FONTES
                                                     "/data/resources/Contas SNC.csv' '" + (pasta.caminho() / "saida").string() + "'");
    // A refusal must exit non-zero, name the cause in its error output, and leave no Area.xlsx
    // behind.
    if (caso.erro) {
      EXPECT_NE(execucao.estado, 0) << caso.erro;
      EXPECT_NE(execucao.erros.find(caso.erro), std::string::npos) << execucao.erros;
      EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "saida" / "Area.xlsx"));
      continue;
    }
    ASSERT_EQ(execucao.estado, 0) << execucao.erros;
    ooxml::Workbook livro(pasta.caminho() / "saida" / "Area.xlsx");
    // With the repository chart, prefix 282 yields a single row: the code on row 8 and the total
    // on row 9.
    EXPECT_EQ(texto(livro.sheet("Sumário"), {8, 2}), "282");
    EXPECT_EQ(texto(livro.sheet("Sumário"), {9, 3}), "Total da área");
  }
}

}  // namespace
