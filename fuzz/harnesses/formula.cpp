// Formula translation over any text and any pair of cells: it gives a text or throws
// ooxml::Error, and a formula moved to where it already is stays as written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "apoio.hpp"
#include "ooxml/cell.hpp"
#include "ooxml/error.hpp"
#include "ooxml/formula.hpp"

namespace {

// A cell from four bytes, biased to the sheet's edges where shifts fall off it.
ooxml::CellRef celula(const std::uint8_t* b) {
  constexpr std::uint32_t LINHAS = 1'048'576;
  constexpr std::uint32_t COLUNAS = 16'384;
  const std::uint32_t linha = static_cast<std::uint32_t>(b[0]) << 8 | b[1];
  const std::uint32_t coluna = static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  ooxml::CellRef ref;
  ref.row = (linha & 0x8000) != 0 ? LINHAS - (linha & 0x7fff) % LINHAS : 1 + linha % 64;
  ref.column = (coluna & 0x8000) != 0 ? COLUNAS - (coluna & 0x7fff) % COLUNAS : 1 + coluna % 64;
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho < 8) return 0;
  const ooxml::CellRef de = celula(dados);
  const ooxml::CellRef para = celula(dados + 4);
  const std::string_view formula = corvalis_fuzz::texto(dados + 8, tamanho - 8);
  try {
    (void)ooxml::translate_formula(formula, de, para);
  } catch (const ooxml::Error&) {
  }
  try {
    if (ooxml::translate_formula(formula, de, de) != formula) corvalis_fuzz::falha("fórmula mudou sem sair do lugar");
  } catch (const ooxml::Error&) {
  }
  return 0;
}
