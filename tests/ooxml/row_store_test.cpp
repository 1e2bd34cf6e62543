// The row serialiser, the compressed row store and saving a sheet whose rows come from a store.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ooxml/apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/row_writer.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/xml_writer.hpp"

namespace {

using apoio::PastaTemporaria;
using ooxml::CellError;
using ooxml::CellRef;
using ooxml::CellValue;
using ooxml::RowCell;

// Serialises one row into a fresh string; this is the expected text in most tests here.
std::string linha(std::uint32_t numero, const std::vector<RowCell>& celulas) {
  std::string xml;
  ooxml::serialize_row(xml, numero, celulas);
  return xml;
}

// Writes one of the sheet's loaded rows with XmlWriter and returns the bytes.
std::string linha_guardada(const ooxml::Worksheet& ws, std::uint32_t numero) {
  ooxml::XmlWriter out;
  ws.write_row(out, numero);
  return out.buffer();
}

// The RowCell literals below hold column, style, value and formula, in that order, as the checks
// read them back.
struct Caso {
  const char* nome;
  RowCell celula;
};

// Cells of every kind, with the texts that need escaping, encoding or preserved blanks.
const Caso CASOS[] = {
    {"número", {1, 0, 1.5, ""}},
    {"número pequeno", {2, 0, 1e-7, ""}},
    {"número grande", {3, 0, 123456789012345.0, ""}},
    {"soma que não é exata", {4, 0, 0.1 + 0.2, ""}},
    {"negativo com estilo", {5, 1, -42.0, ""}},
    {"texto", {1, 0, std::string("Fatura 1/2024"), ""}},
    {"texto com brancos nas pontas", {2, 0, std::string(" a "), ""}},
    {"texto com mudança de linha", {3, 0, std::string("a\nb\r\nc"), ""}},
    {"texto que parece escape", {4, 0, std::string("x_x0041_y"), ""}},
    {"texto com carácter de controlo", {5, 0, std::string("a\x01z"), ""}},
    {"texto com sinais de XML", {6, 0, std::string("<a & b>"), ""}},
    {"texto não ascii", {7, 0, std::string("Conceição €"), ""}},
    {"texto que começa por igual", {8, 0, std::string("=Ajuste"), ""}},
    {"lógico", {1, 0, true, ""}},
    {"erro", {2, 0, CellError{"#DIV/0!"}, ""}},
    {"fórmula com valor", {1, 1, 3.0, "H3-I3"}},
    {"fórmula com igual", {2, 0, std::monostate{}, "=LEFT(A3,2)"}},
    {"fórmula de texto", {3, 0, std::string(" ab"), "\"a\"&\"<b>\""}},
    {"fórmula lógica", {4, 0, false, "A1>0"}},
    {"fórmula com erro", {5, 0, CellError{"#N/A"}, "NA()"}},
    {"só estilo", {6, 1, std::monostate{}, ""}},
};

// A full save writes a loaded row back byte for byte as the serialiser wrote it, and reads the
// same values from it.
TEST(RowSerializer, LikeAFullSave) {
  PastaTemporaria pasta;
  std::string linhas;
  // Each case goes on its own row i + 1, so the package holds exactly the serialiser's text for
  // every case.
  for (std::size_t i = 0; i < std::size(CASOS); ++i) linhas += linha(static_cast<std::uint32_t>(i + 1), {CASOS[i].celula});
  apoio::escrever_pacote(pasta / "livro.xlsx", apoio::livro_minimo("Folha1", linhas));
  ooxml::Workbook livro(pasta / "livro.xlsx");
  const ooxml::Worksheet& ws = livro.sheet("Folha1");
  for (std::size_t i = 0; i < std::size(CASOS); ++i) {
    const Caso& caso = CASOS[i];
    const std::uint32_t n = static_cast<std::uint32_t>(i + 1);
    // The row is written back through the sheet and compared byte for byte with the serialiser's
    // text.
    EXPECT_EQ(linha_guardada(ws, n), linha(n, {caso.celula})) << caso.nome;
    const CellRef ref{n, caso.celula.column};
    EXPECT_EQ(ws.value(ref), caso.celula.value) << caso.nome;
    EXPECT_EQ(ws.style(ref), caso.celula.style) << caso.nome;
    std::string_view formula = caso.celula.formula;
    // A leading '=' in the stored formula is not read back. For example, "=LEFT(A3,2)" must come
    // back as "LEFT(A3,2)", and formulas without '=' come back unchanged.
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    const auto lida = ws.formula(ref);
    // A cell without a formula reads as nullopt, which is compared as the empty string.
    EXPECT_EQ(lida ? lida->text : "", formula) << caso.nome;
  }
}

// The cells the sheet's own setters write come out the same as from the serialiser.
TEST(RowSerializer, LikeValuesWrittenToTheSheet) {
  PastaTemporaria pasta;
  apoio::escrever_pacote(pasta / "livro.xlsx", apoio::livro_minimo("Folha1", ""));
  ooxml::Workbook livro(pasta / "livro.xlsx");
  ooxml::Worksheet& ws = livro.sheet("Folha1");
  ws.set_number(CellRef{1, 1}, 1234.5);
  ws.set_style(CellRef{1, 1}, 1);
  ws.set_bool(CellRef{1, 2}, true);
  ws.set_error(CellRef{1, 3}, "#N/A");
  // The setter gets the formula with its '=' and the serialiser below gets the same text, so both
  // sides must handle it alike. 2.5 is the cached value.
  ws.set_formula(CellRef{1, 4}, {"=H1-I1", ooxml::FormulaKind::normal, "", {}, false, 2.5});
  ws.set_formula(CellRef{1, 5}, {"LEFT(A1,2)", ooxml::FormulaKind::normal, "", {}, false, std::string("12")});
  // Only A1 carries style 1, set through set_style.
  EXPECT_EQ(linha_guardada(ws, 1), linha(1, {{1, 1, 1234.5, ""},
                                             {2, 0, true, ""},
                                             {3, 0, CellError{"#N/A"}, ""},
                                             {4, 0, 2.5, "=H1-I1"},
                                             {5, 0, std::string("12"), "LEFT(A1,2)"}}));
}

// Each entry breaks one rule of serialize_row. Numbers must be finite. Columns must rise strictly
// within 1 to 16384. Row numbers must start at 1. Text must be valid UTF-8, and 0xC3 followed by
// '(' is not.
TEST(RowSerializer, RefusesWhatTheSheetRefuses) {
  struct Recusa {
    const char* nome;
    std::uint32_t numero;
    std::vector<RowCell> celulas;
  };
  const Recusa recusas[] = {
      {"número infinito", 1, {{1, 0, std::numeric_limits<double>::infinity(), ""}}},
      {"número NaN", 1, {{1, 0, std::nan(""), ""}}},
      {"colunas fora de ordem", 1, {{2, 0, 1.0, ""}, {1, 0, 1.0, ""}}},
      {"coluna repetida", 1, {{2, 0, 1.0, ""}, {2, 0, 2.0, ""}}},
      {"coluna zero", 1, {{0, 0, 1.0, ""}}},
      {"coluna para lá da última", 1, {{16385, 0, 1.0, ""}}},
      {"linha zero", 0, {{1, 0, 1.0, ""}}},
      {"UTF-8 inválido", 1, {{1, 0, std::string("a\xC3("), ""}}},
  };
  for (const Recusa& r : recusas) {
    std::string xml;
    EXPECT_THROW(ooxml::serialize_row(xml, r.numero, r.celulas), ooxml::Error) << r.nome;
  }
  // A cell with no value, no formula and style 0 is left out, so the row is written self-closing.
  EXPECT_EQ(linha(7, {{3, 0, std::monostate{}, ""}}), "<row r=\"7\"/>") << "célula vazia fica de fora";
}

TEST(RowStore, KeepsAndReturnsRowsInOrder) {
  ooxml::RowStore armazem;
  std::vector<std::pair<std::uint32_t, std::string>> escritas;
  // This stores 10000 odd rows, 3 to 20001. Rows 101, 201 and so on (n % 100 == 1) put a newline
  // in their text.
  for (std::uint32_t n = 3; n < 20003; n += 2) {
    const std::vector<RowCell> celulas = {{2, 0, "conta " + std::to_string(n) + (n % 100 == 1 ? "\nsegunda" : ""), ""},
                                          {5, 1, n * 0.5, ""},
                                          {9, 0, std::monostate{}, "B" + std::to_string(n)}};
    armazem.append(n, celulas);
    std::string xml = linha(n, celulas);
    // The store hands rows back with each newline written as the character reference &#10;. The
    // expected text is therefore the serialiser's output with that replacement.
    for (std::size_t at = xml.find('\n'); at != std::string::npos; at = xml.find('\n')) xml.replace(at, 1, "&#10;");
    escritas.emplace_back(n, xml);
  }
  EXPECT_EQ(armazem.row_count(), escritas.size());
  EXPECT_EQ(armazem.first_row(), 3u);
  EXPECT_EQ(armazem.last_row(), 20001u);
  // The column bounds, 2 and 9, span all rows; has_formulas comes from the formula in column 9.
  EXPECT_EQ(armazem.first_column(), 2u);
  EXPECT_EQ(armazem.last_column(), 9u);
  EXPECT_TRUE(armazem.has_formulas());
  // A second read must give the same rows, so reading does not use the store up.
  for (int vez = 0; vez < 2; ++vez) {
    auto leitor = armazem.read();
    std::uint32_t numero = 0;
    std::string_view xml;
    std::size_t i = 0;
    while (leitor.next(numero, xml)) {
      ASSERT_LT(i, escritas.size());
      ASSERT_EQ(numero, escritas[i].first) << "leitura " << vez;
      ASSERT_EQ(xml, escritas[i].second) << "leitura " << vez;
      ++i;
    }
    EXPECT_EQ(i, escritas.size()) << "leitura " << vez;
  }
  // 800000 bytes for 10000 rows of text, which holds only if the rows are kept compressed.
  EXPECT_LT(armazem.compressed_size(), 20000u * 40) << "comprimido";
  // Once the store has been read it takes no more rows, even with a higher row number.
  EXPECT_THROW(armazem.append(30000, {}), ooxml::Error) << "acrescentar depois de ler";

  // discard resets the count and the column bounds and allows appending again.
  armazem.discard();
  EXPECT_EQ(armazem.row_count(), 0u);
  EXPECT_EQ(armazem.last_column(), 0u);
  armazem.append(5, std::vector<RowCell>{{1, 0, 1.0, ""}});
  // Row numbers must strictly rise, so a repeated row and a lower row both throw.
  EXPECT_THROW(armazem.append(5, std::vector<RowCell>{{1, 0, 1.0, ""}}), ooxml::Error) << "linha repetida";
  EXPECT_THROW(armazem.append(4, std::vector<RowCell>{{1, 0, 1.0, ""}}), ooxml::Error) << "linha para trás";
  auto leitor = armazem.read();
  std::uint32_t numero = 0;
  std::string_view xml;
  ASSERT_TRUE(leitor.next(numero, xml));
  EXPECT_EQ(numero, 5u);
  // The cell reference A5 is built from column 1 and row 5.
  EXPECT_EQ(xml, "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row>");
  EXPECT_FALSE(leitor.next(numero, xml));
}

// A ledger-like sheet: two header rows in the sheet, data rows from a store, an auditor's cells
// on rows of the sheet among them.
TEST(StreamingWrite, StoredRowsGoIntoTheSheetPart) {
  PastaTemporaria pasta;
  // Rows 500 and 2000 belong to the sheet. Row 2000 lies past the store's last row, and column R
  // past the store's column P.
  const std::string cabecalho =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Extrato</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Conta</t></is></c></row>"
      "<row r=\"500\"><c r=\"R500\" t=\"inlineStr\"><is><t>nota do auditor</t></is></c></row>"
      "<row r=\"2000\"><c r=\"R2000\"><v>7</v></c></row>";
  // pageMargins follows sheetData and must stay after the stored rows.
  apoio::Partes partes = apoio::livro_minimo("Extrato N", cabecalho, {}, "<pageMargins left=\"0.7\" right=\"0.7\" "
                                             "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
  apoio::escrever_pacote(pasta / "livro.xlsx", partes);
  ooxml::RowStore armazem;
  for (std::uint32_t n = 3; n <= 1000; ++n) {
    // Row 500 is in the sheet. A row held by both the sheet and the store makes save fail, as the
    // next test shows.
    if (n == 500) continue;
    armazem.append(n, std::vector<RowCell>{{1, 0, "6221" + std::to_string(n % 7), ""},
                       {3, 1, 45382.0, ""},
                       {8, 0, n * 1.25, ""},
                       {9, 0, 0.0, ""},
                       {10, 0, std::monostate{}, "H" + std::to_string(n) + "-I" + std::to_string(n)},
                       {16, 0, std::string("fim"), ""}});
  }
  {
    ooxml::Workbook livro(pasta / "livro.xlsx");
    livro.sheet("Extrato N").attach_rows(&armazem);
    livro.save(pasta / "saida.xlsx");
    // The second save reads the store again and must give a byte-identical file.
    livro.save(pasta / "outra.xlsx");  // the store is read again
  }
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "saida.xlsx"), apoio::ler_ficheiro(pasta / "outra.xlsx"));
  const auto lidas = apoio::ler_pacote(pasta / "saida.xlsx");
  const std::string& folha = lidas.at("xl/worksheets/sheet1.xml");
  // R2000 comes from the sheet's own rows, which reach past the store's A to P and row 1000.
  EXPECT_NE(folha.find("<dimension ref=\"A1:R2000\"/>"), std::string::npos) << "dimensão alargada às linhas do armazém";
  EXPECT_NE(folha.find("</sheetData><pageMargins"), std::string::npos) << "o resto da folha fica depois das linhas";
  // The store has formulas, so the saved workbook is expected to ask for a full recalculation on
  // load.
  EXPECT_NE(lidas.at("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos) << "fórmulas recalculadas";
  const ooxml::ZipReader zip = ooxml::ZipReader::open(pasta / "saida.xlsx");
  // Bits 1 and 2 of the ZIP general-purpose flags record the deflate speed option; the sheet must
  // carry the flags of level 1.
  EXPECT_EQ(zip.find("xl/worksheets/sheet1.xml")->flags & 6, ooxml::deflate_level_flags(1)) << "nível rápido";

  ooxml::Workbook relido(pasta / "saida.xlsx");
  const ooxml::Worksheet& ws = relido.sheet("Extrato N");
  // 2 head rows, plus 997 stored rows (3 to 1000 without 500), plus sheet rows 500 and 2000.
  EXPECT_EQ(ws.row_numbers().size(), 2u + 997u + 2u);
  EXPECT_EQ(ws.value(CellRef{1, 1}), CellValue(std::string("Extrato")));
  // In row 3, 3 % 7 is 3, so the text is "62213".
  EXPECT_EQ(ws.value(CellRef{3, 1}), CellValue(std::string("62213")));
  // C999 holds serial 45382 with style 1 and must read back as 31 March 2024.
  EXPECT_EQ(ws.date(CellRef{999, 3}), (ooxml::DateTime{2024, 3, 31, 0, 0, 0}));
  EXPECT_EQ(ws.value(CellRef{1000, 8}), CellValue(1250.0));
  EXPECT_EQ(ws.formula(CellRef{4, 10})->text, "H4-I4");
  EXPECT_EQ(ws.value(CellRef{500, 18}), CellValue(std::string("nota do auditor")));
  // The store skipped row 500, and the sheet's row 500 has only R500.
  EXPECT_FALSE(ws.has_cell(CellRef{500, 1}));
  EXPECT_EQ(ws.value(CellRef{2000, 18}), CellValue(7.0));

  ooxml::SheetReader leitor(pasta / "saida.xlsx", "Extrato N");
  std::uint32_t anterior = 0, total = 0;
  while (const ooxml::SheetRow* r = leitor.next()) {
    // Rows must come out in strictly rising order. This shows the sheet's rows 500 and 2000 were
    // merged among the stored ones by number.
    EXPECT_GT(r->number, anterior);
    anterior = r->number;
    ++total;
  }
  EXPECT_EQ(total, 1001u);
}

TEST(StreamingWrite, RowInSheetAndStoreFailsLeavingNoFile) {
  PastaTemporaria pasta;
  apoio::escrever_pacote(pasta / "livro.xlsx", apoio::livro_minimo("Folha1", "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"));
  ooxml::RowStore armazem;
  armazem.append(2, std::vector<RowCell>{{2, 0, 5.0, ""}});
  ooxml::Workbook livro(pasta / "livro.xlsx");
  livro.sheet("Folha1").attach_rows(&armazem);
  // Row 2 is both in the sheet and in the store, so save throws and leaves no file behind.
  EXPECT_THROW(livro.save(pasta / "saida.xlsx"), ooxml::Error);
  EXPECT_FALSE(std::filesystem::exists(pasta / "saida.xlsx"));

  // Empty store and empty sheet: the sheet keeps an empty sheetData.
  ooxml::RowStore vazio;
  ooxml::Workbook outro(pasta / "livro.xlsx");
  // Clearing and then erasing A2 leaves the sheet with no rows.
  outro.sheet("Folha1").clear(CellRef{2, 1});
  outro.sheet("Folha1").erase(CellRef{2, 1});
  outro.sheet("Folha1").attach_rows(&vazio);
  outro.save(pasta / "vazio.xlsx");
  EXPECT_NE(apoio::ler_pacote(pasta / "vazio.xlsx").at("xl/worksheets/sheet1.xml").find("<sheetData"),
            std::string::npos);
}

}  // namespace
