#pragma once

// Hand-made zip packages for tests: each entry deflated, in the order given.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/package.hpp"

namespace apoio {

using Partes = std::vector<std::pair<std::string, std::string>>;

// Writes `partes` (name, content) as a zip at `caminho`; returns the path as text.
inline std::string escrever_pacote(const std::filesystem::path& caminho, const Partes& partes) {
  ooxml::ZipWriter escritor(caminho);
  for (const auto& [nome, conteudo] : partes) {
    ooxml::ZipEntry meta;
    meta.name = nome;
    escritor.add(meta, conteudo);
  }
  escritor.finish();
  return caminho.string();
}

}  // namespace apoio
