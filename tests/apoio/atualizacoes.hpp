#pragma once

// Payload archives and digests for the update's tests.

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ooxml/package.hpp"

namespace apoio {

// One archive entry: its name as stored, its bytes, and a Unix mode (file type and permissions;
// 0 for an entry made on a system without one).
struct EntradaZip {
  std::string nome;
  std::string conteudo;
  std::uint32_t modo = 0;
};

// Writes the entries as they are, names unchecked, into a zip at `caminho`.
inline void escrever_zip(const std::filesystem::path& caminho, const std::vector<EntradaZip>& entradas) {
  ooxml::ZipWriter zip(caminho);
  for (const EntradaZip& entrada : entradas) {
    ooxml::ZipEntry meta;
    meta.name = entrada.nome;
    if (entrada.modo != 0) {
      meta.version_made_by = static_cast<std::uint16_t>((3 << 8) | 20);  // made on Unix
      meta.external_attributes = entrada.modo << 16;
    }
    zip.add(meta, entrada.conteudo, 1);
  }
  zip.finish();
}

// SHA-256 of `bytes` in lower-case hexadecimal.
inline std::string sha256_hex(const std::string& bytes) {
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_Digest(bytes.data(), bytes.size(), resumo, &tamanho, EVP_sha256(), nullptr);
  std::string texto;
  for (unsigned int i = 0; i < tamanho; ++i) {
    static constexpr char DIGITOS[] = "0123456789abcdef";
    texto += DIGITOS[resumo[i] >> 4];
    texto += DIGITOS[resumo[i] & 0xF];
  }
  return texto;
}

// A manifest naming `url` with `conteudo`'s digest and size.
inline std::string manifesto(const std::string& versao, const std::string& url, const std::string& conteudo) {
  return "{\"versao\":\"" + versao + "\",\"url\":\"" + url + "\",\"sha256\":\"" + sha256_hex(conteudo) +
         "\",\"tamanho\":" + std::to_string(conteudo.size()) + "}";
}

}  // namespace apoio
