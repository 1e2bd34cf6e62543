// The ledger of a 1 000 000-line SAF-T held in memory, and what holding it costs a command.
//
// 1. Extrato::from_saft in this process: bytes a line for the lines and the account index, apart
//    from the distinct texts (target <= 80).
// 2. `corvalis-saft balancete` against `corvalis-saft balancete-analitico`, both of which stream
//    now (the trial balance no longer builds the ledger first), run as child processes in the same run, best of three, interleaved: the time
//    ratio (target <= 1.3; CPU time, which a loaded machine disturbs less than the wall clock, and
//    the wall clock beside it) and the peak-memory difference a line (target <= 80 bytes).
//
// bench_extrato [linhas] [corvalis-saft]: the second argument measures another build of the tool.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>

#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

namespace {

struct Execucao {
  double segundos = 1e300;
  double cpu = 1e300;     // user + system time: what other work on the machine disturbs least
  double pico_mib = 0;  // the child's peak resident memory
};

// Runs `programa comando saft` with its output to /dev/null.
Execucao executar(const std::string& programa, const char* comando, const std::string& saft) {
  Execucao e;
  std::cout.flush();  // else the child's stdio would write our pending output a second time
  std::fflush(stdout);
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t filho = fork();
  if (filho == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(programa.c_str(), programa.c_str(), comando, saft.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int estado = 0;
  rusage uso{};
  if (filho < 0 || wait4(filho, &estado, 0, &uso) < 0 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    std::cerr << programa << " " << comando << " falhou\n";
    std::exit(1);
  }
  e.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  e.cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
          static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  e.pico_mib = static_cast<double>(uso.ru_maxrss) / 1024.0;
  return e;
}

void melhor(Execucao& atual, const Execucao& nova) {
  if (nova.segundos < atual.segundos) atual.segundos = nova.segundos;
  if (nova.cpu < atual.cpu) atual.cpu = nova.cpu;
  if (nova.pico_mib > atual.pico_mib) atual.pico_mib = nova.pico_mib;
}

}  // namespace

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::string ferramenta = argc > 2 ? argv[2] : (diretorio_instalacao() / "corvalis-saft").string();
  const fs::path saft = medicao::saft_gerado("corvalis-bench-extrato", linhas);
  std::cout << std::fixed << std::setprecision(2) << "ficheiro: " << saft << " (" << fs::file_size(saft) / (1024 * 1024)
            << " MiB, " << linhas << " linhas de lançamento)\n";

  {
    const Extrato extrato = Extrato::from_saft(saft.string());
    const double n = static_cast<double>(extrato.linhas().size());
    const Extrato::Memoria m = extrato.memoria();
    std::cout << "Extrato::from_saft: " << extrato.linhas().size() << " linhas\n"
              << "  linhas e índice por conta: " << static_cast<double>(m.linhas) / n
              << " bytes por linha  (alvo <= 80)\n"
              << "  textos distintos: " << static_cast<double>(m.textos) / n << " bytes por linha\n";
  }

  Execucao analitico, balancete;
  for (int vez = 0; vez < 3; ++vez) {
    melhor(analitico, executar(ferramenta, "balancete-analitico", saft.string()));
    melhor(balancete, executar(ferramenta, "balancete", saft.string()));
  }
  const double a_mais = (balancete.pico_mib - analitico.pico_mib) * 1024.0 * 1024.0 / static_cast<double>(linhas);
  std::cout << "corvalis-saft balancete-analitico: " << analitico.segundos << " s (CPU " << analitico.cpu
            << " s), pico " << analitico.pico_mib << " MiB\n"
            << "corvalis-saft balancete:            " << balancete.segundos << " s (CPU " << balancete.cpu
            << " s), pico " << balancete.pico_mib << " MiB\n"
            << "razão de tempo balancete / balancete-analitico: " << balancete.cpu / analitico.cpu
            << " em CPU, " << balancete.segundos / analitico.segundos << " de relógio  (alvo <= 1.3)\n"
            << "memória a mais do balancete: " << a_mais << " bytes por linha  (alvo <= 80)\n";
  if (argc <= 3) fs::remove(saft);
  return 0;
}
