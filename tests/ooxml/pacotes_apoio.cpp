/*
 * Helpers shared by the ooxml tests. They read a zip package into a map from entry name to bytes
 * (decompressed, or as stored), locate the reference material and its workbook corpus, and flatten
 * XML into comparable lines. They also run shell commands, quote paths for the shell, and build a
 * minimal workbook package. The reference folder comes from the CORVALIS_REFERENCIA macro. When
 * its ooxml/corpus folder is absent, pasta_ooxml returns an empty path and corpus an empty list,
 * which tests use to skip. linhas_xml and em_falta work together: both documents are flattened,
 * then em_falta lists the lines of the first that the second lacks.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "ooxml/apoio.hpp"
#include "ooxml/package.hpp"
#include "ooxml/xml.hpp"

namespace apoio {

// Keyed by entry name, so the map is sorted by name and a repeated name keeps the last entry read.
std::map<std::string, std::string> ler_pacote(const std::filesystem::path& caminho) {
  const ooxml::ZipReader zip = ooxml::ZipReader::open(caminho);
  std::map<std::string, std::string> partes;
  for (const ooxml::ZipEntry& e : zip.entries()) partes[e.name] = zip.read(e);
  return partes;
}

// The records exactly as stored, without decompressing, so a test can tell whether an entry was
// copied untouched.
std::map<std::string, std::string> registos_crus(const std::filesystem::path& caminho) {
  const ooxml::ZipReader zip = ooxml::ZipReader::open(caminho);
  std::map<std::string, std::string> partes;
  for (const ooxml::ZipEntry& e : zip.entries()) partes[e.name] = std::string(zip.raw_record(e));
  return partes;
}

std::filesystem::path pasta_ooxml() {
  const std::filesystem::path pasta = std::filesystem::path(CORVALIS_REFERENCIA) / "ooxml";
  return std::filesystem::exists(pasta / "corpus") ? pasta : std::filesystem::path();
}

std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> livros;
  const std::filesystem::path pasta = pasta_ooxml();
  if (pasta.empty()) return livros;
  // Only .xlsx and .xlsm files are taken. The comparison is case-sensitive.
  for (const auto& entrada : std::filesystem::directory_iterator(pasta / "corpus")) {
    const std::string ext = entrada.path().extension().string();
    if (ext == ".xlsx" || ext == ".xlsm") livros.push_back(entrada.path());
  }
  // Sorted, so the order does not depend on how the directory is iterated.
  std::sort(livros.begin(), livros.end());
  return livros;
}

namespace {

// Each element becomes one line: its path from the root, then its attributes as name=value,
// sorted. Each text with content becomes "path #text". For example, <a y="2" x="1"><b>7</b></a>
// gives "/a x=1 y=2", "/a/b" and "/a/b #7". Attribute order is ignored, but children keep document
// order.
void _achatar(const ooxml::XmlNode& no, const std::string& caminho, std::vector<std::string>& out) {
  if (no.kind == ooxml::XmlNode::Kind::text) {
    // Text that is only whitespace adds no line, so indentation makes no difference.
    if (no.text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    // A number is compared by value: 17.399999999999999 and 17.4 are the same double.
    double valor = 0;
    const auto lido = std::from_chars(no.text.data(), no.text.data() + no.text.size(), valor);
    // Only a text the parser consumes whole counts as a number, so "12abc" is kept as text.
    // to_chars writes the shortest form that reads back to the same double.
    if (lido.ec == std::errc() && lido.ptr == no.text.data() + no.text.size()) {
      char texto[32];
      const auto fim = std::to_chars(texto, texto + sizeof texto, valor);
      out.push_back(caminho + " #" + std::string(texto, fim.ptr));
    } else {
      out.push_back(caminho + " #" + no.text);
    }
    return;
  }
  // Anything other than text or an element adds no line and is not descended into.
  if (!no.is_element()) return;
  const std::string aqui = caminho + "/" + no.name;
  std::vector<std::string> atributos;
  for (const auto& a : no.attributes) atributos.push_back(a.name + "=" + a.value);
  std::sort(atributos.begin(), atributos.end());
  std::string linha = aqui;
  for (const auto& a : atributos) linha += " " + a;
  out.push_back(linha);
  for (const auto& filho : no.children) _achatar(*filho, aqui, out);
}

}  // namespace

std::vector<std::string> linhas_xml(const std::string& xml) {
  const ooxml::XmlDocument doc = ooxml::parse_xml(xml, "parte");
  std::vector<std::string> out;
  _achatar(*doc.root, "", out);
  return out;
}

// Both lists are sorted copies, so the caller's vectors stay as they were. The difference counts
// repeats: a line present twice before and once after is reported once.
std::vector<std::string> em_falta(std::vector<std::string> antes, std::vector<std::string> depois) {
  std::sort(antes.begin(), antes.end());
  std::sort(depois.begin(), depois.end());
  std::vector<std::string> falta;
  std::set_difference(antes.begin(), antes.end(), depois.begin(), depois.end(), std::back_inserter(falta));
  return falta;
}

// stderr is merged into the captured text. codigo is the exit status, or -1 when popen fails or
// the command did not exit normally.
Saida correr(const std::string& comando) {
  Saida saida;
  FILE* tubo = popen((comando + " 2>&1").c_str(), "r");
  if (!tubo) return {-1, "popen falhou"};
  char bloco[4096];
  while (std::size_t lidos = std::fread(bloco, 1, sizeof bloco, tubo)) saida.texto.append(bloco, lidos);
  const int estado = pclose(tubo);
  saida.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return saida;
}

// Wraps the path in single quotes. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so a'b turns into 'a'\''b'.
std::string aspas(const std::filesystem::path& caminho) {
  std::string out = "'";
  for (char c : caminho.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Builds the seven parts of a one-sheet workbook. `linhas` goes inside sheetData, `resto_da_folha`
// right after it, and each of `textos` becomes one shared string, with count and uniqueCount both
// set to their number. The sheet name and all strings are pasted into the XML as given, so they
// must already be valid XML text.
Partes livro_minimo(const std::string& folha, const std::string& linhas, const std::vector<std::string>& textos,
                    const std::string& resto_da_folha) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" + ns +
                    "\" count=\"" + std::to_string(textos.size()) + "\" uniqueCount=\"" +
                    std::to_string(textos.size()) + "\">";
  for (const std::string& t : textos) sst += "<si><t>" + t + "</t></si>";
  sst += "</sst>";
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
       "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + r + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<workbook xmlns=\"" + ns +
           "\" xmlns:r=\"" + r + "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" + folha +
           "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"191029\"/></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + r + "/styles\" Target=\"styles.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"" + r + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" + ns +
           "\" xmlns:r=\"" + r + "\"><dimension ref=\"A1\"/><sheetData>" + linhas + "</sheetData>" +
           resto_da_folha + "</worksheet>"},
      {"xl/styles.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet xmlns=\"" + ns +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
           "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles></styleSheet>"},
      {"xl/sharedStrings.xml", sst},
  };
}

}  // namespace apoio
