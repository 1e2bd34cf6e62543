#pragma once

// Reading one worksheet of a package of any size in a single forward pass, row by row, in
// bounded memory: the other sheets are never read, and the sheet's part is inflated from the file
// a block at a time. For ledgers and other big tables that are read, not edited.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/cell.hpp"

namespace ooxml {

// One cell as the streaming reader gives it.
struct SheetCell {
  std::uint32_t column = 0;
  std::uint32_t style = 0;  // cell-format index
  // The value; a formula cell gives its cached value (monostate when it has none). Texts are
  // resolved (shared strings, runs joined, _xHHHH_ decoded); a date is its serial number.
  CellValue value;
  bool date = false;    // a number shown in a date or time format, or a cell of type "d"
  std::string formula;  // the formula without "=", when formulas were asked for ("" when none)
};

// One row that has a record in the part, with its cells in column order.
struct SheetRow {
  std::uint32_t number = 0;
  std::vector<SheetCell> cells;

  // The cell in `column`, or nullptr when the row has none there.
  const SheetCell* find(std::uint32_t column) const noexcept;
};

// What the streaming reader gives besides values.
struct SheetReadOptions {
  // Also give each formula cell's formula (a cell sharing a formula gets it as it reads there).
  bool formulas = false;
};

// A forward-only reader of one worksheet.
class SheetReader {
 public:
  // Opens the package at `path` and finds the worksheet named `sheet` (compared as the
  // application does, case aside); reads its workbook, styles and shared strings, not its rows.
  // Throws Error when the package is unsound or has no such worksheet.
  SheetReader(const std::filesystem::path& path, std::string_view sheet, SheetReadOptions options = {});
  ~SheetReader();
  SheetReader(const SheetReader&) = delete;
  SheetReader& operator=(const SheetReader&) = delete;

  // The next row, in the order the part holds them, or nullptr at the end. The row stays valid
  // until the next call. Throws Error (part and byte offset) on a malformed part.
  const SheetRow* next();

  // The sheet's name as the workbook writes it.
  const std::string& sheet_name() const noexcept;
  // The part holding the sheet.
  const std::string& part_name() const noexcept;
  // The workbook's date system.
  DateSystem date_system() const noexcept;
  // The date a cell holds, when it is a date.
  std::optional<DateTime> date(const SheetCell& cell) const;

  struct State;

 private:
  std::unique_ptr<State> _state;
};

}  // namespace ooxml
