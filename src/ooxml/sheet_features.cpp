// Rows, columns, merged ranges, hyperlinks, data validations and views of a worksheet.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ooxml/error.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/sheet_names.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

// The element order that ensure_child follows when it has to create a child of the worksheet root.
extern const std::vector<std::string_view> WORKSHEET_ORDER;

using detail::RowRecord;

namespace {

// Namespace of the data validations kept in extLst.
constexpr std::string_view X14_NS = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";

// Only "1" or "true" count as true; an absent attribute is false.
bool _true(const std::string* s) { return s && (*s == "1" || *s == "true"); }

std::string _number(double v) {
  char buf[32];
  // to_chars without a format gives the shortest form that reads back exactly: 20.5 gives "20.5",
  // 10 gives "10".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool _overlap(const RangeRef& a, const RangeRef& b) {
  // Bounds are inclusive, so ranges that share one cell overlap: A1:B2 and B2:C3 do.
  return a.first.row <= b.last.row && b.first.row <= a.last.row && a.first.column <= b.last.column &&
         b.first.column <= a.last.column;
}

// Depth-first in document order. A match is searched further, so nested matches are found too.
void _find_all(XmlNode& node, std::string_view uri, std::string_view local, std::vector<XmlNode*>& out) {
  for (const auto& c : node.children) {
    if (!c->is_element()) continue;
    if (c->is(uri, local)) out.push_back(c.get());
    _find_all(*c, uri, local, out);
  }
}

std::string _descendant_text(const XmlNode& node, std::string_view local) {
  for (const auto& c : node.children) {
    if (!c->is_element()) continue;
    // A direct child that matches returns its text even when empty; a match deeper down counts
    // only when its text is not empty.
    if (c->local_name() == local) return c->text_content();
    std::string inner = _descendant_text(*c, local);
    if (!inner.empty()) return inner;
  }
  return {};
}

}  // namespace

XmlNode& Worksheet::_ensure(std::string_view local) {
  // Marks the sheet changed, then finds or creates the child in WORKSHEET_ORDER position.
  _touch();
  return *_root().ensure_child(local, WORKSHEET_ORDER);
}

// ---------------------------------------------------------------------------------------------
// Rows

std::optional<RowInfo> Worksheet::row_info(std::uint32_t row) const {
  using namespace detail;
  // No record means no row info, even for rows that hold cells elsewhere.
  const RowRecord* r = _find_row(row);
  if (!r) return std::nullopt;
  RowInfo info;
  info.row = row;
  // A height is reported only when ROW_HAS_HEIGHT is set. A style is reported only when both
  // ROW_CUSTOM_FORMAT and ROW_HAS_STYLE are set.
  if (r->flags & ROW_HAS_HEIGHT) info.height = r->height;
  info.custom_height = (r->flags & ROW_CUSTOM_HEIGHT) != 0;
  info.hidden = (r->flags & ROW_HIDDEN) != 0;
  if ((r->flags & ROW_CUSTOM_FORMAT) && (r->flags & ROW_HAS_STYLE)) info.style = r->style;
  info.outline_level = r->outline_level;
  info.collapsed = (r->flags & ROW_COLLAPSED) != 0;
  return info;
}

void Worksheet::set_row_height(std::uint32_t row, std::optional<double> height) {
  using namespace detail;
  // Allows 0 to 409.5; the negated test also rejects NaN.
  if (height && !(*height >= 0 && *height <= 409.5)) throw Error("altura de linha inválida", _part);
  RowRecord& r = _row_for_write(row);
  if (height) {
    r.height = *height;
    r.flags |= ROW_HAS_HEIGHT | ROW_CUSTOM_HEIGHT;
  } else {
    // The cast is needed because ~ promotes to int. Clearing the height keeps the record itself.
    r.flags &= static_cast<std::uint16_t>(~(ROW_HAS_HEIGHT | ROW_CUSTOM_HEIGHT));
  }
  _touch();
}

void Worksheet::remove_row_record(std::uint32_t row) {
  RowRecord* r = _find_row(row);
  if (!r) return;
  _touch();
  // A record without cells is erased. One with cells is reset to defaults but keeps its number and
  // its cells.
  if (r->cells.empty()) {
    _rows.erase(_rows.begin() + (r - _rows.data()));
    return;
  }
  std::vector<detail::CellRecord> cells = std::move(r->cells);
  *r = RowRecord{};
  r->number = row;
  r->cells = std::move(cells);
}

// ---------------------------------------------------------------------------------------------
// Columns

std::vector<ColumnInfo> Worksheet::columns() const {
  std::vector<ColumnInfo> out;
  const XmlNode* cols = _root().child("cols");
  if (!cols) return out;
  for (const XmlNode* c : cols->children_named("col")) {
    ColumnInfo info;
    info.min = c->attribute_as<std::uint32_t>("min").value_or(0);
    // An absent max means a single column, min..min.
    info.max = c->attribute_as<std::uint32_t>("max").value_or(info.min);
    info.width = c->attribute_as<double>("width");
    info.custom_width = _true(c->attribute("customWidth"));
    info.hidden = _true(c->attribute("hidden"));
    info.style = c->attribute_as<std::uint32_t>("style");
    info.outline_level = static_cast<std::uint8_t>(c->attribute_as<std::uint32_t>("outlineLevel").value_or(0));
    out.push_back(info);
  }
  return out;
}

std::optional<double> Worksheet::column_width(std::uint32_t column) const {
  for (const ColumnInfo& c : columns()) {
    // The first <col> covering the column decides, even when it has no width.
    if (column >= c.min && column <= c.max) return c.width;
  }
  return std::nullopt;
}

namespace {

// The <col> that covers exactly `column`, split out of a wider one or created.
XmlNode* _column_node(XmlNode& cols, std::uint32_t column) {
  // Assumes the <col> elements are sorted by min. The covering one is narrowed to the single
  // column, and clones keep the rest: min=2 max=5 with column 3 becomes 2..2, 3..3 and 4..5, all
  // sharing its other attributes.
  std::size_t insert_at = cols.children.size();
  for (std::size_t i = 0; i < cols.children.size(); ++i) {
    XmlNode* c = cols.children[i].get();
    if (!c->is(cols.ns, "col")) continue;
    const std::uint32_t lo = c->attribute_as<std::uint32_t>("min").value_or(0);
    const std::uint32_t hi = c->attribute_as<std::uint32_t>("max").value_or(lo);
    if (column > hi) continue;
    // The first <col> that starts past the column is where a new one goes in.
    if (column < lo) {
      insert_at = i;
      break;
    }
    if (lo < column) {
      auto left = c->clone();
      left->set_attribute("max", std::to_string(column - 1));
      cols.insert(i, std::move(left));
      // Inserting the left part shifted c one place, so i is moved back onto it.
      ++i;
    }
    if (hi > column) {
      auto right = c->clone();
      right->set_attribute("min", std::to_string(column + 1));
      cols.insert(i + 1, std::move(right));
    }
    c->set_attribute("min", std::to_string(column));
    c->set_attribute("max", std::to_string(column));
    return c;
  }
  // When no <col> covers the column, a bare one is created at the sorted position, or at the end.
  auto fresh = cols.make("col");
  fresh->attributes.push_back({"min", std::to_string(column)});
  fresh->attributes.push_back({"max", std::to_string(column)});
  return cols.insert(insert_at, std::move(fresh));
}

}  // namespace

void Worksheet::set_column_width(std::uint32_t column, double width) {
  // Columns from 1 to MAX_COLUMNS, widths from 0 to 255; NaN fails the negated test.
  if (column < 1 || column > MAX_COLUMNS || !(width >= 0 && width <= 255)) {
    throw Error("largura de coluna inválida", _part);
  }
  XmlNode* c = _column_node(_ensure("cols"), column);
  c->set_attribute("width", _number(width));
  c->set_attribute("customWidth", "1");
}

// ---------------------------------------------------------------------------------------------
// Merged ranges

std::vector<RangeRef> Worksheet::merged_ranges() const {
  std::vector<RangeRef> out;
  if (const XmlNode* merges = _root().child("mergeCells")) {
    for (const XmlNode* m : merges->children_named("mergeCell")) out.push_back(RangeRef::parse(m->attribute_or("ref", "")));
  }
  return out;
}

void Worksheet::merge(const RangeRef& range) {
  // Any overlap with an existing range throws before the sheet is changed.
  for (const RangeRef& existing : merged_ranges()) {
    if (_overlap(existing, range)) {
      throw Error("o intervalo " + range.to_string() + " sobrepõe-se a " + existing.to_string(), _part);
    }
  }
  XmlNode& merges = _ensure("mergeCells");
  auto m = merges.make("mergeCell");
  m->attributes.push_back({"ref", range.to_string()});
  merges.append(std::move(m));
  // count is recomputed from the children rather than incremented.
  merges.set_attribute("count", std::to_string(merges.children_named("mergeCell").size()));
}

bool Worksheet::unmerge(const RangeRef& range) {
  XmlNode* merges = _root().child("mergeCells");
  if (!merges) return false;
  for (XmlNode* m : merges->children_named("mergeCell")) {
    // Compares parsed ranges, not the ref strings.
    if (RangeRef::parse(m->attribute_or("ref", "")) != range) continue;
    merges->remove(m);
    const std::size_t left = merges->children_named("mergeCell").size();
    // Removing the last range removes the <mergeCells> element as well.
    if (left == 0) {
      _root().remove(merges);
    } else {
      merges->set_attribute("count", std::to_string(left));
    }
    _touch();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks

std::vector<Hyperlink> Worksheet::hyperlinks() const {
  std::vector<Hyperlink> out;
  const XmlNode* links = _root().child("hyperlinks");
  if (!links) return out;
  Relationships& rels = _book->parts().relationships(_part);
  for (const XmlNode* h : links->children_named("hyperlink")) {
    Hyperlink link;
    link.ref = h->attribute_or("ref", "");
    link.location = h->attribute_or("location", "");
    link.display = h->attribute_or("display", "");
    link.tooltip = h->attribute_or("tooltip", "");
    const std::string id = relationship_id_of(*h);
    // A hyperlink with no r:id, or one that names no relationship, keeps an empty target.
    if (const Relationship* r = id.empty() ? nullptr : rels.find(id)) link.target = r->target;
    out.push_back(std::move(link));
  }
  return out;
}

void Worksheet::add_hyperlink(const Hyperlink& link) {
  RangeRef::parse(link.ref);
  if (link.target.empty() && link.location.empty()) throw Error("hiperligação sem destino", _part);
  // An existing hyperlink on the same ref is replaced, together with its relationship when nothing
  // else uses it.
  remove_hyperlink(link.ref);
  XmlNode& links = _ensure("hyperlinks");
  auto h = links.make("hyperlink");
  h->attributes.push_back({"ref", link.ref});
  if (!link.target.empty()) {
    // A target is stored as an external hyperlink relationship of this sheet; a location alone
    // needs none.
    const std::string id = _book->parts().relationships(_part).add(relationship_type("hyperlink"), link.target, true);
    // make_ns builds a throwaway element only to get the qualified name of r:id and any namespace
    // declaration it needs; those are copied onto the hyperlink.
    auto probe = links.make_ns(R_NS, "r", "id");
    for (const XmlAttribute& a : probe->attributes) h->attributes.push_back(a);
    h->attributes.push_back({probe->name, id});
  }
  if (!link.location.empty()) h->attributes.push_back({"location", link.location});
  if (!link.tooltip.empty()) h->attributes.push_back({"tooltip", link.tooltip});
  if (!link.display.empty()) h->attributes.push_back({"display", link.display});
  links.append(std::move(h));
}

bool Worksheet::remove_hyperlink(std::string_view ref) {
  XmlNode* links = _root().child("hyperlinks");
  if (!links) return false;
  for (XmlNode* h : links->children_named("hyperlink")) {
    if (h->attribute_or("ref", "") != ref) continue;
    const std::string id = relationship_id_of(*h);
    links->remove(h);
    bool shared = false;
    // The relationship is removed only when no remaining hyperlink carries the same id.
    for (const XmlNode* other : links->children_named("hyperlink")) shared = shared || relationship_id_of(*other) == id;
    if (!id.empty() && !shared) _book->parts().relationships(_part).remove(id);
    // The <hyperlinks> element is dropped once it holds no hyperlink.
    if (links->children_named("hyperlink").empty()) _root().remove(links);
    _touch();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Data validations

std::vector<DataValidation> Worksheet::data_validations() const {
  std::vector<DataValidation> out;
  // Classic validations keep sqref as an attribute and formulas as child text. Extension ones keep
  // sqref as element text and formulas in a nested f element.
  const auto read = [&](const XmlNode& v, bool extension) {
    DataValidation d;
    d.type = v.attribute_or("type", "");
    d.operation = v.attribute_or("operator", "");
    d.allow_blank = _true(v.attribute("allowBlank"));
    d.hide_drop_down = _true(v.attribute("showDropDown"));
    d.show_input_message = _true(v.attribute("showInputMessage"));
    d.show_error_message = _true(v.attribute("showErrorMessage"));
    d.error_style = v.attribute_or("errorStyle", "");
    d.error_title = v.attribute_or("errorTitle", "");
    d.error = v.attribute_or("error", "");
    d.prompt_title = v.attribute_or("promptTitle", "");
    d.prompt = v.attribute_or("prompt", "");
    d.from_extension = extension;
    if (extension) {
      for (const auto& c : v.children) {
        if (!c->is_element()) continue;
        if (c->local_name() == "formula1") d.formula1 = _descendant_text(*c, "f");
        if (c->local_name() == "formula2") d.formula2 = _descendant_text(*c, "f");
        if (c->local_name() == "sqref") d.sqref = c->text_content();
      }
    } else {
      d.sqref = v.attribute_or("sqref", "");
      if (const XmlNode* f = v.child("formula1")) d.formula1 = f->text_content();
      if (const XmlNode* f = v.child("formula2")) d.formula2 = f->text_content();
    }
    out.push_back(std::move(d));
  };
  if (const XmlNode* list = _root().child("dataValidations")) {
    for (const XmlNode* v : list->children_named("dataValidation")) read(*v, false);
  }
  // Extension validations are collected from anywhere inside extLst, after the classic ones.
  if (XmlNode* ext = _root().child("extLst")) {
    std::vector<XmlNode*> found;
    _find_all(*ext, X14_NS, "dataValidation", found);
    for (const XmlNode* v : found) read(*v, true);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Views

XmlNode* Worksheet::_first_view() const {
  // Only the first sheetView is read or changed.
  XmlNode* views = _root().child("sheetViews");
  return views ? views->child("sheetView") : nullptr;
}

std::optional<Pane> Worksheet::pane() const {
  const XmlNode* view = _first_view();
  const XmlNode* p = view ? view->child("pane") : nullptr;
  if (!p) return std::nullopt;
  Pane pane;
  pane.x_split = p->attribute_as<double>("xSplit").value_or(0);
  pane.y_split = p->attribute_as<double>("ySplit").value_or(0);
  // Missing splits read as 0 and a missing state as "split".
  pane.state = p->attribute_or("state", "split");
  if (const std::optional<CellRef> top = parse_cell_ref(p->attribute_or("topLeftCell", ""))) pane.top_left = *top;
  return pane;
}

void Worksheet::freeze_panes(std::optional<CellRef> top_left) {
  XmlNode* view = _first_view();
  // A sheet with no view gets a sheetView for workbook view 0.
  if (!view) {
    XmlNode& views = _ensure("sheetViews");
    auto fresh = views.make("sheetView");
    fresh->attributes.push_back({"workbookViewId", "0"});
    view = views.append(std::move(fresh));
  }
  _touch();
  // Any old pane is removed, along with every selection tied to a pane, so the view starts
  // unfrozen.
  if (XmlNode* old = view->child("pane")) view->remove(old);
  for (XmlNode* s : view->children_named("selection")) {
    if (s->attribute("pane")) view->remove(s);
  }
  // Passing nothing or A1 only unfreezes.
  if (!top_left || (top_left->row == 1 && top_left->column == 1)) return;
  const std::uint32_t x = top_left->column - 1, y = top_left->row - 1;
  // Both splits give bottomRight, columns only topRight, and rows only bottomLeft. For example, B3
  // gives x=1 and y=2, so xSplit 1, ySplit 2 and bottomRight.
  const char* active = x && y ? "bottomRight" : (x ? "topRight" : "bottomLeft");
  auto p = view->make("pane");
  if (x) p->attributes.push_back({"xSplit", std::to_string(x)});
  if (y) p->attributes.push_back({"ySplit", std::to_string(y)});
  p->attributes.push_back({"topLeftCell", top_left->to_string()});
  p->attributes.push_back({"activePane", active});
  p->attributes.push_back({"state", "frozen"});
  std::size_t at = 0;
  // The pane becomes the view's first child.
  view->insert(at++, std::move(p));
  auto selection = view->make("selection");
  selection->attributes.push_back({"pane", active});
  // Selections sit right after the pane, before any others.
  view->insert(at, std::move(selection));
}

std::optional<std::string> Worksheet::view_attribute(std::string_view name) const {
  const XmlNode* view = _first_view();
  if (!view) return std::nullopt;
  if (const std::string* v = view->attribute(name)) return *v;
  return std::nullopt;
}

void Worksheet::set_view_attribute(std::string_view name, std::string_view value) {
  XmlNode* view = _first_view();
  // Creates the first view the same way freeze_panes does.
  if (!view) {
    XmlNode& views = _ensure("sheetViews");
    auto fresh = views.make("sheetView");
    fresh->attributes.push_back({"workbookViewId", "0"});
    view = views.append(std::move(fresh));
  }
  view->set_attribute(name, value);
  _touch();
}

// ---------------------------------------------------------------------------------------------
// Formulas that name a renamed sheet

void Worksheet::_rename_references(std::string_view old_name, std::string_view new_name) {
  // Only cells with extras and a non-empty formula are rewritten. The row is flagged changed only
  // when the text actually differs.
  for (RowRecord& row : _rows) {
    for (const detail::CellRecord& c : row.cells) {
      if (!(c.flags & detail::CELL_EXTRA)) continue;
      detail::CellExtra& x = _extras[c.payload];
      if (!x.formula || x.formula->text.empty()) continue;
      std::string renamed = rename_sheet_in_formula(x.formula->text, old_name, new_name);
      if (renamed == x.formula->text) continue;
      x.formula->text = std::move(renamed);
      row.flags |= detail::ROW_CHANGED;
      _touch();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Parts related to the sheet

std::string Worksheet::_related_part(std::string_view kind) const {
  Relationships& rels = _book->parts().relationships(_part);
  // Uses the first relationship of the kind. An external target, or none at all, gives "".
  const Relationship* r = rels.first_of_kind(kind);
  if (!r || r->external) return {};
  return resolve_target(_part, r->target);
}

std::string Worksheet::_vml_part() const {
  // The legacyDrawing's own r:id is tried first; otherwise the first vmlDrawing relationship is
  // used.
  if (const XmlNode* legacy = _root().child("legacyDrawing")) {
    if (const Relationship* r = _book->parts().relationships(_part).find(relationship_id_of(*legacy))) {
      return resolve_target(_part, r->target);
    }
  }
  return _related_part("vmlDrawing");
}

void Worksheet::_link_part(std::string_view element, std::string_view kind, const std::string& part) {
  // The relationship targets `part` relative to this sheet. An empty element name stops here, with
  // no element linked.
  const std::string id = _book->parts().relationships(_part).add(relationship_type(kind), relative_target(_part, part));
  if (element.empty()) return;
  XmlNode& node = _ensure(element);
  auto probe = node.make_ns(R_NS, "r", "id");
  // set_attribute replaces any r:id already on the element, so it points at the new relationship.
  for (const XmlAttribute& a : probe->attributes) node.set_attribute(a.name, a.value);
  node.set_attribute(probe->name, id);
}

}  // namespace ooxml
