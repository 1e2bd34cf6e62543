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
  // One read, not a character at a time: the test build's executables are 100 MB, and sanitized.
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  if (erro || !entrada) return std::string(std::istreambuf_iterator<char>(entrada), {});
  std::string bytes(static_cast<std::size_t>(tamanho), '\0');
  entrada.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(entrada.gcount()));
  return bytes;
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

// Runs a shell command, its output and errors to the file `saida`.
inline Execucao correr(const std::string& comando, const std::filesystem::path& saida) {
  const int estado = std::system((comando + " >'" + saida.string() + "' 2>&1").c_str());
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, ler_ficheiro(saida), {}};
}

// LibreOffice headless opens `livro` and saves it again as .xlsx in `pasta`/lo, with a profile of
// its own (recalculating the formulas as it loads).
inline Execucao converter_no_libreoffice(const std::filesystem::path& pasta, const std::string& livro) {
  return correr("timeout 300 soffice --headless -env:UserInstallation=file://" + (pasta / "perfil-lo").string() +
                    " --convert-to xlsx --outdir '" + (pasta / "lo").string() + "' '" + livro + "'",
                pasta / "lo.txt");
}

// Whether LibreOffice is installed.
inline bool ha_libreoffice(const std::filesystem::path& pasta) {
  return correr("command -v soffice", pasta / "soffice.txt").estado == 0;
}

}  // namespace apoio
