// corvalis-saft balancete, snc, balanco and dr on a generated SAF-T: the same figures as the
// library computes, in the CSV layout each command promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/numeros.hpp"

namespace {

std::vector<std::vector<std::string>> registos(const std::string& csv) {
  std::istringstream entrada(csv);
  LeitorCsv leitor(entrada);
  std::vector<std::vector<std::string>> resultado;
  while (auto registo = leitor.proximo()) resultado.push_back(std::move(*registo));
  return resultado;
}

class ComandosBalancete : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta = new apoio::PastaTemporaria;
    saft = (pasta->caminho() / "gerado.xml").string();
    const auto gerado =
        apoio::executar_ferramenta(pasta->caminho(), "gerar_saft", "--linhas 1500 --semente 3 '" + saft + "'");
    ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  }
  static void TearDownTestSuite() { delete pasta; }

  apoio::Execucao executar(const std::string& comando) {
    return apoio::executar_ferramenta(pasta->caminho(), "corvalis-saft", comando + " '" + saft + "'");
  }

  static inline apoio::PastaTemporaria* pasta = nullptr;
  static inline std::string saft;
};

// "-?digits.dd": a decimal point and exactly two decimals.
bool em_centimos(std::string_view texto) {
  if (texto.starts_with('-')) texto.remove_prefix(1);
  const std::size_t ponto = texto.find('.');
  if (ponto == 0 || ponto == std::string_view::npos || texto.size() != ponto + 3) return false;
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

TEST_F(ComandosBalancete, BalancetePorConta) {
  const auto execucao = executar("balancete");
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  const auto linhas = registos(execucao.saida);
  const Balancete balancete = Balancete::from_saft(saft);
  ASSERT_EQ(linhas.size(), balancete.contas().size() + 1);
  EXPECT_EQ(linhas[0], (std::vector<std::string>{"numero", "descricao", "debito", "credito", "saldo"}));
  for (std::size_t i = 0; i < balancete.contas().size(); ++i) {
    const Conta& conta = balancete.contas()[i];
    const auto& linha = linhas[i + 1];
    ASSERT_EQ(linha.size(), 5u) << conta.numero;
    EXPECT_EQ(linha[0], conta.numero);
    EXPECT_EQ(linha[1], conta.descricao);
    const double esperados[] = {conta.debito, conta.credito, conta.saldo()};
    for (std::size_t c = 2; c < 5; ++c) {
      EXPECT_TRUE(em_centimos(linha[c])) << linha[c];
      EXPECT_EQ(centimos(ler_montante_csv(linha[c]).value_or(1e300)), centimos(esperados[c - 2])) << conta.numero;
    }
  }
}

TEST_F(ComandosBalancete, AgregadoNoPlanoSnc) {
  const auto execucao = executar("snc");
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  const auto linhas = registos(execucao.saida);
  const BalanceteSnc snc = get_balancete_01(saft);
  ASSERT_EQ(linhas.size(), snc.rows.size() + 1);
  EXPECT_EQ(linhas[0], (std::vector<std::string>{"Codigo", "Descricao", "DC", "Debit", "Credit"}));
  for (std::size_t i = 0; i < snc.rows.size(); ++i) {
    const auto& linha = linhas[i + 1];
    ASSERT_EQ(linha.size(), 5u);
    EXPECT_EQ(linha[0], std::get<std::string>(snc.rows[i][0]));
    for (std::size_t c = 3; c < 5; ++c) {
      EXPECT_TRUE(em_centimos(linha[c])) << linha[c];
      EXPECT_EQ(centimos(ler_montante_csv(linha[c]).value_or(1e300)), centimos(std::get<double>(snc.rows[i][c])))
          << linha[0];
    }
  }
}

TEST_F(ComandosBalancete, DemonstracoesComoOCsvQueEscrevem) {
  const BalanceteSnc snc = get_balancete_01(saft);
  std::ostringstream balanco, dr;
  Balanco(saft, snc).write_to_csv(balanco);
  DemonstracaoResultados(saft, snc).write_to_csv(dr);
  struct Caso {
    const char* comando;
    std::string esperado;
  };
  for (const Caso& caso : {Caso{"balanco", balanco.str()}, Caso{"dr", dr.str()}}) {
    const auto execucao = executar(caso.comando);
    EXPECT_EQ(execucao.estado, 0) << caso.comando << execucao.erros;
    EXPECT_EQ(execucao.saida, caso.esperado) << caso.comando;
    EXPECT_FALSE(execucao.saida.empty()) << caso.comando;
  }
}

TEST_F(ComandosBalancete, ErrosDaLinhaDeComando) {
  struct Caso {
    const char* argumentos;
    int estado;
  };
  const Caso casos[] = {{"balancete", 2}, {"snc a b", 2}, {"dr '/nao/existe.xml'", 1}};
  for (const Caso& caso : casos) {
    const auto execucao = apoio::executar_ferramenta(pasta->caminho(), "corvalis-saft", caso.argumentos);
    EXPECT_EQ(execucao.estado, caso.estado) << caso.argumentos;
    EXPECT_TRUE(execucao.saida.empty()) << caso.argumentos;
  }
}

}  // namespace
