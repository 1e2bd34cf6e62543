// The three document-level workbooks filled by command 6 as other programs see them: the schemas,
// openpyxl (values, marks, the link to 01_BL.xlsx beside them) and LibreOffice headless.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;

namespace {

// Runs command 6's entry point over a folder holding 01_BL.xlsx and the three result templates,
// with only an N ledger. The filled books are then checked by the validator, openpyxl and
// LibreOffice.
TEST(AnaliseDocumentalLento, LivrosPreenchidosAbremNoutrosProgramas) {
  apoio::PastaTemporaria pasta;
  const fs::path n = pasta.caminho() / "n.xml";
  // Seed 5 keeps the generated 3000-line ledger the same on every run.
  const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 3000 --semente 5 '" + n.string() + "'");
  ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  // 01_BL.xlsx is copied too, so the external link in the filled books has its target beside them.
  // The loops below start at index 1 and check only the three result books.
  const std::vector<std::string> livros = {"01_BL.xlsx", "06_Resultados_Gastos.xlsx", "06_Resultados_Rendimentos.xlsx",
                                           "03_Ativo_Inventarios.xlsx"};
  for (const std::string& livro : livros) copia_do_modelo(pasta.caminho(), livro);
  FicheirosSaft f;
  f[Periodo::N] = n.string();
  // The empty third argument passes no further options.
  preencher_testes_substantivos(pasta.caminho().string(), f, {});

  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  // The validator's presence is part of the loop condition, so without it no book is validated and
  // nothing fails.
  for (std::size_t i = 1; i < livros.size() && fs::exists(validador); ++i) {
    const apoio::Execucao v = apoio::correr(
        "/usr/bin/python3 '" + validador.string() + "' '" + (pasta / livros[i]).string() + "'", pasta.caminho() / "v.txt");
    EXPECT_EQ(v.estado, 0) << livros[i] << ": " << v.saida;
  }

  // The openpyxl checks are optional and run only when the module imports.
  if (apoio::correr("/usr/bin/python3 -c 'import openpyxl'", pasta.caminho() / "openpyxl.txt").estado == 0) {
    // The workbook is loaded without data_only, so J4 yields its formula text, and '[1]SNC' in
    // that text shows J4 refers through the first external link.
    std::ofstream(pasta.caminho() / "ler.py")
        << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
           "for nome, folha in (('06_Resultados_Gastos.xlsx', '1600.102.3'), ('06_Resultados_Rendimentos.xlsx', "
           "'1500.102.5'), ('03_Ativo_Inventarios.xlsx', '100.102.3')):\n"
           "    wb = openpyxl.load_workbook(sys.argv[1] + '/' + nome)\n"
           "    ws = wb[folha]\n"
           "    print(nome, ws['B10'].value, ws['K10'].value, type(ws['J10'].value).__name__, ws['R19'].value > 0,\n"
           "          [l.file_link.Target for l in wb._external_links], '[1]SNC' in str(ws['J4'].value))\n";
    const apoio::Execucao py = apoio::correr(
        "/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' '" + pasta.caminho().string() + "'",
        pasta.caminho() / "py.txt");
    ASSERT_EQ(py.estado, 0) << py.saida;
    // Each book's first test sheet must show line number 1 and mark "Não" in row 10, a float
    // amount in J10, a positive total in R19, and a single link to 01_BL.xlsx.
    EXPECT_EQ(py.saida,
              "06_Resultados_Gastos.xlsx 1 Não float True ['01_BL.xlsx'] True\n"
              "06_Resultados_Rendimentos.xlsx 1 Não float True ['01_BL.xlsx'] True\n"
              "03_Ativo_Inventarios.xlsx 1 Não float True ['01_BL.xlsx'] True\n");
  }

  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  for (std::size_t i = 1; i < livros.size(); ++i) {
    SCOPED_TRACE(livros[i]);
    const apoio::Execucao lo = apoio::converter_no_libreoffice(pasta.caminho(), (pasta / livros[i]).string());
    ASSERT_EQ(lo.estado, 0) << lo.saida;
    // sheet_names().at(1) picks each book's second sheet. Its R19 total must read the same after
    // LibreOffice's round trip as in the file this program wrote.
    ooxml::Workbook original(pasta / livros[i]);
    ooxml::Workbook convertido(pasta.caminho() / "lo" / livros[i]);
    const std::string folha = original.sheet_names().at(1);
    EXPECT_EQ(convertido.sheet(folha).value({19, 18}), original.sheet(folha).value({19, 18}));
  }
}

}  // namespace
