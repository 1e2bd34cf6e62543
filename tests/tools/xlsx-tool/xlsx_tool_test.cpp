/*
 * Exercises xlsx-tool's part listing, unchanged copy, cell writing and read-back, and error
 * handling on a corpus workbook, working in a temporary folder that is removed at the end. Each
 * failing command must exit non-zero with an "xlsx-tool: " message. The failing writes must leave
 * neither their output file nor its ".tmp" companion behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "correr_apoio.hpp"

namespace {

using xlsx_tool_apoio::Resultado;
using xlsx_tool_apoio::correr;

std::filesystem::path corpus(const std::string& nome) {
  return std::filesystem::path(CORVALIS_REFERENCIA) / "ooxml" / "corpus" / nome;
}

TEST(XlsxTool, CommandsAndErrors) {
  const auto livro = corpus("commentTest.xlsx");
  if (!std::filesystem::exists(livro)) GTEST_SKIP() << "sem corpus de referência";
  // The random suffix gives each run its own folder name.
  const auto pasta = std::filesystem::temp_directory_path() / ("xlsx-tool-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(pasta);
  const std::string entrada = "'" + livro.string() + "'";
  const std::string copia = "'" + (pasta / "copia.xlsx").string() + "'";
  const std::string escrito = "'" + (pasta / "escrito.xlsx").string() + "'";

  Resultado r = correr("partes " + entrada);
  EXPECT_EQ(r.codigo, 0);
  // The tab after the part name shows that the listing prints a further tab-separated field after
  // each part.
  EXPECT_NE(r.saida.find("xl/comments1.xml\t"), std::string::npos) << r.saida;

  EXPECT_EQ(correr("copiar " + entrada + " " + copia).codigo, 0);
  std::ifstream a(livro, std::ios::binary), b(pasta / "copia.xlsx", std::ios::binary);
  std::stringstream x, y;
  x << a.rdbuf();
  y << b.rdbuf();
  EXPECT_EQ(x.str(), y.str()) << "cópia sem mudanças igual byte a byte";

  // The request "-12.5e1" is stored as a number and read back as -125. The text after "B1=" starts
  // with "=", so it is taken as a formula. "1,5" is not a number, so it stays text and is quoted
  // in the comma-separated output.
  r = correr("escrever " + entrada + " " + escrito + " 'Sheet1!A1=-12.5e1' 'Sheet1!B1==SOMA(A1)' 'Sheet1!C1=1,5'");
  EXPECT_EQ(r.codigo, 0) << r.saida;
  r = correr("valores " + escrito + " Sheet1");
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.saida.find("Sheet1,A1,-125\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Sheet1,B1,=SOMA(A1)\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Sheet1,C1,\"1,5\"\n"), std::string::npos) << r.saida;

  struct Caso {
    const char* nome;
    std::string argumentos;
  };
  // Every case below that would write targets falha.xlsx, so the two checks after the loop cover
  // all of them.
  const Caso erros[] = {
      {"ficheiro inexistente", "valores '" + (pasta / "nada.xlsx").string() + "'"},
      {"folha inexistente", "escrever " + entrada + " '" + (pasta / "falha.xlsx").string() + "' 'Nada!A1=1'"},
      {"pedido mal formado", "escrever " + entrada + " '" + (pasta / "falha.xlsx").string() + "' 'A1=1'"},
      {"não é zip", "copiar '" + std::string(CORVALIS_FONTES) + "/CMakeLists.txt' '" + (pasta / "falha.xlsx").string() + "'"},
      {"comando desconhecido", "abrir " + entrada},
  };
  for (const Caso& caso : erros) {
    r = correr(caso.argumentos);
    EXPECT_NE(r.codigo, 0) << caso.nome;
    EXPECT_NE(r.saida.find("xlsx-tool: "), std::string::npos) << caso.nome << ": " << r.saida;
  }
  EXPECT_FALSE(std::filesystem::exists(pasta / "falha.xlsx"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "falha.xlsx.tmp"));
  std::filesystem::remove_all(pasta);
}

}  // namespace
