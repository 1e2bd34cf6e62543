// The rubric risk matrix at its widest: every candidate row of the six planning sheets flagged
// with one rubric, so one row pair takes a column per situation, run by `corvalis-lote
// riscos-rubricas` against `xlsx-tool copiar` of the same workbook (open and save, nothing
// changed) in the same run (targets: <= 1.5x, peak memory at most 20 MB above the copy's). Each
// command runs as its own process; a run starts from the flagged workbook afresh.
//
//   bench_rdm_rubrica
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/excel_writer/rdm_rubrica.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

std::string entre_aspas(const fs::path& p) { return "'" + p.string() + "'"; }

medicao::NoFilho medir(const fs::path& marcado, const fs::path& livro, const std::string& comando) {
  return medicao::no_filho(3, [&] {
    fs::copy_file(marcado, livro, fs::copy_options::overwrite_existing);
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("falhou: " + comando);
  });
}

}  // namespace

int main() {
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-rdm-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path marcado = pasta / "marcado.xlsx";
  const fs::path livro = pasta / "Planeamento.xlsx";
  std::size_t situacoes = 0;
  {
    ooxml::Workbook wb(diretorio_instalacao() / "Planeamento.xlsx");
    for (const SourceSheet& fonte : SOURCE_SHEETS) {
      ooxml::Worksheet& ws = wb.sheet(fonte.name);
      for (std::uint32_t linha = fonte.first_row; linha <= fonte.last_row; ++linha) {
        ws.set_text({linha, fonte.rubrica_column}, "Gastos");
        ws.set_text({linha, fonte.impacto_column}, linha % 3 == 0 ? "Alto" : "Moderado");
        ++situacoes;
      }
    }
    wb.save(marcado);
  }
  const fs::path bin = diretorio_instalacao();
  const std::string copiar =
      entre_aspas(bin / "xlsx-tool") + " copiar " + entre_aspas(livro) + " " + entre_aspas(pasta / "copia.xlsx") + " >/dev/null";
  const std::string matriz = entre_aspas(bin / "corvalis-lote") + " riscos-rubricas " + entre_aspas(pasta) + " >/dev/null";

  const medicao::NoFilho base = medir(marcado, livro, copiar);
  const medicao::NoFilho rdm = medir(marcado, livro, matriz);
  const std::size_t colunas = [&] {
    ooxml::Workbook wb(livro);
    const auto usado = wb.sheet(RDM_SHEET).used_range();
    return usado ? usado->last.column - FIRST_SITUACAO_COLUMN + 1 : 0;
  }();
  fs::remove_all(pasta);
  if (!base.bem || !rdm.bem) {
    std::cerr << "uma das execuções falhou\n";
    return 1;
  }
  const double razao = rdm.segundos / base.segundos;
  std::cout << situacoes << " situações assinaladas, " << colunas << " colunas na matriz\n"
            << "xlsx-tool copiar: " << base.segundos << " s, pico " << base.mib << " MiB\n"
            << "riscos-rubricas: " << rdm.segundos << " s, pico " << rdm.mib << " MiB\n"
            << "razão: " << razao << " (alvo <= 1.5), memória a mais: " << rdm.mib - base.mib << " MiB (alvo <= 20)\n";
  return razao <= 1.5 && rdm.mib - base.mib <= 20 ? 0 : 1;
}
