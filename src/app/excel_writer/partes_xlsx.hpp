#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ooxml {
class ZipReader;
class ZipFile;
class ZipWriter;
struct ZipEntry;
}  // namespace ooxml

// Where the worksheet parts lie inside a workbook package.

// SpreadsheetML main vocabulary.
inline constexpr std::string_view MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// officeDocument relationships vocabulary (the one of r:id attributes).
inline constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Package relationships vocabulary of the Open Packaging Conventions.
inline constexpr std::string_view PACKAGE_RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// For every sheet, in the workbook's order, its declared name and the package path of its part
// ("xl/worksheets/sheet2.xml"). Part numbers change on save: pair two packages' sheets by name.
std::vector<std::pair<std::string, std::string>> caminhos_das_folhas(const ooxml::ZipReader& pacote);
// The same for a package read from disk as needed.
std::vector<std::pair<std::string, std::string>> caminhos_das_folhas(const ooxml::ZipFile& pacote);

// Replaces the package at `destino` by the one `escrever` writes: into a ".tmp" beside it, then
// one rename over it. On any failure the ".tmp" is removed and `destino` stays as it was.
void substituir_pacote(const std::filesystem::path& destino, const std::function<void(ooxml::ZipWriter&)>& escrever);

// The deflate level an entry was written with, read from its flag bits, so that a rewritten entry
// keeps its compression.
int nivel_de_compressao(const ooxml::ZipEntry& entrada);
