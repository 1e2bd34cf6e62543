#pragma once

// A store of serialised rows in an anonymous temporary file, gzip-compressed at the fast level,
// so that a million-row sheet can be prepared with flat memory and streamed into its part at
// save time. One record per row: its number in decimal, a space, the row's XML with every
// line-feed byte written as "&#10;", and a line feed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ooxml/row_writer.hpp"

namespace ooxml {

namespace detail {
class DeflatedTempFile;
}

// The rows of one sheet, appended in increasing row order and read back in that order.
class RowStore {
 public:
  // Creates the temporary file; throws Error when it cannot.
  RowStore();
  ~RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // Appends row `number` made of `cells` (column order; empty cells left out), serialised as a
  // full save writes them. Throws Error when `number` does not follow the last row appended,
  // or after reading began.
  void append(std::uint32_t number, std::span<const RowCell> cells);
  // Drops every row appended so far; the store can be filled again.
  void discard();

  // Rows appended.
  std::uint64_t row_count() const noexcept { return _rows; }
  // First and last row numbers, and least and greatest columns of a written cell (0 when none).
  std::uint32_t first_row() const noexcept { return _first_row; }
  std::uint32_t last_row() const noexcept { return _last_row; }
  std::uint32_t first_column() const noexcept { return _first_column; }
  std::uint32_t last_column() const noexcept { return _last_column; }
  // Whether any cell appended holds a formula.
  bool has_formulas() const noexcept { return _formulas; }
  // Compressed bytes written to the temporary file so far.
  std::uint64_t compressed_size() const noexcept;

  // Reads the rows back in order; appending ends when the first reader is made. One reader at a
  // time; the store must outlive it.
  class Reader {
   public:
    explicit Reader(const RowStore& store);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The next row: false at the end. `xml` stays valid until the next call.
    bool next(std::uint32_t& number, std::string_view& xml);

    struct State;

   private:
    std::unique_ptr<State> _state;
  };

  // A reader from the first row.
  Reader read() const { return Reader(*this); }

 private:
  void _start();
  void _compress(int flush) const;
  void _finish() const;

  std::unique_ptr<detail::DeflatedTempFile> _out;
  mutable std::string _pending;  // records not yet compressed
  mutable bool _finished = false;
  std::uint64_t _rows = 0;
  std::uint32_t _first_row = 0;
  std::uint32_t _last_row = 0;
  std::uint32_t _first_column = 0;
  std::uint32_t _last_column = 0;
  bool _formulas = false;
  std::string _row;  // scratch for one row's XML
};

}  // namespace ooxml
