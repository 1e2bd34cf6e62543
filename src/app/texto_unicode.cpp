#include "app/texto_unicode.hpp"

#include <cstdint>
#include <optional>

namespace corvalis {

namespace {

struct Caracter {
  char32_t codigo = 0;
  std::size_t bytes = 1;
};

// The character at the start of `texto`; nothing when it is not well-formed UTF-8.
std::optional<Caracter> ler_caracter(std::string_view texto) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(texto[i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return Caracter{b0, 1};
  std::size_t n = 0;
  char32_t codigo = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    codigo = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    codigo = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    codigo = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (texto.size() < n) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    codigo = (codigo << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t MINIMO[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codigo < MINIMO[n] || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) return std::nullopt;
  return Caracter{codigo, n};
}

void escrever(std::string& saida, char32_t c) {
  if (c < 0x80) {
    saida += static_cast<char>(c);
  } else if (c < 0x800) {
    saida += static_cast<char>(0xC0 | (c >> 6));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    saida += static_cast<char>(0xE0 | (c >> 12));
    saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    saida += static_cast<char>(0xF0 | (c >> 18));
    saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The Unicode White_Space property.
bool espaco(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Latin Extended-A pairs each capital with the small letter after it: capitals on even code
// points in these runs, on odd ones in the others.
bool maiuscula_par(char32_t c) noexcept {
  return (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
bool maiuscula_impar(char32_t c) noexcept { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

void dobrar(std::string& saida, char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return escrever(saida, c + 0x20);
  switch (c) {
    case 0xB5: return escrever(saida, 0x3BC);  // micro sign: Greek small mu
    case 0xDF: saida += "ss"; return;
    case 0x130:  // capital I with dot above: i and the combining dot
      escrever(saida, 'i');
      return escrever(saida, 0x307);
    case 0x149:  // n preceded by apostrophe
      escrever(saida, 0x2BC);
      return escrever(saida, 'n');
    case 0x178: return escrever(saida, 0xFF);
    case 0x17F: return escrever(saida, 's');  // long s
    default: break;
  }
  if ((maiuscula_par(c) && c % 2 == 0) || (maiuscula_impar(c) && c % 2 == 1)) return escrever(saida, c + 1);
  escrever(saida, c);
}

}  // namespace

std::string_view aparar_unicode(std::string_view texto) noexcept {
  while (!texto.empty()) {
    const auto c = ler_caracter(texto);
    if (!c || !espaco(c->codigo)) break;
    texto.remove_prefix(c->bytes);
  }
  // From the end: the last character starts at the last byte that is not a continuation byte.
  while (!texto.empty()) {
    std::size_t inicio = texto.size() - 1;
    while (inicio > 0 && (static_cast<std::uint8_t>(texto[inicio]) & 0xC0) == 0x80) --inicio;
    const auto c = ler_caracter(texto.substr(inicio));
    if (!c || inicio + c->bytes != texto.size() || !espaco(c->codigo)) break;
    texto.remove_suffix(c->bytes);
  }
  return texto;
}

bool so_espacos_unicode(std::string_view texto) noexcept { return aparar_unicode(texto).empty(); }

std::string dobrar_caixa(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  while (!texto.empty()) {
    const auto c = ler_caracter(texto);
    if (!c) {
      saida += texto.front();
      texto.remove_prefix(1);
      continue;
    }
    dobrar(saida, c->codigo);
    texto.remove_prefix(c->bytes);
  }
  return saida;
}

}  // namespace corvalis
