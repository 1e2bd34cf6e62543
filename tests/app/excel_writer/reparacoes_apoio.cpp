#include "app/excel_writer/reparacoes_apoio.hpp"

#include "apoio/imagens.hpp"
#include "apoio/pacotes.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace apoio {

namespace {

const std::string CABECALHO = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const std::string MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PKG = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string TIPO = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

std::string relacao(const std::string& id, const std::string& tipo, const std::string& alvo, bool externa = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + REL + "/" + tipo + "\" Target=\"" + alvo + "\"" +
         (externa ? " TargetMode=\"External\"" : "") + "/>";
}

std::string sobreposicao(const std::string& parte, const std::string& tipo) {
  return "<Override PartName=\"/" + parte + "\" ContentType=\"" + TIPO + tipo + "+xml\"/>";
}

Partes partes_do_livro() {
  const std::string mapa =
      CABECALHO + "<worksheet xmlns=\"" + MAIN + "\" xmlns:r=\"" + REL +
      "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"xr\" "
      "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
      "xr:uid=\"{00000000-0001-0000-0000-000000000000}\"><dimension ref=\"A1:B2\"/><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>[1]SNC!E9</f><v>10</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row></sheetData>"
      "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
      "<x14:dataValidations count=\"1\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
      "<x14:dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" "
      "xr:uid=\"{00000000-0002-0000-0000-000000000000}\"><x14:formula1><xm:f>Listas!$A$1:$A$2</xm:f>"
      "</x14:formula1><xm:sqref>C1:C5</xm:sqref></x14:dataValidation></x14:dataValidations></ext></extLst>"
      "</worksheet>";
  const std::string listas = CABECALHO + "<worksheet xmlns=\"" + MAIN +
                             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c></row></sheetData></worksheet>";
  return {
      {"[Content_Types].xml",
       CABECALHO + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           sobreposicao("xl/workbook.xml", "sheet.main") + sobreposicao("xl/worksheets/sheet1.xml", "worksheet") +
           sobreposicao("xl/worksheets/sheet2.xml", "worksheet") + sobreposicao("xl/styles.xml", "styles") +
           sobreposicao("xl/sharedStrings.xml", "sharedStrings") +
           sobreposicao("xl/externalLinks/externalLink1.xml", "externalLink") + "</Types>"},
      {"_rels/.rels", CABECALHO + "<Relationships xmlns=\"" + PKG + "\">" +
                          relacao("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", CABECALHO + "<workbook xmlns=\"" + MAIN + "\" xmlns:r=\"" + REL +
                              "\"><bookViews><workbookView/></bookViews><sheets>"
                              "<sheet name=\"Mapa\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Listas\" sheetId=\"2\" "
                              "r:id=\"rId2\"/></sheets><externalReferences><externalReference r:id=\"rId5\"/>"
                              "</externalReferences><calcPr calcId=\"191029\"/></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       CABECALHO + "<Relationships xmlns=\"" + PKG + "\">" + relacao("rId1", "worksheet", "worksheets/sheet1.xml") +
           relacao("rId2", "worksheet", "worksheets/sheet2.xml") + relacao("rId3", "styles", "styles.xml") +
           relacao("rId4", "sharedStrings", "sharedStrings.xml") +
           relacao("rId5", "externalLink", "externalLinks/externalLink1.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", mapa},
      {"xl/worksheets/sheet2.xml", listas},
      {"xl/externalLinks/externalLink1.xml",
       CABECALHO + "<externalLink xmlns=\"" + MAIN + "\" xmlns:r=\"" + REL +
           "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"SNC\"/></sheetNames><sheetDataSet>"
           "<sheetData sheetId=\"0\"><row r=\"9\"><cell r=\"E9\"><v>10</v></cell></row></sheetData>"
           "</sheetDataSet></externalBook></externalLink>"},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       CABECALHO + "<Relationships xmlns=\"" + PKG + "\">" +
           relacao("rId1", "externalLinkPath", "01_BL.xlsx", true) + "</Relationships>"},
      {"xl/styles.xml",
       CABECALHO + "<styleSheet xmlns=\"" + MAIN +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
           "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles></styleSheet>"},
      {"xl/sharedStrings.xml", CABECALHO + "<sst xmlns=\"" + MAIN + "\" count=\"4\" uniqueCount=\"4\"><si>" + RUNS_A1 +
                                   "</si><si>" + RUNS_A2 + "</si><si><t>Sim</t></si><si><t>Não</t></si></sst>"},
  };
}

}  // namespace

const std::string RUNS_A1 =
    "<r><rPr><b/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>Saldo</t></r>"
    "<r><rPr><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t xml:space=\"preserve\"> final</t></r>";
const std::string RUNS_A2 =
    "<r><rPr><i/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>Por</t></r>"
    "<r><rPr><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t xml:space=\"preserve\"> rever</t></r>";

void escrever_livro_com_tudo(const std::filesystem::path& caminho) {
  std::filesystem::path esboco = caminho;
  esboco += ".esboco";
  escrever_pacote(esboco, partes_do_livro());
  {
    ooxml::Workbook livro(esboco);
    ooxml::Worksheet& mapa = livro.sheet("Mapa");
    mapa.add_picture(ooxml::CellRef::parse("H2"), PNG);
    mapa.set_note(ooxml::CellRef::parse("D4"), "Auditor", "Conferido com o extrato");
    livro.save(caminho);
  }
  std::filesystem::remove(esboco);
}

std::map<std::string, std::string> partes_do_pacote(const std::filesystem::path& caminho) {
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(caminho);
  std::map<std::string, std::string> partes;
  for (const auto& entrada : pacote.entries()) partes[entrada.name] = pacote.read(entrada);
  return partes;
}

}  // namespace apoio
