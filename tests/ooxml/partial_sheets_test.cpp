// Sheets read only in part: the head loads, the rest stays in the file (or is handed over row by
// row), and a save copies the part as stored, writes the head before the rest as the file holds
// it, or puts rows compressed elsewhere between the head and what follows the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.hpp"
#include "ooxml/deflated_rows.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/zip_file.hpp"

namespace {

namespace fs = std::filesystem;

// Every test in this file reads and checks this one sheet part of the workbook that livro builds.
const std::string PARTE = "xl/worksheets/sheet1.xml";
// The head is rows 1 and 2; A1 points to shared string 0, which is "título" in the string list
// livro passes.
const std::string CABECALHO = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)";
// Rows 3 to 5 have a newline and blanks between row 3 and row 4. This lets a test check that a row
// is cut out without the text around it.
const std::string DADOS = R"(<row r="3" spans="1:2"><c r="A3"><v>3</v></c><c r="B3" t="s"><v>1</v></c></row>)"
                          "\n  "
                          R"(<row r="4"><c r="A4"><v>4</v></c></row><row r="5"/>)";
// This merge is written after sheetData, so a sheet cut at row 3 never reads it.
const std::string DEPOIS = R"(<mergeCells count="1"><mergeCell ref="A4:B4"/></mergeCells>)";

// A one-sheet workbook "Razão" with two header rows, data rows 3 to 5 and a merged range among them.
fs::path livro(const apoio::PastaTemporaria& pasta, const std::string& linhas = CABECALHO + DADOS) {
  const fs::path caminho = pasta.caminho() / "livro.xlsx";
  apoio::escrever_pacote(caminho, apoio::livro_minimo("Razão", linhas, {"título", "texto"}, DEPOIS));
  return caminho;
}

// Returns the inflated sheet part of a package on disk; at() throws if the package has no such
// part.
std::string parte(const fs::path& pacote) { return apoio::ler_pacote(pacote).at(PARTE); }

TEST(PartialSheet, OnlyTheHeadIsLoaded) {
  apoio::PastaTemporaria pasta;
  const fs::path caminho = livro(pasta);
  const std::string original = parte(caminho);
  struct Caso {
    const char* nome;
    std::function<void(ooxml::Worksheet&)> mudar;
    std::string esperada;  // the saved part
  };
  // The dimension read ("A1") widens to the head's cells; the unread rows follow as they were.
  std::string mudada = original;
  // 22 is the length of <c r="A2"><v>2</v></c> (10 + 8 + 4 characters), so the replace swaps
  // exactly the old A2 element for the one set_number is expected to write.
  mudada.replace(mudada.find("<c r=\"A2\"><v>2</v></c>"), 22, "<c r=\"A2\"><v>9</v></c>");
  // 21 is the length of <dimension ref="A1"/>, so only that element is replaced.
  mudada.replace(mudada.find("<dimension ref=\"A1\"/>"), 21, "<dimension ref=\"A1:A2\"/>");
  const Caso casos[] = {
      {"intacta: copiada como guardada", [](ooxml::Worksheet&) {}, original},
      {"cabeçalho mudado: o resto segue como estava", [](ooxml::Worksheet& ws) { ws.set_number({2, 1}, 9); }, mudada},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path novo = pasta.caminho() / "novo.xlsx";
    {
      // 3 is the first row left unread, and the empty callback keeps those rows in the file
      // instead of handing them over.
      ooxml::Workbook wb(caminho, {{"Razão", {3, {}}}});
      ooxml::Worksheet& ws = wb.sheet("Razão");
      EXPECT_EQ(ws.row_numbers(), (std::vector<std::uint32_t>{1, 2}));
      EXPECT_EQ(ws.first_unread_row(), 3u);
      EXPECT_TRUE(ws.merged_ranges().empty()) << "what follows the rows is not read";
      EXPECT_EQ(ws.value({1, 1}), ooxml::CellValue(std::string("título")));
      caso.mudar(ws);
      wb.sheet("Razão");
      wb.save(novo);
    }
    EXPECT_EQ(parte(novo), caso.esperada);
    if (caso.esperada == original) {
      // With nothing changed, the raw compressed record must match the source. This shows the part
      // is copied as stored, not inflated and deflated again.
      EXPECT_EQ(apoio::registos_crus(novo).at(PARTE), apoio::registos_crus(caminho).at(PARTE));
    }
    ooxml::Workbook relido(novo);
    // Reopened whole, B3 in the rows that were never read still resolves to shared string 1,
    // "texto".
    EXPECT_EQ(relido.sheet("Razão").value({3, 2}), ooxml::CellValue(std::string("texto")));
  }
}

// Two changes must make save throw ooxml::Error and leave no output file. One writes a cell at row
// 4, inside the unread rows. The other adds a merge, which belongs after the rows that were never
// read.
TEST(PartialSheet, ChangesBeyondTheHeadFailOnSave) {
  apoio::PastaTemporaria pasta;
  const fs::path caminho = livro(pasta);
  const std::vector<std::pair<const char*, std::function<void(ooxml::Worksheet&)>>> casos = {
      {"linha escrita onde estão as não lidas", [](ooxml::Worksheet& ws) { ws.set_number({4, 3}, 1); }},
      {"área unida acrescentada", [](ooxml::Worksheet& ws) { ws.merge(ooxml::RangeRef::parse("A1:B1")); }},
  };
  for (const auto& [nome, mudar] : casos) {
    SCOPED_TRACE(nome);
    ooxml::Workbook wb(caminho, {{"Razão", {3, {}}}});
    mudar(wb.sheet("Razão"));
    EXPECT_THROW(wb.save(pasta.caminho() / "novo.xlsx"), ooxml::Error);
    EXPECT_FALSE(fs::exists(pasta.caminho() / "novo.xlsx"));
  }
}

TEST(PartialSheet, UnreadRowsHandedBackAsWritten) {
  apoio::PastaTemporaria pasta;
  const fs::path caminho = livro(pasta);
  std::vector<std::string> entregues;
  // The callback gets each row from 3 on as its own element, in order. The row 5 self-closing tag
  // is included, and the newline and blanks between rows are dropped.
  ooxml::Workbook wb(caminho, {{"Razão", {3, [&](std::string_view linha) { entregues.emplace_back(linha); }}}});
  EXPECT_EQ(entregues, (std::vector<std::string>{R"(<row r="3" spans="1:2"><c r="A3"><v>3</v></c><c r="B3" t="s"><v>1</v></c></row>)",
                                                 R"(<row r="4"><c r="A4"><v>4</v></c></row>)", R"(<row r="5"/>)"}));
  ooxml::Worksheet& ws = wb.sheet("Razão");
  EXPECT_EQ(ws.row_numbers(), (std::vector<std::uint32_t>{1, 2}));
  // Once the rows are handed over nothing stays unread, so first_unread_row is empty and the merge
  // after sheetData loads.
  EXPECT_FALSE(ws.first_unread_row());
  EXPECT_EQ(ws.merged_ranges().size(), 1u) << "what follows the rows loads";
  wb.save(pasta.caminho() / "novo.xlsx");
  const std::string salva = parte(pasta.caminho() / "novo.xlsx");
  EXPECT_EQ(salva.find("<row r=\"3\""), std::string::npos) << "the rows handed over are gone";
  EXPECT_NE(salva.find("<mergeCell ref=\"A4:B4\"/>"), std::string::npos);
}

// Three layouts the cut cannot handle: a head row with no r attribute, a comment between head
// rows, and a comment among rows handed to a callback. Each must make the constructor throw
// UnsplittableSheet naming the sheet.
TEST(PartialSheet, SheetsThatCannotBeCut) {
  struct Caso {
    const char* nome;
    std::string linhas;
    bool entregar;
  };
  const Caso casos[] = {
      {"linha do cabeçalho sem número", R"(<row><c r="A1"><v>1</v></c></row>)" + DADOS, false},
      {"comentário entre as linhas do cabeçalho", CABECALHO + "<!-- x -->" + DADOS, false},
      {"comentário entre as linhas entregues", CABECALHO + DADOS + "<!-- x -->", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    apoio::PastaTemporaria pasta;
    const fs::path caminho = livro(pasta, caso.linhas);
    ooxml::PartialSheet como{3, {}};
    // Only the case with the comment among handed-over rows sets a callback.
    if (caso.entregar) como.unread_rows = [](std::string_view) {};
    try {
      ooxml::Workbook wb(caminho, {{"Razão", como}});
      // This is reached only if opening did not throw.
      ADD_FAILURE() << "opened";
    } catch (const ooxml::UnsplittableSheet& e) {
      EXPECT_EQ(e.sheet(), "Razão");
    }
  }
  // With no row from the first unread one on, the sheet simply loads whole.
  apoio::PastaTemporaria pasta;
  ooxml::Workbook wb(livro(pasta, CABECALHO), {{"Razão", {3, {}}}});
  EXPECT_FALSE(wb.sheet("Razão").first_unread_row());
}

TEST(DeflatedRows, GoIntoThePartWithoutRecompression) {
  apoio::PastaTemporaria pasta;
  const fs::path caminho = livro(pasta);
  std::string esperadas;
  // The same rows are stored twice, once into a fresh store and once after a discarded row 7, and
  // both saves must give the same part.
  for (const bool descartar_primeiro : {false, true}) {
    SCOPED_TRACE(descartar_primeiro ? "depois de descartar" : "de uma vez");
    ooxml::DeflatedRows linhas;
    if (descartar_primeiro) {
      linhas.append(7, std::vector<ooxml::RowCell>{{1, 0, 1.0, ""}});
      linhas.discard();
    }
    esperadas.clear();
    // Enough rows to fill several compressed blocks.
    for (std::uint32_t r = 3; r < 20000; ++r) {
      const std::vector<ooxml::RowCell> celulas = {{1, 0, static_cast<double>(r), ""}, {3, 0, std::string("x"), ""}};
      ooxml::serialize_row(esperadas, r, celulas);
      linhas.append(r, celulas);
    }
    // A raw XML row with a formula ends the rows at 20000, and finish closes the store after it.
    linhas.append_xml(20000, R"(<row r="20000"><c r="E20000"><f>A3</f></c></row>)", 5, 5, true);
    esperadas += R"(<row r="20000"><c r="E20000"><f>A3</f></c></row>)";
    linhas.finish();
    // 19997 serialised rows (3 to 19999) plus the raw row give 19998; the discarded row 7 is not
    // counted.
    EXPECT_EQ(linhas.row_count(), 19998u);
    // size() must equal the uncompressed length of the expected text.
    EXPECT_EQ(linhas.size(), esperadas.size());

    const fs::path novo = pasta.caminho() / "novo.xlsx";
    {
      // The callback takes the unread rows out of the part, so the store's rows go between the
      // head and the merge.
      ooxml::Workbook wb(caminho, {{"Razão", {3, [](std::string_view) {}}}});
      wb.sheet("Razão").attach_rows(&linhas);
      wb.save(novo);
    }
    const std::string salva = parte(novo);  // inflated with its size and CRC checked
    // The stored rows are expected to start right after the head and to run up to </sheetData>.
    const std::size_t inicio = salva.find(CABECALHO) + CABECALHO.size();
    EXPECT_EQ(salva.substr(inicio, salva.find("</sheetData>") - inicio), esperadas);
    // Column E and row 20000 come only from the raw row, so the dimension reaching E20000 shows
    // the raw row was counted.
    EXPECT_NE(salva.find("<dimension ref=\"A1:E20000\"/>"), std::string::npos);
    EXPECT_TRUE(salva.ends_with(DEPOIS + "</worksheet>"));
    ooxml::Workbook relido(novo);
    EXPECT_EQ(relido.sheet("Razão").value({19999, 1}), ooxml::CellValue(19999.0));
  }
}

TEST(ZipOnDisk, ReadsAndCopiesLikeTheInMemoryReader) {
  apoio::PastaTemporaria pasta;
  const fs::path caminho = livro(pasta);
  // open is the in-memory reader the test is named after; on_disk must list the same number of
  // entries.
  const ooxml::ZipReader memoria = ooxml::ZipReader::open(caminho);
  const ooxml::ZipReader disco = ooxml::ZipReader::on_disk(caminho);
  ASSERT_EQ(disco.entries().size(), memoria.entries().size());
  const fs::path copia = pasta.caminho() / "copia.xlsx";
  {
    ooxml::ZipWriter escritor(copia);
    for (const ooxml::ZipEntry& e : disco.entries()) {
      // Each entry must inflate to the same bytes with either reader.
      EXPECT_EQ(disco.read(e), memoria.read(*memoria.find(e.name))) << e.name;
      // Every entry is copied raw, in order, and the archive comment is passed to finish, so the
      // copy must match the source byte for byte.
      escritor.copy_raw(disco, e);
    }
    escritor.finish(disco.comment());
  }
  EXPECT_EQ(apoio::ler_ficheiro(copia), apoio::ler_ficheiro(caminho));
}

}  // namespace
