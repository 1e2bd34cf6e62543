#pragma once

// Workbooks generated for the workbook-library benchmarks, written straight to a zip.

#include <cstdint>
#include <filesystem>
#include <string>

#include <vector>

#include "ooxml/package.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/row_writer.hpp"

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

// The cells of ledger line `i` (row 3 + i): 400 accounts, 5 lines per transaction, the computed
// columns as formulas.
inline void linha_do_extrato(std::vector<ooxml::RowCell>& celulas, std::uint32_t i, std::uint32_t semente) {
  if (celulas.size() != 16) {
    celulas.assign(16, ooxml::RowCell{});
    for (std::uint32_t c = 0; c < 16; ++c) celulas[c].column = c + 1;
    celulas[2].style = 2;
    celulas[7].style = celulas[8].style = celulas[9].style = 1;
    celulas[15].style = 3;
  }
  const std::string n = std::to_string(3 + i);
  const std::uint32_t k = (i * 2654435761u + semente) % 400;
  const std::uint32_t transacao = i / 5;
  const double valor = static_cast<double>((i * 7919u + semente) % 1000000u) / 100.0;
  std::string conta = std::to_string(11 + k % 60);
  conta += std::to_string(1000 + k);
  std::string nome = "Conta ";
  nome += conta;
  nome += " de terceiros";
  celulas[0].value = std::move(conta);
  celulas[1].value = std::move(nome);
  celulas[2].value = 45292.0 + i / 1400;
  celulas[3].value = "VND " + std::to_string(transacao);
  celulas[4].value = "Fatura FT 2024/" + std::to_string(transacao) + " cliente " + std::to_string(transacao % 997);
  celulas[5].value = std::string(i % 3 ? "VND" : "CMP");
  celulas[6].value = "FT 2024/" + std::to_string(transacao);
  celulas[7].value = i % 2 ? valor : 0.0;
  celulas[8].value = i % 2 ? 0.0 : valor;
  celulas[9].formula = "H" + n + "-I" + n;
  celulas[10].formula = "MONTH(C" + n + ")";
  celulas[11].formula = "LEFT(A" + n + ",2)";
  celulas[12].formula = "LEFT(A" + n + ",3)";
  celulas[13].formula = "LEFT(A" + n + ",4)";
  celulas[14].formula = "LEN(A" + n + ")";
  celulas[15].value = 45292.0 + i / 1400 + static_cast<double>(i % 1440) / 1440.0;
}

// Every `VISTOS`-th line of "Extrato N" carries the auditor's mark in column R, beside the ledger.
constexpr std::uint32_t VISTOS = 50;

// A ledger dump of `linhas` lines from row 3; with `vistos`, the auditor's marks too.
inline void encher_extrato(ooxml::RowStore& armazem, std::uint32_t linhas, std::uint32_t semente, bool vistos) {
  std::vector<ooxml::RowCell> celulas;
  for (std::uint32_t i = 0; i < linhas; ++i) {
    linha_do_extrato(celulas, i, semente);
    if (vistos && i % VISTOS == 0) {
      std::vector<ooxml::RowCell> com_visto = celulas;
      com_visto.push_back(ooxml::RowCell{18, 0, std::string("visto"), ""});
      armazem.append(3 + i, com_visto);
    } else {
      armazem.append(3 + i, celulas);
    }
  }
}

}  // namespace ooxml_bench
