#pragma once

// LibreOffice headless recalculating a workbook whose formulas read another workbook (the
// working papers' links to 01_BL.xlsx), with those links updated first.
//
// A plain --convert-to never updates them: Calc updates a document's external links when its
// view is built, asynchronously, and only when the "Update links when opening" option
// (org.openoffice.Office.Calc/Content/Update, Link = 0, "Always") holds AND the document sits in
// a trusted location (org.openoffice.Office.Common/Security/Scripting, SecureURL); otherwise the
// formulas keep the link's cached values (none in a fresh template: #N/A). So the profile gets
// both settings, with the workbook's folder as the trusted location, and a Basic macro of its
// own loads the workbook with UpdateDocMode FULL_UPDATE, waits for the update (until no formula
// shows an error, at most 30 s: before it the lookups into the link read #N/A), recalculates and
// saves an .xlsx copy.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "apoio/ferramentas.hpp"

namespace apoio {

namespace detalhe {

// A file URL, its bytes outside the unreserved ones percent-encoded (names such as "DF's NCRF.xlsx").
inline std::string url_de(const std::filesystem::path& caminho) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string saida = "file://";
  for (unsigned char c : caminho.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      saida += static_cast<char>(c);
    } else {
      saida += '%';
      saida += HEX[c >> 4];
      saida += HEX[c & 15];
    }
  }
  return saida;
}

inline std::string xml(const std::string& texto) {
  std::string saida;
  for (char c : texto) {
    if (c == '&') saida += "&amp;";
    else if (c == '<') saida += "&lt;";
    else if (c == '>') saida += "&gt;";
    else if (c == '"') saida += "&quot;";
    else saida += c;
  }
  return saida;
}

}  // namespace detalhe

// A LibreOffice profile in `pasta`/perfil-ligacoes whose macro recalculates with links updated,
// trusting `pasta_confiavel` (the folder of the workbooks). Made once per folder; returns the
// failed run when LibreOffice could not create it.
inline Execucao preparar_perfil_com_ligacoes(const std::filesystem::path& pasta, const std::filesystem::path& pasta_confiavel) {
  const std::filesystem::path perfil = pasta / "perfil-ligacoes";
  const std::filesystem::path registo = perfil / "user" / "registrymodifications.xcu";
  if (std::filesystem::exists(registo)) return {0, {}, {}};
  // The first start writes the profile (and its Basic library) for the settings to go into.
  const Execucao inicio = correr("timeout 120 soffice --headless -env:UserInstallation=" + detalhe::url_de(perfil) +
                                     " --terminate_after_init",
                                 pasta / "perfil-ligacoes.txt");
  if (inicio.estado != 0 || !std::filesystem::exists(registo)) return inicio;
  std::string definicoes = ler_ficheiro(registo);
  const std::string itens =
      "<item oor:path=\"/org.openoffice.Office.Calc/Content/Update\"><prop oor:name=\"Link\" oor:op=\"fuse\">"
      "<value>0</value></prop></item>\n"
      "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"SecureURL\" oor:op=\"fuse\">"
      "<value><it>" + detalhe::xml(detalhe::url_de(pasta_confiavel)) + "</it></value></prop></item>\n";
  definicoes.insert(definicoes.rfind("</oor:items>"), itens);
  std::ofstream(registo, std::ios::binary | std::ios::trunc) << definicoes;
  std::ofstream(perfil / "user" / "basic" / "Standard" / "Module1.xba", std::ios::binary | std::ios::trunc) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub Recalcular(origem As String, destino As String)
  Dim abrir(1) As New com.sun.star.beans.PropertyValue
  abrir(0).Name = "Hidden"
  abrir(0).Value = True
  abrir(1).Name = "UpdateDocMode"
  abrir(1).Value = com.sun.star.document.UpdateDocMode.FULL_UPDATE
  oDoc = StarDesktop.loadComponentFromURL(origem, "_blank", 0, abrir())
  Dim volta As Integer, erros As Long, k As Integer
  For volta = 1 To 120
    erros = 0
    For k = 0 To oDoc.getSheets().getCount() - 1
      erros = erros + oDoc.getSheets().getByIndex(k).queryFormulaCells(com.sun.star.sheet.FormulaResult.ERROR).getCount()
    Next
    If erros = 0 Then Exit For
    Wait 250
  Next
  oDoc.calculateAll()
  Dim gravar(0) As New com.sun.star.beans.PropertyValue
  gravar(0).Name = "FilterName"
  gravar(0).Value = "Calc MS Excel 2007 XML"
  oDoc.storeToURL(destino, gravar())
  oDoc.close(True)
  StarDesktop.terminate()
End Sub
</script:module>
)";
  return {0, {}, {}};
}

// `livro` recalculated with its links updated, saved as `destino` (.xlsx). The linked workbooks
// are read from `livro`'s folder, which must be the trusted one of the profile.
inline Execucao recalcular_com_ligacoes(const std::filesystem::path& pasta, const std::filesystem::path& livro,
                                        const std::filesystem::path& destino) {
  const Execucao perfil = preparar_perfil_com_ligacoes(pasta, livro.parent_path());
  if (perfil.estado != 0) return perfil;
  const std::string macro = "macro:///Standard.Module1.Recalcular(\"" + detalhe::url_de(livro) + "\",\"" + detalhe::url_de(destino) + "\")";
  Execucao execucao = correr("timeout 300 soffice --headless -env:UserInstallation=" + detalhe::url_de(pasta / "perfil-ligacoes") +
                                 " '" + macro + "'",
                             pasta / "recalcular.txt");
  if (execucao.estado == 0 && !std::filesystem::exists(destino)) execucao.estado = -1;
  return execucao;
}

}  // namespace apoio
