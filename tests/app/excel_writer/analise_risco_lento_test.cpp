// AnaliseRisco.xlsx filled from generated SAF-T files: every count equal to an independent count
// from the XML, opened by openpyxl and LibreOffice on "Índice" (also with 500 preparers), valid
// against the schemas, and a refill that changes nothing and keeps the auditor's work.
#include "app/excel_writer/analise_risco.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analise_risco_apoio.hpp"
#include "apoio/imagens.hpp"
#include "apoio/pacotes.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using apoio_teste::CompromissoRisco;

bool ha_openpyxl(const fs::path& pasta) {
  return apoio_teste::correr("/usr/bin/python3 -c 'import openpyxl'", pasta / "openpyxl.txt").estado == 0;
}

std::string gerar(const CompromissoRisco& c, const std::string& nome, const std::string& opcoes) {
  const std::string saft = (c.pasta.caminho() / nome).string();
  const auto gerado = apoio::executar_ferramenta(c.pasta.caminho(), "gerar_saft", opcoes + " '" + saft + "'");
  EXPECT_EQ(gerado.estado, 0) << gerado.erros;
  return saft;
}

void preencher(const CompromissoRisco& c, const std::string& n, const std::string& n_menos_1) {
  AnaliseRisco analise(c.livro);
  analise.saft_n = n;
  analise.saft_n_minus_1 = n_menos_1;
  analise.caminho_planeamento = c.planeamento();
  analise.fill_excel_file();
}

// The workbook as openpyxl reads it, sheet by sheet, cell by cell (values only).
std::string valores(const fs::path& pasta, const std::string& livro) {
  std::ofstream(pasta / "valores.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "wb = openpyxl.load_workbook(sys.argv[1])\n"
         "for ws in wb.worksheets:\n"
         "    for linha in ws.iter_rows():\n"
         "        for c in linha:\n"
         "            if c.value is not None: print(ws.title, c.coordinate, repr(c.value))\n";
  return apoio_teste::correr("/usr/bin/python3 '" + (pasta / "valores.py").string() + "' '" + livro + "'", pasta / "valores.txt")
      .saida;
}

TEST(AnaliseRiscoLento, ContagensIguaisAUmaContagemIndependenteDoXml) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 6000 --semente 3 --ano 2025 --utilizadores 7");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 3000 --semente 4 --ano 2024");
  preencher(c, n, n1);
  const fs::path script = fs::path(CORVALIS_FONTES) / "tests" / "app" / "excel_writer" / "contar_analise_risco.py";
  const apoio::Execucao r = apoio_teste::correr("/usr/bin/python3 '" + script.string() + "' '" + c.livro + "' '" + n +
                                                    "' '" + n1 + "'",
                                                c.pasta.caminho() / "contagem.txt");
  EXPECT_EQ(r.estado, 0) << r.saida;
  // Seven numbered users in N, the five named ones in N-1: twelve sheets.
  EXPECT_NE(r.saida.find("12 utilizadores"), std::string::npos) << r.saida;
}

TEST(AnaliseRiscoLento, QuinhentosUtilizadoresAbremNoIndiceEValidam) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  if (!apoio_teste::ha_libreoffice(c.pasta.caminho())) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 12000 --semente 8 --ano 2025 --utilizadores 500");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 400 --semente 9 --ano 2024");
  preencher(c, n, n1);
  std::size_t folhas = 0;
  {
    ooxml::Workbook wb(c.livro);
    ASSERT_TRUE(wb.sheet_index("500")) << "fewer than 500 preparers: this proves less";
    folhas = wb.sheet_names().size();
  }
  // Our own file, then LibreOffice's save of it, open on the index in openpyxl.
  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(c.pasta.caminho(), c.livro);
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  std::ofstream(c.pasta.caminho() / "ativa.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "for f in sys.argv[1:]:\n"
         "    wb = openpyxl.load_workbook(f)\n"
         "    print(wb.active.title, len(wb.sheetnames), wb['500']['C8'].value is not None)\n";
  const apoio::Execucao py = apoio_teste::correr("/usr/bin/python3 '" + (c.pasta.caminho() / "ativa.py").string() + "' '" +
                                                     c.livro + "' '" + (c.pasta.caminho() / "lo" / "AnaliseRisco.xlsx").string() + "'",
                                                 c.pasta.caminho() / "ativa.txt");
  // Both open on the index, with every sheet and the last preparer's filled.
  const std::string linha = "Índice " + std::to_string(folhas) + " True\n";
  EXPECT_EQ(py.saida, linha + linha);
  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  const apoio::Execucao v = apoio_teste::correr("/usr/bin/python3 '" + validador.string() + "' '" + c.livro + "'",
                                                c.pasta.caminho() / "validacao.txt");
  EXPECT_EQ(v.estado, 0) << v.saida;
}

// The auditor's note, drop-down and picture on the users' sheet, added by rewriting its part.
void trabalho_do_auditor(const std::string& livro) {
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("Análise Utilizadores");
    ws.set_note({11, 9}, "Auditor", "Confirmar com a empresa");
    ws.add_picture({2, 9}, apoio::PNG);
    wb.save(livro + ".tmp");
  }
  fs::rename(livro + ".tmp", livro);
  ooxml::Workbook wb(livro);
  const std::string parte = wb.sheet("Análise Utilizadores").part_name();
  const ooxml::ZipReader zip = ooxml::ZipReader::open(livro);
  apoio::Partes partes;
  for (const ooxml::ZipEntry& e : zip.entries()) {
    std::string conteudo = zip.read(e);
    if (e.name == parte) {
      const std::size_t antes = conteudo.find("<printOptions");
      ASSERT_NE(antes, std::string::npos);
      conteudo.insert(antes, "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"H11:H20\">"
                             "<formula1>\"Sim,Não\"</formula1></dataValidation></dataValidations>");
    }
    partes.emplace_back(e.name, conteudo);
  }
  apoio::escrever_pacote(livro + ".tmp", partes);
  fs::rename(livro + ".tmp", livro);
}

TEST(AnaliseRiscoLento, SegundoPreenchimentoIgualEComOTrabalhoDoAuditor) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 2000 --semente 5 --ano 2025");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 1000 --semente 6 --ano 2024");
  preencher(c, n, n1);
  trabalho_do_auditor(c.livro);
  const std::string primeiro = valores(c.pasta.caminho(), c.livro);
  ASSERT_NE(primeiro.find("Análise Utilizadores C11"), std::string::npos) << "nothing filled: this proves nothing";
  preencher(c, n, n1);
  EXPECT_EQ(valores(c.pasta.caminho(), c.livro), primeiro);

  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& ws = wb.sheet("Análise Utilizadores");
  const auto nota = ws.note({11, 9});
  ASSERT_TRUE(nota);
  EXPECT_EQ(nota->text, "Confirmar com a empresa");
  const auto validacoes = ws.data_validations();
  ASSERT_EQ(validacoes.size(), 1u);
  EXPECT_EQ(validacoes[0].sqref, "H11:H20");
  EXPECT_EQ(ws.pictures().size(), 2u);  // the logo and the auditor's
}

}  // namespace
