// The streaming sheet reader and the file-backed zip reader under it.

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

#include "ooxml/apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/zip_file.hpp"

namespace {

using apoio::PastaTemporaria;
using ooxml::CellError;
using ooxml::CellValue;
using ooxml::SheetReader;

// Replaces the first `antes` in part `nome` by `depois`.
void trocar(apoio::Partes& partes, const std::string& nome, const std::string& antes, const std::string& depois) {
  // Every part with this name gets its first match replaced. A failed ASSERT here returns only
  // from this helper, so the calling test goes on.
  for (auto& [parte, conteudo] : partes) {
    if (parte != nome) continue;
    const std::size_t at = conteudo.find(antes);
    ASSERT_NE(at, std::string::npos) << nome << ": " << antes;
    conteudo.replace(at, antes.size(), depois);
  }
}

// A workbook whose first sheet holds `linhas`, with a second sheet whose part is not even XML:
// the reader of the first must never touch it.
std::filesystem::path livro(const PastaTemporaria& pasta, const std::string& linhas,
                            const std::vector<std::string>& textos = {}) {
  apoio::Partes partes = apoio::livro_minimo("Extrato N", linhas, textos);
  // A second sheet "Outra" is registered through rId9 and pointed at sheet2.xml, whose content is
  // added below as text that does not parse.
  trocar(partes, "xl/workbook.xml", "</sheets>", "<sheet name=\"Outra\" sheetId=\"2\" r:id=\"rId9\"/></sheets>");
  trocar(partes, "xl/_rels/workbook.xml.rels", "</Relationships>",
         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>");
  partes.emplace_back("xl/worksheets/sheet2.xml", "isto não é XML <<<");
  const std::filesystem::path caminho = pasta / "livro.xlsx";
  apoio::escrever_pacote(caminho, partes);
  return caminho;
}

// Prefixes the type so a comparison shows both type and value, and 1.0 never matches true. For
// example 2.0 gives "n:2.000000", because std::to_string prints six decimals.
std::string mostrar(const CellValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "(vazio)";
  if (const double* n = std::get_if<double>(&v)) return "n:" + std::to_string(*n);
  if (const std::string* t = std::get_if<std::string>(&v)) return "t:" + *t;
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "b:1" : "b:0";
  // Any alternative not tested above is read as a CellError.
  return "e:" + std::get<CellError>(v).code;
}

TEST(SheetReader, ValuesOfEveryCellType) {
  struct Caso {
    const char* nome;
    const char* celula;  // the <c> element, on its own row
    CellValue valor;
    // Whether the reader should flag the cell as a date. As the cases show, style 1 of the
    // template is a date format, but a styled cell with no value is not flagged.
    bool data;
    const char* formula;
  };
  const Caso casos[] = {
      {"número", "<c r=\"A1\"><v>12.5</v></c>", 12.5, false, ""},
      {"número num formato de data", "<c r=\"A1\" s=\"1\"><v>45382</v></c>", 45382.0, true, ""},
      {"texto partilhado", "<c r=\"A1\" t=\"s\"><v>0</v></c>", std::string("Olá"), false, ""},
      {"texto partilhado com runs e guia fonético", "<c r=\"A1\" t=\"s\"><v>1</v></c>", std::string("Ab cd"), false, ""},
      {"texto partilhado com _xHHHH_", "<c r=\"A1\" t=\"s\"><v>2</v></c>", std::string("a\rb"), false, ""},
      {"texto em linha", "<c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b &lt;c</t></is></c>", std::string("a&b <c"), false,
       ""},
      {"texto em linha com runs",
       "<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r><rPh><t>z</t></rPh></is></c>",
       std::string("ab"), false, ""},
      {"lógico", "<c r=\"A1\" t=\"b\"><v>1</v></c>", true, false, ""},
      {"erro", "<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", CellError{"#N/A"}, false, ""},
      {"fórmula dá o valor guardado", "<c r=\"A1\"><f>1+1</f><v>2</v></c>", 2.0, false, "1+1"},
      {"fórmula de texto", "<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>", std::string("ab"), false,
       "\"a\"&\"b\""},
      {"fórmula sem valor guardado", "<c r=\"A1\"><f>B1</f></c>", std::monostate{}, false, "B1"},
      {"data ISO", "<c r=\"A1\" t=\"d\"><v>2024-03-31T12:00:00</v></c>", 45382.5, true, ""},
      {"data ISO que não o é fica texto", "<c r=\"A1\" t=\"d\"><v>ontem</v></c>", std::string("ontem"), false, ""},
      {"só estilo", "<c r=\"A1\" s=\"1\"/>", std::monostate{}, false, ""},
      {"número que não se lê fica texto", "<c r=\"A1\"><v>1,5</v></c>", std::string("1,5"), false, ""},
  };
  std::string linhas;
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    std::string celula = casos[i].celula;
    // Each case goes on its own row i + 1, with its A1 reference rewritten to match.
    celula.replace(celula.find("A1"), 2, "A" + std::to_string(i + 1));
    linhas += "<row r=\"" + std::to_string(i + 1) + "\">" + celula + "</row>";
  }
  PastaTemporaria pasta;
  const auto caminho = pasta / "livro.xlsx";
  // Runs with a phonetic guide, and a character XML cannot carry, in the shared strings.
  apoio::Partes partes = apoio::livro_minimo("Extrato N", linhas, {"Olá"});
  // Adds shared strings 1 and 2. The first has runs plus a phonetic run that must be dropped,
  // giving "Ab cd". The second has the _x000D_ escape, which must decode to a carriage return.
  trocar(partes, "xl/sharedStrings.xml", "</sst>",
         "<si><r><t>Ab</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> cd</t></r><rPh sb=\"0\" eb=\"1\">"
         "<t>X</t></rPh><phoneticPr fontId=\"0\"/></si><si><t>a_x000D_b</t></si></sst>");
  apoio::escrever_pacote(caminho, partes);
  // The cases are read twice, once with the formula option off and once with it on. Values and
  // date flags must not change between the two, and formula text appears only when it is on.
  for (const bool formulas : {false, true}) {
    // The sheet is found from a name in different case, and sheet_name returns it as stored.
    SheetReader leitor(caminho, "extrato n", {formulas});
    EXPECT_EQ(leitor.sheet_name(), "Extrato N");
    for (const Caso& caso : casos) {
      const ooxml::SheetRow* linha = leitor.next();
      ASSERT_TRUE(linha) << caso.nome;
      ASSERT_EQ(linha->cells.size(), 1u) << caso.nome;
      const ooxml::SheetCell& c = linha->cells[0];
      EXPECT_EQ(mostrar(c.value), mostrar(caso.valor)) << caso.nome;
      EXPECT_EQ(c.date, caso.data) << caso.nome;
      EXPECT_EQ(c.formula, formulas ? caso.formula : "") << caso.nome;
    }
    // Once the rows run out, next keeps returning null.
    EXPECT_FALSE(leitor.next());
    EXPECT_FALSE(leitor.next());
  }
}

TEST(SheetReader, DatesInBothSystems) {
  PastaTemporaria pasta;
  const std::string linhas = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45382.75</v></c><c r=\"B1\"><v>45382</v></c></row>";
  const auto de_1900 = livro(pasta, linhas);
  SheetReader leitor(de_1900, "Extrato N");
  const ooxml::SheetRow* linha = leitor.next();
  ASSERT_TRUE(linha);
  // 45382.75 in the 1900 system is 31 March 2024 plus three quarters of a day, so 18:00.
  EXPECT_EQ(leitor.date(linha->cells[0]), (ooxml::DateTime{2024, 3, 31, 18, 0, 0}));
  EXPECT_FALSE(leitor.date(linha->cells[1])) << "número sem formato de data";

  apoio::Partes partes = apoio::livro_minimo("Extrato N", linhas);
  // The 1904 flag goes into workbookPr. The same serial then reads 1462 days later, 1 April 2028.
  trocar(partes, "xl/workbook.xml", "<bookViews>", "<workbookPr date1904=\"1\"/><bookViews>");
  apoio::escrever_pacote(pasta / "1904.xlsx", partes);
  SheetReader de_1904(pasta / "1904.xlsx", "Extrato N");
  EXPECT_EQ(de_1904.date_system(), ooxml::DateSystem::d1904);
  EXPECT_EQ(de_1904.date(de_1904.next()->cells[0]), (ooxml::DateTime{2028, 4, 1, 18, 0, 0}));
}

TEST(SheetReader, RowsAndCellsWithoutReferenceAndSharedFormulas) {
  PastaTemporaria pasta;
  // Row 2 lists C2, a cell with no reference, and then A2. Row 3 has no number. B3 anchors shared
  // formula 0, which B4 and B5 use by index only. Row 9 is an empty row.
  const std::string linhas =
      "<row r=\"2\"><c r=\"C2\"><v>3</v></c><c><v>4</v></c><c r=\"A2\"><v>1</v></c></row>"
      "<row><c r=\"B3\"><f t=\"shared\" ref=\"B3:B5\" si=\"0\">A3*2</f><v>2</v></c></row>"
      "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"5\" spans=\"1:2\"><c r=\"B5\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
      "<row r=\"9\"/>";
  const auto caminho = livro(pasta, linhas);
  SheetReader leitor(caminho, "Extrato N", {true});
  const ooxml::SheetRow* r = leitor.next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, 2u);
  ASSERT_EQ(r->cells.size(), 3u);
  EXPECT_EQ(r->cells[0].column, 1u) << "células postas por ordem de coluna";
  EXPECT_EQ(r->cells[1].column, 3u);
  // The cell with no reference takes the column after the cell before it in the file (C2), so it
  // lands on D2. The cells are then sorted by column.
  EXPECT_EQ(r->cells[2].column, 4u) << "célula sem referência segue a anterior do ficheiro";
  // find looks cells up by column: column 3 holds C2's value, and column 2 has no cell.
  EXPECT_EQ(r->find(3)->value, CellValue(3.0));
  EXPECT_EQ(r->find(2), nullptr);
  const char* esperadas[] = {"A3*2", "A4*2", "A5*2"};
  for (std::uint32_t numero = 3; numero <= 5; ++numero) {
    r = leitor.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, numero) << "linha sem número segue a anterior";
    // Each follower of the shared formula gets the anchor's text with its row references moved by
    // its own offset, e.g. A3*2 becomes A5*2 on row 5.
    EXPECT_EQ(r->cells.at(0).formula, esperadas[numero - 3]);
  }
  r = leitor.next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, 9u);
  EXPECT_TRUE(r->cells.empty());
  EXPECT_FALSE(leitor.next());
}

// Many rows cross the blocks of the inflated part and the slices given to the parser.
TEST(SheetReader, ManyRowsInOnePass) {
  PastaTemporaria pasta;
  std::string linhas;
  const std::uint32_t total = 40000;
  // 40000 rows, each with a shared string cycling through the three texts, a number ending in .25
  // and an inline string.
  for (std::uint32_t i = 1; i <= total; ++i) {
    const std::string n = std::to_string(i);
    linhas += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(i % 3) + "</v></c><c r=\"B" + n +
              "\"><v>" + n + ".25</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>linha " + n + "</t></is></c></row>";
  }
  const auto caminho = livro(pasta, linhas, {"zero", "um", "dois"});
  SheetReader leitor(caminho, "Extrato N");
  const char* textos[] = {"zero", "um", "dois"};
  std::uint32_t lidas = 0;
  while (const ooxml::SheetRow* r = leitor.next()) {
    ++lidas;
    ASSERT_EQ(r->number, lidas);
    ASSERT_EQ(r->cells.size(), 3u) << lidas;
    ASSERT_EQ(r->cells[0].value, CellValue(std::string(textos[lidas % 3]))) << lidas;
    ASSERT_EQ(r->cells[1].value, CellValue(lidas + 0.25)) << lidas;
    ASSERT_EQ(r->cells[2].value, CellValue("linha " + std::to_string(lidas))) << lidas;
  }
  EXPECT_EQ(lidas, total);
}

TEST(SheetReader, FaultsNameThePart) {
  PastaTemporaria pasta;
  const auto caminho = livro(pasta, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>");
  struct Caso {
    const char* nome;
    std::function<void()> ler;
    const char* parte;
  };
  // Reads every row so that faults found later in the part surface inside the case.
  const auto ate_ao_fim = [](SheetReader& leitor) {
    while (leitor.next()) {
    }
  };
  // A missing sheet is reported against the workbook part. A sheet that does not parse is reported
  // against its own part. Shared string 7, with no shared strings to match it, is reported against
  // the sheet that refers to it. A file that is no zip only has to throw, so its part is left
  // empty and not checked.
  const Caso casos[] = {
      {"folha inexistente", [&] { SheetReader(caminho, "Extrato N+1"); }, "xl/workbook.xml"},
      {"folha que não é XML", [&] {
         SheetReader leitor(caminho, "Outra");
         ate_ao_fim(leitor);
       }, "xl/worksheets/sheet2.xml"},
      {"texto partilhado inexistente", [&] {
         SheetReader leitor(caminho, "Extrato N");
         ate_ao_fim(leitor);
       }, "xl/worksheets/sheet1.xml"},
      {"ficheiro que não é zip", [&] {
         std::ofstream(pasta / "nao.xlsx") << "olá";
         SheetReader(pasta / "nao.xlsx", "Extrato N");
       }, ""},
  };
  for (const Caso& caso : casos) {
    try {
      caso.ler();
      // Reached only if the case threw nothing.
      ADD_FAILURE() << caso.nome << ": sem erro";
    } catch (const ooxml::Error& e) {
      if (*caso.parte) {
        EXPECT_EQ(e.part(), caso.parte) << caso.nome << ": " << e.what();
      }
    }
  }
}

// Every worksheet of the corpus reads the same through the stream as through the loaded workbook:
// values, dates and formulas (shared ones as they read in each cell).
TEST(SheetReader, SameValuesAsTheLoadedWorkbook) {
  const auto livros = apoio::corpus();
  if (livros.empty()) GTEST_SKIP() << "sem corpus de referência";
  for (const auto& caminho : livros) {
    ooxml::Workbook livro(caminho);
    for (const ooxml::SheetInfo& info : livro.sheets()) {
      if (info.kind != "worksheet") continue;
      const ooxml::Worksheet& ws = livro.sheet(info.name);
      const std::string onde = caminho.filename().string() + " " + info.name;
      SheetReader leitor(caminho, info.name, {true});
      std::size_t celulas = 0;
      while (const ooxml::SheetRow* r = leitor.next()) {
        for (const ooxml::SheetCell& c : r->cells) {
          // Each streamed cell is looked up in the loaded sheet by its row number and column.
          const ooxml::CellRef ref{r->number, c.column};
          ++celulas;
          ASSERT_EQ(mostrar(c.value), mostrar(ws.value(ref))) << onde << " " << ref.to_string();
          ASSERT_EQ(leitor.date(c), ws.date(ref)) << onde << " " << ref.to_string();
          const auto formula = ws.formula(ref);
          ASSERT_EQ(c.formula, formula ? formula->text : "") << onde << " " << ref.to_string();
        }
      }
      // The count from for_each_cell must match the streamed count, so the stream reports neither
      // fewer nor more cells than the loaded workbook.
      std::size_t no_livro = 0;
      ws.for_each_cell([&](const ooxml::CellRef&) { ++no_livro; });
      EXPECT_EQ(celulas, no_livro) << onde;
    }
  }
}

// The file-backed reader gives every entry of the corpus as the in-memory one does.
TEST(ZipFileReader, SameEntriesAsTheInMemoryReader) {
  const auto livros = apoio::corpus();
  if (livros.empty()) GTEST_SKIP() << "sem corpus de referência";
  for (const auto& caminho : livros) {
    const ooxml::ZipReader memoria = ooxml::ZipReader::open(caminho);
    const ooxml::ZipFile ficheiro = ooxml::ZipFile::open(caminho);
    // Same number of entries, and each entry of the in-memory reader found by name and read to the
    // same bytes.
    ASSERT_EQ(ficheiro.entries().size(), memoria.entries().size()) << caminho;
    for (const ooxml::ZipEntry& e : memoria.entries()) {
      const ooxml::ZipEntry* f = ficheiro.find(e.name);
      ASSERT_TRUE(f) << caminho << " " << e.name;
      EXPECT_EQ(ficheiro.read(*f), memoria.read(e)) << caminho << " " << e.name;
    }
  }
}

TEST(ZipFileReader, DamagedPackages) {
  PastaTemporaria pasta;
  // Every seventh byte is varied so the 3 MiB entry does not compress to almost nothing and its
  // data spans several blocks.
  std::string grande(3 << 20, 'x');  // crosses the 1 MiB blocks
  for (std::size_t i = 0; i < grande.size(); i += 7) grande[i] = static_cast<char>('a' + i % 23);
  apoio::escrever_pacote(pasta / "bom.zip", {{"a.xml", "<a/>"}, {"grande.xml", grande}});
  const std::string bom = apoio::ler_ficheiro(pasta / "bom.zip");
  {
    const ooxml::ZipFile zip = ooxml::ZipFile::open(pasta / "bom.zip");
    // Lookup by name ignores case: "GRANDE.xml" finds "grande.xml".
    EXPECT_EQ(zip.read(*zip.find("GRANDE.xml")), grande);
  }
  struct Caso {
    const char* nome;
    std::function<std::string(std::string)> estragar;
  };
  // The first match of the name is in the local header, which is followed by the compressed data.
  // Going 10 bytes past the start of the 10-character name, plus 1000 more, lands inside that
  // data.
  const std::size_t dados = bom.find("grande.xml") + 10 + 1000;  // inside its compressed data
  const Caso casos[] = {
      {"cortado ao meio", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"dados trocados", [&](std::string b) { b[dados] = static_cast<char>(b[dados] ^ 0x55); return b; }},
      {"tamanho declarado maior", [](std::string b) {
         // Uncompressed size in the central record of the last entry.
         const std::size_t central = b.rfind(std::string("PK\x01\x02", 4));
         b[central + 24] = static_cast<char>(b[central + 24] + 1);
         return b;
       }},
  };
  for (const Caso& caso : casos) {
    std::ofstream(pasta / "mau.zip", std::ios::binary) << caso.estragar(bom);
    // Each kind of damage must raise ooxml::Error, either at open or while reading all the
    // entries.
    EXPECT_THROW(
        {
          const ooxml::ZipFile zip = ooxml::ZipFile::open(pasta / "mau.zip");
          for (const ooxml::ZipEntry& e : zip.entries()) zip.read(e);
        },
        ooxml::Error)
        << caso.nome;
  }
}

// A package refuses names no part may have; an archive opened with its names as stored lists
// them for the caller, whose own rules decide before anything is unpacked.
TEST(ZipFileReader, NamesAsStoredForArchivesThatAreNoPackage) {
  PastaTemporaria pasta;
  // Three entries: one whose name climbs out of the folder, and two both named a.xml.
  apoio::escrever_pacote(pasta / "nomes.zip", {{"../fora.txt", "a"}, {"a.xml", "<a/>"}, {"a.xml", "<b/>"}});
  EXPECT_THROW(ooxml::ZipFile::open(pasta / "nomes.zip"), ooxml::Error);
  // With as_stored, all three entries are listed in stored order, and reading the third gives the
  // content of the second a.xml.
  const ooxml::ZipFile zip = ooxml::ZipFile::open(pasta / "nomes.zip", ooxml::EntryNames::as_stored);
  ASSERT_EQ(zip.entries().size(), 3u);
  EXPECT_EQ(zip.entries()[0].name, "../fora.txt");
  EXPECT_EQ(zip.read(zip.entries()[2]), "<b/>");
}

}  // namespace
