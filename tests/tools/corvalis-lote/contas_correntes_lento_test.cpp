// The four reconciliation and current-account workbooks filled by `corvalis-lote
// testes-substantivos` on a generated N and N-1 with planted cases, then read by a script that
// reads the SAF-T itself, by the package validator, by openpyxl and by LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> LIVROS = {"03_Ativo_Caixa e Depositos Bancarios.xlsx", "04_Passivo_Financiamentos obtidos.xlsx",
                                         "03_Ativo_Creditos a Receber.xlsx", "04_Passivo_Dividas a pagar.xlsx"};
const std::string SCRIPT = std::string(CORVALIS_FONTES) + "/tests/tools/corvalis-lote/contas_correntes_e2e.py";

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Every value and formula of a workbook, sheet by sheet, for a before-and-after comparison.
std::vector<std::string> conteudo(const fs::path& livro) {
  ooxml::Workbook wb(livro);
  std::vector<std::string> v;
  for (const std::string& nome : wb.sheet_names()) {
    const ooxml::Worksheet& ws = wb.sheet(nome);
    ws.for_each_cell([&](const ooxml::CellRef& c) {
      const auto f = ws.formula(c);
      const ooxml::CellValue valor = ws.value(c);
      std::string texto = f ? "=" + f->text : "";
      if (const auto* t = std::get_if<std::string>(&valor)) texto += *t;
      if (const auto* d = std::get_if<double>(&valor)) texto += std::to_string(*d);
      v.push_back(nome + "!" + c.to_string() + " " + texto);
    });
  }
  return v;
}

TEST(ContasCorrentesLento, GeradoComCasosPlantados) {
  apoio::PastaTemporaria pasta;
  const fs::path p = pasta.caminho();
  ASSERT_EQ(apoio::correr("/usr/bin/python3 " + q(SCRIPT) + " gerar " + q(p), p / "gerar.txt").estado, 0);
  for (const std::string& livro : LIVROS) fs::copy_file(fs::path(CORVALIS_BIN) / livro, p / livro);
  fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", p / "01_BL.xlsx");
  const std::string periodos = " " + q(p) + " --n " + q(p / "n.xml") + " --n-1 " + q(p / "n1.xml");
  ASSERT_EQ(apoio::executar_ferramenta(p, "corvalis-lote", "balancetes" + periodos).estado, 0);
  const std::string testes = "testes-substantivos" + periodos + " --classes 'Caixa/DO,Fin. Obtidos,Cred. Receber,Dív. Pagar'";
  const apoio::Execucao primeira = apoio::executar_ferramenta(p, "corvalis-lote", testes);
  ASSERT_EQ(primeira.estado, 0) << primeira.erros;
  EXPECT_EQ(primeira.saida.find("Aviso:"), std::string::npos) << primeira.saida;

  // Every figure and row against the script's own reading of the XML, through openpyxl.
  const apoio::Execucao conferida = apoio::correr("/usr/bin/python3 " + q(SCRIPT) + " conferir " + q(p), p / "conferir.txt");
  EXPECT_EQ(conferida.saida, "OK\n");

  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  for (const std::string& livro : LIVROS) {
    if (!fs::exists(validador)) break;
    const apoio::Execucao v = apoio::correr("/usr/bin/python3 " + q(validador) + " " + q(p / livro), p / "v.txt");
    EXPECT_EQ(v.estado, 0) << livro << ": " << v.saida;
  }

  // The same SAF-T again: no value moves and nothing is logged.
  std::vector<std::vector<std::string>> antes;
  for (const std::string& livro : LIVROS) antes.push_back(conteudo(p / livro));
  ASSERT_EQ(apoio::executar_ferramenta(p, "corvalis-lote", testes).estado, 0);
  for (std::size_t i = 0; i < LIVROS.size(); ++i) EXPECT_EQ(conteudo(p / LIVROS[i]), antes[i]) << LIVROS[i];

  // The auditor types the bank statements and the cash count: 3.00 off, 2.99 off, equal, 3.00 over.
  {
    ooxml::Workbook wb(p / LIVROS[0]);
    ooxml::Worksheet& bancos = wb.sheet("140.102.1");
    const double desvios[] = {-3.00, -2.99, 0.0, 3.00};
    for (std::uint32_t i = 0; i < 4; ++i) {
      const double saldo = std::get<double>(bancos.value({10 + i, 6}));
      bancos.set_number({10 + i, 7}, saldo + desvios[i]);
    }
    ooxml::Worksheet& caixa = wb.sheet("140.102.5");
    caixa.set_number({10, 7}, std::get<double>(caixa.value({10, 6})) - 2.99);
    wb.save(p / LIVROS[0]);
  }

  if (!apoio::ha_libreoffice(p)) GTEST_SKIP() << "LibreOffice not installed";
  // LibreOffice leaves external links as they were cached: 01_BL.xlsx is recalculated first and the
  // script resolves each "Total em Balanço" reference against it.
  ASSERT_EQ(apoio::converter_no_libreoffice(p, (p / "01_BL.xlsx").string()).estado, 0);
  for (const std::string& livro : LIVROS) {
    const apoio::Execucao lo = apoio::converter_no_libreoffice(p, (p / livro).string());
    ASSERT_EQ(lo.estado, 0) << livro << ": " << lo.saida;
    ASSERT_TRUE(fs::exists(p / "lo" / livro)) << lo.saida;
  }
  const apoio::Execucao recalculados =
      apoio::correr("/usr/bin/python3 " + q(SCRIPT) + " recalculados " + q(p) + " " + q(p / "lo"), p / "recalculados.txt");
  EXPECT_EQ(recalculados.saida, "r a a r a\nOK\n");
}

}  // namespace
