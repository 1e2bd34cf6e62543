#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// Account codes are text and compare as text: "starts with" is the hierarchy test everywhere,
// and lists sort in plain text order ("21" before "211" before "22").

// True when `codigo` is `conta` itself or one of its sub-accounts.
inline bool e_subconta_de(std::string_view codigo, std::string_view conta) noexcept {
  return codigo.substr(0, conta.size()) == conta;
}

// True when `codigo` starts with any of the prefixes.
inline bool comeca_por_algum(std::string_view codigo, const std::vector<std::string>& prefixos) noexcept {
  return std::any_of(prefixos.begin(), prefixos.end(),
                     [codigo](const std::string& prefixo) { return e_subconta_de(codigo, prefixo); });
}

// Sorts account codes in plain text (byte) order.
inline void ordenar_codigos(std::vector<std::string>& codigos) { std::sort(codigos.begin(), codigos.end()); }

}  // namespace corvalis
