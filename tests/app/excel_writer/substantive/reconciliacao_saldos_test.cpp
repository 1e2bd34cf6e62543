// The cash, bank and loan reconciliations filled on the built templates: which accounts with
// which figures, the test and verdict formulas, the re-run that keeps the auditor's typing on its
// account, and the older-template cases.
#include <gtest/gtest.h>

#include "apoio/temporario.hpp"
#include "app/excel_writer/substantive/reconciliacao_saldos.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "reconciliacoes_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_reconciliacoes;

namespace {

constexpr std::uint32_t LINHA1 = 10;

// Cash with an opening balance and the year's movements, a petty-cash fund with its opening
// only, two banks, and loans from a bank, a shareholder and another lender.
const std::vector<Lancamento> ANO = {
    {"111", 500, true},   {"111", 100},      {"111", -30.5},   {"112", 50, true},     {"1201", 1000, true},
    {"1201", -250.25},    {"1301", 100},     {"25111", -1000}, {"2531", -200, true},  {"2581", -75.5},
    {"2111", 10},
};

std::vector<std::string> linhas(const ooxml::Worksheet& ws, std::uint32_t ultima) {
  std::vector<std::string> v;
  for (std::uint32_t r = LINHA1; !celula(ws, {r, 2}).empty() && celula(ws, {r, 2}) != "."; ++r) v.push_back(linha(ws, r, 2, ultima));
  return v;
}

TEST(ReconciliacaoSaldos, ContasValoresEFormulasNosModelos) {
  apoio::PastaTemporaria pasta;
  CaixaDO caixa(copia_do_modelo(pasta.caminho(), std::string(CaixaDO::NOME_FICHEIRO)));
  caixa.extrato = ledger(ANO);
  caixa.fill_excel_file();
  EXPECT_EQ(caixa.avisos, std::vector<std::string>{});
  FinanciamentosObtidos emprestimos(copia_do_modelo(pasta.caminho(), std::string(FinanciamentosObtidos::NOME_FICHEIRO)));
  emprestimos.extrato_interim = ledger(ANO);  // no N: the interim ledger stands in
  emprestimos.fill_excel_file();
  EXPECT_EQ(emprestimos.avisos, std::vector<std::string>{});

  ooxml::Workbook cx(caixa.file_name);
  EXPECT_EQ(linhas(cx.sheet("140.102.1"), 13),
            (std::vector<std::string>{
                "1201 | Conta 1201 | 0 | 250.25 | 749.75 |  |  |  |  |  | =G10+H10-I10-J10+K10 | =IF(AND(F10-L10<3,F10-L10>-3),\"a\",\"r\")",
                "1301 | Conta 1301 | 100 | 0 | 100 |  |  |  |  |  | =G11+H11-I11-J11+K11 | =IF(AND(F11-L11<3,F11-L11>-3),\"a\",\"r\")"}));
  // The opening-only fund: no movement, its opening as the balance.
  EXPECT_EQ(linhas(cx.sheet("140.102.5"), 9),
            (std::vector<std::string>{"111 | Conta 111 | 100 | 30.5 | 569.5 |  | =F10-G10 | =IF(AND(H10<3,H10>-3),\"a\",\"r\")",
                                      "112 | Conta 112 | 0 | 0 | 50 |  | =F11-G11 | =IF(AND(H11<3,H11>-3),\"a\",\"r\")"}));
  // Every loan of 25, the bank's first, credit shown positive.
  ooxml::Workbook fin(emprestimos.file_name);
  EXPECT_EQ(linhas(fin.sheet("430.102.1"), 7),
            (std::vector<std::string>{"25111 | Conta 25111 | 1000 |  | =E10 | =IF(AND(D10-F10<3,D10-F10>-3),\"a\",\"r\")",
                                      "2531 | Conta 2531 | 200 |  | =E11 | =IF(AND(D11-F11<3,D11-F11>-3),\"a\",\"r\")",
                                      "2581 | Conta 2581 | 75.5 |  | =E12 | =IF(AND(D12-F12<3,D12-F12>-3),\"a\",\"r\")"}));
  // The verdicts keep the template's symbol font; the rest is the house font.
  const ooxml::Worksheet& bancos = cx.sheet("140.102.1");
  EXPECT_EQ(cx.styles().resolve(bancos.style({11, 13})).font.name, "Marlett");
  EXPECT_EQ(cx.styles().resolve(bancos.style({11, 6})).font.name, "Verdana");
  EXPECT_EQ(cx.styles().resolve(bancos.style({11, 6})).number_format, "#,##0.00");
}

TEST(ReconciliacaoSaldos, FormulasDoTeste) {
  struct Caso {
    std::vector<std::string> sinais;
    std::string_view teste;
    std::uint32_t saldo, linha;
    std::string formula_teste, formula_resultado;
  };
  const Caso casos[] = {
      {{"+", "+", "-", "-", "+"}, TesteReconciliacaoSaldos::TESTE_SALDO_EXTERNO, 7, 11, "=H11+I11-J11-K11+L11",
       "=IF(AND(G11-M11<3,G11-M11>-3),\"a\",\"r\")"},
      {{"+"}, TesteReconciliacaoSaldos::TESTE_DIFERENCA, 7, 18, "=G18-H18", "=IF(AND(I18<3,I18>-3),\"a\",\"r\")"},
      {{"+", "+"}, TesteReconciliacaoSaldos::TESTE_DIFERENCA, 7, 18, "=G18-(H18+I18)", "=IF(AND(J18<3,J18>-3),\"a\",\"r\")"},
      {{"-"}, TesteReconciliacaoSaldos::TESTE_DIFERENCA, 7, 18, "=G18-(-H18)", "=IF(AND(I18<3,I18>-3),\"a\",\"r\")"},
      {{"-", "+"}, TesteReconciliacaoSaldos::TESTE_SALDO_EXTERNO, 7, 11, "=-H11+I11", "=IF(AND(G11-J11<3,G11-J11>-3),\"a\",\"r\")"},
  };
  for (const Caso& c : casos) {
    TesteReconciliacaoSaldos::Layout l;
    l.sinais_teste = c.sinais;
    l.teste = std::string(c.teste);
    l.coluna_saldo = c.saldo;
    l.coluna_teste = c.saldo + static_cast<std::uint32_t>(c.sinais.size()) + 1;
    EXPECT_EQ(TesteReconciliacaoSaldos::formula_teste(l, c.linha), c.formula_teste);
    EXPECT_EQ(TesteReconciliacaoSaldos::formula_resultado(l, c.linha), c.formula_resultado);
  }
}

TEST(ReconciliacaoSaldos, SegundoPreenchimentoGuardaOTrabalhoDoAuditor) {
  apoio::PastaTemporaria pasta;
  const std::string livro = copia_do_modelo(pasta.caminho(), std::string(CaixaDO::NOME_FICHEIRO));
  const auto preencher = [&](const std::vector<Lancamento>& l) {
    CaixaDO f(livro);
    f.data_importacao = std::chrono::year(2025) / 3 / 1;
    f.extrato = ledger(l);
    f.fill_excel_file();
    return f.avisos;
  };
  ASSERT_EQ(preencher({{"1201", 100}, {"1202", 200}, {"1301", 300}}), std::vector<std::string>{});
  {
    // The auditor types the statement of 1202, a comment and a note beside it.
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("140.102.1");
    ASSERT_EQ(celula(ws, {11, 2}), "1202");
    ws.set_number({11, 7}, 200);
    ws.set_text({11, 14}, "Extrato de dezembro visto");
    ws.set_note({11, 7}, "Auditor", "Pedido ao banco");
    wb.save(livro);
  }
  // The client re-exports: 1202 moved, 1201 gone, 1101 new in another sheet, 1302 new here.
  EXPECT_EQ(preencher({{"1202", 250}, {"1301", 300}, {"1302", 5}, {"111", 1}}), std::vector<std::string>{});
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("140.102.1");
  EXPECT_EQ(linha(ws, 10, 2, 6), "1201 | Conta 1201 | 100 | 0 | 100") << "a gone account keeps its row and figures";
  EXPECT_EQ(wb.styles().resolve(ws.style({10, 2})).fill.foreground.rgb, "FFFCE4D6") << "tinted orange";
  EXPECT_EQ(linha(ws, 11, 2, 7), "1202 | Conta 1202 | 250 | 0 | 250 | 200");
  EXPECT_EQ(celula(ws, {11, 14}), "Extrato de dezembro visto");
  ASSERT_TRUE(ws.note({11, 7}).has_value());
  EXPECT_EQ(ws.note({11, 7})->text, "Pedido ao banco");
  EXPECT_EQ(linha(ws, 13, 2, 6), "1302 | Conta 1302 | 5 | 0 | 5") << "a new account goes below";
  EXPECT_EQ(celula(ws, {13, 12}), "=G13+H13-I13-J13+K13");
  EXPECT_EQ(wb.styles().resolve(ws.style({13, 13})).font.name, "Marlett") << "the new row takes the first row's style";
  const ooxml::Worksheet& log = wb.sheet("Alterações");
  EXPECT_EQ(linha(log, 8, 4, 6), "1302 | Conta 1302 | Conta nova");
  EXPECT_EQ(linha(log, 9, 4, 6), "1201 | Conta 1201 | Conta removida");
  EXPECT_EQ(celula(log, {10, 4}), "");
  EXPECT_EQ(linha(wb.sheet("140.102.5"), 10, 2, 6), "111 | Conta 111 | 1 | 0 | 1");

  // The same data again changes nothing and logs nothing.
  const auto valores = [&] {
    ooxml::Workbook w(livro);
    std::vector<std::string> v;
    for (const char* folha : {"140.102.1", "140.102.5", "Alterações"}) {
      for (std::uint32_t r = 1; r < 20; ++r) v.push_back(linha(w.sheet(folha), r, 1, 14));
    }
    return v;
  };
  const std::vector<std::string> antes = valores();
  EXPECT_EQ(preencher({{"1202", 250}, {"1301", 300}, {"1302", 5}, {"111", 1}}), std::vector<std::string>{});
  EXPECT_EQ(valores(), antes);
  // 1201 comes back: un-tinted in place and logged once.
  EXPECT_EQ(preencher({{"1201", 100}, {"1202", 250}, {"1301", 300}, {"1302", 5}, {"111", 1}}), std::vector<std::string>{});
  ooxml::Workbook depois(livro);
  EXPECT_NE(depois.styles().resolve(depois.sheet("140.102.1").style({10, 2})).fill.foreground.rgb, "FFFCE4D6");
  EXPECT_EQ(linha(depois.sheet("Alterações"), 10, 4, 6), "1201 | Conta 1201 | Conta reconfirmada");
}

TEST(ReconciliacaoSaldos, ModelosAnterioresEFontes) {
  struct Caso {
    const char* nome;
    std::function<void(ooxml::Workbook&)> estragar;
    std::vector<std::string> avisos;
    bool gravado;
  };
  const std::string f = std::string(CaixaDO::NOME_FICHEIRO);
  const Caso casos[] = {
      {"an older cash sheet: the banks still fill",
       [](ooxml::Workbook& wb) { wb.sheet("140.102.5").set_text({9, 2}, "Código"); },
       {f + ": a folha 140.102.5 não existe ou é de um modelo anterior - não foi preenchida; para a preencher, reponha o "
            "ficheiro (Editar ▸ Limpar Folha)."},
       true},
      {"no cash sheet at all", [](ooxml::Workbook& wb) { wb.delete_sheet("140.102.5"); },
       {f + ": a folha 140.102.5 não existe ou é de um modelo anterior - não foi preenchida; para a preencher, reponha o "
            "ficheiro (Editar ▸ Limpar Folha)."},
       true},
      {"no log: nothing is filled", [](ooxml::Workbook& wb) { wb.delete_sheet("Alterações"); },
       {f + ": não tem a folha de alterações Alterações - é de um modelo anterior; nenhuma folha foi preenchida. Reponha o "
            "ficheiro (Editar ▸ Limpar Folha) e volte a correr."},
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria pasta;
    const std::string livro = copia_do_modelo(pasta.caminho(), f);
    {
      ooxml::Workbook wb(livro);
      c.estragar(wb);
      wb.save(livro);
    }
    const auto antes = std::filesystem::last_write_time(livro);
    CaixaDO filler(livro);
    filler.extrato = ledger({{"1201", 10}, {"111", 5}});
    filler.fill_excel_file();
    EXPECT_EQ(filler.avisos, c.avisos);
    EXPECT_EQ(std::filesystem::last_write_time(livro) != antes, c.gravado);
    if (c.gravado) {
      ooxml::Workbook wb(livro);
      EXPECT_EQ(celula(wb.sheet("140.102.1"), {10, 2}), "1201");
    }
  }
  // Without N nor Interinos nothing is opened.
  apoio::PastaTemporaria pasta;
  CaixaDO sem(copia_do_modelo(pasta.caminho(), f));
  sem.extrato_n_minus_1 = ledger({{"1201", 10}});
  sem.fill_excel_file();
  EXPECT_EQ(sem.avisos, std::vector<std::string>{f + ": sem extrato de N nem de Interinos - a sair."});
}

TEST(ReconciliacaoSaldos, BalanceteComoFonteEGrupoVazio) {
  apoio::PastaTemporaria pasta;
  const std::string livro = copia_do_modelo(pasta.caminho(), std::string(CaixaDO::NOME_FICHEIRO));
  {
    CaixaDO f(livro);
    f.extrato = ledger({{"111", 1}, {"112", 2}, {"1201", 3}});
    f.fill_excel_file();
  }
  {
    // Under "Balancetes" the movement columns are the year's movement of the analytic trial balance.
    CaixaDO f(livro);
    f.extrato = balancete({{"1201", 40, 0, 15, 5}});
    f.fill_excel_file();
    EXPECT_EQ(f.avisos, std::vector<std::string>{});
  }
  ooxml::Workbook wb(livro);
  EXPECT_EQ(linha(wb.sheet("140.102.1"), 10, 2, 6), "1201 | Conta 1201 | 15 | 5 | 50");
  // The cash accounts are gone from this period: both stay, orange.
  EXPECT_EQ(celula(wb.sheet("140.102.5"), {10, 2}), "111");
  EXPECT_EQ(wb.styles().resolve(wb.sheet("140.102.5").style({11, 6})).fill.foreground.rgb, "FFFCE4D6");
}

}  // namespace
