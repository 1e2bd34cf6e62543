// The current-accounts workbooks: the module's choices (wrong-sign and dormant balances, the
// largest balances), then the fill on the built templates with N and N-1, with N alone, across
// re-runs where entities come and go, and the confirmation population the auditor has marked.
#include <gtest/gtest.h>

#include "apoio/temporario.hpp"
#include "app/excel_writer/substantive/contas_correntes.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "reconciliacoes_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_reconciliacoes;

namespace {

constexpr std::uint32_t LINHA1 = 10;
const Data DIA = std::chrono::year(2025) / 3 / 1;

Balancete balancete_de(const std::vector<Lancamento>& l) { return Balancete(std::get<Extrato>(*ledger(l))); }

std::vector<std::string> numeros(const std::vector<Conta>& contas) {
  std::vector<std::string> v;
  for (const Conta& c : contas) v.push_back(c.numero);
  return v;
}

TEST(ContasCorrentes, ContasDaRubricaContraNaturaESemMovimento) {
  // Prefixes in their order, each account once, exclusions out.
  const Balancete tb = balancete_de({{"2111", 1}, {"2112", 1}, {"2191", -1}, {"218", -1}, {"2511", -1}, {"2531", -1}});
  EXPECT_EQ(numeros(contas_da_rubrica(tb, {"21"}, {"219"})), (std::vector<std::string>{"2111", "2112", "218"}));
  EXPECT_EQ(numeros(contas_da_rubrica(tb, {"251", "25"})), (std::vector<std::string>{"2511", "2531"}));

  struct CasoContra {
    double saldo;
    const char* orientacao;
    bool contraria;
  };
  const CasoContra contra[] = {{-0.01, "DEVEDORA", false}, {-0.02, "DEVEDORA", true}, {150, "CREDORA", true},
                               {0.01, "CREDORA", false},   {-500, "CREDORA", false},  {-0.02, "OUTRA", false}};
  for (const CasoContra& c : contra) {
    const Conta conta{"2111", "Cliente", c.saldo > 0 ? c.saldo : 0, c.saldo < 0 ? -c.saldo : 0};
    EXPECT_EQ(contas_contra_natura({conta}, c.orientacao).size(), c.contraria ? 1u : 0u) << c.saldo << " " << c.orientacao;
  }

  struct CasoParado {
    const char* nome;
    std::vector<Lancamento> n;
    double saldo_n_menos_1;
    bool parado;
  };
  const CasoParado parados[] = {
      {"unchanged, nothing posted", {{"2111", 100, true}}, 100, true},
      {"a payment reversed in the year", {{"2111", 100, true}, {"2111", -40}, {"2111", 40}}, 100, false},
      {"moved by two cents", {{"2111", 100.02, true}}, 100, false},
      {"a cent's balance", {{"2111", 0.01, true}}, 0.01, false},
      {"a credit balance with a debit line", {{"2211", -80, true}, {"2211", 10}, {"2211", -10}}, -80, false},
      {"gone in N", {{"2112", 1}}, 100, false},
  };
  for (const CasoParado& c : parados) {
    const ExtratoPartilhado fonte = ledger(c.n);
    const std::string codigo = c.n.front().conta == "2112" ? "2111" : c.n.front().conta;
    const Conta anterior{codigo, "x", c.saldo_n_menos_1 > 0 ? c.saldo_n_menos_1 : 0, c.saldo_n_menos_1 < 0 ? -c.saldo_n_menos_1 : 0};
    EXPECT_EQ(contas_sem_movimento({anterior}, Balancete(std::get<Extrato>(*fonte)), *fonte).size(), c.parado ? 1u : 0u) << c.nome;
  }
  // From a trial balance: the year's movement on the side opposite the balance.
  const ExtratoPartilhado com = balancete({{"2111", 100, 0, 5, 5}});
  const ExtratoPartilhado sem = balancete({{"2111", 100, 0, 5, 0}});
  const Conta anterior{"2111", "x", 100, 0};
  EXPECT_EQ(contas_sem_movimento({anterior}, std::get<Balancete>(*com), *com).size(), 0u);
  EXPECT_EQ(contas_sem_movimento({{"2111", "x", 105, 0}}, std::get<Balancete>(*sem), *sem).size(), 1u);
}

TEST(ContasCorrentes, SaldosRepresentativos) {
  std::vector<Conta> doze;
  for (int i = 1; i <= 12; ++i) doze.push_back({"22" + std::to_string(100 + i), "F" + std::to_string(i), 0, 10.0 * i});
  // A top supplier whose N-1 was a debit: 0.00, and left out of the N-1 "Outros" too.
  std::vector<Conta> anteriores = {{"22112", "F12", 30, 0}, {"22111", "F11", 0, 7}, {"22101", "F1", 0, 2}};
  const SaldosRepresentativos s = saldos_representativos(doze, anteriores, "CREDORES");
  ASSERT_EQ(s.linhas.size(), 10u);
  EXPECT_EQ(s.linhas[0], (LinhaRepresentativa{"F12", 120, 0}));
  EXPECT_EQ(s.linhas[1], (LinhaRepresentativa{"F11", 110, 7}));
  EXPECT_EQ(s.linhas[9], (LinhaRepresentativa{"F3", 30, 0}));
  EXPECT_DOUBLE_EQ(s.outros_n, 30);  // F1 and F2
  EXPECT_DOUBLE_EQ(s.outros_n_menos_1, 2);
  // Fewer than ten, both signs kept, debtors first.
  const SaldosRepresentativos ambos = saldos_representativos({{"1", "A", 0, 5}, {"2", "B", 9, 0}}, std::nullopt,
                                                              "AMBOS_DEVEDORES_PRIMEIRO");
  EXPECT_EQ(ambos.linhas, (std::vector<LinhaRepresentativa>{{"B", 9, 0}, {"A", -5, 0}}));
  EXPECT_DOUBLE_EQ(ambos.outros_n, 0);
  // Ties keep the listed order.
  const SaldosRepresentativos iguais = saldos_representativos({{"1", "A", 5, 0}, {"2", "B", 5, 0}}, std::nullopt, "DEVEDORES");
  EXPECT_EQ(iguais.linhas.front().entidade, "A");
}

struct Livro {
  apoio::PastaTemporaria pasta;
  std::string caminho;
  explicit Livro(std::string_view nome) : caminho(copia_do_modelo(pasta.caminho(), std::string(nome))) {}

  template <class Filler>
  std::vector<std::string> preencher(const std::vector<Lancamento>& n, const std::optional<std::vector<Lancamento>>& n1) {
    Filler f(caminho);
    f.data_importacao = DIA;
    f.extrato = ledger(n);
    if (n1) f.extrato_n_minus_1 = ledger(*n1);
    f.fill_excel_file();
    return f.avisos;
  }
};

std::vector<std::string> bloco(const ooxml::Worksheet& ws, std::uint32_t primeira, std::uint32_t ultima, std::uint32_t chave,
                               std::uint32_t inicio = LINHA1) {
  std::vector<std::string> v;
  for (std::uint32_t r = inicio; !celula(ws, {r, chave}).empty() && celula(ws, {r, chave}) != "."; ++r) {
    v.push_back(linha(ws, r, primeira, ultima));
  }
  return v;
}

// Customers: one in credit, one dormant since N-1, one in N-1 only, one new, an impairment left out.
const std::vector<Lancamento> CLIENTES_N = {
    {"21101", 500, true, "Alfa"},  {"21101", -200, false, "Alfa"}, {"21102", 300, true, "Beta"},
    {"21103", -0.02, false, "Gama"}, {"21105", 80, false, "Épsilon"}, {"2191", -50, true, "Imparidade"}};
const std::vector<Lancamento> CLIENTES_N1 = {
    {"21101", 500, false, "Alfa"}, {"21102", 300, false, "Beta"}, {"21104", 40, false, "Delta"}, {"2191", -50, false, "Imparidade"}};

TEST(ContasCorrentes, ClientesComNENMenos1) {
  Livro livro(CreditosAReceber::NOME_FICHEIRO);
  EXPECT_EQ(livro.preencher<CreditosAReceber>(CLIENTES_N, CLIENTES_N1), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  const ooxml::Worksheet& listas = wb.sheet("130.1.102.1");
  EXPECT_EQ(bloco(listas, 2, 6, 2),
            (std::vector<std::string>{"Gama | -0.02 | =IF($C$7<>0,C10/$C$7,\"-\") | 0 | =IF($E$7<>0,E10/$E$7,\"-\")"}));
  EXPECT_EQ(bloco(listas, 8, 12, 8),
            (std::vector<std::string>{"Beta | 300 | =IF($I$7<>0,I10/$I$7,\"-\") | 300 | =IF($K$7<>0,K10/$K$7,\"-\")"}));
  // The percentage's font is the house font in the template's colour.
  const ooxml::Font fonte = wb.styles().resolve(listas.style({10, 4})).font;
  EXPECT_EQ(fonte.name, "Verdana");
  EXPECT_EQ(fonte.color.rgb, "FF1F3864");

  const ooxml::Worksheet& comp = wb.sheet("130.1.102.2");
  std::vector<std::string> linhas;
  for (std::uint32_t r = LINHA1; r < LINHA1 + 6; ++r) linhas.push_back(linha(comp, r, 2, 14));
  EXPECT_EQ(linhas, (std::vector<std::string>{
                        "21101 | Alfa | 500 | 200 | 300 | 0 |  | 21101 | Alfa | 500 | 0 | 500 | 0",
                        "21102 | Beta | 300 | 0 | 300 | 0 | Saldo sem movimento | 21102 | Beta | 300 | 0 | 300 | 0",
                        "21103 | Gama | 0 | 0.02 | 0 | 0.02 | Saldo contra-natura | O cliente não existe em N-1. |  |  |  |  | ",
                        "O cliente não existe em N. |  |  |  |  |  |  | 21104 | Delta | 40 | 0 | 40 | 0",
                        "21105 | Épsilon | 80 | 0 | 80 | 0 |  | O cliente não existe em N-1. |  |  |  |  | ",
                        " |  |  |  |  |  |  |  |  |  |  |  | "}));
  const auto fundidas = comp.merged_ranges();
  EXPECT_NE(std::find(fundidas.begin(), fundidas.end(), ooxml::RangeRef::parse("B13:G13")), fundidas.end());
  EXPECT_NE(std::find(fundidas.begin(), fundidas.end(), ooxml::RangeRef::parse("I12:N12")), fundidas.end());
  EXPECT_EQ(wb.styles().resolve(comp.style({13, 2})).alignment.horizontal, "center");

  const ooxml::Worksheet& rep = wb.sheet("130.1.102.3");
  EXPECT_EQ(bloco(rep, 2, 4, 2), (std::vector<std::string>{"Alfa | 300 | 500", "Beta | 300 | 300", "Épsilon | 80 | 0"}));
  EXPECT_EQ(linha(rep, 20, 2, 4), "Outros | 0 | 40");
  // The credit table: the impairment is not a customer in credit; Gama is.
  EXPECT_EQ(linha(rep, 25, 2, 4), "Imparidade | 50 | 50");
  EXPECT_EQ(linha(rep, 26, 2, 4), "Gama | 0.02 | 0");

  EXPECT_EQ(bloco(wb.sheet("130.1.102.11"), 2, 7, 2),
            (std::vector<std::string>{"21101 | Alfa | 500 | 200 | 300 | Não", "21102 | Beta | 300 | 0 | 300 | Não",
                                      "21103 | Gama | 0 | 0.02 | -0.02 | Não", "21105 | Épsilon | 80 | 0 | 80 | Não"}));
  EXPECT_EQ(celula(wb.sheet("Alterações"), {8, 4}), ".") << "a first fill logs nothing";
}

TEST(ContasCorrentes, SoNDeixaNMenos1EmBranco) {
  Livro livro(CreditosAReceber::NOME_FICHEIRO);
  // An earlier fill with N-1 left figures in every N-1 cell.
  ASSERT_EQ(livro.preencher<CreditosAReceber>(CLIENTES_N, CLIENTES_N1), std::vector<std::string>{});
  EXPECT_EQ(livro.preencher<CreditosAReceber>(CLIENTES_N, std::nullopt), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  const ooxml::Worksheet& listas = wb.sheet("130.1.102.1");
  EXPECT_EQ(linha(listas, 10, 2, 6), "Gama | -0.02 | =IF($C$7<>0,C10/$C$7,\"-\") |  | ");
  EXPECT_EQ(linha(listas, 10, 8, 12), " |  |  |  | ") << "no dormant block without N-1";
  const ooxml::Worksheet& comp = wb.sheet("130.1.102.2");
  for (std::uint32_t r = LINHA1; r < LINHA1 + 4; ++r) EXPECT_EQ(linha(comp, r, 9, 14), " |  |  |  |  | ") << r;
  EXPECT_EQ(celula(comp, {13, 2}), "21105") << "N-1's only entity gone, its merge undone";
  const std::vector<ooxml::RangeRef> fundidas = comp.merged_ranges();
  EXPECT_TRUE(std::none_of(fundidas.begin(), fundidas.end(), [](const ooxml::RangeRef& m) { return m.first.row >= LINHA1; }));
  const ooxml::Worksheet& rep = wb.sheet("130.1.102.3");
  for (std::uint32_t r = LINHA1; r <= LINHA1 + 10; ++r) EXPECT_EQ(celula(rep, {r, 4}), "") << r;
  // Delta was never an N account of the comparison: nothing came or went.
  EXPECT_EQ(celula(wb.sheet("Alterações"), {8, 4}), ".");
}

TEST(ContasCorrentes, EntidadesQueVaoEVem) {
  Livro livro(CreditosAReceber::NOME_FICHEIRO);
  ASSERT_EQ(livro.preencher<CreditosAReceber>(CLIENTES_N1, std::nullopt), std::vector<std::string>{});
  // Delta leaves, Zeta arrives; then every customer goes.
  EXPECT_EQ(livro.preencher<CreditosAReceber>({{"21101", 1, false, "Alfa"}, {"21102", 1, false, "Beta"}, {"21106", 1, false, "Zeta"}},
                                              std::nullopt),
            std::vector<std::string>{});
  EXPECT_EQ(livro.preencher<CreditosAReceber>({{"2191", -5, false, "Imparidade"}}, std::nullopt), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(bloco(wb.sheet("Alterações"), 3, 6, 4, 8),
            (std::vector<std::string>{"45717 | 21106 | Zeta | Conta nova", "45717 | 21104 | Delta | Conta removida",
                                      "45717 | 21101 | Alfa | Conta removida", "45717 | 21102 | Beta | Conta removida",
                                      "45717 | 21106 | Zeta | Conta removida"}));
  const ooxml::Worksheet& comp = wb.sheet("130.1.102.2");
  for (std::uint32_t r = LINHA1; r < LINHA1 + 4; ++r) EXPECT_EQ(linha(comp, r, 2, 14), " |  |  |  |  |  |  |  |  |  |  |  | ") << r;
  EXPECT_EQ(celula(wb.sheet("130.1.102.11"), {10, 2}), "") << "an emptied population";
}

TEST(ContasCorrentes, FornecedoresEOutrasDividas) {
  Livro livro(DividasAPagar::NOME_FICHEIRO);
  const std::vector<Lancamento> n = {{"22101", -1000, true, "Fornecedor A"}, {"22102", 150, false, "Fornecedor B"},
                                     {"2291", -10, true, "Imparidade"},       {"2311", -70, false, "Salários"},
                                     {"2721", 5, true, "Acréscimo devedor"}};
  const std::vector<Lancamento> n1 = {{"22101", -1000, false, "Fornecedor A"}, {"22102", -40, false, "Fornecedor B"},
                                      {"2311", -90, false, "Salários"}};
  EXPECT_EQ(livro.preencher<DividasAPagar>(n, n1), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(bloco(wb.sheet("425.1.102.1"), 2, 6, 2),
            (std::vector<std::string>{"Fornecedor B | 150 | =IF($C$7<>0,C10/$C$7,\"-\") | -40 | =IF($E$7<>0,E10/$E$7,\"-\")"}));
  EXPECT_EQ(bloco(wb.sheet("425.1.102.1"), 8, 12, 8),
            (std::vector<std::string>{"Fornecedor A | -1000 | =IF($I$7<>0,I10/$I$7,\"-\") | -1000 | =IF($K$7<>0,K10/$K$7,\"-\")"}));
  EXPECT_EQ(linha(wb.sheet("425.1.102.2"), 11, 2, 8), "22102 | Fornecedor B | 150 | 0 | 150 | 0 | Saldo contra-natura");
  EXPECT_EQ(linha(wb.sheet("425.1.102.2"), 10, 2, 8), "22101 | Fornecedor A | 0 | 1000 | 0 | 1000 | Saldo sem movimento");
  // Credit-positive tables: B's N-1 credit is there, its N debit is not.
  EXPECT_EQ(bloco(wb.sheet("425.1.102.3"), 2, 4, 2), (std::vector<std::string>{"Fornecedor A | 1000 | 1000", "Imparidade | 10 | 0"}));
  EXPECT_EQ(linha(wb.sheet("425.1.102.3"), 20, 2, 4), "Outros | 0 | 40");
  // The populations show payables negated: a credit of 1 000 reads 1 000.
  EXPECT_EQ(bloco(wb.sheet("425.1.102.8"), 2, 7, 2),
            (std::vector<std::string>{"22101 | Fornecedor A | 0 | 1000 | 1000 | Não", "22102 | Fornecedor B | 150 | 0 | -150 | Não"}));
  EXPECT_EQ(bloco(wb.sheet("425.2.102.6"), 2, 7, 2),
            (std::vector<std::string>{"2311 | Salários | 0 | 70 | 70 | Não", "2721 | Acréscimo devedor | 5 | 0 | -5 | Não"}));
  EXPECT_EQ(celula(wb.sheet("425.2.102.1"), {10, 2}), ".") << "nothing dormant among the other payables";
}

TEST(ContasCorrentes, PopulacaoMarcadaFicaEAvisa) {
  Livro livro(CreditosAReceber::NOME_FICHEIRO);
  ASSERT_EQ(livro.preencher<CreditosAReceber>(CLIENTES_N, std::nullopt), std::vector<std::string>{});
  {
    // The auditor blanks the first "Não" and marks the third and the fourth.
    ooxml::Workbook wb(livro.caminho);
    ooxml::Worksheet& ws = wb.sheet("130.1.102.11");
    ws.clear({10, 7});
    ws.set_text({12, 7}, "Sim");
    ws.set_text({13, 7}, "Sim");
    ws.set_text({13, 10}, "Carta enviada");
    wb.save(livro.caminho);
  }
  // Gama's balance moves and Épsilon goes: the list stays, and the warning names both.
  const std::vector<std::string> avisos =
      livro.preencher<CreditosAReceber>({{"21101", 300, false, "Alfa"}, {"21102", 300, false, "Beta"}, {"21103", -5, false, "Gama"}},
                                        std::nullopt);
  EXPECT_EQ(avisos, (std::vector<std::string>{
                        std::string(CreditosAReceber::NOME_FICHEIRO) +
                        ": a população de confirmações externas da folha 130.1.102.11 (Clientes) já tem entidades marcadas "
                        "\"Sim\" e foi mantida, mas o saldo de entidades marcadas mudou: 21103 Gama (-0,02 -> -5,00). E "
                        "entidades marcadas deixaram de existir: 21105 Épsilon. As cartas de confirmação leem estes saldos: "
                        "reveja a seleção."}));
  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(bloco(wb.sheet("130.1.102.11"), 2, 10, 2),
            (std::vector<std::string>{"21101 | Alfa | 500 | 200 | 300 |  |  |  | ", "21102 | Beta | 300 | 0 | 300 | Não |  |  | ",
                                      "21103 | Gama | 0 | 0.02 | -0.02 | Sim |  |  | ",
                                      "21105 | Épsilon | 80 | 0 | 80 | Sim |  |  | Carta enviada"}));
  // Unchanged marked balances: kept without a word.
  EXPECT_EQ(livro.preencher<CreditosAReceber>({{"21101", 300}, {"21103", -0.02}, {"21105", 80}}, std::nullopt),
            std::vector<std::string>{});
}

TEST(ContasCorrentes, ComparacaoLongaLidaAteAoFim) {
  // More than five thousand entities: the log reads them all and a shorter fill clears to the end.
  std::vector<Lancamento> muitos;
  for (int i = 0; i < 5003; ++i) muitos.push_back({"211" + std::to_string(10000 + i), 1});
  Livro livro(CreditosAReceber::NOME_FICHEIRO);
  ASSERT_EQ(livro.preencher<CreditosAReceber>(muitos, std::nullopt), std::vector<std::string>{});
  muitos.pop_back();
  ASSERT_EQ(livro.preencher<CreditosAReceber>(muitos, std::nullopt), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(bloco(wb.sheet("Alterações"), 4, 6, 4, 8),
            (std::vector<std::string>{"21115002 | Conta 21115002 | Conta removida"}));
  const ooxml::Worksheet& comp = wb.sheet("130.1.102.2");
  EXPECT_EQ(celula(comp, {LINHA1 + 5001, 2}), "21115001");
  EXPECT_EQ(linha(comp, LINHA1 + 5002, 2, 7), " |  |  |  |  | ");
}

}  // namespace
