#pragma once

// Rows of a sheet compressed as they are appended, raw deflate at the fast level into an anonymous
// temporary file, so that a save copies the compressed bytes into the sheet's entry without
// compressing them again: a million-row sheet is prepared with flat memory and deflated once.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "ooxml/compressed_rows.hpp"

namespace ooxml {

// The rows of one sheet, appended in increasing row order.
class DeflatedRows : public detail::CompressedRows {
 public:
  // Creates the temporary file; throws Error when it cannot.
  DeflatedRows();

  // Appends row `number` made of `cells` (column order; empty cells left out), serialised as a
  // full save writes them. Throws Error when `number` does not follow the last row, or after finish().
  void append(std::uint32_t number, std::span<const RowCell> cells);
  // Appends the <row> element `xml` of row `number`, written by the caller, whose cells span
  // columns `first_column` to `last_column` (0, 0 for none) and hold a formula when `formulas`.
  void append_xml(std::uint32_t number, std::string_view xml, std::uint32_t first_column, std::uint32_t last_column,
                  bool formulas);
  // Drops every row appended so far; the rows can be appended again.
  void discard();
  // Ends the appending: the compressed bytes end on a byte boundary with no final block.
  void finish();
  bool finished() const noexcept { return _closed; }

  // Bytes appended (uncompressed) and their CRC-32.
  std::uint64_t size() const noexcept { return _size; }
  std::uint32_t crc32() const noexcept { return _crc; }

  // Hands the compressed bytes to `sink` a block at a time; throws Error before finish().
  void read_compressed(const std::function<void(std::string_view)>& sink) const;

 private:
  void _add(std::string_view xml);

  std::uint64_t _size = 0;
  std::uint32_t _crc = 0;
};

}  // namespace ooxml
