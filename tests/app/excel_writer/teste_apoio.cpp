/*
 * Helpers for writer tests. escrever_livro assembles a minimal xlsx package by hand from sheet XML
 * fragments, which linha_feita and linhas_de_extrato produce, while celulas_da_folha, ler and
 * restos read results back. copia_do_modelo supplies a copy of a built template. The generated
 * book always carries the fixed stylesheet below and a shared-string table of the given texts, so
 * a fragment may refer to style 1 and to shared strings by index.
 */
#include "teste_apoio.hpp"

#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ooxml/package.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace apoio_teste {

namespace {

const std::string NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PR = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string XML = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Two fonts, three fills and two cell formats: format 0 is the default, and format 1 uses built-in
// number format 2 with the bold font and the solid fill, which linhas_de_extrato applies to its
// amounts.
const std::string ESTILOS =
    XML + "<styleSheet xmlns=\"" + NS +
    "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
    "<name val=\"Calibri\"/></font></fonts><fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\"><fgColor "
    "rgb=\"FFFCE4D6\"/><bgColor indexed=\"64\"/></patternFill></fill></fills><borders count=\"1\"><border><left/>"
    "<right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" "
    "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" "
    "fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"2\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" "
    "applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle "
    "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

// Entry metadata other than the name keeps ZipEntry's defaults.
void adicionar(ooxml::ZipWriter& zip, const std::string& nome, const std::string& conteudo) {
  ooxml::ZipEntry meta;
  meta.name = nome;
  zip.add(meta, conteudo);
}

}  // namespace

// Sheets are numbered from 1 in vector order: sheet N gets part sheetN.xml, relationship rIdN and
// sheetId N. Sheet names and texts are inserted as written, not escaped.
void escrever_livro(const std::string& caminho, const std::vector<FolhaFeita>& folhas,
                    const std::vector<std::string>& textos) {
  std::string tipos = XML +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                      "<Override PartName=\"/xl/sharedStrings.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  std::string livro = XML + "<workbook xmlns=\"" + NS + "\" xmlns:r=\"" + R +
                      "\"><bookViews><workbookView/></bookViews><sheets>";
  std::string relacoes = XML + "<Relationships xmlns=\"" + PR + "\">";
  for (std::size_t i = 0; i < folhas.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    tipos += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    livro += "<sheet name=\"" + folhas[i].nome + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relacoes += "<Relationship Id=\"rId" + n + "\" Type=\"" + R + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
  }
  // The ids are built by string concatenation, not addition: with 2 sheets, styles gets rId21 and
  // shared strings rId22, always distinct from every sheet's rId1 to rIdk.
  const std::string k = std::to_string(folhas.size());
  relacoes += "<Relationship Id=\"rId" + k + "1\" Type=\"" + R + "/styles\" Target=\"styles.xml\"/>";
  relacoes += "<Relationship Id=\"rId" + k + "2\" Type=\"" + R + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  std::string sst = XML + "<sst xmlns=\"" + NS + "\" count=\"" + std::to_string(textos.size()) + "\" uniqueCount=\"" +
                    std::to_string(textos.size()) + "\">";
  // Shared strings are indexed from 0 in the order given; count and uniqueCount both equal
  // textos.size(), even with duplicates.
  for (const std::string& t : textos) sst += "<si><t>" + t + "</t></si>";

  ooxml::ZipWriter zip(caminho);
  adicionar(zip, "[Content_Types].xml", tipos + "</Types>");
  adicionar(zip, "_rels/.rels",
            XML + "<Relationships xmlns=\"" + PR + "\"><Relationship Id=\"rId1\" Type=\"" + R +
                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  adicionar(zip, "xl/workbook.xml", livro + "</sheets><calcPr calcId=\"191029\"/></workbook>");
  adicionar(zip, "xl/_rels/workbook.xml.rels", relacoes + "</Relationships>");
  for (std::size_t i = 0; i < folhas.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // The dimension is always written as A1 whatever the data; depois_dos_dados goes after
    // sheetData, for elements that must follow it.
    adicionar(zip, "xl/worksheets/sheet" + n + ".xml",
              XML + "<worksheet xmlns=\"" + NS + "\" xmlns:r=\"" + R + "\"><dimension ref=\"A1\"/><sheetData>" +
                  folhas[i].linhas + "</sheetData>" + folhas[i].depois_dos_dados + "</worksheet>");
    // A sheet's relationships part is written only when the sheet has some.
    if (!folhas[i].relacoes.empty()) {
      adicionar(zip, "xl/worksheets/_rels/sheet" + n + ".xml.rels",
                XML + "<Relationships xmlns=\"" + PR + "\">" + folhas[i].relacoes + "</Relationships>");
    }
  }
  adicionar(zip, "xl/styles.xml", ESTILOS);
  adicionar(zip, "xl/sharedStrings.xml", sst + "</sst>");
  zip.finish();
}

// Numeric cells carry their text in <v>; others become inline strings with spaces preserved. E.g.
// r=5, coluna "B", valor "7", numero true gives <c r="B5"><v>7</v></c>. Values go in unescaped.
std::string linha_feita(std::uint32_t r, const std::vector<CelulaFeita>& celulas) {
  const std::string n = std::to_string(r);
  std::string xml = "<row r=\"" + n + "\">";
  for (const CelulaFeita& c : celulas) {
    xml += c.numero ? "<c r=\"" + c.coluna + n + "\"><v>" + c.valor + "</v></c>"
                    : "<c r=\"" + c.coluna + n + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + c.valor +
                          "</t></is></c>";
  }
  return xml + "</row>";
}

// Every cell that for_each_cell visits, keyed by reference, with its value.
std::map<ooxml::CellRef, ooxml::CellValue> celulas_da_folha(const std::string& caminho, std::string_view folha) {
  ooxml::Workbook wb(caminho);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  std::map<ooxml::CellRef, ooxml::CellValue> todas;
  ws.for_each_cell([&](const ooxml::CellRef& c) { todas[c] = ws.value(c); });
  return todas;
}

// copy_file uses default options here, so it fails if 01_BL.xlsx already exists in the folder;
// throws std::runtime_error when the template is not built.
std::string copia_do_modelo(const std::filesystem::path& pasta) {
  const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / "01_BL.xlsx";
  if (!std::filesystem::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build corvalis_modelos");
  const std::filesystem::path copia = pasta / "01_BL.xlsx";
  std::filesystem::copy_file(modelo, copia);
  return copia.string();
}

// Rows 1 and 2 hold a title and headers, and data starts at row 3. Row 3+i holds account "6"
// followed by 1000 + i mod 97 (i=0 gives 61000, i=98 gives 61001, so accounts repeat every 97
// rows), amount i.25 in style 1, and a C cell pointing at shared string 0, so the book needs at
// least one text.
std::string linhas_de_extrato(std::uint32_t linhas) {
  std::string xml =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Extrato N</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Conta</t></is></c><c r=\"B2\" t=\"inlineStr\"><is><t>Saldo"
      "</t></is></c></row>";
  for (std::uint32_t i = 0; i < linhas; ++i) {
    const std::string r = std::to_string(3 + i);
    xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>6" + std::to_string(1000 + i % 97) +
           "</t></is></c><c r=\"B" + r + "\" s=\"1\"><v>" + std::to_string(i) + ".25</v></c><c r=\"C" + r +
           "\" t=\"s\"><v>0</v></c></row>";
  }
  return xml;
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ler(const std::string& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// Entry names in directory order, which the standard leaves unspecified, skipping the one named
// excepto; subfolders count too.
std::vector<std::string> restos(const std::string& pasta, const std::string& excepto) {
  std::vector<std::string> nomes;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = entrada.path().filename().string();
    if (nome != excepto) nomes.push_back(nome);
  }
  return nomes;
}

}  // namespace apoio_teste

}  // namespace corvalis
