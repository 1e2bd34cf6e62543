#include "app/csv.hpp"

namespace corvalis {

LeitorCsv::LeitorCsv(std::istream& entrada, char separador) : _entrada(entrada), _separador(separador) {}

std::optional<std::vector<std::string>> LeitorCsv::proximo() {
  std::string linha;
  if (!std::getline(_entrada, linha)) return std::nullopt;
  ++_linha;
  if (_inicio) {
    _inicio = false;
    if (linha.starts_with("\xEF\xBB\xBF")) linha.erase(0, 3);
  }

  std::vector<std::string> campos;
  std::string campo;
  bool entre_aspas = false;
  for (std::size_t i = 0;; ++i) {
    if (i == linha.size()) {
      if (entre_aspas) {
        // A quoted field goes on to the next physical line.
        std::string seguinte;
        if (!std::getline(_entrada, seguinte)) break;
        ++_linha;
        if (!campo.empty() && campo.back() == '\r') campo.pop_back();
        campo += '\n';
        linha = std::move(seguinte);
        i = static_cast<std::size_t>(-1);
        continue;
      }
      break;
    }
    const char c = linha[i];
    if (entre_aspas) {
      if (c == '"') {
        if (i + 1 < linha.size() && linha[i + 1] == '"') {
          campo += '"';
          ++i;
        } else {
          entre_aspas = false;
        }
      } else {
        campo += c;
      }
    } else if (c == '"' && campo.empty()) {
      entre_aspas = true;
    } else if (c == _separador) {
      campos.push_back(std::move(campo));
      campo.clear();
    } else if (c == '\r' && i + 1 == linha.size()) {
      // CRLF line end
    } else {
      campo += c;
    }
  }
  campos.push_back(std::move(campo));
  return campos;
}

void acrescentar_campo_csv(std::string& saida, std::string_view campo, char separador) {
  // Four memchr scans: find_first_of would call memchr once per character of the field.
  constexpr auto NADA = std::string_view::npos;
  if (campo.find(separador) == NADA && campo.find('"') == NADA && campo.find('\n') == NADA &&
      campo.find('\r') == NADA) {
    saida += campo;
    return;
  }
  saida += '"';
  for (char c : campo) {
    if (c == '"') saida += '"';
    saida += c;
  }
  saida += '"';
}

void escrever_registo_csv(std::ostream& saida, const std::vector<std::string>& campos, char separador) {
  std::string registo;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    if (i > 0) registo += separador;
    acrescentar_campo_csv(registo, campos[i], separador);
  }
  registo += '\n';
  saida << registo;
}

}  // namespace corvalis
