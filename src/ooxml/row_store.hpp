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

#include "ooxml/compressed_rows.hpp"

namespace ooxml {

// The rows of one sheet, appended in increasing row order and read back in that order.
class RowStore : public detail::CompressedRows {
 public:
  // Creates the temporary file; throws Error when it cannot.
  RowStore();

  // Appends row `number` made of `cells` (column order; empty cells left out), serialised as a
  // full save writes them. Throws Error when `number` does not follow the last row appended,
  // or after reading began.
  void append(std::uint32_t number, std::span<const RowCell> cells);
  // Drops every row appended so far; the store can be filled again.
  void discard();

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
  std::string _record_text;  // scratch for one record
};

}  // namespace ooxml
