#pragma once

// Workbooks generated for the workbook-library benchmarks, written straight to a zip.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ooxml/package.hpp"

namespace ooxml_bench {

// The style part of a generated ledger: cell formats 0 general, 1 amount, 2 date, 3 date-time,
// all Verdana 8.
inline const std::string ESTILOS_DO_EXTRATO =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
    "<numFmt numFmtId=\"164\" formatCode=\"DD-MM-YYYY\"/><numFmt numFmtId=\"165\" formatCode=\"DD-MM-YYYY HH:MM\"/>"
    "</numFmts><fonts count=\"1\"><font><sz val=\"8\"/><name val=\"Verdana\"/></font></fonts><fills count=\"2\">"
    "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"4\"><xf/>"
    "<xf numFmtId=\"4\" applyNumberFormat=\"1\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";

// What each cell of the generated sheet holds.
enum class Conteudo { numeros, textos, misto };

// Writes a one-sheet workbook of `linhas` rows by `colunas` columns at `caminho`.
inline void gerar_livro(const std::filesystem::path& caminho, std::uint32_t linhas, std::uint32_t colunas,
                        Conteudo conteudo) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string cabecalho = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  ooxml::ZipWriter zip(caminho);
  ooxml::ZipEntry e;
  const auto parte = [&](const std::string& nome, const std::string& texto) {
    e.name = nome;
    zip.add(e, texto);
  };
  parte("[Content_Types].xml",
        cabecalho +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
            "spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/><Override "
            "PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
            "spreadsheetml.sharedStrings+xml\"/></Types>");
  parte("_rels/.rels", cabecalho + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"" + r + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                   "</Relationships>");
  parte("xl/workbook.xml", cabecalho + "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + r +
                               "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  parte("xl/_rels/workbook.xml.rels",
        cabecalho + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" + r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" Type=\"" + r + "/styles\" Target=\"styles.xml\"/>"
                    "<Relationship Id=\"rId3\" Type=\"" + r + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                    "</Relationships>");
  parte("xl/styles.xml", cabecalho + "<styleSheet xmlns=\"" + ns +
                             "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                             "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border/></borders>"
                             "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"2\"><xf/><xf numFmtId=\"4\" "
                             "applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
  // Texts are unique per cell: the table is as large as the sheet.
  const auto texto = [](std::uint64_t n) { return "Texto " + std::to_string(n); };
  const auto e_texto = [&](std::uint32_t coluna) {
    return conteudo == Conteudo::textos || (conteudo == Conteudo::misto && coluna % 3 == 0);
  };
  std::uint64_t textos = 0;
  for (std::uint32_t c = 1; c <= colunas; ++c) textos += e_texto(c) ? linhas : 0;
  e.name = "xl/sharedStrings.xml";
  zip.begin(e, 1);
  zip.write(cabecalho + "<sst xmlns=\"" + ns + "\" count=\"" + std::to_string(textos) + "\" uniqueCount=\"" +
            std::to_string(textos) + "\">");
  std::string bloco;
  for (std::uint64_t i = 0; i < textos; ++i) {
    bloco += "<si><t>" + texto(i) + "</t></si>";
    if (bloco.size() > (1 << 20)) {
      zip.write(bloco);
      bloco.clear();
    }
  }
  zip.write(bloco + "</sst>");
  zip.end();
  e.name = "xl/worksheets/sheet1.xml";
  zip.begin(e, 1);
  zip.write(cabecalho + "<worksheet xmlns=\"" + ns + "\"><dimension ref=\"A1\"/><sheetData>");
  bloco.clear();
  std::uint64_t proximo_texto = 0;
  for (std::uint32_t l = 1; l <= linhas; ++l) {
    bloco += "<row r=\"" + std::to_string(l) + "\" spans=\"1:" + std::to_string(colunas) + "\">";
    for (std::uint32_t c = 1; c <= colunas; ++c) {
      std::string ref;
      for (std::uint32_t n = c; n > 0; n = (n - 1) / 26) ref.insert(ref.begin(), static_cast<char>('A' + (n - 1) % 26));
      ref += std::to_string(l);
      if (e_texto(c)) {
        bloco += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(proximo_texto++) + "</v></c>";
      } else {
        bloco += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(l * 1.25 + c) + "</v></c>";
      }
    }
    bloco += "</row>";
    if (bloco.size() > (1 << 20)) {
      zip.write(bloco);
      bloco.clear();
    }
  }
  zip.write(bloco + "</sheetData></worksheet>");
  zip.end();
  zip.finish();
}

}  // namespace ooxml_bench
