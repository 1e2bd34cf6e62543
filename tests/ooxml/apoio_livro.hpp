#pragma once

// Corpus workbooks by name, for tests that need a particular one.

#include <filesystem>
#include <string>

#include "ooxml/apoio.hpp"

namespace apoio {

// The corpus workbook `nome`, or empty when the reference folder is absent.
inline std::filesystem::path do_corpus(const std::string& nome) {
  const std::filesystem::path pasta = pasta_ooxml();
  return pasta.empty() ? std::filesystem::path() : pasta / "corpus" / nome;
}

}  // namespace apoio
