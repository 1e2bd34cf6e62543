// Working papers saved with ledgers kept (their entries copied as stored) and rewritten (new rows
// compressed apart and joined into the entry), opened by LibreOffice headless and by openpyxl.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/folhas_postas_de_parte.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

// The old "Extrato N-1": 40 ledger rows in A..C, the auditor's note in E5.
std::string extrato_antigo() {
  // Row 1 holds the title; rows 3 to 42 hold their own row number in A.
  std::string linhas = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Extrato N-1</t></is></c></row>)";
  for (int r = 3; r <= 42; ++r) {
    const std::string n = std::to_string(r);
    linhas += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
    // E5 points to shared string 1, which is "visto" in the shared-string list given to
    // `escrever_livro` below.
    if (r == 5) linhas += R"(<c r="E5" t="s"><v>1</v></c>)";
    linhas += "</row>";
  }
  return linhas;
}

TEST(FolhasPostasDeParteLento, MantidaEReescritaAbremNoLibreOfficeENoOpenpyxl) {
  apoio::PastaTemporaria pasta;
  if (!apoio_teste::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  // openpyxl must import under the system Python, or the test is skipped.
  if (apoio_teste::correr("/usr/bin/python3 -c 'import openpyxl'", pasta.caminho() / "openpyxl.txt").estado != 0) {
    GTEST_SKIP() << "openpyxl not installed";
  }
  const std::string caminho = (pasta.caminho() / "01_BL.xlsx").string();
  apoio_teste::escrever_livro(caminho,
                              {{"SNC", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", ""},
                               {"Extrato N", apoio_teste::linhas_de_extrato(3000), "", ""},
                               {"Extrato N-1", extrato_antigo(), "", ""}},
                              {"texto partilhado", "visto"});
  apoio_teste::Preenchedor p(caminho);
  // "Extrato N" has no third value and "Extrato N-1" has one. Only "Extrato N-1" is given new rows
  // through `linhas_novas` below.
  p.grandes = {FolhaGrande{"Extrato N", 3, std::nullopt}, FolhaGrande{"Extrato N-1", 3, 3}};
  p.preencher = [](apoio_teste::Preenchedor& f, ooxml::Workbook& wb) {
    // SNC A1 becomes 2, an edit to an ordinary sheet in the same save.
    f._write(wb.sheet("SNC"), 1, 1, std::int64_t{2});
    LinhasNovas* novas = f._folhas_postas_de_parte->linhas_novas("Extrato N-1");
    ASSERT_NE(novas, nullptr);
    // 19,998 new rows (3 to 20000) take the place of the old 40. Column C holds the formula
    // A<r>*2.
    for (std::uint32_t r = 3; r <= 20000; ++r) {
      const std::string n = std::to_string(r);
      novas->escrever(r, std::vector<ooxml::RowCell>{{1, 0, static_cast<double>(r), ""},
                                                     {2, 0, "nova " + n, ""},
                                                     {3, 0, {}, "A" + n + "*2"}});
    }
  };
  p.fill_excel_file();

  // LibreOffice writes its converted copy into the "lo" subfolder, which is read below.
  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(pasta.caminho(), caminho);
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  {
    ooxml::Workbook livro(pasta.caminho() / "lo" / "01_BL.xlsx");
    EXPECT_EQ(livro.sheet("SNC").value({1, 1}), ooxml::CellValue(2.0));
    // C3002 of the kept ledger must still resolve to shared text after conversion.
    EXPECT_EQ(livro.sheet("Extrato N").value({3002, 3}), ooxml::CellValue(std::string("texto partilhado")));
    ooxml::Worksheet& antigo = livro.sheet("Extrato N-1");
    EXPECT_EQ(antigo.value({19999, 2}), ooxml::CellValue(std::string("nova 19999")));
    // The auditor's E5 must survive the ledger being rewritten.
    EXPECT_EQ(antigo.value({5, 5}), ooxml::CellValue(std::string("visto")));
    ASSERT_TRUE(antigo.formula({20000, 3}).has_value());
    EXPECT_EQ(antigo.formula({20000, 3})->text, "A20000*2");
  }

  // The script prints six values joined by "|" so one string comparison checks them all.
  std::ofstream(pasta.caminho() / "ler.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "wb = openpyxl.load_workbook(sys.argv[1])\n"
         "print(wb['SNC']['A1'].value, wb['Extrato N']['C3002'].value, wb['Extrato N-1']['B19999'].value,"
         " wb['Extrato N-1']['E5'].value, wb['Extrato N-1']['C20000'].value, wb['Extrato N-1'].max_row, sep='|')\n";
  const apoio::Execucao py = apoio_teste::correr("/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' '" + caminho + "'",
                                    pasta.caminho() / "py.txt");
  ASSERT_EQ(py.estado, 0) << py.saida;
  // max_row 20000 shows no old row is left below the new ones, and openpyxl shows the formula with
  // a leading "=".
  EXPECT_EQ(py.saida, "2|texto partilhado|nova 19999|visto|=A20000*2|20000\n");
}

// The real built template, filled twice as an auditor would: the first fill rewrites "Extrato N"
// with every other ledger sheet set aside; the auditor then writes beside the ledger; the second
// fill keeps "Extrato N" as stored and rewrites "Extrato N-1". Each time "SNC" is edited. What
// LibreOffice reopens must hold the ledgers, the auditor's cell, and the template's own headings.
TEST(FolhasPostasDeParteLento, ModeloConstruidoPreenchidoDuasVezesAbreNoLibreOffice) {
  apoio::PastaTemporaria pasta;
  if (!apoio_teste::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  const fs::path caminho = pasta.caminho() / "01_BL.xlsx";
  // Starts from the built template in the binary folder rather than from a workbook made by the
  // test.
  fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", caminho);

  const std::vector<std::string> extratos = {"Extrato N-1", "Extrato N", "Extrato N+1", "Extrato Interinos"};
  const auto preencher = [&](const std::string& reescrita, double valor_snc, std::uint32_t linhas) {
    apoio_teste::Preenchedor p(caminho.string());
    for (const std::string& nome : extratos) {
      // Only the sheet being rewritten gets 16; every other ledger gets nullopt.
      p.grandes.push_back(FolhaGrande{nome, 3, nome == reescrita ? std::optional<std::uint32_t>(16) : std::nullopt});
    }
    p.preencher = [&](apoio_teste::Preenchedor& f, ooxml::Workbook& wb) {
      f._write(wb.sheet("SNC"), 9, 5, valor_snc);
      LinhasNovas* novas = f._folhas_postas_de_parte->linhas_novas(reescrita);
      ASSERT_NE(novas, nullptr);
      for (std::uint32_t r = 3; r < 3 + linhas; ++r) {
        const std::string n = std::to_string(r);
        // The day is r % 28 + 1, zero-padded below 10: r = 3 → "2026-01-04", r = 8 → "2026-01-09".
        novas->escrever(r, std::vector<ooxml::RowCell>{{1, 0, "2026-01-" + std::string(r % 28 < 9 ? "0" : "") +
                                                               std::to_string(r % 28 + 1), ""},
                                                       {2, 0, reescrita + " " + n, ""},
                                                       {8, 0, static_cast<double>(r) / 100, ""}});
      }
    };
    p.fill_excel_file();
  };

  // The first fill writes 5000 rows, 3 to 5002, into "Extrato N".
  preencher("Extrato N", 100.5, 5000);
  {
    ooxml::Workbook livro(caminho);
    // Q10 (column 17) stands for the auditor's own work beside the ledger.
    livro.sheet("Extrato N").set_value({10, 17}, std::string("visto pelo auditor"));
    livro.save(caminho);
  }
  // The second fill keeps "Extrato N" as stored and writes 800 rows, 3 to 802, into "Extrato N-1".
  preencher("Extrato N-1", 200.25, 800);

  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(pasta.caminho(), caminho.string());
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  ooxml::Workbook livro(pasta.caminho() / "lo" / "01_BL.xlsx");
  // SNC E9 must show the second fill's value, 200.25, not the first fill's.
  EXPECT_EQ(livro.sheet("SNC").value({9, 5}), ooxml::CellValue(200.25));
  // The template's own heading in SNC C1 must survive both fills.
  EXPECT_EQ(livro.sheet("SNC").value({1, 3}), ooxml::CellValue(std::string("Balancete SNC")));
  ooxml::Worksheet& n = livro.sheet("Extrato N");
  EXPECT_EQ(n.value({1, 1}), ooxml::CellValue(std::string("Extrato N - linhas do diário")));
  // The last row of the first fill must still be there after the second fill.
  EXPECT_EQ(n.value({5002, 2}), ooxml::CellValue(std::string("Extrato N 5002")));
  EXPECT_EQ(n.value({5002, 8}), ooxml::CellValue(50.02));
  EXPECT_EQ(n.value({10, 17}), ooxml::CellValue(std::string("visto pelo auditor")));
  ooxml::Worksheet& anterior = livro.sheet("Extrato N-1");
  EXPECT_EQ(anterior.value({1, 1}), ooxml::CellValue(std::string("Extrato N-1 - linhas do diário")));
  EXPECT_EQ(anterior.value({802, 2}), ooxml::CellValue(std::string("Extrato N-1 802")));
  // Nothing may appear past the 800 rows just written.
  EXPECT_EQ(anterior.value({803, 2}), ooxml::CellValue());
}

}  // namespace
