#pragma once

// Runs the project's own command-line tools from tests.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace apoio {

inline std::string ler_ficheiro(const std::filesystem::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

struct Execucao {
  int estado = -1;
  std::string saida;
  std::string erros;
};

// Runs the built tool `programa` with `argumentos` (paths the test made itself, already quoted
// where needed); standard output and error are captured through files in `pasta`.
inline Execucao executar_ferramenta(const std::filesystem::path& pasta, const std::string& programa,
                                    const std::string& argumentos) {
  const std::filesystem::path saida = pasta / "stdout.txt";
  const std::filesystem::path erros = pasta / "stderr.txt";
  const std::string comando = "'" + (std::filesystem::path(CORVALIS_BIN) / programa).string() + "' " + argumentos +
                              " >'" + saida.string() + "' 2>'" + erros.string() + "'";
  const int estado = std::system(comando.c_str());
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, ler_ficheiro(saida), ler_ficheiro(erros)};
}

}  // namespace apoio
