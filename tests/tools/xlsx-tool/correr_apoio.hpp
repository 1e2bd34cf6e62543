#pragma once

// Runs the built xlsx-tool from the tests of this folder.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace xlsx_tool_apoio {

struct Resultado {
  int codigo = 0;
  std::string saida;  // standard output followed by standard error
};

// Runs xlsx-tool with `argumentos` (already quoted for the shell).
inline Resultado correr(const std::string& argumentos) {
  const std::string comando = std::string("'") + CORVALIS_BIN + "/xlsx-tool' " + argumentos + " 2>&1";
  Resultado r;
  FILE* tubo = popen(comando.c_str(), "r");
  std::array<char, 4096> bloco{};
  while (std::size_t lidos = std::fread(bloco.data(), 1, bloco.size(), tubo)) r.saida.append(bloco.data(), lidos);
  const int estado = pclose(tubo);
  r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}

}  // namespace xlsx_tool_apoio
