// Memory per loaded cell: a sheet of 1 million numeric cells, then of 1 million short texts,
// each loaded whole by the workbook library. The baseline, measured the same way in the same
// process, is a bare array holding the same values (8 bytes a number).

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "medicao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml_apoio.hpp"

using namespace corvalis;

namespace {

constexpr std::uint32_t LINHAS = 100000;
constexpr std::uint32_t COLUNAS = 10;
constexpr double CELULAS = double(LINHAS) * COLUNAS;

// Resident memory now, in bytes, after returning freed memory to the system.
double residente() {
  malloc_trim(0);
  return static_cast<double>(medicao::estado_kib("VmRSS")) * 1024.0;
}

void medir(const char* nome, ooxml_bench::Conteudo conteudo, double base_por_celula) {
  const auto caminho = std::filesystem::temp_directory_path() / "corvalis-bench-memoria.xlsx";
  ooxml_bench::gerar_livro(caminho, LINHAS, COLUNAS, conteudo);
  const double antes = residente();
  medicao::reiniciar_pico_memoria();
  const double pico_antes = medicao::estado_kib("VmHWM") * 1024.0;
  double celulas = 0;
  auto livro = std::make_unique<ooxml::Workbook>(caminho);
  livro->sheet("Dados").for_each_cell([&](const ooxml::CellRef&) { celulas += 1; });
  const double depois = residente();
  const double pico = medicao::estado_kib("VmHWM") * 1024.0 - pico_antes;
  const double ficheiro = static_cast<double>(std::filesystem::file_size(caminho));
  const double por_celula = (depois - antes) / celulas;
  std::printf("%-8s %9.0f células  retido %6.1f bytes/célula (%5.1f sem o pacote comprimido, %.1f MiB)  "
              "pico da leitura %6.1f bytes/célula  razão face à base %.2f\n",
              nome, celulas, por_celula, (depois - antes - ficheiro) / celulas, ficheiro / 1048576.0, pico / celulas,
              por_celula / base_por_celula);
  livro.reset();
  std::filesystem::remove(caminho);
}

}  // namespace

int main() {
  // The baseline: the values alone in a flat array.
  const double antes = residente();
  std::vector<double> base(static_cast<std::size_t>(CELULAS));
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<double>(i) * 1.25;
  const double base_por_celula = (residente() - antes) / CELULAS;
  std::printf("base     %9.0f valores %6.1f bytes/valor (std::vector<double>)\n", CELULAS, base_por_celula);
  base = {};
  medir("números", ooxml_bench::Conteudo::numeros, base_por_celula);
  medir("textos", ooxml_bench::Conteudo::textos, base_por_celula);
  return 0;
}
