// The analytical review of two generated SAF-T files, N (2025) and N-1 (2024), a million journal
// lines each by default, against `corvalis-saft linhas` over the same two files in the same run
// (target <= 1.0x, in CPU time, which a loaded machine disturbs less than the wall clock; the wall
// clock beside it), with the review's peak memory (target <= 64 MB). The review runs in a child
// process, so that its peak memory is its own. Best of two runs each.
//
//   bench_revisao_analitica [journal lines, default 1000000]

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/audit_tests/revisao_analitica.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

// CPU seconds (user + system) of every child waited for so far.
double cpu_dos_filhos() {
  rusage uso{};
  ::getrusage(RUSAGE_CHILDREN, &uso);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(uso.ru_utime) + s(uso.ru_stime);
}

struct Medida {
  double segundos = 1e300;
  double cpu = 1e300;
};

// `corvalis-saft linhas` over both files, output thrown away.
Medida linhas(const fs::path& n, const fs::path& n_menos_1) {
  Medida melhor;
  for (int vez = 0; vez < 2; ++vez) {
    const double cpu = cpu_dos_filhos();
    const double s = medicao::segundos([&] {
      for (const fs::path& f : {n, n_menos_1}) {
        std::string comando = "'";  // built in steps: a chain of + gives a false -Wrestrict warning in Release
        comando += (diretorio_instalacao() / "corvalis-saft").string();
        comando += "' linhas '";
        comando += f.string();
        comando += "' >/dev/null";
        if (std::system(comando.c_str()) != 0) {
          std::cerr << "corvalis-saft linhas falhou\n";
          std::exit(1);
        }
      }
    });
    melhor.segundos = std::min(melhor.segundos, s);
    melhor.cpu = std::min(melhor.cpu, cpu_dos_filhos() - cpu);
  }
  return melhor;
}

}  // namespace

int main(int argc, char** argv) {
  const long linhas_por_ficheiro = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = medicao::saft_gerado("corvalis-bench-revisao", linhas_por_ficheiro, 2025);
  const fs::path n_menos_1 = medicao::saft_gerado("corvalis-bench-revisao", linhas_por_ficheiro, 2024);
  std::cout << "SAF-T de N e N-1: " << linhas_por_ficheiro << " linhas de lançamento cada, "
            << (fs::file_size(n) + fs::file_size(n_menos_1)) / (1024 * 1024) << " MiB" << std::endl;

  const Medida base = linhas(n, n_menos_1);
  Medida revisao;
  double pico = 0;
  for (int vez = 0; vez < 2; ++vez) {
    const double cpu = cpu_dos_filhos();
    const medicao::NoFilho filho = medicao::no_filho(1, [&] {
      if (RevisaoAnalitica(n.string(), n_menos_1.string()).perform_analytical_review().size() != 15) std::exit(1);
    });
    if (!filho.bem) {
      std::cerr << "a revisão analítica falhou\n";
      return 1;
    }
    revisao.segundos = std::min(revisao.segundos, filho.segundos);
    revisao.cpu = std::min(revisao.cpu, cpu_dos_filhos() - cpu);
    pico = std::max(pico, filho.mib);
  }
  const double razao = revisao.cpu / base.cpu;
  std::cout << "corvalis-saft linhas (2 ficheiros): " << base.segundos << " s (CPU " << base.cpu << " s)\n"
            << "revisão analítica: " << revisao.segundos << " s (CPU " << revisao.cpu << " s), pico " << pico
            << " MiB\n"
            << "razão: " << razao << " em CPU, " << revisao.segundos / base.segundos
            << " de relógio (alvo <= 1.0); memória: " << pico << " MiB (alvo <= 64)\n";
  return razao <= 1.0 && pico <= 64 ? 0 : 1;
}
