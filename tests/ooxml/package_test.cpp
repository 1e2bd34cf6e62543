/*
 * Tests the zip layer and relationship paths. A corpus workbook read into a PartStore and saved
 * again must match byte for byte. Written entries must keep their name, DOS time and date,
 * external attributes, method and the archive comment, and a large stored entry can be streamed in
 * pieces. Damaged archives, made by overwriting fields of a valid central directory record, must
 * fail with an ooxml::Error naming the problem. A writer destroyed before finish leaves no file.
 */
#include <gtest/gtest.h>

#include "ooxml/apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/parts.hpp"
#include "ooxml/relationships.hpp"

namespace {

using apoio::PastaTemporaria;

// Writes v little-endian at `at`: 0x12345678 becomes the bytes 78 56 34 12, the byte order of zip
// header fields.
void _mudar32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(Package, CorpusCopiedUnchangedByteForByte) {
  const auto livros = apoio::corpus();
  if (livros.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  for (const auto& livro : livros) {
    ooxml::PartStore partes(ooxml::ZipReader::open(livro));
    const auto saida = pasta / "copia.xlsx";
    partes.save(saida);
    EXPECT_EQ(apoio::ler_ficheiro(livro), apoio::ler_ficheiro(saida)) << livro.filename();
  }
}

TEST(Package, WritesReadsAndKeepsMetadata) {
  PastaTemporaria pasta;
  // 3 << 20 is 3 MiB of 'x'.
  const std::string grande(3 << 20, 'x');
  {
    ooxml::ZipWriter zip(pasta / "a.zip");
    ooxml::ZipEntry meta;
    meta.name = "a/ç.xml";
    meta.dos_time = 0x1234;
    meta.dos_date = 0x5678;
    meta.external_attributes = 0x20;
    zip.add(meta, "<a/>");
    meta.name = "grande.bin";
    // Method 0 (stored). This entry is written through begin, two writes and end, and must read
    // back whole.
    meta.method = 0;
    zip.begin(meta);
    zip.write(grande.substr(0, 100));
    zip.write(grande.substr(100));
    zip.end();
    zip.finish("comentário");
  }
  const auto zip = ooxml::ZipReader::open(pasta / "a.zip");
  ASSERT_EQ(zip.entries().size(), 2u);
  const ooxml::ZipEntry& a = zip.entries()[0];
  EXPECT_EQ(a.name, "a/ç.xml");
  // The name contains "ç", so the UTF-8 name flag (bit 0x800) must be set.
  EXPECT_EQ(a.flags & 0x800, 0x800) << "nome UTF-8 marcado como tal";
  EXPECT_EQ(a.dos_time, 0x1234);
  EXPECT_EQ(a.dos_date, 0x5678);
  EXPECT_EQ(a.external_attributes, 0x20u);
  EXPECT_EQ(zip.read(a), "<a/>");
  EXPECT_EQ(zip.entries()[1].method, 0);
  EXPECT_EQ(zip.read(zip.entries()[1]), grande);
  EXPECT_EQ(zip.comment(), "comentário");
  ASSERT_NE(zip.find("A/ç.XML"), nullptr) << "procura sem distinguir maiúsculas";
}

TEST(Package, BadPackagesGiveAClearError) {
  PastaTemporaria pasta;
  apoio::escrever_pacote(pasta / "bom.zip", {{"a.xml", "<a>conteúdo que se repete conteúdo</a>"}});
  const std::string bom = apoio::ler_ficheiro(pasta / "bom.zip");
  const auto zip = ooxml::ZipReader::from_bytes(bom, "bom");
  // Offset of the entry's central directory record. In the zip format, bytes 16, 24 and 42 of that
  // record hold the CRC-32, the uncompressed size and the local header's offset.
  const std::size_t central = zip.entries()[0].central_offset;

  std::string absurdo = bom;
  _mudar32(absurdo, central + 24, 0xFFFFFFF0u);
  std::string fora = bom;
  _mudar32(fora, central + 42, 0x7FFFFFF0u);
  std::string crc = bom;
  _mudar32(crc, central + 16, 0x12345678u);

  struct Caso {
    const char* nome;
    std::string bytes;
    const char* mensagem;
    // True when opening succeeds and the error only appears on reading the entry's data, as with a
    // wrong CRC.
    bool ao_ler;
  };
  const Caso casos[] = {
      {"texto", "isto não é um zip, é só texto com mais de vinte e dois bytes", "não é um pacote zip", false},
      {"vazio", "", "não é um pacote zip", false},
      {"truncado", bom.substr(0, bom.size() / 2) + bom.substr(bom.size() - 22), "", false},
      {"tamanho absurdo", absurdo, "tamanho absurdo", false},
      {"cabeçalho fora do ficheiro", fora, "fora do ficheiro", false},
      {"crc errado", crc, "CRC", true},
  };
  for (const Caso& caso : casos) {
    try {
      const auto lido = ooxml::ZipReader::from_bytes(caso.bytes, caso.nome);
      if (caso.ao_ler) (void)lido.read(lido.entries().at(0));
      // Reached only when nothing threw.
      ADD_FAILURE() << caso.nome << ": devia falhar";
    } catch (const ooxml::Error& e) {
      EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << caso.nome << ": " << e.what();
    }
  }
}

// The writer is destroyed without finish, and the archive must not exist afterwards.
TEST(Package, UnfinishedWriteLeavesNoFile) {
  PastaTemporaria pasta;
  {
    ooxml::ZipWriter zip(pasta / "meio.zip");
    ooxml::ZipEntry meta;
    meta.name = "a.xml";
    zip.add(meta, "<a/>");
  }
  EXPECT_FALSE(std::filesystem::exists(pasta / "meio.zip"));
}

// resolve_target works relative to the source part's folder. A leading "/" means the package root,
// %20 is decoded, an empty source is the root, and climbing above the root throws. relative_target
// goes the other way. rels_part_name puts a _rels folder beside the part.
TEST(Package, RelationshipTargets) {
  struct Caso {
    const char* origem;
    const char* destino;
    const char* parte;
  };
  const Caso casos[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl/worksheets/sheet1.xml", "/xl/media/image%201.png", "xl/media/image 1.png"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl/charts/chart1.xml", "./style1.xml", "xl/charts/style1.xml"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(ooxml::resolve_target(caso.origem, caso.destino), caso.parte) << caso.destino;
  }
  EXPECT_THROW(ooxml::resolve_target("xl/workbook.xml", "../../segredo.xml"), ooxml::Error);
  EXPECT_EQ(ooxml::relative_target("xl/worksheets/sheet1.xml", "xl/drawings/drawing2.xml"), "../drawings/drawing2.xml");
  EXPECT_EQ(ooxml::relative_target("xl/workbook.xml", "xl/worksheets/sheet2.xml"), "worksheets/sheet2.xml");
  EXPECT_EQ(ooxml::relative_target("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(ooxml::rels_part_name("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_EQ(ooxml::rels_part_name(""), "_rels/.rels");
}

}  // namespace
