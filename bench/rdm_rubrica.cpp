// The rubric risk matrix at its widest: every candidate row of the six planning sheets flagged
// with one rubric, so one row pair takes a column per situation, against `xlsx-tool copiar` of
// the same workbook (open and save, nothing changed) in the same run. Time: the fill in a forked
// child, as the window's worker runs it (target <= 1.5x the copy). Memory: `corvalis-lote
// riscos-rubricas` as its own process (target: peak at most 20 MB above the copy's). Every run
// starts from the flagged workbook afresh; the tool's own start (it links the whole program's
// libraries) is printed beside them.
//
//   bench_rdm_rubrica
#include <cstdlib>
#include <filesystem>
#include <functional>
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

medicao::NoFilho medir(const fs::path& marcado, const fs::path& livro, const std::function<void()>& trabalho) {
  return medicao::no_filho(5, [&] {
    fs::copy_file(marcado, livro, fs::copy_options::overwrite_existing);
    trabalho();
  });
}

std::function<void()> correr(const std::string& comando) {
  return [comando] {
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("falhou: " + comando);
  };
}

}  // namespace

int main() {
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-rdm-" + std::to_string(::getpid()));
  fs::create_directories(pasta / "vazia");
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

  const medicao::NoFilho base = medir(marcado, livro, correr(copiar));
  const medicao::NoFilho rdm = medir(marcado, livro, [&] {
    std::cout.rdbuf(nullptr);  // the progress line
    RDMRubrica matriz;
    matriz.file_name = livro.string();
    matriz.fill_excel_file();
  });
  const medicao::NoFilho lote = medir(marcado, livro, correr(matriz));
  const medicao::NoFilho arranque = medicao::no_filho(5, correr(entre_aspas(bin / "corvalis-lote") + " riscos-rubricas " +
                                                               entre_aspas(pasta / "vazia") + " >/dev/null 2>&1 || true"));
  const std::size_t colunas = [&] {
    ooxml::Workbook wb(livro);
    const auto usado = wb.sheet(RDM_SHEET).used_range();
    return usado ? usado->last.column - FIRST_SITUACAO_COLUMN + 1 : 0;
  }();
  fs::remove_all(pasta);
  if (!base.bem || !rdm.bem || !lote.bem) {
    std::cerr << "uma das execuções falhou\n";
    return 1;
  }
  const double razao = rdm.segundos / base.segundos;
  const double a_mais = lote.mib - base.mib;
  std::cout << situacoes << " situações assinaladas, " << colunas << " colunas na matriz\n"
            << "xlsx-tool copiar: " << base.segundos << " s, pico " << base.mib << " MiB\n"
            << "RDMRubrica: " << rdm.segundos << " s\n"
            << "corvalis-lote riscos-rubricas: " << lote.segundos << " s (arranque sem livro " << arranque.segundos
            << " s), pico " << lote.mib << " MiB\n"
            << "razão: " << razao << " (alvo <= 1.5), memória a mais: " << a_mais << " MiB (alvo <= 20)\n";
  return razao <= 1.5 && a_mais <= 20 ? 0 : 1;
}
