#pragma once

#include <string>

#include "ooxml/cell.hpp"

namespace ooxml {
class SheetReader;
class Worksheet;
struct SheetCell;
}  // namespace ooxml

namespace corvalis {

// The cell-text rule of every sheet the program reads back: an empty cell is "", a whole number
// its digits (an account 4389 typed as a number reads "4389", not "4389.0"), a date its
// "YYYY-MM-DD", a text itself trimmed. The same rule on streamed and on loaded sheets.

// The text of a streamed cell (nullptr: no cell there).
std::string texto_da_celula(const ooxml::SheetReader& leitor, const ooxml::SheetCell* celula);

// The text of a cell of a loaded sheet.
std::string texto_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula);

}  // namespace corvalis
