// The analytic trial balance of a 1 000 000-line SAF-T against reading the same file with
// get_journal_entries alone, in the same run. Prints the ratio and the peak memory of each stage.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "medicao.hpp"

using namespace corvalis;

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path saft = medicao::saft_gerado("corvalis-bench-analitico", linhas);
  std::cout << "ficheiro: " << saft << " (" << fs::file_size(saft) / (1024 * 1024) << " MiB, " << linhas
            << " linhas)\n";

  std::size_t registos = 0;
  medicao::reiniciar_pico_memoria();
  const double leitura = medicao::melhor_de(3, [&] {
    registos = 0;
    for (const RegistoDiario& l : get_journal_entries(saft.string())) registos += l.Account.empty() ? 0 : 1;
  });
  const double memoria_leitura = medicao::pico_memoria_mib();

  std::size_t linhas_balancete = 0;
  medicao::reiniciar_pico_memoria();
  const double balancete = medicao::melhor_de(3, [&] {
    linhas_balancete = balancete_analitico_de_saft(saft.string()).size();
  });
  const double memoria_balancete = medicao::pico_memoria_mib();

  std::cout << "get_journal_entries: " << leitura << " s, " << registos << " registos, pico " << memoria_leitura
            << " MiB\n"
            << "balancete_analitico_de_saft: " << balancete << " s, " << linhas_balancete << " linhas, pico "
            << memoria_balancete << " MiB\n"
            << "razão balancete/leitura: " << balancete / leitura << '\n';
  if (argc <= 2) fs::remove(saft);
  return 0;
}
