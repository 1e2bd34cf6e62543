// The whole substantive battery (eleven workbooks from their templates, with 01_BL.xlsx) on a
// generated N and N-1 of a million journal lines each, against `corvalis-saft linhas` over both
// files in the same run: the first fill (target <= 2x) and a re-run with nothing changed (<= 3x),
// peak memory (<= 400 MB) and the bytes the battery read (/proc/self/io rchar: <= 1.4x the two
// SAF-T files, so each is read once). Each battery runs in a child process, its peak its own.
//
//   bench_bateria [journal lines per period, default 1000000]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/excel_writer/substantive/bateria.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

// What this process has read so far, in bytes.
long long lidos() {
  std::ifstream io("/proc/self/io");
  std::string chave;
  long long valor = 0;
  while (io >> chave >> valor) {
    if (chave == "rchar:") return valor;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = medicao::saft_gerado("corvalis-bench-bateria", linhas, 2024);
  const fs::path n1 = medicao::saft_gerado("corvalis-bench-bateria", linhas, 2023);
  const double bytes_saft = static_cast<double>(fs::file_size(n) + fs::file_size(n1));
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-bateria-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  std::cout << "SAF-T: 2 x " << linhas << " linhas, " << bytes_saft / (1024 * 1024) << " MiB\n";

  const double base = medicao::segundos_de_corvalis_saft_linhas(n) + medicao::segundos_de_corvalis_saft_linhas(n1);

  std::vector<std::string> livros = {std::string(Orchestrator::_LEDGER_WORKBOOK)};
  for (const ClasseSubstantiva& c : TODOS()) livros.push_back(c.criar()->file_name);
  const fs::path contagem = pasta / "lidos.txt";
  const auto bateria = [&] {
    const long long antes = lidos();
    Orchestrator o(n.string(), n1.string(), "", "", (pasta / Orchestrator::_LEDGER_WORKBOOK).string());
    std::vector<std::unique_ptr<Teste>> fillers;
    for (const ClasseSubstantiva& c : TODOS()) {
      fillers.push_back(c.criar());
      fillers.back()->file_name = (pasta / fillers.back()->file_name).string();
    }
    o.run(fillers);
    for (const std::string& aviso : o.avisos) std::cout << "  aviso: " << aviso << "\n";
    std::ofstream(contagem) << lidos() - antes;
  };
  const auto de_novo = [&] {
    for (const std::string& livro : livros) {
      fs::remove(pasta / livro);
      fs::copy_file(diretorio_instalacao() / livro, pasta / livro);
    }
  };
  de_novo();
  const medicao::NoFilho primeira = medicao::no_filho(1, bateria);
  long long lido = 0;
  std::ifstream(contagem) >> lido;
  const medicao::NoFilho segunda = medicao::no_filho(1, bateria);  // over the filled workbooks
  fs::remove_all(pasta);
  if (!primeira.bem || !segunda.bem) {
    std::cerr << "a bateria falhou\n";
    return 1;
  }
  const double r1 = primeira.segundos / base, r2 = segunda.segundos / base, rl = static_cast<double>(lido) / bytes_saft;
  std::cout << "corvalis-saft linhas (N + N-1): " << base << " s\nbateria: " << primeira.segundos << " s (razão " << r1
            << ", alvo <= 2), pico " << primeira.mib << " MiB\nsegunda corrida sem alterações: " << segunda.segundos
            << " s (razão " << r2 << ", alvo <= 3), pico " << segunda.mib << " MiB\nbytes lidos: " << lido
            << " (razão " << rl << " dos dois SAF-T, alvo <= 1.4)\n";
  const bool bem = r1 <= 2 && r2 <= 3 && primeira.mib <= 400 && segunda.mib <= 400 && rl <= 1.4;
  return bem ? 0 : 1;
}
