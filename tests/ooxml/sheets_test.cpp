/*
 * Sheet-level workbook operations, checked after save and reopen. Copying a sheet must carry its
 * picture, note, merge, column width, row height, frozen pane and local print area. Adding,
 * moving, renaming, hiding and deleting sheets must keep formulas and defined names in step.
 * Deleting a sheet must remove only its own drawing parts. Hyperlinks, notes and view attributes
 * must be written and read back, and column records must split when one width changes. Tests that
 * need the reference corpus skip when the first workbook they ask for is not found.
 */
#include <gtest/gtest.h>

#include "apoio/imagens.hpp"
#include "ooxml/apoio_livro.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::A;
using apoio::PastaTemporaria;
using apoio::PNG;

// A workbook with one sheet, "Folha A", where A1 holds 1.
std::filesystem::path livro_simples(const PastaTemporaria& pasta) {
  const auto caminho = pasta / "simples.xlsx";
  apoio::escrever_pacote(caminho, apoio::livro_minimo("Folha A", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  return caminho;
}

TEST(Sheets, CopyWithPictureAndNotesTwice) {
  PastaTemporaria pasta;
  {
    ooxml::Workbook wb(livro_simples(pasta));
    ooxml::Worksheet& ws = wb.sheet("Folha A");
    ws.add_picture(A("C3"), PNG);
    ws.set_note(A("B2"), "Auditor", "Ver extrato");
    ws.merge(ooxml::RangeRef::parse("D1:E1"));
    ws.set_column_width(2, 30);
    ws.set_row_height(1, 25);
    ws.freeze_panes(A("B2"));
    wb.set_defined_name({"_xlnm.Print_Area", "'Folha A'!$A$1:$E$9", 0, false, ""});
    // Cópia 1 is inserted at index 1 and Cópia 2 is appended; the order is checked after
    // reopening.
    wb.copy_sheet("Folha A", "Cópia 1", 1);
    wb.copy_sheet("Folha A", "Cópia 2");
    wb.save(pasta / "copias.xlsx");
  }
  ooxml::Workbook wb(pasta / "copias.xlsx");
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Folha A", "Cópia 1", "Cópia 2"}));
  // Collects the drawing and VML parts of all three sheets, so the distinct ones can be counted.
  std::set<std::string> desenhos, vml;
  for (const std::string nome : {"Folha A", "Cópia 1", "Cópia 2"}) {
    SCOPED_TRACE(nome);
    ooxml::Worksheet& ws = wb.sheet(nome);
    ASSERT_EQ(ws.pictures().size(), 1u);
    EXPECT_EQ(ws.pictures()[0].from, A("C3"));
    EXPECT_EQ(ws.pictures()[0].media_part, "xl/media/image1.png") << "a imagem é partilhada";
    // 9525 EMU make one pixel at 96 dpi, so the picture is expected to be two pixels wide.
    EXPECT_EQ(ws.pictures()[0].width_emu, 2 * 9525);
    ASSERT_EQ(ws.notes().size(), 1u);
    EXPECT_EQ(ws.notes()[0].text, "Ver extrato");
    EXPECT_EQ(ws.notes()[0].author, "Auditor");
    EXPECT_EQ(ws.merged_ranges(), std::vector<ooxml::RangeRef>{ooxml::RangeRef::parse("D1:E1")});
    EXPECT_EQ(ws.column_width(2), 30);
    EXPECT_EQ(ws.row_info(1)->height, 25);
    EXPECT_EQ(ws.pane()->top_left, A("B2"));
    EXPECT_EQ(std::get<double>(ws.value(A("A1"))), 1);
    // Relationship targets are resolved against the sheet part to get package paths that can be
    // compared.
    const auto partes = wb.parts().relationships(ws.part_name()).all();
    for (const auto& r : partes) {
      if (ooxml::relationship_kind(r.type) == "drawing") desenhos.insert(ooxml::resolve_target(ws.part_name(), r.target));
      if (ooxml::relationship_kind(r.type) == "vmlDrawing") vml.insert(ooxml::resolve_target(ws.part_name(), r.target));
    }
  }
  EXPECT_EQ(desenhos.size(), 3u) << "cada cópia tem o seu desenho";
  EXPECT_EQ(vml.size(), 3u);
  // The print area local to index 1, now Cópia 1, must have its formula rewritten to the copy's
  // name.
  const auto area = wb.defined_name("_xlnm.Print_Area", 1);
  ASSERT_TRUE(area) << "o nome local segue a cópia";
  EXPECT_EQ(area->formula, "'Cópia 1'!$A$1:$E$9");
}

TEST(Sheets, MoveHideRenameDelete) {
  PastaTemporaria pasta;
  {
    ooxml::Workbook wb(livro_simples(pasta));
    wb.add_sheet("B");
    // The order becomes C, Folha A, B, so the local name at index 2 belongs to B.
    wb.add_sheet("C", 0);
    wb.set_defined_name({"Local", "B!$A$1", 2, false, ""});
    wb.set_defined_name({"Total", "SUM(B!A1:A3)", std::nullopt, false, ""});
    wb.sheet("B").set_formula(A("A2"), {"'Folha A'!A1*2", ooxml::FormulaKind::normal, "", {}, false, {}});
    // Moving B to the front gives B, C, Folha A, and the local name's index must follow B to 0.
    wb.move_sheet("B", 0);
    EXPECT_EQ(wb.defined_name("Local", 0)->formula, "B!$A$1") << "nome local segue a folha movida";
    wb.rename_sheet("Folha A", "Saldos 2024");
    EXPECT_EQ(std::get<std::monostate>(wb.sheet("B").value(A("A3"))), std::monostate{});
    // After the rename, B's formula must point to the new name, quoted because it contains a
    // blank.
    EXPECT_EQ(wb.sheet("B").formula(A("A2"))->text, "'Saldos 2024'!A1*2");
    wb.set_sheet_state("C", ooxml::SheetState::hidden);
    // Deleting B drops its local name, and references to B in other names become #REF!.
    wb.delete_sheet("B");
    EXPECT_FALSE(wb.defined_name("Local", 0));
    EXPECT_EQ(wb.defined_name("Total")->formula, "SUM(#REF!A1:A3)");
    // With C hidden, Saldos 2024 is the last visible sheet, so hiding it must throw.
    EXPECT_THROW(wb.set_sheet_state("Saldos 2024", ooxml::SheetState::hidden), ooxml::Error);
    EXPECT_THROW(wb.add_sheet("saldos 2024"), ooxml::Error) << "nomes repetidos, maiúsculas à parte";
    EXPECT_THROW(wb.add_sheet("a/b"), ooxml::Error);
    wb.save(pasta / "b.xlsx");
  }
  ooxml::Workbook wb(pasta / "b.xlsx");
  ASSERT_EQ(wb.sheets().size(), 2u);
  EXPECT_EQ(wb.sheets()[0].name, "C");
  EXPECT_EQ(wb.sheets()[0].state, ooxml::SheetState::hidden);
  EXPECT_EQ(wb.sheets()[1].name, "Saldos 2024");
  const auto partes = apoio::ler_pacote(pasta / "b.xlsx");
  // The deleted sheet's part must be gone both from the package and from the content types.
  EXPECT_EQ(partes.count("xl/worksheets/sheet2.xml"), 0u) << "a parte da folha apagada sai";
  EXPECT_EQ(partes.at("[Content_Types].xml").find("sheet2.xml"), std::string::npos);
}

TEST(Sheets, DeletingASheetTakesOnlyItsDrawings) {
  const auto livro = apoio::do_corpus("62629_toMerge.xlsx");
  if (livro.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  {
    ooxml::Workbook wb(livro);
    wb.copy_sheet("5P_CM", "Outra");
    // The copy is made before the original is deleted, so the image stays in use. drawing1 must
    // go, drawing2 must stay, and app.xml must list the new title only.
    wb.delete_sheet("5P_CM");
    wb.save(pasta / "b.xlsx");
  }
  const auto partes = apoio::ler_pacote(pasta / "b.xlsx");
  EXPECT_EQ(partes.count("xl/drawings/drawing1.xml"), 0u);
  EXPECT_EQ(partes.count("xl/drawings/drawing2.xml"), 1u);
  EXPECT_EQ(partes.count("xl/media/image1.jpeg"), 1u) << "a imagem ainda é usada pela cópia";
  EXPECT_NE(partes.at("docProps/app.xml").find("<vt:lpstr>Outra</vt:lpstr>"), std::string::npos);
  EXPECT_EQ(partes.at("docProps/app.xml").find("5P_CM"), std::string::npos);
  ooxml::Workbook wb(pasta / "b.xlsx");
  EXPECT_EQ(wb.sheet("Outra").pictures().size(), 1u);
}

TEST(Sheets, HyperlinksValidationsNotesAndViews) {
  PastaTemporaria pasta;
  {
    ooxml::Workbook wb(livro_simples(pasta));
    ooxml::Worksheet& ws = wb.sheet("Folha A");
    // An external link whose address holds '&', which needs escaping in XML, and an internal link
    // to a location.
    ws.add_hyperlink({"C5", "https://exemplo.pt/a?b=1&c=2", "", "", "abrir"});
    ws.add_hyperlink({"D5", "", "'Folha A'!A1", "início", ""});
    ws.set_note(A("A1"), "Eu", "primeira");
    // A second note on A1 replaces the first, keeping its blanks.
    ws.set_note(A("A1"), "Eu", " substituída ");
    ws.set_note(A("B1"), "Outro", "segunda");
    // remove_note reports whether there was a note to remove.
    EXPECT_TRUE(ws.remove_note(A("B1")));
    EXPECT_FALSE(ws.remove_note(A("Z9")));
    ws.set_view_attribute("zoomScale", "80");
    wb.save(pasta / "b.xlsx");
  }
  ooxml::Workbook wb(pasta / "b.xlsx");
  ooxml::Worksheet& ws = wb.sheet("Folha A");
  const auto links = ws.hyperlinks();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].target, "https://exemplo.pt/a?b=1&c=2");
  EXPECT_EQ(links[1].location, "'Folha A'!A1");
  EXPECT_FALSE(ws.has_cell(A("C5"))) << "hiperligação em célula vazia não lhe dá valor";
  ASSERT_EQ(ws.notes().size(), 1u);
  EXPECT_EQ(ws.notes()[0].text, " substituída ");
  EXPECT_EQ(ws.view_attribute("zoomScale"), "80");
  const auto partes = apoio::ler_pacote(pasta / "b.xlsx");
  const std::string vml = partes.at("xl/drawings/vmlDrawing1.vml");
  // VML anchors count rows and columns from 0. The deleted B1 note would be column 1, and the kept
  // A1 note is row 0.
  EXPECT_EQ(vml.find("<x:Column>1</x:Column>"), std::string::npos) << "a forma da nota apagada sai";
  EXPECT_NE(vml.find("<x:Row>0</x:Row>"), std::string::npos);
}

TEST(Sheets, ReadsValidationsRowsAndColumnsOfTheCorpus) {
  const auto x14 = apoio::do_corpus("61652.xlsx");
  if (x14.empty()) GTEST_SKIP() << "sem corpus de referência";
  ooxml::Workbook wb(x14);
  bool lista_x14 = false;
  for (const std::string& nome : wb.sheet_names()) {
    for (const auto& v : wb.sheet(nome).data_validations()) {
      // from_extension marks validations read from the x14 extension list.
      if (v.from_extension && v.type == "list" && !v.formula1.empty() && !v.sqref.empty()) lista_x14 = true;
    }
  }
  EXPECT_TRUE(lista_x14);
  ooxml::Workbook links(apoio::do_corpus("61605.xlsx"));
  ooxml::Worksheet& ws = links.sheet_at(0);
  ASSERT_FALSE(ws.hyperlinks().empty());
  EXPECT_EQ(ws.hyperlinks()[0].ref, "B5");
  EXPECT_FALSE(ws.hyperlinks()[0].target.empty());
  EXPECT_EQ(ws.merged_ranges().front(), ooxml::RangeRef::parse("B1:E1"));
  ws.unmerge(ooxml::RangeRef::parse("B1:E1"));
  // After unmerging, B1:E1 must no longer be the first merged range.
  EXPECT_NE(ws.merged_ranges().front(), ooxml::RangeRef::parse("B1:E1"));
  // C3:C4 is expected to overlap a range already merged in that sheet.
  EXPECT_THROW(ws.merge(ooxml::RangeRef::parse("C3:C4")), ooxml::Error) << "sobreposição";
}

TEST(Sheets, ColumnsSplitWhenOneWidthChanges) {
  PastaTemporaria pasta;
  const auto caminho = pasta / "c.xlsx";
  auto partes = apoio::livro_minimo("F", "<row r=\"3\" s=\"1\" customFormat=\"1\" ht=\"30\" customHeight=\"1\"/>");
  // The fifth part is edited as the sheet XML, so a cols element goes before sheetData.
  auto& folha = partes[4].second;
  folha.insert(folha.find("<sheetData"), "<cols><col min=\"2\" max=\"6\" width=\"12\" customWidth=\"1\"/></cols>");
  apoio::escrever_pacote(caminho, partes);
  ooxml::Workbook wb(caminho);
  ooxml::Worksheet& ws = wb.sheet("F");
  // Setting column 4 splits the 2 to 6 record into 2 to 3, 4 and 5 to 6; the outer pieces keep
  // width 12.
  ws.set_column_width(4, 40);
  const auto colunas = ws.columns();
  ASSERT_EQ(colunas.size(), 3u);
  EXPECT_EQ(colunas[0].max, 3u);
  EXPECT_EQ(colunas[1].min, 4u);
  EXPECT_EQ(colunas[1].width, 40);
  EXPECT_EQ(colunas[2].min, 5u);
  EXPECT_EQ(colunas[2].width, 12);
  // Row 3 has no cells, but its record keeps the style and height given by its attributes.
  EXPECT_EQ(ws.row_info(3)->style, 1u);
  EXPECT_EQ(ws.row_info(3)->height, 30);
  ws.remove_row_record(3);
  EXPECT_FALSE(ws.row_info(3));
}

}  // namespace
