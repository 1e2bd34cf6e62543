// Reading a worksheet part into the model and writing it back.

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "ooxml/cell_text.hpp"
#include "ooxml/error.hpp"
#include "ooxml/text_body.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

using detail::CellExtra;
using detail::CellRecord;
using detail::FormulaData;
using detail::RowRecord;
using detail::ValueKind;
using detail::_append_double;
using detail::_append_ref;
using detail::_append_uint;

// Children of a worksheet, in schema order.
extern const std::vector<std::string_view> WORKSHEET_ORDER;
// Schema order used by insert_ordered when a missing sheetData or dimension element has to be
// placed among the root's existing children.
const std::vector<std::string_view> WORKSHEET_ORDER = {
    "sheetPr",       "dimension",       "sheetViews",      "sheetFormatPr",   "cols",
    "sheetData",     "sheetCalcPr",     "sheetProtection", "protectedRanges", "scenarios",
    "autoFilter",    "sortState",       "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr",    "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins",   "pageSetup",       "headerFooter",    "rowBreaks",       "colBreaks",
    "customProperties", "cellWatches",  "ignoredErrors",   "smartTags",       "drawing",
    "legacyDrawing", "legacyDrawingHF", "drawingHF",       "picture",         "oleObjects",
    "controls",      "webPublishItems", "tableParts",      "extLst"};

namespace {

// Only the exact spellings "1" and "true" count as true; any other value, including "True", reads
// as false.
bool _true(std::string_view v) { return v == "1" || v == "true"; }

// Writes out only when the text parses, so on failure the target keeps its previous value and the
// caller decides whether that is an error.
template <typename T>
bool _parse(std::string_view text, T& out) {
  const std::optional<T> read = number_from<T>(text);
  if (read) out = *read;
  return read.has_value();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

class WorksheetReader : public SaxHandler {
 public:
  explicit WorksheetReader(Worksheet& ws) : _ws(ws) {}

  // Depth is counted from the root (root = 1). Until sheetData opens, every event goes to the
  // generic tree. Inside it, level is depth relative to sheetData: 1 is a row, 2 a cell or other
  // row child, 3 a cell child, and 4 or more nested markup.
  void start_element(const SaxStart& e) override {
    ++_depth;
    if (_data_depth == 0) {
      _tree.start_element(e);
      // Only a direct child of the root in the root's own namespace is taken as the sheet data; a
      // sheetData in another namespace or deeper down stays ordinary tree content.
      if (_depth == 2 && e.local == "sheetData" && _tree.current()->parent &&
          e.uri == _tree.current()->parent->ns) {
        // The tree keeps the empty sheetData node; its rows bypass the tree and go into the row
        // records until the matching end tag.
        _ws._sheet_data = _tree.current();
        // Prefix plus colon, for example "x" becomes "x:", prepended to every row, cell, f, v and
        // is tag written back.
        _ws._prefix = e.prefix.empty() ? std::string() : std::string(e.prefix) + ":";
        _data_depth = _depth;
      }
      return;
    }
    const int level = _depth - _data_depth;
    if (level == 1) {
      if (e.local != "row") throw Error("elemento inesperado em <sheetData>: " + std::string(e.local), _ws._part, _offset());
      _begin_row(e);
    } else if (level == 2) {
      if (e.local == "c") {
        _begin_cell(e);
      } else {
        _capture.clear();
        _capture.start(e);
        _where = Where::row_other;
      }
    } else if (level == 3) {
      _begin_cell_child(e);
    } else {
      // Deeper elements are always captured as markup. Inside <is>, level-4 children go to the
      // plain-text body, and anything nested deeper marks the body as not simple, so the whole
      // inline string is kept as rich markup.
      _capture.start(e);
      if (_where == Where::inline_text) {
        if (level == 4) {
          _body.child(e);
        } else {
          _body.simple = false;
        }
      }
    }
  }

  void end_element() override {
    if (_data_depth == 0) {
      _tree.end_element();
      --_depth;
      return;
    }
    // Level is computed before the decrement, so level 0 here is the closing tag of sheetData
    // itself.
    const int level = _depth - _data_depth;
    --_depth;
    if (level == 0) {
      // Rows are sorted and checked for duplicates before the tree resumes and sheetData's end tag
      // is recorded.
      _finish_rows();
      _tree.end_element();
      _data_depth = 0;
    } else if (level == 1) {
      _end_row();
    } else if (level == 2) {
      if (_where == Where::row_other) {
        _capture.end();
        _row_children += _capture.take();
        _where = Where::row;
      } else {
        _end_cell();
      }
    } else if (level == 3) {
      _end_cell_child();
    } else {
      _capture.end();
      // Closing a direct child of <is> stops text collection, so text after </t> is not added to
      // the plain body.
      if (_where == Where::inline_text && level == 4) _body.in_t = false;
    }
  }

  void characters(std::string_view text) override {
    if (_data_depth == 0) {
      _tree.characters(text);
      return;
    }
    // Formula and value text may arrive in several chunks and is concatenated. Inline text feeds
    // both the markup capture and the plain body, so either form can be chosen when <is> closes.
    switch (_where) {
      case Where::formula:
      case Where::value: _text.append(text); break;
      case Where::inline_text:
        _capture.text(text);
        if (_body.in_t) _body.text.append(text);
        break;
      case Where::cell_other:
      case Where::row_other:
        if (_capture.depth() > 0) _capture.text(text);
        break;
      default: break;  // blanks between rows and cells are not kept
    }
  }

  // Comments and processing instructions inside sheetData are not kept.
  void comment(std::string_view text) override {
    if (_data_depth == 0) _tree.comment(text);
  }

  void instruction(std::string_view target, std::string_view data) override {
    if (_data_depth == 0) _tree.instruction(target, data);
  }

  // Must run after the parser has finished, because it takes the built tree. A sheet without
  // sheetData gets an empty one in schema position, using the root's prefix.
  void finish(const SaxParser& parser) {
    _ws._doc = _tree.take(parser);
    if (!_ws._doc.root) throw Error("folha sem elemento raiz", _ws._part);
    if (!_ws._sheet_data) {
      _ws._sheet_data = _ws._doc.root->insert_ordered(_ws._doc.root->make("sheetData"), WORKSHEET_ORDER);
      _ws._prefix = _ws._doc.root->prefix().empty() ? std::string() : std::string(_ws._doc.root->prefix()) + ":";
    }
    _ws._strings.shrink();
    // The shared-string and style tables of the workbook must already be loaded when this runs.
    _check_indexes();
  }

  void set_parser(const SaxParser* parser) { _parser = parser; }

 private:
  // Where the reader is inside sheetData; this decides what character data and end tags mean.
  enum class Where { row, cell, formula, value, inline_text, cell_other, row_other };

  // A cell that names a text or a format the workbook does not have is a damaged file: said
  // when the sheet is read, before anything is written over it.
  void _check_indexes() const {
    // An optional is used so that a single index 0 is still checked: index 0 against an empty
    // table gives 0 >= 0 and throws.
    if (_max_shared) {
      const std::uint32_t size = _ws._book->shared_strings().size();
      if (*_max_shared >= size) {
        throw Error("texto partilhado " + std::to_string(*_max_shared) + " inexistente (há " + std::to_string(size) + ")",
                    _ws._part);
      }
    }
    // Format 0 alone is never checked, so a sheet using only the default format reads even when
    // the style table is empty.
    if (_max_style > 0) {
      const std::uint32_t size = _ws._book->styles().size();
      if (_max_style >= size) {
        throw Error("estilo " + std::to_string(_max_style) + " inexistente (há " + std::to_string(size) + ")", _ws._part);
      }
    }
  }

  // Byte position for error messages, available only after set_parser.
  std::optional<std::uint64_t> _offset() const {
    return _parser ? std::optional<std::uint64_t>(_parser->offset()) : std::nullopt;
  }

  // A row without r takes the number after the previous row, for example row 6 after row 5. Known
  // attributes become typed fields; prefixed and unknown ones are reserialised in document order
  // into one extra string.
  void _begin_row(const SaxStart& e) {
    _row = RowRecord{};
    _row.number = _last_row + 1;
    _cells.clear();
    _row_children.clear();
    _sorted_cells = true;
    _last_column = 0;
    std::string extra;
    for (int i = 0; i < e.attribute_count; ++i) {
      const std::string_view local = e.attribute_local(i);
      const std::string_view v = e.attribute_raw(i);
      if (!e.attribute_prefix(i).empty()) {
        _raw_attribute(extra, e, i);
      } else if (local == "r") {
        if (!_parse(v, _row.number) || _row.number < 1 || _row.number > MAX_ROWS) {
          throw Error("número de linha inválido: " + std::string(v), _ws._part, _offset());
        }
      } else if (local == "spans") {
        // Accepted only as "a:b" with both parts numbers and a above zero; anything else is kept
        // verbatim as an unknown attribute.
        const std::size_t colon = v.find(':');
        std::uint16_t a = 0, b = 0;
        if (colon != std::string_view::npos && _parse(v.substr(0, colon), a) && _parse(v.substr(colon + 1), b) && a > 0) {
          _row.span_first = a;
          _row.span_last = b;
        } else {
          _raw_attribute(extra, e, i);
        }
      } else if (local == "s") {
        if (!_parse(v, _row.style)) throw Error("estilo de linha inválido: " + std::string(v), _ws._part, _offset());
        _max_style = std::max(_max_style, _row.style);
        _row.flags |= detail::ROW_HAS_STYLE;
      } else if (local == "ht") {
        if (!_parse(v, _row.height)) throw Error("altura de linha inválida: " + std::string(v), _ws._part, _offset());
        _row.flags |= detail::ROW_HAS_HEIGHT;
      } else if (local == "outlineLevel") {
        unsigned level = 0;
        // Outline levels are limited to 0 through 7; anything above throws.
        if (!_parse(v, level) || level > 7) throw Error("nível de linha inválido", _ws._part, _offset());
        _row.outline_level = static_cast<std::uint8_t>(level);
      } else if (local == "customFormat") {
        if (_true(v)) {
          _row.flags |= detail::ROW_CUSTOM_FORMAT;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "customHeight") {
        if (_true(v)) {
          _row.flags |= detail::ROW_CUSTOM_HEIGHT;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "hidden") {
        if (_true(v)) {
          _row.flags |= detail::ROW_HIDDEN;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "collapsed") {
        if (_true(v)) {
          _row.flags |= detail::ROW_COLLAPSED;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "thickTop") {
        if (_true(v)) {
          _row.flags |= detail::ROW_THICK_TOP;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "thickBot") {
        if (_true(v)) {
          _row.flags |= detail::ROW_THICK_BOTTOM;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else if (local == "ph") {
        if (_true(v)) {
          _row.flags |= detail::ROW_PHONETIC;
        } else {
          _raw_attribute(extra, e, i);  // an explicit false is kept as written
        }
      } else {
        _raw_attribute(extra, e, i);
      }
    }
    // Namespace declarations on the row are kept by serialising the element with no attributes,
    // which outputs just the declarations.
    if (e.namespace_count > 0) {
      SaxStart only_ns = e;
      only_ns.attribute_count = 0;
      append_attributes(extra, only_ns);
    }
    // Identical extra markup is interned, so rows with the same unknown attributes share one entry
    // in _row_markup.
    if (!extra.empty()) _row.attributes = _intern_row_markup(extra);
    _where = Where::row;
  }

  // Attributes lie in a flat array of five entries each, so offset 5 * i selects the i-th one.
  // Namespace declarations are zeroed so they are not repeated once per attribute.
  static void _raw_attribute(std::string& out, const SaxStart& e, int i) {
    SaxStart one = e;
    one.namespace_count = 0;
    one.attributes = e.attributes + 5 * i;
    one.attribute_count = 1;
    append_attributes(out, one);
  }

  std::uint32_t _intern_row_markup(const std::string& markup) {
    // emplace returns the existing index when the markup was seen before; a new entry gets the
    // pool size before the push.
    auto [it, fresh] = _row_markup_index.emplace(markup, static_cast<std::uint32_t>(_ws._row_markup.size()));
    if (fresh) _ws._row_markup.push_back(markup);
    return it->second;
  }

  void _end_row() {
    // Sorting runs only when some cell column was not above the previous one. Since equal columns
    // also clear _sorted_cells, duplicates are always found here. Example: columns 1, 3, 3 sort to
    // 1, 3, 3, and the repeated 3 throws.
    if (!_sorted_cells) {
      std::stable_sort(_cells.begin(), _cells.end(),
                       [](const CellRecord& a, const CellRecord& b) { return a.column < b.column; });
      for (std::size_t i = 1; i < _cells.size(); ++i) {
        if (_cells[i].column == _cells[i - 1].column) {
          throw Error("célula repetida na linha " + std::to_string(_row.number), _ws._part, _offset());
        }
      }
    }
    _row.cells.assign(_cells.begin(), _cells.end());
    if (!_row_children.empty()) {
      // Row children are stored as their own entry and not interned. A non-zero index is what
      // _write_row treats as having children.
      _row.children = static_cast<std::uint32_t>(_ws._row_markup.size());
      _ws._row_markup.push_back(_row_children);
    }
    // A row numbered at or below the previous row marks the sheet for a final sort. _last_row then
    // follows this row, so a following row without r continues from here.
    if (!_ws._rows.empty() && _ws._rows.back().number >= _row.number) _sorted_rows = false;
    _last_row = _row.number;
    _ws._rows.push_back(std::move(_row));
  }

  // A stable sort keeps document order among equal numbers, so the adjacent check then finds every
  // repeated row.
  void _finish_rows() {
    if (_sorted_rows) return;
    std::stable_sort(_ws._rows.begin(), _ws._rows.end(),
                     [](const RowRecord& a, const RowRecord& b) { return a.number < b.number; });
    for (std::size_t i = 1; i < _ws._rows.size(); ++i) {
      if (_ws._rows[i].number == _ws._rows[i - 1].number) {
        throw Error("linha " + std::to_string(_ws._rows[i].number) + " repetida", _ws._part);
      }
    }
  }

  // Resets all per-cell state. A cell without r takes the column after the previous cell, and an r
  // must name the current row.
  void _begin_cell(const SaxStart& e) {
    _cell = CellRecord{};
    _type.clear();
    _text.clear();
    _has_v = false;
    _formula.reset();
    _cell_attrs.clear();
    _cell_children.clear();
    _inline.reset();
    std::uint32_t column = _last_column + 1;
    for (int i = 0; i < e.attribute_count; ++i) {
      const std::string_view local = e.attribute_local(i);
      const std::string_view v = e.attribute_raw(i);
      if (!e.attribute_prefix(i).empty()) {
        _raw_attribute(_cell_attrs, e, i);
      } else if (local == "r") {
        const std::optional<CellRef> ref = parse_cell_ref(v);
        if (!ref) throw Error("referência de célula inválida: " + std::string(v), _ws._part, _offset());
        if (ref->row != _row.number) {
          throw Error("célula " + std::string(v) + " fora da sua linha " + std::to_string(_row.number), _ws._part,
                      _offset());
        }
        column = ref->column;
      } else if (local == "s") {
        if (!_parse(v, _cell.style)) throw Error("estilo de célula inválido: " + std::string(v), _ws._part, _offset());
        _max_style = std::max(_max_style, _cell.style);
        // An explicit s="0" is flagged so it is written back. A missing s also leaves style 0 but
        // is not written.
        if (_cell.style == 0) _cell.flags |= detail::CELL_STYLE_ZERO;
      } else if (local == "t") {
        // The type is kept as text and interpreted only in _end_cell, once the value is known.
        _type = std::string(v);
      } else {
        _raw_attribute(_cell_attrs, e, i);
      }
    }
    if (e.namespace_count > 0) {
      SaxStart only_ns = e;
      only_ns.attribute_count = 0;
      append_attributes(_cell_attrs, only_ns);
    }
    // The range is checked before the column is narrowed to 16 bits.
    if (column > MAX_COLUMNS) throw Error("coluna fora da folha", _ws._part, _offset());
    // The test uses <= so that a repeated column also forces the sort and duplicate check in
    // _end_row.
    if (column <= _last_column) _sorted_cells = false;
    _last_column = column;
    _cell.column = static_cast<std::uint16_t>(column);
    _where = Where::cell;
  }

  void _begin_cell_child(const SaxStart& e) {
    const bool own = e.uri == _ws._sheet_data->ns;
    // Only children in the sheet-data namespace are recognised, and only the first <f>. A second
    // <f> or any foreign child is captured as raw markup.
    if (own && e.local == "f" && !_formula) {
      _formula.emplace();
      for (int i = 0; i < e.attribute_count; ++i) {
        const std::string_view local = e.attribute_local(i);
        const std::string v = e.attribute_value(i);
        if (!e.attribute_prefix(i).empty()) {
          _raw_attribute(_formula->other_attributes, e, i);
        } else if (local == "t") {
          // An unrecognised t leaves the formula kind unchanged, and that value is not written
          // back.
          if (v == "shared") _formula->kind = FormulaKind::shared;
          else if (v == "array") _formula->kind = FormulaKind::array;
          else if (v == "dataTable") _formula->kind = FormulaKind::data_table;
        } else if (local == "ref") {
          // The ref is stored decoded and escaped again when written.
          _formula->ref = v;
        } else if (local == "si") {
          std::uint32_t si = 0;
          if (!_parse(v, si)) throw Error("índice de fórmula partilhada inválido", _ws._part, _offset());
          _formula->shared_index = si;
        } else if (local == "ca") {
          _formula->always_calculate = _true(v);
        } else {
          _raw_attribute(_formula->other_attributes, e, i);
        }
      }
      _text.clear();
      _where = Where::formula;
    } else if (own && e.local == "v") {
      _text.clear();
      _has_v = true;
      _v_flags = 0;
      for (int i = 0; i < e.attribute_count; ++i) {
        // xml:space on <v> is recorded so the value is written back with the same attribute.
        if (e.attribute_local(i) == "space" && e.attribute_prefix(i) == "xml") _v_flags = StringPool::PRESERVE;
      }
      _where = Where::value;
    } else if (own && e.local == "is") {
      _capture.clear();
      _body.reset();
      _inline.emplace();
      _where = Where::inline_text;
    } else {
      _capture.clear();
      _capture.start(e);
      _where = Where::cell_other;
    }
  }

  void _end_cell_child() {
    switch (_where) {
      // On close, the collected text becomes the formula or the value, then control returns to the
      // cell.
      case Where::formula: _formula->text = _text; break;
      case Where::value: _value = _text; break;
      case Where::inline_text:
        // A plain body is stored as text with its flags. Otherwise the whole captured markup of
        // <is> is stored flagged RICH and later written verbatim.
        if (_body.plain()) {
          _inline = std::make_pair(_body.text, _body.flags());
        } else {
          _inline = std::make_pair(_capture.markup(), StringPool::RICH);
        }
        break;
      case Where::cell_other:
        _capture.end();
        _cell_children += _capture.take();
        break;
      default: break;
    }
    _where = Where::cell;
  }

  // Chooses the value kind from t and packs the value into a 64-bit payload. A parsed number is
  // bit-cast into the payload. Text kinds store an index into the sheet's string pool.
  void _end_cell() {
    ValueKind kind = ValueKind::blank;
    std::uint64_t payload = 0;
    const std::string_view v = _value;
    if (_type.empty() || _type == "n") {
      double number = 0;
      if (_has_v && !v.empty()) {
        if (_parse(v, number)) {
          kind = ValueKind::number;
          payload = std::bit_cast<std::uint64_t>(number);
        } else {
          // A number that does not parse is kept as pooled text and written back exactly as read.
          kind = ValueKind::raw_number;
          payload = _ws._strings.add(v);
        }
      }
    } else if (_type == "s") {
      std::uint32_t index = 0;
      // A shared-string cell must carry a valid index; the highest one is checked against the
      // workbook in _check_indexes.
      if (!_has_v || !_parse(v, index)) {
        throw Error("célula de texto partilhado sem índice válido", _ws._part, _offset());
      }
      kind = ValueKind::shared_string;
      payload = index;
      _max_shared = std::max(_max_shared.value_or(0), index);
    } else if (_type == "b") {
      if (!_has_v) {
        kind = ValueKind::blank;
      } else if (v == "1" || v == "true" || v == "0" || v == "false") {
        kind = ValueKind::boolean;
        payload = _true(v) ? 1 : 0;
      } else {
        throw Error("valor lógico inválido: " + std::string(v), _ws._part, _offset());
      }
    } else if (_type == "e" || _type == "str" || _type == "d") {
      if (_has_v) {
        kind = _type == "e" ? ValueKind::error : (_type == "str" ? ValueKind::formula_string : ValueKind::iso_date);
        payload = _ws._strings.add(v, _v_flags);
      }
    } else if (_type == "inlineStr") {
      // The <is> body is preferred; a <v> is used only when there is no <is>.
      if (_inline) {
        kind = ValueKind::inline_string;
        payload = _ws._strings.add(_inline->first, _inline->second);
      } else if (_has_v) {
        kind = ValueKind::inline_string;
        payload = _ws._strings.add(v);
      }
    } else {
      // An unknown type is kept as a raw attribute, with the value as raw_number text, which
      // writes no t of its own. The original t therefore comes back exactly once.
      _cell_attrs += " t=\"";
      append_escaped_attribute(_cell_attrs, _type);
      _cell_attrs += "\"";
      if (_has_v) {
        kind = ValueKind::raw_number;
        payload = _ws._strings.add(v);
      }
    }
    _cell.kind = kind;
    // Cells with a formula, unknown attributes or foreign children move their payload into
    // _extras. c.payload then holds the index into _extras, and CELL_EXTRA marks the change.
    if (_formula || !_cell_attrs.empty() || !_cell_children.empty()) {
      CellExtra extra;
      extra.payload = payload;
      extra.formula = std::move(_formula);
      extra.attributes = std::move(_cell_attrs);
      extra.children = std::move(_cell_children);
      _ws._extras.push_back(std::move(extra));
      _cell.payload = _ws._extras.size() - 1;
      _cell.flags |= detail::CELL_EXTRA;
      // Moved-from optionals stay engaged and moved-from strings are unspecified, so both are
      // reset before the next cell.
      _formula.reset();
      _cell_attrs.clear();
      _cell_children.clear();
    } else {
      _cell.payload = payload;
    }
    _value.clear();
    _cells.push_back(_cell);
    _where = Where::row;
  }

  Worksheet& _ws;
  const SaxParser* _parser = nullptr;
  XmlTreeBuilder _tree;
  // Absolute element depth, where the root is 1. _data_depth is the depth of sheetData, or 0
  // outside it.
  int _depth = 0;
  int _data_depth = 0;
  Where _where = Where::row;
  RowRecord _row;
  std::vector<CellRecord> _cells;
  std::string _row_children;
  std::uint32_t _last_row = 0;
  std::uint32_t _last_column = 0;
  bool _sorted_rows = true;
  bool _sorted_cells = true;
  std::unordered_map<std::string, std::uint32_t> _row_markup_index;
  CellRecord _cell;
  std::string _type;
  std::string _text;
  std::string _value;
  bool _has_v = false;
  std::uint32_t _v_flags = 0;
  std::optional<FormulaData> _formula;
  std::string _cell_attrs;
  std::string _cell_children;
  std::optional<std::pair<std::string, std::uint32_t>> _inline;
  XmlCapture _capture;
  detail::PlainTextBody _body;  // the <is> being read
  std::optional<std::uint32_t> _max_shared;  // highest shared-string index of the cells
  std::uint32_t _max_style = 0;              // highest format index of the rows and cells
};

// The parser is handed to the reader before any data is fed, so errors carry offsets. The parser
// is finished before the reader takes the tree.
void detail::read_worksheet(Worksheet& sheet, const PartReader& read) {
  WorksheetReader reader(sheet);
  SaxParser parser(reader, sheet._part);
  reader.set_parser(&parser);
  read([&](std::string_view chunk) { parser.feed(chunk); });
  parser.finish();
  reader.finish(parser);
}

// ---------------------------------------------------------------------------------------------
// Writing

void Worksheet::_write_cell(std::string& s, std::uint32_t row, const CellRecord& c) const {
  // The r is always written and recomputed from row and column. t is written only for the
  // non-numeric kinds; numbers, raw numbers and blanks have none.
  s.push_back('<');
  s.append(_prefix);
  s.append("c r=\"");
  _append_ref(s, row, c.column);
  s.push_back('"');
  if (c.style != 0 || (c.flags & detail::CELL_STYLE_ZERO)) {
    s.append(" s=\"");
    _append_uint(s, c.style);
    s.push_back('"');
  }
  switch (c.kind) {
    case ValueKind::shared_string: s.append(" t=\"s\""); break;
    case ValueKind::inline_string: s.append(" t=\"inlineStr\""); break;
    case ValueKind::boolean: s.append(" t=\"b\""); break;
    case ValueKind::error: s.append(" t=\"e\""); break;
    case ValueKind::formula_string: s.append(" t=\"str\""); break;
    case ValueKind::iso_date: s.append(" t=\"d\""); break;
    default: break;
  }
  const CellExtra* extra = (c.flags & detail::CELL_EXTRA) ? &_extras[c.payload] : nullptr;
  if (extra) s.append(extra->attributes);
  const bool has_formula = extra && extra->formula;
  const bool has_value = c.kind != ValueKind::blank;
  // A cell with no formula, no value and no foreign children is written self-closing.
  if (!has_formula && !has_value && (!extra || extra->children.empty())) {
    s.append("/>");
    return;
  }
  s.push_back('>');
  if (has_formula) {
    const FormulaData& f = *extra->formula;
    s.push_back('<');
    s.append(_prefix);
    s.push_back('f');
    // Formula attributes are written in a fixed order: t, ref, unknown ones, ca, then si.
    if (f.kind == FormulaKind::shared) s.append(" t=\"shared\"");
    if (f.kind == FormulaKind::array) s.append(" t=\"array\"");
    if (f.kind == FormulaKind::data_table) s.append(" t=\"dataTable\"");
    if (!f.ref.empty()) {
      s.append(" ref=\"");
      append_escaped_attribute(s, f.ref);
      s.push_back('"');
    }
    s.append(f.other_attributes);
    if (f.always_calculate) s.append(" ca=\"1\"");
    if (f.shared_index) {
      s.append(" si=\"");
      _append_uint(s, *f.shared_index);
      s.push_back('"');
    }
    // An empty formula text gives <f/>, with t, ref and si kept on the empty element.
    if (f.text.empty()) {
      s.append("/>");
    } else {
      s.push_back('>');
      append_escaped_text(s, f.text);
      s.append("</");
      s.append(_prefix);
      s.append("f>");
    }
  }
  // For a CELL_EXTRA cell, c.payload indexes _extras, so the value payload is read through
  // _payload.
  const std::uint64_t p = _payload(c);
  if (c.kind == ValueKind::inline_string) {
    const std::uint32_t i = static_cast<std::uint32_t>(p);
    s.push_back('<');
    s.append(_prefix);
    s.append("is>");
    const std::string_view content = _strings.get(i);
    // Rich inline content is the captured markup of <is> and is written as stored. Plain text is
    // wrapped in a <t>, marked preserve when flagged or when its spacing needs it.
    if (_strings.flags(i) & StringPool::RICH) {
      s.append(content);
    } else {
      s.push_back('<');
      s.append(_prefix);
      s.push_back('t');
      if ((_strings.flags(i) & StringPool::PRESERVE) || needs_space_preserve(content)) {
        s.append(" xml:space=\"preserve\"");
      }
      s.push_back('>');
      append_escaped_text(s, content);
      s.append("</");
      s.append(_prefix);
      s.append("t>");
    }
    s.append("</");
    s.append(_prefix);
    s.append("is>");
  } else if (has_value) {
    s.push_back('<');
    s.append(_prefix);
    // Only pooled kinds have a string to test for preserved spacing. Numbers, booleans and shared
    // indexes never get xml:space.
    const bool pooled = c.kind == ValueKind::error || c.kind == ValueKind::formula_string ||
                        c.kind == ValueKind::iso_date || c.kind == ValueKind::raw_number;
    if (pooled && ((_strings.flags(static_cast<std::uint32_t>(p)) & StringPool::PRESERVE) ||
                   needs_space_preserve(_strings.get(static_cast<std::uint32_t>(p))))) {
      s.append("v xml:space=\"preserve\">");
    } else {
      s.append("v>");
    }
    switch (c.kind) {
      case ValueKind::number: _append_double(s, std::bit_cast<double>(p)); break;
      case ValueKind::shared_string: _append_uint(s, p); break;
      case ValueKind::boolean: s.push_back(p ? '1' : '0'); break;
      default: append_escaped_text(s, _strings.get(static_cast<std::uint32_t>(p))); break;
    }
    s.append("</");
    s.append(_prefix);
    s.append("v>");
  }
  // Foreign cell children follow the formula and value, matching the order in which they were
  // captured.
  if (extra) s.append(extra->children);
  s.append("</");
  s.append(_prefix);
  s.append("c>");
}

void Worksheet::_write_row(std::string& s, const RowRecord& row) const {
  using namespace detail;
  s.push_back('<');
  s.append(_prefix);
  s.append("row r=\"");
  _append_uint(s, row.number);
  s.push_back('"');
  // spans is written only when the row had one. A changed row with cells is widened to cover its
  // first and last cell. Example: spans 2:4 with cells now in columns 1 through 6 writes 1:6.
  if (row.span_first) {
    std::uint32_t first = row.span_first, last = row.span_last;
    if ((row.flags & ROW_CHANGED) && !row.cells.empty()) {
      first = std::min<std::uint32_t>(first, row.cells.front().column);
      last = std::max<std::uint32_t>(last, row.cells.back().column);
    }
    s.append(" spans=\"");
    _append_uint(s, first);
    s.push_back(':');
    _append_uint(s, last);
    s.push_back('"');
  }
  // Known row attributes are written in a fixed order, followed by the interned unknown ones.
  if (row.flags & ROW_HAS_STYLE) {
    s.append(" s=\"");
    _append_uint(s, row.style);
    s.push_back('"');
  }
  if (row.flags & ROW_CUSTOM_FORMAT) s.append(" customFormat=\"1\"");
  if (row.flags & ROW_HAS_HEIGHT) {
    s.append(" ht=\"");
    _append_double(s, row.height);
    s.push_back('"');
  }
  if (row.flags & ROW_HIDDEN) s.append(" hidden=\"1\"");
  if (row.flags & ROW_CUSTOM_HEIGHT) s.append(" customHeight=\"1\"");
  if (row.outline_level) {
    s.append(" outlineLevel=\"");
    _append_uint(s, row.outline_level);
    s.push_back('"');
  }
  if (row.flags & ROW_COLLAPSED) s.append(" collapsed=\"1\"");
  if (row.flags & ROW_THICK_TOP) s.append(" thickTop=\"1\"");
  if (row.flags & ROW_THICK_BOTTOM) s.append(" thickBot=\"1\"");
  if (row.flags & ROW_PHONETIC) s.append(" ph=\"1\"");
  s.append(_row_markup[row.attributes]);
  // A row with no cells and no foreign children is written self-closing.
  if (row.cells.empty() && row.children == 0) {
    s.append("/>");
    return;
  }
  s.push_back('>');
  for (const CellRecord& c : row.cells) _write_cell(s, row.number, c);
  if (row.children) s.append(_row_markup[row.children]);
  s.append("</");
  s.append(_prefix);
  s.append("row>");
}

void Worksheet::write_row(XmlWriter& out, std::uint32_t row) const {
  // Nothing is written for a row number with no record.
  if (const RowRecord* r = _find_row(row)) {
    _write_row(out.buffer(), *r);
    out.raw({});
  }
}

void Worksheet::_prepare_save() {
  // The dimension is rewritten only when cells changed. It is set to the used range, or "A1" when
  // the sheet has no cells, and created in schema position if absent.
  if (!_cells_changed) return;
  const std::optional<RangeRef> used = used_range();
  XmlNode* dimension = _root().child("dimension");
  if (!dimension) dimension = _root().insert_ordered(_root().make("dimension"), WORKSHEET_ORDER);
  dimension->set_attribute("ref", used ? used->to_string() : "A1");
}

void Worksheet::write(XmlWriter& out) const {
  // The document is written back node by node. Only sheetData is replaced by markup generated from
  // the row records; every other child goes out as stored.
  out.raw(_doc.declaration());
  for (const auto& n : _doc.before) n->write(out);
  const XmlNode& root = _root();
  root.write_start(out);
  std::string line;
  for (const auto& child : root.children) {
    if (child.get() != _sheet_data) {
      child->write(out);
      continue;
    }
    // With no rows, sheetData is written as an empty element.
    if (_rows.empty()) {
      _sheet_data->write_start(out, true);
      continue;
    }
    _sheet_data->write_start(out);
    for (const RowRecord& row : _rows) {
      // One buffer is reused for every row, so each row is built and handed to the writer
      // separately.
      line.clear();
      _write_row(line, row);
      out.raw(line);
    }
    _sheet_data->write_end(out);
  }
  root.write_end(out);
  for (const auto& n : _doc.after) n->write(out);
}

}  // namespace ooxml
