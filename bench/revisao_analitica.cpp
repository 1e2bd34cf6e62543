// The analytical review of two generated SAF-T files, N (2025) and N-1 (2024), a million journal
// lines each by default, against `corvalis-saft linhas` over the same two files in the same run
// (target <= 1.0x), with the review's peak memory (target <= 64 MB). The review runs in a child
// process, so that its peak memory is its own.
//
//   bench_revisao_analitica [journal lines, default 1000000]

#include "app/audit_tests/revisao_analitica.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = medicao::saft_gerado("corvalis-bench-revisao", linhas, 2025);
  const fs::path n_menos_1 = medicao::saft_gerado("corvalis-bench-revisao", linhas, 2024);
  std::cout << "SAF-T de N e N-1: " << linhas << " linhas de lançamento cada, "
            << (fs::file_size(n) + fs::file_size(n_menos_1)) / (1024 * 1024) << " MiB" << std::endl;

  const double base =
      medicao::segundos_de_corvalis_saft_linhas(n) + medicao::segundos_de_corvalis_saft_linhas(n_menos_1);
  std::size_t seccoes = 0;
  const medicao::NoFilho revisao = medicao::no_filho(2, [&] {
    seccoes = RevisaoAnalitica(n.string(), n_menos_1.string()).perform_analytical_review().size();
    if (seccoes != 15) std::exit(1);
  });
  if (!revisao.bem) {
    std::cerr << "a revisão analítica falhou\n";
    return 1;
  }
  const double razao = revisao.segundos / base;
  std::cout << "corvalis-saft linhas (2 ficheiros): " << base << " s\n"
            << "revisão analítica: " << revisao.segundos << " s, pico " << revisao.mib << " MiB\n"
            << "razão: " << razao << " (alvo <= 1.0), memória: " << revisao.mib << " MiB (alvo <= 64)\n";
  return razao <= 1.0 && revisao.mib <= 64 ? 0 : 1;
}
