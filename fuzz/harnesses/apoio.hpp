#pragma once

// What the harnesses share: the input as a file (the readers take paths), choices drawn from the
// input, and the failure of a property, which must reach libFuzzer as a crash and the replay as a
// failed test. Header only: every harness is one source file, compiled by clang and by g++.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "ooxml/cell.hpp"

namespace corvalis_fuzz {

// A property that must hold did not. Not a type any reader throws, so no handler swallows it.
class Achado : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void falha(const std::string& o_que) { throw Achado("achado: " + o_que); }

inline std::string_view texto(const std::uint8_t* dados, std::size_t tamanho) {
  return {reinterpret_cast<const char*>(dados), tamanho};
}

// A file holding some bytes, removed when it goes out of scope. The name carries the process id
// so that parallel runs (libFuzzer -jobs, ctest -j) never share one.
class FicheiroTemporario {
 public:
  FicheiroTemporario(std::string_view conteudo, std::string_view nome) {
    _caminho = std::filesystem::temp_directory_path() /
               ("corvalis_fuzz_" + std::to_string(::getpid()) + "_" + std::string(nome));
    std::FILE* f = std::fopen(_caminho.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("fuzz: cannot write " + _caminho.string());
    const bool escrito = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size();
    if (std::fclose(f) != 0 || !escrito) throw std::runtime_error("fuzz: cannot write " + _caminho.string());
  }
  ~FicheiroTemporario() {
    std::error_code ignorado;
    std::filesystem::remove(_caminho, ignorado);
  }
  FicheiroTemporario(const FicheiroTemporario&) = delete;
  FicheiroTemporario& operator=(const FicheiroTemporario&) = delete;

  const std::filesystem::path& caminho() const noexcept { return _caminho; }
  std::string caminho_texto() const { return _caminho.string(); }

 private:
  std::filesystem::path _caminho;
};

// A hash of the whole input (FNV-1a): choices that must not cost the seeds a prefix, so that a
// plain SAF-T file or workbook is a seed as it stands, and any mutation may change the choice.
inline std::uint64_t resumo(std::string_view dados) noexcept {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : dados) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// NaN never equals itself, yet a NaN kept is the same value.
inline bool iguais(const ooxml::CellValue& a, const ooxml::CellValue& b) {
  if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
    const double x = std::get<double>(a);
    const double y = std::get<double>(b);
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  return a == b;
}

}  // namespace corvalis_fuzz
