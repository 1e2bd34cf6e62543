// The sampling of a 200 000-row test sheet through corvalis-lote, sized (`dimensao-amostra`) and
// drawn (`gerar-amostra`, which saves), against `xlsx-tool escrever` of one cell of the same
// workbook in the same run: the open-and-save any change costs (targets: sizing <= 1.5x, drawing
// <= 2x, peak memory <= 250 MB). Each command runs as its own process, timed from here.
//
//   bench_amostragem_folha [rows, default 200000]
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

std::string entre_aspas(const fs::path& p) { return "'" + p.string() + "'"; }

// Best of two runs of a shell command; the peak memory of its children.
double tempo(const std::string& comando) {
  return medicao::melhor_de(2, [&] {
    if (std::system(comando.c_str()) != 0) {
      std::cerr << "falhou: " << comando << "\n";
      std::exit(1);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t linhas = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 200'000;
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-amostragem-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path livro = pasta / "06_Resultados_Gastos.xlsx";
  {
    // The test sheet as a fill leaves it: a posting per row, each "Não".
    ooxml::Workbook wb(diretorio_instalacao() / "06_Resultados_Gastos.xlsx");
    ooxml::Worksheet& ws = wb.sheet("1600.102.3");
    for (std::uint32_t i = 0; i < linhas; ++i) {
      const std::uint32_t r = 10 + i;
      ws.set_text({r, 2}, std::to_string(i + 1));
      ws.set_text({r, 3}, "622" + std::to_string(1 + i % 8));
      ws.set_text({r, 4}, "Serviços especializados");
      ws.set_text({r, 5}, "CMP");
      ws.set_date({r, 6}, ooxml::DateTime{2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 0, 0, 0});
      ws.set_text({r, 7}, std::to_string(i / 3));
      ws.set_text({r, 8}, "FT " + std::to_string(i));
      ws.set_text({r, 9}, "Fornecimento");
      ws.set_number({r, 10}, 10.0 + static_cast<double>((i * 7919) % 50'000) / 100.0);
      ws.set_text({r, 11}, "Não");
    }
    wb.save(livro);
  }
  const fs::path bin = diretorio_instalacao();
  const std::string base =
      entre_aspas(bin / "xlsx-tool") + " escrever " + entre_aspas(livro) + " " + entre_aspas(pasta / "escrito.xlsx") +
      " '1600.102.3!X1=1' >/dev/null";
  const std::string parametros = " --grupo Gastos --folha 1600.102.3 --confianca 0.95 --erro-tolerado 200000 "
                                 "--falhas-esperadas 1 >/dev/null";
  const std::string dimensao = entre_aspas(bin / "corvalis-lote") + " dimensao-amostra " + entre_aspas(pasta) + parametros;
  const std::string gerar = entre_aspas(bin / "corvalis-lote") + " gerar-amostra " + entre_aspas(pasta) + parametros;

  const double t_base = tempo(base);
  const double t_dimensao = tempo(dimensao);
  const double t_gerar = tempo(gerar);
  rusage filhos{};
  ::getrusage(RUSAGE_CHILDREN, &filhos);
  const double pico = static_cast<double>(filhos.ru_maxrss) / 1024.0;
  std::cout << linhas << " linhas\nxlsx-tool escrever (uma célula): " << t_base << " s\ndimensao-amostra: " << t_dimensao
            << " s (" << t_dimensao / t_base << "x, alvo <= 1.5)\ngerar-amostra: " << t_gerar << " s ("
            << t_gerar / t_base << "x, alvo <= 2)\npico de memória dos processos: " << pico << " MiB (alvo <= 250)\n";
  fs::remove_all(pasta);
  return t_dimensao / t_base <= 1.5 && t_gerar / t_base <= 2 && pico <= 250 ? 0 : 1;
}
