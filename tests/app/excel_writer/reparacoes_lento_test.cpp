// A working paper whose save lost all four things, repaired, then opened by LibreOffice headless
// and by openpyxl.
#include "app/excel_writer/reparacoes.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "apoio/ferramentas.hpp"
#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/reparacoes_apoio.hpp"
#include "ooxml/package.hpp"
#include "ooxml/part_lookup.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using Partes = std::map<std::string, std::string>;

// Runs a shell command; its output and errors go to `saida`.
std::string trocar_todos(std::string texto, const std::string& de, const std::string& para) {
  // Each search resumes just past the inserted text, so a `para` that contains `de` is never
  // matched again. For example, replacing "><" with ">\n<" in "<a><b><c>" finds index 2, then
  // searches from 2 + 3 = 5, which gives "<a>\n<b>\n<c>".
  for (std::size_t i = texto.find(de); i != std::string::npos; i = texto.find(de, i + para.size())) {
    texto.replace(i, de.size(), para);
  }
  return texto;
}

// A writer's own layout of the same XML: one element a line.
std::string reescrito(const std::string& xml) { return trocar_todos(xml, "><", ">\n<"); }

// The cell element `ref` of a worksheet part.
std::string celula(const std::string& parte, const std::string& ref) {
  // The closing quote in the pattern keeps ref "A1" from matching `<c r="A10"`. A cell that is not
  // in the part gives an empty string.
  const std::size_t inicio = parte.find("<c r=\"" + ref + "\"");
  if (inicio == std::string::npos) return {};
  const std::size_t fecho = parte.find('>', inicio);
  // A self-closing `<c r="C3"/>` ends at its own '>'. Any other cell runs through its "</c>",
  // hence the + 4 for that tag's length.
  const std::size_t fim = parte[fecho - 1] == '/' ? fecho + 1 : parte.find("</c>", fecho) + 4;
  return parte.substr(inicio, fim - inicio);
}

// The cell `ref` as a writer that flattens runs leaves it: an inline string of plain text.
std::string achatado(const std::string& parte, const std::string& ref, const std::string& texto) {
  const std::string antiga = celula(parte, ref);
  // Only the opening tag's attributes are kept, such as a style s="3". Any t="s" or t="inlineStr"
  // is dropped so that the single t="inlineStr" added below is not doubled. Every copy of the old
  // cell text in the part is replaced.
  std::string atributos = antiga.substr(0, antiga.find('>'));
  atributos = trocar_todos(trocar_todos(atributos, " t=\"s\"", ""), " t=\"inlineStr\"", "");
  return trocar_todos(parte, antiga, atributos + " t=\"inlineStr\"><is><t>" + texto + "</t></is></c>");
}

// Drops the last extension list of a part, as a writer that does not know it would. A part without
// one comes back unchanged.
std::string sem_lista_de_extensoes(const std::string& parte) {
  const std::size_t inicio = parte.rfind("<extLst");
  if (inicio == std::string::npos) return parte;
  const std::size_t fim = parte.find("</extLst>", inicio) + std::string_view("</extLst>").size();
  return parte.substr(0, inicio) + parte.substr(fim);
}

// Moves part `de` (and its relationships part) to `para`, following it in the content types and in
// the relationships part `rels` that points at it.
void mudar_nome(Partes& partes, const std::string& de, const std::string& para, const std::string& rels) {
  // rels_de maps a part to its relationships part: "xl/drawings/drawing1.xml" gives
  // "xl/drawings/_rels/drawing1.xml.rels".
  const auto nome = [](const std::string& caminho) { return caminho.substr(caminho.rfind('/') + 1); };
  const auto rels_de = [&](const std::string& caminho) {
    return caminho.substr(0, caminho.rfind('/')) + "/_rels/" + nome(caminho) + ".rels";
  };
  // The moved part is also re-laid out, so its bytes differ from the source's and only a repair
  // can make them equal again.
  partes[para] = reescrito(partes.at(de));
  partes.erase(de);
  if (partes.contains(rels_de(de))) {
    partes[rels_de(para)] = partes.at(rels_de(de));
    partes.erase(rels_de(de));
  }
  // Targets are matched by "/name" plus the closing quote. A relative "../drawings/drawing1.xml"
  // is therefore renamed, while "drawing10.xml" would not be.
  partes.at(rels) = trocar_todos(partes.at(rels), "/" + nome(de) + "\"", "/" + nome(para) + "\"");
  // The content type override names the part with a leading slash, as in
  // "/xl/drawings/drawing1.xml".
  partes.at("[Content_Types].xml") = trocar_todos(partes.at("[Content_Types].xml"), "\"/" + de + "\"", "\"/" + para + "\"");
}

// The part of sheet `folha` in a package.
std::string caminho_de(const ooxml::ZipReader& pacote, const std::string& folha) {
  for (const auto& [nome, caminho] : ooxml::sheet_parts(pacote)) {
    if (nome == folha) return caminho;
  }
  // Empty when no sheet in the package has that name.
  return {};
}

// Builds the package the slow test repairs. The source is written with all four things and filled
// through the library (a sheet copy, a changed A2, a new number in C3). It is then damaged as a
// lossy writer would damage it, and written as `guardado`.
class ReparacoesLento : public ::testing::Test {
 protected:
  // The earlier working file, the one the fill saved, and that one as a lossy writer left it.
  void SetUp() override {
    origem = pasta.caminho() / "origem.xlsx";
    guardado = pasta.caminho() / "guardado.xlsx";
    apoio::escrever_livro_com_tudo(origem);
    const fs::path preenchido = pasta.caminho() / "preenchido.xlsx";
    {
      ooxml::Workbook livro(origem);
      // Cópia is a sheet the source lacks, so its flattened A1 must stay flattened.
      livro.copy_sheet("Mapa", "Cópia");
      // A2 gets new text, so its old runs must not come back.
      livro.sheet("Mapa").set_text(ooxml::CellRef::parse("A2"), "Revisto");
      livro.sheet("Mapa").set_number(ooxml::CellRef::parse("C3"), 42);
      livro.save(preenchido);
    }
    fonte = apoio::partes_do_pacote(origem);
    Partes partes = apoio::partes_do_pacote(preenchido);
    const ooxml::ZipReader pacote = ooxml::ZipReader::open(preenchido);
    for (const auto& [folha, caminho] : ooxml::sheet_parts(pacote)) folhas[folha] = caminho;
    std::string& mapa = partes.at(folhas.at("Mapa"));
    // A1's plain text is the joined text of its runs, so those runs are to be restored. A2 is
    // flattened to its new text.
    mapa = achatado(achatado(sem_lista_de_extensoes(mapa), "A1", "Saldo final"), "A2", "Revisto");
    std::string& copia = partes.at(folhas.at("Cópia"));
    copia = achatado(sem_lista_de_extensoes(copia), "A1", "Saldo final");
    // Built from the sheet part's file name. Both renames below rewrite the drawing targets inside
    // this part.
    const std::string rels = "xl/worksheets/_rels/" + folhas.at("Mapa").substr(folhas.at("Mapa").rfind('/') + 1) + ".rels";
    // Both drawing parts get a number the source does not use, so the drawings repair has to pair
    // them by sheet name and not by part name.
    mudar_nome(partes, _related_part_by_sheet_name(pacote, DRAWING_KIND).at("Mapa"), "xl/drawings/drawing9.xml", rels);
    mudar_nome(partes, _related_part_by_sheet_name(pacote, VML_DRAWING_KIND).at("Mapa"), "xl/drawings/vmlDrawing9.vml",
               rels);
    // The external link keeps its name but loses its layout.
    partes.at("xl/externalLinks/externalLink1.xml") = reescrito(partes.at("xl/externalLinks/externalLink1.xml"));
    // Kept for comparison: this is what the repairs start from.
    danificado = partes;
    apoio::escrever_pacote(guardado, apoio::Partes(partes.begin(), partes.end()));
  }

  apoio::PastaTemporaria pasta;
  fs::path origem, guardado;
  // `fonte` holds the source parts; `danificado` holds the damaged parts before any repair.
  Partes fonte, danificado;
  std::map<std::string, std::string> folhas;  // sheet -> part in the saved package
};

TEST_F(ReparacoesLento, RepostoAbreNoLibreOfficeENoOpenpyxl) {
  if (!apoio_teste::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  if (apoio_teste::correr("/usr/bin/python3 -c 'import openpyxl'", pasta.caminho() / "openpyxl.txt").estado != 0) {
    GTEST_SKIP() << "openpyxl not installed";
  }
  // The four repairs run one after another on the same saved file, and each one is given the
  // source path.
  for (auto reparar : {_restore_external_links, _restore_worksheet_extensions, _restore_drawings, _restore_rich_text_runs}) {
    reparar(guardado.string(), origem.string());
  }
  const Partes reparado = apoio::partes_do_pacote(guardado);
  const ooxml::ZipReader pacote_fonte = ooxml::ZipReader::open(origem);
  // Each repaired part is byte-equal to the source's, though the drawings now sit under the number
  // 9.
  EXPECT_EQ(reparado.at("xl/externalLinks/externalLink1.xml"), fonte.at("xl/externalLinks/externalLink1.xml"));
  EXPECT_EQ(reparado.at("xl/drawings/drawing9.xml"),
            fonte.at(_related_part_by_sheet_name(pacote_fonte, DRAWING_KIND).at("Mapa")));
  EXPECT_EQ(reparado.at("xl/drawings/vmlDrawing9.vml"),
            fonte.at(_related_part_by_sheet_name(pacote_fonte, VML_DRAWING_KIND).at("Mapa")));
  // Repairs only overwrite, so every repaired entry must already be among the damaged ones.
  for (const auto& [nome, bytes] : reparado) {
    EXPECT_TRUE(danificado.contains(nome)) << nome << ": a part only in the source was added";
  }
  const std::string& mapa = reparado.at(folhas.at("Mapa"));
  const std::string& mapa_da_fonte = fonte.at(caminho_de(pacote_fonte, "Mapa"));
  // `lista` is the offset just past the source's bare "<extLst>". The repaired list carries an xr
  // namespace declaration but the same content, and everything after it, up to the end of the
  // part, must match.
  const std::size_t lista = mapa_da_fonte.find("<extLst>") + std::string_view("<extLst>").size();
  EXPECT_TRUE(mapa.ends_with("<extLst xmlns:xr=\"" + std::string(ooxml::XR_NS) + "\">" + mapa_da_fonte.substr(lista)))
      << mapa;
  EXPECT_NE(celula(mapa, "A1").find("<is>" + apoio::RUNS_A1 + "</is>"), std::string::npos) << celula(mapa, "A1");
  // A2 is compared with the damaged cell, not with the source's.
  EXPECT_EQ(celula(mapa, "A2"), celula(danificado.at(folhas.at("Mapa")), "A2")) << "the fill changed its text";
  EXPECT_EQ(reparado.at(folhas.at("Cópia")), danificado.at(folhas.at("Cópia"))) << "a sheet the source does not have";

  // LibreOffice opens it and writes it again with the runs, the note, the picture and the list.
  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(pasta.caminho(), guardado.string());
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  {
    // LibreOffice's rewrite of the file is read from the "lo" folder.
    ooxml::Workbook livro(pasta.caminho() / "lo" / "guardado.xlsx");
    ooxml::Worksheet& folha = livro.sheet("Mapa");
    EXPECT_EQ(folha.value(ooxml::CellRef::parse("A1")), ooxml::CellValue(std::string("Saldo final")));
    const auto runs = folha.rich_text(ooxml::CellRef::parse("A1"));
    ASSERT_TRUE(runs.has_value());
    // The runs came back with bold, as the first run of RUNS_A1 is bold.
    EXPECT_NE(runs->find("<b"), std::string::npos) << *runs;
    // The copied sheet never had its runs restored.
    EXPECT_FALSE(livro.sheet("Cópia").rich_text(ooxml::CellRef::parse("A1")).has_value());
    ASSERT_TRUE(folha.note(ooxml::CellRef::parse("D4")).has_value());
    EXPECT_EQ(folha.note(ooxml::CellRef::parse("D4"))->text, "Conferido com o extrato");
    EXPECT_EQ(folha.pictures().size(), 1u);
    const auto validacoes = folha.data_validations();
    // The single list validation is the one that lived only in the restored extension list.
    ASSERT_EQ(validacoes.size(), 1u);
    EXPECT_EQ(validacoes[0].sqref, "C1:C5");
    EXPECT_EQ(validacoes[0].type, "list");
  }

  // openpyxl (the system's, without an imaging library: pictures are not read).
  std::ofstream(pasta.caminho() / "ler.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "wb = openpyxl.load_workbook(sys.argv[1])\nws = wb['Mapa']\n"
         "print(ws['A1'].value, ws['A2'].value, ws['D4'].comment.text, wb._external_links[0].file_link.Target,"
         " wb['Cópia']['A1'].value, sep='|')\n";
  // Both paths are single-quoted for the shell.
  const apoio::Execucao py = apoio_teste::correr("/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' '" +
                                        guardado.string() + "'",
                                    pasta.caminho() / "py.txt");
  ASSERT_EQ(py.estado, 0) << py.saida;
  // The fields follow the script's print order, joined by '|': A1, A2, the note on D4, the first
  // external link's target and Cópia's A1.
  EXPECT_EQ(py.saida, "Saldo final|Revisto|Conferido com o extrato|01_BL.xlsx|Saldo final\n");
}

}  // namespace
