/*
 * Round-trip tests for Workbook. Each corpus file is opened, has every cell read and is saved, and
 * must come out byte for byte the same. Values of each kind, a formula with its cached result and
 * a date are written, saved and read back. Writing one cell to every worksheet of each corpus file
 * must leave all other XML lines of each sheet part present, except the dimension line.
 */
#include <gtest/gtest.h>

#include "ooxml/apoio.hpp"
#include "ooxml/apoio_livro.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::PastaTemporaria;
using ooxml::CellRef;

using apoio::A;

TEST(Workbook, CorpusOpenedAndSavedUnchangedStaysTheSame) {
  const auto livros = apoio::corpus();
  if (livros.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  for (const auto& livro : livros) {
    SCOPED_TRACE(livro.filename().string());
    ooxml::Workbook wb(livro);
    for (const std::string& nome : wb.sheet_names()) {
      // The index from sheet_index selects the entry of sheets() that gives the kind. Only
      // worksheets are read.
      if (wb.sheets()[*wb.sheet_index(nome)].kind != "worksheet") continue;
      ooxml::Worksheet& ws = wb.sheet(nome);
      // Reading every value and formula must leave the workbook unchanged, which the byte
      // comparison after save checks.
      ws.for_each_cell([&](const CellRef& c) { (void)ws.value(c); (void)ws.formula(c); });
    }
    wb.save(pasta / "copia.xlsx");
    EXPECT_EQ(apoio::ler_ficheiro(livro), apoio::ler_ficheiro(pasta / "copia.xlsx"));
  }
}

TEST(Workbook, WritesValuesAndReadsTheSameBack) {
  PastaTemporaria pasta;
  apoio::escrever_pacote(pasta / "a.xlsx",
                         apoio::livro_minimo("Dados", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"olá"}));
  {
    ooxml::Workbook wb(pasta / "a.xlsx");
    // The lowercase name finds sheet "Dados".
    ooxml::Worksheet& ws = wb.sheet("dados");
    EXPECT_EQ(std::get<std::string>(ws.value(A("A1"))), "olá");
    // 0.1 + 0.2 is not exactly 0.3, so reading back the same double checks that the writer keeps
    // full precision.
    ws.set_number(A("B2"), 0.1 + 0.2);
    // Text that starts with "=" stays text and creates no formula, as the check after the save
    // confirms.
    ws.set_text(A("C3"), "=SOMA(A1)");
    // The control character and the literal _x0041_ must both read back unchanged.
    ws.set_text(A("D4"), " espaços \x01 e _x0041_ ");
    ws.set_bool(A("E5"), true);
    ws.set_error(A("F6"), "#N/A");
    // The text is given with a leading "=" and read back without it. The 0.6 is the cached result
    // that value returns after the reload.
    ws.set_formula(A("G7"), {"=B2*2", ooxml::FormulaKind::normal, "", {}, false, 0.6});
    // 29 February 2024, a leap day, at 13:30.
    ws.set_date(A("H8"), {2024, 2, 29, 13, 30, 0});
    wb.save(pasta / "b.xlsx");
  }
  ooxml::Workbook wb(pasta / "b.xlsx");
  ooxml::Worksheet& ws = wb.sheet("Dados");
  EXPECT_EQ(std::get<double>(ws.value(A("B2"))), 0.1 + 0.2);
  EXPECT_EQ(std::get<std::string>(ws.value(A("C3"))), "=SOMA(A1)");
  EXPECT_FALSE(ws.formula(A("C3")));
  EXPECT_EQ(std::get<std::string>(ws.value(A("D4"))), " espaços \x01 e _x0041_ ");
  EXPECT_EQ(std::get<bool>(ws.value(A("E5"))), true);
  EXPECT_EQ(std::get<ooxml::CellError>(ws.value(A("F6"))).code, "#N/A");
  ASSERT_TRUE(ws.formula(A("G7")));
  EXPECT_EQ(ws.formula(A("G7"))->text, "B2*2");
  EXPECT_EQ(std::get<double>(ws.value(A("G7"))), 0.6);
  const auto data = ws.date(A("H8"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->day, 29);
  EXPECT_EQ(data->hour, 13);
  EXPECT_EQ(data->minute, 30);
  const auto partes = apoio::ler_pacote(pasta / "b.xlsx");
  EXPECT_NE(partes.at("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

}  // namespace

namespace {

// Every element and attribute of every worksheet survives a change to the sheet; only the
// dimension, the touched row's spans and the new cell differ.
TEST(Workbook, ChangedSheetKeepsAllItHad) {
  const auto livros = apoio::corpus();
  if (livros.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  for (const auto& livro : livros) {
    SCOPED_TRACE(livro.filename().string());
    std::vector<std::string> partes_folhas;
    {
      ooxml::Workbook wb(livro);
      for (const auto& info : wb.sheets()) {
        if (info.kind != "worksheet") continue;
        // Writing one number marks the sheet as changed, so its part is written again rather than
        // copied.
        wb.sheet(info.name).set_number(A("XFA1048570"), 42);
        partes_folhas.push_back(info.part);
      }
      wb.save(pasta / "alterado.xlsx");
    }
    const auto antes = apoio::ler_pacote(livro);
    const auto depois = apoio::ler_pacote(pasta / "alterado.xlsx");
    for (const std::string& parte : partes_folhas) {
      // Lines of the old sheet XML that are missing from the new one. The dimension line is
      // dropped from the list because it changes to cover the new cell.
      std::vector<std::string> falta = apoio::em_falta(apoio::linhas_xml(antes.at(parte)), apoio::linhas_xml(depois.at(parte)));
      falta.erase(std::remove_if(falta.begin(), falta.end(),
                                 [](const std::string& l) { return l.find("/dimension ") != std::string::npos; }),
                  falta.end());
      EXPECT_TRUE(falta.empty()) << parte << ": " << falta.size() << " em falta, p.ex. " << (falta.empty() ? "" : falta[0]);
    }
  }
}

}  // namespace
