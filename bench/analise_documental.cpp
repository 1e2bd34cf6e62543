// The three document-level fills (expenses, revenue, inventories) of a generated SAF-T of a
// million journal lines, as the battery runs them (the ledger read once, each workbook from its
// template, opened, filled and saved), against `corvalis-saft linhas` over the same SAF-T in the
// same run (target <= 4x its time, peak memory <= 400 MB). The fills run in a child process, so
// that the peak is theirs.
//
//   bench_analise_documental [journal lines, default 1000000]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/excel_writer/substantive/gastos.hpp"
#include "app/excel_writer/substantive/inventarios.hpp"
#include "app/excel_writer/substantive/rendimentos.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path saft = medicao::saft_gerado("corvalis-bench-documental", linhas);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-documental-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  std::cout << "SAF-T: " << linhas << " linhas de lançamento, " << fs::file_size(saft) / (1024 * 1024) << " MiB\n";

  const double base = medicao::segundos_de_corvalis_saft_linhas(saft);

  std::size_t escritas = 0;
  const medicao::NoFilho nosso = medicao::no_filho(2, [&] {
    for (const std::string_view nome : {Gastos::NOME_FICHEIRO, Rendimentos::NOME_FICHEIRO, Inventarios::NOME_FICHEIRO}) {
      const fs::path livro = pasta / nome;
      fs::remove(livro);
      fs::copy_file(diretorio_instalacao() / nome, livro);
    }
    ExtratoPartilhado n;
    std::cout << "  leitura do SAF-T: " << medicao::segundos([&] {
      n = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft.string()));
    }) << " s" << std::endl;
    Gastos gastos((pasta / Gastos::NOME_FICHEIRO).string());
    Rendimentos rendimentos((pasta / Rendimentos::NOME_FICHEIRO).string());
    Inventarios inventarios((pasta / Inventarios::NOME_FICHEIRO).string());
    for (Teste* filler : std::initializer_list<Teste*>{&gastos, &rendimentos, &inventarios}) {
      filler->extrato = n;
      std::cout << "  " << fs::path(filler->file_name).filename().string() << ": "
                << medicao::segundos([&] { filler->fill_excel_file(); }) << " s" << std::endl;
    }
  });
  if (!nosso.bem) {
    std::cerr << "os preenchimentos falharam\n";
    return 1;
  }
  {
    Gastos g((pasta / Gastos::NOME_FICHEIRO).string());
    Rendimentos r((pasta / Rendimentos::NOME_FICHEIRO).string());
    Inventarios i((pasta / Inventarios::NOME_FICHEIRO).string());
    const ExtratoPartilhado n = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft.string()));
    for (Teste* filler : std::initializer_list<Teste*>{&g, &r, &i}) {
      filler->extrato = n;
      escritas += filler->linhas_extrato_previstas().value_or(0);
    }
  }
  const double razao = nosso.segundos / base;
  std::cout << "linhas escritas nas folhas de teste: " << escritas << "\ncorvalis-saft linhas: " << base
            << " s\nGastos + Rendimentos + Inventários: " << nosso.segundos << " s, pico " << nosso.mib
            << " MiB\nrazão: " << razao << " (alvo <= 4), memória (alvo <= 400 MiB)\n";
  fs::remove_all(pasta);
  return razao <= 4 && nosso.mib <= 400 ? 0 : 1;
}
