// Monetary-unit sampling: the worked sizes, the published tables, an independent hypergeometric
// search, the errors in their order, and the systematic selection.
#include "app/audit_tests/amostragem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/erros.hpp"

using namespace corvalis;
using namespace corvalis::amostragem;

namespace {

// populacao and tolerado are money amounts, confianca is a fraction, falhas is the expected number
// of misstatements, and dimensao is the expected sample size.
struct Caso {
  double populacao, tolerado, confianca, falhas;
  std::uint32_t dimensao;
};

// Under the hypergeometric model the scipy check uses, the case of 100, 10, 95 % and no failures
// works like this. No hit in 24 draws has probability about 0.055, above the 5 % risk. In 25 draws
// it is about 0.048, so 25 is the first size that fits. With tolerable equal to population, one
// unit already holds a misstatement, so size 1 works.
TEST(Amostragem, DimensoesCalculadas) {
  const Caso casos[] = {
      {1'000'000, 50'000, 0.95, 0, 59}, {1'000'000, 50'000, 0.95, 1, 93}, {1'000'000, 50'000, 0.95, 2, 124},
      {1'000'000, 50'000, 0.90, 0, 45}, {100'000, 10'000, 0.95, 0, 29},   {100, 10, 0.95, 0, 25},
      {500'000, 5'000, 0.95, 0, 298},   {100, 100, 0.95, 0, 1},           {100, 100, 0.95, 3, 4},
      {100, 10, 0.95, 9, 100},  // only the whole population sees more than nine of ten
      {2.5, 2.5, 0.95, 0, 1},   // 2.5 euros are 2 units (ties to even), and so is the tolerable error
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(dimensao_amostra(c.populacao, c.tolerado, c.confianca, c.falhas), c.dimensao)
        << c.populacao << " " << c.tolerado << " " << c.confianca << " " << c.falhas;
  }
}

// AICPA Audit Guide "Audit Sampling" (2017), Appendix A, tables A-1 (5 % risk) and A-2 (10 %),
// for a population of 1 000 000 and tolerable = rate x population, by expected deviations.
TEST(Amostragem, TabelasDoGuiaAicpa) {
  struct Linha {
    double confianca, taxa;
    // Index k of por_desvios is the number of expected deviations passed as falhas.
    std::vector<std::uint32_t> por_desvios;
  };
  const Linha tabela[] = {
      {0.95, 0.05, {59, 93, 124, 153, 181}}, {0.95, 0.10, {29, 46, 61}}, {0.95, 0.02, {149, 236}},
      {0.90, 0.05, {45, 77, 105}},           {0.90, 0.10, {22, 38}},
  };
  for (const Linha& l : tabela) {
    for (std::size_t k = 0; k < l.por_desvios.size(); ++k) {
      EXPECT_EQ(dimensao_amostra(1'000'000, l.taxa * 1'000'000, l.confianca, static_cast<double>(k)), l.por_desvios[k])
          << l.confianca << " " << l.taxa << " " << k;
    }
  }
}

// Each row carries several bad inputs and expects the first failing check's message. The checks
// run in this order: confidence, expected failures, population, tolerable error, tolerable above
// population, too many expected failures. A population of 0.4 fails as non-positive because it
// rounds to zero units.
TEST(Amostragem, ErrosPelaOrdem) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Erro {
    double populacao, tolerado, confianca, falhas;
    const char* mensagem;
  };
  const Erro casos[] = {
      {nan, -1, 1.0, -1, "O nível de confiança tem de estar entre 0 e 1."},
      {100, 10, 0.0, 0, "O nível de confiança tem de estar entre 0 e 1."},
      {100, 10, nan, 0, "O nível de confiança tem de estar entre 0 e 1."},
      {nan, 10, 0.95, 1.5, "O número de falhas esperadas tem de ser um número inteiro, zero ou positivo."},
      {100, 10, 0.95, -1, "O número de falhas esperadas tem de ser um número inteiro, zero ou positivo."},
      {inf, -1, 0.95, 0, "A dimensão da população tem de ser um valor positivo."},
      {100, -1, 0.95, 0, "O erro tolerado não pode ser negativo."},
      {0.4, 0, 0.95, 0, "A dimensão da população tem de ser um valor positivo."},
      {100, 101, 0.95, 0,
       "O erro tolerado é superior à dimensão da população, pelo que não é possível gerar uma amostra por procedimentos "
       "estatísticos."},
      {20'000, 10'000, 0.95, 10'000, "O número de falhas esperadas é demasiado elevado para calcular a dimensão da amostra."},
      {1'000'000, 500'000, 0.95, 600'000,
       "O número de falhas esperadas é demasiado elevado para calcular a dimensão da amostra."},
  };
  for (const Erro& c : casos) {
    try {
      dimensao_amostra(c.populacao, c.tolerado, c.confianca, c.falhas);
      ADD_FAILURE() << c.mensagem;
    } catch (const ErroDeDados& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
  // Each case ends in ConfiancaExigeTotalidade. Ten expected failures on a tolerable ten leave no
  // margin. A tolerable error of 0.4 rounds to zero units, so no partial sample can show it.
  for (const Caso& totalidade : {Caso{100, 10, 0.95, 10, 0}, Caso{1e9, 1e5, 0.95, 0, 0}, Caso{1000, 0.4, 0.95, 0, 0}}) {
    EXPECT_THROW(dimensao_amostra(totalidade.populacao, totalidade.tolerado, totalidade.confianca, totalidade.falhas),
                 ConfiancaExigeTotalidade)
        << totalidade.populacao << " " << totalidade.tolerado << " " << totalidade.falhas;
  }
  // A zero interval is refused, both in intervalo_amostragem and in selecionar.
  EXPECT_THROW(intervalo_amostragem(100, 0), ErroDeValor);
  Mt19937Aleatorio a(1);
  EXPECT_THROW(selecionar({{1, 10}}, 0, a), ErroDeValor);
}

TEST(Amostragem, HipergeometricaNosExtremos) {
  // A negative count gives 0. A count of at least the number of draws gives 1.
  EXPECT_EQ(hipergeometrica_cdf(-1, 100, 10, 5), 0.0);
  EXPECT_EQ(hipergeometrica_cdf(5, 100, 10, 5), 1.0);
  // With 8 of 10 units marked, any five draws contain at least three marked units.
  EXPECT_EQ(hipergeometrica_cdf(1, 10, 8, 5), 0.0) << "at least three marked units in any five of ten";
  EXPECT_NEAR(hipergeometrica_cdf(3, 10, 8, 5), 56.0 / 252.0, 1e-12) << "C(8,3)C(2,2)/C(10,5)";
  // Matches C(90,5)/C(100,5), the chance that five draws from 100 miss all ten marked units.
  EXPECT_NEAR(hipergeometrica_cdf(0, 100, 10, 5), 0.5837523, 1e-7);
}

// Sizes against scipy.stats.hypergeom on a grid (half euros, 80 % to 99 %, 0 to 10 expected).
TEST(Amostragem, DimensoesIguaisAoScipy) {
  apoio::PastaTemporaria pasta;
  // The test is skipped when python3 cannot import scipy, so it adds no failure on machines
  // without it.
  if (apoio::correr("/usr/bin/python3 -c 'import scipy.stats'", pasta / "scipy.txt").estado != 0) {
    GTEST_SKIP() << "python3-scipy not installed";
  }
  std::vector<Caso> casos;
  // Includes half-euro populations, so the rounding to whole units is exercised.
  for (const double populacao : {100.0, 100.5, 2'500.0, 12'345.5, 1'000'000.0, 25'000'000.0}) {
    for (const double taxa : {0.005, 0.05, 0.2, 1.0}) {
      for (const double falhas : {0.0, 1.0, 3.0, 10.0}) {
        for (const double confianca : {0.80, 0.90, 0.95, 0.99}) casos.push_back({populacao, populacao * taxa, confianca, falhas, 0});
      }
    }
  }
  std::ofstream entrada(pasta / "casos.txt");
  // 17 significant digits let each double read back exactly in Python.
  entrada.precision(17);
  for (const Caso& c : casos) entrada << c.populacao << " " << c.tolerado << " " << c.confianca << " " << c.falhas << "\n";
  entrada.close();
  // The script rounds amounts to whole units with Python's round, where ties go to even. It treats
  // no marked units or no draws as a tail of 1. For each case it prints the size found plus the
  // tail at size−1 and at size, next to the risk, for the tie check below.
  std::ofstream(pasta / "hyper.py")
      << "import sys\nfrom scipy.stats import hypergeom\n"
         "for linha in open(sys.argv[1]):\n"
         "    p, t, c, f = (float(v) for v in linha.split())\n"
         "    N, K, x, risco = round(p), round(t), int(f), 1 - c\n"
         "    cdf = lambda n: float(hypergeom.cdf(x, N, K, n)) if K > 0 and n > 0 else 1.0\n"
         "    lo, hi = 0, min(20000, N)\n"
         "    if cdf(hi) > risco:\n"
         "        print('totalidade'); continue\n"
         // The tail only falls as the sample grows: the first size at or below the risk, by halving.
         "    while lo < hi:\n"
         "        m = (lo + hi) // 2\n"
         "        if cdf(m) <= risco: hi = m\n"
         "        else: lo = m + 1\n"
         "    print(lo, repr(cdf(lo - 1)), repr(cdf(lo)), repr(risco))\n";
  const apoio::Execucao py = apoio::correr(
      "/usr/bin/python3 '" + (pasta / "hyper.py").string() + "' '" + (pasta / "casos.txt").string() + "'", pasta / "py.txt");
  ASSERT_EQ(py.estado, 0) << py.saida;
  std::istringstream respostas(py.saida);
  std::size_t comparados = 0;
  for (const Caso& c : casos) {
    std::string linha;
    ASSERT_TRUE(std::getline(respostas, linha));
    SCOPED_TRACE(std::to_string(c.populacao) + " " + std::to_string(c.tolerado) + " " + std::to_string(c.confianca) + " " +
                 std::to_string(c.falhas) + ": scipy " + linha);
    if (linha == "totalidade") {
      EXPECT_THROW(dimensao_amostra(c.populacao, c.tolerado, c.confianca, c.falhas), ConfiancaExigeTotalidade);
      continue;
    }
    std::istringstream campos(linha);
    long s;
    double antes, em, risco;
    // Fields are the scipy size, the tail one below that size, the tail at that size, and the
    // risk.
    campos >> s >> antes >> em >> risco;
    const long d = dimensao_amostra(c.populacao, c.tolerado, c.confianca, c.falhas);
    // An exact tie with the risk may fall either way in floating point.
    const bool empate = (d == s - 1 && std::fabs(antes - risco) < 1e-12) || (d == s + 1 && std::fabs(em - risco) < 1e-12);
    EXPECT_TRUE(d == s || empate) << "ours " << d;
    ++comparados;
  }
  // Requires that most grid cases produce a size, so a grid that falls almost entirely into the
  // whole-population case fails.
  EXPECT_GT(comparados, casos.size() / 2);
}

// A source that gives the numbers it was told.
struct Fixo : FonteAleatoria {
  double valor;
  int pedidos = 0;
  explicit Fixo(double v) : valor(v) {}
  double proximo() override {
    ++pedidos;
    return valor;
  }
};

TEST(Amostragem, SelecaoSistematica) {
  // a = 100, b = 250, c = 50, d = 600, interval 200, start 50: points 50, 250, 450, 650, 850.
  Fixo f(0.25);
  // The start is the random number times the interval: 0.25 × 200 = 50. Item 3 covers 350 to 400
  // and catches no point.
  const SelecaoSistematica s = selecionar({{1, 100}, {2, 250}, {3, 50}, {4, 600}}, 200, f);
  EXPECT_EQ(s.inicio, 50.0);
  EXPECT_EQ(s.chaves, (std::vector<std::uint32_t>{1, 2, 4})) << "d catches three points, listed once";

  struct Caso {
    const char* nome;
    Valores valores;
    double intervalo, aleatorio;
    std::vector<std::uint32_t> chaves;
  };
  const Caso casos[] = {
      {"vazio", {}, 10, 0.5, {}},
      {"tudo a zero", {{1, 0}, {2, 0}}, 10, 0.5, {}},
      {"ponto no fim de um item: vai para o seguinte com valor", {{1, 10}, {2, 0}, {3, 10}}, 10, 0.0, {1, 3}},
      {"item a zero nunca sai", {{1, 0}, {2, 5}}, 5, 0.0, {2}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Fixo fonte(c.aleatorio);
    EXPECT_EQ(selecionar(c.valores, c.intervalo, fonte).chaves, c.chaves);
    EXPECT_EQ(fonte.pedidos, 1) << "one number per selection";
  }
  // Items at or above the interval are key items: 200 is one, 199.99 is not.
  EXPECT_EQ(itens_chave({{1, 199.99}, {2, 200}, {3, 500}}, 200), (std::vector<std::uint32_t>{2, 3}));

  // The same seed and order, the same keys; the source replays on any standard library.
  Valores muitos;
  // Values run from 1 to 101, so every item has positive weight.
  for (std::uint32_t i = 0; i < 500; ++i) muitos.push_back({i, 1.0 + (i * 37) % 101});
  Mt19937Aleatorio a(2024), b(2024);
  EXPECT_EQ(selecionar(muitos, 97.5, a).chaves, selecionar(muitos, 97.5, b).chaves);
  Mt19937Aleatorio c(5489);
  // Shifting right by 11 keeps the top 53 bits of the 64-bit word, and multiplying by 2^-53 maps
  // them into [0, 1).
  EXPECT_EQ(c.proximo(), static_cast<double>(14514284786278117030ULL >> 11) * 0x1.0p-53)
      << "the first word of mt19937_64 from its default seed";
}

}  // namespace
