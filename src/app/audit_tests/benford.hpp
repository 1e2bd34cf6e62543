#pragma once

// The first-digit (Benford) test of a rubric's amounts: how far the leading digits stray from
// log10(1 + 1/d), as the mean absolute deviation, and the conformity band it falls in. Pure
// computation: the caller streams the amounts and writes the result.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvalis::benford {

// log10(1 + 1/d) for d = 1 ... 9.
extern const std::array<double, 9> EXPECTED_PROPORTIONS;

inline constexpr std::string_view CONFORMIDADE_PROXIMA = "Conformidade próxima";
inline constexpr std::string_view CONFORMIDADE_ACEITAVEL = "Conformidade aceitável";
inline constexpr std::string_view CONFORMIDADE_MARGINAL = "Conformidade marginal";
inline constexpr std::string_view NAO_CONFORMIDADE = "Não conformidade";
inline constexpr std::string_view SEM_DADOS = "Sem dados";
inline constexpr std::size_t MINIMO_POPULACAO = 50;
inline constexpr std::string_view POPULACAO_INSUFICIENTE = "População insuficiente (n < 50)";

// Nigrini's first-digit MAD bands, each upper bound inside its band.
inline constexpr std::array<std::pair<double, std::string_view>, 3> _MAD_BANDS = {{
    {0.006, CONFORMIDADE_PROXIMA},
    {0.012, CONFORMIDADE_ACEITAVEL},
    {0.015, CONFORMIDADE_MARGINAL},
}};

// The verdict for a MAD (absent when nothing was counted) over `total` values.
std::string classificar(std::optional<double> mad, std::size_t total);

struct ResultadoBenford {
  std::size_t total = 0;
  std::array<std::size_t, 9> ocorrencias{};
  std::array<double, 9> proporcoes_esperadas = EXPECTED_PROPORTIONS;
  std::array<double, 9> proporcoes_observadas{};
  std::array<double, 9> desvios{};  // expected minus observed
  std::optional<double> mad;

  std::string classificacao() const { return classificar(mad, total); }
};

// The first significant digit of `valor` (1 to 9), read off its shortest round-trip decimal text so
// that no scaling by ten can misplace it; nothing for 0, infinities and NaN.
std::optional<int> leading_digit(double valor);

// Counts the amounts as they come; `resultado` gives the table at any point.
class Contagem {
 public:
  void acrescentar(double valor) {
    if (const auto d = leading_digit(valor)) ++_ocorrencias[static_cast<std::size_t>(*d - 1)];
  }
  ResultadoBenford resultado() const;

 private:
  std::array<std::size_t, 9> _ocorrencias{};
};

// The test over any sequence of amounts, read once.
template <class Valores>
ResultadoBenford run(const Valores& valores) {
  Contagem c;
  for (const double v : valores) c.acrescentar(v);
  return c.resultado();
}

}  // namespace corvalis::benford
