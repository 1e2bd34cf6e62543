// The analytical review's blocks on small typed trial balances (chart rows with Debit and Credit),
// and its sections on typed per-account balances rolled up onto the real chart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "app/audit_tests/revisao_analitica.hpp"
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"

using namespace corvalis;

namespace {

using RA = RevisaoAnalitica;
constexpr int DEB = RA::EXPECTED_BALANCE_DEBIT;
constexpr int CRED = RA::EXPECTED_BALANCE_CREDIT;
constexpr int NENHUM = RA::SEM_SALDO_ESPERADO;
const double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

struct Linha {
  std::string codigo;
  double debito = 0.0;
  double credito = 0.0;
};

// A typed trial balance: chart rows with their Debit and Credit.
BalanceteSnc tabela(const std::vector<Linha>& linhas) {
  BalanceteSnc b;
  b.header = {"Codigo", "Descricao", "DC", "Debit", "Credit"};
  for (const Linha& l : linhas) b.rows.push_back({l.codigo, std::string(), std::string(), l.debito, l.credito});
  return b;
}

// Debit-natured rows of these balances (negative: a credit balance).
BalanceteSnc saldos(const std::vector<std::pair<std::string, double>>& contas) {
  std::vector<Linha> linhas;
  for (const auto& [codigo, saldo] : contas) linhas.push_back({codigo, saldo > 0 ? saldo : 0.0, saldo < 0 ? -saldo : 0.0});
  return tabela(linhas);
}

const RA& revisao() {
  static const RA r(std::nullopt, std::nullopt);
  return r;
}

TEST(RevisaoAnaliticaBlocos, SaldoDeUmaReferencia) {
  const BalanceteSnc b = tabela({{"12", 500, 1200}, {"DNA25", 0, 80}, {"NA25", 7, 0}, {"12", 9, 9}});
  struct Caso {
    const char* referencia;
    double esperado;
  } casos[] = {{"C12", -1200}, {"D12", 500}, {"12", -700}, {"999", 0.0},
               // a residual row is a code, not the debit side of "NA25"
               {"DNA25", -80}};
  for (const Caso& c : casos) EXPECT_EQ(RA::_get_balance(b, c.referencia), c.esperado) << c.referencia;
  BalanceteSnc sem_credito = b;
  sem_credito.header[4] = "Credito";
  EXPECT_THROW(RA::_get_balance(sem_credito, "12"), std::out_of_range);
}

TEST(RevisaoAnaliticaBlocos, MarcadoresENomesDoPlano) {
  struct Caso {
    const char* referencia;
    const char* codigo;
    std::optional<char> marcador;
    std::optional<std::string> nome;
  } casos[] = {{"12", "12", std::nullopt, "Depósitos à ordem"},
               {"C12", "12", 'C', "Depósitos à ordem (saldo credor)"},
               {"D24", "24", 'D', "Estado e outros entes públicos (saldo devedor)"},
               {"DNA25", "DNA25", std::nullopt, "Diferença não atribuída"},
               {"4399", "4399", std::nullopt, std::nullopt}};
  for (const Caso& c : casos) {
    EXPECT_EQ(RA::_split_marcador(c.referencia), std::make_pair(std::string(c.codigo), c.marcador)) << c.referencia;
    EXPECT_EQ(revisao()._get_snc_account_name(c.referencia), c.nome) << c.referencia;
  }
}

TEST(RevisaoAnaliticaBlocos, RazaoSegura) {
  EXPECT_EQ(RA::_safe_ratio(3, 2), 1.5);
  EXPECT_EQ(RA::_safe_ratio(3, 0), INF);
  EXPECT_EQ(RA::_safe_ratio(-3, 0), -INF);
  EXPECT_TRUE(std::isnan(RA::_safe_ratio(0, 0)));
  EXPECT_EQ(RA::format_number(RA::_safe_ratio(3, 0)), "N/A");
}

// Every code the sections and ratios name is a row of the chart, so none of their balances is lost.
TEST(RevisaoAnaliticaBlocos, TodosOsCodigosSaoLinhasDoPlano) {
  for (const std::string& referencia : RA::contas_referidas()) {
    EXPECT_TRUE(revisao().snc_accounts().contains(RA::_split_marcador(referencia).first)) << referencia;
  }
}

struct CasoRubrica {
  const char* caso;
  std::vector<std::pair<std::string, double>> abertura, fecho;
  std::vector<std::string> contas;
  int esperado;
  LineItemGrowth resultado;
};

TEST(RevisaoAnaliticaBlocos, EvolucaoDeUmaRubrica) {
  const std::vector<std::string> tres{"431", "432", "433"};
  const CasoRubrica casos[] = {
      {"credit sign flip, unchanged", {{"51", -1000}}, {{"51", -1000}}, {"51"}, CRED,
       {"A rúbrica de R manteve-se constante.", "R: 1 000,00€", "R: 1 000,00€", "R: 0,00%", "", ""}},
      {"5 %", {{"431", 1000}}, {{"431", 1050}}, {"431"}, DEB,
       {"A rúbrica de R manteve-se sensivelmente constante, evoluindo de 1 000,00 euros para 1 050,00 euros.",
        "R: 1 000,00€", "R: 1 050,00€", "R: 5,00%", "", ""}},
      {"20 %", {{"431", 1000}}, {{"431", 1200}}, {"431"}, DEB,
       {"A rúbrica de R cresceu 20,00% (200,00 euros) de 1 000,00 euros para 1 200,00 euros.", "R: 1 000,00€",
        "R: 1 200,00€", "R: 20,00%", "", ""}},
      {"-30 %, no sign in the percentage", {{"431", 1000}}, {{"431", 700}}, {"431"}, DEB,
       {"A rúbrica de R diminuiu 30,00% (-300,00 euros) de 1 000,00 euros para 700,00 euros.", "R: 1 000,00€",
        "R: 700,00€", "R: 30,00%", "", ""}},
      {"contra-balance opening", {{"431", -100}}, {{"431", 200}}, {"431"}, DEB,
       {"A rúbrica de R apresenta um saldo de abertura contranatura - -100,00 euros.\n"
        "A rúbrica de R cresceu 300,00% (300,00 euros) de -100,00 euros para 200,00 euros.",
        "R: -100,00€", "R: 200,00€", "R: 300,00%", "", ""}},
      {"contra-balance at both ends, credit", {{"2722", 100}}, {{"2722", 150}}, {"2722"}, CRED,
       {"A rúbrica de R apresenta um saldo de abertura contranatura - -100,00 euros.\n"
        "A rúbrica de R apresenta um saldo de fecho contranatura - -150,00 euros.\n"
        "A rúbrica de R diminuiu 50,00% (-50,00 euros) de -100,00 euros para -150,00 euros.",
        "R: -100,00€", "R: -150,00€", "R: 50,00%", "", ""}},
      {"no expected balance: no contra-balance remark", {{"278", -100}}, {{"278", 200}}, {"278"}, NENHUM,
       {"A rúbrica de R cresceu 300,00% (300,00 euros) de -100,00 euros para 200,00 euros.", "R: -100,00€",
        "R: 200,00€", "R: 300,00%", "", ""}},
      {"opening 0", {}, {{"431", 500}}, {"431", "432"}, DEB,
       {"A rúbrica de R não apresenta qualquer saldo de abertura, registando agora um saldo de 500,00 euros.\n\n",
        "R: 0,00€", "R: 500,00€", "R: N/A", "", ""}},
      {"closing 0", {{"431", 500}}, {}, {"431", "432"}, DEB,
       {"A rúbrica de R apresenta um saldo de abertura de 500,00 euros, estando agora totalmente saldada.\n\n",
        "R: 500,00€", "R: 0,00€", "R: 100,00%", "", ""}},
      {"both 0", {}, {}, {"431", "432"}, DEB, {"", "R: 0,00€", "R: 0,00€", "R: 0,00%", "", ""}},
      {"95 / 5 / 0: only the first named", {{"431", 1000}, {"432", 1000}, {"433", 1000}},
       {{"431", 1950}, {"432", 1050}, {"433", 1000}}, tres, DEB,
       {"A rúbrica de R cresceu 33,33% (1 000,00 euros) de 3 000,00 euros para 4 000,00 euros. A diferença é sobretudo "
        "explicada pela variação da subconta Terrenos e recursos naturais, que contribuiu em 95,00% para a variação da "
        "rúbrica, de 1 000,00 Euros para 1 950,00 Euros.\n\n",
        "R: 3 000,00€", "R: 4 000,00€", "R: 33,33%", "431 - Terrenos e recursos naturais\n", "95,00%\n"}},
      {"50 / 50: both, in order", {{"431", 1000}, {"432", 1000}}, {{"431", 1500}, {"432", 1500}}, tres, DEB,
       {"A rúbrica de R cresceu 50,00% (1 000,00 euros) de 2 000,00 euros para 3 000,00 euros. A diferença é sobretudo "
        "explicada pela variação da subconta Terrenos e recursos naturais, que contribuiu em 50,00% para a variação da "
        "rúbrica, de 1 000,00 Euros para 1 500,00 Euros, da subconta Edifícios e outras construções, que contribuiu em "
        "50,00% para a variação da rúbrica, de 1 000,00 Euros para 1 500,00 Euros.\n\n",
        "R: 2 000,00€", "R: 3 000,00€", "R: 50,00%",
        "431 - Terrenos e recursos naturais\n432 - Edifícios e outras construções\n", "50,00%\n50,00%\n"}},
      {"exactly 10 % is not significant", {{"431", 1000}, {"432", 1000}}, {{"431", 1100}, {"432", 1900}}, tres, DEB,
       {"A rúbrica de R cresceu 50,00% (1 000,00 euros) de 2 000,00 euros para 3 000,00 euros. A diferença é sobretudo "
        "explicada pela variação da subconta Edifícios e outras construções, que contribuiu em 90,00% para a variação "
        "da rúbrica, de 1 000,00 Euros para 1 900,00 Euros.\n\n",
        "R: 2 000,00€", "R: 3 000,00€", "R: 50,00%", "432 - Edifícios e outras construções\n", "90,00%\n"}},
      {"a code with no chart name", {{"4399", 1000}}, {{"4399", 2000}}, {"431", "4399"}, DEB,
       {"A rúbrica de R cresceu 100,00% (1 000,00 euros) de 1 000,00 euros para 2 000,00 euros. A diferença é sobretudo "
        "explicada pela variação da subconta 4399, que contribuiu em 100,00% para a variação da rúbrica, de 1 000,00 "
        "Euros para 2 000,00 Euros.\n\n",
        "R: 1 000,00€", "R: 2 000,00€", "R: 100,00%", "4399\n", "100,00%\n"}},
      {"credit bank balances by marker, flipped", {{"12", -300}, {"25111", -700}}, {{"12", -600}, {"25111", -900}},
       {"25111", "C12"}, CRED,
       {"A rúbrica de R cresceu 50,00% (500,00 euros) de 1 000,00 euros para 1 500,00 euros. A diferença é sobretudo "
        "explicada pela variação da subconta Empréstimos bancários - corrente, que contribuiu em 40,00% para a variação "
        "da rúbrica, de 700,00 Euros para 900,00 Euros, da subconta Depósitos à ordem (saldo credor), que contribuiu em "
        "60,00% para a variação da rúbrica, de 300,00 Euros para 600,00 Euros.\n\n",
        "R: 1 000,00€", "R: 1 500,00€", "R: 50,00%",
        "25111 - Empréstimos bancários - corrente\n12 - Depósitos à ordem (saldo credor)\n", "40,00%\n60,00%\n"}},
      {"moved between sub-accounts: no change to explain", {{"431", 100}, {"432", 300}}, {{"431", 300}, {"432", 100}},
       tres, DEB, {"A rúbrica de R manteve-se constante.", "R: 400,00€", "R: 400,00€", "R: 0,00%", "N/A", "N/A"}},
  };
  for (const CasoRubrica& c : casos) {
    const LineItemGrowth g =
        revisao()._line_item_growth(saldos(c.abertura), saldos(c.fecho), c.contas, c.esperado, "R");
    EXPECT_EQ(g.growth_narrative, c.resultado.growth_narrative) << c.caso;
    EXPECT_EQ(g.opening_balance, c.resultado.opening_balance) << c.caso;
    EXPECT_EQ(g.closing_balance, c.resultado.closing_balance) << c.caso;
    EXPECT_EQ(g.percentage, c.resultado.percentage) << c.caso;
    EXPECT_EQ(g.subaccounts, c.resultado.subaccounts) << c.caso;
    EXPECT_EQ(g.ratios, c.resultado.ratios) << c.caso;
  }
}

TEST(RevisaoAnaliticaBlocos, ComposicaoDeUmaRubrica) {
  struct Caso {
    const char* caso;
    std::vector<std::pair<std::string, double>> abertura, fecho;
    std::tuple<std::string, std::string, std::string> esperado;
  } casos[] = {
      {"none significant", {}, {}, {"", "", ""}},
      {"only N; exactly 10 % left out", {}, {{"432", 900}, {"433", 100}},
       {"", "432 - Edifícios e outras construções: 90,00%\n",
        "O saldo de R agora é composto em 90,00% pela subconta Edifícios e outras construções.\n\n"}},
      {"only N-1", {{"4399", 50}}, {},
       {"4399 - 4399: 100,00%\n", "", "O saldo de R em N-1 era composto em 100,00% pela subconta 4399.\n\n"}},
      {"both sides: lists lose their last break", {{"432", 600}, {"433", 400}}, {{"433", 100}},
       {"432 - Edifícios e outras construções: 60,00%\n433 - Equipamento básico: 40,00%",
        "433 - Equipamento básico: 100,00%",
        "O saldo de R em N-1 era composto em 60,00% pela subconta Edifícios e outras construções, em 40,00% pela "
        "subconta Equipamento básico.\n\nO saldo de R agora é composto em 100,00% pela subconta Equipamento básico."
        "\n\n"}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(revisao()._line_item_composition(saldos(c.abertura), saldos(c.fecho), {"432", "433", "4399"}, "R"),
              c.esperado)
        << c.caso;
  }
}

TEST(RevisaoAnaliticaBlocos, EvolucaoDeUmRacio) {
  struct Caso {
    double abertura, fecho;
    std::string frase;
    std::string variacao;  // the change cell
  } casos[] = {
      {0, 45, "O R passou de 0,00 dias em N-1 para 45,00 dias em N.\n\n", "N/A"},
      {0, 0, "O R manteve-se constante entre N-1 e N.\n\n", "0,00%"},
      {2, INF, "", "N/A"},
      {NAN_, 2, "", "N/A"},
      {10, 10, "O R manteve-se constante entre N-1 e N.\n\n", "0,00%"},
      {10, 11, "O R manteve-se aproximadamente constante entre N-1 e N — evoluiu de 10,00 dias para 11,00 dias.\n\n",
       "10,00%"},
      {10, 12, "O R aumentou 20,00% entre N-1 e N — evoluiu de 10,00 dias para 12,00 dias.\n\n", "20,00%"},
      {-20, -10, "O R aumentou 50,00% entre N-1 e N — evoluiu de -20,00 dias para -10,00 dias.\n\n", "50,00%"},
      {10, 7, "O R diminuiu 30,00% entre N-1 e N — evoluiu de 10,00 dias para 7,00 dias.\n\n", "-30,00%"},
  };
  for (const Caso& c : casos) {
    const RacioRevisao r = RA::_racio("R", " dias", " dias", c.abertura, c.fecho);
    EXPECT_EQ(r.frase, c.frase) << c.abertura << " -> " << c.fecho;
    EXPECT_EQ(r.frase, RA::_growth_ratio_analysis("R", " dias", c.abertura, c.fecho).second);
    EXPECT_EQ(r.celulas[0], std::isfinite(c.abertura) ? RA::format_number(c.abertura) + " dias" : "N/A");
    EXPECT_EQ(r.celulas[1], std::isfinite(c.fecho) ? RA::format_number(c.fecho) + " dias" : "N/A");
    EXPECT_EQ(r.celulas[2], c.variacao) << c.abertura << " -> " << c.fecho;
  }
}

TEST(RevisaoAnaliticaBlocos, NarrativasFixas) {
  struct Caso {
    std::string obtida, esperada;
  } casos[] = {
      {RA::_fundo_maneio_narrative(0), "A entidade tem atualmente um fundo de maneio positivo, o que denota uma situação "
                                       "de equilíbrio financeiro adequada, já que a totalidade do Passivo Corrente está "
                                       "a financiar Ativo Corrente.\n\n"},
      {RA::_fundo_maneio_narrative(-1), "A entidade tem atualmente um fundo de maneio negativo, o que significa que está "
                                        "a financiar Ativo Não Corrente com Passivo Corrente, situação em teoria não "
                                        "desejável.\n\n"},
      {RA::_working_capital_narrative(0), "O Working Capital é nulo, o que significa que o ciclo de exploração não gera "
                                          "excedentes nem consome recursos financeiros.\n\n"},
      {RA::_working_capital_narrative(-1), "O Working Capital é negativo, o que significa que o ciclo de exploração gera "
                                           "excedentes financeiros.\n\n"},
      {RA::_tesouraria_liquida_narrative(0), "A Entidade apresenta uma situação de Tesouraria Líquida sólida. \n\n"},
      {RA::_autonomia_financeira_growth_narrative(-20, -10),
       "O aumento da autonomia financeira traduz-se numa melhoria do equilíbrio financeiro da Entidade.\n\n"},
      {RA::_autonomia_financeira_growth_narrative(30, 20),
       "A diminuição da autonomia financeira traduz-se num pior equilíbrio financeiro da Entidade.\n\n"},
      {RA::_autonomia_financeira_growth_narrative(0, 20), ""},
      {RA::_iaf_level_narrative(0), "Um IAF inferior a 1 significa que a empresa está a destruir valor com o Passivo."},
      {RA::_iaf_level_narrative(1), "IAF = 1 significa que a empresa não está a criar nem a destruir valor com o Passivo."},
      {RA::_iaf_level_narrative(1.3), "Um IAF superior a 1 significa que a empresa está a criar valor com o Passivo."},
      {RA::_iaf_transition_narrative(0.8, 1.3),
       " De ressalvar também que a empresa transitou de uma situação de destruição de valor para uma de criação de "
       "valor, entre N-1 e N."},
      {RA::_iaf_transition_narrative(1.0, 1.3), ""},
      {RA::_iaf_transition_narrative(1.3, 0.8),
       " De ressalvar também que a empresa transitou de uma situação de criação de valor para uma de destruição de "
       "valor, entre N-1 e N."},
  };
  for (const Caso& c : casos) EXPECT_EQ(c.obtida, c.esperada);
}

TEST(RevisaoAnaliticaBlocos, SeccaoJuntaAsRubricas) {
  const RegistoSecao s = revisao()._section_growth(saldos({{"281", 100}}), saldos({{"281", 100}, {"282", -50}}),
                                                   {{{"281"}, DEB, "A"}, {{"282"}, CRED, "B"}});
  EXPECT_EQ(s.line_evolution, (std::array<std::string, 3>{"A: 100,00€\nB: 0,00€", "A: 100,00€\nB: 50,00€",
                                                          "A: 0,00%\nB: N/A"}));
  EXPECT_EQ(s.difference_explanation, (std::array<std::string, 2>{"\n", "\n"}));
  EXPECT_EQ(s.comment, "A rúbrica de A manteve-se constante.\n\nA rúbrica de B não apresenta qualquer saldo de "
                       "abertura, registando agora um saldo de 50,00 euros.\n\n");
}

// --- Whole reviews on typed per-account balances. ---

std::vector<std::string> textos(const SecaoRevisao& secao, std::string_view campo) {
  const ValorCampo* valor = secao.campo(campo);
  if (valor == nullptr) return {"(sem campo)"};
  if (const auto* t = std::get_if<std::string>(valor)) return {*t};
  return std::get<std::vector<std::string>>(*valor);
}

const SecaoRevisao& secao(const ResultadoRevisao& r, std::string_view nome) {
  for (const SecaoRevisao& s : r) {
    if (s.nome == nome) return s;
  }
  throw std::out_of_range(std::string(nome));
}

// A small company: cash, customers, suppliers, capital, a sale and a purchase; no inventories, no
// interest, no loans, and in N no current liabilities at all.
Balancete periodo(bool com_passivo) {
  std::vector<Conta> contas{{"11", "", 3000, 0}, {"211", "", 2000, 0}, {"51", "", 0, 4000}, {"71", "", 0, 5000},
                            {"62", "", 4000, 0}};
  if (com_passivo) {
    contas.push_back({"221", "", 0, 1000});
    contas[0].debito = 4000;
  }
  return Balancete::from_rows(contas);
}

TEST(RevisaoAnaliticaSeccoes, BalancetesProntosSemSaft) {
  const Balancete n = periodo(false), n1 = periodo(true);
  const ResultadoRevisao r = RA(std::nullopt, std::nullopt).perform_analytical_review(&n, &n1);
  ASSERT_EQ(r.size(), SECOES_REVISAO_ANALITICA.size());
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].nome, SECOES_REVISAO_ANALITICA[i]);

  // No inventories: no DME sentence, zero days, no change.
  const SecaoRevisao& inventarios = secao(r, "Inventários e Ativos Biológicos");
  EXPECT_EQ(textos(inventarios, "dme"), (std::vector<std::string>{"0,00 dias", "0,00 dias", "0,00%"}));
  EXPECT_EQ(textos(inventarios, "comment")[0].find("Duração Média"), std::string::npos);

  // No current liabilities in N: the liquidity ratios are not finite, have no change and no sentence.
  const SecaoRevisao& pagar = secao(r, "Contas A Pagar");
  EXPECT_EQ(textos(pagar, "liquidez_geral"), (std::vector<std::string>{"6,00", "N/A", "N/A"}));
  EXPECT_EQ(textos(pagar, "liquidez_reduzida"), (std::vector<std::string>{"6,00", "N/A", "N/A"}));
  EXPECT_EQ(textos(pagar, "comment")[0].find("Liquidez"), std::string::npos);
  EXPECT_EQ(pagar.campo("line_evolution"), nullptr);

  // No interest and no loans: straight from the line items (none) to the IAF sentence. The IAF is
  // (1 000 / 5 000) / (1 000 / 6 000) = 1.2 in N-1 and (1 000 / 5 000) / (1 000 / 5 000) = 1 in N.
  const SecaoRevisao& financiamentos = secao(r, "Financiamentos Obtidos");
  EXPECT_EQ(textos(financiamentos, "average_financing_rate"), (std::vector<std::string>{"0,00%", "0,00%", "0,00%"}));
  EXPECT_EQ(textos(financiamentos, "comment")[0],
            "O Índice de Alavanca Financeira diminuiu 16,67% entre N-1 e N — evoluiu de 1,20 para 1,00.\n\nIAF = 1 "
            "significa que a empresa não está a criar nem a destruir valor com o Passivo.");

  // Figures of the statements: receivables 2 000 over sales 5 000, gross margin 100 %.
  EXPECT_EQ(textos(secao(r, "Contas a Receber"), "pmr_ratio"),
            (std::vector<std::string>{"146,00 dias", "146,00 dias", "0,00%"}));
  EXPECT_EQ(textos(secao(r, "Gastos Operacionais"), "rbv_ratio"),
            (std::vector<std::string>{"100,00%", "100,00%", "0,00%"}));
  // Equity 4 000 + result 1 000 over assets 5 000 and 4 000.
  const SecaoRevisao& capital = secao(r, "Capital Próprio");
  EXPECT_EQ(textos(capital, "autonomia_financeira_ratio"), (std::vector<std::string>{"83,33%", "100,00%", "20,00%"}));
  EXPECT_EQ(textos(capital, "fundo_maneio_ratio"), (std::vector<std::string>{"5 000,00€", "5 000,00€", "0,00%"}));
  const std::vector<std::string> campos_capital{"line_evolution", "difference_explanation",
                                                "autonomia_financeira_ratio", "fundo_maneio_ratio",
                                                "working_capital_ratio", "tesouraria_liquida_ratio", "comment"};
  ASSERT_EQ(capital.campos.size(), campos_capital.size());
  for (std::size_t i = 0; i < campos_capital.size(); ++i) EXPECT_EQ(capital.campos[i].nome, campos_capital[i]);
}

TEST(RevisaoAnaliticaSeccoes, FinanciamentosIgualAoBalanco) {
  // Every kind the balance sheet's "Financiamentos obtidos" holds, the residual of 25 included.
  const Balancete n = Balancete::from_rows({{"11", "", 9000, 0},
                                           {"12", "", 0, 100},
                                           {"13", "", 0, 50},
                                           {"25111", "", 0, 1000},
                                           {"25112", "", 0, 2000},
                                           {"2514", "", 0, 300},
                                           {"259", "", 0, 70},
                                           {"51", "", 0, 5480}});
  const BalanceteSnc snc = get_balancete_01(n);
  const double balanco = Balanco("", snc).get_line_value("Financiamentos obtidos");
  const ResultadoRevisao r = RA(std::nullopt, std::nullopt).perform_analytical_review(&n, &n);
  EXPECT_EQ(balanco, -3520);
  EXPECT_EQ(textos(secao(r, "Financiamentos Obtidos"), "line_evolution")[1],
            "Financiamentos Obtidos: " + RA::format_number(-balanco) + "€");
}

TEST(RevisaoAnaliticaSeccoes, SemBalanceteNemSaftFalhaComAMensagem) {
  const Balancete n = periodo(true);
  try {
    RA(std::nullopt, std::nullopt).perform_analytical_review(&n, nullptr);
    FAIL() << "no N-1 at all";
  } catch (const std::runtime_error& erro) {
    EXPECT_EQ(erro.what(), std::string(RA::MENSAGEM_FALHA));
    EXPECT_NE(dynamic_cast<const std::nested_exception*>(&erro), nullptr) << "the cause is carried";
  }
  // A SAF-T that is not there fails the same way.
  EXPECT_THROW(RA("/nao/existe.xml", std::nullopt).perform_analytical_review(nullptr, &n), std::runtime_error);
}

}  // namespace
