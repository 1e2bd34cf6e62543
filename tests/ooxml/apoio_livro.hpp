#pragma once

// Corpus workbooks by name, for tests that need a particular one.

#include <filesystem>
#include <string>

#include "ooxml/apoio.hpp"
#include "ooxml/cell.hpp"

namespace apoio {

// The corpus workbook `nome`, or empty when the reference folder is absent.
inline std::filesystem::path do_corpus(const std::string& nome) {
  const std::filesystem::path pasta = pasta_ooxml();
  return pasta.empty() ? std::filesystem::path() : pasta / "corpus" / nome;
}

// A cell by its A1 reference.
inline ooxml::CellRef A(const char* a1) { return ooxml::CellRef::parse(a1); }

}  // namespace apoio
