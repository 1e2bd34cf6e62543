// Parts found in a package read as a plain zip, and a package written again with some entries replaced.
#include "ooxml/part_lookup.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "ooxml/apoio.hpp"
#include "ooxml/package.hpp"

namespace {

using apoio::Partes;
using apoio::PastaTemporaria;

// Prefix to which the short relationship types used below are appended.
const std::string REL_TIPO = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook part listing the given sheets by name and relationship id, in the order given. Every
// sheet gets sheetId 1.
std::string livro(const std::vector<std::pair<std::string, std::string>>& folhas) {
  std::string xml =
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  for (const auto& [nome, id] : folhas) xml += "<sheet name=\"" + nome + "\" sheetId=\"1\" r:id=\"" + id + "\"/>";
  return xml + "</sheets></workbook>";
}

// With externa set, the relationship is written with TargetMode="External".
struct Rel {
  std::string id, tipo, alvo;
  bool externa = false;
};

std::string relacoes(const std::vector<Rel>& lista) {
  std::string xml = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const Rel& r : lista) {
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + REL_TIPO + r.tipo + "\" Target=\"" + r.alvo + "\"" +
           (r.externa ? " TargetMode=\"External\"" : "") + "/>";
  }
  return xml + "</Relationships>";
}

// "Sem relação" points to rId9, which the relationships lack, so it is left out. The other sheets
// keep the workbook's order, not the ids' order, and the absolute and relative targets both
// resolve.
TEST(PartesDoPacote, FolhasPorNomeNaOrdemDoLivro) {
  PastaTemporaria pasta;
  // No root relationship part: the workbook is the usual one.
  const auto pacote = ooxml::ZipReader::open(apoio::escrever_pacote(
      pasta / "a.xlsx",
      {{"xl/workbook.xml", livro({{"Balancete", "rId2"}, {"Sem relação", "rId9"}, {"Extrato N", "rId1"}})},
       {"xl/_rels/workbook.xml.rels",
        relacoes({{"rId1", "worksheet", "/xl/worksheets/sheet1.xml"}, {"rId2", "worksheet", "worksheets/sheet7.xml"}})}}));
  const std::vector<ooxml::SheetPart> esperado = {{"Balancete", "xl/worksheets/sheet7.xml"},
                                                  {"Extrato N", "xl/worksheets/sheet1.xml"}};
  EXPECT_EQ(ooxml::sheet_parts(pacote), esperado);
}

// The root relationships point to livro/principal.xml. The sheet target "../folhas/f.xml" then
// resolves from livro/ to folhas/f.xml.
TEST(PartesDoPacote, LivroOndeAsRelacoesDoPacoteDizem) {
  PastaTemporaria pasta;
  const auto pacote = ooxml::ZipReader::open(apoio::escrever_pacote(
      pasta / "b.xlsx",
      {{"_rels/.rels", relacoes({{"rId1", "officeDocument", "livro/principal.xml"}})},
       {"livro/principal.xml", livro({{"Única", "rId1"}})},
       {"livro/_rels/principal.xml.rels", relacoes({{"rId1", "worksheet", "../folhas/f.xml"}})}}));
  EXPECT_EQ(ooxml::workbook_part(pacote), "livro/principal.xml");
  const std::vector<ooxml::SheetPart> esperado = {{"Única", "folhas/f.xml"}};
  EXPECT_EQ(ooxml::sheet_parts(pacote), esperado);
}

TEST(PartesDoPacote, ParteRelacionadaPorTipo) {
  PastaTemporaria pasta;
  const std::string folha = "xl/worksheets/sheet1.xml";
  const auto pacote = ooxml::ZipReader::open(apoio::escrever_pacote(
      pasta / "c.xlsx",
      {{"xl/worksheets/_rels/sheet1.xml.rels",
        relacoes({{"rId1", "hyperlink", "https://exemplo.pt/drawing", true},
                  {"rId2", "drawing", "../drawings/drawing1.xml"},
                  {"rId3", "vmlDrawing", "/xl/drawings/vmlDrawing1.vml"},
                  {"rId4", "comments", "../../../fora.xml"},
                  {"rId5", "image", "https://exemplo.pt/a.png", true}})}}));
  // A type with an internal target inside the package gives that part. A target outside the
  // package, an external-only relationship, or no relationship of that type gives nullopt.
  struct Caso {
    const char* tipo;
    std::optional<std::string> parte;
  };
  const Caso casos[] = {
      {"drawing", "xl/drawings/drawing1.xml"},     // relative, with "../"
      {"vmlDrawing", "xl/drawings/vmlDrawing1.vml"},  // absolute
      {"comments", std::nullopt},                  // leaves the package
      {"image", std::nullopt},                     // external only
      {"table", std::nullopt},                     // none of that kind
  };
  for (const Caso& caso : casos) EXPECT_EQ(ooxml::related_part(pacote, folha, caso.tipo), caso.parte) << caso.tipo;
  // A part with no .rels part has no related parts.
  EXPECT_EQ(ooxml::related_part(pacote, "xl/worksheets/sheet2.xml", "drawing"), std::nullopt) << "sem .rels";
}

// Four entries are written with deflate levels 1, 9, 6 and 2, then rewritten with a, b and d
// replaced. Each entry must keep its time, attributes and level, c must keep its raw record
// unchanged, and the comment must survive.
TEST(PartesDoPacote, ReescritaMantemMetadadosENivelDeCadaEntrada) {
  PastaTemporaria pasta;
  const auto destino = pasta / "d.xlsx";
  {
    ooxml::ZipWriter escritor(destino);
    const std::pair<const char*, int> entradas[] = {{"a.xml", 1}, {"b.xml", 9}, {"c.xml", 6}, {"d.xml", 2}};
    for (const auto& [nome, nivel] : entradas) {
      ooxml::ZipEntry meta;
      meta.name = nome;
      meta.dos_time = 0x6000;
      meta.external_attributes = 0x20;
      // The last argument is the deflate level that deflate_level reads back after the rewrite.
      escritor.add(meta, std::string(200, 'x') + nome, nivel);
    }
    escritor.finish("comentário");
  }
  const auto crus_antes = apoio::registos_crus(destino);
  ooxml::replace_archive(destino, [&](ooxml::ZipWriter& escritor) {
    ooxml::copy_entries(ooxml::ZipReader::on_disk(destino), escritor,
                        [](const ooxml::ZipEntry& e) -> std::optional<std::string> {
                          // Returning text replaces the entry's content. Returning nullopt copies
                          // the entry as stored.
                          if (e.name == "a.xml" || e.name == "b.xml" || e.name == "d.xml") return "<novo/>";
                          return std::nullopt;
                        });
  });
  // The rewrite goes through destino + ".tmp", which must be gone once it succeeds.
  EXPECT_FALSE(std::filesystem::exists(pasta / "d.xlsx.tmp"));
  const auto depois = ooxml::ZipReader::open(destino);
  EXPECT_EQ(depois.comment(), "comentário");
  ASSERT_EQ(depois.entries().size(), 4u);
  const int niveis[] = {1, 9, 6, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    const ooxml::ZipEntry& e = depois.entries()[i];
    EXPECT_EQ(e.dos_time, 0x6000) << e.name;
    EXPECT_EQ(e.external_attributes, 0x20u) << e.name;
    // Replaced entries keep the level they had, not a single default.
    EXPECT_EQ(ooxml::deflate_level(e), niveis[i]) << e.name;
  }
  EXPECT_EQ(depois.read(*depois.find("b.xml")), "<novo/>");
  EXPECT_EQ(apoio::registos_crus(destino).at("c.xml"), crus_antes.at("c.xml")) << "copiada tal como guardada";
}

// The callback's exception reaches the caller unchanged as std::runtime_error. The package must
// read as before, and the temporary must be removed.
TEST(PartesDoPacote, ReescritaQueFalhaDeixaODestinoComoEstava) {
  PastaTemporaria pasta;
  const std::string destino = apoio::escrever_pacote(pasta / "e.xlsx", {{"a.xml", "<a/>"}});
  const auto antes = apoio::ler_pacote(destino);
  EXPECT_THROW(ooxml::replace_archive(destino, [](ooxml::ZipWriter&) { throw std::runtime_error("a meio"); }),
               std::runtime_error);
  EXPECT_EQ(apoio::ler_pacote(destino), antes);
  EXPECT_FALSE(std::filesystem::exists(destino + ".tmp"));
}

}  // namespace
