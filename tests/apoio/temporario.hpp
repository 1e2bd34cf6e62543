#pragma once

// Temporary files and folders for tests, removed when the test ends.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace apoio {

// A fresh empty folder under the system's temporary folder.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    static std::atomic<int> contador{0};
    _caminho = std::filesystem::temp_directory_path() /
               ("corvalis-teste-" + std::to_string(::getpid()) + "-" + std::to_string(contador++));
    std::filesystem::remove_all(_caminho);
    std::filesystem::create_directories(_caminho);
  }
  ~PastaTemporaria() {
    std::error_code erro;
    std::filesystem::remove_all(_caminho, erro);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return _caminho; }
  std::filesystem::path operator/(const std::string& nome) const { return _caminho / nome; }

  // Writes `conteudo` as bytes to `nome` inside the folder and returns its path as text.
  std::string escrever(const std::string& nome, std::string_view conteudo) const {
    const std::filesystem::path ficheiro = _caminho / nome;
    std::filesystem::create_directories(ficheiro.parent_path());
    std::ofstream saida(ficheiro, std::ios::binary);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    return ficheiro.string();
  }

 private:
  std::filesystem::path _caminho;
};

}  // namespace apoio
