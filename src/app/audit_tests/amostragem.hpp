#pragma once

// Monetary-unit sampling: how many euros to sample so that a rubric misstated by the tolerable
// amount would show more exceptions than planned (an exact hypergeometric search, no statistics
// library), the interval, the items as large as the interval, and a systematic selection from one
// random start. Pure computation.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvalis::amostragem {

inline constexpr std::uint32_t MAX_DIMENSAO_AMOSTRA = 20000;

// A uniform source in [0, 1): one number per selection, so that a draw replays from its seed.
class FonteAleatoria {
 public:
  virtual ~FonteAleatoria() = default;
  virtual double proximo() = 0;
};

// std::mt19937_64 with the top 53 bits of each word as the fraction: the same numbers with any
// standard library (its real distributions are not specified bit for bit).
class Mt19937Aleatorio : public FonteAleatoria {
 public:
  explicit Mt19937Aleatorio(std::uint64_t semente) : _gerador(semente) {}
  double proximo() override { return static_cast<double>(_gerador() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 _gerador;
};

// Items in the order their monetary units are laid end to end: (key, positive euro amount).
using Valores = std::vector<std::pair<std::uint32_t, double>>;

struct SelecaoSistematica {
  double inicio = 0;                 // in [0, interval)
  std::vector<std::uint32_t> chaves;  // each once, in the items' order
};

double _log_binomial(double n, double k);
double _cauda_inferior(double prob_zero, std::int64_t x, std::int64_t N, std::int64_t K, std::int64_t n,
                       std::optional<double> corte = std::nullopt);

// P(X <= x) for X hypergeometric: `amostra` units drawn from `populacao`, `marcados` of them marked.
double hipergeometrica_cdf(std::int64_t x, std::int64_t populacao, std::int64_t marcados, std::int64_t amostra);

// The smallest sample, in euros, that meets the confidence. ErroDeDados on bad arguments;
// ConfiancaExigeTotalidade when only the whole rubric would do.
std::uint32_t dimensao_amostra(double populacao, double erro_tolerado, double nivel_confianca,
                               double falhas_esperadas);

double intervalo_amostragem(double populacao, std::int64_t dimensao);

// The keys whose amount is at least the interval.
std::vector<std::uint32_t> itens_chave(const Valores& valores, double intervalo);

SelecaoSistematica selecionar(const Valores& valores, double intervalo, FonteAleatoria& aleatorio);

}  // namespace corvalis::amostragem
