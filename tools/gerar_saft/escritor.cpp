/*
 * Builds indented XML in a fixed buffer that is written to the stream only when the next piece
 * might not fit or when despejar is called. Each public writer first calls _garantir with an upper
 * bound on the bytes it will add, then appends through _bruto and single-byte stores that never
 * check space themselves. _nivel is raised by abrir_raiz and abrir, lowered by fechar, and sets
 * the indentation of each later line. Text passes through _texto_escapado, which escapes markup
 * and, for windows-1252, re-encodes UTF-8 or falls back to hexadecimal character references.
 */
#include "escritor.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <ios>
#include <stdexcept>
#include <string>

namespace {

// Buffer size of one mebibyte. Every bound passed to _garantir must stay at or below it, because a
// flush can free no more than the whole buffer.
constexpr std::size_t CAPACIDADE = 1 << 20;
constexpr std::size_t MAXIMO_NIVEL = 32;
// Two spaces per level, 64 in all; _indentar never takes more, so indentation stops growing past
// MAXIMO_NIVEL.
const std::string ESPACOS(2 * MAXIMO_NIVEL, ' ');

// Bytes that leave the plain copy loop: markup characters, and in windows-1252 every byte of a
// multi-byte UTF-8 sequence.
constexpr std::array<bool, 256> especiais(bool incluir_nao_ascii) {
  std::array<bool, 256> t{};
  t['&'] = t['<'] = t['>'] = true;
  if (incluir_nao_ascii) {
    for (int b = 0x80; b < 0x100; ++b) t[static_cast<std::size_t>(b)] = true;
  }
  return t;
}
// Lookup tables built at compile time. In UTF-8 only &, < and > are special, since the input is
// already in the output encoding.
constexpr auto ESPECIAIS_UTF8 = especiais(false);
constexpr auto ESPECIAIS_1252 = especiais(true);

// windows-1252 byte of a code point, or 0 when the code page lacks it.
unsigned char byte_1252(std::uint32_t ponto) {
  // Code points 0x00-0x7F and 0xA0-0xFF keep their own value as the byte; every other code point
  // is searched linearly in the table.
  if (ponto < 0x80 || (ponto >= 0xA0 && ponto <= 0xFF)) return static_cast<unsigned char>(ponto);
  struct Par {
    std::uint32_t ponto;
    unsigned char byte;
  };
  static constexpr Par TABELA[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
  };
  for (const auto& par : TABELA) {
    if (par.ponto == ponto) return par.byte;
  }
  return 0;
}

// Decodes the UTF-8 sequence at `s[i]`, advancing `i`; the text is the program's own or checked
// beforehand, so a malformed byte is taken as is.
std::uint32_t ler_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte gives the count of continuation bytes, and its payload is masked with 0x3F
  // shifted right by that count. For "é" (C3 A9): extra 1, mask 0x1F leaves 3, then (3 << 6) |
  // 0x29 = 0xE9.
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  std::uint32_t ponto = extra == 0 ? b0 : b0 & (0x3F >> extra);
  ++i;
  // Stops at the end of the view, so a truncated sequence returns the bits read so far and leaves
  // i at s.size().
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) ponto = (ponto << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return ponto;
}

// Writes the sign, whole euros, a point and always two cent digits: -1230 gives "-12.30" and 5
// gives "0.05". The caller's buffer must hold a sign, up to 19 digits and three more bytes.
char* escrever_centimos(char* p, std::int64_t centimos) {
  if (centimos < 0) {
    *p++ = '-';
    centimos = -centimos;
  }
  p = std::to_chars(p, p + 24, centimos / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + (centimos % 100) / 10);
  *p++ = static_cast<char>('0' + centimos % 10);
  return p;
}

// Fills the field from its right end, so unused leading places become zeros: 7 with width 2 gives
// "07".
char* escrever_digitos(char* p, int valor, int largura) {
  for (int k = largura - 1; k >= 0; --k) {
    p[k] = static_cast<char>('0' + valor % 10);
    valor /= 10;
  }
  return p + largura;
}

char* escrever_data(char* p, Data d) {
  p = escrever_digitos(p, d.ano, 4);
  *p++ = '-';
  p = escrever_digitos(p, d.mes, 2);
  *p++ = '-';
  return escrever_digitos(p, d.dia, 2);
}

}  // namespace

std::string texto_centimos(std::int64_t centimos) {
  char buffer[32];
  return std::string(buffer, escrever_centimos(buffer, centimos));
}

// The buffer is allocated once here and reused after every flush.
EscritorXml::EscritorXml(std::ostream* destino, Codificacao codificacao, bool crlf)
    : _destino(destino), _codificacao(codificacao), _crlf(crlf), _buffer(new char[CAPACIDADE]) {}

void EscritorXml::declaracao() {
  // 64 bytes cover the longer of the two declarations plus the line ending.
  _garantir(64);
  _bruto(_codificacao == Codificacao::utf8 ? R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                           : R"(<?xml version="1.0" encoding="Windows-1252"?>)");
  _fim_linha();
}

void EscritorXml::abrir_raiz(std::string_view nome, std::string_view espaco_nomes) {
  _garantir(nome.size() + espaco_nomes.size() + 32);
  _bruto("<");
  _bruto(nome);
  _bruto(" xmlns=\"");
  _bruto(espaco_nomes);
  _bruto("\">");
  _fim_linha();
  // The root takes no indentation, and its children start at level 1.
  ++_nivel;
}

void EscritorXml::abrir(std::string_view nome) {
  // Bound: the name, the deepest indentation, the brackets and the line ending.
  _garantir(nome.size() + 2 * MAXIMO_NIVEL + 8);
  _indentar();
  _inicio(nome);
  _fim_linha();
  ++_nivel;
}

void EscritorXml::fechar(std::string_view nome) {
  // Lowered before indenting, so the end tag lines up with its start tag.
  --_nivel;
  _garantir(nome.size() + 2 * MAXIMO_NIVEL + 8);
  _indentar();
  _fim(nome);
  _fim_linha();
}

void EscritorXml::texto(std::string_view nome, std::string_view valor) {
  // A character reference is at most 10 bytes ("&#x10FFFF;").
  const std::size_t maximo = 2 * nome.size() + 2 * MAXIMO_NIVEL + 10 * valor.size() + 16;
  // Checked here because a bound above the buffer size could not be met even after a flush.
  // Example: a 10-byte name and a 1000-byte value reserve 20 + 64 + 10000 + 16 = 10100 bytes.
  if (maximo > CAPACIDADE) throw std::length_error("texto demasiado longo para o elemento " + std::string(nome));
  _garantir(maximo);
  _indentar();
  _inicio(nome);
  _texto_escapado(valor);
  _fim(nome);
  _fim_linha();
}

void EscritorXml::montante(std::string_view nome, std::int64_t centimos) {
  char numero[32];
  texto(nome, std::string_view(numero, static_cast<std::size_t>(escrever_centimos(numero, centimos) - numero)));
}

void EscritorXml::inteiro(std::string_view nome, std::int64_t valor) {
  char numero[24];
  const auto fim = std::to_chars(numero, numero + sizeof numero, valor).ptr;
  texto(nome, std::string_view(numero, static_cast<std::size_t>(fim - numero)));
}

void EscritorXml::data(std::string_view nome, Data d) {
  char numero[16];
  texto(nome, std::string_view(numero, static_cast<std::size_t>(escrever_data(numero, d) - numero)));
}

void EscritorXml::data_hora(std::string_view nome, Data d, int segundos_do_dia) {
  char numero[24];
  char* p = escrever_data(numero, d);
  *p++ = 'T';
  // 3725 seconds give hour 1, minute 62 % 60 = 2 and second 5, so "01:02:05".
  p = escrever_digitos(p, segundos_do_dia / 3600, 2);
  *p++ = ':';
  p = escrever_digitos(p, segundos_do_dia / 60 % 60, 2);
  *p++ = ':';
  p = escrever_digitos(p, segundos_do_dia % 60, 2);
  texto(nome, std::string_view(numero, static_cast<std::size_t>(p - numero)));
}

void EscritorXml::despejar() {
  // With no destination nothing is written, yet the bytes still move into _despejados, so bytes()
  // keeps counting.
  if (_destino != nullptr && _usado > 0) {
    _destino->write(_buffer.get(), static_cast<std::streamsize>(_usado));
    if (!*_destino) throw std::ios_base::failure("escrita recusada");
  }
  _despejados += _usado;
  _usado = 0;
}

void EscritorXml::_garantir(std::size_t n) {
  // Flushes only when the bound would overflow the buffer; that n itself fits is left to the
  // callers.
  if (_usado + n > CAPACIDADE) despejar();
}

void EscritorXml::_bruto(std::string_view s) {
  std::memcpy(_buffer.get() + _usado, s.data(), s.size());
  _usado += s.size();
}

void EscritorXml::_indentar() {
  // A negative level counts as zero.
  const auto n = static_cast<std::size_t>(_nivel < 0 ? 0 : _nivel) * 2;
  _bruto(std::string_view(ESPACOS).substr(0, n < ESPACOS.size() ? n : ESPACOS.size()));
}

void EscritorXml::_fim_linha() { _bruto(_crlf ? std::string_view("\r\n") : std::string_view("\n")); }

void EscritorXml::_inicio(std::string_view nome) {
  // These single-byte stores rely on the space the public caller reserved.
  _buffer[_usado++] = '<';
  _bruto(nome);
  _buffer[_usado++] = '>';
}

void EscritorXml::_fim(std::string_view nome) {
  _buffer[_usado++] = '<';
  _buffer[_usado++] = '/';
  _bruto(nome);
  _buffer[_usado++] = '>';
}

void EscritorXml::_texto_escapado(std::string_view valor) {
  const auto& especial = _codificacao == Codificacao::utf8 ? ESPECIAIS_UTF8 : ESPECIAIS_1252;
  std::size_t i = 0;
  while (i < valor.size()) {
    std::size_t j = i;
    while (j < valor.size() && !especial[static_cast<unsigned char>(valor[j])]) ++j;
    _bruto(valor.substr(i, j - i));
    if (j == valor.size()) break;
    switch (valor[j]) {
      case '&': _bruto("&amp;"); ++j; break;
      case '<': _bruto("&lt;"); ++j; break;
      case '>': _bruto("&gt;"); ++j; break;
      // Reached only in windows-1252, where every byte from 0x80 up is special; ler_utf8 consumes
      // the whole sequence and moves j past it.
      default: {
        const std::uint32_t ponto = ler_utf8(valor, j);
        const unsigned char b = byte_1252(ponto);
        if (b != 0) {
          _buffer[_usado++] = static_cast<char>(b);
        } else {
          // A character the code page lacks, such as U+2603, becomes "&#x2603;".
          _codigo(ponto);
        }
      }
    }
    i = j;
  }
}

void EscritorXml::_codigo(std::uint32_t ponto) {
  char numero[16];
  // std::to_chars in base 16 writes lowercase hex digits with no prefix or padding.
  const auto fim = std::to_chars(numero, numero + sizeof numero, ponto, 16).ptr;
  _bruto("&#x");
  _bruto(std::string_view(numero, static_cast<std::size_t>(fim - numero)));
  _buffer[_usado++] = ';';
}
