// Rubric names compared as typed: Unicode white space trimmed, letters folded as Unicode full
// case folding does, checked against Python's str.casefold over ASCII, Latin-1 and Latin Extended-A.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/texto_unicode.hpp"

namespace corvalis {
namespace {

TEST(TextoUnicode, DobraComoACaseFoldingCompleta) {
  apoio::PastaTemporaria pasta;
  // One line per code point: the character and its folding, both as UTF-8 hex.
  const std::string programa = pasta.escrever(
      "dobrar.py",
      "for c in range(0x20, 0x180):\n"
      "    if 0x7f <= c < 0xa0: continue\n"
      "    print(chr(c).encode().hex(), chr(c).casefold().encode().hex())\n");
  const apoio::Execucao python = apoio::correr("/usr/bin/python3 '" + programa + "'", pasta / "saida.txt");
  ASSERT_EQ(python.estado, 0) << python.saida;
  const auto bytes = [](const std::string& hex) {
    std::string texto;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) texto += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return texto;
  };
  std::istringstream linhas(python.saida);
  std::string caracter, dobrado;
  int vistos = 0;
  while (linhas >> caracter >> dobrado) {
    EXPECT_EQ(dobrar_caixa(bytes(caracter)), bytes(dobrado)) << caracter;
    ++vistos;
  }
  EXPECT_EQ(vistos, 0x180 - 0x20 - 0x21);
  EXPECT_EQ(dobrar_caixa("INVENTÁRIOS"), dobrar_caixa("Inventários"));
  // Bytes that are not UTF-8 pass through untouched.
  EXPECT_EQ(dobrar_caixa("A\xC3(\xFF"), "a\xC3(\xFF");
}

TEST(TextoUnicode, AparaEspacosUnicode) {
  const std::pair<std::string, std::string> casos[] = {
      {"  inventários ", "inventários"},
      {"\xC2\xA0Gastos\xE2\x80\x83\t", "Gastos"},  // no-break and em spaces
      {"   ", ""},
      {"", ""},
      {"Á", "Á"},
      {"a b", "a b"},
      {"\xC2", "\xC2"},  // a truncated character is no space
  };
  for (const auto& [texto, esperado] : casos) {
    EXPECT_EQ(aparar_unicode(texto), esperado) << texto;
    EXPECT_EQ(so_espacos_unicode(texto), esperado.empty()) << texto;
  }
}

}  // namespace
}  // namespace corvalis
