// The ledger dump of "Extrato N" against an independent reading of a generated SAF-T (libxml2's
// own pull reader, the ledger rules applied here), and its formulas as LibreOffice computes them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/zeroum.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "balancetes_apoio.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using Z = ZeroUm;

using apoio_teste::centimos;

// What the sheet holds, counted as the independent reading counts the SAF-T.
struct Somas {
  std::map<std::string, long long> debito, credito;  // cents per account
  // Counts the rows read as opening balances and the rows read as journal lines separately, to
  // match the independent reading's counts of the same two kinds.
  std::size_t aberturas = 0;
  std::size_t linhas = 0;
};

// Any cell that is not text, including an empty one, reads as "". That is what ends the row walk
// below.
std::string texto(const ooxml::CellValue& v) {
  const auto* t = std::get_if<std::string>(&v);
  return t ? *t : "";
}
// Any cell that is not a number reads as 0.0, so a blank debit or credit adds nothing to its
// account's sum.
double numero(const ooxml::CellValue& v) {
  const auto* n = std::get_if<double>(&v);
  return n ? *n : 0.0;
}

TEST(ZeroUmExtratosLento, ExtratoNIgualAUmaLeituraIndependenteDoSaft) {
  apoio::PastaTemporaria pasta;
  const std::string saft = (pasta.caminho() / "gerado.xml").string();
  // A fixed seed makes the 5000-line file the same on every run, so a failure can be reproduced.
  const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 5000 --semente 17 '" + saft + "'");
  ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  const std::string livro = apoio_teste::copia_do_modelo(pasta.caminho());
  Z filler(livro, true);
  filler.saft_n = saft;
  filler.fill_excel_file();
  // No warnings means the sheet was written rather than left empty for exceeding the row limit.
  EXPECT_TRUE(filler.avisos.empty());

  const apoio_teste::Esperado esperado = apoio_teste::ler_a_parte(saft);
  ASSERT_GT(esperado.aberturas, 0u) << "the generated file has no opening balance: this proves less";
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("Extrato N");
  Somas folha;
  // Rows 1 and 2 are the header. Data starts on row 3 and ends at the first row with no account in
  // column A.
  std::uint32_t r = 3;
  for (;; ++r) {
    const std::string conta = texto(ws.value({r, 1}));
    if (conta.empty()) break;
    // An opening row has the description "Saldo de abertura" in E and an empty journal in F. A
    // journal line with that description but with a journal still counts as a line.
    const bool abertura = texto(ws.value({r, 5})) == "Saldo de abertura" && texto(ws.value({r, 6})).empty();
    // Opening balances come first, all of them.
    if (abertura) {
      // Fails as soon as an opening row follows any journal line, so all opening balances must
      // come first.
      EXPECT_EQ(folha.linhas, 0u) << "opening balance on row " << r << " after journal lines";
      ++folha.aberturas;
    } else {
      ++folha.linhas;
    }
    // Amounts are summed per account as whole cents, so the maps compare exactly with the
    // reading's cent totals instead of through accumulated floating-point error.
    folha.debito[conta] += centimos(numero(ws.value({r, 8})));
    folha.credito[conta] += centimos(numero(ws.value({r, 9})));
  }
  EXPECT_EQ(folha.aberturas, esperado.aberturas);
  EXPECT_EQ(folha.linhas, esperado.linhas);
  // Map equality also requires the same set of accounts on both sides, not just equal totals.
  EXPECT_EQ(folha.debito, esperado.debito_centimos);
  EXPECT_EQ(folha.credito, esperado.credito_centimos);
}

TEST(ZeroUmExtratosLento, FormulasDoExtratoCalculadasPeloLibreOffice) {
  apoio::PastaTemporaria pasta;
  if (!apoio_teste::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string saft = (pasta.caminho() / "gerado.xml").string();
  const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 200 --semente 5 '" + saft + "'");
  ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  const std::string livro = apoio_teste::copia_do_modelo(pasta.caminho());
  Z filler(livro, true);
  filler.saft_n = saft;
  filler.fill_excel_file();
  // The converted copy, whose formula cells carry the values LibreOffice computed, is read from
  // the "lo" subfolder.
  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(pasta.caminho(), livro);
  ASSERT_EQ(lo.estado, 0) << lo.saida << lo.erros;

  ooxml::Workbook wb((pasta.caminho() / "lo" / "01_BL.xlsx").string());
  const ooxml::Worksheet& ws = wb.sheet("Extrato N");
  std::size_t vistas = 0;
  for (std::uint32_t r = 3;; ++r) {
    const std::string conta = texto(ws.value({r, 1}));
    if (conta.empty()) break;
    SCOPED_TRACE("row " + std::to_string(r));
    // A cell with no formula yields an empty value. That reads as 0 or "" and so fails against the
    // expected result.
    const auto formula = [&](std::uint32_t coluna) {
      const auto f = ws.formula({r, coluna});
      return f ? f->cached : ooxml::CellValue();
    };
    const auto data = ws.date({r, 3});
    ASSERT_TRUE(data) << "the posting date is not a date";
    // Column J must be debit minus credit, compared in cents. For example, H 10.00 and I 2.50 give
    // 750.
    EXPECT_EQ(centimos(numero(formula(10))), centimos(numero(ws.value({r, 8})) - numero(ws.value({r, 9}))));
    EXPECT_EQ(numero(formula(11)), data->month);
    // Columns L to O hold the account's first 2, 3 and 4 characters and its length. For "111" that
    // is "11", "111", "111" and 3.
    EXPECT_EQ(texto(formula(12)), conta.substr(0, 2));
    EXPECT_EQ(texto(formula(13)), conta.substr(0, 3));
    EXPECT_EQ(texto(formula(14)), conta.substr(0, 4));
    EXPECT_EQ(numero(formula(15)), static_cast<double>(conta.size()));
    ++vistas;
  }
  // Requiring more than 200 checked rows guards against the walk stopping early at a blank account
  // cell.
  EXPECT_GT(vistas, 200u);
}

}  // namespace
