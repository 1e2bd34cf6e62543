#include "app/audit_tests/benford.hpp"

#include <charconv>
#include <cmath>

namespace corvalis::benford {

const std::array<double, 9> EXPECTED_PROPORTIONS = [] {
  std::array<double, 9> p{};
  for (int d = 1; d <= 9; ++d) p[static_cast<std::size_t>(d - 1)] = std::log10(1.0 + 1.0 / d);
  return p;
}();

std::optional<int> leading_digit(double valor) {
  const double a = std::fabs(valor);
  if (!std::isfinite(a) || a == 0.0) return std::nullopt;
  char texto[32];
  const auto [fim, erro] = std::to_chars(texto, texto + sizeof texto, a);
  if (erro != std::errc()) return std::nullopt;
  // The mantissa's first non-zero digit comes before any exponent.
  for (const char* c = texto; c != fim; ++c) {
    if (*c >= '1' && *c <= '9') return *c - '0';
  }
  return std::nullopt;
}

ResultadoBenford Contagem::resultado() const {
  ResultadoBenford r;
  r.ocorrencias = _ocorrencias;
  for (const std::size_t n : _ocorrencias) r.total += n;
  double soma = 0.0;
  for (std::size_t i = 0; i < 9; ++i) {
    r.proporcoes_observadas[i] = r.total == 0 ? 0.0 : static_cast<double>(_ocorrencias[i]) / static_cast<double>(r.total);
    r.desvios[i] = r.proporcoes_esperadas[i] - r.proporcoes_observadas[i];
    soma += std::fabs(r.desvios[i]);
  }
  if (r.total > 0) r.mad = soma / 9.0;
  return r;
}

std::string classificar(std::optional<double> mad, std::size_t total) {
  if (!mad) return std::string(SEM_DADOS);
  if (total < MINIMO_POPULACAO) return std::string(POPULACAO_INSUFICIENTE);
  for (const auto& [limite, rotulo] : _MAD_BANDS) {
    if (*mad <= limite) return std::string(rotulo);
  }
  return std::string(NAO_CONFORMIDADE);
}

}  // namespace corvalis::benford
