// Sheets read only in part: the rows before a given one load as usual, the rest of the part is
// left in the file (or, when asked, handed over row by row as written), and a save writes the
// loaded head followed by what was left, as the file holds it or as rows compressed elsewhere.

#include <algorithm>
#include <cstring>

#include "ooxml/deflated_rows.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"
#include "ooxml/zip_file.hpp"

namespace ooxml {

extern const std::vector<std::string_view> WORKSHEET_ORDER;

namespace {

bool _blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool _name_end(char c) { return c == '>' || c == '/' || _blank(c); }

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
      if (!_have(offset + 1)) break;
      at = _pos + offset;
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
    for (std::size_t at = tag.find("r=", 4); at != std::string_view::npos; at = tag.find("r=", at + 2)) {
      if (!_blank(tag[at - 1]) || at + 2 >= tag.size() || (tag[at + 2] != '"' && tag[at + 2] != '\'')) continue;
      std::uint32_t number = 0;
      std::size_t digit = at + 3;
      for (; digit < tag.size() && tag[digit] >= '0' && tag[digit] <= '9'; ++digit) {
        number = number * 10 + static_cast<std::uint32_t>(tag[digit] - '0');
      }
      if (digit == at + 3 || digit - at > 10 || tag[digit] != tag[at + 2]) break;
      return number;
    }
    _unsplittable("linha sem número");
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

UnsplittableSheet::UnsplittableSheet(std::string sheet, const std::string& why)
    : Error("folha \"" + sheet + "\" não se pode ler em parte: " + why), _sheet(std::move(sheet)) {}

void detail::read_worksheet_in_part(Worksheet& ws, const ZipFile& zip, const PartialSheet& how) {
  const ZipEntry* entry = zip.find(ws._part);
  if (!entry) throw Error("parte da folha em falta", ws._part);
  ZipEntryStream in(zip, *entry);
  std::optional<std::uint64_t> cut;
  std::uint64_t handed = 0;
  const auto rows = [&](std::string_view row) {
    ++handed;
    how.unread_rows(row);
  };
  read_worksheet(ws, [&](const std::function<void(std::string_view)>& sink) {
    RowCutter cutter(in, ws._name, sink);
    cut = cutter.run(how.first_unread_row, how.unread_rows ? std::function<void(std::string_view)>(rows)
                                                           : std::function<void(std::string_view)>());
  });
  if (!cut) return;
  if (how.unread_rows) {
    // The rows handed over are gone from the sheet: a save writes it without them.
    if (handed > 0) ws._touch();
    return;
  }
  ws._unread = Worksheet::UnreadRest{how.first_unread_row, *cut};
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// The sheet's rows must all come before `first`, where what the save adds begins.
void _check_rows_before(const std::vector<detail::RowRecord>& rows, std::uint32_t first, const std::string& name,
                        const std::string& part) {
  if (!rows.empty() && rows.back().number >= first) {
    throw Error("a linha " + std::to_string(rows.back().number) + " da folha \"" + name +
                    "\" fica onde as linhas não lidas ou acrescentadas estão",
                part);
  }
}

}  // namespace

void Worksheet::_prepare_partial_save() {
  _check_rows_before(_rows, _unread->first_row, _name, _part);
  // The element tree stops at the rows: what follows them is in the part's unread rest.
  if (_root().children.empty() || _root().children.back().get() != _sheet_data) {
    throw Error("folha \"" + _name + "\" lida em parte: o que vem depois das linhas não pode mudar", _part);
  }
  // The dimension read covers the unread rows: it only widens to cells written in the head.
  const std::optional<RangeRef> used = used_range();
  XmlNode* dimension = _root().child("dimension");
  if (!used || !dimension) return;
  const std::string* ref = dimension->attribute("ref");
  std::optional<RangeRef> stated;
  try {
    if (ref) stated = RangeRef::parse(*ref);
  } catch (const Error&) {
  }
  if (!stated) return;
  const RangeRef wide{{std::min(stated->first.row, used->first.row), std::min(stated->first.column, used->first.column)},
                      {std::max(stated->last.row, used->last.row), std::max(stated->last.column, used->last.column)}};
  dimension->set_attribute("ref", wide.to_string());
}

void Worksheet::attach_rows(const DeflatedRows* rows) {
  if (rows && !_prefix.empty()) {
    throw Error("folha com prefixo de espaço de nomes: não recebe linhas comprimidas", _part);
  }
  if (rows && _unread) throw Error("folha lida em parte: não recebe linhas comprimidas", _part);
  _deflated_rows = rows;
  _touch();
}

void Worksheet::_prepare_deflated_save() {
  const DeflatedRows& rows = *_deflated_rows;
  if (!rows.finished()) throw Error("linhas comprimidas por terminar", _part);
  if (rows.row_count() > 0) _check_rows_before(_rows, rows.first_row(), _name, _part);
  std::optional<RangeRef> added;
  if (rows.last_column() != 0) {
    added = RangeRef{{rows.first_row(), rows.first_column()}, {rows.last_row(), rows.last_column()}};
  }
  _set_dimension_with(added);
}

// The head of the part: everything before the rows, and the loaded rows in an open <sheetData>.
void detail::write_head(const Worksheet& ws, XmlWriter& out) {
  out.raw(ws._doc.declaration());
  for (const auto& n : ws._doc.before) n->write(out);
  const XmlNode& root = ws._root();
  root.write_start(out);
  std::string line;
  for (const auto& child : root.children) {
    if (child.get() == ws._sheet_data) break;
    child->write(out);
  }
  ws._sheet_data->write_start(out);
  for (const RowRecord& row : ws._rows) {
    line.clear();
    ws._write_row(line, row);
    out.raw(line);
  }
}

// The closing of <sheetData> and everything after it.
void detail::write_tail(const Worksheet& ws, XmlWriter& out) {
  const XmlNode& root = ws._root();
  ws._sheet_data->write_end(out);
  bool after = false;
  for (const auto& child : root.children) {
    if (after) child->write(out);
    after = after || child.get() == ws._sheet_data;
  }
  root.write_end(out);
  for (const auto& n : ws._doc.after) n->write(out);
}

void detail::write_with_unread_rest(const Worksheet& ws, const ZipFile& zip, XmlWriter& out) {
  write_head(ws, out);
  const ZipEntry* entry = zip.find(ws._part);
  if (!entry) throw Error("parte da folha em falta no ficheiro aberto", ws._part);
  ZipEntryStream in(zip, *entry);
  std::uint64_t skip = ws._unread->offset;
  for (std::string_view block = in.next(); !block.empty(); block = in.next()) {
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skip, block.size()));
    skip -= drop;
    if (drop < block.size()) out.raw(block.substr(drop));
  }
}

void detail::write_with_deflated_rows(const Worksheet& ws, ZipWriter& zip) {
  XmlWriter out([&](std::string_view piece) { zip.write(piece); });
  write_head(ws, out);
  out.flush();
  const DeflatedRows& rows = *ws._deflated_rows;
  zip.write_deflated(rows.size(), rows.crc32(), [&](const std::function<void(std::string_view)>& sink) {
    rows.read_compressed(sink);
  });
  write_tail(ws, out);
  out.flush();
}

}  // namespace ooxml
