#pragma once

// Cell references, cell values, formulas and dates.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ooxml {

// Rows and columns a worksheet can hold.
inline constexpr std::uint32_t MAX_ROWS = 1048576;
inline constexpr std::uint32_t MAX_COLUMNS = 16384;

// A cell position, 1-based.
struct CellRef {
  std::uint32_t row = 1;
  std::uint32_t column = 1;

  // Parses "B3" (or "$B$3"); throws Error when it is not a cell reference in the sheet's bounds.
  static CellRef parse(std::string_view a1);
  // The A1 form ("B3").
  std::string to_string() const;
  friend auto operator<=>(const CellRef&, const CellRef&) = default;
};

// Parses "B3" or "$B$3"; nullopt when it is not a reference within the sheet's bounds.
std::optional<CellRef> parse_cell_ref(std::string_view a1);
// Column letters of a column number (1 -> "A", 28 -> "AB").
std::string column_name(std::uint32_t column);
// Column number of letters ("AB" -> 28); nullopt when not letters or past the last column.
std::optional<std::uint32_t> column_number(std::string_view letters);

// A rectangle of cells.
struct RangeRef {
  CellRef first;
  CellRef last;

  // Parses "A1:C3" or "B2" (one cell); throws Error when malformed.
  static RangeRef parse(std::string_view text);
  // "A1:C3", or "B2" for a single cell.
  std::string to_string() const;
  // Whether the cell lies inside.
  bool contains(const CellRef& cell) const noexcept {
    return cell.row >= first.row && cell.row <= last.row && cell.column >= first.column &&
           cell.column <= last.column;
  }
  friend bool operator==(const RangeRef&, const RangeRef&) = default;
};

// An error value ("#N/A", "#DIV/0!"...).
struct CellError {
  std::string code;
  friend bool operator==(const CellError&, const CellError&) = default;
};

// What a cell holds: nothing, a number, a text, a boolean or an error. Dates are numbers.
using CellValue = std::variant<std::monostate, double, std::string, bool, CellError>;

// How a formula belongs to its cells.
enum class FormulaKind : std::uint8_t { normal, shared, array, data_table };

// A formula as the file keeps it: text without "=", in the file's own (English) notation.
struct Formula {
  std::string text;
  FormulaKind kind = FormulaKind::normal;
  std::string ref;                            // cells of an array, shared or data-table formula
  std::optional<std::uint32_t> shared_index;  // si of a shared formula
  bool always_calculate = false;              // ca
  CellValue cached;                           // value computed when the file was saved
};

// How serial numbers map to dates in a workbook.
enum class DateSystem : std::uint8_t { d1900, d1904 };

// A calendar date and time of day.
struct DateTime {
  int year = 1900;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  double second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Serial number of a date-time. In the 1900 system serial 60 is the fictitious 29 February 1900
// the application keeps for compatibility, so dates from 1 March 1900 on are one day further.
// Throws Error for a date the system cannot represent.
double date_to_serial(const DateTime& when, DateSystem system);
// Date-time of a serial number (milliseconds rounded); nullopt when out of range.
std::optional<DateTime> serial_to_date(double serial, DateSystem system);
// Whether a number format shows dates or times (built-in id, or the format code).
bool is_date_format(std::uint32_t number_format_id, std::string_view code);

}  // namespace ooxml
