// The analytic trial-balance fill of "N" from a generated SAF-T of a million journal lines, in a
// 01_BL.xlsx made from the built template whose "Extrato N" holds as many ledger rows (set aside
// and kept by the fill), against `corvalis-saft linhas` over the same SAF-T in the same run
// (target <= 3x), with the fill's peak memory (target <= 100 MB). Each fill runs in a child
// process, so that its peak memory is its own.
//
//   bench_balancetes_analiticos [journal lines, default 1000000]


#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/excel_writer/balancetes_analiticos.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml_apoio.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path saft = medicao::saft_gerado("corvalis-bench-balancetes", linhas);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-balancetes-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path livro = pasta / "01_BL.xlsx";
  {
    // The template with a ledger of as many rows in "Extrato N", as a dump leaves it.
    const fs::path modelo = pasta / "modelo.xlsx";
    fs::copy_file(diretorio_instalacao() / "01_BL.xlsx", modelo);
    ooxml::RowStore extrato;
    ooxml_bench::encher_extrato(extrato, static_cast<std::uint32_t>(linhas), 0, true);
    ooxml::Workbook wb(modelo);
    wb.sheet("Extrato N").attach_rows(&extrato);
    wb.save(livro);
  }
  std::cout << "SAF-T: " << linhas << " linhas de lançamento, " << fs::file_size(saft) / (1024 * 1024) << " MiB; 01_BL.xlsx: "
            << fs::file_size(livro) / (1024 * 1024) << " MiB com " << linhas << " linhas em \"Extrato N\"\n";

  const double base = medicao::segundos_de_corvalis_saft_linhas(saft);

  // The first fill writes the sheet, the second rewrites it (reading the balances it replaces).
  const medicao::NoFilho fill = medicao::no_filho(2, [&] {
    BalancetesAnaliticos filler(livro.string());
    filler.saft_n = saft.string();
    filler.fill_excel_file();
  });
  if (!fill.bem) {
    std::cerr << "o preenchimento falhou\n";
    return 1;
  }
  const double melhor = fill.segundos, pico = fill.mib;
  fs::remove_all(pasta);
  std::cout << "corvalis-saft linhas: " << base << " s\nBalancetesAnaliticos (N): " << melhor << " s, pico " << pico
            << " MiB\nrazão: " << melhor / base << " (alvo <= 3), memória: " << pico << " MiB (alvo <= 100)\n";
  return melhor / base <= 3 && pico <= 100 ? 0 : 1;
}
