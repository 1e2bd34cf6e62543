#pragma once

// Helpers shared by the workbook-library tests: temporary folders, small packages built inline,
// and the Excel-made corpus read from the reference folder.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"

namespace apoio {

// Every entry of a zip, inflated, by name.
std::map<std::string, std::string> ler_pacote(const std::filesystem::path& caminho);
// Every entry of a zip as stored (local header, compressed bytes), by name.
std::map<std::string, std::string> registos_crus(const std::filesystem::path& caminho);

// The reference folder of OOXML material, or empty when absent.
std::filesystem::path pasta_ooxml();
// The Excel-made workbooks of the reference corpus (empty when absent).
std::vector<std::filesystem::path> corpus();

// A minimal workbook: one sheet named `folha` whose sheetData holds `linhas`, with optional
// extra parts; sharedStrings holds `textos`.
Partes livro_minimo(const std::string& folha, const std::string& linhas,
                    const std::vector<std::string>& textos = {}, const std::string& resto_da_folha = "");

// An XML part flattened to one line per element (path, attributes sorted, own text) and one per
// non-blank text, for comparing what two versions of a part hold whatever their layout.
std::vector<std::string> linhas_xml(const std::string& xml);
// Lines of `antes` missing from `depois` (as multisets).
std::vector<std::string> em_falta(std::vector<std::string> antes, std::vector<std::string> depois);

// What a shell command printed (standard error included) and its exit code.
struct Saida {
  int codigo = 0;
  std::string texto;
};
Saida correr(const std::string& comando);
// A path quoted for the shell.
std::string aspas(const std::filesystem::path& caminho);

}  // namespace apoio
