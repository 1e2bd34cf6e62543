// The first-digit test: digits off the shortest decimal text, the MAD and its bands, and a
// published example.
#include "app/audit_tests/benford.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace corvalis::benford;

namespace {

TEST(Benford, PrimeiroDigito) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    double valor;
    std::optional<int> digito;
  };
  const Caso casos[] = {
      {-812.40, 8}, {123.45, 1}, {0.0034, 3}, {1e-300, 1}, {1e-05, 1}, {0.1 + 0.2, 3},
      // The shortest text that reads back, not the literal: the smallest denormal is "5e-324", and
      // the double nearest 9.999999999999999e22 is "1e+23".
      {4.9e-324, 5}, {9.999999999999999e22, 1}, {0.0, std::nullopt}, {-0.0, std::nullopt}, {inf, std::nullopt},
      {-inf, std::nullopt}, {std::nan(""), std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(leading_digit(c.valor), c.digito) << c.valor;
}

TEST(Benford, Bandas) {
  struct Caso {
    std::optional<double> mad;
    std::size_t total;
    std::string_view veredicto;
  };
  const Caso casos[] = {
      {std::nullopt, 0, SEM_DADOS},
      {0.0, 49, POPULACAO_INSUFICIENTE},
      {0.5, 49, POPULACAO_INSUFICIENTE},
      {0.0, 50, CONFORMIDADE_PROXIMA},
      {0.006, 50, CONFORMIDADE_PROXIMA},
      {std::nextafter(0.006, 1.0), 50, CONFORMIDADE_ACEITAVEL},
      {0.012, 1000, CONFORMIDADE_ACEITAVEL},
      {0.015, 1000, CONFORMIDADE_MARGINAL},
      {std::nextafter(0.015, 1.0), 1000, NAO_CONFORMIDADE},
  };
  for (const Caso& c : casos) EXPECT_EQ(classificar(c.mad, c.total), c.veredicto) << c.mad.value_or(-1) << " " << c.total;
  EXPECT_EQ(POPULACAO_INSUFICIENTE, "População insuficiente (n < " + std::to_string(MINIMO_POPULACAO) + ")");
}

TEST(Benford, ContagensEDesvios) {
  // Nothing usable: zeros, infinities and NaN are left out.
  const ResultadoBenford vazio = run(std::vector<double>{0.0, std::numeric_limits<double>::infinity(), std::nan("")});
  EXPECT_EQ(vazio.total, 0u);
  EXPECT_FALSE(vazio.mad);
  EXPECT_EQ(vazio.classificacao(), SEM_DADOS);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(vazio.proporcoes_observadas[i], 0.0);
    EXPECT_EQ(vazio.desvios[i], EXPECTED_PROPORTIONS[i]);
  }

  // Fifty amounts all led by 1 (negatives by their absolute value).
  std::vector<double> uns(50, 1.5);
  uns[3] = -19.99;
  const ResultadoBenford r = run(uns);
  EXPECT_EQ(r.total, 50u);
  EXPECT_EQ(r.ocorrencias[0], 50u);
  EXPECT_NEAR(r.desvios[0], -0.699, 0.001);
  EXPECT_DOUBLE_EQ(r.desvios[8], EXPECTED_PROPORTIONS[8]);
  EXPECT_NEAR(*r.mad, 0.155, 0.001);
  EXPECT_EQ(r.classificacao(), NAO_CONFORMIDADE);
}

TEST(Benford, FibonacciAteMil) {
  // F(1) ... F(1000): the first digits of OEIS A008963, counted 301, 177, 125, 96, 80, 67, 56, 53, 45.
  std::vector<double> fib = {1, 1};
  while (fib.size() < 1000) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  const ResultadoBenford r = run(fib);
  EXPECT_EQ(r.ocorrencias, (std::array<std::size_t, 9>{301, 177, 125, 96, 80, 67, 56, 53, 45}));
  EXPECT_NEAR(*r.mad, 0.00082, 0.00001);
  EXPECT_EQ(r.classificacao(), CONFORMIDADE_PROXIMA);
}

}  // namespace
