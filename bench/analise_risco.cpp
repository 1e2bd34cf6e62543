// The risk-analysis fill from generated SAF-T files of N, N-1 and N+1 (a million journal lines
// each by default) with no Planeamento.xlsx, so the threshold falls back to N's sales and N is
// read twice, against `corvalis-saft linhas` over the same three files in the same run (target
// <= 1.25x) with the fill's peak memory (target <= 100 MB); then the same with an N of 500
// preparers, each with a sheet and a link (peak target <= 150 MB), and the time a sheet costs.
// Each fill runs in a child process, so that its peak memory is its own.
//
//   bench_analise_risco [journal lines, default 1000000]

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/excel_writer/analise_risco.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

fs::path saft(long linhas, int ano, int utilizadores) { return medicao::saft_do_ano(linhas, ano, utilizadores); }

double linhas_de(const fs::path& ficheiro) {
  std::string comando = "'";
  comando += (diretorio_instalacao() / "corvalis-saft").string();
  comando += "' linhas '";
  comando += ficheiro.string();
  comando += "' >/dev/null";
  return medicao::melhor_de(2, [&] {
    if (std::system(comando.c_str()) != 0) {
      std::cerr << "corvalis-saft linhas falhou\n";
      std::exit(1);
    }
  });
}

medicao::NoFilho preencher(const fs::path& pasta, const fs::path& n, const fs::path& n_menos_1, const fs::path& n_mais_1) {
  const fs::path livro = pasta / "AnaliseRisco.xlsx";
  fs::remove(livro);
  fs::copy_file(diretorio_instalacao() / "AnaliseRisco.xlsx", livro);
  return medicao::no_filho(2, [&] {
    AnaliseRisco analise(livro.string());
    analise.saft_n = n.string();
    analise.saft_n_minus_1 = n_menos_1.string();
    analise.saft_n_plus_1 = n_mais_1.string();
    analise.caminho_planeamento = (pasta / "Planeamento.xlsx").string();  // absent: the fallback
    analise.fill_excel_file();
  });
}

std::size_t folhas(const fs::path& pasta) { return ooxml::Workbook(pasta / "AnaliseRisco.xlsx").sheet_names().size(); }

}  // namespace

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = saft(linhas, 2025, 0), n_menos_1 = saft(linhas, 2024, 0), n_mais_1 = saft(linhas, 2026, 0);
  const fs::path n_500 = saft(linhas, 2025, 500);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-risco-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  std::cout << "SAF-T de N, N-1 e N+1: " << linhas << " linhas de lançamento cada, "
            << (fs::file_size(n) + fs::file_size(n_menos_1) + fs::file_size(n_mais_1)) / (1024 * 1024) << " MiB"
            << std::endl;  // flushed before the fills fork

  const double base = linhas_de(n) + linhas_de(n_menos_1) + linhas_de(n_mais_1);
  const medicao::NoFilho fill = preencher(pasta, n, n_menos_1, n_mais_1);
  const std::size_t folhas_5 = folhas(pasta);
  const medicao::NoFilho fill_500 = preencher(pasta, n_500, n_menos_1, n_mais_1);
  const std::size_t folhas_500 = folhas(pasta);
  fs::remove_all(pasta);
  if (!fill.bem || !fill_500.bem) {
    std::cerr << "o preenchimento falhou\n";
    return 1;
  }
  const double por_folha = (fill_500.segundos - fill.segundos) / static_cast<double>(folhas_500 - folhas_5);
  std::cout << "corvalis-saft linhas (3 ficheiros): " << base << " s\n"
            << "AnaliseRisco (" << folhas_5 << " folhas): " << fill.segundos << " s, pico " << fill.mib << " MiB\n"
            << "razão: " << fill.segundos / base << " (alvo <= 1.25), memória: " << fill.mib << " MiB (alvo <= 100)\n"
            << "AnaliseRisco com 500 utilizadores em N (" << folhas_500 << " folhas): " << fill_500.segundos << " s, pico "
            << fill_500.mib << " MiB (alvo <= 150); " << por_folha * 1000 << " ms por folha de utilizador a mais\n";
  return fill.segundos / base <= 1.25 && fill.mib <= 100 && fill_500.mib <= 150 ? 0 : 1;
}
