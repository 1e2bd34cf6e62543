/*
 * Checks that a package broken in one part makes Workbook throw ooxml::Error with text naming what
 * is wrong, and that no output file appears. Each table case starts from the minimal one-sheet
 * workbook, drops or replaces one part, and writes it to the same input path. It then opens the
 * package and saves it. After the table, three more cases cover a file that is not a zip, a file
 * that does not exist, and saving a good workbook into a folder that does not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ooxml/apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::PastaTemporaria;

// Replaces the content of one part of a minimal workbook.
apoio::Partes com_parte(const std::string& nome, const std::string& conteudo) {
  // A name that is not in the package leaves it unchanged, so a misspelt part name yields a valid
  // workbook and the case fails with "devia falhar".
  apoio::Partes partes = apoio::livro_minimo("F", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  for (auto& [n, c] : partes) {
    if (n == nome) c = conteudo;
  }
  return partes;
}

apoio::Partes sem_parte(const std::string& nome) {
  apoio::Partes partes = apoio::livro_minimo("F", "");
  // Erase-remove over the list of name/content pairs removes every pair with that name.
  partes.erase(std::remove_if(partes.begin(), partes.end(), [&](const auto& p) { return p.first == nome; }), partes.end());
  return partes;
}

TEST(BadPackages, ClearErrorAndNoOutputFile) {
  PastaTemporaria pasta;
  // The target is resolved from xl/, so three levels up climbs above the package root.
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>";
  struct Caso {
    const char* nome;
    apoio::Partes partes;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"sem tipos de conteúdo", sem_parte("[Content_Types].xml"), "[Content_Types].xml"},
      {"sem livro", sem_parte("xl/workbook.xml"), "livro em falta"},
      {"sem relação do livro", sem_parte("_rels/.rels"), "officeDocument"},
      {"livro que não é XML", com_parte("xl/workbook.xml", "isto não é xml"), "xl/workbook.xml"},
      {"folha que não é XML", com_parte("xl/worksheets/sheet1.xml", "<worksheet><sheetData>"), "xl/worksheets/sheet1.xml"},
      {"destino fora do pacote", com_parte("xl/_rels/workbook.xml.rels", rels), "fora do pacote"},
      {"DOCTYPE com entidades",
       com_parte("xl/sharedStrings.xml", "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaa\">]><sst xmlns=\"x\"/>"), "DOCTYPE"},
      {"estilos ilegíveis", com_parte("xl/styles.xml", "<styleSheet"), "xl/styles.xml"},
  };
  for (const Caso& caso : casos) {
    const auto entrada = pasta / "entrada.xlsx";
    apoio::escrever_pacote(entrada, caso.partes);
    try {
      ooxml::Workbook wb(entrada);
      wb.save(pasta / "saida.xlsx");
      ADD_FAILURE() << caso.nome << ": devia falhar";
    } catch (const ooxml::Error& e) {
      EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << caso.nome << ": " << e.what();
    }
    // This is checked after every case because saida.xlsx is shared: one save that slipped through
    // would also fail every later case.
    EXPECT_FALSE(std::filesystem::exists(pasta / "saida.xlsx")) << caso.nome;
  }
  std::ofstream(pasta / "texto.xlsx") << "não é um zip";
  EXPECT_THROW(ooxml::Workbook(pasta / "texto.xlsx"), ooxml::Error);
  EXPECT_THROW(ooxml::Workbook(pasta / "nao-existe.xlsx"), ooxml::Error);
  apoio::escrever_pacote(pasta / "bom.xlsx", apoio::livro_minimo("F", ""));
  ooxml::Workbook bom(pasta / "bom.xlsx");
  // The good package opens, so only the save into a missing folder is expected to throw.
  EXPECT_THROW(bom.save(pasta / "pasta-inexistente" / "x.xlsx"), ooxml::Error);
}

}  // namespace
