#include "semente.hpp"

#include <string>
#include <vector>

#include "ooxml/package.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/xml_writer.hpp"

namespace {

using nlohmann::json;

constexpr const char* CABECALHO_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

std::string atributo(std::string_view nome, std::string_view valor) {
  std::string saida = " ";
  saida += nome;
  saida += "=\"";
  ooxml::append_escaped_attribute(saida, valor);
  return saida + "\"";
}

std::string texto(std::string_view valor) {
  std::string saida;
  ooxml::append_escaped_text(saida, valor);
  return saida;
}

std::string texto_de(const json& objeto, const char* chave, const std::string& omissao = {}) {
  return objeto.contains(chave) ? objeto.at(chave).get<std::string>() : omissao;
}

// The house font (Verdana 8) as the workbook's default, so every cell starts in it.
std::string estilos_iniciais() {
  return std::string(CABECALHO_XML) + "<styleSheet xmlns=\"" + std::string(ooxml::MAIN_NS) +
         "\"><fonts count=\"1\"><font><sz val=\"8\"/><name val=\"Verdana\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
         "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
}

std::string validacoes(const json& folha) {
  // An empty list would write a dataValidations element without children, which the schema refuses.
  if (!folha.contains("validacoes") || folha.at("validacoes").empty()) return {};
  const json& lista = folha.at("validacoes");
  std::string saida = "<dataValidations" + atributo("count", std::to_string(lista.size())) + ">";
  for (const json& v : lista) {
    saida += "<dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\"";
    saida += atributo("errorTitle", texto_de(v, "titulo_erro", "Valor inválido"));
    saida += atributo("error", texto_de(v, "erro", "Escolha um valor da lista."));
    if (v.contains("ajuda")) saida += atributo("promptTitle", texto_de(v, "titulo_ajuda")) + atributo("prompt", texto_de(v, "ajuda"));
    saida += atributo("sqref", v.at("ref").get<std::string>()) + "><formula1>" + texto(v.at("lista").get<std::string>()) +
             "</formula1></dataValidation>";
  }
  return saida + "</dataValidations>";
}

std::string impressao(const json& folha) {
  const json vazio = json::object();
  const json& p = folha.contains("impressao") ? folha.at("impressao") : vazio;
  std::string saida = "<printOptions horizontalCentered=\"1\"/>"
                      "<pageMargins left=\"0.4\" right=\"0.4\" top=\"0.6\" bottom=\"0.6\" header=\"0.3\" footer=\"0.3\"/>";
  saida += "<pageSetup paperSize=\"9\"" + atributo("orientation", texto_de(p, "orientacao", "portrait"));
  if (p.value("ajustar_largura", false)) saida += " fitToWidth=\"1\" fitToHeight=\"0\"";
  saida += "/><headerFooter>";
  saida += "<oddHeader>" + texto(texto_de(p, "cabecalho", "&L&8&A&R&8&F")) + "</oddHeader>";
  saida += "<oddFooter>" + texto(texto_de(p, "rodape", "&L&8Preparado por:          Revisto por:&R&8Página &P de &N")) +
           "</oddFooter></headerFooter>";
  return saida;
}

std::string parte_folha(const json& folha, bool primeira) {
  std::string saida = std::string(CABECALHO_XML) + "<worksheet" + atributo("xmlns", ooxml::MAIN_NS) + atributo("xmlns:r", ooxml::R_NS) + ">";
  saida += "<sheetPr>";
  if (folha.contains("cor")) saida += "<tabColor" + atributo("rgb", folha.at("cor").get<std::string>()) + "/>";
  if (folha.contains("impressao") && folha.at("impressao").value("ajustar_largura", false)) {
    saida += "<pageSetUpPr fitToPage=\"1\"/>";
  }
  saida += "</sheetPr><sheetViews><sheetView workbookViewId=\"0\"";
  if (!folha.value("grelha", true)) saida += " showGridLines=\"0\"";
  if (primeira) saida += " tabSelected=\"1\"";
  saida += "/></sheetViews><sheetFormatPr defaultRowHeight=\"11.25\"/><sheetData/>";
  if (folha.contains("filtro")) saida += "<autoFilter" + atributo("ref", folha.at("filtro").get<std::string>()) + "/>";
  saida += validacoes(folha) + impressao(folha) + "</worksheet>";
  return saida;
}

// An external link part: the workbook file it names and the sheets it reads.
std::string parte_ligacao(const json& ligacao) {
  std::string saida = std::string(CABECALHO_XML) + "<externalLink" + atributo("xmlns", ooxml::MAIN_NS) + atributo("xmlns:r", ooxml::R_NS) +
                      "><externalBook r:id=\"rId1\"><sheetNames>";
  for (const json& folha : ligacao.at("folhas")) saida += "<sheetName" + atributo("val", folha.get<std::string>()) + "/>";
  return saida + "</sheetNames></externalBook></externalLink>";
}

std::string relacoes(const std::vector<std::string>& entradas) {
  std::string saida = std::string(CABECALHO_XML) + "<Relationships" + atributo("xmlns", ooxml::PACKAGE_RELS_NS) + ">";
  for (const std::string& e : entradas) saida += e;
  return saida + "</Relationships>";
}

std::string relacao(int id, const std::string& tipo, const std::string& alvo, bool externa = false) {
  return "<Relationship" + atributo("Id", "rId" + std::to_string(id)) + atributo("Type", ooxml::relationship_type(tipo)) + atributo("Target", alvo) +
         (externa ? " TargetMode=\"External\"" : "") + "/>";
}

}  // namespace

void escrever_semente(const json& fonte, const std::filesystem::path& destino) {
  const json& folhas = fonte.at("folhas");
  const json ligacoes = fonte.value("ligacoes_externas", json::array());
  std::vector<std::pair<std::string, std::string>> partes;
  std::string tipos = std::string(CABECALHO_XML) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                      "spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  std::string livro = std::string(CABECALHO_XML) + "<workbook" + atributo("xmlns", ooxml::MAIN_NS) + atributo("xmlns:r", ooxml::R_NS) +
                      "><workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView/></bookViews><sheets>";
  std::vector<std::string> rel_livro;
  int id = 1;
  for (std::size_t i = 0; i < folhas.size(); ++i, ++id) {
    const std::string parte = "worksheets/sheet" + std::to_string(i + 1) + ".xml";
    livro += "<sheet" + atributo("name", folhas[i].at("nome").get<std::string>()) + atributo("sheetId", std::to_string(i + 1)) +
             atributo("r:id", "rId" + std::to_string(id)) + "/>";
    rel_livro.push_back(relacao(id, "worksheet", parte));
    tipos += "<Override" + atributo("PartName", "/xl/" + parte) +
             " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    partes.emplace_back("xl/" + parte, parte_folha(folhas[i], i == 0));
  }
  livro += "</sheets>";
  if (!ligacoes.empty()) livro += "<externalReferences>";
  for (std::size_t i = 0; i < ligacoes.size(); ++i, ++id) {
    const std::string parte = "externalLinks/externalLink" + std::to_string(i + 1) + ".xml";
    livro += "<externalReference" + atributo("r:id", "rId" + std::to_string(id)) + "/>";
    rel_livro.push_back(relacao(id, "externalLink", parte));
    tipos += "<Override" + atributo("PartName", "/xl/" + parte) +
             " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml\"/>";
    partes.emplace_back("xl/" + parte, parte_ligacao(ligacoes[i]));
    partes.emplace_back("xl/externalLinks/_rels/externalLink" + std::to_string(i + 1) + ".xml.rels",
                        relacoes({relacao(1, "externalLinkPath", ligacoes[i].at("ficheiro").get<std::string>(), true)}));
  }
  if (!ligacoes.empty()) livro += "</externalReferences>";
  // Recalculate on open: the template ships formulas without cached values.
  livro += "<calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/></workbook>";
  rel_livro.push_back(relacao(id, "styles", "styles.xml"));
  tipos += "</Types>";

  partes.emplace_back("xl/workbook.xml", livro);
  partes.emplace_back("xl/_rels/workbook.xml.rels", relacoes(rel_livro));
  partes.emplace_back("xl/styles.xml", estilos_iniciais());
  partes.emplace_back("_rels/.rels", relacoes({relacao(1, "officeDocument", "xl/workbook.xml")}));
  partes.emplace_back("[Content_Types].xml", tipos);

  ooxml::ZipWriter zip(destino);
  for (auto it = partes.rbegin(); it != partes.rend(); ++it) {
    ooxml::ZipEntry meta;
    meta.name = it->first;
    zip.add(meta, it->second);
  }
  zip.finish();
}
