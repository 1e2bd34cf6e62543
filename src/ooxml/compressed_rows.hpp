#pragma once

// What the two stores of a big sheet's rows share: rows appended in increasing row order, their
// bounds, and the anonymous temporary file they are compressed into at the fast level, so that a
// million-row sheet is prepared with flat memory.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ooxml/cell.hpp"
#include "ooxml/row_writer.hpp"

namespace ooxml::detail {

class DeflatedTempFile;

// The base of DeflatedRows and RowStore.
class CompressedRows {
 public:
  CompressedRows(const CompressedRows&) = delete;
  CompressedRows& operator=(const CompressedRows&) = delete;

  // Rows appended, first and last row numbers, least and greatest columns (0 when none).
  std::uint64_t row_count() const noexcept { return _rows; }
  std::uint32_t first_row() const noexcept { return _first_row; }
  std::uint32_t last_row() const noexcept { return _last_row; }
  std::uint32_t first_column() const noexcept { return _first_column; }
  std::uint32_t last_column() const noexcept { return _last_column; }
  // The range the rows cover, or nullopt when none holds a cell.
  std::optional<RangeRef> range() const noexcept {
    if (_last_column == 0) return std::nullopt;
    return RangeRef{{_first_row, _first_column}, {_last_row, _last_column}};
  }
  // Whether any row appended holds a formula.
  bool has_formulas() const noexcept { return _formulas; }
  // Compressed bytes written to the temporary file so far.
  std::uint64_t compressed_size() const noexcept;

 protected:
  // `window_bits`: RAW_DEFLATE or GZIP_DEFLATE; `label` names the store in errors. Creates the
  // temporary file; throws Error when it cannot.
  CompressedRows(int window_bits, const char* label, std::size_t pending_max);
  ~CompressedRows();

  // Drops every row appended; the store starts afresh.
  void _restart();
  // Row `number` serialised into `_row` from `cells`, recorded with their columns and formulas.
  void _serialize(std::uint32_t number, std::span<const RowCell> cells);
  // Records row `number` spanning columns `first_column` to `last_column`; throws Error when the
  // store is closed or `number` does not follow the last row.
  void _record(std::uint32_t number, std::uint32_t first_column, std::uint32_t last_column, bool formulas);
  // Queues bytes for compression, compressing once enough are pending.
  void _queue(std::string_view bytes);
  // Compresses everything pending and ends the stream with zlib's `flush` (Z_SYNC_FLUSH leaves it
  // open for more in a zip entry, Z_FINISH closes it); the store is then closed.
  void _close(int flush) const;
  // The temporary file, for reading back once closed.
  std::FILE* _file() const noexcept;

  const char* _label;
  mutable bool _closed = false;
  std::string _row;  // scratch for one row's XML

 private:
  int _window_bits;
  std::size_t _pending_max;
  std::unique_ptr<DeflatedTempFile> _out;
  mutable std::string _pending;  // bytes not yet compressed
  std::uint64_t _rows = 0;
  std::uint32_t _first_row = 0;
  std::uint32_t _last_row = 0;
  std::uint32_t _first_column = 0;
  std::uint32_t _last_column = 0;
  bool _formulas = false;
};

}  // namespace ooxml::detail
