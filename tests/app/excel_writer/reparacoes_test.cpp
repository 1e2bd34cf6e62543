// The save-time repairs, on small hand-made packages.
#include "app/excel_writer/reparacoes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "apoio/ferramentas.hpp"
#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/reparacoes_apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

using apoio::Partes;

// Writes the parts as a zip in the test's folder and returns its path as a string, the form the
// repairs take.
std::string escrever_pacote(const apoio::PastaTemporaria& pasta, const std::string& nome, const Partes& partes) {
  return apoio::escrever_pacote(pasta.caminho() / nome, partes);
}

// Every entry of the package, read by name, for checking repaired files.
std::map<std::string, std::string> ler_pacote(const std::string& caminho) {
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(caminho);
  std::map<std::string, std::string> partes;
  for (const auto& entrada : pacote.entries()) partes[entrada.name] = pacote.read(entrada);
  return partes;
}

// A minimal workbook part listing each (name, relationship id) pair as a sheet. Every sheet gets
// sheetId="1".
std::string livro(const std::vector<std::pair<std::string, std::string>>& folhas) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  for (const auto& [nome, id] : folhas) xml += "<sheet name=\"" + nome + "\" sheetId=\"1\" r:id=\"" + id + "\"/>";
  return xml + "</sheets></workbook>";
}

// A relationships part with one entry per (id, target), all of type `tipo` under the
// officeDocument relationships namespace.
std::string relacoes(const std::vector<std::pair<std::string, std::string>>& alvos, const std::string& tipo = "worksheet") {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, alvo] : alvos) {
    xml += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           tipo + "\" Target=\"" + alvo + "\"/>";
  }
  return xml + "</Relationships>";
}

// The opening of a worksheet part; each test appends the body and the closing tag.
const std::string FOLHA_INICIO =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// A temporary folder and the source and saved package paths written into it.
struct Pacotes {
  apoio::PastaTemporaria pasta;
  std::string origem, guardado;
};

TEST(Reparacoes, LigacoesExternasVoltamComoEstavam) {
  Pacotes p;
  p.origem = escrever_pacote(p.pasta, "origem.xlsx",
                             {{"xl/externalLinks/externalLink1.xml", "<externalLink>original</externalLink>"},
                              {"xl/externalLinks/_rels/externalLink1.xml.rels", "<Relationships>orig</Relationships>"},
                              {"xl/externalLinks/externalLink2.xml", "<so-na-origem/>"}});
  p.guardado = escrever_pacote(p.pasta, "guardado.xlsx",
                               {{"xl/workbook.xml", "<workbook/>"},
                                {"xl/externalLinks/externalLink1.xml", "<externalLink>reescrito</externalLink>"},
                                {"xl/externalLinks/_rels/externalLink1.xml.rels", "<Relationships>orig</Relationships>"}});
  // externalLink1 is in both packages and is put back from the source. externalLink2 is only in
  // the source.
  _restore_external_links(p.guardado, p.origem);
  const auto partes = ler_pacote(p.guardado);
  EXPECT_EQ(partes.at("xl/externalLinks/externalLink1.xml"), "<externalLink>original</externalLink>");
  EXPECT_EQ(partes.at("xl/workbook.xml"), "<workbook/>");
  EXPECT_FALSE(partes.contains("xl/externalLinks/externalLink2.xml")) << "entries only in the source are not added";
  // No "<saved>.tmp" is left beside the saved file.
  EXPECT_FALSE(fs::exists(p.guardado + ".tmp"));
}

TEST(Reparacoes, ListaDeExtensoesDaFolhaSobreviveAVariosGuardar) {
  Pacotes p;
  const std::string extensao =
      R"(<ext uri="{2B6A7A66}" xmlns:x14="urn:x14"><xr:revision xr:uid="{1}"/></ext>)";
  // Both packages list SNC and Clonada, but the source has no part for Clonada.
  const Partes estrutura = {{"xl/workbook.xml", livro({{"SNC", "rId1"}, {"Clonada", "rId2"}})},
                            {"xl/_rels/workbook.xml.rels",
                             relacoes({{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}})}};
  Partes origem = estrutura;
  // The source list is followed by "\r\n". The expected part below shows that only the extLst
  // element itself is carried over.
  origem.emplace_back("xl/worksheets/sheet1.xml",
                      FOLHA_INICIO + "<sheetData/><extLst>" + extensao + "</extLst>\r\n</worksheet>\n");
  p.origem = escrever_pacote(p.pasta, "origem.xlsx", origem);

  Partes guardado = estrutura;
  guardado.emplace_back("xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData><row r=\"1\"/></sheetData></worksheet>");
  guardado.emplace_back("xl/worksheets/sheet2.xml", FOLHA_INICIO + "<sheetData/></worksheet>");
  p.guardado = escrever_pacote(p.pasta, "guardado.xlsx", guardado);

  // The list goes in right before the closing tag and gains an xr namespace declaration.
  const std::string esperado = FOLHA_INICIO + "<sheetData><row r=\"1\"/></sheetData><extLst xmlns:xr=\"" +
                               std::string(ooxml::XR_NS) + "\">" + extensao + "</extLst></worksheet>";
  _restore_worksheet_extensions(p.guardado, p.origem);
  EXPECT_EQ(ler_pacote(p.guardado).at("xl/worksheets/sheet1.xml"), esperado);
  EXPECT_EQ(ler_pacote(p.guardado).at("xl/worksheets/sheet2.xml"), FOLHA_INICIO + "<sheetData/></worksheet>")
      << "a sheet only in the saved package gets nothing";

  // The next save starts from the repaired file: its list (now with an attribute) is found again.
  const std::string segundo = escrever_pacote(p.pasta, "segundo.xlsx", guardado);
  _restore_worksheet_extensions(segundo, p.guardado);
  // Same result: the declaration is not added a second time.
  EXPECT_EQ(ler_pacote(segundo).at("xl/worksheets/sheet1.xml"), esperado);

  // A saved part that already has a list is left alone, and the file is not rewritten.
  const auto antes = fs::last_write_time(p.guardado);
  _restore_worksheet_extensions(p.guardado, p.origem);
  EXPECT_EQ(fs::last_write_time(p.guardado), antes);
}

TEST(Reparacoes, DesenhosPeloNomeDaFolha) {
  Pacotes p;
  // In the source, Notas is sheet1 and its drawing is drawing1.xml. Its VML part is named by an
  // absolute target listed before the drawing.
  p.origem = escrever_pacote(
      p.pasta, "origem.xlsx",
      {{"xl/workbook.xml", livro({{"Notas", "rId1"}})},
       {"xl/_rels/workbook.xml.rels", relacoes({{"rId1", "worksheets/sheet1.xml"}})},
       {"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>"},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing" Target="/xl/drawings/vmlDrawing1.vml"/>)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/>)"
        "</Relationships>"},
       {"xl/drawings/drawing1.xml", "<xdr:wsDr>original</xdr:wsDr>"},
       {"xl/drawings/_rels/drawing1.xml.rels", relacoes({{"rId1", "../media/image1.png"}}, "image")},
       {"xl/drawings/vmlDrawing1.vml", "<xml>vml original</xml>"}});
  // In the saved package Notas became sheet2 with drawing2.xml, while sheet1 (Outra) has a
  // drawing1.xml of its own. drawing2's image relationship keeps the source's id rId1 but has
  // another target.
  p.guardado = escrever_pacote(
      p.pasta, "guardado.xlsx",
      {{"xl/workbook.xml", livro({{"Outra", "rId1"}, {"Notas", "rId2"}})},
       {"xl/_rels/workbook.xml.rels", relacoes({{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}})},
       {"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>"},
       {"xl/worksheets/_rels/sheet1.xml.rels", relacoes({{"rId1", "../drawings/drawing1.xml"}}, "drawing")},
       {"xl/worksheets/sheet2.xml", FOLHA_INICIO + "<sheetData/></worksheet>"},
       {"xl/worksheets/_rels/sheet2.xml.rels", relacoes({{"rId1", "../drawings/drawing2.xml"}}, "drawing")},
       {"xl/drawings/drawing1.xml", "<xdr:wsDr>da outra</xdr:wsDr>"},
       {"xl/drawings/drawing2.xml", "<xdr:wsDr>reescrito</xdr:wsDr>"},
       {"xl/drawings/_rels/drawing2.xml.rels", relacoes({{"rId1", "../media/image7.png"}}, "image")}});
  _restore_drawings(p.guardado, p.origem);
  const auto partes = ler_pacote(p.guardado);
  // Paired by sheet name: Notas' saved drawing gets the source's bytes, and Outra's drawing1 keeps
  // its own.
  EXPECT_EQ(partes.at("xl/drawings/drawing2.xml"), "<xdr:wsDr>original</xdr:wsDr>");
  EXPECT_EQ(partes.at("xl/drawings/drawing1.xml"), "<xdr:wsDr>da outra</xdr:wsDr>");
  EXPECT_FALSE(partes.contains("xl/drawings/vmlDrawing1.vml")) << "no VML relationship in the saved sheet";
}

TEST(Reparacoes, TextoRicoVoltaQuandoOTextoNaoMudou) {
  Pacotes p;
  const std::string rico = "<r><rPr><b/></rPr><t>Conta</t></r><r><t xml:space=\"preserve\"> &amp; notas</t></r>";
  const Partes estrutura = {{"xl/workbook.xml", livro({{"Folha", "rId1"}})},
                            {"xl/_rels/workbook.xml.rels", relacoes({{"rId1", "worksheets/sheet1.xml"}})}};
  Partes origem = estrutura;
  // Shared string 0 is plain and string 1 holds the runs. The saved package has no shared strings
  // part.
  origem.emplace_back("xl/sharedStrings.xml", "<sst><si><t>simples</t></si><si>" + rico + "</si></sst>");
  origem.emplace_back("xl/worksheets/sheet1.xml",
                      FOLHA_INICIO + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                     "<c r=\"C1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
  p.origem = escrever_pacote(p.pasta, "origem.xlsx", origem);

  Partes guardado = estrutura;
  // A1 carries the runs' joined text ("Conta &amp; notas"). B1 has new text over the same source
  // string, and C1 has the plain string.
  guardado.emplace_back("xl/worksheets/sheet1.xml",
                        FOLHA_INICIO +
                            "<sheetData><row r=\"1\"><c r=\"A1\" s=\"3\" t=\"inlineStr\"><is><t>Conta &amp; notas</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>Texto novo</t></is></c>"
                            "<c r=\"C1\" t=\"inlineStr\"><is><t>simples</t></is></c></row></sheetData></worksheet>");
  p.guardado = escrever_pacote(p.pasta, "guardado.xlsx", guardado);

  _restore_rich_text_runs(p.guardado, p.origem);
  // Only A1 gets the runs, inside its <is>, and it keeps its style s="3". B1's text differs from
  // the source, and C1's source string has no runs.
  EXPECT_EQ(ler_pacote(p.guardado).at("xl/worksheets/sheet1.xml"),
            FOLHA_INICIO + "<sheetData><row r=\"1\"><c r=\"A1\" s=\"3\" t=\"inlineStr\"><is>" + rico + "</is></c>"
                           "<c r=\"B1\" t=\"inlineStr\"><is><t>Texto novo</t></is></c>"
                           "<c r=\"C1\" t=\"inlineStr\"><is><t>simples</t></is></c></row></sheetData></worksheet>");
}

// A source path that does not exist and a source with no sheets must both leave the saved bytes as
// they were.
TEST(Reparacoes, SemOrigemOuSemNadaAFazerNaoTocamNoFicheiro) {
  Pacotes p;
  p.guardado = escrever_pacote(p.pasta, "guardado.xlsx",
                               {{"xl/workbook.xml", livro({{"A", "rId1"}})},
                                {"xl/_rels/workbook.xml.rels", relacoes({{"rId1", "worksheets/sheet1.xml"}})},
                                {"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>"}});
  p.origem = escrever_pacote(p.pasta, "origem.xlsx", {{"xl/workbook.xml", livro({})}});
  const std::string bytes = apoio::ler_ficheiro(p.guardado);
  for (const std::string& origem : {(p.pasta.caminho() / "nao-existe.xlsx").string(), p.origem}) {
    _restore_external_links(p.guardado, origem);
    _restore_worksheet_extensions(p.guardado, origem);
    _restore_drawings(p.guardado, origem);
    _restore_rich_text_runs(p.guardado, origem);
  }
  EXPECT_EQ(apoio::ler_ficheiro(p.guardado), bytes);
  EXPECT_FALSE(fs::exists(p.guardado + ".tmp"));
}

// A repair with a name for failure messages. The order of REPARACOES is the order of the falha
// flags further down.
struct Reparacao {
  const char* nome;
  void (*reparar)(const std::string& guardado, const std::string& origem);
};
const Reparacao REPARACOES[] = {{"external links", _restore_external_links},
                                {"worksheet extensions", _restore_worksheet_extensions},
                                {"drawings", _restore_drawings},
                                {"rich text runs", _restore_rich_text_runs}};

// What a file was, to tell that nothing wrote it.
struct Estado {
  std::string bytes;
  fs::file_time_type modificado;
  explicit Estado(const std::string& caminho)
      : bytes(apoio::ler_ficheiro(caminho)), modificado(fs::last_write_time(caminho)) {}
  // The defaulted comparison checks both bytes and write time, so a rewrite that puts back the
  // same bytes still differs once the timestamp moves.
  bool operator==(const Estado&) const = default;
};

TEST(Reparacoes, NaoAgemOndeNaoDevem) {
  const std::string rico = "<r><rPr><b/></rPr><t>Saldo</t></r><r><t xml:space=\"preserve\"> final</t></r>";
  // Adds workbook and relationships parts that name sheet i+1 as worksheets/sheet<i+1>.xml with id
  // rId<i+1>, alongside the given parts.
  const auto com_folhas = [](const std::vector<std::string>& nomes, Partes resto) {
    std::vector<std::pair<std::string, std::string>> folhas, alvos;
    for (std::size_t i = 0; i < nomes.size(); ++i) {
      const std::string id = "rId" + std::to_string(i + 1);
      folhas.emplace_back(nomes[i], id);
      alvos.emplace_back(id, "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    resto.emplace_back("xl/workbook.xml", livro(folhas));
    resto.emplace_back("xl/_rels/workbook.xml.rels", relacoes(alvos));
    return resto;
  };
  const std::string lista_da_origem = "<extLst><ext uri=\"{A}\"><xr:x/></ext></extLst>";
  // A source drawing for sheet1, with its picture under rId1.
  const Partes desenho_da_origem = {
      {"xl/worksheets/_rels/sheet1.xml.rels", relacoes({{"rId1", "../drawings/drawing1.xml"}}, "drawing")},
      {"xl/drawings/drawing1.xml", "<xdr:wsDr>original</xdr:wsDr>"},
      {"xl/drawings/_rels/drawing1.xml.rels", relacoes({{"rId1", "../media/image1.png"}}, "image")}};
  Partes so_desenho = desenho_da_origem;
  so_desenho.emplace_back("xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>");
  struct Caso {
    const char* nome;
    Partes origem, guardado;
  };
  // Each case shares part names between source and saved package but breaks what ties them. The
  // first two change the sheet name, the third renumbers the picture relationship, and the fourth
  // has a list already in place.
  const Caso casos[] = {
      {"runs of a sheet cloned by the fill, same cell and text",
       com_folhas({"Mapa"}, {{"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData><row r=\"1\"><c r=\"A1\" "
                                                                         "t=\"inlineStr\"><is>" + rico +
                                                                         "</is></c></row></sheetData></worksheet>"}}),
       com_folhas({"Cópia"}, {{"xl/worksheets/sheet1.xml",
                               FOLHA_INICIO + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Saldo "
                                              "final</t></is></c></row></sheetData></worksheet>"}})},
      {"drawing of a sheet cloned by the fill, same part name",
       com_folhas({"Mapa"}, so_desenho),
       com_folhas({"Cópia"}, {{"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>"},
                              {"xl/worksheets/_rels/sheet1.xml.rels",
                               relacoes({{"rId1", "../drawings/drawing1.xml"}}, "drawing")},
                              {"xl/drawings/drawing1.xml", "<xdr:wsDr>da copia</xdr:wsDr>"}})},
      {"drawing whose picture relationship the saved package renumbered",
       com_folhas({"Mapa"}, so_desenho),
       com_folhas({"Mapa"}, {{"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/></worksheet>"},
                             {"xl/worksheets/_rels/sheet1.xml.rels",
                              relacoes({{"rId1", "../drawings/drawing2.xml"}}, "drawing")},
                             {"xl/drawings/drawing2.xml", "<xdr:wsDr>r:embed=rId2</xdr:wsDr>"},
                             {"xl/drawings/_rels/drawing2.xml.rels", relacoes({{"rId2", "../media/image1.png"}}, "image")}})},
      {"saved part with an extension list of its own",
       com_folhas({"Mapa"}, {{"xl/worksheets/sheet1.xml", FOLHA_INICIO + "<sheetData/>" + lista_da_origem + "</worksheet>"}}),
       com_folhas({"Mapa"}, {{"xl/worksheets/sheet1.xml",
                              FOLHA_INICIO + "<sheetData/><extLst><ext uri=\"{B}\"/></extLst></worksheet>"}})},
  };
  // Each case gets a fresh folder, and every repair must leave the saved file's bytes and write
  // time unchanged.
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    const std::string origem = escrever_pacote(pasta, "origem.xlsx", caso.origem);
    const std::string guardado = escrever_pacote(pasta, "guardado.xlsx", caso.guardado);
    const Estado antes(guardado);
    for (const Reparacao& reparacao : REPARACOES) {
      reparacao.reparar(guardado, origem);
      EXPECT_TRUE(Estado(guardado) == antes) << caso.nome << ": " << reparacao.nome;
    }
  }
}

TEST(Reparacoes, LivroGuardadoPelaBibliotecaNadaAFazer) {
  apoio::PastaTemporaria pasta;
  const fs::path origem = pasta.caminho() / "origem.xlsx";
  const fs::path guardado = pasta.caminho() / "guardado.xlsx";
  // A workbook the library itself filled and saved keeps all four things, so no repair has
  // anything to restore.
  apoio::escrever_livro_com_tudo(origem);
  {
    ooxml::Workbook livro(origem);
    livro.sheet("Mapa").set_number(ooxml::CellRef::parse("C3"), 42);
    livro.save(guardado);
  }
  // The saved workbook does hold all four things, else this proves nothing.
  const ooxml::ZipReader pacote = ooxml::ZipReader::open(guardado);
  ASSERT_TRUE(pacote.find("xl/externalLinks/externalLink1.xml"));
  ASSERT_NE(pacote.read(*pacote.find("xl/worksheets/sheet1.xml")).find("<extLst"), std::string::npos);
  ASSERT_TRUE(_related_part_by_sheet_name(pacote, DRAWING_KIND).contains("Mapa"));
  ASSERT_TRUE(_related_part_by_sheet_name(pacote, VML_DRAWING_KIND).contains("Mapa"));
  // The library keeps the runs in the shared strings part.
  ASSERT_NE(pacote.read(*pacote.find(SHARED_STRINGS_PART)).find(apoio::RUNS_A1), std::string::npos);

  const Estado antes(guardado.string());
  for (const Reparacao& reparacao : REPARACOES) {
    reparacao.reparar(guardado.string(), origem.string());
    EXPECT_TRUE(Estado(guardado.string()) == antes) << reparacao.nome;
    EXPECT_FALSE(fs::exists(guardado.string() + ".tmp")) << reparacao.nome;
  }
}

TEST(Reparacoes, PacoteIlegivelFalhaSemDeixarTmp) {
  apoio::PastaTemporaria pasta;
  const fs::path bom = pasta.caminho() / "bom.xlsx";
  apoio::escrever_livro_com_tudo(bom);
  const std::map<std::string, std::string> partes = apoio::partes_do_pacote(bom);
  // The good package with one part's bytes replaced, written as `ficheiro`.
  const auto com = [&](const std::string& ficheiro, const std::string& nome, const std::string& bytes) {
    // Copied into the pair list the writer takes; only the entry named `nome` changes.
    Partes alteradas(partes.begin(), partes.end());
    for (auto& [parte, conteudo] : alteradas) {
      if (parte == nome) conteudo = bytes;
    }
    return apoio::escrever_pacote(pasta.caminho() / ficheiro, alteradas);
  };
  const std::string inteiro = apoio::ler_ficheiro(bom);
  // Plain text, not a zip.
  const std::string nao_zip = pasta.escrever("nao-zip.xlsx", "isto não é um pacote");
  // The first half of the good zip's bytes.
  const std::string truncado = pasta.escrever("truncado.xlsx", inteiro.substr(0, inteiro.size() / 2));
  const std::string livro_mal_formado = com("livro.xlsx", "xl/workbook.xml", "<workbook><sheets>");
  // Unclosed relationships of the source's first sheet.
  const std::string relacoes_mal_formadas = com("relacoes.xlsx", "xl/worksheets/_rels/sheet1.xml.rels", "<Relationships");

  struct Caso {
    const char* nome;
    std::string guardado, origem;
    bool falha[4];  // in the order of REPARACOES
  };
  // Per the flags, a broken saved workbook part fails every repair except external links. Broken
  // source sheet relationships fail only the drawings repair.
  const Caso casos[] = {
      {"saved file is not a zip", nao_zip, bom.string(), {true, true, true, true}},
      {"saved zip cut short", truncado, bom.string(), {true, true, true, true}},
      {"source file is not a zip", bom.string(), nao_zip, {true, true, true, true}},
      {"source zip cut short", bom.string(), truncado, {true, true, true, true}},
      // Only what a repair parses can fail it.
      {"saved workbook part not well-formed", livro_mal_formado, bom.string(), {false, true, true, true}},
      {"source sheet relationships not well-formed", bom.string(), relacoes_mal_formadas, {false, false, true, false}},
  };
  for (const Caso& caso : casos) {
    for (std::size_t i = 0; i < std::size(REPARACOES); ++i) {
      // Each run on a fresh copy of the saved file, so one repair's work does not hide the next one's.
      const std::string guardado = (pasta.caminho() / "guardado.xlsx").string();
      fs::copy_file(caso.guardado, guardado, fs::copy_options::overwrite_existing);
      const std::string antes = apoio::ler_ficheiro(guardado);
      const std::string contexto = std::string(caso.nome) + ": " + REPARACOES[i].nome;
      // An expected failure throws ooxml::Error and leaves the saved bytes untouched.
      if (caso.falha[i]) {
        EXPECT_THROW(REPARACOES[i].reparar(guardado, caso.origem), ooxml::Error) << contexto;
        EXPECT_EQ(apoio::ler_ficheiro(guardado), antes) << contexto;
      } else {
        EXPECT_NO_THROW(REPARACOES[i].reparar(guardado, caso.origem)) << contexto;
      }
      // Whether the repair fails or not, no temporary file stays behind.
      EXPECT_FALSE(fs::exists(guardado + ".tmp")) << contexto;
    }
  }
}

}  // namespace
