/*
 * Keeps a row store's running bounds and feeds its bytes through one DeflatedTempFile. A subclass
 * either serialises a row with _serialize, which records it, or records it itself with _record,
 * and then hands the bytes to _queue. _queue buffers them in _pending and calls the compressor
 * only once _pending_max bytes have gathered, which keeps zlib calls few. _close compresses what
 * is left with the caller's flush and ends the stream; after that _record refuses rows until
 * _restart, which swaps in a fresh temporary file and zeroes every bound.
 */
#include "ooxml/compressed_rows.hpp"

#include <zlib.h>

#include "ooxml/deflater.hpp"
#include "ooxml/error.hpp"

namespace ooxml::detail {

CompressedRows::CompressedRows(int window_bits, const char* label, std::size_t pending_max)
    : _label(label), _window_bits(window_bits), _pending_max(pending_max) {
  _restart();
}

CompressedRows::~CompressedRows() = default;

std::uint64_t CompressedRows::compressed_size() const noexcept { return _out->compressed_size(); }

std::FILE* CompressedRows::_file() const noexcept { return _out->file(); }

void CompressedRows::_restart() {
  // Resetting first destroys the old store, closing its temporary file, before the new one is
  // created, so at most one file is open.
  _out.reset();
  _out = std::make_unique<DeflatedTempFile>(_window_bits, _label);
  _pending.clear();
  _closed = false;
  _rows = 0;
  _first_row = _last_row = _first_column = _last_column = 0;
  _formulas = false;
}

// Bounds come from the non-empty cells only: cells in columns 3 and 5 give 3 to 5, and a row of
// empty cells leaves both at 0.
void CompressedRows::_serialize(std::uint32_t number, std::span<const RowCell> cells) {
  _row.clear();
  serialize_row(_row, number, cells);
  std::uint32_t first = 0, last = 0;
  bool formulas = false;
  for (const RowCell& c : cells) {
    if (c.empty()) continue;
    if (first == 0 || c.column < first) first = c.column;
    if (c.column > last) last = c.column;
    if (!c.formula.empty()) formulas = true;
  }
  _record(number, first, last, formulas);
}

void CompressedRows::_record(std::uint32_t number, std::uint32_t first_column, std::uint32_t last_column,
                             bool formulas) {
  if (_closed) throw Error("linhas acrescentadas depois de terminadas", _label);
  // Rows must strictly increase: `_last_row` starts at 0, so any first row passes, but row 5 after
  // row 5 throws.
  if (number <= _last_row) {
    throw Error("linha " + std::to_string(number) + " depois da linha " + std::to_string(_last_row), _label);
  }
  // A first column of 0 means the row has no cell, and the bounds are left as they were.
  if (first_column != 0 && (_first_column == 0 || first_column < _first_column)) _first_column = first_column;
  if (last_column > _last_column) _last_column = last_column;
  _formulas = _formulas || formulas;
  if (_first_row == 0) _first_row = number;
  _last_row = number;
  ++_rows;
}

void CompressedRows::_queue(std::string_view bytes) {
  _pending.append(bytes);
  if (_pending.size() < _pending_max) return;
  _out->compress(_pending, Z_NO_FLUSH);
  _pending.clear();
}

void CompressedRows::_close(int flush) const {
  // A second call does nothing, because `_closed` is already set.
  if (_closed) return;
  _out->compress(_pending, flush);
  _pending.clear();
  _out->end();
  _closed = true;
}

}  // namespace ooxml::detail
