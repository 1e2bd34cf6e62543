// The analytic trial-balance sheets of the real built 01_BL.xlsx: what a fill writes, what it
// leaves, what it logs, and the read-back of a filled sheet.
#include "app/excel_writer/balancetes_analiticos.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/imagens.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "balancetes_apoio.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using B = BalancetesAnaliticos;
using apoio_teste::CONTAS;
using apoio_teste::Conta;
using apoio_teste::saft;

// Each instance owns a temporary folder holding a fresh copy of the template workbook; every later
// fill and read works on that one copy, so successive calls to preencher refill the workbook the
// previous call left behind.
struct Compromisso {
  apoio::PastaTemporaria pasta;
  std::string livro;

  Compromisso() { livro = apoio_teste::copia_do_modelo(pasta.caminho()); }

  std::string saft_n(const std::vector<Conta>& contas, double venda, const std::string& nome = "n.xml") {
    return pasta.escrever(nome, saft(contas, venda));
  }
  // A new filler is built per call over the same path, with only the N SAF-T set, and its warnings
  // are handed back for the test to inspect.
  std::vector<std::string> preencher(const std::string& saft_n) {
    B filler(livro);
    filler.saft_n = saft_n;
    filler.fill_excel_file();
    return filler.avisos;
  }
};

// Returns the first row with that code, or nullptr; the pointer points into the vector and is
// valid only while that vector lives.
const LinhaBalanceteAnalitico* procurar(const std::vector<LinhaBalanceteAnalitico>& linhas, const std::string& codigo) {
  for (const auto& l : linhas) {
    if (l.codigo == codigo) return &l;
  }
  return nullptr;
}

// CONTAS with a sale of 100 gives six rows: cash 111 opens at 50 debit, takes the 100 as a debit
// movement and closes at 150, which its aggregator 11 repeats.
TEST(BalancetesAnaliticos, PreencheNDoSaftComTotaisEDeixaOsOutrosPeriodos) {
  Compromisso c;
  const std::vector<std::string> avisos = c.preencher(c.saft_n(CONTAS, 100));
  // gtest builds the streamed message only when the expectation fails, so front() runs only when
  // there is at least one warning.
  EXPECT_TRUE(avisos.empty()) << avisos.front();

  std::vector<std::string> lidos;
  const auto linhas = ler_balancete_analitico(c.livro, "N", [&](const std::string& a) { lidos.push_back(a); });
  ASSERT_TRUE(linhas);
  EXPECT_TRUE(lidos.empty());
  ASSERT_EQ(linhas->size(), 6u);
  const LinhaBalanceteAnalitico* caixa = procurar(*linhas, "111");
  ASSERT_NE(caixa, nullptr);
  EXPECT_EQ(caixa->tipo, "M");
  EXPECT_DOUBLE_EQ(caixa->abertura_devedora, 50);
  EXPECT_DOUBLE_EQ(caixa->movimento_devedor, 100);
  EXPECT_DOUBLE_EQ(caixa->saldo_devedor, 150);
  const LinhaBalanceteAnalitico* agregadora = procurar(*linhas, "11");
  ASSERT_NE(agregadora, nullptr);
  EXPECT_EQ(agregadora->tipo, "A");
  EXPECT_DOUBLE_EQ(agregadora->saldo_devedor, 150);

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& n = wb.sheet("N");
  // The data rows are 3 to 8, as the SUMIF range below shows, so the Total row is 3 + 6 = 9 and
  // the Controlo row is 10.
  const std::uint32_t total = B::PRIMEIRA_LINHA_DADOS + 6;
  EXPECT_EQ(n.value({total, B::COLUNA_TIPO}), ooxml::CellValue(std::string("Total")));
  EXPECT_EQ(n.value({total + 1, B::COLUNA_TIPO}), ooxml::CellValue(std::string("Controlo")));
  ASSERT_TRUE(n.formula({total, B::COLUNA_ABERTURA_DEVEDORA}));
  EXPECT_EQ(n.formula({total, B::COLUNA_ABERTURA_DEVEDORA})->text, "SUMIF($C$3:$C$8,\"M\",D3:D8)");
  EXPECT_EQ(n.formula({total + 1, B::COLUNA_SALDO_CREDOR})->text, "H9-I9");
  // Column 10 of 'N-1' is its net value; IFERROR turns an account missing there into an empty
  // text.
  EXPECT_EQ(n.formula({3, B::COLUNA_VAR_N_MENOS_1_LIQUIDO})->text, "IFERROR(VLOOKUP(N!A3,'N-1'!A:J,10,FALSE),\"\")");
  EXPECT_TRUE(wb.styles().resolve(n.style({total, B::COLUNA_TIPO})).font.bold);
  EXPECT_EQ(wb.styles().resolve(n.style({3, B::COLUNA_SALDO_DEVEDOR})).number_format, "#,##0.00");
  // Only N is filled, so the other period sheets stay empty and reading them back yields nothing.
  for (const char* outra : {"N-1", "N+1", "Interinos"}) {
    EXPECT_FALSE(ler_balancete_analitico(c.livro, outra, {})) << outra << " devia ficar como estava";
  }
}

TEST(BalancetesAnaliticos, RepreencherRegistaSoOQueMudouENaoPerdeODoAuditor) {
  Compromisso c;
  c.preencher(c.saft_n(CONTAS, 100));
  // The drop-down count is taken before the refills so the test can check afterwards that the
  // template's lists are neither lost nor duplicated.
  std::size_t listas = 0;
  {
    // The auditor's value, note and picture right of the program's columns of "N".
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& n = wb.sheet("N");
    // Column 23 lies right of the program's columns; the picture below is 20 × 20 pixels at 9525
    // EMU per pixel.
    n.set_text({4, 23}, "visto");
    n.set_note({5, 23}, "Auditor", "confirmar com o extrato bancário");
    n.add_picture({8, 24}, apoio::PNG, 9525 * 20, 9525 * 20);
    listas = n.data_validations().size();
    wb.save(c.livro);
  }
  // Collects rows 8 to 39 of the log sheet whose column F holds text, each as the account followed
  // by its kind of change from column E.
  const auto linhas_de_log = [&] {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Alterações");
    std::vector<std::string> contas;
    for (std::uint32_t r = 8; r < 40; ++r) {
      const auto v = ws.value({r, 6});
      if (const auto* t = std::get_if<std::string>(&v)) contas.push_back(*t + " " + std::get<std::string>(ws.value({r, 5})));
    }
    return contas;
  };
  // Same content under a new file name: nothing in the balance changes, so nothing is logged.
  c.preencher(c.saft_n(CONTAS, 100, "igual.xml"));
  EXPECT_TRUE(linhas_de_log().empty()) << "o mesmo SAF-T não regista nada";

  // A sale of 120 instead of 100 moves the closing balance of cash and of sales, which gives
  // exactly two entries.
  c.preencher(c.saft_n(CONTAS, 120, "corrigido.xml"));
  EXPECT_EQ(linhas_de_log(), (std::vector<std::string>{"111 Alteração Fecho", "711 Alteração Fecho"}));
  // Repeating 120 changes nothing, so the log stays at two entries.
  c.preencher(c.saft_n(CONTAS, 120, "corrigido2.xml"));
  EXPECT_EQ(linhas_de_log().size(), 2u) << "o registo só cresce com mudanças";

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& n = wb.sheet("N");
  EXPECT_EQ(n.value({4, 23}), ooxml::CellValue(std::string("visto")));
  ASSERT_TRUE(n.note({5, 23}));
  EXPECT_EQ(n.note({5, 23})->text, "confirmar com o extrato bancário");
  EXPECT_EQ(n.pictures().size(), 1u);
  EXPECT_GT(listas, 0u) << "the template's drop-downs";
  EXPECT_EQ(n.data_validations().size(), listas);
}

// With an empty SAF-T path, the period balances come from the ledger extract sheets: N-1 gets cash
// debited 80 against sales credited 80, so cash closes at 80, while the untouched 'Extrato N+1'
// must produce a warning.
TEST(BalancetesAnaliticos, SemSaftLeOsExtratosDasFolhas) {
  Compromisso c;
  {
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& extrato = wb.sheet("Extrato N-1");
    // Account in A, description in E, debit in H, credit in I, as the ledger sheet holds them.
    extrato.set_text({3, 1}, "111");
    extrato.set_text({3, 5}, "Venda");
    extrato.set_number({3, 8}, 80);
    extrato.set_number({4, 1}, 711);  // typed as a number
    extrato.set_text({4, 5}, "Venda");
    extrato.set_number({4, 9}, 80);
    wb.save(c.livro);
  }
  const std::vector<std::string> avisos = c.preencher("");
  const auto n_menos_1 = ler_balancete_analitico(c.livro, "N-1", {});
  ASSERT_TRUE(n_menos_1);
  const LinhaBalanceteAnalitico* caixa = procurar(*n_menos_1, "111");
  ASSERT_NE(caixa, nullptr);
  EXPECT_DOUBLE_EQ(caixa->saldo_devedor, 80);
  bool vazia = false;
  for (const std::string& a : avisos) vazia = vazia || a.find("'Extrato N+1' de 01_BL.xlsx está vazia") != std::string::npos;
  EXPECT_TRUE(vazia);
}

// Rows 3 and 5 have no Tipo: row 3 carries all-zero values and is inferred "A", and row 5 has no
// values and is read with no closing balance. Row 4 gives 100 + 50 = 150 against the 200 typed,
// and row 6 gives 0 + 10 = 10 against 0. Row 7 is blank, so reading stops there and row 45 is only
// warned about.
TEST(BalancetesAnaliticos, LerDeVoltaUmaFolhaEscritaAMao) {
  struct Linha {
    std::uint32_t r;
    std::string codigo, tipo;
    std::vector<double> valores;  // D to I; fewer leave the rest empty
  };
  const std::vector<Linha> folha = {
      {3, "21", "", {0, 0, 0, 0, 0, 0}},          {4, "2111", "M", {100, 0, 50, 0, 200, 0}},
      {5, "2112", "", {}},                         {6, "2113", "M", {0, 0, 10, 0, 0, 0}},
      {45, "9999", "M", {1, 0, 0, 0, 1, 0}},
  };
  Compromisso c;
  {
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& ws = wb.sheet("N-1");
    for (const Linha& l : folha) {
      ws.set_text({l.r, 1}, l.codigo);
      if (!l.tipo.empty()) ws.set_text({l.r, 3}, l.tipo);
      // Values start at column D (4) and run in the order opening, movement and closing, each as
      // debit then credit.
      for (std::size_t i = 0; i < l.valores.size(); ++i) ws.set_number({l.r, 4 + static_cast<std::uint32_t>(i)}, l.valores[i]);
    }
    wb.save(c.livro);
  }
  std::vector<std::string> avisos;
  const auto linhas = ler_balancete_analitico(c.livro, "N-1", [&](const std::string& a) { avisos.push_back(a); });
  ASSERT_TRUE(linhas);
  ASSERT_EQ(linhas->size(), 4u);
  EXPECT_EQ((*linhas)[0].tipo, "A");
  EXPECT_TRUE((*linhas)[0].tipo_inferido);
  EXPECT_EQ((*linhas)[2].tipo, "M");
  EXPECT_FALSE((*linhas)[2].fecho_lido);
  EXPECT_TRUE((*linhas)[1].fecho_lido);
  // Each row keeps its sheet row, so 2113 reports 6.
  EXPECT_EQ((*linhas)[3].linha_na_folha, 6);
  const auto tem = [&](const std::string& pedaco) {
    for (const std::string& a : avisos) {
      if (a.find(pedaco) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(tem("linha 7")) << "dados abaixo da linha em branco";
  EXPECT_TRUE(tem("linha 45"));
  EXPECT_TRUE(tem("2 linha(s) sem Tipo"));
  EXPECT_TRUE(tem("2111 (folha 200.00 / calculado 150.00)"));
  EXPECT_TRUE(tem("2113 (folha 0.00 / calculado 10.00)"));

  // 'Interinos' exists in the template but is empty, so no rows come back.
  EXPECT_FALSE(ler_balancete_analitico(c.livro, "Interinos", [&](const std::string& a) { avisos.push_back(a); }));
  // Cleared so that tem only matches warnings from the next call.
  avisos.clear();
  EXPECT_FALSE(ler_balancete_analitico(c.livro, "Não existe", [&](const std::string& a) { avisos.push_back(a); }));
  EXPECT_TRUE(tem("não tem a folha do balancete analítico 'Não existe'"));
  avisos.clear();
  EXPECT_FALSE(ler_balancete_analitico((c.pasta.caminho() / "outro.xlsx").string(), "N", [&](const std::string& a) { avisos.push_back(a); }));
  EXPECT_TRUE(tem("outro.xlsx não existe"));
}

}  // namespace
