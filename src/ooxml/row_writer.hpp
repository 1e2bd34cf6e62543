#pragma once

// Serialising rows of cells that belong to no sheet, byte for byte as a full save writes the same
// cells of a loaded sheet: what a row store keeps, to be streamed into a sheet's part later.

#include <cstdint>
#include <span>
#include <string>

#include "ooxml/cell.hpp"

namespace ooxml {

// A cell of a row written on its own.
struct RowCell {
  std::uint32_t column = 0;
  std::uint32_t style = 0;  // cell-format index of the workbook the row will go into
  // The value, or a formula's cached value. A text is written as an inline string (there is no
  // shared-string table to point into) and never read as a formula; a date is its serial number.
  CellValue value;
  std::string formula;  // the formula, with or without its "=" ("" for none)

  // Whether the cell has anything to write (a value, a formula or a style).
  bool empty() const noexcept { return style == 0 && formula.empty() && std::holds_alternative<std::monostate>(value); }
};

// Appends the <c> element of `cell` on row `row`. Throws Error for a number that is not finite,
// a column outside the sheet or a text that is not valid UTF-8.
void serialize_cell(std::string& out, std::uint32_t row, const RowCell& cell);
// Appends `<row r="row">` with the cells that are not empty, or
// `<row r="row"/>` when none is left. Throws Error unless their columns strictly increase.
void serialize_row(std::string& out, std::uint32_t row, std::span<const RowCell> cells);

}  // namespace ooxml
