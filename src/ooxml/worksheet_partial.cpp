// Sheets read only in part: the rows before a given one load as usual, the rest of the part is
// left in the file (or, when asked, handed over row by row as written), and a save writes the
// loaded head followed by what was left, as the file holds it or as rows compressed elsewhere.

#include <algorithm>
#include <cstring>

#include "ooxml/deflated_rows.hpp"
#include "ooxml/error.hpp"
#include "ooxml/sheet_scan.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"
#include "ooxml/zip_file.hpp"

namespace ooxml {

extern const std::vector<std::string_view> WORKSHEET_ORDER;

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
    cut = split_rows(in, ws._name, how.first_unread_row, sink,
                     how.unread_rows ? std::function<void(std::string_view)>(rows)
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
  _set_dimension_with(rows.range());
}

void detail::write_start(const Worksheet& ws, XmlWriter& out) {
  out.raw(ws._doc.declaration());
  for (const auto& n : ws._doc.before) n->write(out);
  ws._root().write_start(out);
}

// The head of the part: everything before the rows, and the loaded rows in an open <sheetData>.
void detail::write_head(const Worksheet& ws, XmlWriter& out) {
  write_start(ws, out);
  const XmlNode& root = ws._root();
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
