/*
 * Tests the analytic trial balance. It is built from SAF-T accounts with per-account debit/credit
 * movements, from a statement, or from a SAF-T file. The cases pin how opening, movement and
 * closing figures roll up a parent chain, how a cycle stops the build, and which warnings are
 * raised in what order. They also test the index that picks the most specific report heading for a
 * code.
 */
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"

#include <gtest/gtest.h>

#include "apoio/temporario.hpp"
#include "app/demonstracoes_financeiras/rubricas.hpp"
#include "app/erros.hpp"

using namespace corvalis;

namespace {

// Builds a SAF-T account whose description is 'Conta ' plus the code. The last two arguments are
// the declared opening debit and credit.
ContaSaft conta(std::string codigo, std::string categoria, std::string pai = "", double abertura_d = 0,
                double abertura_c = 0) {
  return ContaSaft{codigo, "Conta " + codigo, std::move(categoria), std::move(pai), abertura_d, abertura_c};
}

// Returns a pointer into linhas, so it stays valid only while that vector lives. It gives nullptr
// when no row has the code.
const LinhaBalanceteAnalitico* procurar(const std::vector<LinhaBalanceteAnalitico>& linhas, std::string_view codigo) {
  for (const auto& l : linhas) {
    if (l.codigo == codigo) return &l;
  }
  return nullptr;
}

// Renders each row as code:type so one comparison checks both the order and the type.
std::vector<std::string> codigos(const std::vector<LinhaBalanceteAnalitico>& linhas) {
  std::vector<std::string> c;
  for (const auto& l : linhas) c.push_back(l.codigo + ":" + l.tipo);
  return c;
}

TEST(BalanceteAnalitico, AberturaMovimentoEFecho) {
  const std::vector<ContaSaft> contas = {
      conta("2", "GR"),
      conta("21", "GA", "2", 999, 999),  // its own declared opening is not used
      conta("2111", "GM", "21", 100, 0),
      conta("2112", "GM", "21"),
      conta("2113", "GM", "21"),  // all six amounts zero: left out
      conta("22", "GA", "9"),     // parent not declared: a root
  };
  // Each pair is the {debit, credit} movement of one account code.
  const ParesPorConta movimentos = {{"2111", {50, 200}}, {"2112", {0, 120}}, {"22", {10, 0}}};
  const auto linhas = balancete_analitico(contas, movimentos);

  // Rows come out in code order and 2113 is absent. GR and GA accounts become type A and GM
  // accounts type M.
  EXPECT_EQ(codigos(linhas), (std::vector<std::string>{"2:A", "21:A", "2111:M", "2112:M", "22:A"}));
  const auto* folha = procurar(linhas, "2111");
  ASSERT_NE(folha, nullptr);
  EXPECT_EQ((ParDC{folha->abertura_devedora, folha->abertura_credora}), (ParDC{100, 0}));
  EXPECT_EQ((ParDC{folha->movimento_devedor, folha->movimento_credor}), (ParDC{50, 200}));
  // The closing of 2111 is 100 + 50 debit against 200 credit, which nets to 50 on the credit side.
  EXPECT_EQ((ParDC{folha->saldo_devedor, folha->saldo_credor}), (ParDC{0, 50}));

  const auto* agregadora = procurar(linhas, "21");
  EXPECT_EQ((ParDC{agregadora->abertura_devedora, agregadora->abertura_credora}), (ParDC{100, 0}));
  // The aggregator's figures come from its subaccounts. Its opening of 100 comes from 2111 alone,
  // and its credit movement is 200 + 120 = 320.
  EXPECT_EQ((ParDC{agregadora->movimento_devedor, agregadora->movimento_credor}), (ParDC{50, 320}));
  // The closing adds up the children's closing sides: 2111's credit 50 plus 2112's credit 120
  // gives 170.
  EXPECT_EQ((ParDC{agregadora->saldo_devedor, agregadora->saldo_credor}), (ParDC{0, 170}));
  EXPECT_EQ((ParDC{procurar(linhas, "22")->saldo_devedor, procurar(linhas, "22")->saldo_credor}), (ParDC{10, 0}));
}

TEST(BalanceteAnalitico, AgregadoraMostraOsDoisLadosDosFilhos) {
  const auto linhas = balancete_analitico({conta("21", "GA"), conta("2111", "GM", "21"), conta("2112", "GM", "21")},
                                          {{"2111", {300, 0}}, {"2112", {0, 120}}});
  // The children's closings, 300 debit and 120 credit, are not netted in the parent, so it shows
  // 300/120 rather than 180/0.
  EXPECT_EQ((ParDC{linhas[0].saldo_devedor, linhas[0].saldo_credor}), (ParDC{300, 120}));
}

TEST(BalanceteAnalitico, CicloNoGroupingCode) {
  for (const auto& contas : {std::vector<ContaSaft>{conta("21", "GA", "22"), conta("22", "GA", "21")},
                             std::vector<ContaSaft>{conta("21", "GA", "21")}}) {
    try {
      balancete_analitico(contas, {{"21", {1, 0}}});
      FAIL() << "a cycle must stop the build";
    } catch (const ErroDeValor& erro) {
      // The message must start with the quoted account code and go on with the cycle text. This
      // holds both for the two-account loop and for the account that is its own parent.
      EXPECT_EQ(std::string(erro.what()).find("': o GroupingCode do SAF-T forma um ciclo na hierarquia de contas."),
                std::string("Conta '21").size())
          << erro.what();
    }
  }
}

TEST(BalanceteAnalitico, Avisos) {
  std::vector<std::string> avisos;
  const Avisar avisar = [&](const std::string& aviso) { avisos.push_back(aviso); };

  std::vector<ContaSaft> contas = {conta("6", "GA"), conta("62", "GM", "6"), conta("X1", "ZZ"), conta("X2", "GX"),
                                   conta("91", "AM")};
  ParesPorConta movimentos = {{"6", {5, 0}}, {"62", {10, 0}}};
  // Adds codes 700 to 709, 7010 and 7011, none of which is in the chart.
  for (int i = 0; i < 12; ++i) movimentos["70" + std::to_string(i)] = {1, 0};
  balancete_analitico(contas, movimentos, avisar);

  // Three warnings come in fixed order: unknown categories, movements outside the chart, then the
  // aggregator with its own movements. Account 91, with category AM, raises none.
  ASSERT_EQ(avisos.size(), 3u);
  EXPECT_EQ(avisos[0],
            "O SAF-T declara contas com GroupingCategory desconhecido ('GX', 'ZZ') - essas contas ficaram de fora do "
            "balancete analítico.");
  // The twelve codes are listed in string order, which puts 7010 and 7011 after 701. Only the
  // first ten are shown before the ellipsis.
  EXPECT_EQ(avisos[1],
            "12 conta(s) com movimentos no SAF-T não constam do plano de contas (GeneralLedgerAccounts) e ficaram de "
            "fora do balancete analítico: 700, 701, 7010, 7011, 702, 703, 704, 705, 706, 707....");
  EXPECT_EQ(avisos[2],
            "Conta '6' (Conta 6): é uma conta agregadora mas tem movimentos próprios - a abertura e o saldo "
            "apresentados somam apenas as suas subcontas.");
}

TEST(BalanceteAnalitico, DoExtratoComPaisDoPlanoOficial) {
  auto linha = [](std::string_view conta, double saldo, std::string_view descricao = "Mov") {
    LinhaExtrato l;
    l.conta = conta;
    l.saldo = saldo;
    l.descricao = descricao;
    return l;
  };
  std::vector<std::string> avisos;
  // The 2111 line described as 'Saldo de abertura' is taken as opening, and the other 2111 line as
  // movement.
  const Extrato extrato({linha("1201", 40), linha("2211", -40), linha("2111", -80, "Saldo de abertura"),
                         linha("2111", 80), linha("9999", 1), linha("9999", -1)});
  const auto linhas = balancete_analitico_de_extrato(extrato, [&](const std::string& a) { avisos.push_back(a); });

  const auto* l1201 = procurar(linhas, "1201");
  const auto* l2211 = procurar(linhas, "2211");
  ASSERT_TRUE(l1201 && l2211);
  EXPECT_EQ(l1201->tipo, "M");
  EXPECT_EQ(l2211->tipo, "M");
  // Ancestors absent from the statement must still appear, as type A rows.
  for (const char* ancestral : {"1", "12", "2", "22", "221"}) {
    const auto* l = procurar(linhas, ancestral);
    ASSERT_NE(l, nullptr) << ancestral;
    EXPECT_EQ(l->tipo, "A") << ancestral;
  }
  const auto* l2111 = procurar(linhas, "2111");
  ASSERT_NE(l2111, nullptr);
  EXPECT_EQ((ParDC{l2111->abertura_devedora, l2111->abertura_credora}), (ParDC{0, 80}));
  // An opening of 80 credit plus an 80 debit movement closes at zero.
  EXPECT_EQ((ParDC{l2111->saldo_devedor, l2111->saldo_credor}), (ParDC{0, 0}));

  ASSERT_EQ(avisos.size(), 1u);
  // Only the start of the warning is fixed; rfind at position 0 tests a prefix.
  EXPECT_EQ(avisos[0].rfind("1 conta(s) do extrato não pertencem ao plano de contas oficial e aparecem no balancete "
                            "analítico como contas próprias: 9999. Se forem",
                            0),
            0u)
      << avisos[0];
}

TEST(BalanceteAnalitico, DoSaftIgnoraAberturasSinteticas) {
  apoio::PastaTemporaria pasta;
  // A minimal SAF-T file: two GM accounts without GroupingCode, one declared opening of 70, and
  // one posting of 10.004.
  const std::string saft = pasta.escrever("s.xml", R"(<AuditFile><Header><StartDate>2024-01-01</StartDate></Header>
<MasterFiles><GeneralLedgerAccounts>
<Account><AccountID>11</AccountID><AccountDescription>Caixa</AccountDescription><OpeningDebitBalance>70</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>71</AccountID><AccountDescription>Vendas</AccountDescription><OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance><GroupingCategory>GM</GroupingCategory></Account>
</GeneralLedgerAccounts></MasterFiles>
<GeneralLedgerEntries><Journal><JournalID>D</JournalID><Transaction><TransactionID>1</TransactionID><TransactionType>N</TransactionType><GLPostingDate>2024-02-01</GLPostingDate>
<Lines><DebitLine><AccountID>11</AccountID><DebitAmount>10.004</DebitAmount></DebitLine><CreditLine><AccountID>71</AccountID><CreditAmount>10.004</CreditAmount></CreditLine></Lines>
</Transaction></Journal></GeneralLedgerEntries></AuditFile>)");
  const auto linhas = balancete_analitico_de_saft(saft);
  ASSERT_EQ(linhas.size(), 2u);
  // The 10.004 posting is expected to compare equal to 10. Account 11 closes at 70 + 10 = 80
  // debit, and 71 closes at 10 credit.
  EXPECT_EQ((ParDC{linhas[0].abertura_devedora, linhas[0].movimento_devedor}), (ParDC{70, 10}));
  EXPECT_EQ((ParDC{linhas[0].saldo_devedor, linhas[0].saldo_credor}), (ParDC{80, 0}));
  EXPECT_EQ((ParDC{linhas[1].saldo_devedor, linhas[1].saldo_credor}), (ParDC{0, 10}));
}

TEST(Rubricas, ContaNaRubricaMaisEspecifica) {
  // Two JSON trees feed the index. Each case gives a code, its debit and credit, and the expected
  // heading, which is empty when none applies.
  const IndiceRubricas indice(arvore_de_json(R"({
      "Ativo": {"Geral": ["4"], "Outros": ["43"], "Devedores": ["D264", "DNA69"], "Resultado": ["RL_DR", "8121"]},
      "Passivo": {"Credores": ["C264", "-D5", "+C59"]}})"),
                              arvore_de_json(R"({"Impostos": ["8121", "-62"], "Gastos": ["DNA62"]})"));
  struct Caso {
    const char* codigo;
    double devedor, credor;
    const char* rubrica;
  };
  // 4311 matches both 4 and 43 and takes the longer prefix. 2641 moves between Devedores and
  // Credores with the side that holds its amount. 8121, listed in both trees, resolves to
  // Impostos, and 1111 matches nothing.
  const Caso casos[] = {
      {"4311", 0, 0, "Outros"},       {"4511", 0, 0, "Geral"},       {"2641", 10, 0, "Devedores"},
      {"2641", 0, 10, "Credores"},    {"264", 5, 5, "Devedores"},    {"6915", 1, 0, "Devedores"},
      {"8121", 0, 7, "Impostos"},     {"1111", 0, 0, ""},            {"599", 0, 1, "Credores"},
      {"621", 1, 0, "Gastos"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(indice.rubrica(caso.codigo, caso.devedor, caso.credor), caso.rubrica) << caso.codigo;
  }
}

}  // namespace
