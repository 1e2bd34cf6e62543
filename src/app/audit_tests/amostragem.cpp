#include "app/audit_tests/amostragem.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/erros.hpp"

namespace corvalis::amostragem {

double _log_binomial(double n, double k) {
  if (k < 0 || k > n) return -std::numeric_limits<double>::infinity();
  return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
}

double _cauda_inferior(double prob_zero, std::int64_t x, std::int64_t N, std::int64_t K, std::int64_t n,
                       std::optional<double> corte) {
  double termo = prob_zero;
  double total = termo;
  for (std::int64_t k = 0; k < x; ++k) {
    // Every later term is non-negative: past the cut-off the caller has its answer.
    if (corte && total > *corte) return total;
    termo = termo * static_cast<double>(K - k) * static_cast<double>(n - k) /
            (static_cast<double>(k + 1) * static_cast<double>(N - K - n + k + 1));
    total += termo;
  }
  return std::min(total, 1.0);
}

double hipergeometrica_cdf(std::int64_t x, std::int64_t N, std::int64_t K, std::int64_t n) {
  const std::int64_t menor = std::max<std::int64_t>(0, n - (N - K));
  const std::int64_t maior = std::min(n, K);
  if (x < menor) return 0.0;
  if (x >= maior) return 1.0;
  if (menor == 0) {
    double p0 = 1.0;
    for (std::int64_t i = 0; i < n; ++i) p0 *= static_cast<double>(N - K - i) / static_cast<double>(N - i);
    return _cauda_inferior(p0, x, N, K, n);
  }
  double soma = 0.0;
  const double total = _log_binomial(static_cast<double>(N), static_cast<double>(n));
  for (std::int64_t k = menor; k <= x; ++k) {
    soma += std::exp(_log_binomial(static_cast<double>(K), static_cast<double>(k)) +
                     _log_binomial(static_cast<double>(N - K), static_cast<double>(n - k)) - total);
  }
  return std::min(soma, 1.0);
}

std::uint32_t dimensao_amostra(double populacao, double erro_tolerado, double nivel_confianca,
                               double falhas_esperadas) {
  if (!(nivel_confianca > 0 && nivel_confianca < 1)) throw ErroDeDados("O nível de confiança tem de estar entre 0 e 1.");
  if (!std::isfinite(falhas_esperadas) || falhas_esperadas < 0 || std::trunc(falhas_esperadas) != falhas_esperadas) {
    throw ErroDeDados("O número de falhas esperadas tem de ser um número inteiro, zero ou positivo.");
  }
  if (!std::isfinite(populacao)) throw ErroDeDados("A dimensão da população tem de ser um valor positivo.");
  if (!std::isfinite(erro_tolerado) || erro_tolerado < 0) throw ErroDeDados("O erro tolerado não pode ser negativo.");
  // To the nearest euro, ties to even (the default rounding mode).
  const double n_euros = std::nearbyint(populacao);
  const double k_euros = std::nearbyint(erro_tolerado);
  if (n_euros <= 0) throw ErroDeDados("A dimensão da população tem de ser um valor positivo.");
  if (k_euros > n_euros) {
    throw ErroDeDados(
        "O erro tolerado é superior à dimensão da população, pelo que não é possível gerar uma amostra por "
        "procedimentos estatísticos.");
  }
  const auto N = static_cast<std::int64_t>(n_euros);
  const auto K = static_cast<std::int64_t>(k_euros);
  const auto x = static_cast<std::int64_t>(std::min(falhas_esperadas, 9.0e18));
  const double risco = 1.0 - nivel_confianca;
  const std::int64_t limite = std::min<std::int64_t>(MAX_DIMENSAO_AMOSTRA, N);
  double p0 = 1.0;
  for (std::int64_t d = 0; d <= limite; ++d) {
    if (d > 0) p0 = p0 * static_cast<double>(N - K - (d - 1)) / static_cast<double>(N - (d - 1));
    double p;
    if (d <= N - K) {
      if (p0 == 0.0) {
        throw ErroDeDados("O número de falhas esperadas é demasiado elevado para calcular a dimensão da amostra.");
      }
      p = _cauda_inferior(p0, x, N, K, d, risco);
    } else {
      p = hipergeometrica_cdf(x, N, K, d);
    }
    if (p <= risco) return static_cast<std::uint32_t>(d);
  }
  throw ConfiancaExigeTotalidade(
      "O nível de confiança pretendido só é atingível analisando a totalidade dos valores da rúbrica - não há uma "
      "amostra estatística mais pequena. Teste a rúbrica a 100%.");
}

double intervalo_amostragem(double populacao, std::int64_t dimensao) {
  if (dimensao <= 0) throw ErroDeValor("A dimensão da amostra tem de ser positiva.");
  return populacao / static_cast<double>(dimensao);
}

std::vector<std::uint32_t> itens_chave(const Valores& valores, double intervalo) {
  std::vector<std::uint32_t> chaves;
  for (const auto& [chave, valor] : valores) {
    if (valor >= intervalo) chaves.push_back(chave);
  }
  return chaves;
}

SelecaoSistematica selecionar(const Valores& valores, double intervalo, FonteAleatoria& aleatorio) {
  if (!(intervalo > 0)) throw ErroDeValor("O intervalo de amostragem tem de ser positivo.");
  double total = 0.0;
  for (const auto& item : valores) total += item.second;
  SelecaoSistematica s;
  s.inicio = aleatorio.proximo() * intervalo;
  double ponto = s.inicio;
  double acumulado = 0.0;
  for (const auto& [chave, valor] : valores) {
    acumulado += valor;
    // Points are added up one interval at a time, never multiplied: the same sums on any machine.
    while (ponto < total && ponto < acumulado) {
      if (s.chaves.empty() || s.chaves.back() != chave) s.chaves.push_back(chave);
      ponto += intervalo;
    }
    if (!(ponto < total)) break;
  }
  return s;
}

}  // namespace corvalis::amostragem
