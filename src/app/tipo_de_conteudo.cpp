#include "app/tipo_de_conteudo.hpp"

#include <algorithm>

namespace corvalis {

std::string conjunto_de_caracteres(std::string_view tipo) {
  std::string texto(tipo);
  std::transform(texto.begin(), texto.end(), texto.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::size_t chave = texto.find("charset=");
  if (chave == std::string::npos) return {};
  std::string valor = texto.substr(chave + 8);
  valor = valor.substr(0, valor.find_first_of("; \t"));
  valor.erase(std::remove(valor.begin(), valor.end(), '"'), valor.end());
  return valor;
}

}  // namespace corvalis
