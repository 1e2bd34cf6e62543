// A re-imported working paper as other programs see it: LibreOffice headless opens it, openpyxl
// reads its tints, logs, notes and drop-downs, and it validates against the OOXML schemas.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "reimportacao_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_reimportacao;

namespace {

// Builds both books as the fast tests do: the ledger filled, edited by hand and re-imported with
// the correction, and the account table re-imported without 2712, so the files carry tints, logs,
// notes and drop-downs.
TEST(ReimportacaoModelosLento, PapelReimportadoAbreNoLibreOfficeENoOpenpyxlEValida) {
  apoio::PastaTemporaria pasta;
  PapelDeGastos papel(pasta.caminho());
  papel.importar(PRIMEIRO);
  trabalho_do_auditor(papel.livro());
  papel.importar(corrigido());
  PapelDeContas contas(pasta.caminho());
  contas.importar({{"2711", "Fornecedor Alfa", 100, 0}, {"2712", "Fornecedor Beta", 50, 0}});
  contas.importar({{"2711", "Fornecedor Alfa", 100, 0}});

  for (const fs::path& livro : {papel.livro(), contas.livro()}) {
    const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
    // Without the validator script the loop stops, so neither book is validated. Paths are wrapped
    // in single quotes, so they must not contain one.
    if (!fs::exists(validador)) break;
    const apoio::Execucao v =
        apoio::correr("/usr/bin/python3 '" + validador.string() + "' '" + livro.string() + "'", pasta.caminho() / "v.txt");
    EXPECT_EQ(v.estado, 0) << v.saida;
  }

  // Runs only when openpyxl imports. The script prints column C's fill for rows 6 to 13, the
  // auditor's cells and comments, the drop-down ranges, and log cells from rows 8 and 9.
  if (apoio::correr("/usr/bin/python3 -c 'import openpyxl'", pasta.caminho() / "openpyxl.txt").estado == 0) {
    std::ofstream(pasta.caminho() / "ler.py")
        << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
           "wb = openpyxl.load_workbook(sys.argv[1])\nws = wb['Gastos']\nlog = wb['Alterações']\n"
           "print([ws.cell(r, 3).fill.fgColor.rgb for r in range(6, 14)])\n"
           "print(ws['J6'].value, ws['N7'].value, ws['N7'].comment.text, ws['F6'].comment.text)\n"
           "print(sorted(str(v.sqref) for v in ws.data_validations.dataValidation))\n"
           "print(log['D8'].value, log['E8'].value, log['G8'].value, log['D9'].value, log['J9'].value, log['K9'].value)\n"
           "print(log['N8'].value, log['O8'].value, log['P8'].value, log['C8'].number_format)\n";
    const apoio::Execucao py = apoio::correr(
        "/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' '" + papel.livro().string() + "'",
        pasta.caminho() / "py.txt");
    ASSERT_EQ(py.estado, 0) << py.saida;
    EXPECT_EQ(py.saida,
              "['00000000', 'FFFCE4D6', 'FFFCE4D6', 'FFFCE4D6', '00000000', '00000000', '00000000', 'FFFFF2CC']\n"
              "132.45 Pedir ao cliente Pedido o contrato de fornecimento Ver fatura original\n"
              "['K6:K20000', 'N6:N20000']\n"
              "Gastos 2 Movimento removido Gastos 123.45 132.45\n"
              "Gastos 3, 4 8 DD-MM-YYYY\n");
  }

  // The skip comes after the other checks, so their results still count when LibreOffice is
  // absent; the converted copy lands in the lo subfolder under the same file name.
  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  const apoio::Execucao lo = apoio::converter_no_libreoffice(pasta.caminho(), papel.livro().string());
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  ooxml::Workbook convertido(pasta.caminho() / "lo" / papel.livro().filename());
  // Reading the converted copy back checks that the amended amount and the ambiguity's old line
  // numbers survive conversion.
  EXPECT_EQ(convertido.sheet("Gastos").value({6, 10}), ooxml::CellValue(132.45));
  EXPECT_EQ(convertido.sheet("Alterações").value({8, 15}), ooxml::CellValue(std::string("3, 4")));
}

}  // namespace
