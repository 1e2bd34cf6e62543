#include "ooxml/sheet_scan.hpp"

#include <cstring>

#include "ooxml/workbook.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/zip_file.hpp"

namespace ooxml {

namespace {

bool _blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool _name_end(char c) { return c == '>' || c == '/' || _blank(c); }

bool _capital(char c) { return c >= 'A' && c <= 'Z'; }
bool _digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint32_t> decimal_number(std::string_view text) { return number_from<std::uint32_t>(text); }

// ---------------------------------------------------------------------------------------------
// Tags

std::size_t after_element_name(std::string_view tag) {
  std::size_t pos = 1;
  while (pos < tag.size() && !_name_end(tag[pos])) ++pos;
  return pos;
}

bool next_attribute(std::string_view tag, std::size_t& pos, TagAttribute& attribute) {
  const std::size_t start = pos;
  while (pos < tag.size() && _blank(tag[pos])) ++pos;
  const std::size_t name = pos;
  while (pos < tag.size() && tag[pos] != '=' && !_name_end(tag[pos])) ++pos;
  if (pos == name) return false;
  const std::size_t name_end = pos;
  while (pos < tag.size() && _blank(tag[pos])) ++pos;
  if (pos >= tag.size() || tag[pos] != '=') return false;
  ++pos;
  while (pos < tag.size() && _blank(tag[pos])) ++pos;
  if (pos >= tag.size() || (tag[pos] != '"' && tag[pos] != '\'')) return false;
  const char quote = tag[pos];
  const std::size_t value = ++pos;
  pos = tag.find(quote, value);
  if (pos == std::string_view::npos) return false;
  attribute = {tag.substr(name, name_end - name), tag.substr(value, pos - value), start, ++pos};
  return true;
}

std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name) {
  std::size_t pos = after_element_name(tag);
  TagAttribute a;
  while (next_attribute(tag, pos, a)) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

RowTag scan_row_tag(std::string_view row) {
  RowTag tag;
  const std::size_t close = row.find('>');
  if (close == std::string_view::npos) return tag;
  tag.end = close + 1;
  tag.self_closing = close > 0 && row[close - 1] == '/';
  const std::string_view text = row.substr(0, close + 1);
  std::size_t pos = after_element_name(text);
  TagAttribute a;
  while (next_attribute(text, pos, a)) {
    if (a.name == "r") tag.number = decimal_number(a.value);
    else if (a.name == "s") tag.style = decimal_number(a.value);
  }
  return tag;
}

// ---------------------------------------------------------------------------------------------
// Cells

std::size_t find_cell(std::string_view xml, std::size_t pos) {
  for (pos = xml.find("<c", pos); pos != std::string_view::npos; pos = xml.find("<c", pos + 2)) {
    if (pos + 2 < xml.size() && _name_end(xml[pos + 2])) return pos;
  }
  return std::string_view::npos;
}

std::size_t find_last_cell(std::string_view xml) {
  for (std::size_t pos = xml.size(); pos > 0;) {
    pos = xml.rfind("<c", pos - 1);
    if (pos == std::string_view::npos) break;
    if (pos + 2 < xml.size() && _name_end(xml[pos + 2])) return pos;
  }
  return std::string_view::npos;
}

std::optional<ScannedCell> scan_cell(std::string_view xml, std::size_t start) {
  constexpr std::string_view OPEN = "<c r=\"";
  if (xml.substr(start, OPEN.size()) != OPEN) return std::nullopt;
  ScannedCell cell;
  cell.start = start;
  std::size_t at = start + OPEN.size();
  const std::size_t letters = at;
  while (at < xml.size() && _capital(xml[at]) && at - letters < 4) cell.column = cell.column * 26 + (xml[at++] - 'A' + 1);
  const std::size_t digits = at;
  while (at < xml.size() && _digit(xml[at])) ++at;
  if (digits == letters || digits - letters > 3 || at == digits || at >= xml.size() || xml[at] != '"') {
    return std::nullopt;
  }
  const auto row = decimal_number(xml.substr(digits, at - digits));
  if (!row) return std::nullopt;
  cell.row = *row;
  cell.reference = xml.substr(letters, at - letters);
  const std::size_t close = xml.find('>', at);
  if (close == std::string_view::npos) return std::nullopt;
  cell.tag_end = close + 1;
  cell.self_closing = xml[close - 1] == '/';
  if (cell.self_closing) {
    cell.end = cell.tag_end;
    return cell;
  }
  const std::size_t end_tag = xml.find("</c>", cell.tag_end);
  if (end_tag == std::string_view::npos) return std::nullopt;
  cell.end = end_tag + 4;
  return cell;
}

// ---------------------------------------------------------------------------------------------
// Splitting a part where its rows reach a given one

namespace {

constexpr std::string_view END_OF_ROWS = "</sheetData>";

// Walks a part's bytes as it inflates, splitting it where the unread rows begin. Rows are found
// by their tags alone: between rows of a sheet there is only white space.
class RowCutter {
 public:
  RowCutter(ZipEntryStream& in, std::string sheet, const std::function<void(std::string_view)>& sink)
      : _in(in), _sheet(std::move(sheet)), _sink(sink) {}

  // Feeds the sink the part up to the first row numbered `first` or more and returns where that
  // row starts; without `rows` the sink then gets the closing tags alone, with `rows` each row
  // from there goes to `rows` and the sink gets what follows them. When no such row exists the
  // sink gets the whole part, and nullopt comes back.
  std::optional<std::uint64_t> run(std::uint32_t first, const std::function<void(std::string_view)>& rows) {
    if (!_to_rows()) return std::nullopt;
    for (;;) {
      _skip_blanks(true);
      if (_at_end_of_rows()) {
        _feed_rest();
        return std::nullopt;
      }
      const std::size_t tag_end = _row_tag_end();
      const std::uint32_t number = _row_number(std::string_view(_buf).substr(_pos, tag_end - _pos));
      if (number >= first) break;
      _feed(_row_end(tag_end));
    }
    const std::uint64_t cut = _base + _pos;
    if (!rows) {
      _sink("</sheetData></worksheet>");
      return cut;
    }
    for (;;) {
      const std::size_t end = _row_end(_row_tag_end());
      rows(std::string_view(_buf).substr(_pos, end - _pos));
      _pos = end;
      _skip_blanks(false);
      if (_at_end_of_rows()) break;
    }
    _feed_rest();
    return cut;
  }

 private:
  [[noreturn]] void _unsplittable(const std::string& why) const { throw UnsplittableSheet(_sheet, why); }

  // At least `n` bytes from _pos, unless the part ends first.
  bool _have(std::size_t n) {
    while (_buf.size() - _pos < n && !_done) {
      if (_pos > 0) {
        _buf.erase(0, _pos);
        _base += _pos;
        _pos = 0;
      }
      const std::string_view block = _in.next();
      if (block.empty()) _done = true;
      else _buf.append(block);
    }
    return _buf.size() - _pos >= n;
  }

  void _feed(std::size_t end) {
    _sink(std::string_view(_buf).substr(_pos, end - _pos));
    _pos = end;
  }

  void _feed_rest() {
    do {
      _feed(_buf.size());
    } while (_have(1));
  }

  // Feeds everything up to the end of the <sheetData> start tag; false when the part has no
  // rows to split (no unprefixed sheetData, or an empty one), having fed it whole.
  bool _to_rows() {
    constexpr std::string_view OPEN = "<sheetData";
    for (;;) {
      const std::size_t at = _buf.find(OPEN, _pos);
      if (at == std::string::npos) {
        const std::size_t keep = std::min(_buf.size() - _pos, OPEN.size());
        _feed(_buf.size() - keep);
        if (!_have(keep + 1)) {
          _feed_rest();
          return false;
        }
        continue;
      }
      _feed(at);
      if (!_have(OPEN.size() + 1)) break;
      if (!_name_end(_buf[_pos + OPEN.size()])) {
        _feed(_pos + OPEN.size());
        continue;
      }
      const std::size_t close = _find(">", _pos);
      if (close == std::string::npos) break;
      _feed(close + 1);
      if (_buf[close - 1] == '/') break;
      return true;
    }
    _feed_rest();
    return false;
  }

  // Position of `what` at or after `from`, reading on as needed; npos when the part ends first.
  std::size_t _find(std::string_view what, std::size_t from) {
    for (;;) {
      const std::size_t at = _buf.find(what, from);
      if (at != std::string::npos) return at;
      const std::size_t seen = _buf.size() - _pos;
      const std::size_t offset = from - _pos;
      if (!_have(seen + 1)) return std::string::npos;
      from = _pos + std::max(offset, seen >= what.size() ? seen - what.size() + 1 : 0);
    }
  }

  void _skip_blanks(bool feed) {
    std::size_t at = _pos;
    for (;;) {
      while (at < _buf.size() && _blank(_buf[at])) ++at;
      if (at < _buf.size()) break;
      const std::size_t offset = at - _pos;
      const bool more = _have(offset + 1);
      at = _pos + offset;  // reading on may have moved the buffer
      if (!more) break;
    }
    if (feed) _feed(at);
    else _pos = at;
  }

  bool _at_end_of_rows() {
    _have(END_OF_ROWS.size());
    return std::string_view(_buf).substr(_pos, END_OF_ROWS.size()) == END_OF_ROWS;
  }

  // Where the start tag of the row at _pos ends (just past its '>').
  std::size_t _row_tag_end() {
    if (!_have(5) || _buf.compare(_pos, 4, "<row") != 0 || !_name_end(_buf[_pos + 4])) {
      _unsplittable("elemento inesperado entre as linhas");
    }
    const std::size_t close = _find(">", _pos);
    if (close == std::string::npos) _unsplittable("linha incompleta");
    return close + 1;
  }

  // Where the row at _pos ends (just past its end tag, or its start tag when self-closing).
  std::size_t _row_end(std::size_t tag_end) {
    if (_buf[tag_end - 2] == '/') return tag_end;
    // By its 'w', a rare letter in a sheet: far fewer stops than at every '<'.
    std::size_t from = tag_end;
    for (;;) {
      const void* w = from < _buf.size() ? std::memchr(_buf.data() + from, 'w', _buf.size() - from) : nullptr;
      const std::size_t at = w ? static_cast<std::size_t>(static_cast<const char*>(w) - _buf.data()) : _buf.size();
      if (at + 1 < _buf.size()) {
        if (_buf[at + 1] == '>' && _buf.compare(at - 4, 4, "</ro") == 0) return at + 2;
        from = at + 1;
        continue;
      }
      // The end tag, or its last byte, is still to be read.
      const std::size_t offset = at - _pos;
      if (!_have(_buf.size() - _pos + 1)) _unsplittable("linha incompleta");
      from = _pos + offset;
    }
  }

  // The r attribute of a row start tag.
  std::uint32_t _row_number(std::string_view tag) const {
    const std::optional<std::uint32_t> number = scan_row_tag(tag).number;
    if (!number) _unsplittable("linha sem número");
    return *number;
  }

  ZipEntryStream& _in;
  std::string _sheet;
  const std::function<void(std::string_view)>& _sink;
  std::string _buf;
  std::size_t _pos = 0;
  std::uint64_t _base = 0;  // offset in the part of _buf[0]
  bool _done = false;
};

}  // namespace

std::optional<std::uint64_t> split_rows(ZipEntryStream& in, const std::string& sheet, std::uint32_t first,
                                        const std::function<void(std::string_view)>& sink,
                                        const std::function<void(std::string_view)>& rows) {
  RowCutter cutter(in, sheet, sink);
  return cutter.run(first, rows);
}

}  // namespace ooxml
