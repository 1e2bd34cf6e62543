#include "app/numeros.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace corvalis {

namespace {

// Fixed-point text of the exact binary value, ties to even; locale independent.
std::string_view ponto_fixo(double valor, int casas, char (&buffer)[400]) {
  const auto resultado = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed, casas);
  return std::string_view(buffer, static_cast<std::size_t>(resultado.ptr - buffer));
}

}  // namespace

std::string format_number(double valor, int casas) {
  if (!std::isfinite(valor)) return "N/A";
  if (casas < 0) casas = 0;
  if (casas > 40) casas = 40;
  if (valor == 0.0) valor = 0.0;  // drops the sign of -0.0

  char buffer[400];
  std::string_view texto = ponto_fixo(valor, casas, buffer);

  std::string resultado;
  resultado.reserve(texto.size() + texto.size() / 3 + 1);
  if (!texto.empty() && texto.front() == '-') {
    resultado += '-';
    texto.remove_prefix(1);
  }
  const std::size_t ponto = texto.find('.');
  const std::string_view inteiro = texto.substr(0, ponto);
  for (std::size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) resultado += ' ';
    resultado += inteiro[i];
  }
  if (ponto != std::string_view::npos) {
    resultado += ',';
    resultado += texto.substr(ponto + 1);
  }
  return resultado;
}

double arredondar_centimos(double valor) {
  if (!std::isfinite(valor)) return valor;
  char buffer[400];
  const std::string_view texto = ponto_fixo(valor, 2, buffer);
  double arredondado = 0.0;
  std::from_chars(texto.data(), texto.data() + texto.size(), arredondado);
  return arredondado;
}

long long centimos(double valor) {
  // Below a billion the scaled value is off the exact one by under 2^-16 of a cent, so away from
  // half a cent it rounds as the text does; ledgers compare hundreds of thousands of amounts.
  if (std::fabs(valor) < 1e9) {
    const double escalado = valor * 100.0;
    const double abaixo = std::floor(escalado);
    const double fracao = escalado - abaixo;
    if (std::fabs(fracao - 0.5) > 0x1p-14) return static_cast<long long>(fracao < 0.5 ? abaixo : abaixo + 1.0);
  }
  return std::llround(arredondar_centimos(valor) * 100.0);
}

}  // namespace corvalis
