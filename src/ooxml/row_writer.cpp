/*
 * Writes rows of cells as SpreadsheetML <row> and <c> elements. serialize_row checks the row
 * number and column order, skips empty cells, and hands each remaining cell to serialize_cell.
 * serialize_cell chooses the t attribute and the child elements from the value's alternative and
 * whether there is a formula. Texts go through _append_text_element, which calls encode_xstring
 * only when _plain finds a byte that needs it.
 */
#include "ooxml/row_writer.hpp"

#include <cmath>

#include "ooxml/cell_text.hpp"
#include "ooxml/error.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

using detail::_append_double;
using detail::_append_ref;
using detail::_append_uint;

namespace {

// Plain printable ASCII without an underscore needs no _xHHHH_ encoding: the common case, kept
// free of a copy.
bool _plain(std::string_view text) {
  // Any control byte, non-ASCII byte or underscore sends the text through encode_xstring.
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '_') return false;
  }
  return true;
}

// Appends `text` encoded as SpreadsheetML text and escaped, in <tag> (with xml:space when its
// blanks at either end must survive).
void _append_text_element(std::string& s, const char* tag, std::string_view text) {
  std::string encoded;
  if (!_plain(text)) {
    encoded = encode_xstring(text);
    text = encoded;
  }
  s.push_back('<');
  s.append(tag);
  // The check runs on the encoded text, the form that is actually written.
  if (needs_space_preserve(text)) s.append(" xml:space=\"preserve\"");
  s.push_back('>');
  append_escaped_text(s, text);
  s.append("</");
  s.append(tag);
  s.push_back('>');
}

}  // namespace

void serialize_cell(std::string& s, std::uint32_t row, const RowCell& cell) {
  // Checked before anything is appended, so on this error `s` is left as it was.
  if (cell.column < 1 || cell.column > MAX_COLUMNS || row < 1 || row > MAX_ROWS) {
    throw Error("célula fora da folha: linha " + std::to_string(row) + ", coluna " + std::to_string(cell.column));
  }
  std::string_view formula = cell.formula;
  // A leading '=' is dropped: "=A1+1" is written as "A1+1".
  if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
  const CellValue& v = cell.value;
  const std::string* text = std::get_if<std::string>(&v);
  s.append("<c r=\"");
  _append_ref(s, row, cell.column);
  s.push_back('"');
  if (cell.style != 0) {
    s.append(" s=\"");
    _append_uint(s, cell.style);
    s.push_back('"');
  }
  // A text with a formula is its cached string (t="str", in <v>); a text alone is an inline string
  // (t="inlineStr", in <is><t>). Numbers and empty values get no t attribute.
  if (text) s.append(formula.empty() ? " t=\"inlineStr\"" : " t=\"str\"");
  if (std::holds_alternative<bool>(v)) s.append(" t=\"b\"");
  if (std::holds_alternative<CellError>(v)) s.append(" t=\"e\"");
  // With no formula and no value, a style-only cell closes at once, for example <c r="B2" s="3"/>.
  if (formula.empty() && std::holds_alternative<std::monostate>(v)) {
    s.append("/>");
    return;
  }
  s.push_back('>');
  if (!formula.empty()) {
    s.append("<f>");
    append_escaped_text(s, formula);
    s.append("</f>");
  }
  if (const double* n = std::get_if<double>(&v)) {
    // Thrown after the opening <c> markup is already in `s`.
    if (!std::isfinite(*n)) throw Error("número inválido para a célula " + CellRef{row, cell.column}.to_string());
    s.append("<v>");
    _append_double(s, *n);
    s.append("</v>");
  } else if (text && formula.empty()) {
    s.append("<is>");
    _append_text_element(s, "t", *text);
    s.append("</is>");
  } else if (text) {
    // The cached string of a text formula.
    _append_text_element(s, "v", *text);
  } else if (const bool* b = std::get_if<bool>(&v)) {
    s.append(*b ? "<v>1</v>" : "<v>0</v>");
  } else if (const CellError* e = std::get_if<CellError>(&v)) {
    // The error code is written as text in <v>, matching the t="e" set above.
    _append_text_element(s, "v", e->code);
  }
  s.append("</c>");
}

void serialize_row(std::string& s, std::uint32_t row, std::span<const RowCell> cells) {
  if (row < 1 || row > MAX_ROWS) throw Error("linha fora da folha: " + std::to_string(row));
  s.append("<row r=\"");
  _append_uint(s, row);
  s.push_back('"');
  bool any = false;
  std::uint32_t last = 0;
  for (const RowCell& cell : cells) {
    // Empty cells are skipped before the order check, so they never move `last`.
    if (cell.empty()) continue;
    // The application refuses a row whose cells repeat or go back.
    if (cell.column <= last) throw Error("células fora de ordem na linha " + std::to_string(row));
    // `last` starts at 0, so any column from 1 passes first. A second cell in column 3 after
    // column 3 fails because 3 <= 3.
    last = cell.column;
    // The '>' that closes the opening tag is written only at the first non-empty cell; otherwise
    // "/>" closes the row.
    if (!any) s.push_back('>');
    any = true;
    serialize_cell(s, row, cell);
  }
  s.append(any ? "</row>" : "/>");
}

}  // namespace ooxml
