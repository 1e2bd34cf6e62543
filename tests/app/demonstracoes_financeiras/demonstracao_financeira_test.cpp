/*
 * Checks how the statements turn a trial balance into line values: a JSON tree of line names,
 * whose leaves are account codes with optional sign and column prefixes, is walked over rows laid
 * out like get_balancete_01's output. Small fixed tables keep every expected value traceable by
 * hand, and a one-leaf tree isolates how a single leaf is read. Further tests cover missing codes
 * or columns, CSV output and its failure path, and the program's own trees.
 */
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "apoio/temporario.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/error.hpp"

using namespace corvalis;

namespace {

using Rubricas = std::vector<std::pair<std::string, double>>;

// A trial balance of (code, Debit, Credit) rows, laid out as get_balancete_01 lays it out.
BalanceteSnc tabela(std::initializer_list<std::tuple<const char*, double, double>> linhas) {
  BalanceteSnc snc;
  snc.header = {"Codigo", "Descricao", "DC", "Debit", "Credit"};
  for (const auto& [codigo, debito, credito] : linhas) {
    snc.rows.push_back({std::string(codigo), std::string("Conta ") + codigo, std::string(), debito, credito});
  }
  return snc;
}

// Each leaf form gets a distinct value: 221 has both columns (40, 300), DNA22 is a residual row
// (7, 3), and 62, 72 and 8121 feed the results tree.
const BalanceteSnc TABELA = tabela({
    {"11", 100, 0}, {"12", 50, 0}, {"221", 40, 300}, {"DNA22", 7, 3}, {"62", 500, 0}, {"72", 0, 800}, {"8121", 20, 0}});

const NoRubricas DR = arvore_de_json(R"({"Resultado líquido do período": {"Vendas": ["72"], "FSE": ["62"], "Imposto": ["8121"]}})");

double folha_do_balanco(const std::string& folha) {
  // A tree with the single line X makes the returned value that one leaf; DR is passed because the
  // RL_DR leaf draws on the results.
  return Balanco(TABELA, arvore_de_json(R"({"X": [")" + folha + R"("]})"), DR).get_line_value("X");
}

double folha_da_dr(const std::string& folha) {
  return DemonstracaoResultados(TABELA, arvore_de_json(R"({"X": [")" + folha + R"("]})")).get_line_value("X");
}

TEST(DemonstracaoFinanceira, PercursoDaArvore) {
  const DemonstracaoResultados dr(tabela({{"11", 0, 100}, {"12", 0, 50}}),
                                  arvore_de_json(R"({"A": {"A1": ["11"], "A2": ["12"]}, "B": [], "C": {"A1": [11]}})"));
  // Lines come out children first, then their parent, in tree order; the numeric leaf 11 reads as
  // code 11, an empty list gives 0, and results take credit minus debit.
  EXPECT_EQ(dr.rubricas(), (Rubricas{{"A1", 100}, {"A2", 50}, {"A", 150}, {"B", 0}, {"A1", 100}, {"C", 100}}));
  EXPECT_DOUBLE_EQ(dr.get_line_value("A1"), 200) << "a name used twice adds up";
  EXPECT_DOUBLE_EQ(dr.get_line_value("Z"), 0);
}

TEST(DemonstracaoFinanceira, FolhasDoBalanco) {
  struct Caso {
    const char* folha;
    double valor;
  };
  // A bare code is debit minus credit (221: 40 - 300 = -260), D keeps the debit, C the credit
  // negated, +C gives it positive, a leading - negates, and DNA rows read like any code.
  const Caso casos[] = {
      {"C221", -300}, {"+C221", 300}, {"-D221", -40},  {"D221", 40},   {"221", -260},
      {"DNA22", 4},   {"DDNA22", 7},  {"CDNA22", -3}, {"RL_DR", -280},  // 800 - 500 - 20, negated
  };
  for (const Caso& caso : casos) EXPECT_DOUBLE_EQ(folha_do_balanco(caso.folha), caso.valor) << caso.folha;
}

TEST(DemonstracaoFinanceira, FolhasDaDemonstracaoDeResultados) {
  struct Caso {
    const char* folha;
    double valor;
  };
  // 62 with debit 500 is 0 - 500; each - flips the sign again, and DNA22 gives 3 - 7 = -4.
  const Caso casos[] = {{"62", -500}, {"-62", 500}, {"--62", -500}, {"72", 800}, {"DNA22", -4}};
  for (const Caso& caso : casos) EXPECT_DOUBLE_EQ(folha_da_dr(caso.folha), caso.valor) << caso.folha;
}

TEST(DemonstracaoFinanceira, CodigoOuColunaEmFaltaEDefeitoDosRecursos) {
  try {
    folha_do_balanco("D4411");
    FAIL() << "a leaf naming no row was accepted";
  } catch (const std::out_of_range& erro) {
    EXPECT_NE(std::string(erro.what()).find("'4411'"), std::string::npos) << erro.what();
  }
  EXPECT_THROW(folha_da_dr("-9"), std::out_of_range);
  // Renaming one header cell at a time shows each of the three columns is found by name, and
  // construction fails when one is absent.
  for (const char* coluna : {"Codigo", "Debit", "Credit"}) {
    BalanceteSnc sem = TABELA;
    for (std::string& nome : sem.header) {
      if (nome == coluna) nome = "Outra";
    }
    EXPECT_THROW(DemonstracaoResultados(sem, DR), std::out_of_range) << coluna;
  }
}

std::string csv(const DemonstracaoFinanceira& demonstracao) {
  std::ostringstream saida;
  demonstracao.write_to_csv(saida);
  return saida.str();
}

TEST(DemonstracaoFinanceira, EscreveCsv) {
  const NoRubricas arvore = arvore_de_json(R"({"A, com vírgula": ["11"], "B \"aspas\"": ["12"], "C": ["221"]})");
  const Balanco balanco(tabela({{"11", 0, 1234.5}, {"12", 2.5, 0}, {"221", 0, 0.4}}), arvore, DR);
  // Rows print as name,integer with CRLF; a name with a comma or quote is quoted, inner quotes
  // doubled. The balance sheet prints -1234.5 as 1234 and 2.5 as 2; the results print -1235.5 as
  // -1236, 0.5 as 0 and -0.6 as -1.
  EXPECT_EQ(csv(balanco), "\"A, com vírgula\",1234\r\n\"B \"\"aspas\"\"\",2\r\nC,0\r\n");

  const DemonstracaoResultados dr(tabela({{"11", 1235.5, 0}, {"12", 0, 0.5}, {"221", 0.6, 0}}), arvore);
  EXPECT_EQ(csv(dr), "\"A, com vírgula\",-1236\r\n\"B \"\"aspas\"\"\",0\r\nC,-1\r\n");

  apoio::PastaTemporaria pasta;
  const std::string ficheiro = (pasta.caminho() / "dr.csv").string();
  const auto lido = [&] {
    std::ifstream entrada(ficheiro, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
  };
  dr.write_to_csv(ficheiro);
  EXPECT_EQ(lido(), csv(dr));

  // A write the disk refuses leaves the CSV before it whole, and nothing beside it.
  ooxml::set_flush_call([](const std::filesystem::path&, ooxml::FlushTarget) { return false; });
  // The hook stays set until reset, so it is cleared right after the failing write, before the
  // file is read back.
  EXPECT_THROW(balanco.write_to_csv(ficheiro), ooxml::Error);
  ooxml::set_flush_call(nullptr);
  EXPECT_EQ(lido(), csv(dr));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.caminho()), {}), 1);
}

TEST(DemonstracaoFinanceira, ArvoresDoPrograma) {
  const BalanceteSnc snc = get_balancete_01(Balancete::from_rows({{"711", "", 0, 1000}, {"62", "", 300, 0},
                                                                  {"1201", "", 1700, 0}, {"51", "", 0, 1000}}));
  // An empty path selects the program's own trees; 711 credit 1000 and 62 debit 300 give a net
  // result of 700.
  const DemonstracaoResultados dr("", snc);
  EXPECT_DOUBLE_EQ(dr.get_line_value("Vendas e serviços prestados"), 1000);
  EXPECT_DOUBLE_EQ(dr.get_line_value("Resultado líquido do período"), 700);
  const Balanco balanco("", snc);
  EXPECT_DOUBLE_EQ(balanco.get_line_value("Total do ACTIVO"), 1700);
  // Equity holds 51's credit 1000 plus the 700 result, negated, so it cancels the assets of 1700.
  EXPECT_DOUBLE_EQ(balanco.get_line_value("Total do CAPITAL PRÓPRIO"), -1700);
  EXPECT_DOUBLE_EQ(balanco.get_line_value("Total do PASSIVO"), 0);
}

}  // namespace
