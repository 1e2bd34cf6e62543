#pragma once

#include <optional>
#include <string>

#include "ooxml/cell.hpp"

namespace ooxml {
class SheetReader;
class Worksheet;
struct SheetCell;
}  // namespace ooxml

namespace corvalis {

// The cell rules of every sheet the program reads back, the same on streamed and on loaded
// sheets. Text: an empty cell is "", a whole number its digits (an account 4389 typed as a
// number reads "4389", not "4389.0"), a date its "YYYY-MM-DD", a text itself trimmed.

// The text rule on a number: 6221.0 is "6221", 2.5 is "2.5".
std::string texto_de_numero(double valor);

// The text of a streamed cell (nullptr: no cell there).
std::string texto_da_celula(const ooxml::SheetReader& leitor, const ooxml::SheetCell* celula);

// The text of a cell of a loaded sheet.
std::string texto_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula);

// The cell-amount rule: empty is 0, a number is itself (not when shown as a date), a text must
// read as a number in plain notation. On failure `erro` says why.
std::optional<double> montante_da_celula(const ooxml::SheetCell* celula, std::string& erro);
std::optional<double> montante_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string& erro);

}  // namespace corvalis
