// The four rollforward fills (tangible and intangible assets, investment property, financial
// investments) of a generated SAF-T of a million journal lines, as the battery runs them (the ledger
// read once and held, each workbook from its template), against `corvalis-saft linhas` over the same
// SAF-T in the same run: the fills within 1.5x its time, a re-fill with nothing changed within 2x,
// and the peak memory of the fills at most 64 MiB above what holding the ledger takes.
//
//   bench_rollforward [journal lines, default 1000000]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/excel_writer/substantive/investimentos.hpp"
#include "app/excel_writer/substantive/investimentos_financeiros.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path saft = medicao::saft_gerado("corvalis-bench-rollforward", linhas);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-rollforward-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  std::cout << "SAF-T: " << linhas << " linhas de lançamento, " << fs::file_size(saft) / (1024 * 1024) << " MiB\n";

  const double base = medicao::segundos_de_corvalis_saft_linhas(saft);

  const double antes_kib = static_cast<double>(medicao::estado_kib("VmRSS"));
  const ExtratoPartilhado n = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft.string()));
  const double com_extrato_mib = (static_cast<double>(medicao::estado_kib("VmRSS")) - antes_kib) / 1024.0;

  std::vector<std::unique_ptr<Teste>> fillers;
  for (const std::string_view nome : {AtivosFixosTangiveis::NOME_FICHEIRO, AtivosIntangiveis::NOME_FICHEIRO,
                                      PropriedadesInvestimento::NOME_FICHEIRO, InvestimentosFinanceiros::NOME_FICHEIRO}) {
    const fs::path livro = pasta / nome;
    fs::remove(livro);
    fs::copy_file(diretorio_instalacao() / nome, livro);
  }
  fillers.push_back(std::make_unique<AtivosFixosTangiveis>((pasta / AtivosFixosTangiveis::NOME_FICHEIRO).string()));
  fillers.push_back(std::make_unique<AtivosIntangiveis>((pasta / AtivosIntangiveis::NOME_FICHEIRO).string()));
  fillers.push_back(std::make_unique<PropriedadesInvestimento>((pasta / PropriedadesInvestimento::NOME_FICHEIRO).string()));
  fillers.push_back(std::make_unique<InvestimentosFinanceiros>((pasta / InvestimentosFinanceiros::NOME_FICHEIRO).string()));
  std::size_t escritas = 0;
  for (auto& f : fillers) {
    f->extrato = n;
    escritas += f->linhas_extrato_previstas().value_or(0);
  }

  const double residente_mib = medicao::pico_memoria_mib();
  medicao::reiniciar_pico_memoria();
  const auto preencher = [&] {
    for (auto& f : fillers) {
      const double s = medicao::segundos([&] { f->fill_excel_file(); });
      std::cout << "  " << fs::path(f->file_name).filename().string() << ": " << s << " s" << std::endl;
    }
  };
  const double primeira = medicao::segundos(preencher);
  const double pico_mib = medicao::pico_memoria_mib();
  const double segunda = medicao::segundos(preencher);
  for (auto& f : fillers) {
    if (!f->avisos.empty()) std::cout << "  aviso: " << f->avisos.front() << "\n";
  }
  const double acima = pico_mib - residente_mib;
  const double razao = primeira / base;
  const double razao_segunda = segunda / base;
  std::cout << "linhas de extrato escritas: " << escritas << "\ncorvalis-saft linhas: " << base
            << " s\nos quatro rollforwards: " << primeira << " s (razão " << razao << ", alvo <= 1.5)\n"
            << "de novo, nada mudou: " << segunda << " s (razão " << razao_segunda << ", alvo <= 2)\n"
            << "extrato em memória: " << com_extrato_mib << " MiB; pico dos preenchimentos " << acima
            << " MiB acima do processo com o extrato (alvo <= 64 MiB)\n";
  fs::remove_all(pasta);
  return razao <= 1.5 && razao_segunda <= 2 && acima <= 64 ? 0 : 1;
}
