// The byte-level row and cell scanner, on the shapes sheets hold and the ones it must refuse.
#include "ooxml/sheet_scan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// end is the offset just past the start tag's '>'. For example, 35 for <row r="12" s="3"
// customFormat="1"> is 4 + 7 + 6 + 17 + 1 characters. Single quotes and blanks around '=' are
// accepted. A non-digit in r, as in "1x", gives no number, and x14ac:r is not taken for r.
TEST(LeituraEmBytes, EtiquetaDeLinha) {
  struct Caso {
    const char* nome;
    const char* linha;
    std::optional<std::uint32_t> numero, estilo;
    std::size_t fim;
    bool fechada;
  };
  const Caso casos[] = {
      {"numero e estilo", R"(<row r="12" s="3" customFormat="1"><c r="A12"/></row>)", 12, 3, 35, false},
      {"fechada", R"(<row r="7" spans="1:2"/>)", 7, std::nullopt, 24, true},
      {"aspas simples e brancos", "<row\tr = '9'>", 9, std::nullopt, 13, false},
      {"sem numero", R"(<row ht="12"></row>)", std::nullopt, std::nullopt, 13, false},
      {"numero invalido", R"(<row r="1x"></row>)", std::nullopt, std::nullopt, 12, false},
      {"prefixo nao e o r", R"(<row x14ac:r="5" r="6">)", 6, std::nullopt, 23, false},
  };
  for (const Caso& caso : casos) {
    const ooxml::RowTag tag = ooxml::scan_row_tag(caso.linha);
    EXPECT_EQ(tag.number, caso.numero) << caso.nome;
    EXPECT_EQ(tag.style, caso.estilo) << caso.nome;
    EXPECT_EQ(tag.end, caso.fim) << caso.nome;
    EXPECT_EQ(tag.self_closing, caso.fechada) << caso.nome;
  }
}

TEST(LeituraEmBytes, AtributosDeUmaEtiqueta) {
  const std::string_view etiqueta = R"(<c r="B2" s='4' x14:cm="1"  t="s">)";
  EXPECT_EQ(ooxml::tag_attribute(etiqueta, "s"), "4");
  EXPECT_EQ(ooxml::tag_attribute(etiqueta, "x14:cm"), "1");
  // Names are compared whole, prefix included, so "cm" does not match x14:cm.
  EXPECT_EQ(ooxml::tag_attribute(etiqueta, "cm"), std::nullopt) << "o nome compara-se com o prefixo";
  EXPECT_EQ(ooxml::tag_attribute(R"(<c r="B2)", "r"), std::nullopt) << "aspas por fechar";
  // Positions let a caller cut one attribute out and keep the rest as written.
  std::size_t pos = ooxml::after_element_name(etiqueta);
  ooxml::TagAttribute a;
  std::string sem_prefixo(etiqueta.substr(0, pos));
  std::size_t resto = pos;
  while (ooxml::next_attribute(etiqueta, pos, a)) {
    if (a.name.find(':') == std::string_view::npos) continue;
    sem_prefixo.append(etiqueta.substr(resto, a.start - resto));
    resto = a.end;
  }
  sem_prefixo.append(etiqueta.substr(resto));
  EXPECT_EQ(sem_prefixo, R"(<c r="B2" s='4'  t="s">)");
}

// The reference must be the first attribute: one to three uppercase letters, then the row digits.
// AB is column 28 (26 + 2), XFD is 16384 and 1048576 is the last row. An element without its end
// tag is refused.
TEST(LeituraEmBytes, Celulas) {
  struct Caso {
    const char* nome;
    const char* xml;
    bool encontrada;
    const char* referencia = "";
    std::uint32_t coluna = 0, linha = 0;
    const char* elemento = "";
  };
  const Caso casos[] = {
      {"com valor", R"(<c r="AB12" s="1"><v>3</v></c><c r="AC12"/>)", true, "AB12", 28, 12, R"(<c r="AB12" s="1"><v>3</v></c>)"},
      {"fechada", R"(<c r="C3" t="e"/>x)", true, "C3", 3, 3, R"(<c r="C3" t="e"/>)"},
      {"ultima coluna", R"(<c r="XFD1048576"></c>)", true, "XFD1048576", 16384, 1048576, R"(<c r="XFD1048576"></c>)"},
      {"referencia nao e a primeira", R"(<c s="1" r="A1"/>)", false},
      {"quatro letras", R"(<c r="ABCD1"/>)", false},
      {"sem linha", R"(<c r="A"/>)", false},
      {"minusculas", R"(<c r="a1"/>)", false},
      {"por acabar", R"(<c r="A1"><v>1</v>)", false},
  };
  for (const Caso& caso : casos) {
    const std::string_view xml = caso.xml;
    const auto celula = ooxml::scan_cell(xml, 0);
    ASSERT_EQ(celula.has_value(), caso.encontrada) << caso.nome;
    if (!celula) continue;
    EXPECT_EQ(celula->reference, caso.referencia) << caso.nome;
    EXPECT_EQ(celula->column, caso.coluna) << caso.nome;
    EXPECT_EQ(celula->row, caso.linha) << caso.nome;
    EXPECT_EQ(xml.substr(celula->start, celula->end - celula->start), caso.elemento) << caso.nome;
    // tag_end points just past the start tag's '>'.
    EXPECT_EQ(xml[celula->tag_end - 1], '>') << caso.nome;
  }
}

TEST(LeituraEmBytes, PrimeiraEUltimaCelula) {
  // Elements whose names only begin with "c" are not cells.
  const std::string_view linha = R"(<row r="1"><c r="A1"><is><t>&lt;c</t></is></c><c r="B1"/><cx/></row>)";
  // The escaped "&lt;c" inside A1's text must not count as the start of a cell.
  EXPECT_EQ(ooxml::find_cell(linha, 0), linha.find(R"(<c r="A1")"));
  EXPECT_EQ(ooxml::find_cell(linha, linha.find(R"(<c r="A1")") + 1), linha.find(R"(<c r="B1")"));
  // <cx/> is the last element, but find_last_cell must return B1.
  EXPECT_EQ(ooxml::find_last_cell(linha), linha.find(R"(<c r="B1")"));
  EXPECT_EQ(ooxml::find_cell(R"(<cols><col min="1"/></cols>)", 0), std::string_view::npos);
  EXPECT_EQ(ooxml::find_last_cell(R"(<row r="1"></row>)"), std::string_view::npos);
  // "<c" with nothing after it has no end of name and is not a cell; "<c/>" at offset 0 is.
  EXPECT_EQ(ooxml::find_last_cell("<c"), std::string_view::npos);
  EXPECT_EQ(ooxml::find_last_cell("<c/>"), 0u);
}

}  // namespace
