// The four reconciliation and current-account fills (cash and banks, loans, receivables,
// payables) on a generated N and N-1 of a million journal lines each, as the battery runs them
// (both ledgers read once and lent to each filler, each workbook from its template), against
// `corvalis-saft linhas` over the same two files in the same run (target <= 1.5x). Memory: the
// run's peak against a child that only reads the two ledgers (target <= 64 MB above it). Each
// in a child process, so that the peak is its own.
//
//   bench_reconciliacoes [journal lines, default 1000000]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/excel_writer/substantive/contas_correntes.hpp"
#include "app/excel_writer/substantive/reconciliacao_saldos.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path n = medicao::saft_gerado("corvalis-bench-reconciliacoes", linhas);
  const fs::path n1 = medicao::saft_gerado("corvalis-bench-reconciliacoes", linhas, 2023);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-reconciliacoes-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  std::cout << "SAF-T N e N-1: " << linhas << " linhas de lançamento cada\n";

  const double base = medicao::segundos_de_corvalis_saft_linhas(n) + medicao::segundos_de_corvalis_saft_linhas(n1);

  const auto ler = [&] {
    return std::pair{std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(n.string())),
                     std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(n1.string()))};
  };
  const medicao::NoFilho so_leitura = medicao::no_filho(1, [&] { ler(); });
  const std::string_view nomes[] = {CaixaDO::NOME_FICHEIRO, FinanciamentosObtidos::NOME_FICHEIRO,
                                    CreditosAReceber::NOME_FICHEIRO, DividasAPagar::NOME_FICHEIRO};
  const medicao::NoFilho nosso = medicao::no_filho(2, [&] {
    for (const std::string_view nome : nomes) {
      fs::remove(pasta / nome);
      fs::copy_file(diretorio_instalacao() / nome, pasta / nome);
    }
    ExtratoPartilhado atual, anterior;
    std::cout << "  leitura dos dois SAF-T: " << medicao::segundos([&] { std::tie(atual, anterior) = ler(); }) << " s"
              << std::endl;
    CaixaDO caixa((pasta / nomes[0]).string());
    FinanciamentosObtidos financiamentos((pasta / nomes[1]).string());
    CreditosAReceber creditos((pasta / nomes[2]).string());
    DividasAPagar dividas((pasta / nomes[3]).string());
    for (Teste* filler : std::initializer_list<Teste*>{&caixa, &financiamentos, &creditos, &dividas}) {
      filler->extrato = atual;
      filler->extrato_n_minus_1 = anterior;
      std::cout << "  " << fs::path(filler->file_name).filename().string() << ": "
                << medicao::segundos([&] { filler->fill_excel_file(); }) << " s" << std::endl;
      if (!filler->avisos.empty()) throw std::runtime_error(filler->avisos.front());
    }
  });
  fs::remove_all(pasta);
  if (!nosso.bem || !so_leitura.bem) {
    std::cerr << "os preenchimentos falharam\n";
    return 1;
  }
  const double razao = nosso.segundos / base;
  const double acima = nosso.mib - so_leitura.mib;
  std::cout << "corvalis-saft linhas (N + N-1): " << base << " s\nleitura + quatro preenchimentos: " << nosso.segundos
            << " s\nrazão: " << razao << " (alvo <= 1.5)\npico: " << nosso.mib << " MiB; só os dois extratos: "
            << so_leitura.mib << " MiB; acima: " << acima << " MiB (alvo <= 64 MB)\n";
  return razao <= 1.5 && acima * 1.048576 <= 64 ? 0 : 1;
}
