/*
 * Tests cell editing in the workbook library: which parts a save rewrites, when an edit counts as
 * a change, and how text, formulas, shared formulas and dates are stored. It also tests how cell
 * formats are deduplicated. Tests build a small package with the helpers, or skip when the
 * reference corpus is absent. They edit through Worksheet, save through Workbook, then reopen the
 * file or compare its stored zip entries. Because stored bytes are compared, a part the save did
 * not need to touch must come out exactly as it went in.
 */
#include <gtest/gtest.h>

#include <set>

#include "ooxml/apoio_livro.hpp"
#include "ooxml/error.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::PastaTemporaria;
using ooxml::CellRef;

using apoio::A;

// Names of the parts whose stored bytes differ between two packages (added and removed included).
std::set<std::string> partes_diferentes(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Raw stored entries are compared, so a part recompressed with identical content still counts as
  // changed.
  const auto x = apoio::registos_crus(a), y = apoio::registos_crus(b);
  std::set<std::string> diferentes;
  for (const auto& [nome, bytes] : x) {
    if (!y.count(nome) || y.at(nome) != bytes) diferentes.insert(nome);
  }
  for (const auto& [nome, bytes] : y) {
    if (!x.count(nome)) diferentes.insert(nome);
  }
  return diferentes;
}

TEST(Cells, OnlyThePartsThatMustChangeChange) {
  const auto livro = apoio::do_corpus("61652.xlsx");
  if (livro.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  struct Caso {
    const char* nome;
    std::function<void(ooxml::Worksheet&)> editar;
    std::set<std::string> mudam;
  };
  const std::string folha = "xl/worksheets/sheet2.xml";  // "Model"
  // The text edit also adds the shared-string part with its relationship and content type, since
  // the case name says the table is new. The formula edit touches workbook.xml and calcChain.xml
  // as well.
  const Caso casos[] = {
      {"número", [](ooxml::Worksheet& ws) { ws.set_number(A("Z99"), 1.5); }, {folha}},
      {"texto (tabela de textos nova)", [](ooxml::Worksheet& ws) { ws.set_text(A("Z99"), "novo"); },
       {folha, "xl/sharedStrings.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"}},
      {"estilo", [](ooxml::Worksheet& ws) { ws.set_style(A("Z99"), ws.style(A("Z99")) + 1); }, {folha}},
      {"fórmula",
       [](ooxml::Worksheet& ws) { ws.set_formula(A("Z99"), {"SUM(A1:A3)", ooxml::FormulaKind::normal, "", {}, false, {}}); },
       {folha, "xl/workbook.xml", "xl/calcChain.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"}},
  };
  for (const Caso& caso : casos) {
    {
      ooxml::Workbook wb(livro);
      caso.editar(wb.sheet("Model"));
      wb.save(pasta / "saida.xlsx");
    }
    EXPECT_EQ(partes_diferentes(livro, pasta / "saida.xlsx"), caso.mudam) << caso.nome;
  }
}

TEST(Cells, WritingWhatACellHoldsChangesNoPart) {
  PastaTemporaria pasta;
  const std::string folha = "xl/worksheets/sheet1.xml";
  apoio::escrever_pacote(pasta / "a.xlsx",
                         apoio::livro_minimo("F",
                                             "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                                             "<c r=\"C1\"/><c r=\"D1\"><f>1+1</f><v>2</v></c></row>",
                                             {"um"}));
  struct Caso {
    const char* nome;
    std::function<void(ooxml::Worksheet&)> editar;
    bool muda;
  };
  // B1 holds shared string 0, "um", so writing "um" there again is no change, while writing it
  // into A1 turns a number into text. Writing 2 over D1 equals its stored value but drops the
  // formula, so it counts as a change.
  const Caso casos[] = {
      {"o mesmo número", [](ooxml::Worksheet& ws) { ws.set_number(A("A1"), 1.5); }, false},
      {"o mesmo texto", [](ooxml::Worksheet& ws) { ws.set_text(A("B1"), "um"); }, false},
      {"o mesmo estilo", [](ooxml::Worksheet& ws) { ws.set_style(A("A1"), ws.style(A("A1"))); }, false},
      {"limpar o que já está vazio", [](ooxml::Worksheet& ws) { ws.clear(A("C1")); ws.clear(A("Z9")); }, false},
      {"outro número", [](ooxml::Worksheet& ws) { ws.set_number(A("A1"), 2.5); }, true},
      {"outro texto já na tabela", [](ooxml::Worksheet& ws) { ws.set_text(A("A1"), "um"); }, true},
      {"o valor da fórmula por cima dela", [](ooxml::Worksheet& ws) { ws.set_number(A("D1"), 2); }, true},
      {"limpar a fórmula", [](ooxml::Worksheet& ws) { ws.clear(A("D1")); }, true},
      {"estilo numa célula nova", [](ooxml::Worksheet& ws) { ws.set_style(A("E1"), 0); }, true},
  };
  for (const Caso& caso : casos) {
    {
      ooxml::Workbook wb(pasta / "a.xlsx");
      ooxml::Worksheet& ws = wb.sheet("F");
      caso.editar(ws);
      // changed() must agree with the bytes: the sheet part differs after saving exactly when the
      // edit reported a change.
      EXPECT_EQ(ws.changed(), caso.muda) << caso.nome;
      wb.save(pasta / "b.xlsx");
    }
    EXPECT_EQ(partes_diferentes(pasta / "a.xlsx", pasta / "b.xlsx").contains(folha), caso.muda) << caso.nome;
    // Removed so each case writes b.xlsx afresh from a.xlsx.
    std::filesystem::remove(pasta / "b.xlsx");
  }
}

TEST(Cells, TextWithEqualsSignStaysTextFormulasAreAskedFor) {
  PastaTemporaria pasta;
  apoio::escrever_pacote(pasta / "a.xlsx", apoio::livro_minimo("F", ""));
  ooxml::Workbook wb(pasta / "a.xlsx");
  ooxml::Worksheet& ws = wb.sheet("F");
  // A string starting with = stays plain text; only set_formula makes a formula.
  ws.set_value(A("A1"), std::string("=1+1"));
  EXPECT_FALSE(ws.formula(A("A1")));
  // The leading = is dropped from the stored formula text, as the next check shows.
  ws.set_formula(A("A2"), {"=1+1", ooxml::FormulaKind::normal, "", {}, false, 2.0});
  ASSERT_TRUE(ws.formula(A("A2")));
  EXPECT_EQ(ws.formula(A("A2"))->text, "1+1");
  // 1.0 / 0.0 is infinity, and infinity times zero is NaN, which set_number rejects. A lone 0xC3
  // byte is an incomplete UTF-8 sequence.
  EXPECT_THROW(ws.set_number(A("A3"), 1.0 / 0.0 * 0.0), ooxml::Error);
  EXPECT_THROW(ws.set_text(A("A4"), "\xC3"), ooxml::Error) << "UTF-8 inválido";
}

TEST(Cells, SharedFormulaSurvivesItsMasterBeingReplaced) {
  const auto livro = apoio::do_corpus("shared_formula_simple.xlsx");
  if (livro.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("Sheet1");
    // B3 has no text of its own: it reads master B1's A1*2 shifted down two rows.
    EXPECT_EQ(ws.formula(A("B3"))->text, "A3*2") << "o dependente lê o texto do mestre deslocado";
    EXPECT_EQ(ws.formula(A("B3"))->kind, ooxml::FormulaKind::shared);
    ws.set_number(A("B1"), 99);
    wb.save(pasta / "b.xlsx");
  }
  ooxml::Workbook wb(pasta / "b.xlsx");
  ooxml::Worksheet& ws = wb.sheet("Sheet1");
  // Once the master is a number, its dependents keep their formulas, and B2 now carries its own
  // normal formula text.
  EXPECT_FALSE(ws.formula(A("B1")));
  ASSERT_TRUE(ws.formula(A("B2")));
  EXPECT_EQ(ws.formula(A("B2"))->text, "A2*2");
  EXPECT_EQ(ws.formula(A("B2"))->kind, ooxml::FormulaKind::normal);
  EXPECT_EQ(ws.formula(A("B3"))->text, "A3*2");
  EXPECT_EQ(std::get<double>(ws.value(A("B3"))), 6) << "o valor guardado mantém-se";
}

TEST(Cells, FormulaTranslation) {
  struct Caso {
    const char* formula;
    const char* de;
    const char* para;
    const char* esperado;
  };
  // Relative parts shift by the distance between the two cells. B1 to C3 is one column and two
  // rows, so A$1 becomes B$1 and $A1 becomes $A3, while $A$1 stays. Quoted strings, table column
  // names and names like LOG10 are not references. A1-1 moved one row up reaches row 0, which
  // becomes #REF!.
  const Caso casos[] = {
      {"A1*2", "B1", "B2", "A2*2"},
      {"$A$1+A$1+$A1", "B1", "C3", "$A$1+B$1+$A3"},
      {"SUM(A1:B2)", "C1", "C2", "SUM(A2:B3)"},
      {"SUM(A:A,1:1)", "B2", "C3", "SUM(B:B,2:2)"},
      {"'Folha 1'!A1&\"A1\"", "B1", "B2", "'Folha 1'!A2&\"A1\""},
      {"[1]Sheet1!A1+LOG10(A1)", "B1", "B2", "[1]Sheet1!A2+LOG10(A2)"},
      {"A1-1", "B2", "B1", "#REF!-1"},
      {"Table1[Col A1]+TRUE", "A1", "A2", "Table1[Col A1]+TRUE"},
      {"_xlfn.CONCAT(A1,1E5)", "A1", "A2", "_xlfn.CONCAT(A2,1E5)"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(ooxml::translate_formula(caso.formula, A(caso.de), A(caso.para)), caso.esperado) << caso.formula;
  }
}

TEST(Cells, DatesInBothSystems) {
  using ooxml::DateSystem;
  struct Caso {
    ooxml::DateTime data;
    DateSystem sistema;
    double serie;
  };
  // The fraction of a serial is the time of day, so 18:00 is 0.75. The 1900 system counts 29
  // February 1900, so its serials from 1 March on are one higher. In the 1904 system each serial
  // is 1462 lower, which is the 1900 serial of 1 January 1904.
  const Caso casos[] = {
      {{1900, 1, 1}, DateSystem::d1900, 1},
      {{1900, 2, 28}, DateSystem::d1900, 59},
      {{1900, 2, 29}, DateSystem::d1900, 60},  // o dia que não existiu
      {{1900, 3, 1}, DateSystem::d1900, 61},
      {{2024, 12, 31, 18, 0}, DateSystem::d1900, 45657.75},
      {{1904, 1, 1}, DateSystem::d1904, 0},
      {{2024, 12, 31}, DateSystem::d1904, 45657 - 1462},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(ooxml::date_to_serial(caso.data, caso.sistema), caso.serie) << caso.serie;
    EXPECT_EQ(ooxml::serial_to_date(caso.serie, caso.sistema), caso.data) << caso.serie;
  }
  // 2023 is not a leap year, so 29 February 2023 is rejected, and a negative serial gives no date.
  EXPECT_THROW(ooxml::date_to_serial({2023, 2, 29}, DateSystem::d1900), ooxml::Error);
  EXPECT_FALSE(ooxml::serial_to_date(-1, DateSystem::d1900));
  // Format 164 is judged by its code: quoted text and bracketed colour names contain letters such
  // as d and m but do not make a date.
  EXPECT_TRUE(ooxml::is_date_format(164, "dd-mm-yyyy hh:mm"));
  EXPECT_TRUE(ooxml::is_date_format(14, ""));
  EXPECT_FALSE(ooxml::is_date_format(164, "#,##0.00\" d\"[Red]"));
  EXPECT_FALSE(ooxml::is_date_format(164, "[Magenta]0.00"));
}

TEST(Cells, StylesResolvedAndShared) {
  const auto livro = apoio::do_corpus("61652.xlsx");
  if (livro.empty()) GTEST_SKIP() << "sem corpus de referência";
  PastaTemporaria pasta;
  std::uint32_t verdana = 0;
  std::size_t entradas = 0;
  {
    ooxml::Workbook wb(livro);
    ooxml::Styles& estilos = wb.styles();
    entradas = estilos.size();
    ooxml::Font fonte = estilos.resolve(0).font;
    fonte.name = "Verdana";
    fonte.size = 8;
    ooxml::Worksheet& ws = wb.sheet("Model");
    for (std::uint32_t linha = 1; linha <= 1000; ++linha) {
      const CellRef c{linha + 200, 30};
      ws.set_number(c, linha);
      ooxml::CellFormat pedido = estilos.resolve(ws.style(c));
      pedido.font = fonte;
      pedido.number_format = "#,##0.00";
      // Every requested format is equal, so find_or_add returns one new index for all thousand
      // cells and the table grows by one.
      ws.set_style(c, estilos.find_or_add(pedido));
    }
    verdana = ws.style(CellRef{500, 30});
    EXPECT_EQ(estilos.size(), entradas + 1) << "mil células num só estilo novo";
    ooxml::CellFormat pedido = estilos.resolve(verdana);
    pedido.fill = ooxml::Fill::solid("FFFCE4D6");
    const std::uint32_t laranja = estilos.find_or_add(pedido);
    // Asking again for an equal format finds the existing entry instead of adding one.
    EXPECT_EQ(estilos.find_or_add(pedido), laranja);
    EXPECT_EQ(estilos.resolve(laranja).fill.foreground.rgb, "FFFCE4D6");
    wb.save(pasta / "b.xlsx");
  }
  ooxml::Workbook wb(pasta / "b.xlsx");
  const ooxml::CellFormat& f = wb.styles().resolve(verdana);
  EXPECT_EQ(f.font.name, "Verdana");
  EXPECT_EQ(f.font.size, 8);
  EXPECT_EQ(f.number_format, "#,##0.00");
  // After reloading, the table holds the Verdana format and the orange one, two entries more than
  // the original.
  EXPECT_EQ(wb.styles().size(), entradas + 2);
  ooxml::Workbook original(livro);
  // Existing indices must resolve exactly as before, so cells already styled keep their look.
  for (std::uint32_t i = 0; i < entradas; ++i) {
    EXPECT_TRUE(original.styles().resolve(i) == wb.styles().resolve(i)) << "o estilo " << i << " mudou";
  }
}

}  // namespace

namespace {

TEST(Cells, NewTextInALargeSharedStringTable) {
  PastaTemporaria pasta;
  std::vector<std::string> textos;
  // Strings t0 to t2999, so "t2999" written below is the last existing entry.
  for (int i = 0; i < 3000; ++i) textos.push_back("t" + std::to_string(i));
  apoio::escrever_pacote(pasta / "a.xlsx", apoio::livro_minimo("F", "", textos));
  ooxml::Workbook wb(pasta / "a.xlsx");
  ooxml::Worksheet& ws = wb.sheet("F");
  ws.set_text(A("A1"), "t2999");
  ws.set_text(A("A2"), "novo");
  // Only "novo" is appended: 3000 + 1.
  EXPECT_EQ(wb.shared_strings().size(), 3001u) << "um texto já na tabela não se repete";
}

}  // namespace
