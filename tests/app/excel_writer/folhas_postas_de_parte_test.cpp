// Ledger sheets set aside: opened without their data rows, saved with those rows as the file holds
// them, or with new ones beside the auditor's cells.
#include "app/excel_writer/folhas_postas_de_parte.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "apoio/ferramentas.hpp"
#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "ooxml/package.hpp"
#include "ooxml/row_writer.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

// The SpreadsheetML main and relationships namespace URIs that every part built below declares; CT
// is the shared prefix of the content types, to which each Override appends its own suffix such as
// "worksheet+xml".
const std::string MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string CT = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// Stops just before <sheetData>, so folha can put a <dimension> first while the SNC sheet writes
// its own sheetData straight after; the x14ac prefix is declared here so rows may carry x14ac
// attributes.
const std::string INICIO_DA_FOLHA = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns=")" + MAIN + R"(" xmlns:r=")" + REL +
                                    R"(" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac">)";
// Closes sheetData and adds elements that follow it, so whatever keeps the rows must also keep
// what comes after the data area; </worksheet> is left to callers so elements such as mergeCells
// can be put in between.
const std::string FIM_DA_FOLHA = R"(</sheetData><autoFilter ref="A2:C2"/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";

// Cell format 1: "#,##0.00"; 2: bold.
const std::string ESTILOS = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns=")" + MAIN + R"("><numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs></styleSheet>)";

// Entries 0..11 plain ("t0".."t11"), 12 with two runs, 13 "auditor", 14 empty.
const std::string RUNS_12 = R"(<r><rPr><b/></rPr><t>Neg</t></r><r><t xml:space="preserve">rito </t></r>)";
// Builds 15 entries, so count and uniqueCount are both 15: twelve plain ones, then RUNS_12, whose
// runs read back as "Negrito " ("Neg" plus the preserved "rito "), then "auditor", then an empty
// <si/>.
std::string textos_partilhados() {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns=")" + MAIN + R"(" count="15" uniqueCount="15">)";
  // Indexes 0..11 hold "t0".."t11"; the header rows and the SNC sheet use only indexes 0, 1 and 2.
  for (int i = 0; i < 12; ++i) xml += "<si><t>t" + std::to_string(i) + "</t></si>";
  return xml + "<si>" + RUNS_12 + "</si><si><t>auditor</t></si><si/></sst>";
}

// A 01_BL-like package: "SNC" and the ledger "Extrato N" (whose part is `extrato`), with
// `extra` parts added.
std::string pacote(const apoio::PastaTemporaria& pasta, const std::string& extrato, apoio::Partes extra = {},
                   const std::string& rels_do_extrato = "") {
  // The workbook lists "SNC" first on rId2 (sheet2.xml) and "Extrato N" second on rId1
  // (sheet1.xml), so the ledger's part is sheet1 although it is the second sheet; the
  // comments1.xml override is present even when no such part is added.
  apoio::Partes partes = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType=")" +
           CT + R"(sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + CT +
           R"(worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType=")" + CT +
           R"(worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType=")" + CT +
           R"(styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType=")" + CT +
           R"(sharedStrings+xml"/><Override PartName="/xl/comments1.xml" ContentType=")" + CT +
           R"(comments+xml"/></Types>)"},
      {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
                          REL + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns=")" + MAIN + R"(" xmlns:r=")" + REL +
                              R"("><sheets><sheet name="SNC" sheetId="1" r:id="rId2"/><sheet name="Extrato N" sheetId="2" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>)"},
      {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
                                         REL + R"(/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" +
                                         REL + R"(/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type=")" +
                                         REL + R"(/styles" Target="styles.xml"/><Relationship Id="rId4" Type=")" + REL +
                                         R"(/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", extrato},
      {"xl/worksheets/sheet2.xml", INICIO_DA_FOLHA +
                                       R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
      {"xl/styles.xml", ESTILOS},
      {"xl/sharedStrings.xml", textos_partilhados()},
  };
  // The ledger's relationships part is only written when given, so only the case with the note
  // links a comments part to it.
  if (!rels_do_extrato.empty()) partes.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", rels_do_extrato);
  // Extra parts go after the base ones; they are moved because the list was taken by value.
  for (auto& parte : extra) partes.push_back(std::move(parte));
  // The file is always named 01_BL.xlsx, which is also the name that the auditor's error messages
  // in the failure test begin with.
  return apoio::escrever_pacote(pasta.caminho() / "01_BL.xlsx", partes);
}

// For example folha("A1:C2", CABECALHO) gives the dimension, sheetData holding rows 1 and 2, the
// autoFilter and the page margins; `depois` lands after the margins and before </worksheet>.
std::string folha(const std::string& dimensao, const std::string& linhas, const std::string& depois = "") {
  return INICIO_DA_FOLHA + "<dimension ref=\"" + dimensao + "\"/><sheetData>" + linhas + FIM_DA_FOLHA + depois +
         "</worksheet>";
}

// Header rows 1 and 2 use shared strings 0, 1 and 2, with B2 in bold (style 2); the tests put the
// first data row at 3, so these are the only rows loaded.
const std::string CABECALHO = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" s="2" t="s"><v>2</v></c></row>)";

// Reads an entry's uncompressed contents; the result of find is dereferenced without a check, so
// the entry must exist.
std::string parte_de(const fs::path& pacote, const std::string& nome) {
  const ooxml::ZipReader zip = ooxml::ZipReader::open(pacote);
  return zip.read(*zip.find(nome));
}

// The sheet's part as saved, by name (part numbers change on save).
std::string parte_da_folha(const fs::path& pacote, const std::string& nome) {
  // The workbook is opened only to map the sheet's name to its part name in that file.
  ooxml::Workbook livro(pacote);
  return parte_de(pacote, livro.sheet(nome).part_name());
}

// Returns the text between <sheetData> and </sheetData>; 11 is the length of "<sheetData>". Both
// tags must be present.
std::string dados(const std::string& parte) {
  const std::size_t inicio = parte.find("<sheetData>") + 11;
  return parte.substr(inicio, parte.find("</sheetData>") - inicio);
}

// Holds both results of FolhasPostasDeParte::abrir; `postas` is null when no sheet was set aside,
// which the tests check directly.
struct Aberto {
  std::unique_ptr<ooxml::Workbook> livro;
  std::unique_ptr<FolhasPostasDeParte> postas;
};

Aberto abrir(const std::string& caminho, std::vector<FolhaGrande> folhas) {
  // The pair from abrir is unpacked and moved into the struct.
  auto [livro, postas] = FolhasPostasDeParte::abrir(caminho, folhas);
  return {std::move(livro), std::move(postas)};
}

// Saves the workbook beside the file with its set-aside rows, checks them, returns the saved path.
fs::path guardar(Aberto& aberto, const apoio::PastaTemporaria& pasta) {
  // Saves beside the original as "01_BL.xlsx.novo"; the tests also check that no
  // "01_BL.xlsx.novo.tmp" is left behind.
  const fs::path novo = pasta.caminho() / "01_BL.xlsx.novo";
  // The order matters: preparar before save, repor on the saved file, then fechar. The failure
  // test drives the same sequence step by step.
  aberto.postas->preparar(*aberto.livro);
  aberto.livro->save(novo);
  aberto.postas->repor(novo);
  aberto.postas->fechar();
  return novo;
}

// The stored record (local header and compressed bytes) of a sheet's part, by sheet name.
std::string registo_da_folha(const fs::path& pacote, const std::string& nome) {
  // raw_record yields the local header plus the compressed bytes, so equal records show that the
  // entry was copied without being recompressed.
  const ooxml::ZipReader zip = ooxml::ZipReader::open(pacote);
  return std::string(zip.raw_record(*zip.find(ooxml::Workbook(pacote).sheet(nome).part_name())));
}

// Kept rows need none of the adjustments a writer that rebuilt the shared strings and dropped the
// metadata part would call for: the entry goes back as stored, compressed bytes and all.
TEST(FolhasPostasDeParte, MantidaCarregaSoOCabecalhoEVoltaByteAByte) {
  apoio::PastaTemporaria pasta;
  // Row 3 has spans, an x14ac attribute, a number style, shared string 12 with two runs and an
  // array formula with cm; row 4 reaches columns R and S using strings 13 and 14; row 5 is an
  // empty styled row. Each must come back unchanged.
  const std::string linhas =
      R"(<row r="3" spans="1:18" x14ac:dyDescent="0.25"><c r="A3" s="1"><v>10.5</v></c><c r="B3" t="s"><v>12</v></c><c r="C3" s="2" cm="1"><f t="array" ref="C3">SUM(A3)</f><v>10.5</v></c></row>)"
      R"(<row r="4"><c r="A4"><v>7</v></c><c r="R4" t="s"><v>13</v></c><c r="S4" t="s"><v>14</v></c></row>)"
      R"(<row r="5" s="1" customFormat="1"/>)";
  // The dimension A1:C2 covers only the header, although the rows reach S5.
  const std::string caminho = pacote(pasta, folha("A1:C2", CABECALHO + linhas));
  // Each entry gives the sheet name, the first data row (3) and no rewrite; a name that is not in
  // the workbook is simply not set aside, and abrir does not fail on it.
  Aberto aberto = abrir(caminho, {{"Extrato N", 3, std::nullopt}, {"Não existe", 3, std::nullopt}});
  ASSERT_TRUE(aberto.postas);
  EXPECT_TRUE(aberto.postas->posta_de_parte("Extrato N"));
  EXPECT_FALSE(aberto.postas->posta_de_parte("Não existe"));
  // A kept sheet, opened without a rewrite value, gets no new-row writer.
  EXPECT_EQ(aberto.postas->linhas_novas("Extrato N"), nullptr);
  const std::vector<std::uint32_t> carregadas = {1, 2};
  // Only the header rows 1 and 2 were loaded.
  EXPECT_EQ(aberto.livro->sheet("Extrato N").row_numbers(), carregadas);

  // Only SNC is edited, so a save happens while the ledger sheet itself stays untouched.
  aberto.livro->sheet("SNC").set_number({5, 2}, 42);
  const fs::path novo = guardar(aberto, pasta);

  // The saved part matches the original text exactly.
  EXPECT_EQ(parte_da_folha(novo, "Extrato N"), folha("A1:C2", CABECALHO + linhas));
  EXPECT_EQ(registo_da_folha(novo, "Extrato N"), registo_da_folha(caminho, "Extrato N"));

  ooxml::Workbook guardado(novo);
  ooxml::Worksheet& extrato = guardado.sheet("Extrato N");
  // Read back, B3 still resolves index 12 to "Negrito " and R4 index 13 to "auditor", so the saved
  // shared strings keep the indexes that the copied rows use.
  EXPECT_EQ(extrato.value({3, 2}), ooxml::CellValue(std::string("Negrito ")));
  EXPECT_EQ(extrato.value({4, 18}), ooxml::CellValue(std::string("auditor")));
  EXPECT_EQ(extrato.value({4, 1}), ooxml::CellValue(7.0));
  EXPECT_EQ(guardado.sheet("SNC").value({5, 2}), ooxml::CellValue(42.0));
  // No temporary file survives repor.
  EXPECT_FALSE(fs::exists(pasta.caminho() / "01_BL.xlsx.novo.tmp"));
}

// Rows many enough to cross the 1 MiB blocks of the reader, and shared strings past a block too.
TEST(FolhasPostasDeParte, MantidaAtravessaBlocos) {
  apoio::PastaTemporaria pasta;
  std::string linhas, esperadas;
  // Rows 3..29999; B uses index r % 15, so row 13 points at "auditor", and C holds inline text of
  // varying length (r % 17 x's), so the rows straddle block edges at varying offsets.
  for (int r = 3; r < 30000; ++r) {
    const std::string n = std::to_string(r);
    linhas += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"1\"><v>" + n + ".25</v></c><c r=\"B" + n +
              "\" t=\"s\"><v>" + std::to_string(r % 15) + "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>descricao longa " +
              std::string(r % 17, 'x') + "</t></is></c></row>\n  ";
  }
  // Again the dimension covers only the header.
  const std::string caminho = pacote(pasta, folha("A1:C29999", CABECALHO + linhas));
  Aberto aberto = abrir(caminho, {{"Extrato N", 3, std::nullopt}});
  ASSERT_TRUE(aberto.postas);
  const fs::path novo = guardar(aberto, pasta);
  ooxml::Workbook guardado(novo);
  ooxml::Worksheet& extrato = guardado.sheet("Extrato N");
  // Samples the first, a middle and the last data row.
  for (std::uint32_t r : {3u, 15000u, 29999u}) {
    // The stored text "n.25" must read back as the double r + 0.25, e.g. 15000.25.
    EXPECT_EQ(extrato.value({r, 1}), ooxml::CellValue(r + 0.25)) << r;
    EXPECT_EQ(extrato.value({r, 3}), ooxml::CellValue("descricao longa " + std::string(r % 17, 'x'))) << r;
  }
  // Row 13 has 13 % 15 = 13, the "auditor" entry.
  EXPECT_EQ(extrato.value({13, 2}), ooxml::CellValue(std::string("auditor")));
  // Header rows 1 and 2 plus data rows 3..29999 give 29999 rows.
  EXPECT_EQ(extrato.row_numbers().size(), 29999u);
}

// Links sheet1 to comments1.xml; the single comment in NOTA sits at B40, inside the data area that
// starts at row 3.
const std::string RELS_NOTA = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
                              REL + R"(/comments" Target="../comments1.xml"/></Relationships>)";
const std::string NOTA = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<comments xmlns=")" + MAIN + R"("><authors><author>Auditor</author></authors><commentList><comment ref="B40" authorId="0"><text><t>ver</t></text></comment></commentList></comments>)";

// Sheets whose rows cannot be copied faithfully load in full, and the fill goes on. Rewritten
// (here with every old cell the auditor's), a sheet's old rows are read and copied cell by cell,
// so every case stops it; kept, its rows are copied as stored and only what the header shows
// matters: a note in the data area, a row without its number, a shared formula reaching down.
TEST(FolhasPostasDeParte, CarregadaPorInteiroQuandoNaoSePodeCopiar) {
  // mantida_por_inteiro says whether the kept mode must also load the sheet in full; `depois` is
  // inserted before </worksheet>; `extra` and `rels` add the comments part and its link.
  struct Caso {
    const char* nome;
    std::string linhas;
    bool mantida_por_inteiro;
    std::string depois = "";
    apoio::Partes extra = {};
    std::string rels = "";
  };
  // A plain data row, used as a neutral neighbour in several cases.
  const std::string linha3 = R"(<row r="3"><c r="A3"><v>1</v></c></row>)";
  // Only the first four cases have mantida_por_inteiro set, so only they stop a kept sheet: a
  // shared formula whose master in row 2 reaches A3, the note, a row without r. The rest (merged
  // cells, rows out of order, a cell with s before r, t='s' in single quotes, a comment between
  // rows) stop only a rewrite.
  const Caso casos[] = {
      {"fórmula partilhada com mestra no cabeçalho",
       R"(<row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">B2</f><v>0</v></c></row><row r="3"><c r="A3"><f t="shared" si="0"/><v>0</v></c></row>)",
       true},
      {"nota na linha 40", linha3 + R"(<row r="40"><c r="B40"><v>2</v></c></row>)", true, "", {{"xl/comments1.xml", NOTA}},
       RELS_NOTA},
      {"área unida nos dados", linha3, false, R"(<mergeCells count="1"><mergeCell ref="A3:B4"/></mergeCells>)"},
      {"linha sem número", R"(<row><c r="A1"><v>1</v></c></row>)", true},
      {"linhas fora de ordem", R"(<row r="4"><c r="A4"><v>1</v></c></row>)" + linha3, false},
      {"célula sem referência à cabeça", R"(<row r="3"><c s="1" r="A3"><v>1</v></c></row>)", false},
      {"texto partilhado noutro formato", R"(<row r="3"><c r="A3" t='s'><v>1</v></c></row>)", false},
      {"elemento estranho entre linhas", linha3 + "<!-- fim -->", false},
  };
  for (const Caso& caso : casos) {
    // Each case runs twice: with a rewrite value of 0 and with none (kept).
    for (const std::optional<std::uint32_t> reescrita : {std::optional<std::uint32_t>(0), std::optional<std::uint32_t>()}) {
      SCOPED_TRACE(std::string(caso.nome) + (reescrita ? ", reescrita" : ", mantida"));
      apoio::PastaTemporaria pasta;
      // The dimension A1:B40 spans the data, and the cases have no CABECALHO, so their rows start
      // right after the header area.
      std::string parte = folha("A1:B40", caso.linhas);
      // Places the case's extra elements after the page margins.
      parte.insert(parte.find("</worksheet>"), caso.depois);
      const std::string caminho = pacote(pasta, parte, caso.extra, caso.rels);
      Aberto aberto = abrir(caminho, {{"Extrato N", 3, reescrita}});
      // A sheet loaded in full is not set aside at all: postas is null and the sheet has a used
      // range.
      if (reescrita || caso.mantida_por_inteiro) {
        EXPECT_FALSE(aberto.postas);
        EXPECT_TRUE(aberto.livro->sheet("Extrato N").used_range().has_value());
        continue;
      }
      ASSERT_TRUE(aberto.postas);
      aberto.livro->sheet("SNC").set_number({5, 2}, 42);
      // Otherwise the quirks stay in the data area, yet the entry must still go back in its stored
      // form.
      EXPECT_EQ(registo_da_folha(guardar(aberto, pasta), "Extrato N"), registo_da_folha(caminho, "Extrato N"));
    }
  }
}

// The old sheet has ledger rows 3..12 in A..P and the auditor's cells in R5 and R12.
std::string ledger_antigo() {
  // Rows 3..12 hold the row number in A and shared string 3 in P; R5 has style 1 and an extra
  // x14ac:foo attribute; R12 has shared string 13 ("auditor"). The dimension covers only the
  // header.
  std::string linhas = CABECALHO;
  for (int r = 3; r <= 12; ++r) {
    const std::string n = std::to_string(r);
    linhas += "<row r=\"" + n + "\" x14ac:dyDescent=\"0.25\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"P" + n +
              "\" t=\"s\"><v>3</v></c>";
    if (r == 5) linhas += R"(<c r="R5" s="1" x14ac:foo="1"><v>55</v></c>)";
    if (r == 12) linhas += R"(<c r="R12" t="s"><v>13</v></c>)";
    linhas += "</row>";
  }
  return folha("A1:P2", linhas);
}

TEST(FolhasPostasDeParte, ReescritaJuntaAsLinhasNovasAsCelulasDoAuditor) {
  // The expected rows are built with the same ooxml::serialize_row as the library, so the cases
  // below fix only how the auditor's cells are merged in, not the format of the rows.
  const std::vector<ooxml::RowCell> celulas = {{1, 0, 1.5, ""}, {16, 2, std::string("conta"), ""}};
  std::string novas;
  for (std::uint32_t r : {3u, 4u, 5u}) ooxml::serialize_row(novas, r, celulas);
  // Expected forms of the auditor's cells: R5 loses the x14ac:foo attribute, and R12's shared
  // string 13 comes back as an inline string "auditor".
  const std::string r5 = R"(<c r="R5" s="1"><v>55</v></c>)";
  const std::string r12 = R"(<c r="R12" t="inlineStr"><is><t>auditor</t></is></c>)";
  // The serialized row 5, from its opening tag to the end of novas.
  const std::string nova5 = novas.substr(novas.find("<row r=\"5\""));
  struct Caso {
    const char* nome;
    bool descartar;
    std::string esperadas;
    std::string dimensao;
  };
  // With new rows, rows 3 and 4 stay as written and row 5's closing "</row>" (6 characters) is cut
  // so R5 joins it; row 12 keeps only R12. Discarded, only the auditor's cells remain. The old
  // A..P cells go in both cases.
  const Caso casos[] = {
      {"três linhas novas", false,
       novas.substr(0, novas.size() - nova5.size()) + nova5.substr(0, nova5.size() - 6) + r5 + "</row>" +
           "<row r=\"12\">" + r12 + "</row>",
       "A1:R12"},
      {"linhas descartadas", true, "<row r=\"5\">" + r5 + "</row><row r=\"12\">" + r12 + "</row>", "A1:R12"},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    // A rewrite value of 16 makes the ledger a rewritten sheet, so linhas_novas returns a writer.
    Aberto aberto = abrir(pacote(pasta, ledger_antigo()), {{"Extrato N", 3, 16}});
    ASSERT_TRUE(aberto.postas) << caso.nome;
    LinhasNovas* linhas = aberto.postas->linhas_novas("Extrato N");
    ASSERT_NE(linhas, nullptr) << caso.nome;
    // Asking again returns the same writer, not a new one.
    EXPECT_EQ(aberto.postas->linhas_novas("Extrato N"), linhas) << caso.nome;
    for (std::uint32_t r : {3u, 4u, 5u}) linhas->escrever(r, celulas);
    if (caso.descartar) linhas->descartar();
    // Touching the header makes the library write the part anew, with a header-only dimension.
    aberto.livro->sheet("Extrato N").set_number({1, 2}, 1);
    const std::string parte = parte_da_folha(guardar(aberto, pasta), "Extrato N");
    const std::string linhas_da_folha = dados(parte);
    // Skips past the end of row 2 (+6 for "</row>"), so only the rows below the header are
    // compared.
    const std::size_t fim_do_cabecalho = linhas_da_folha.find("</row>", linhas_da_folha.find("<row r=\"2\"")) + 6;
    EXPECT_EQ(linhas_da_folha.substr(fim_do_cabecalho), caso.esperadas) << caso.nome;
    // The dimension is recomputed to take in the new rows and R12.
    EXPECT_NE(parte.find("<dimension ref=\"" + caso.dimensao + "\"/>"), std::string::npos) << caso.nome << parte;
  }
}

// With data starting at row 1, the header is empty and every row stays in the file.
TEST(FolhasPostasDeParte, CabecalhoVazioMudadoRecebeAsLinhas) {
  apoio::PastaTemporaria pasta;
  const std::string linhas = R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B2"><v>2</v></c></row>)";
  Aberto aberto = abrir(pacote(pasta, folha("A1:B2", linhas)), {{"Extrato N", 1, std::nullopt}});
  ASSERT_TRUE(aberto.postas);
  // A change to the sheet makes the library write it anew: no row loaded, all of them left in the file.
  aberto.livro->sheet("Extrato N").set_column_width(1, 20);
  const fs::path novo = guardar(aberto, pasta);
  const std::string parte = parte_da_folha(novo, "Extrato N");
  // The rows left in the file come back exactly as they were inside the rewritten part.
  EXPECT_NE(parte.find("<sheetData>" + linhas + "</sheetData>"), std::string::npos);
  EXPECT_EQ(ooxml::Workbook(novo).sheet("Extrato N").value({2, 2}), ooxml::CellValue(2.0));
  // The column width set on the sheet is kept next to the restored rows.
  EXPECT_EQ(ooxml::Workbook(novo).sheet("Extrato N").column_width(1), 20);
}

// Rewrites a package's entry in place.
void substituir_parte(const fs::path& caminho, const std::string& nome, const std::function<void(std::string&)>& mudar) {
  // All entries are read into memory, changing only the named one; the reader's scope closes
  // before the same path is written over.
  apoio::Partes partes;
  {
    const ooxml::ZipReader zip = ooxml::ZipReader::open(caminho);
    for (const auto& e : zip.entries()) {
      partes.emplace_back(e.name, zip.read(e));
      if (e.name == nome) mudar(partes.back().second);
    }
  }
  apoio::escrever_pacote(caminho, partes);
}

// A failure before the save (rows written where the file's stay) leaves no saved file; one after
// it leaves the saved file as the save wrote it.
TEST(FolhasPostasDeParte, FalhasAoReporDeixamOFicheiroGuardadoComoEstava) {
  // antes_de_guardar runs before preparar with the open workbook; depois_de_guardar runs after
  // save and before repor. esperado marks an ErroEsperado (exact message) rather than another Erro
  // (fragment).
  struct Caso {
    const char* nome;
    std::function<void(const std::string& aberto, const fs::path& novo, ooxml::Workbook& livro)> antes_de_guardar;
    std::function<void(const std::string& aberto, const fs::path& novo)> depois_de_guardar;
    std::string mensagem;  // exact for the auditor's messages, a fragment for internal failures
    bool esperado;
  };
  const auto nada = [](const std::string&, const fs::path&) {};
  const auto nada_antes = [](const std::string&, const fs::path&, ooxml::Workbook&) {};
  const Caso casos[] = {
      {"guardado pela folha de cálculo entretanto", nada_antes,
       [](const std::string& aberto, const fs::path&) {
         // Appending one byte changes the opened file's contents.
         std::ofstream(aberto, std::ios::binary | std::ios::app) << ' ';
       },
       "01_BL.xlsx mudou desde que foi aberto - não foi alterado; volte a correr a ação.", true},
      {"só a data de modificação mudou", nada_antes,
       [](const std::string& aberto, const fs::path&) {
         // The contents stay the same and only the modification time moves 3 seconds ahead, yet
         // repor still refuses.
         fs::last_write_time(aberto, fs::last_write_time(aberto) + std::chrono::seconds(3));
       },
       "01_BL.xlsx mudou desde que foi aberto - não foi alterado; volte a correr a ação.", true},
      {"estilo que mudaria", nada_antes,
       [](const std::string&, const fs::path& novo) {
         substituir_parte(novo, "xl/styles.xml", [](std::string& estilos) {
           // Changes style 1's font from 0 to 1 in the saved file; 25 is the length of
           // `numFmtId="164" fontId="0"`. A3 uses s="1", so the set-aside row would look
           // different.
           estilos.replace(estilos.find("numFmtId=\"164\" fontId=\"0\""), 25, "numFmtId=\"164\" fontId=\"1\"");
         });
       },
       "01_BL.xlsx: o estilo 1 das linhas postas de parte mudaria ao guardar - o ficheiro não foi alterado.", true},
      {"linha escrita na zona dos dados",
       [](const std::string&, const fs::path&, ooxml::Workbook& livro) {
         // Writing A4, inside the data area, makes preparar or the save fail, so no saved file may
         // remain.
         livro.sheet("Extrato N").set_number({4, 1}, 9);
       },
       nada, "folha 'Extrato N'", false},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    const std::string linhas = R"(<row r="3"><c r="A3" s="1"><v>1</v></c></row>)";
    const std::string caminho = pacote(pasta, folha("A1:A3", CABECALHO + linhas));
    Aberto aberto = abrir(caminho, {{"Extrato N", 3, std::nullopt}});
    ASSERT_TRUE(aberto.postas) << caso.nome;
    const fs::path novo = pasta.caminho() / "01_BL.xlsx.novo";
    caso.antes_de_guardar(caminho, novo, *aberto.livro);
    std::string antes;
    try {
      aberto.postas->preparar(*aberto.livro);
      aberto.livro->save(novo);
      caso.depois_de_guardar(caminho, novo);
      // Set only once the save and the tampering are done, so an empty value later means the
      // failure came before it.
      antes = apoio::ler_ficheiro(novo);
      aberto.postas->repor(novo);
      // Reached only if repor did not throw.
      ADD_FAILURE() << caso.nome << ": repor não falhou";
    } catch (const ErroEsperado& erro) {
      EXPECT_TRUE(caso.esperado) << caso.nome << ": " << erro.what();
      EXPECT_EQ(erro.mensagem(), caso.mensagem) << caso.nome;
    } catch (const Erro& erro) {
      EXPECT_FALSE(caso.esperado) << caso.nome << ": " << erro.what();
      EXPECT_NE(erro.mensagem().find(caso.mensagem), std::string::npos) << caso.nome << ": " << erro.what();
    }
    // Failure before the save: no file. Failure in repor: the saved file is unchanged byte for
    // byte.
    if (antes.empty()) EXPECT_FALSE(fs::exists(novo)) << caso.nome;
    else EXPECT_EQ(apoio::ler_ficheiro(novo), antes) << caso.nome;
    EXPECT_FALSE(fs::exists(pasta.caminho() / "01_BL.xlsx.novo.tmp")) << caso.nome;
  }
}

TEST(FolhasPostasDeParte, CopiaLeveTemOsDadosDeForaEOsMetadadosDasEntradas) {
  apoio::PastaTemporaria pasta;
  const std::string caminho = pacote(pasta, folha("A1:A3", CABECALHO + R"(<row r="3"><c r="A3"><v>1</v></c></row>)"));
  Aberto aberto = abrir(caminho, {{"Extrato N", 3, std::nullopt}});
  ASSERT_TRUE(aberto.postas);
  const fs::path leve = pasta.caminho() / "01_BL.xlsx.novo.leve";
  // The light copy is written from the file as opened, with the ledger's data rows left out.
  aberto.postas->escrever_copia_leve(leve);
  const ooxml::ZipReader original = ooxml::ZipReader::open(caminho);
  const ooxml::ZipReader copia = ooxml::ZipReader::open(leve);
  ASSERT_EQ(copia.entries().size(), original.entries().size());
  // Entry order, times, dates, method and attributes must match for every entry, the ledger's
  // included; every other entry's stored record must also be identical.
  for (std::size_t i = 0; i < copia.entries().size(); ++i) {
    const ooxml::ZipEntry &a = original.entries()[i], &b = copia.entries()[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.dos_time, a.dos_time) << a.name;
    EXPECT_EQ(b.dos_date, a.dos_date) << a.name;
    EXPECT_EQ(b.method, a.method) << a.name;
    EXPECT_EQ(b.external_attributes, a.external_attributes) << a.name;
    if (a.name != "xl/worksheets/sheet1.xml") {
      EXPECT_EQ(copia.raw_record(b), original.raw_record(a)) << a.name;
    }
  }
  // Only the header rows remain in the ledger's sheetData.
  EXPECT_EQ(dados(copia.read(*copia.find("xl/worksheets/sheet1.xml"))), CABECALHO);
}

}  // namespace
