/*
 * Tests Balancete and its roll-up into the SNC chart. A Balancete is built from statement lines,
 * raw rows or an analytic trial balance, and can be looked up by exact code or by prefix.
 * get_balancete_01 maps its accounts onto the chart rows that ler_plano_snc reads. It places
 * amounts according to each row's nature column and sends leftovers to DNA rows.
 */
#include "app/demonstracoes_financeiras/balancete.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/erros.hpp"

using namespace corvalis;

namespace {

// Texts are literals: a LinhaExtrato only views them.
LinhaExtrato linha(std::string_view conta, double saldo, std::string_view nome = "") {
  LinhaExtrato l;
  l.conta = conta;
  l.descricao_conta = nome;
  l.saldo = saldo;
  return l;
}

// Wraps the CSV text in a stream, because ler_plano_snc reads from a stream.
PlanoSnc plano(std::string_view csv) {
  std::istringstream entrada{std::string(csv)};
  return ler_plano_snc(entrada);
}

// (Debit, Credit) of each chart row of the roll-up, by code.
std::map<std::string, std::pair<double, double>> figuras(const BalanceteSnc& snc) {
  // coluna throws std::out_of_range for an unknown header, and std::get below throws if a cell
  // holds the other variant type.
  const std::size_t codigo = snc.coluna("Codigo");
  const std::size_t debito = snc.coluna("Debit");
  const std::size_t credito = snc.coluna("Credit");
  std::map<std::string, std::pair<double, double>> resultado;
  for (const auto& row : snc.rows) {
    resultado[std::get<std::string>(row[codigo])] = {std::get<double>(row[debito]), std::get<double>(row[credito])};
  }
  return resultado;
}

TEST(Balancete, VolumeDeNegociosDeUmExtrato) {
  // Lines with the same code merge. A positive saldo adds to debit and a negative one to credit,
  // so 211 gets 100 + 0.5 debit and 30 credit.
  const Balancete balancete(Extrato({
      linha("22", -10.0, "Fornecedores"),
      linha("211", 100.0),
      linha("211", -30.0, "outro nome"),
      linha("21", 0.004, "Clientes"),
      linha("211", 0.5),
  }));
  // Accounts come out sorted by code, and 21's 0.004 is expected to come out as zero.
  const std::vector<Conta> esperado = {
      {"21", "Clientes", 0.0, 0.0},
      {"211", "", 100.5, 30.0},  // the first line's name, empty as it is
      {"22", "Fornecedores", 0.0, 10.0},
  };
  EXPECT_EQ(balancete.contas(), esperado);
  EXPECT_DOUBLE_EQ(balancete.contas()[1].saldo(), 70.5);
  // Accounts built from a statement carry no per-account movements.
  EXPECT_FALSE(balancete.movimentos_por_conta().has_value());
}

TEST(Balancete, ProcuraPorCodigoEPorPrefixo) {
  const Balancete balancete = Balancete::from_rows({
      {"6221", "", 1, 0}, {"211", "", 1, 0}, {"21", "", 1, 0}, {"22", "", 1, 0}, {"62", "", 1, 0}, {"7", "", 1, 0}});
  const auto codigos = [](std::span<const Conta> contas) {
    std::vector<std::string> c;
    for (const Conta& conta : contas) c.push_back(conta.numero);
    return c;
  };
  // get_contas returns every account whose code starts with the prefix, in code order, and an
  // empty prefix returns all six. get_conta needs an exact match.
  EXPECT_EQ(codigos(balancete.get_contas("21")), (std::vector<std::string>{"21", "211"}));
  EXPECT_EQ(codigos(balancete.get_contas("6")), (std::vector<std::string>{"62", "6221"}));
  EXPECT_TRUE(balancete.get_contas("5").empty());
  EXPECT_EQ(balancete.get_contas("").size(), 6u);
  ASSERT_TRUE(balancete.get_conta("211").has_value());
  EXPECT_EQ(balancete.get_conta("211")->numero, "211");
  EXPECT_FALSE(balancete.get_conta("2").has_value());
  EXPECT_FALSE(balancete.get_conta("2111").has_value());
}

TEST(Balancete, FromRowsRecusaCodigosRepetidos) {
  try {
    Balancete::from_rows({{"62", "", 1, 0}, {"211", "", 1, 0}, {"62", "", 2, 0}, {"211", "", 0, 1}, {"211", "", 0, 1},
                          {"3", "", 0, 0}});
    FAIL() << "repeated codes accepted";
  } catch (const ErroDeValor& erro) {
    // Each repeated code is named once, in sorted order, however often it repeats.
    EXPECT_EQ(erro.mensagem(), "from_rows recebeu códigos de conta repetidos: ['211', '62']");
  }
}

// Builds one analytic row. Passing a closing stores it and sets fecho_lido, as if the closing had
// been read from the source.
LinhaBalanceteAnalitico analitica(std::string codigo, std::string tipo, ParDC abertura, ParDC movimento,
                                  std::optional<ParDC> fecho_lido = std::nullopt) {
  LinhaBalanceteAnalitico l;
  l.codigo = std::move(codigo);
  l.descricao = "Conta " + l.codigo;
  l.tipo = std::move(tipo);
  l.abertura_devedora = abertura.devedor;
  l.abertura_credora = abertura.credor;
  l.movimento_devedor = movimento.devedor;
  l.movimento_credor = movimento.credor;
  if (fecho_lido) {
    l.saldo_devedor = fecho_lido->devedor;
    l.saldo_credor = fecho_lido->credor;
    l.fecho_lido = true;
  }
  return l;
}

TEST(Balancete, RegraDoFechoDoBalanceteAnalitico) {
  struct Caso {
    const char* nome;
    ParDC abertura, movimento;
    std::optional<ParDC> fecho;
    double debito, credito;
  };
  // Without a read closing, debit is opening 100 + 50 and credit is 0 + 200. A read closing within
  // tolerance of the computed 50 credit changes nothing, and with no movements the read closing is
  // used as is. Otherwise the gap goes onto one side so the net matches the read figure. Against a
  // read 200 debit the result is 200/0; against a read 5 credit, the credit becomes 115.
  const Caso casos[] = {
      {"no closing read", {100, 0}, {50, 200}, std::nullopt, 150, 200},
      {"closing agrees", {100, 0}, {50, 200}, ParDC{0, 50}, 150, 200},
      {"within the tolerance", {100, 0}, {50, 200}, ParDC{0, 51}, 150, 200},
      {"typed closing only, credit", {100, 0}, {0, 0}, ParDC{0, 40}, 0, 40},
      {"typed closing only, debit", {0, 0}, {0, 0}, ParDC{75, 0}, 75, 0},
      {"difference on the debit side", {100, 0}, {10, 0}, ParDC{200, 0}, 200, 0},
      {"difference on the credit side", {100, 0}, {10, 0}, ParDC{0, 5}, 110, 115},
  };
  for (const Caso& caso : casos) {
    const Balancete b = Balancete::from_balancete_analitico(
        {analitica("2111", "M", caso.abertura, caso.movimento, caso.fecho)});
    ASSERT_EQ(b.contas().size(), 1u) << caso.nome;
    EXPECT_DOUBLE_EQ(b.contas()[0].debito, caso.debito) << caso.nome;
    EXPECT_DOUBLE_EQ(b.contas()[0].credito, caso.credito) << caso.nome;
  }
}

TEST(Balancete, DoBalanceteAnaliticoSoContasDeMovimento) {
  const Balancete b = Balancete::from_balancete_analitico({
      analitica("21", "A", {100, 0}, {50, 200}),
      analitica("2111", "M", {100, 0}, {50, 200}),
      analitica("12", "M", {0, 0}, {10, 3}),
  });
  // Only type M rows become accounts, sorted by code, and movimentos_por_conta holds just their
  // movement pairs.
  ASSERT_EQ(b.contas().size(), 2u);
  EXPECT_EQ(b.contas()[0].numero, "12");
  EXPECT_EQ(b.contas()[1].descricao, "Conta 2111");
  const ParesPorConta esperado = {{"12", {10, 3}}, {"2111", {50, 200}}};
  EXPECT_EQ(b.movimentos_por_conta(), esperado);
}

TEST(Balancete, LadosDeCadaNatureza) {
  // Only the exact letters D and C select a single column; anything else, lowercase included,
  // keeps both.
  EXPECT_EQ(columns_for_dc("D"), std::pair(true, false));
  EXPECT_EQ(columns_for_dc("C"), std::pair(false, true));
  EXPECT_EQ(columns_for_dc(""), std::pair(true, true));
  EXPECT_EQ(columns_for_dc("d"), std::pair(true, true));
}

TEST(Balancete, AgregadoresIgnoramOsDetalhesJaContidos) {
  const PlanoSnc p = plano(
      "Codigo;Descricao;DC\n7;R;\n79;J;\n791;Juros;C\n7915;Fin;C\n798;Outros;C\nDNA79;DNA;\n"
      "62;FSE;\n622;Serv;\n6221;Trab;D\nDNA62;DNA;\n");
  // In this chart, the expected aggregators are exactly the non-DNA rows with an empty nature
  // column.
  EXPECT_EQ(codigos_agregadores(p), (ConjuntoCodigos{"62", "622", "7", "79"}))
      << "791 stays terminal although 7915 lies under it";
}

// Customers netted first, then summed by the row's nature.
TEST(Balancete, RollUpPelaNaturezaDaLinha) {
  struct Caso {
    const char* dc;
    double debito, credito;
  };
  // 2111 nets to 500 debit and 2112 to 200 credit. An empty nature keeps both sides. D gives 500 -
  // 200 = 300 debit, and C gives 200 - 500 = -300 credit, left negative.
  const Caso casos[] = {{"", 500, 200}, {"D", 300, 0}, {"C", 0, -300}};
  const Balancete b = Balancete::from_rows({{"2111", "A", 700, 200}, {"2112", "B", 100, 300}});
  for (const Caso& caso : casos) {
    const PlanoSnc p = plano(std::string("Codigo;Descricao;DC\n21;Clientes;") + caso.dc + "\n");
    const auto f = figuras(get_balancete_01(b, p));
    EXPECT_DOUBLE_EQ(f.at("21").first, caso.debito) << "nature '" << caso.dc << "'";
    EXPECT_DOUBLE_EQ(f.at("21").second, caso.credito) << "nature '" << caso.dc << "'";
  }
}

TEST(Balancete, ResiduaisDNA) {
  const PlanoSnc p = plano(
      "Codigo;Descricao;DC\n"
      "7;Rendimentos;\n79;Juros;\n791;Juros obtidos;C\n7915;De financiamentos;C\n798;Outros;C\nDNA79;DNA;D\n"
      "DNA44;Sem base;\n"
      "21;Clientes;\n211;C/c;\nDNA21;DNA;\n");
  const Balancete b = Balancete::from_rows({
      {"7915", "", 0, 100},
      {"7999", "", 0, 50},
      {"4411", "", 30, 0},  // under DNA44, whose base is no chart row
      {"2111", "", 10, 0},
      {"2181", "", 0, 25.5},
      {"2189", "", 40, 0},
  });
  const auto f = figuras(get_balancete_01(b, p));
  struct Caso {
    const char* codigo;
    double debito, credito;
  };
  // 79 takes 7915 and 7999 for 150 credit. 7999 falls under no detail row of 79, so its 50 also
  // lands in DNA79. 21 gathers 10 + 40 debit and 25.5 credit; 211 holds only 2111, and 2181 and
  // 2189 fall to DNA21.
  const Caso casos[] = {
      {"79", 0, 150},    {"791", 0, 100}, {"7915", 0, 100},
      {"DNA79", 0, 50},  // one side, whatever its nature column says
      {"DNA44", 0, 0},   {"21", 50, 25.5}, {"211", 10, 0},
      {"DNA21", 14.5, 0},  // 40 - 25.5 netted onto one side
  };
  for (const Caso& caso : casos) {
    EXPECT_DOUBLE_EQ(f.at(caso.codigo).first, caso.debito) << caso.codigo;
    EXPECT_DOUBLE_EQ(f.at(caso.codigo).second, caso.credito) << caso.codigo;
  }
}

TEST(Balancete, CabecalhoELinhasDoPlano) {
  // The header loses the byte-order mark, the quotes and the surrounding spaces. The short row is
  // padded with empty cells, and the blank line is dropped.
  const PlanoSnc p = plano("\xEF\xBB\xBF\"Codigo\" ; Descricao ;DC;Extra\n11;Caixa;D;x\n12;Depósitos\n\n");
  EXPECT_EQ(p.colunas, (std::vector<std::string>{"Codigo", "Descricao", "DC", "Extra"}));
  const BalanceteSnc snc = get_balancete_01(Balancete::from_rows({{"111", "", 5, 1}}), p);
  EXPECT_EQ(snc.header, (std::vector<std::string>{"Codigo", "Descricao", "DC", "Extra", "Debit", "Credit"}));
  ASSERT_EQ(snc.rows.size(), 2u);
  // 111 falls under 11, whose nature D nets 5 debit and 1 credit to 4 debit.
  EXPECT_EQ(snc.rows[0], (std::vector<ValorSnc>{"11", "Caixa", "D", "x", 4.0, 0.0}));
  EXPECT_EQ(snc.rows[1], (std::vector<ValorSnc>{"12", "Depósitos", "", "", 0.0, 0.0}));
  EXPECT_THROW(snc.coluna("Saldo"), std::out_of_range);
}

TEST(Balancete, PlanoDoPrograma) {
  const PlanoSnc& p = load_accounts_chart();
  // Both calls must return the same object.
  EXPECT_EQ(&p, &load_accounts_chart()) << "read once and shared";
  EXPECT_EQ(p.colunas, (std::vector<std::string>{"Codigo", "Descricao", "DC"}));
  // The program's own chart has 452 rows. The no-argument codigos_agregadores must include 79 but
  // not 791 or DNA79, as in the small chart above.
  EXPECT_EQ(p.linhas.size(), 452u);
  EXPECT_TRUE(codigos_agregadores().contains("79"));
  EXPECT_FALSE(codigos_agregadores().contains("791"));
  EXPECT_FALSE(codigos_agregadores().contains("DNA79"));
}

}  // namespace
