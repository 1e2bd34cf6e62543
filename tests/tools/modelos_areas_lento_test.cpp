// The area workbooks on a real engagement: command 1 fills 01_BL.xlsx from a generated SAF-T pair,
// LibreOffice recalculates it and the lead sheets, and every lead-sheet row must equal the SNC row
// of its code, to the cent, read through the link to 01_BL.xlsx as LibreOffice updates it; the tax
// computation must follow from the same figures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apoio/ferramentas.hpp"
#include "apoio/libreoffice.hpp"
#include "apoio/temporario.hpp"

namespace {

const char* const CONFERIR = R"py(import sys, openpyxl
bl = openpyxl.load_workbook(sys.argv[1], data_only=True)["SNC"]
saldo = {}
for r in range(9, bl.max_row + 1):
    if bl.cell(r, 2).value is not None:
        saldo[str(bl.cell(r, 2).value)] = (bl.cell(r, 9).value or 0, bl.cell(r, 11).value or 0)
erros = []
def igual(onde, valor, esperado):
    if not isinstance(valor, (int, float)) or abs(valor - esperado) >= 0.005:
        erros.append(onde + ": " + repr(valor) + " em vez de " + repr(round(esperado, 2)))
for livro in sys.argv[2:]:
    wb = openpyxl.load_workbook(livro, data_only=True)
    ws = wb["Sumário"]
    r, preenchidas = 8, 0
    while ws.cell(r, 2).value is not None:
        codigo = str(ws.cell(r, 2).value)
        for col, k in ((4, 0), (5, 1)):
            igual(livro + " " + codigo + " col " + str(col), ws.cell(r, col).value, saldo[codigo][k])
            preenchidas += saldo[codigo][k] != 0
        r += 1
    if preenchidas == 0:
        erros.append(livro + ": nenhum saldo diferente de zero")
    if "Apuramento do IRC" in wb.sheetnames:
        a = wb["Apuramento do IRC"]
        valor = {a.cell(i, 3).value: a.cell(i, 4).value for i in range(8, a.max_row + 1)}
        rai = -(saldo["6"][0] + saldo["7"][0] + saldo["811"][0])
        igual("resultado antes de impostos", valor["Resultado antes de impostos"], rai)
        igual("lucro tributável", valor["Lucro tributável (prejuízo fiscal, se negativo)"], rai)
        igual("imposto estimado", valor["Imposto estimado do período"], max(0, rai) * 0.21 + max(0, rai) * 0.015)
        igual("8121", valor["Imposto estimado registado (conta 8121)"], saldo["8121"][0])
        igual("241", valor["Saldo registado da conta 241"], saldo["241"][0])
print("\n".join(erros) if erros else "ok")
)py";

TEST(ModelosAreasLento, SumariosIguaisAoBalanceteDepoisDoComando1) {
  apoio::PastaTemporaria pasta;
  // Both LibreOffice and the openpyxl module must be present, or the test is skipped.
  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  if (apoio::correr("/usr/bin/python3 -c 'import openpyxl'", pasta / "py.txt").estado != 0) GTEST_SKIP() << "openpyxl not installed";
  const std::filesystem::path compromisso = pasta / "compromisso";
  const auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
  // The demo writes the SAF-T 2024/2025 pair into the engagement folder.
  ASSERT_EQ(apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "demo " + q(compromisso)).estado, 0);
  const char* const livros[] = {"01_BL.xlsx", "05_Capital.xlsx", "07_IRC_2026.xlsx"};
  // The built templates are copied beside the SAF-T files so that the relative links from the lead
  // workbooks to 01_BL.xlsx resolve.
  for (const char* livro : livros) std::filesystem::copy_file(std::filesystem::path(CORVALIS_BIN) / livro, compromisso / livro);
  // Command 1 fills 01_BL.xlsx from the N and N-1 files.
  const auto comando1 = apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote",
                                                   "balancetes " + q(compromisso) + " --n " + q(compromisso / "SAF-T 2025.xml") +
                                                       " --n-1 " + q(compromisso / "SAF-T 2024.xml"));
  ASSERT_EQ(comando1.estado, 0) << comando1.erros;

  // The conversion writes into pasta/lo with recalculated values cached, so openpyxl's data_only
  // mode can read numbers instead of formulas.
  ASSERT_EQ(apoio::converter_no_libreoffice(pasta.caminho(), (compromisso / "01_BL.xlsx").string()).estado, 0);
  const std::filesystem::path bl = pasta / "lo" / "01_BL.xlsx";
  std::ofstream(pasta / "conferir.py") << CONFERIR;
  std::string recalculados;
  std::filesystem::create_directories(pasta / "ligados");
  // Only the lead workbooks are recalculated with their external links updated, each into the
  // ligados folder.
  for (const char* livro : {livros[1], livros[2]}) {
    const auto recalculo = apoio::recalcular_com_ligacoes(pasta.caminho(), compromisso / livro, pasta / "ligados" / livro);
    ASSERT_EQ(recalculo.estado, 0) << livro << ": " << recalculo.saida;
    recalculados += " " + q(pasta / "ligados" / livro);
  }
  const auto conferir = apoio::correr("/usr/bin/python3 " + q(pasta / "conferir.py") + " " + q(bl) + recalculados, pasta / "conferir.txt");
  ASSERT_EQ(conferir.estado, 0) << conferir.saida;
  // The script prints "ok" or the list of errors, so its output is compared as well as its exit
  // status.
  EXPECT_EQ(conferir.saida, "ok\n");
}

}  // namespace

namespace {

// LibreOffice and openpyxl open every area workbook and the checklist, sheets in order.
TEST(ModelosAreasLento, AbremNoLibreOfficeENoOpenpyxl) {
  apoio::PastaTemporaria pasta;
  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  if (apoio::correr("/usr/bin/python3 -c 'import openpyxl'", pasta / "py.txt").estado != 0) GTEST_SKIP() << "openpyxl not installed";
  // Warnings are turned into errors, so any openpyxl warning while loading a workbook fails that
  // case.
  std::ofstream(pasta / "folhas.py") << "import sys, warnings\nwarnings.simplefilter('error')\nimport openpyxl\n"
                                        "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\n";
  // The expected sheet names, joined with "|" in workbook order.
  const std::pair<const char*, const char*> casos[] = {
      {"03_Ativo_Ativos não correntes detidos para venda.xlsx", "Sumário|Programa"},
      {"03_Ativo_Estado.xlsx", "Sumário|Programa"},
      {"03_Ativo_Gastos a reconhecer.xlsx", "Sumário|Programa"},
      {"03_Ativo_Instrumentos financeiros.xlsx", "Sumário|Programa"},
      {"04_Passivo_Impostos diferidos.xlsx", "Sumário|Programa"},
      {"04_Passivo_Provisoes.xlsx", "Sumário|Programa"},
      {"04_Passivo_Rendimentos a Reconhecer.xlsx", "Sumário|Programa"},
      {"05_Capital.xlsx", "Sumário|Programa"},
      {"07_IRC_2026.xlsx", "Sumário|Apuramento do IRC|Programa"},
      {"Form Divulgacoes Obrigatorias.xlsx", "Divulgações"},
  };
  for (const auto& [ficheiro, folhas] : casos) {
    const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / ficheiro;
    const auto openpyxl = apoio::correr("/usr/bin/python3 '" + (pasta / "folhas.py").string() + "' '" + modelo.string() + "'",
                                        pasta / "openpyxl.txt");
    EXPECT_EQ(openpyxl.estado, 0) << ficheiro << ": " << openpyxl.saida;
    EXPECT_EQ(openpyxl.saida, std::string(folhas) + "\n") << ficheiro;
    // Each conversion must succeed and leave a file of the same name in pasta/lo.
    EXPECT_EQ(apoio::converter_no_libreoffice(pasta.caminho(), modelo.string()).estado, 0) << ficheiro;
    EXPECT_TRUE(std::filesystem::exists(pasta / "lo" / ficheiro)) << ficheiro;
  }
}

}  // namespace
