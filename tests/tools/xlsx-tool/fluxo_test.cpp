/*
 * Runs the built xlsx-tool's "linhas" and "traduzir" commands against a corpus workbook and checks
 * their output and exit codes, skipping when the reference corpus is absent. In the failure cases,
 * a missing argument must exit with 2, a bad sheet or target must exit with 1, and both must print
 * an "xlsx-tool: " message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "correr_apoio.hpp"

namespace {

using xlsx_tool_apoio::Resultado;
using xlsx_tool_apoio::correr;

TEST(XlsxTool, RowsAndTranslate) {
  const auto livro = std::filesystem::path(CORVALIS_REFERENCIA) / "ooxml" / "corpus" / "commentTest.xlsx";
  if (!std::filesystem::exists(livro)) GTEST_SKIP() << "sem corpus de referência";
  Resultado r = correr("linhas '" + livro.string() + "' sheet1");
  EXPECT_EQ(r.codigo, 0) << r.saida;
  // Only the first 17 characters are compared, which is the length of the expected text, so later
  // rows don't matter. "4,,123" shows an empty cell between A and the last set cell kept as an
  // empty field.
  EXPECT_EQ(r.saida.substr(0, 17), "1\n2,abc\n3\n4,,123\n") << "uma linha por registo, campos de A à última célula";

  // Moving from C3 to D5 shifts relative references by one column and two rows: B2 becomes C4, $A1
  // keeps column A and becomes $A3, and the quoted "C3" is left alone.
  r = correr("traduzir '=SUM($A1:B2)&\"C3\"' C3 D5");
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.saida, "=SUM($A3:C4)&\"C3\"\n");
  // Moving from B2 to A1 shifts up and left by one, so A1 would fall off the sheet.
  EXPECT_EQ(correr("traduzir A1 B2 A1").saida, "#REF!\n");

  struct Caso {
    const char* nome;
    std::string argumentos;
    int codigo;
  };
  const Caso erros[] = {
      {"linhas sem folha", "linhas '" + livro.string() + "'", 2},
      {"linhas de folha inexistente", "linhas '" + livro.string() + "' Nada", 1},
      {"traduzir sem destino", "traduzir A1 B2", 2},
      {"traduzir para fora da folha", "traduzir A1 B2 XFE1", 1},
  };
  for (const Caso& caso : erros) {
    r = correr(caso.argumentos);
    EXPECT_EQ(r.codigo, caso.codigo) << caso.nome << ": " << r.saida;
    EXPECT_NE(r.saida.find("xlsx-tool: "), std::string::npos) << caso.nome << ": " << r.saida;
  }
}

}  // namespace
