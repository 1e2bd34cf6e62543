// Load and save of a workbook with a 200 000-row sheet, against a raw zip copy of the same
// package (every entry copied as stored) in the same run.

#include <cstdio>
#include <filesystem>

#include "medicao.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml_apoio.hpp"

using namespace corvalis;

int main() {
  namespace fs = std::filesystem;
  const fs::path pasta = fs::temp_directory_path();
  const fs::path livro = pasta / "corvalis-bench-guardar.xlsx";
  const fs::path saida = pasta / "corvalis-bench-guardar-saida.xlsx";
  ooxml_bench::gerar_livro(livro, 200000, 8, ooxml_bench::Conteudo::misto);
  std::printf("livro: 200000 linhas x 8 colunas (1 em 3 texto), %.1f MiB comprimido\n",
              static_cast<double>(fs::file_size(livro)) / 1048576.0);

  const double copia = medicao::melhor_de(3, [&] {
    const ooxml::ZipReader zip = ooxml::ZipReader::open(livro);
    ooxml::ZipWriter out(saida);
    for (const ooxml::ZipEntry& e : zip.entries()) out.copy_raw(zip, e);
    out.finish(zip.comment());
  });
  double carregar = 0, guardar = 0, guardar_alterado = 0;
  carregar = medicao::melhor_de(3, [&] { ooxml::Workbook wb(livro); });
  ooxml::Workbook wb(livro);
  guardar = medicao::melhor_de(3, [&] { wb.save(saida); });
  wb.sheet("Dados").set_number(ooxml::CellRef{1, 1}, 42);
  guardar_alterado = medicao::melhor_de(3, [&] { wb.save(saida); });

  std::printf("cópia crua do pacote          %8.3f s  (base)\n", copia);
  std::printf("abrir (tudo lido)             %8.3f s  razão %6.1f\n", carregar, carregar / copia);
  std::printf("guardar sem mudanças          %8.3f s  razão %6.2f  (meta: até 2)\n", guardar, guardar / copia);
  std::printf("abrir + guardar sem mudanças  %8.3f s  razão %6.1f\n", carregar + guardar, (carregar + guardar) / copia);
  std::printf("guardar com a folha alterada  %8.3f s  razão %6.1f\n", guardar_alterado, guardar_alterado / copia);
  fs::remove(livro);
  fs::remove(saida);
  return 0;
}
