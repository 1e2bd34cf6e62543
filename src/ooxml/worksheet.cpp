/*
 * Keeps a worksheet's cells as rows sorted by number, each holding cells sorted by column, and
 * offers typed reads and writes over them. A CellRecord holds a value kind and a 64-bit payload: a
 * number's bits, a boolean, an index into the book's shared strings or the sheet's own string
 * pool, or, when CELL_EXTRA is set, an index into _extras, whose entry holds the real payload and
 * any formula. Writers get the record from _cell_for_write, which creates the row and cell in
 * order and marks them changed, then call _drop_content to release the old value before storing
 * the new one. A shared formula's text lives only in its master cell: readers translate it for
 * each cell, and dropping the master first copies it into the cells that share it.
 */
#include "ooxml/worksheet.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ooxml/error.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

using detail::CellExtra;
using detail::CellRecord;
using detail::FormulaData;
using detail::RowRecord;
using detail::ValueKind;

Worksheet::Worksheet(Workbook& book, std::string name, std::string part)
    : _book(&book), _name(std::move(name)), _part(std::move(part)) {}

Worksheet::~Worksheet() = default;

// ---------------------------------------------------------------------------------------------
// Model access

const RowRecord* Worksheet::_find_row(std::uint32_t row) const {
  if (_rows.empty()) return nullptr;
  // The last row is checked first, which covers rows appended in order and reads of the final row.
  if (_rows.back().number == row) return &_rows.back();
  // The row of the last lookup, then the one after it, before a search.
  const std::size_t hint = _row_hint.load(std::memory_order_relaxed);
  // The hint may point past the end after rows were removed, so the loop is bounded by the size as
  // well.
  for (std::size_t i = hint; i < hint + 2 && i < _rows.size(); ++i) {
    if (_rows[i].number != row) continue;
    _row_hint.store(i, std::memory_order_relaxed);
    return &_rows[i];
  }
  // Binary search relies on _rows staying sorted by number, which _row_for_write keeps.
  const auto it = std::lower_bound(_rows.begin(), _rows.end(), row,
                                   [](const RowRecord& r, std::uint32_t n) { return r.number < n; });
  if (it == _rows.end() || it->number != row) return nullptr;
  _row_hint.store(static_cast<std::size_t>(it - _rows.begin()), std::memory_order_relaxed);
  return &*it;
}

RowRecord* Worksheet::_find_row(std::uint32_t row) {
  // Reuses the const lookup; the sheet itself is non-const here, so removing const from the result
  // is allowed.
  return const_cast<RowRecord*>(static_cast<const Worksheet*>(this)->_find_row(row));
}

RowRecord& Worksheet::_row_for_write(std::uint32_t row) {
  // Rows are numbered from 1, so row 0 throws just like a row above MAX_ROWS.
  if (row < 1 || row > MAX_ROWS) throw Error("linha fora da folha: " + std::to_string(row), _part);
  // Rows arriving in ascending order, as a reader or a sequential writer adds them, are appended
  // without a search.
  if (_rows.empty() || _rows.back().number < row) {
    _rows.emplace_back().number = row;
    return _rows.back();
  }
  const auto it = std::lower_bound(_rows.begin(), _rows.end(), row,
                                   [](const RowRecord& r, std::uint32_t n) { return r.number < n; });
  if (it != _rows.end() && it->number == row) return *it;
  RowRecord fresh;
  fresh.number = row;
  // Inserting at the lower bound keeps the order: with rows 3 and 7, row 5 goes between them. The
  // insert can reallocate, so earlier row or cell pointers must not be kept across it.
  return *_rows.insert(it, std::move(fresh));
}

const CellRecord* Worksheet::_find_cell(const CellRef& cell) const {
  const RowRecord* row = _find_row(cell.row);
  if (!row || row->cells.empty()) return nullptr;
  // Same fast path as for rows: the last cell of a row is the likeliest target.
  if (row->cells.back().column == cell.column) return &row->cells.back();
  const auto it = std::lower_bound(row->cells.begin(), row->cells.end(), cell.column,
                                   [](const CellRecord& c, std::uint32_t col) { return c.column < col; });
  return it != row->cells.end() && it->column == cell.column ? &*it : nullptr;
}

CellRecord& Worksheet::_cell_for_write(const CellRef& cell) {
  // The column is checked before the row is fetched, so a bad column never leaves an empty row
  // record behind.
  if (cell.column < 1 || cell.column > MAX_COLUMNS) {
    throw Error("coluna fora da folha: " + std::to_string(cell.column), _part);
  }
  RowRecord& row = _row_for_write(cell.row);
  // Every call marks the row and sheet changed; callers that must not report a change for an
  // unchanged value check with _find_cell first.
  _touch_cells(row);
  auto& cells = row.cells;
  if (cells.empty() || cells.back().column < cell.column) {
    // Columns are stored in 16 bits; the cast relies on the range check above.
    cells.emplace_back().column = static_cast<std::uint16_t>(cell.column);
    return cells.back();
  }
  const auto it = std::lower_bound(cells.begin(), cells.end(), cell.column,
                                   [](const CellRecord& c, std::uint32_t col) { return c.column < col; });
  if (it != cells.end() && it->column == cell.column) return *it;
  CellRecord fresh;
  fresh.column = static_cast<std::uint16_t>(cell.column);
  return *cells.insert(it, fresh);
}

std::uint64_t Worksheet::_payload(const CellRecord& c) const noexcept {
  // With CELL_EXTRA the cell's own payload is only an index, so the value is read from the extra
  // entry.
  return (c.flags & detail::CELL_EXTRA) ? _extras[c.payload].payload : c.payload;
}

const FormulaData* Worksheet::_formula_of(const CellRecord& c) const noexcept {
  if (!(c.flags & detail::CELL_EXTRA)) return nullptr;
  const CellExtra& x = _extras[c.payload];
  return x.formula ? &*x.formula : nullptr;
}

CellValue Worksheet::_value_of(const CellRecord& c) const {
  const std::uint64_t p = _payload(c);
  // Errors, formula strings, ISO dates and raw numbers all store an index into the sheet's pool,
  // decoded only when needed.
  const auto pool_text = [&] { return decode_xstring(_strings.get(static_cast<std::uint32_t>(p))); };
  switch (c.kind) {
    case ValueKind::blank: return std::monostate{};
    // A number payload is the double's bit pattern, stored by set_number with bit_cast the other
    // way.
    case ValueKind::number: return std::bit_cast<double>(p);
    case ValueKind::shared_string: {
      SharedStrings& sst = _book->shared_strings();
      // An index past the table throws an Error naming both the index and the table size.
      if (p >= sst.size()) {
        throw Error("texto partilhado " + std::to_string(p) + " inexistente (há " + std::to_string(sst.size()) + ")",
                    _part);
      }
      return sst.text(static_cast<std::uint32_t>(p));
    }
    case ValueKind::inline_string: {
      const std::uint32_t i = static_cast<std::uint32_t>(p);
      // Rich inline text is kept as run markup, so its plain text is extracted before decoding.
      if (_strings.flags(i) & StringPool::RICH) return decode_xstring(markup_plain_text(_strings.get(i)));
      return pool_text();
    }
    case ValueKind::boolean: return p != 0;
    case ValueKind::error: return CellError{pool_text()};
    case ValueKind::formula_string:
    case ValueKind::iso_date:
    // ISO dates and numbers that did not parse come back as their stored text.
    case ValueKind::raw_number: return pool_text();
  }
  return std::monostate{};
}

void Worksheet::_detach_shared(const CellRef& master, std::uint32_t si, const FormulaData& data) {
  // The cells sharing a formula only point at its master: they get their own copy of it.
  std::uint32_t first = master.row, last = MAX_ROWS;
  if (!data.ref.empty()) {
    try {
      const RangeRef range = RangeRef::parse(data.ref);
      first = range.first.row;
      last = range.last.row;
    } catch (const Error&) {
    }
  }
  const std::string text = data.text;
  for (RowRecord& row : _rows) {
    if (row.number < first || row.number > last) continue;
    for (CellRecord& c : row.cells) {
      if (!(c.flags & detail::CELL_EXTRA)) continue;
      CellExtra& x = _extras[c.payload];
      // Only cells sharing this index are touched; each extra entry is checked because plain cells
      // have none.
      if (!x.formula || x.formula->kind != FormulaKind::shared || x.formula->shared_index != si) continue;
      const CellRef here{row.number, c.column};
      // The master itself is skipped: the caller is dropping its content.
      if (here == master) continue;
      x.formula->kind = FormulaKind::normal;
      x.formula->shared_index.reset();
      x.formula->ref.clear();
      // Each dependant becomes a normal formula whose text is the master's, translated from the
      // master's position to its own.
      x.formula->text = translate_formula(text, master, here);
      row.flags |= detail::ROW_CHANGED;
    }
  }
}

void Worksheet::_drop_content(const CellRef& at, CellRecord& c) {
  if (c.flags & detail::CELL_EXTRA) {
    CellExtra& x = _extras[c.payload];
    if (x.formula) {
      // Only the master carries text; a dependant with empty text is dropped without affecting the
      // others.
      if (x.formula->kind == FormulaKind::shared && x.formula->shared_index && !x.formula->text.empty()) {
        const FormulaData data = *x.formula;
        _detach_shared(at, *data.shared_index, data);
      }
      // Any removed formula, shared or not, is reported to the workbook.
      _book->_formulas_changed();
    }
    // The real payload moves back into the cell before the extra is reset. The emptied slot stays
    // in _extras; set_formula always appends a new one.
    c.payload = x.payload;
    x = CellExtra{};
    c.flags &= static_cast<std::uint8_t>(~detail::CELL_EXTRA);
  }
  // c.kind is still the old kind here, so a shared-string value gives back its reference; this
  // pairs with the increment in _set_simple.
  if (c.kind == ValueKind::shared_string) _book->shared_strings().count_references(-1);
  c.kind = ValueKind::blank;
  c.payload = 0;
}

void Worksheet::_set_simple(const CellRef& cell, ValueKind kind, std::uint64_t payload) {
  // Writing what a cell already holds changes nothing: an unchanged sheet is saved as it was read.
  if (const CellRecord* atual = _find_cell(cell);
      atual && !(atual->flags & detail::CELL_EXTRA) && atual->kind == kind && atual->payload == payload) {
    return;
  }
  CellRecord& c = _cell_for_write(cell);
  // Dropping first releases any formula and shared-string reference before the new value is
  // stored.
  _drop_content(cell, c);
  c.kind = kind;
  c.payload = payload;
  if (kind == ValueKind::shared_string) _book->shared_strings().count_references(1);
}

// ---------------------------------------------------------------------------------------------
// Cells

CellValue Worksheet::value(const CellRef& cell) const {
  const CellRecord* c = _find_cell(cell);
  return c ? _value_of(*c) : CellValue{};
}

bool Worksheet::has_cell(const CellRef& cell) const { return _find_cell(cell) != nullptr; }

void Worksheet::set_value(const CellRef& cell, const CellValue& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    clear(cell);
  } else if (const double* n = std::get_if<double>(&value)) {
    set_number(cell, *n);
  } else if (const std::string* t = std::get_if<std::string>(&value)) {
    set_text(cell, *t);
  } else if (const bool* b = std::get_if<bool>(&value)) {
    set_bool(cell, *b);
  } else {
    // Every other alternative has been handled, so the value is taken as an error.
    set_error(cell, std::get<CellError>(value).code);
  }
}

void Worksheet::set_number(const CellRef& cell, double number) {
  // NaN and infinity throw before any record is created.
  if (!std::isfinite(number)) throw Error("número inválido para a célula " + cell.to_string(), _part);
  _set_simple(cell, ValueKind::number, std::bit_cast<std::uint64_t>(number));
}

void Worksheet::set_text(const CellRef& cell, std::string_view text) {
  // The text gets its index from the book's shared-string table; _set_simple then counts the
  // reference.
  const std::uint32_t index = _book->shared_strings().add(text);
  _set_simple(cell, ValueKind::shared_string, index);
}

std::optional<std::string> Worksheet::rich_text(const CellRef& cell) const {
  const CellRecord* c = _find_cell(cell);
  if (!c) return std::nullopt;
  // Read through _payload, so a formula cell with a cached string resolves as well.
  const std::uint32_t p = static_cast<std::uint32_t>(_payload(*c));
  if (c->kind == ValueKind::shared_string) {
    SharedStrings& sst = _book->shared_strings();
    // The index is checked against the table size before asking whether it has runs.
    if (p < sst.size() && sst.is_rich(p)) return sst.markup(p);
  }
  if (c->kind == ValueKind::inline_string && (_strings.flags(p) & StringPool::RICH)) {
    return std::string(_strings.get(p));
  }
  return std::nullopt;
}

void Worksheet::set_bool(const CellRef& cell, bool value) { _set_simple(cell, ValueKind::boolean, value ? 1 : 0); }

void Worksheet::set_error(const CellRef& cell, std::string_view code) {
  // The code is encoded and stored in the sheet's own pool, and the cell keeps its index.
  _set_simple(cell, ValueKind::error, _strings.add(encode_xstring(code)));
}

void Worksheet::set_date(const CellRef& cell, const DateTime& when) {
  // The serial is stored first; the style changes only when the current format is not already a
  // date format, so an existing date format is kept.
  set_number(cell, date_to_serial(when, _book->date_system()));
  Styles& styles = _book->styles();
  const std::uint32_t current = style(cell);
  if (!styles.is_date(current)) set_style(cell, styles.with_number_format(current, builtin_number_format(14)));
}

std::optional<DateTime> Worksheet::date(const CellRef& cell) const {
  const CellRecord* c = _find_cell(cell);
  // Only numbers with a date format count; a date kept as ISO text gives nullopt.
  if (!c || c->kind != ValueKind::number || !_book->styles().is_date(c->style)) return std::nullopt;
  return serial_to_date(std::bit_cast<double>(_payload(*c)), _book->date_system());
}

void Worksheet::set_formula(const CellRef& cell, const Formula& formula) {
  std::string_view text = formula.text;
  // A leading '=' is stripped, so "=A1" and "A1" are stored alike.
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  // Only a cell sharing another cell's formula may have empty text.
  if (text.empty() && formula.kind != FormulaKind::shared) {
    throw Error("fórmula vazia para a célula " + cell.to_string(), _part);
  }
  CellRecord& c = _cell_for_write(cell);
  _drop_content(cell, c);
  ValueKind kind = ValueKind::blank;
  std::uint64_t payload = 0;
  // The cached value sets the cell's kind and payload; with no cached value the cell stays blank.
  if (const double* n = std::get_if<double>(&formula.cached)) {
    kind = ValueKind::number;
    payload = std::bit_cast<std::uint64_t>(*n);
  } else if (const std::string* t = std::get_if<std::string>(&formula.cached)) {
    kind = ValueKind::formula_string;
    payload = _strings.add(encode_xstring(*t));
  } else if (const bool* b = std::get_if<bool>(&formula.cached)) {
    kind = ValueKind::boolean;
    payload = *b ? 1 : 0;
  } else if (const CellError* e = std::get_if<CellError>(&formula.cached)) {
    kind = ValueKind::error;
    payload = _strings.add(encode_xstring(e->code));
  }
  FormulaData data;
  data.kind = formula.kind;
  data.text = std::string(text);
  data.ref = formula.ref;
  data.shared_index = formula.shared_index;
  data.always_calculate = formula.always_calculate;
  CellExtra extra;
  extra.payload = payload;
  extra.formula = std::move(data);
  // Each call appends a new extra entry, and the cell indexes the last one.
  _extras.push_back(std::move(extra));
  c.kind = kind;
  c.payload = _extras.size() - 1;
  c.flags |= detail::CELL_EXTRA;
  _book->_formulas_changed();
}

std::optional<Formula> Worksheet::formula(const CellRef& cell) const {
  const CellRecord* c = _find_cell(cell);
  if (!c) return std::nullopt;
  const FormulaData* data = _formula_of(*c);
  if (!data) return std::nullopt;
  Formula f;
  f.kind = data->kind;
  f.text = data->text;
  f.ref = data->ref;
  f.shared_index = data->shared_index;
  f.always_calculate = data->always_calculate;
  f.cached = _value_of(*c);
  // A cell sharing a formula has no text of its own, so the master's text is looked up.
  if (f.kind == FormulaKind::shared && f.text.empty() && f.shared_index) {
    // A cell sharing a formula reads its master's text moved to where it stands.
    for (const RowRecord& row : _rows) {
      // The scan stops once rows pass the cell's row.
      if (row.number > cell.row) break;
      for (const CellRecord& m : row.cells) {
        const FormulaData* md = _formula_of(m);
        if (md && md->kind == FormulaKind::shared && md->shared_index == f.shared_index && !md->text.empty()) {
          f.text = translate_formula(md->text, CellRef{row.number, m.column}, cell);
          return f;
        }
      }
    }
  }
  // When no master is found, the text stays empty.
  return f;
}

std::uint32_t Worksheet::style(const CellRef& cell) const {
  const CellRecord* c = _find_cell(cell);
  return c ? c->style : 0;
}

void Worksheet::set_style(const CellRef& cell, std::uint32_t style) {
  // The index must exist in the workbook's cell formats.
  if (style >= _book->styles().size()) {
    throw Error("estilo de célula " + std::to_string(style) + " inexistente", _part);
  }
  // Setting the style a cell already has is no change.
  if (const CellRecord* atual = _find_cell(cell); atual && atual->style == style) return;
  // Only the style changes; the value is kept.
  _cell_for_write(cell).style = style;
}

void Worksheet::clear(const CellRef& cell) {
  const CellRecord* atual = _find_cell(cell);
  // A missing cell, or one already blank with no extra, needs no work and is not marked changed.
  if (!atual || (atual->kind == ValueKind::blank && !(atual->flags & detail::CELL_EXTRA))) return;
  // Taken through _cell_for_write so the row is marked changed before the content is dropped.
  CellRecord& c = _cell_for_write(cell);
  _drop_content(cell, c);
}

void Worksheet::erase(const CellRef& cell) {
  if (!_find_cell(cell)) return;
  CellRecord& c = _cell_for_write(cell);
  _drop_content(cell, c);
  // The row surely exists, because the cell was found in it above.
  RowRecord& row = *_find_row(cell.row);
  // The cell's position is derived from its address within the row's vector.
  row.cells.erase(row.cells.begin() + (&c - row.cells.data()));
}

std::optional<RangeRef> Worksheet::used_range() const {
  std::optional<RangeRef> range;
  for (const RowRecord& row : _rows) {
    if (row.cells.empty()) continue;
    // Cells are sorted, so the front and back give the row's column span.
    const std::uint32_t a = row.cells.front().column, b = row.cells.back().column;
    if (!range) {
      range = RangeRef{{row.number, a}, {row.number, b}};
      continue;
    }
    range->first.column = std::min(range->first.column, a);
    range->last.column = std::max(range->last.column, b);
    // Rows ascend, so the last row with cells becomes the bottom. For example, B2:D2 and A5:C5
    // give A2:D5.
    range->last.row = row.number;
  }
  return range;
}

void Worksheet::for_each_cell(const std::function<void(const CellRef&)>& visit) const {
  for (const RowRecord& row : _rows) {
    for (const CellRecord& c : row.cells) visit(CellRef{row.number, c.column});
  }
}

std::vector<std::uint32_t> Worksheet::row_numbers() const {
  std::vector<std::uint32_t> out;
  out.reserve(_rows.size());
  // Rows that have a record but no cells are included.
  for (const RowRecord& row : _rows) out.push_back(row.number);
  return out;
}

std::vector<CellRef> Worksheet::cells_in_row(std::uint32_t row) const {
  std::vector<CellRef> out;
  if (const RowRecord* r = _find_row(row)) {
    for (const CellRecord& c : r->cells) out.push_back({row, c.column});
  }
  return out;
}

}  // namespace ooxml
