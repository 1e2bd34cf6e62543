// Saving a sheet whose rows come from a row store: the part is written head, rows, tail, with the
// store's rows read back one at a time and merged by number with the rows the sheet holds.

#include "ooxml/error.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

extern const std::vector<std::string_view> WORKSHEET_ORDER;

void Worksheet::attach_rows(const RowStore* store) {
  // The store's rows are written without a prefix: they would fall outside a prefixed sheet's namespace.
  if (store && !_prefix.empty()) {
    throw Error("folha com prefixo de espaço de nomes: não recebe linhas de um armazém", _part);
  }
  _row_store = store;
  _touch();
}

void Worksheet::_set_dimension_with(const std::optional<RangeRef>& rows) {
  std::optional<RangeRef> range = used_range();
  if (rows) {
    if (!range) {
      range = rows;
    } else {
      range->first = {std::min(range->first.row, rows->first.row), std::min(range->first.column, rows->first.column)};
      range->last = {std::max(range->last.row, rows->last.row), std::max(range->last.column, rows->last.column)};
    }
  }
  XmlNode* dimension = _root().child("dimension");
  if (!dimension) dimension = _root().insert_ordered(_root().make("dimension"), WORKSHEET_ORDER);
  dimension->set_attribute("ref", range ? range->to_string() : "A1");
}

void Worksheet::_prepare_streamed_save() {
  _set_dimension_with(_row_store->range());
}

void detail::write_streamed(const Worksheet& ws, XmlWriter& out) {
  write_start(ws, out);
  const XmlNode& root = ws._root();
  std::string line;
  for (const auto& child : root.children) {
    if (child.get() != ws._sheet_data) {
      child->write(out);
      continue;
    }
    if (ws._rows.empty() && ws._row_store->row_count() == 0) {
      ws._sheet_data->write_start(out, true);
      continue;
    }
    ws._sheet_data->write_start(out);
    RowStore::Reader stored(*ws._row_store);
    std::uint32_t number = 0;
    std::string_view xml;
    bool more = stored.next(number, xml);
    for (const RowRecord& row : ws._rows) {
      for (; more && number < row.number; more = stored.next(number, xml)) out.raw(xml);
      if (more && number == row.number) {
        throw Error("a linha " + std::to_string(number) + " está na folha e no armazém de linhas", ws._part);
      }
      line.clear();
      ws._write_row(line, row);
      out.raw(line);
    }
    for (; more; more = stored.next(number, xml)) out.raw(xml);
    ws._sheet_data->write_end(out);
  }
  root.write_end(out);
  for (const auto& n : ws._doc.after) n->write(out);
}

}  // namespace ooxml
