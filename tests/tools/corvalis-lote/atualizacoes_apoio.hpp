#pragma once

// An install folder of its own for corvalis-lote's update actions, so that an install in a test
// can only ever replace that folder, and a run of the tool from there.

#include <filesystem>
#include <map>
#include <string>

#include "apoio/atualizacoes.hpp"
#include "apoio/ferramentas.hpp"

namespace apoio {

// Puts the built `programas` into `instalacao` (hard links where the file system allows: the
// test build's executables are large).
inline void instalar_programas(const std::filesystem::path& instalacao, std::initializer_list<const char*> programas) {
  std::filesystem::create_directories(instalacao);
  for (const char* programa : programas) {
    const std::filesystem::path origem = std::filesystem::path(CORVALIS_BIN) / programa;
    std::error_code erro;
    std::filesystem::create_hard_link(origem, instalacao / programa, erro);
    if (erro) std::filesystem::copy_file(origem, instalacao / programa);
  }
}

// Runs `instalacao`/corvalis-lote with `argumentos` (quoted already) and the environment
// `ambiente` ("NOME=valor ..."), its output and errors through files in `pasta`.
inline Execucao correr_lote(const std::filesystem::path& instalacao, const std::string& argumentos,
                            const std::filesystem::path& pasta, const std::string& ambiente) {
  const std::filesystem::path saida = pasta / "stdout.txt";
  const std::filesystem::path erros = pasta / "stderr.txt";
  const std::string comando = "env " + ambiente + " '" + (instalacao / "corvalis-lote").string() + "' " + argumentos +
                              " >'" + saida.string() + "' 2>'" + erros.string() + "'";
  const int estado = std::system(comando.c_str());
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, ler_ficheiro(saida), ler_ficheiro(erros)};
}

// Every file under `pasta` and its bytes' digest (folders as "(pasta)").
inline std::map<std::string, std::string> conteudo_de(const std::filesystem::path& pasta) {
  std::map<std::string, std::string> ficheiros;
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(pasta)) {
    ficheiros[entrada.path().lexically_relative(pasta).generic_string()] =
        entrada.is_directory() ? "(pasta)" : sha256_hex(ler_ficheiro(entrada.path()));
  }
  return ficheiros;
}

}  // namespace apoio
