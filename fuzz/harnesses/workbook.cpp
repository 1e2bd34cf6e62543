// A workbook load over any bytes: package, relationships, content types, shared strings, styles
// and every worksheet. Loading gives a workbook or throws ooxml::Error. A workbook that loads is
// saved and loaded again, and every cell holds the same value as before: a value lost or changed
// by a round trip is a value the program writes wrong into an auditor's working paper.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace {

using corvalis_fuzz::falha;
using corvalis_fuzz::iguais;

using Valores = std::map<std::pair<std::string, ooxml::CellRef>, ooxml::CellValue>;

// Every cell of every worksheet. Sheets that cannot be loaded are left out (and must stay so).
Valores valores(ooxml::Workbook& livro) {
  Valores todos;
  for (const ooxml::SheetInfo& info : livro.sheets()) {
    if (info.kind != "worksheet") continue;
    try {
      const ooxml::Worksheet& folha = livro.sheet(info.name);
      folha.for_each_cell([&](const ooxml::CellRef& celula) {
        todos.emplace(std::pair(info.name, celula), folha.value(celula));
      });
    } catch (const ooxml::Error&) {
    }
  }
  return todos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const corvalis_fuzz::FicheiroTemporario ficheiro(corvalis_fuzz::texto(dados, tamanho), "livro.xlsx");
  const corvalis_fuzz::FicheiroTemporario copia("", "copia.xlsx");
  Valores antes;
  try {
    ooxml::Workbook livro(ficheiro.caminho());
    (void)livro.sheet_names();
    (void)livro.defined_names();
    antes = valores(livro);
    std::filesystem::remove(copia.caminho());
    livro.save(copia.caminho());
  } catch (const ooxml::Error&) {
    return 0;
  }

  Valores depois;
  try {
    ooxml::Workbook de_novo(copia.caminho());
    depois = valores(de_novo);
  } catch (const ooxml::Error& erro) {
    falha(std::string("o livro gravado não abre: ") + erro.what());
  }
  if (antes.size() != depois.size()) falha("número de células difere depois de gravar");
  for (auto a = antes.begin(), b = depois.begin(); a != antes.end(); ++a, ++b) {
    if (a->first != b->first) falha("células diferentes depois de gravar em " + a->first.first);
    if (!iguais(a->second, b->second)) {
      falha("valor de " + a->first.first + "!" + a->first.second.to_string() + " mudou ao gravar");
    }
  }
  return 0;
}
