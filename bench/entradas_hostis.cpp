// Memory and time of each hostile file opened as Corvalis opens its kind (the table of
// tests/hostis), each in a child process of its own so that its peak memory is its own, beside
// the same figures for a sound file of the same kind (the baseline, in the same run). Prints the
// table in Markdown and fails when a file takes 256 MiB or more, a second or more, or says
// something else than the table expects.
//
//   bench_entradas_hostis

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "casos_apoio.hpp"

using namespace corvalis;

namespace {

constexpr double LIMITE_MIB = 256;
constexpr double LIMITE_SEGUNDOS = 1;

struct Medida {
  std::string mensagem;
  double mib = 0;
  double segundos = 0;
  bool terminou = false;
};

Medida medir(hostis::Leitor leitor, const std::filesystem::path& ficheiro) {
  int tubo[2];
  if (::pipe(tubo) != 0) throw std::runtime_error("pipe");
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(tubo[0]);
    const std::string mensagem = hostis::abrir(leitor, ficheiro);
    const bool escrito = ::write(tubo[1], mensagem.data(), mensagem.size()) == static_cast<ssize_t>(mensagem.size());
    ::_exit(escrito ? 0 : 1);
  }
  ::close(tubo[1]);
  Medida medida;
  char bloco[4096];
  for (ssize_t n; (n = ::read(tubo[0], bloco, sizeof bloco)) > 0;) medida.mensagem.append(bloco, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  rusage uso{};
  ::wait4(filho, &estado, 0, &uso);
  medida.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  medida.mib = static_cast<double>(uso.ru_maxrss) / 1024.0;  // KiB on Linux
  medida.terminou = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
  return medida;
}

std::string celula(std::string texto) {
  for (std::size_t pos = texto.find('|'); pos != std::string::npos; pos = texto.find('|', pos + 2)) texto.replace(pos, 1, "\\|");
  return texto;
}

std::string numero(double valor, const char* formato) {
  char texto[32];
  std::snprintf(texto, sizeof texto, formato, valor);
  return texto;
}

}  // namespace

int main() {
  const std::filesystem::path pasta = std::filesystem::temp_directory_path() / ("corvalis-hostis-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  bool falhou = false;
  Medida base_livro, base_saft;
  std::cout << "| entrada | o que o Corvalis diz | memória (MiB) | tempo (s) | vs. ficheiro são |\n|---|---|---|---|---|\n";
  for (const hostis::Caso& caso : hostis::casos()) {
    const std::filesystem::path ficheiro = pasta / (caso.leitor == hostis::Leitor::saft ? "periodo.xml" : "papel.xlsx");
    {
      const std::string bytes = caso.conteudo();
      std::ofstream(ficheiro, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const Medida medida = medir(caso.leitor, ficheiro);
    std::filesystem::remove(ficheiro);
    Medida& base = caso.leitor == hostis::Leitor::saft ? base_saft : base_livro;
    if (caso.mensagem.empty() && base.segundos == 0) base = medida;
    const bool dito = caso.mensagem.empty() ? medida.mensagem.empty() : medida.mensagem.find(caso.mensagem) != std::string::npos;
    const bool dentro = medida.terminou && medida.mib < LIMITE_MIB && medida.segundos < LIMITE_SEGUNDOS;
    if (!dito || !dentro) falhou = true;
    std::cout << "| " << celula(caso.entrada) << " | "
              << celula(medida.mensagem.empty() ? std::string("(lido)") : medida.mensagem) << (dito ? "" : " **inesperado**")
              << " | " << numero(medida.mib, "%.0f") << " | " << numero(medida.segundos, "%.2f") << (dentro ? "" : " **acima**")
              << " | " << numero(medida.mib / base.mib, "%.2f") << "x mem, " << numero(medida.segundos / base.segundos, "%.1f")
              << "x tempo |\n";
  }
  std::filesystem::remove_all(pasta);
  std::cout << "\nlimites: " << LIMITE_MIB << " MiB, " << LIMITE_SEGUNDOS << " s por ficheiro: "
            << (falhou ? "FALHOU" : "dentro") << "\n";
  return falhou ? 1 : 0;
}
