#pragma once

// A worksheet: its cells as a compact model, and the rest of its part (views, columns, merged
// ranges, validations, hyperlinks, page setup, extension lists...) as an element tree kept
// whole, so a save changes only what the caller changed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/cell.hpp"
#include "ooxml/string_pool.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

class Workbook;
class XmlWriter;

// Content type of worksheet parts.
inline constexpr std::string_view WORKSHEET_TYPE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The row record of a row: height, visibility, outline and row format.
struct RowInfo {
  std::uint32_t row = 0;
  std::optional<double> height;  // ht
  bool custom_height = false;
  bool hidden = false;
  std::optional<std::uint32_t> style;  // the row format (s with customFormat)
  std::uint8_t outline_level = 0;
  bool collapsed = false;
};

// A column record (<col>): a run of columns sharing width and format.
struct ColumnInfo {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::optional<double> width;
  bool custom_width = false;
  bool hidden = false;
  std::optional<std::uint32_t> style;
  std::uint8_t outline_level = 0;
};

// A hyperlink on a cell or range: to an address outside (target) or a place in the workbook.
struct Hyperlink {
  std::string ref;
  std::string target;    // external address, empty for an internal link
  std::string location;  // "Sheet2!A1" or a name, for internal links (may also refine an external one)
  std::string display;
  std::string tooltip;
};

// A data validation (drop-down list or other rule), from the sheet or its extension list.
struct DataValidation {
  std::string sqref;
  std::string type;  // "list", "whole", "decimal", "date", "custom"... ("" = any)
  std::string operation;
  std::string formula1;
  std::string formula2;
  bool allow_blank = false;
  bool hide_drop_down = false;  // showDropDown: the application's inverted flag
  bool show_input_message = false;
  bool show_error_message = false;
  std::string error_style;
  std::string error_title;
  std::string error;
  std::string prompt_title;
  std::string prompt;
  bool from_extension = false;  // an x14 validation kept in the extension list
};

// A frozen (or split) pane of the first sheet view.
struct Pane {
  CellRef top_left;
  double x_split = 0;
  double y_split = 0;
  std::string state;  // "frozen", "frozenSplit", "split"
};

// A note (legacy comment) on a cell.
struct Note {
  CellRef cell;
  std::string author;
  std::string text;    // plain text
  std::string markup;  // the note's runs as kept in the file
};

// A picture anchored in the sheet's drawing.
struct Picture {
  CellRef from;               // top-left cell of the anchor
  std::string media_part;     // "xl/media/image1.png"
  std::int64_t width_emu = 0;   // size, when the anchor states it
  std::int64_t height_emu = 0;
};

namespace detail {

// What a cell's payload holds.
enum class ValueKind : std::uint8_t {
  blank,
  number,
  shared_string,  // payload: shared-string index
  inline_string,  // payload: index in the sheet's pool (plain or runs)
  boolean,
  error,           // payload: pool index of the code
  formula_string,  // t="str": pool index
  iso_date,        // t="d": pool index of the ISO text
  raw_number,      // a number kept as written because it did not parse
};

// One cell: 16 bytes. With EXTRA the payload indexes the sheet's extras, which hold the value.
struct CellRecord {
  std::uint16_t column = 0;
  ValueKind kind = ValueKind::blank;
  std::uint8_t flags = 0;
  std::uint32_t style = 0;
  std::uint64_t payload = 0;
};
inline constexpr std::uint8_t CELL_EXTRA = 1;
inline constexpr std::uint8_t CELL_STYLE_ZERO = 2;  // s="0" written out

// A formula as written in <f>.
struct FormulaData {
  FormulaKind kind = FormulaKind::normal;
  std::string text;
  std::string ref;
  std::optional<std::uint32_t> shared_index;
  bool always_calculate = false;
  std::string other_attributes;  // markup of the attributes not listed above
};

// What few cells carry besides a value: a formula, uncommon attributes, an extension list.
struct CellExtra {
  std::uint64_t payload = 0;
  std::optional<FormulaData> formula;
  std::string attributes;  // markup (` cm="1"`)
  std::string children;    // markup after the value (extLst)
};

// One row.
struct RowRecord {
  std::uint32_t number = 0;
  std::uint32_t style = 0;
  double height = 0;
  std::uint32_t attributes = 0;  // index of uncommon attribute markup in the sheet's row pool (0: none)
  std::uint32_t children = 0;    // index of markup after the cells (0: none)
  std::uint16_t span_first = 0;
  std::uint16_t span_last = 0;
  std::uint16_t flags = 0;
  std::uint8_t outline_level = 0;
  std::vector<CellRecord> cells;
};
inline constexpr std::uint16_t ROW_CUSTOM_FORMAT = 1 << 0;
inline constexpr std::uint16_t ROW_CUSTOM_HEIGHT = 1 << 1;
inline constexpr std::uint16_t ROW_HIDDEN = 1 << 2;
inline constexpr std::uint16_t ROW_COLLAPSED = 1 << 3;
inline constexpr std::uint16_t ROW_THICK_TOP = 1 << 4;
inline constexpr std::uint16_t ROW_THICK_BOTTOM = 1 << 5;
inline constexpr std::uint16_t ROW_PHONETIC = 1 << 6;
inline constexpr std::uint16_t ROW_HAS_HEIGHT = 1 << 7;
inline constexpr std::uint16_t ROW_HAS_STYLE = 1 << 8;
inline constexpr std::uint16_t ROW_CHANGED = 1 << 9;

}  // namespace detail

class Worksheet;
class RowStore;
class DeflatedRows;
class ZipFile;
class ZipWriter;
struct PartialSheet;
namespace detail {
// Reads a worksheet part into `sheet` (which must be fresh).
void read_worksheet(Worksheet& sheet, const PartReader& read);
// Reads a worksheet part into `sheet` only in part (see PartialSheet).
void read_worksheet_in_part(Worksheet& sheet, const ZipFile& zip, const PartialSheet& how);
// Writes the whole part of a sheet with a row store attached, the store's rows among its own.
void write_streamed(const Worksheet& sheet, XmlWriter& out);
// The declaration, what stands before the root, and the root's start tag.
void write_start(const Worksheet& sheet, XmlWriter& out);
// The part up to its loaded rows (in an open <sheetData>), and from </sheetData> on.
void write_head(const Worksheet& sheet, XmlWriter& out);
void write_tail(const Worksheet& sheet, XmlWriter& out);
// The part of a sheet read in part: its head, then the rest as the file `zip` holds it.
void write_with_unread_rest(const Worksheet& sheet, const ZipFile& zip, XmlWriter& out);
// The part of a sheet with compressed rows attached: head, those rows as compressed, tail.
void write_with_deflated_rows(const Worksheet& sheet, ZipWriter& zip);
}  // namespace detail

// A worksheet of an open workbook. Obtained from Workbook; lives as long as it.
class Worksheet {
 public:
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;
  ~Worksheet();

  // The sheet's name (its tab).
  const std::string& name() const noexcept { return _name; }
  // The part holding the sheet ("xl/worksheets/sheet1.xml").
  const std::string& part_name() const noexcept { return _part; }
  // The workbook the sheet belongs to.
  Workbook& workbook() const noexcept { return *_book; }

  // ---- Cells

  // The cell's value (a formula cell gives its cached value); monostate when empty.
  CellValue value(const CellRef& cell) const;
  // Whether the sheet has a record for the cell (a value, a formula or a style).
  bool has_cell(const CellRef& cell) const;
  // Writes a value; text is stored as a shared string and never read as a formula.
  void set_value(const CellRef& cell, const CellValue& value);
  // Writes a number; throws Error for NaN or infinity.
  void set_number(const CellRef& cell, double number);
  // Writes a text (shared string). A text beginning with "=" stays text.
  void set_text(const CellRef& cell, std::string_view text);
  // The runs of a text cell as markup, when its text has runs.
  std::optional<std::string> rich_text(const CellRef& cell) const;
  // Writes a boolean.
  void set_bool(const CellRef& cell, bool value);
  // Writes an error value ("#N/A").
  void set_error(const CellRef& cell, std::string_view code);
  // Writes a date as its serial number in the workbook's date system; a cell whose format is
  // not a date format gets the built-in short date format.
  void set_date(const CellRef& cell, const DateTime& when);
  // The cell as a date, when it holds a number shown in a date format.
  std::optional<DateTime> date(const CellRef& cell) const;
  // Writes a formula (with its cached value, if any); the workbook recalculates on open.
  void set_formula(const CellRef& cell, const Formula& formula);
  // The cell's formula; a cell sharing a formula gets the text as it reads there.
  std::optional<Formula> formula(const CellRef& cell) const;
  // The cell-format index of a cell (0 when it has no record).
  std::uint32_t style(const CellRef& cell) const;
  // Sets the cell-format index, keeping the value.
  void set_style(const CellRef& cell, std::uint32_t style);
  // Empties a cell's value and formula, keeping its style.
  void clear(const CellRef& cell);
  // Removes the cell's record altogether.
  void erase(const CellRef& cell);
  // The smallest range holding every cell record, if any.
  std::optional<RangeRef> used_range() const;
  // Calls `visit` for every cell record, row by row, in column order.
  void for_each_cell(const std::function<void(const CellRef&)>& visit) const;
  // Row numbers that have a row record, ascending.
  std::vector<std::uint32_t> row_numbers() const;
  // Cells of one row that have a record, in column order.
  std::vector<CellRef> cells_in_row(std::uint32_t row) const;

  // ---- Rows and columns

  // The row record, when the row has one.
  std::optional<RowInfo> row_info(std::uint32_t row) const;
  // Sets (or, with nullopt, removes) a custom row height in points.
  void set_row_height(std::uint32_t row, std::optional<double> height);
  // Removes the row's record entirely when it holds no cells; otherwise its attributes only.
  void remove_row_record(std::uint32_t row);
  // The column records, in order.
  std::vector<ColumnInfo> columns() const;
  // The width of a column, when a record sets one.
  std::optional<double> column_width(std::uint32_t column) const;
  // Sets a column's width (in characters), splitting a shared record if needed.
  void set_column_width(std::uint32_t column, double width);

  // ---- Merged ranges, hyperlinks, validations, views

  // The merged ranges, in document order.
  std::vector<RangeRef> merged_ranges() const;
  // Merges a range; throws Error when it overlaps a merged range.
  void merge(const RangeRef& range);
  // Removes a merged range; whether it existed.
  bool unmerge(const RangeRef& range);
  // The hyperlinks, in document order.
  std::vector<Hyperlink> hyperlinks() const;
  // Adds a hyperlink (external when `link.target` is set); replaces one on the same ref.
  void add_hyperlink(const Hyperlink& link);
  // Removes the hyperlink on `ref`; whether there was one.
  bool remove_hyperlink(std::string_view ref);
  // The data validations, those of the extension list included.
  std::vector<DataValidation> data_validations() const;
  // The pane of the first sheet view, when it has one.
  std::optional<Pane> pane() const;
  // Freezes rows above and columns left of `top_left` (nullopt removes any pane).
  void freeze_panes(std::optional<CellRef> top_left);
  // An attribute of the first sheet view ("tabSelected", "zoomScale", "showGridLines"...).
  std::optional<std::string> view_attribute(std::string_view name) const;
  // Sets an attribute of the first sheet view (creating the view when missing).
  void set_view_attribute(std::string_view name, std::string_view value);

  // ---- Notes and pictures

  // The notes of the sheet, by cell order of the file.
  std::vector<Note> notes() const;
  // The note on a cell, if any.
  std::optional<Note> note(const CellRef& cell) const;
  // Writes a note (replacing one on the same cell), with its shape in the legacy drawing.
  void set_note(const CellRef& cell, std::string_view author, std::string_view text);
  // Removes the note on a cell and its shape; whether there was one.
  bool remove_note(const CellRef& cell);
  // The pictures of the sheet's drawing.
  std::vector<Picture> pictures() const;
  // Adds a PNG or JPEG picture with its top-left corner on `anchor`, at its own size (96 dpi)
  // unless a size in EMU is given.
  void add_picture(const CellRef& anchor, std::string bytes, std::int64_t width_emu = 0, std::int64_t height_emu = 0);

  // ---- Serialisation

  // Writes one row exactly as a full save writes it (nothing when the row has no record).
  void write_row(XmlWriter& out, std::uint32_t row) const;
  // Writes the whole part.
  void write(XmlWriter& out) const;
  // Whether anything changed since the sheet was read (writing what a cell already holds, or its
  // own style, is no change).
  bool changed() const noexcept { return _changed; }
  // Streams the rows of `store` into the sheet's part at each save, among the sheet's own rows
  // (a row both hold fails the save), without loading them; nullptr detaches it. The store must
  // outlive the saves. Throws Error for a sheet whose elements carry a namespace prefix.
  void attach_rows(const RowStore* store);
  // The row store attached, or nullptr.
  const RowStore* attached_rows() const noexcept { return _row_store; }
  // Writes the rows of `rows` into the sheet's part at each save, after the sheet's own rows (which
  // must all come before them) and as they were compressed; nullptr detaches them. They must be
  // finished before a save and outlive it. Throws Error for a sheet with a namespace prefix or
  // read only in part.
  void attach_rows(const DeflatedRows* rows);
  // The first row left unread when the sheet was read only in part, or nullopt.
  std::optional<std::uint32_t> first_unread_row() const noexcept {
    return _unread ? std::optional<std::uint32_t>(_unread->first_row) : std::nullopt;
  }

 private:
  friend class Workbook;
  friend class WorksheetReader;
  friend void detail::read_worksheet(Worksheet&, const PartReader&);
  friend void detail::write_streamed(const Worksheet&, XmlWriter&);
  friend void detail::read_worksheet_in_part(Worksheet&, const ZipFile&, const PartialSheet&);
  friend void detail::write_start(const Worksheet&, XmlWriter&);
  friend void detail::write_head(const Worksheet&, XmlWriter&);
  friend void detail::write_tail(const Worksheet&, XmlWriter&);
  friend void detail::write_with_unread_rest(const Worksheet&, const ZipFile&, XmlWriter&);
  friend void detail::write_with_deflated_rows(const Worksheet&, ZipWriter&);
  friend class SheetCopier;

  Worksheet(Workbook& book, std::string name, std::string part);

  // Model access
  const detail::RowRecord* _find_row(std::uint32_t row) const;
  detail::RowRecord* _find_row(std::uint32_t row);
  detail::RowRecord& _row_for_write(std::uint32_t row);
  const detail::CellRecord* _find_cell(const CellRef& cell) const;
  detail::CellRecord& _cell_for_write(const CellRef& cell);
  std::uint64_t _payload(const detail::CellRecord& c) const noexcept;
  const detail::FormulaData* _formula_of(const detail::CellRecord& c) const noexcept;
  CellValue _value_of(const detail::CellRecord& c) const;
  void _drop_content(const CellRef& at, detail::CellRecord& c);
  void _detach_shared(const CellRef& master, std::uint32_t si, const detail::FormulaData& data);
  void _set_simple(const CellRef& cell, detail::ValueKind kind, std::uint64_t payload);
  void _touch() noexcept { _changed = true; }
  void _touch_cells(detail::RowRecord& row) noexcept {
    row.flags |= detail::ROW_CHANGED;
    _changed = true;
    _cells_changed = true;
  }

  // Part access
  XmlNode& _root() const { return *_doc.root; }
  XmlNode* _first_view() const;
  XmlNode& _ensure(std::string_view local);
  void _write_cell(std::string& out, std::uint32_t row, const detail::CellRecord& c) const;
  void _write_row(std::string& out, const detail::RowRecord& row) const;
  void _prepare_save();
  void _prepare_streamed_save();
  // Sets the dimension to the used range widened by rows written elsewhere (`rows`, when any).
  void _set_dimension_with(const std::optional<RangeRef>& rows);
  void _prepare_partial_save();
  void _prepare_deflated_save();
  void _rename_references(std::string_view old_name, std::string_view new_name);
  std::string _related_part(std::string_view kind) const;
  std::string _vml_part() const;
  void _link_part(std::string_view element, std::string_view kind, const std::string& part);

  Workbook* _book;
  std::string _name;
  std::string _part;
  XmlDocument _doc;
  XmlNode* _sheet_data = nullptr;
  std::string _prefix;  // prefix of the sheet's own elements, with its colon ("x:") or empty
  std::vector<detail::RowRecord> _rows;
  // Where the last row lookup landed: readers mostly go down a sheet row by row. Only a hint,
  // checked before use, so a relaxed atomic keeps concurrent readers well defined.
  mutable std::atomic<std::size_t> _row_hint{0};
  std::vector<detail::CellExtra> _extras;
  StringPool _strings;
  std::vector<std::string> _row_markup{std::string()};
  bool _changed = false;
  bool _cells_changed = false;
  const RowStore* _row_store = nullptr;
  const DeflatedRows* _deflated_rows = nullptr;
  // Where the rows left unread begin: their first number, and their offset in the part.
  struct UnreadRest {
    std::uint32_t first_row = 0;
    std::uint64_t offset = 0;
  };
  std::optional<UnreadRest> _unread;
};

}  // namespace ooxml
