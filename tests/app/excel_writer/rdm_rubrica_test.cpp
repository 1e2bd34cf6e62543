// The rubric risk matrix on small workbooks made from the built Planeamento.xlsx: which rows
// count as situations, where they land, the column added past I and taken back, and the older
// template that stops the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/rdm_rubrica.hpp"
#include "ooxml/package.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "rdm_rubrica_apoio.hpp"
#include "teste_apoio.hpp"

namespace corvalis {
namespace {

using apoio_teste::Marca;

std::string aviso_nao_reconhecida(const std::string& onde, const std::string& rubrica, const std::string& impacto) {
  return onde + ": a rúbrica '" + rubrica + "' não é reconhecida - a situação de risco (" + impacto +
         ") não foi incluída na matriz 'Risco das rúbricas'. Escolha uma rúbrica da lista ou corrija o nome.";
}

struct CasoRecolha {
  std::string nome;
  std::vector<Marca> marcas;
  std::vector<Situacao> esperadas;
  std::vector<std::string> avisos;
};

TEST(RDMRubrica, RecolheAsSituacoesDasSeisFolhas) {
  const std::vector<CasoRecolha> casos = {
      {"rubrica com espaços e noutra caixa",
       {{"Checklist Renovação", "K20", "  inventários "}, {"Checklist Renovação", "L20", "Alto"}},
       {{12, "Checklist Renovação", "B20", "Alto"}},
       {}},
      {"as duas metades de Ativo Intangível e Goodwill",
       {{"Conhecimento do Negócio", "J12", "Goodwill"},
        {"Conhecimento do Negócio", "K12", "Alto"},
        {"Conhecimento do Negócio", "J16", "ativo intangível"},
        {"Conhecimento do Negócio", "K16", "Baixo"}},
       {{2, "Conhecimento do Negócio", "B12", "Alto"}, {2, "Conhecimento do Negócio", "B16", "Baixo"}},
       {}},
      {"o nome da revisão analítica só vale lá",
       {{"Revisão Analítica", "I10", "Alto"}, {"TI", "J12", "Ativos fixos tangíveis"}, {"TI", "K12", "Baixo"}},
       {{1, "Revisão Analítica", "J10", "Alto"}},
       {aviso_nao_reconhecida("TI!J12", "Ativos fixos tangíveis", "Baixo")}},
      {"o nome da revisão analítica noutra caixa não é reconhecido",
       {{"Revisão Analítica", "B10", "ATIVOS FIXOS TANGÍVEIS"}, {"Revisão Analítica", "I10", " Alto "}},
       {},
       {aviso_nao_reconhecida("Revisão Analítica!B10", "ATIVOS FIXOS TANGÍVEIS", "Alto")}},
      {"impacto de espaços ou um número não é assinalado",
       {{"Partes Relacionadas", "J13", "Gastos"},
        {"Partes Relacionadas", "K13", "   "},
        {"Partes Relacionadas", "J14", "Gastos"},
        {"Partes Relacionadas", "K14", 3.0},
        {"TI", "J13", "Sem lista"},
        {"TI", "K13", 2.0}},
       {},
       {}},
      {"sem impacto, ou sem rúbrica, nada a dizer",
       {{"TI", "J12", "Nada disto"}, {"TI", "J13", "   "}, {"TI", "K13", "Alto"}, {"TI", "J14", 7.0}, {"TI", "K14", "Alto"}},
       {},
       {}},
      {"as áreas das políticas e da revisão, pelas suas linhas",
       {{"Políticas Contabilísticas", "D22", "Moderado"},
        {"Políticas Contabilísticas", "D12", "Alto"},
        {"Revisão Analítica", "I47", "Baixo"},
        {"Revisão Analítica", "I21", "Alto"}},
       {{12, "Revisão Analítica", "J21", "Alto"},
        {10, "Revisão Analítica", "J47", "Baixo"},
        {0, "Políticas Contabilísticas", "E12", "Alto"},
        {15, "Políticas Contabilísticas", "E22", "Moderado"}},
       {}},
      {"primeira e última linhas de cada folha, e as de fora",
       {{"Checklist Renovação", "K11", "Gastos"},       {"Checklist Renovação", "L11", "Alto"},
        {"Checklist Renovação", "K43", "Gastos"},       {"Checklist Renovação", "L43", "Alto"},
        {"Checklist Renovação", "K44", "Gastos"},       {"Checklist Renovação", "L44", "Alto"},
        {"TI", "J11", "Rendimentos"},                   {"TI", "K11", "Baixo"},
        {"TI", "J33", "Rendimentos"},                   {"TI", "K33", "Baixo"},
        {"Partes Relacionadas", "J52", "Provisões"},    {"Partes Relacionadas", "K52", "Moderado"},
        {"Conhecimento do Negócio", "J69", "Gastos"},   {"Conhecimento do Negócio", "K69", "Alto"},
        {"Conhecimento do Negócio", "J70", "Gastos"},   {"Conhecimento do Negócio", "K70", "Alto"},
        {"Políticas Contabilísticas", "C42", "Gastos"}, {"Políticas Contabilísticas", "D42", "Alto"},
        {"Políticas Contabilísticas", "C43", "Gastos"}, {"Políticas Contabilísticas", "D43", "Alto"},
        {"Revisão Analítica", "B51", "Gastos"},         {"Revisão Analítica", "I51", "Alto"}},
       {{10, "Checklist Renovação", "B43", "Alto"},
        {15, "Partes Relacionadas", "B52", "Moderado"},
        {16, "TI", "B11", "Baixo"},
        {10, "Conhecimento do Negócio", "B69", "Alto"},
        {10, "Políticas Contabilísticas", "E42", "Alto"}},
       {}},
  };
  for (const CasoRecolha& caso : casos) {
    SCOPED_TRACE(caso.nome);
    apoio::PastaTemporaria pasta;
    const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
    apoio_teste::marcar(livro, caso.marcas);
    apoio_teste::MatrizExposta matriz;
    ooxml::Workbook wb(livro);
    EXPECT_EQ(matriz._collect_situacoes(wb), caso.esperadas);
    EXPECT_EQ(matriz.avisos, caso.avisos);
  }
}

TEST(RDMRubrica, SituacaoLigadaAoSeuLugarNaMatriz) {
  apoio::PastaTemporaria pasta;
  const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
  apoio_teste::marcar(livro, {{"Checklist Renovação", "K20", "  inventários "}, {"Checklist Renovação", "L20", "Alto"}});
  RDMRubrica matriz;
  matriz.file_name = livro;
  matriz.fill_excel_file();
  EXPECT_TRUE(matriz.avisos.empty());

  const apoio_teste::MatrizLida lida = apoio_teste::ler_matriz(livro);
  const std::map<std::string, ooxml::CellValue> esperados = {
      {"F10", 1.0}, {"G10", 2.0}, {"H10", 3.0}, {"I10", 4.0}, {"F35", "'Checklist Renovação'!B20"}, {"F36", "Alto"}};
  EXPECT_EQ(lida.valores, esperados);
  EXPECT_EQ(lida.ligacoes, (std::map<std::string, std::string>{{"F35", "'Checklist Renovação'!B20"}}));
  EXPECT_TRUE(lida.ligacoes_externas.empty());

  ooxml::Workbook wb(livro);
  ooxml::Worksheet& ws = wb.sheet(RDM_SHEET);
  EXPECT_EQ(ws.hyperlinks().at(0).display, "'Checklist Renovação'!B20");
  EXPECT_EQ(wb.styles().resolve(ws.style(ooxml::CellRef::parse("F35"))).font, HYPERLINK_FONT());
  // A link inside the workbook needs no relationship.
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(livro);
  std::string relacoes = ws.part_name();
  relacoes.insert(relacoes.rfind('/') + 1, "_rels/");
  relacoes += ".rels";
  if (const ooxml::ZipEntry* entrada = pacote.find(relacoes)) {
    EXPECT_EQ(pacote.read(*entrada).find("hyperlink"), std::string::npos);
  }
}

TEST(RDMRubrica, RubricaComFormatacaoMistaLidaPeloTexto) {
  apoio::PastaTemporaria pasta;
  const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
  apoio_teste::marcar(livro, {{"Checklist Renovação", "K20", "MARCADOR"}, {"Checklist Renovação", "L20", "Alto"}});
  // The rubric typed in two runs, one bold, one italic.
  apoio::Partes partes;
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(livro);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) {
    std::string conteudo = pacote.read(entrada);
    if (entrada.name == "xl/sharedStrings.xml") {
      const std::string simples = "<si><t>MARCADOR</t></si>";
      const std::size_t onde = conteudo.find(simples);
      ASSERT_NE(onde, std::string::npos);
      conteudo.replace(onde, simples.size(),
                       "<si><r><rPr><b/></rPr><t>Inven</t></r><r><rPr><i/></rPr><t xml:space=\"preserve\">tários </t></r></si>");
    }
    partes.emplace_back(entrada.name, std::move(conteudo));
  }
  apoio::escrever_pacote(livro, partes);
  ASSERT_TRUE(ooxml::Workbook(livro).sheet("Checklist Renovação").rich_text(ooxml::CellRef::parse("K20")));

  RDMRubrica matriz;
  matriz.file_name = livro;
  matriz.fill_excel_file();
  EXPECT_TRUE(matriz.avisos.empty());
  const apoio_teste::MatrizLida lida = apoio_teste::ler_matriz(livro);
  EXPECT_EQ(lida.ligacoes, (std::map<std::string, std::string>{{"F35", "'Checklist Renovação'!B20"}}));
  // The auditor's runs stay in the source sheet.
  EXPECT_TRUE(ooxml::Workbook(livro).sheet("Checklist Renovação").rich_text(ooxml::CellRef::parse("K20")));
}

TEST(RDMRubrica, QuintaSituacaoAbreJENovaExecucaoFechaA) {
  apoio::PastaTemporaria pasta;
  const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
  std::vector<Marca> marcas;
  for (int linha = 13; linha <= 17; ++linha) {
    marcas.push_back({"Partes Relacionadas", "J" + std::to_string(linha), "Gastos"});
    marcas.push_back({"Partes Relacionadas", "K" + std::to_string(linha), "Moderado"});
  }
  for (const char* linha : {"13", "14"}) {
    marcas.push_back({"TI", std::string("J") + linha, "Capital Próprio"});
    marcas.push_back({"TI", std::string("K") + linha, "Baixo"});
  }
  apoio_teste::marcar(livro, marcas);
  const auto correr = [&] {
    RDMRubrica matriz;
    matriz.file_name = livro;
    matriz.fill_excel_file();
    EXPECT_TRUE(matriz.avisos.empty());
    return apoio_teste::ler_matriz(livro);
  };

  const apoio_teste::MatrizLida cinco = correr();
  EXPECT_EQ(cinco.valores.at("J10"), ooxml::CellValue(5.0));
  EXPECT_EQ(cinco.valores.at("J31"), ooxml::CellValue("'Partes Relacionadas'!B17"));
  EXPECT_EQ(cinco.valores.at("J32"), ooxml::CellValue("Moderado"));
  EXPECT_EQ(cinco.valores.at("G21"), ooxml::CellValue("'TI'!B14"));
  for (const auto& [celula, valor] : cinco.valores) {
    if (celula.starts_with("J")) {
      EXPECT_TRUE(celula == "J10" || celula == "J31" || celula == "J32") << celula;
    }
  }
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet(RDM_SHEET);
    for (std::uint32_t linha = HEADER_ROW; linha <= LAST_SITUACAO_ROW; ++linha) {
      const ooxml::CellFormat i = wb.styles().resolve(ws.style({linha, 9}));
      const ooxml::CellFormat j = wb.styles().resolve(ws.style({linha, 10}));
      EXPECT_TRUE(i.font == j.font && i.fill == j.fill && i.border == j.border && i.alignment == j.alignment &&
                  i.number_format == j.number_format)
          << "linha " << linha;
    }
  }

  // Three flags taken back: Gastos fits in F and G again.
  apoio_teste::marcar(livro, {{"Partes Relacionadas", "K13", std::monostate{}},
                              {"Partes Relacionadas", "K15", std::monostate{}},
                              {"Partes Relacionadas", "K16", std::monostate{}}});
  const apoio_teste::MatrizLida quatro = correr();
  const std::map<std::string, ooxml::CellValue> esperados = {
      {"F10", 1.0},
      {"G10", 2.0},
      {"H10", 3.0},
      {"I10", 4.0},
      {"F21", "'TI'!B13"},
      {"F22", "Baixo"},
      {"G21", "'TI'!B14"},
      {"G22", "Baixo"},
      {"F31", "'Partes Relacionadas'!B14"},
      {"F32", "Moderado"},
      {"G31", "'Partes Relacionadas'!B17"},
      {"G32", "Moderado"},
  };
  EXPECT_EQ(quatro.valores, esperados);
  EXPECT_EQ(quatro.ligacoes, (std::map<std::string, std::string>{{"F21", "'TI'!B13"},
                                                                 {"G21", "'TI'!B14"},
                                                                 {"F31", "'Partes Relacionadas'!B14"},
                                                                 {"G31", "'Partes Relacionadas'!B17"}}));
}

// The built template and the code's constants: the areas of the two sheets with their own
// wording all resolve (no template row can draw the warning), the other four sheets offer
// RUBRICAS in order, and the matrix labels its row pairs in slot order.
TEST(RDMRubrica, ModeloConstruidoConcordaComAsConstantes) {
  apoio::PastaTemporaria pasta;
  const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
  ooxml::Workbook wb(livro);
  const auto lista = wb.defined_name("Rubricas");
  ASSERT_TRUE(lista);
  const std::size_t exclamacao = lista->formula.find('!');
  std::string folha_da_lista = lista->formula.substr(0, exclamacao);
  if (folha_da_lista.starts_with('\'')) folha_da_lista = folha_da_lista.substr(1, folha_da_lista.size() - 2);
  ooxml::Worksheet& listas = wb.sheet(folha_da_lista);
  ooxml::RangeRef area = ooxml::RangeRef::parse(lista->formula.substr(exclamacao + 1));
  std::vector<std::string> oferecidas;
  for (std::uint32_t linha = area.first.row; linha <= area.last.row; ++linha) {
    oferecidas.push_back(std::get<std::string>(listas.value({linha, area.first.column})));
  }
  EXPECT_EQ(oferecidas, std::vector<std::string>(RUBRICAS.begin(), RUBRICAS.end()));

  for (const SourceSheet& fonte : SOURCE_SHEETS) {
    SCOPED_TRACE(std::string(fonte.name));
    const ooxml::Worksheet& ws = wb.sheet(fonte.name);
    if (fonte.rubrica_aliases) {
      int areas = 0;
      for (std::uint32_t linha = fonte.first_row; linha <= fonte.last_row; ++linha) {
        const ooxml::CellValue valor = ws.value({linha, fonte.rubrica_column});
        const auto* texto = std::get_if<std::string>(&valor);
        if (!texto) continue;
        ++areas;
        EXPECT_TRUE(apoio_teste::MatrizExposta::_slot_for(*texto, fonte.rubrica_aliases)) << *texto;
      }
      EXPECT_GT(areas, 10);
      continue;
    }
    // Every rubric drop-down sits in the rubric column of a candidate row and draws from the list.
    std::size_t com_lista = 0;
    for (const ooxml::DataValidation& v : ws.data_validations()) {
      if (v.formula1 != "Rubricas") continue;
      std::size_t inicio = 0;
      while (inicio < v.sqref.size()) {
        const std::size_t espaco = std::min(v.sqref.find(' ', inicio), v.sqref.size());
        const ooxml::RangeRef r = ooxml::RangeRef::parse(v.sqref.substr(inicio, espaco - inicio));
        EXPECT_TRUE(r.first.column == fonte.rubrica_column && r.last.column == fonte.rubrica_column &&
                    r.first.row >= fonte.first_row && r.last.row <= fonte.last_row)
            << v.sqref;
        com_lista += r.last.row - r.first.row + 1;
        inicio = espaco + 1;
      }
    }
    EXPECT_GT(com_lista, 0u);
  }

  const ooxml::Worksheet& matriz = wb.sheet(RDM_SHEET);
  for (std::size_t s = 0; s < RUBRICAS.size(); ++s) {
    const auto linha = static_cast<std::uint32_t>(FIRST_SITUACAO_ROW + 2 * s);
    EXPECT_EQ(matriz.value({linha, 2}), ooxml::CellValue(std::string(RUBRICAS[s]))) << linha;
  }
  for (std::uint32_t k = 1; k <= PREMADE_SITUACAO_COLUMNS; ++k) {
    EXPECT_EQ(matriz.value({HEADER_ROW, FIRST_SITUACAO_COLUMN + k - 1}), ooxml::CellValue(static_cast<double>(k)));
  }
}

TEST(RDMRubrica, ModeloSemUmaDasFolhasParaSemGravar) {
  for (const std::string folha : {"Risco das rúbricas", "TI", "Políticas Contabilísticas"}) {
    SCOPED_TRACE(folha);
    apoio::PastaTemporaria pasta;
    const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
    apoio_teste::marcar(livro, {{"Checklist Renovação", "K20", "Gastos"}, {"Checklist Renovação", "L20", "Alto"}});
    {
      ooxml::Workbook wb(livro);
      wb.delete_sheet(folha);
      wb.save(livro);
    }
    const std::string antes = apoio_teste::ler(livro);
    RDMRubrica matriz;
    matriz.file_name = livro;
    try {
      matriz.fill_excel_file();
      ADD_FAILURE() << "sem erro";
    } catch (const ErroEsperado& erro) {
      EXPECT_EQ(std::string(erro.what()), "Planeamento.xlsx: falta a folha '" + folha + "' - atualize o modelo ou reponha a folha.");
    }
    EXPECT_EQ(apoio_teste::ler(livro), antes);
    EXPECT_EQ(apoio_teste::restos(pasta.caminho().string(), "Planeamento.xlsx"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace corvalis
