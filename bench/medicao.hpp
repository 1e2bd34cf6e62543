#pragma once

// Small helpers shared by the benchmarks: wall time of a piece of work and peak resident memory.

#include <chrono>
#include <fstream>
#include <string>
#include <utility>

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

}  // namespace medicao
