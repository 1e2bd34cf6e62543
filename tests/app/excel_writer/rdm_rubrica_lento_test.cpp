// The rubric risk matrix on a Planeamento.xlsx filled by the planning command from the demo
// pair, flagged on all six sheets: each flag once, in slot and gathering order, linked to its
// cell; a rerun changes nothing; the auditor's own work on the matrix survives; the package is
// valid and LibreOffice keeps every link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/imagens.hpp"
#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/audit_tests/conhecimento_negocio.hpp"
#include "app/excel_writer/rdm_rubrica.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "rdm_rubrica_apoio.hpp"

namespace corvalis {
namespace {

namespace fs = std::filesystem;
using apoio_teste::Marca;

// Every flag of the run, in the order the matrix must show them within each rubric.
const std::vector<Marca> MARCAS = {
    {"Checklist Renovação", "K13", "Gastos"},
    {"Checklist Renovação", "L13", "Alto"},
    {"Checklist Renovação", "K20", "  inventários "},
    {"Checklist Renovação", "L20", "Alto"},
    {"Checklist Renovação", "K25", "Rendimentos"},  // no impact: not a situation
    {"Partes Relacionadas", "J13", "Gastos"},
    {"Partes Relacionadas", "K13", "Moderado"},
    {"Partes Relacionadas", "J14", "Contas a receber"},
    {"Partes Relacionadas", "K14", "Baixo"},
    {"TI", "J12", "Ativos fixos tangíveis"},  // the analytical review's wording: unrecognised here
    {"TI", "K12", "Baixo"},
    {"TI", "J13", "DF como um todo"},
    {"TI", "K13", "Alto"},
    {"Conhecimento do Negócio", "J12", "Goodwill"},
    {"Conhecimento do Negócio", "K12", "Alto"},
    {"Conhecimento do Negócio", "J16", "gastos"},
    {"Conhecimento do Negócio", "K16", "Baixo"},
    {"Revisão Analítica", "I10", "Moderado"},
    {"Revisão Analítica", "I47", "Alto"},
    {"Políticas Contabilísticas", "D12", "Alto"},
    {"Políticas Contabilísticas", "D28", "Moderado"},
};

// The matrix those flags make: link cells with their target, impact cells with their text.
const std::map<std::string, std::string> LIGACOES = {
    {"F11", "'TI'!B13"},
    {"G11", "'Políticas Contabilísticas'!E12"},
    {"F13", "'Revisão Analítica'!J10"},
    {"F15", "'Conhecimento do Negócio'!B12"},
    {"F25", "'Partes Relacionadas'!B14"},
    {"F31", "'Checklist Renovação'!B13"},
    {"G31", "'Partes Relacionadas'!B13"},
    {"H31", "'Conhecimento do Negócio'!B16"},
    {"I31", "'Revisão Analítica'!J47"},
    {"J31", "'Políticas Contabilísticas'!E28"},
    {"F35", "'Checklist Renovação'!B20"},
};
const std::map<std::string, std::string> IMPACTOS = {
    {"F12", "Alto"}, {"G12", "Alto"}, {"F14", "Moderado"}, {"F16", "Alto"},     {"F26", "Baixo"},    {"F32", "Alto"},
    {"G32", "Moderado"}, {"H32", "Baixo"}, {"I32", "Alto"}, {"J32", "Moderado"}, {"F36", "Alto"},
};

// A drop-down the auditor put on D13 ("Avaliação do risco"), straight into the sheet's part.
void por_lista_a_mao(const std::string& livro) {
  std::string parte;
  {
    ooxml::Workbook wb(livro);
    parte = wb.sheet(RDM_SHEET).part_name();
  }
  apoio::Partes partes;
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(livro);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) {
    std::string conteudo = pacote.read(entrada);
    if (entrada.name == parte) {
      const std::size_t fim = conteudo.find("</mergeCells>");
      ASSERT_NE(fim, std::string::npos);
      conteudo.insert(fim + 13,
                      "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"D13\">"
                      "<formula1>\"Baixo,Moderado,Alto\"</formula1></dataValidation></dataValidations>");
    }
    partes.emplace_back(entrada.name, std::move(conteudo));
  }
  apoio::escrever_pacote(livro, partes);
}

std::map<std::string, std::string> partes_do_pacote(const std::string& livro) {
  std::map<std::string, std::string> partes;
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(livro);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) partes[entrada.name] = pacote.read(entrada);
  return partes;
}

TEST(RDMRubricaLento, MatrizDoPlaneamentoDoParDemonstracao) {
  apoio::PastaTemporaria pasta;
  const auto demo = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "demo '" + pasta.caminho().string() + "'");
  ASSERT_EQ(demo.estado, 0) << demo.erros;
  const std::string livro = apoio_teste::copia_de_planeamento(pasta.caminho());
  // No company page on this machine: a refused port answers at once.
  ::setenv(VARIAVEL_INFO_EMPRESAS, "http://127.0.0.1:9/", 1);
  FicheirosSaft ficheiros;
  ficheiros.n = (pasta / "SAF-T 2025.xml").string();
  ficheiros.n_minus_1 = (pasta / "SAF-T 2024.xml").string();
  preencher_planeamento(pasta.caminho().string(), ficheiros);

  apoio_teste::marcar(livro, MARCAS);
  // The auditor's own work on the matrix: a note on a matrix cell, the columns left of F, a row
  // below the matrix, a drop-down and a picture.
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet(RDM_SHEET);
    ws.set_note(ooxml::CellRef::parse("G31"), "Auditor", "Rever com o cliente");
    ws.set_text(ooxml::CellRef::parse("D31"), "Risco elevado");
    ws.set_text(ooxml::CellRef::parse("E31"), "Testes de detalhe alargados");
    ws.set_text(ooxml::CellRef::parse("F46"), "Revisto por JS");
    ws.add_picture(ooxml::CellRef::parse("D47"), apoio::PNG);
    wb.save(livro);
  }
  por_lista_a_mao(livro);

  const ResultadoAcao resultado = computar_riscos_rubricas(pasta.caminho().string());
  EXPECT_EQ(resultado.avisos,
            std::vector<std::string>{"TI!J12: a rúbrica 'Ativos fixos tangíveis' não é reconhecida - a situação de risco "
                                     "(Baixo) não foi incluída na matriz 'Risco das rúbricas'. Escolha uma rúbrica da "
                                     "lista ou corrija o nome."});

  const apoio_teste::MatrizLida lida = apoio_teste::ler_matriz(livro);
  std::map<std::string, ooxml::CellValue> esperados = {{"F10", 1.0}, {"G10", 2.0}, {"H10", 3.0}, {"I10", 4.0}, {"J10", 5.0}};
  for (const auto& [celula, alvo] : LIGACOES) esperados[celula] = alvo;
  for (const auto& [celula, impacto] : IMPACTOS) esperados[celula] = impacto;
  EXPECT_EQ(lida.valores, esperados);
  EXPECT_EQ(lida.ligacoes, LIGACOES);
  EXPECT_TRUE(lida.ligacoes_externas.empty());

  // Each link lands on the flagged row's cell of its sheet.
  {
    ooxml::Workbook wb(livro);
    for (const auto& [celula, alvo] : LIGACOES) {
      const std::size_t exclamacao = alvo.rfind('!');
      const std::string folha = alvo.substr(1, exclamacao - 2);
      EXPECT_TRUE(wb.sheet_index(folha)) << alvo;
    }
    const ooxml::Worksheet& ws = wb.sheet(RDM_SHEET);
    const auto nota = ws.note(ooxml::CellRef::parse("G31"));
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->text, "Rever com o cliente");
    EXPECT_EQ(ws.value(ooxml::CellRef::parse("D31")), ooxml::CellValue("Risco elevado"));
    EXPECT_EQ(ws.value(ooxml::CellRef::parse("E31")), ooxml::CellValue("Testes de detalhe alargados"));
    EXPECT_EQ(ws.value(ooxml::CellRef::parse("F46")), ooxml::CellValue("Revisto por JS"));
    EXPECT_EQ(ws.pictures().size(), 2u);  // the logo and the auditor's
    bool lista = false;
    for (const ooxml::DataValidation& v : ws.data_validations()) lista = lista || v.sqref == "D13";
    EXPECT_TRUE(lista);
    // The planning fill's own texts are still there.
    EXPECT_FALSE(std::holds_alternative<std::monostate>(wb.sheet("Revisão Analítica").value(ooxml::CellRef::parse("F10"))));
  }

  // Nothing changed, nothing changes.
  const auto antes = partes_do_pacote(livro);
  const ResultadoAcao de_novo = computar_riscos_rubricas(pasta.caminho().string());
  EXPECT_EQ(de_novo.avisos, resultado.avisos);
  const auto depois = partes_do_pacote(livro);
  ASSERT_EQ(depois.size(), antes.size());
  for (const auto& [nome, conteudo] : antes) {
    if (nome == "docProps/core.xml") continue;
    EXPECT_TRUE(depois.contains(nome) && depois.at(nome) == conteudo) << nome;
  }

  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  const auto validado = apoio::correr("/usr/bin/python3 '" + validador.string() + "' '" + livro + "'", pasta / "validar.txt");
  EXPECT_EQ(validado.estado, 0) << validado.saida;

  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice is not installed";
  const auto convertido = apoio::converter_no_libreoffice(pasta.caminho(), livro);
  ASSERT_EQ(convertido.estado, 0) << convertido.saida;
  const apoio_teste::MatrizLida relida = apoio_teste::ler_matriz((pasta / "lo" / "Planeamento.xlsx").string());
  std::map<std::string, std::string> locais;
  for (const auto& [celula, local] : relida.ligacoes) locais[celula] = local.starts_with('#') ? local.substr(1) : local;
  EXPECT_EQ(locais, LIGACOES);
}

}  // namespace
}  // namespace corvalis
