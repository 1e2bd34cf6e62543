// The planning fill from generated SAF-T files of N and N-1 (a million journal lines each by
// default), the company page addressed to a closed port of this machine, against
// `corvalis-saft linhas` over the same two files in the same run (target <= 1.3x), with the
// fill's peak memory (target <= 100 MB). The fill runs in a child process, so that its peak
// memory is its own.
//
//   bench_planeamento [journal lines, default 1000000]

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "apoio/portas.hpp"
#include "app/excel_writer/planeamento.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = medicao::saft_do_ano(linhas, 2025), n_menos_1 = medicao::saft_do_ano(linhas, 2024);
  std::string endereco = "http://127.0.0.1:";
  endereco += std::to_string(apoio::porta_fechada());
  ::setenv(VARIAVEL_INFO_EMPRESAS, endereco.c_str(), 1);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-planeamento-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path livro = pasta / "Planeamento.xlsx";
  fs::copy_file(diretorio_instalacao() / "Planeamento.xlsx", livro);
  std::cout << "SAF-T de N e N-1: " << linhas << " linhas de lançamento cada, "
            << (fs::file_size(n) + fs::file_size(n_menos_1)) / (1024 * 1024) << " MiB" << std::endl;  // before the fork

  const double base = medicao::segundos_de_corvalis_saft_linhas(n) + medicao::segundos_de_corvalis_saft_linhas(n_menos_1);
  const medicao::NoFilho fill = medicao::no_filho(2, [&] {
    Planeamento planeamento(n.string(), n_menos_1.string(), (pasta / "01_BL.xlsx").string());
    planeamento.file_name = livro.string();
    planeamento.fill_excel_file();
  });
  fs::remove_all(pasta);
  if (!fill.bem) {
    std::cerr << "o preenchimento falhou\n";
    return 1;
  }
  std::cout << "corvalis-saft linhas (2 ficheiros): " << base << " s\n"
            << "Planeamento: " << fill.segundos << " s, pico " << fill.mib << " MiB\n"
            << "razão: " << fill.segundos / base << " (alvo <= 1.3), memória: " << fill.mib << " MiB (alvo <= 100)\n";
  return fill.segundos / base <= 1.3 && fill.mib <= 100 ? 0 : 1;
}
