// A sampled sheet as other programs see it: recalculated by LibreOffice headless, the upper
// deviation rate equals scipy's beta quantile; the workbook validates and opens in openpyxl.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/substantive/gastos.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;

namespace {

// The whole chain runs once: generate a ledger, fill the expense workbook, draw a sample, mark two
// exceptions, then check the saved file with the validator, LibreOffice, openpyxl and scipy.
TEST(AmostragemFolhaLento, TaxaSuperiorRecalculadaIgualAoScipy) {
  apoio::PastaTemporaria pasta;
  const fs::path n = pasta.caminho() / "n.xml";
  // The generator tool gets a fixed seed of 8, so the ledger, the filled sheet and the sample
  // drawn from it repeat from run to run.
  ASSERT_EQ(apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 3000 --semente 8 '" + n.string() + "'").estado, 0);
  const std::string livro = copia_do_modelo(pasta.caminho(), "06_Resultados_Gastos.xlsx");
  {
    // This filler lives only inside the block, so it is gone before the second Gastos below opens
    // the same workbook to draw the sample.
    Gastos filler(livro);
    filler.extrato = ledger(n.string());
    filler.fill_excel_file();
  }
  Gastos filler(livro);
  filler.gerar_amostra("1600.102.3", 0.9, 2'000, 1);
  {
    // Two exceptions found by the auditor among the sample.
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("1600.102.3");
    int marcadas = 0;
    // Scans down from row 10 and stops after two hits or at row 5000. It writes "Não" in column 13
    // only on rows whose column 11 carries the statistical-sample mark, so the script later
    // expects S29 to read 2.
    for (std::uint32_t r = 10; marcadas < 2 && r < 5000; ++r) {
      const auto v = ws.value({r, 11});
      if (v == ooxml::CellValue(std::string("Sim (amostragem estat.)"))) {
        ws.set_text({r, 13}, "Não");
        ++marcadas;
      }
    }
    // With fewer than two sampled rows the exception count checked at the end would be
    // meaningless, so the test stops here.
    ASSERT_EQ(marcadas, 2);
    wb.save(livro);
  }
  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  // Schema validation runs only when the reference validator exists. A missing validator skips
  // just this check, while missing LibreOffice or Python modules skip the whole test below.
  if (fs::exists(validador)) {
    const apoio::Execucao v =
        apoio::correr("/usr/bin/python3 '" + validador.string() + "' '" + livro + "'", pasta.caminho() / "v.txt");
    EXPECT_EQ(v.estado, 0) << v.saida;
  }
  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  if (apoio::correr("/usr/bin/python3 -c 'import scipy.stats, openpyxl'", pasta.caminho() / "py0.txt").estado != 0) {
    GTEST_SKIP() << "scipy or openpyxl not installed";
  }
  // LibreOffice recalculates the formulas and writes its copy under the "lo" subfolder, which is
  // the path the script is given.
  const apoio::Execucao lo = apoio::converter_no_libreoffice(pasta.caminho(), livro);
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  // openpyxl reads LibreOffice's cached values; scipy computes the rate from the same cells.
  std::ofstream(pasta.caminho() / "ler.py")
      << "import sys, warnings\nwarnings.simplefilter('ignore')\nimport openpyxl\nfrom scipy.stats import beta\n"
         "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['1600.102.3']\n"
         "r, f, d, taxa = ws['S25'].value, ws['S29'].value, ws['S28'].value, ws['S30'].value\n"
         "print(f, d > f, abs(taxa - beta.ppf(1 - r, 1 + f, d - f)) < 1e-9, ws['S32'].value in "
         "('Não excede o erro tolerado.', 'Excede o erro tolerado: alargar.'))\n";
  // The script is read with data_only, so openpyxl sees the values LibreOffice cached rather than
  // the formulas. scipy's beta.ppf gets the same arguments as BETA.INV.
  const apoio::Execucao py = apoio::correr("/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' '" +
                                               (pasta.caminho() / "lo" / "06_Resultados_Gastos.xlsx").string() + "'",
                                           pasta.caminho() / "py.txt");
  ASSERT_EQ(py.estado, 0) << py.saida;
  // The expected output means: S29 holds the two exceptions; S28 exceeds S29, so the beta's second
  // shape d-f is positive; cached S30 is within 1e-9 of scipy; and S32 holds one of the two
  // conclusion texts.
  EXPECT_EQ(py.saida, "2 True True True\n");
}

}  // namespace
