#pragma once

// Small helpers shared by the benchmarks: wall time of a piece of work and peak resident memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>

#include "app/paths.hpp"

namespace medicao {

// Seconds taken by `trabalho()`.
template <typename F>
double segundos(F&& trabalho) {
  const auto inicio = std::chrono::steady_clock::now();
  std::forward<F>(trabalho)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Best of `vezes` runs: the least disturbed by other work on a shared machine.
template <typename F>
double melhor_de(int vezes, F&& trabalho) {
  double melhor = 1e300;
  for (int i = 0; i < vezes; ++i) {
    const double s = segundos(trabalho);
    if (s < melhor) melhor = s;
  }
  return melhor;
}

// A field of /proc/self/status in KiB ("VmHWM" is the peak resident set), 0 where unknown.
inline long estado_kib(const std::string& campo) {
  std::ifstream estado("/proc/self/status");
  std::string linha;
  while (std::getline(estado, linha)) {
    if (linha.rfind(campo + ":", 0) == 0) return std::stol(linha.substr(campo.size() + 1));
  }
  return 0;
}

// Peak resident memory of this process so far, in MiB.
inline double pico_memoria_mib() { return static_cast<double>(estado_kib("VmHWM")) / 1024.0; }

// Resets the peak so that the next stage is measured on its own (Linux only; ignored elsewhere).
inline void reiniciar_pico_memoria() {
  std::ofstream limpar("/proc/self/clear_refs");
  limpar << "5";
}

// The SAF-T of `linhas` posting lines (seed 3) in the temporary folder as `prefixo`-linhas.xml,
// written by gerar_saft from this build when missing. Ends the program when it cannot be made.
// `ano`: the fiscal year, when not the tool's own (the file's name then carries it).
inline std::filesystem::path saft_gerado(const std::string& prefixo, long linhas, int ano = 0) {
  std::string nome = prefixo;
  if (ano != 0) nome += "-" + std::to_string(ano);
  const std::filesystem::path saft = std::filesystem::temp_directory_path() / (nome + "-" + std::to_string(linhas) + ".xml");
  if (!std::filesystem::exists(saft)) {
    // Appended piece by piece: a chain of + gives a false -Wrestrict warning in Release.
    std::string comando = "'";
    comando += (corvalis::diretorio_instalacao() / "gerar_saft").string();
    comando += "' --linhas ";
    comando += std::to_string(linhas);
    comando += " --semente 3 ";
    if (ano != 0) comando += "--ano " + std::to_string(ano) + " ";
    comando += "'";
    comando += saft.string();
    comando += "' >/dev/null";
    if (std::system(comando.c_str()) != 0) {
      std::cerr << "gerar_saft falhou\n";
      std::exit(1);
    }
  }
  return saft;
}

// Best of two runs of `corvalis-saft linhas` over `saft`: the bare reading the fills are measured
// against. Ends the program when the tool fails.
inline double segundos_de_corvalis_saft_linhas(const std::filesystem::path& saft) {
  std::string comando = "'";  // built in steps: a chain of + gives a false -Wrestrict warning in Release
  comando += (corvalis::diretorio_instalacao() / "corvalis-saft").string();
  comando += "' linhas '";
  comando += saft.string();
  comando += "' >/dev/null";
  return melhor_de(2, [&] {
    if (std::system(comando.c_str()) != 0) {
      std::cerr << "corvalis-saft linhas falhou\n";
      std::exit(1);
    }
  });
}

struct NoFilho {
  double segundos = 0;
  double mib = 0;
  bool bem = false;
};

// Best of `vezes` runs of `trabalho`, each in a child process so that its peak memory is its
// own, with the greatest peak; `bem` when every run ended well.
inline NoFilho no_filho(int vezes, const std::function<void()>& trabalho) {
  NoFilho melhor{1e300, 0, true};
  for (int i = 0; i < vezes; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t filho = ::fork();
    if (filho == 0) {
      try {
        trabalho();
      } catch (const std::exception& erro) {
        std::cerr << erro.what() << "\n";
        ::_exit(1);
      }
      ::_exit(0);
    }
    int estado = 0;
    rusage uso{};
    ::wait4(filho, &estado, 0, &uso);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    melhor.segundos = std::min(melhor.segundos, s);
    melhor.mib = std::max(melhor.mib, static_cast<double>(uso.ru_maxrss) / 1024.0);
    melhor.bem = melhor.bem && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
  }
  return melhor;
}

}  // namespace medicao
