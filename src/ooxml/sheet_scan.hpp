#pragma once

// The rows and cells of a worksheet part read as bytes, beside the streaming reader: for passes
// that cut, copy or patch rows of a big sheet without parsing them. Tags are found by their
// bytes (between a sheet's rows there is only white space), so these read only what a
// spreadsheet application writes: unprefixed elements, a cell's reference first in its tag.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ooxml {

class ZipEntryStream;

// One attribute of a start tag: `start` is the white space before its name, `end` just past its
// closing quote.
struct TagAttribute {
  std::string_view name;
  std::string_view value;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Position just past the element name of start tag `tag` ("<c r=..." -> 2).
std::size_t after_element_name(std::string_view tag);
// The attribute at `pos` of start tag `tag`, moving `pos` past it; false at the end of the tag
// (or where it stops being well formed). Start with `pos` = after_element_name(tag).
bool next_attribute(std::string_view tag, std::size_t& pos, TagAttribute& attribute);
// A whole unsigned decimal number ("12"), as attribute values and indexes hold them, or nullopt.
std::optional<std::uint32_t> decimal_number(std::string_view text);
// The value of attribute `name` (as written, prefix included) of start tag `tag`.
std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name);

// The start tag of a <row> element.
struct RowTag {
  std::optional<std::uint32_t> number;  // r
  std::optional<std::uint32_t> style;   // s
  std::size_t end = 0;                  // just past the tag's '>' (0 when it has none)
  bool self_closing = false;            // <row .../>
};
// The start tag that `row` (a <row> element's bytes) begins with.
RowTag scan_row_tag(std::string_view row);

// One <c> element.
struct ScannedCell {
  std::size_t start = 0;
  std::size_t tag_end = 0;  // just past the start tag's '>'
  std::size_t end = 0;      // just past the element
  std::string_view reference;  // "B7"
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  bool self_closing = false;  // <c .../>
};

// Start of the next cell start tag ("<c" then white space, '>' or '/') at or after `pos`, or npos.
std::size_t find_cell(std::string_view xml, std::size_t pos);
// Start of the last cell start tag in `xml`, or npos.
std::size_t find_last_cell(std::string_view xml);
// The cell element whose start tag begins at `start`: nullopt when the tag does not open with its
// reference (<c r="A1"...: one to three capitals, then digits) or the element is unfinished.
std::optional<ScannedCell> scan_cell(std::string_view xml, std::size_t start);

// Hands `sink` the sheet part read from `in` up to the first row numbered `first` or more and
// returns that row's offset in the part; without `rows` the sink then gets the closing tags alone
// ("</sheetData></worksheet>"), with `rows` each row from there goes to `rows` and the sink gets
// what follows them. When no such row exists the sink gets the whole part and nullopt comes back.
// Throws UnsplittableSheet (naming `sheet`) where the rows cannot be told apart by their bytes.
std::optional<std::uint64_t> split_rows(ZipEntryStream& in, const std::string& sheet, std::uint32_t first,
                                        const std::function<void(std::string_view)>& sink,
                                        const std::function<void(std::string_view)>& rows = {});

}  // namespace ooxml
