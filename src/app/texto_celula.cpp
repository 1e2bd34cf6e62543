#include "app/texto_celula.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <variant>

#include "ooxml/sheet_reader.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

std::string texto_de_data(const ooxml::DateTime& d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buffer;
}

// `data` is the cell's date when it holds a number shown as one.
std::string texto_do_valor(const ooxml::CellValue& valor, const std::optional<ooxml::DateTime>& data) {
  if (const auto* texto = std::get_if<std::string>(&valor)) return std::string(parsing::trim(*texto));
  if (const auto* numero = std::get_if<double>(&valor)) return data ? texto_de_data(*data) : texto_de_numero(*numero);
  if (const auto* logico = std::get_if<bool>(&valor)) return *logico ? "TRUE" : "FALSE";
  if (const auto* erro = std::get_if<ooxml::CellError>(&valor)) return erro->code;
  return {};
}

std::optional<double> montante_do_valor(const ooxml::CellValue& valor, bool e_data, std::string& erro) {
  if (std::holds_alternative<std::monostate>(valor)) return 0.0;
  if (const auto* numero = std::get_if<double>(&valor)) {
    if (!e_data) return *numero;
    erro = "uma data não é um montante";
    return std::nullopt;
  }
  if (const auto* logico = std::get_if<bool>(&valor)) return *logico ? 1.0 : 0.0;
  if (const auto* texto = std::get_if<std::string>(&valor)) {
    const std::string_view limpo = parsing::trim(*texto);
    if (limpo.empty()) return 0.0;
    double resultado = 0.0;
    const char* inicio = limpo.data() + (limpo.front() == '+' ? 1 : 0);
    const char* fim = limpo.data() + limpo.size();
    const auto [ptr, falha] = std::from_chars(inicio, fim, resultado);
    if (falha == std::errc() && ptr == fim && std::isfinite(resultado)) return resultado;
    erro = "não é um número: '" + std::string(limpo) + "'";
    return std::nullopt;
  }
  erro = "erro na célula: " + std::get<ooxml::CellError>(valor).code;
  return std::nullopt;
}

}  // namespace

std::string texto_de_numero(double valor) {
  char buffer[64];
  const bool inteiro = std::isfinite(valor) && std::trunc(valor) == valor && std::fabs(valor) < 1e18;
  const auto fim = inteiro ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(valor)).ptr
                           : std::to_chars(buffer, buffer + sizeof buffer, valor).ptr;
  return std::string(buffer, fim);
}

std::string texto_da_celula(const ooxml::SheetReader& leitor, const ooxml::SheetCell* celula) {
  if (celula == nullptr) return {};
  return texto_do_valor(celula->value, celula->date ? leitor.date(*celula) : std::nullopt);
}

std::string texto_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula) {
  const ooxml::CellValue valor = ws.value(celula);
  return texto_do_valor(valor, std::holds_alternative<double>(valor) ? ws.date(celula) : std::nullopt);
}

}  // namespace corvalis

namespace corvalis {

std::optional<double> montante_da_celula(const ooxml::SheetCell* celula, std::string& erro) {
  if (celula == nullptr) return 0.0;
  return montante_do_valor(celula->value, celula->date, erro);
}

std::optional<double> montante_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string& erro) {
  const ooxml::CellValue valor = ws.value(celula);
  return montante_do_valor(valor, std::holds_alternative<double>(valor) && ws.date(celula).has_value(), erro);
}

}  // namespace corvalis
