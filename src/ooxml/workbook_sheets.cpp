// Adding, copying, moving, hiding, renaming and deleting sheets, with what refers to them.

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "ooxml/error.hpp"
#include "ooxml/sheet_names.hpp"
#include "ooxml/vml.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

// Namespace of the <vt:vector> elements inside HeadingPairs and TitlesOfParts in docProps/app.xml.
constexpr std::string_view VT_NS = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

const std::vector<std::string_view> WORKBOOK_ORDER = {
    "fileVersion",  "fileSharing",    "workbookPr",   "workbookProtection", "bookViews",
    "sheets",       "functionGroups", "externalReferences", "definedNames", "calcPr",
    "oleSize",      "customWorkbookViews", "pivotCaches", "smartTagPr",  "smartTagTypes",
    "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

// Markup of a new worksheet: a single-cell dimension, one sheet view on workbook view 0, an empty
// sheetData and default page margins. add_sheet both parses this text and stores it as the part.
std::string _empty_sheet() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"") +
         std::string(MAIN_NS) + "\" xmlns:r=\"" + std::string(R_NS) +
         "\"><dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/><pageMargins left=\"0.7\" right=\"0.7\" "
         "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

// "xl/drawings/drawing1.xml" -> folder, stem "drawing", extension ".xml".
void _split_name(std::string_view part, std::string& folder, std::string& stem, std::string& ext) {
  // Trailing digits are stripped from the stem, so unused_name can number it afresh:
  // "drawing12.xml" and "drawing1.xml" both give stem "drawing". A name without a dot gets an
  // empty extension.
  folder = folder_of(part);
  std::string file(part.substr(folder.empty() ? 0 : folder.size() + 1));
  const std::size_t dot = file.rfind('.');
  ext = dot == std::string::npos ? std::string() : file.substr(dot);
  stem = dot == std::string::npos ? file : file.substr(0, dot);
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
}

}  // namespace

// Copies a worksheet and the parts it relates to.
class SheetCopier {
 public:
  SheetCopier(Workbook& book) : _book(book), _parts(book._parts) {}

  // Builds the copy from the source's in-memory state rather than its stored part, so unsaved
  // edits are copied too. sheetData is found again by child position, because the cloned tree
  // holds new nodes and the source pointer points into the old one.
  std::unique_ptr<Worksheet> copy(const Worksheet& src, const std::string& name, const std::string& part) {
    std::unique_ptr<Worksheet> ws(new Worksheet(_book, name, part));
    ws->_doc = src._doc.clone();
    const std::size_t at = src._doc.root->index_of(src._sheet_data);
    ws->_sheet_data = ws->_doc.root->children[at].get();
    ws->_prefix = src._prefix;
    ws->_rows = src._rows;
    ws->_extras = src._extras;
    ws->_strings = src._strings;
    ws->_row_markup = src._row_markup;
    ws->_changed = true;
    ws->_cells_changed = true;
    // Duplicated shared-string cells add to the table's reference count, and any formula among the
    // cells marks the workbook for recalculation.
    std::int64_t shared = 0;
    bool formulas = false;
    for (const detail::RowRecord& row : ws->_rows) {
      for (const detail::CellRecord& c : row.cells) {
        if (c.kind == detail::ValueKind::shared_string) ++shared;
        if (ws->_formula_of(c)) formulas = true;
      }
    }
    _book.shared_strings().count_references(shared);
    if (formulas) _book._formulas_changed();
    XmlNode& root = *ws->_doc.root;
    // uid, codeName and tabSelected describe the source alone; if kept, two sheets would share a
    // uid or code name, or two tabs would be selected.
    root.remove_attribute("xr:uid");
    if (XmlNode* pr = root.child("sheetPr")) pr->remove_attribute("codeName");
    if (XmlNode* views = root.child("sheetViews")) {
      for (XmlNode* view : views->children_named("sheetView")) view->remove_attribute("tabSelected");
    }
    _copy_relationships(src._part, part, root);
    return ws;
  }

 private:
  // Re-creates each kept relationship on the copy with the same id, so r:id attributes in the
  // cloned markup still resolve. An internal target that exists is cloned; one that is missing
  // keeps its original target text.
  void _copy_relationships(const std::string& from, const std::string& to, XmlNode& root) {
    const std::vector<Relationship> rels = _parts.relationships(from).all();
    std::set<std::string> dropped;
    for (const Relationship& r : rels) {
      const std::string_view kind = relationship_kind(r.type);
      if (kind == "table" || kind == "pivotTable" || kind == "threadedComment") {
        // Tables and pivot tables need names unique in the workbook; threaded comments, unique ids.
        dropped.insert(r.id);
        continue;
      }
      Relationship copy = r;
      if (!r.external) {
        const std::string target = resolve_target(from, r.target);
        if (_parts.exists(target)) copy.target = relative_target(to, _clone(target, kind));
      }
      _parts.relationships(to).add_with_id(copy);
    }
    // tablePart entries whose relationship was dropped are removed, then count is set to what
    // remains, or the whole tableParts element goes when nothing does.
    if (XmlNode* tables = root.child("tableParts")) {
      for (XmlNode* t : tables->children_named("tablePart")) {
        if (dropped.count(relationship_id_of(*t))) tables->remove(t);
      }
      const std::size_t left = tables->children_named("tablePart").size();
      if (left == 0) {
        root.remove(tables);
      } else {
        tables->set_attribute("count", std::to_string(left));
      }
    }
  }

  // Images and parts under xl/media/ are shared, not cloned. _cloned maps each source part to its
  // copy and is filled before recursing, so a part reached twice is cloned once and relationship
  // cycles end.
  std::string _clone(const std::string& part, std::string_view kind) {
    if (kind == "image" || part.rfind("xl/media/", 0) == 0) return part;
    if (auto it = _cloned.find(part); it != _cloned.end()) return it->second;
    std::string folder, stem, ext;
    _split_name(part, folder, stem, ext);
    const std::string fresh = _parts.unused_name(folder, stem, ext);
    _cloned[part] = fresh;
    std::string bytes = _parts.read(part);
    // The copied VML drawing takes the shape block one above the highest any .vml part claims, so
    // its shape ids stay apart from the source's.
    if (kind == "vmlDrawing") bytes = vml_with_block(bytes, _book._last_vml_block() + 1);
    // The type is given as an override only when it differs from the default that the content
    // types give a name with the same extension; otherwise an empty type is passed.
    const std::optional<std::string> type = _parts.content_types().of(part);
    const std::optional<std::string> by_default = _parts.content_types().of("x" + ext);
    _parts.put(fresh, std::move(bytes), type && type != by_default ? *type : std::string());
    // The relationships are copied into a vector first, because the recursive _clone adds parts
    // and relationships to the store while this loop runs.
    for (const Relationship& r : std::vector<Relationship>(_parts.relationships(part).all())) {
      Relationship copy = r;
      if (!r.external) {
        const std::string target = resolve_target(part, r.target);
        if (_parts.exists(target)) copy.target = relative_target(fresh, _clone(target, relationship_kind(r.type)));
      }
      _parts.relationships(fresh).add_with_id(copy);
    }
    return fresh;
  }

  Workbook& _book;
  PartStore& _parts;
  std::map<std::string, std::string> _cloned;
};

// ---------------------------------------------------------------------------------------------

std::map<std::string, std::vector<std::string>> Workbook::_names_by_kind() const {
  std::map<std::string, std::vector<std::string>> out;
  for (const Slot& slot : _slots) out[slot.kind].push_back(slot.node->attribute_or("name", ""));
  return out;
}

// `except` is the sheet's own position during a rename, so a rename that only changes case, which
// folds to the sheet itself, is allowed.
void Workbook::_check_new_name(std::string_view name, std::optional<std::size_t> except) const {
  check_sheet_name(name);
  const std::optional<std::size_t> clash = sheet_index(name);
  if (clash && clash != except) throw Error("já existe uma folha chamada \"" + std::string(name) + "\"", _workbook_part);
}

// One more than the largest sheetId, with a missing or unreadable id counted as 0, so gaps left by
// deleted sheets are never reused: ids 1, 2 and 5 give 6.
std::uint32_t Workbook::_next_sheet_id() const {
  std::uint32_t id = 0;
  for (const Slot& slot : _slots) id = std::max<std::uint32_t>(id, static_cast<std::uint32_t>(slot.node->attribute_as<std::size_t>("sheetId").value_or(0)));
  return id + 1;
}

// old_of_new[n] is the old position of the sheet that ends at position n, and new_of_old is its
// inverse. Only <sheet> children are permuted, in the places they already hold. For example,
// {2,0,1} moves the third sheet first and gives new_of_old {1,2,0}, so a name local to sheet 0
// becomes local to sheet 1.
void Workbook::_reorder_sheets(const std::vector<std::size_t>& old_of_new) {
  // Positions are what local names and views refer to: map every one of them.
  std::vector<std::size_t> new_of_old(old_of_new.size());
  for (std::size_t n = 0; n < old_of_new.size(); ++n) new_of_old[old_of_new[n]] = n;
  XmlNode& sheets = _sheets_node();
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < sheets.children.size(); ++i) {
    if (sheets.children[i]->is(sheets.ns, "sheet")) places.push_back(i);
  }
  std::vector<std::unique_ptr<XmlNode>> nodes;
  for (std::size_t p : places) nodes.push_back(std::move(sheets.children[p]));
  std::vector<Slot> slots;
  for (std::size_t n = 0; n < old_of_new.size(); ++n) {
    sheets.children[places[n]] = std::move(nodes[old_of_new[n]]);
    slots.push_back(std::move(_slots[old_of_new[n]]));
  }
  _slots = std::move(slots);
  if (XmlNode* names = _names_node()) {
    for (XmlNode* d : names->children_named("definedName")) {
      // A position outside the sheet count is left as it is.
      if (const auto local = d->attribute_as<std::size_t>("localSheetId"); local && *local < new_of_old.size()) {
        d->set_attribute("localSheetId", std::to_string(new_of_old[*local]));
      }
    }
  }
  if (XmlNode* views = _workbook.root->child("bookViews")) {
    for (XmlNode* v : views->children_named("workbookView")) {
      for (const char* attr : {"activeTab", "firstSheet"}) {
        if (const auto at = v->attribute_as<std::size_t>(attr); at && *at < new_of_old.size()) {
          v->set_attribute(attr, std::to_string(new_of_old[*at]));
        }
      }
    }
  }
  _workbook_dirty = true;
  // Titles are marked dirty because app.xml lists the sheet names in tab order.
  _titles_dirty = true;
}

// Hands the raw node to <sheets> as its last child, then reorders so the new slot lands at
// `position`, clamped to the last place. With 3 sheets and position 1 the order is {0,3,1,2}.
Worksheet& Workbook::_insert_slot(Slot slot, std::optional<std::size_t> position) {
  XmlNode& sheets = _sheets_node();
  slot.node = sheets.append(std::move(std::unique_ptr<XmlNode>(slot.node)));
  _slots.push_back(std::move(slot));
  const std::size_t count = _slots.size();
  const std::size_t to = std::min(position.value_or(count - 1), count - 1);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i + 1 < count; ++i) order.push_back(i);
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), count - 1);
  _reorder_sheets(order);
  // After _reorder_sheets the new slot sits at `to`; both callers pass a loaded sheet, so the
  // dereference holds.
  return *_slots[to].sheet;
}

// The part is stored and the sheet parsed from the same text, so the new slot's part exists at
// once and matches the in-memory sheet.
Worksheet& Workbook::add_sheet(std::string_view name, std::optional<std::size_t> position) {
  _check_new_name(name, std::nullopt);
  const std::string folder = folder_of(_workbook_part) + "/worksheets";
  const std::string part = _parts.unused_name(folder, "sheet", ".xml");
  std::unique_ptr<Worksheet> ws(new Worksheet(*this, std::string(name), part));
  const std::string xml = _empty_sheet();
  detail::read_worksheet(*ws, [&](const std::function<void(std::string_view)>& sink) { sink(xml); });
  ws->_changed = true;
  _parts.put(part, xml, WORKSHEET_TYPE);
  const std::string id = _parts.relationships(_workbook_part).add(relationship_type("worksheet"),
                                                                 relative_target(_workbook_part, part));
  std::unique_ptr<XmlNode> node = _sheets_node().make("sheet");
  node->attributes.push_back({"name", std::string(name)});
  node->attributes.push_back({"sheetId", std::to_string(_next_sheet_id())});
  // r_id supplies the prefixed attribute name for the relationship id, and any attributes it
  // carries are copied to the node before the id itself.
  auto r_id = _sheets_node().make_ns(R_NS, "r", "id");
  const std::string r_name = r_id->name;
  for (const XmlAttribute& a : r_id->attributes) node->attributes.push_back(a);
  node->attributes.push_back({r_name, id});
  return _insert_slot(Slot{node.release(), part, "worksheet", std::move(ws)}, position);
}

// The source is loaded first so its in-memory state can be cloned. The new part is stored empty at
// once, so a later unused_name call cannot pick the same name; its content is written at save,
// since the copy is marked changed.
Worksheet& Workbook::copy_sheet(std::string_view source, std::string_view new_name, std::optional<std::size_t> position) {
  Worksheet& src = sheet(source);
  _check_new_name(new_name, std::nullopt);
  const std::size_t src_index = *sheet_index(source);
  const std::string part = _parts.unused_name(folder_of(src.part_name()), "sheet", ".xml");
  _parts.put(part, std::string(), WORKSHEET_TYPE);
  std::unique_ptr<Worksheet> ws = SheetCopier(*this).copy(src, std::string(new_name), part);
  const std::string id = _parts.relationships(_workbook_part).add(relationship_type("worksheet"),
                                                                 relative_target(_workbook_part, part));
  // The <sheet> node is cloned so other attributes come along. name and sheetId are replaced,
  // state is dropped so the copy is visible, and every attribute ending in ":id" takes the new
  // relationship id whatever its prefix.
  std::unique_ptr<XmlNode> node = _slots[src_index].node->clone();
  node->set_attribute("name", new_name);
  node->set_attribute("sheetId", std::to_string(_next_sheet_id()));
  node->remove_attribute("state");
  bool set = false;
  for (XmlAttribute& a : node->attributes) {
    if (a.name.size() > 3 && a.name.substr(a.name.size() - 3) == ":id") {
      a.value = id;
      set = true;
    }
  }
  if (!set) throw Error("folha sem relação", _workbook_part);
  // Names local to the source follow the copy, pointing at it.
  const std::vector<DefinedName> names = defined_names();
  Worksheet& copy = _insert_slot(Slot{node.release(), part, "worksheet", std::move(ws)}, _slots.size());
  const std::size_t copy_index = _slots.size() - 1;
  for (DefinedName d : names) {
    if (d.local_sheet != src_index) continue;
    d.local_sheet = copy_index;
    d.formula = rename_sheet_in_formula(d.formula, src.name(), new_name);
    set_defined_name(d);
  }
  if (position) move_sheet(new_name, *position);
  return copy;
}

// _slot throws for an unknown name before sheet_index is dereferenced. Example: with 4 sheets,
// moving sheet 0 to position 2 gives the order {1,2,0,3}.
void Workbook::move_sheet(std::string_view name, std::size_t position) {
  const std::size_t from = *sheet_index(_slot(name).node->attribute_or("name", ""));
  const std::size_t to = std::min(position, _slots.size() - 1);
  if (from == to) return;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    if (i != from) order.push_back(i);
  }
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), from);
  _reorder_sheets(order);
}

// Any state attribute counts as hidden here, whatever its value. When a visible sheet exists, each
// workbook view whose activeTab is out of range or hidden is moved to the first visible sheet, and
// a firstSheet out of range is removed.
void Workbook::_select_first_visible() {
  std::size_t first = 0;
  while (first < _slots.size() && _slots[first].node->attribute("state")) ++first;
  if (first == _slots.size()) return;
  if (XmlNode* views = _workbook.root->child("bookViews")) {
    for (XmlNode* v : views->children_named("workbookView")) {
      const auto active = v->attribute_as<std::size_t>("activeTab").value_or(0);
      if (active >= _slots.size() || _slots[active].node->attribute("state")) {
        v->set_attribute("activeTab", std::to_string(first));
      }
      if (const auto f = v->attribute_as<std::size_t>("firstSheet"); f && *f >= _slots.size()) v->remove_attribute("firstSheet");
    }
  }
  // Loaded hidden sheets lose tabSelected. If no loaded visible sheet is still selected, the first
  // visible one is selected, but only when it is loaded; sheets not loaded are neither read nor
  // changed.
  bool any_selected = false;
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    Worksheet* ws = _slots[i].sheet.get();
    if (!ws) continue;
    const bool hidden = _slots[i].node->attribute("state") != nullptr;
    if (hidden && ws->view_attribute("tabSelected")) {
      if (XmlNode* view = ws->_first_view()) {
        view->remove_attribute("tabSelected");
        ws->_touch();
      }
    }
    if (!hidden && ws->view_attribute("tabSelected").value_or("0") == "1") any_selected = true;
  }
  if (!any_selected && _slots[first].sheet) _slots[first].sheet->set_view_attribute("tabSelected", "1");
  _workbook_dirty = true;
}

// Hiding is refused when no other sheet is visible; showing needs no check. Afterwards the active
// tab and the selection are repaired.
void Workbook::set_sheet_state(std::string_view name, SheetState state) {
  Slot& slot = _slot(name);
  if (state != SheetState::visible) {
    std::size_t visible = 0;
    for (const Slot& s : _slots) {
      if (&s != &slot && !s.node->attribute("state")) ++visible;
    }
    if (visible == 0) throw Error("não se pode esconder a única folha visível", _workbook_part);
  }
  if (state == SheetState::visible) {
    slot.node->remove_attribute("state");
  } else {
    slot.node->set_attribute("state", state == SheetState::hidden ? "hidden" : "veryHidden");
  }
  _select_first_visible();
  _workbook_dirty = true;
}

// The own-index exception lets a case-only rename pass. Formulas in every defined name and in
// every loaded sheet are rewritten from the old name to the new; sheets not loaded are left as
// they are.
void Workbook::rename_sheet(std::string_view name, std::string_view new_name) {
  Slot& slot = _slot(name);
  const std::string old = slot.node->attribute_or("name", "");
  _check_new_name(new_name, sheet_index(old));
  slot.node->set_attribute("name", new_name);
  if (slot.sheet) slot.sheet->_name = std::string(new_name);
  if (XmlNode* names = _names_node()) {
    for (XmlNode* d : names->children_named("definedName")) {
      const std::string text = d->text_content();
      const std::string renamed = rename_sheet_in_formula(text, old, new_name);
      if (renamed != text) d->set_text(renamed);
    }
  }
  for (Slot& s : _slots) {
    if (s.sheet) s.sheet->_rename_references(old, new_name);
  }
  _workbook_dirty = true;
  _titles_dirty = true;
}

// Highest shape block claimed by any part whose name ends in .vml, or 0 when none does; every such
// part is read whole on each call.
std::uint32_t Workbook::_last_vml_block() {
  std::uint32_t block = 0;
  for (const std::string& name : _parts.names()) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".vml") continue;
    for (std::uint32_t b : vml_blocks(_parts.read(name))) block = std::max(block, b);
  }
  return block;
}

// Breadth-first walk over internal relationships from the package root. A target that fails to
// resolve throws Error and is skipped, and parts missing from the store are not followed. The
// result comes from a std::set, so it is sorted, as the binary_search in delete_sheet needs.
std::vector<std::string> Workbook::_reachable() {
  std::set<std::string> seen;
  std::deque<std::string> queue{""};
  while (!queue.empty()) {
    const std::string part = queue.front();
    queue.pop_front();
    for (const Relationship& r : _parts.relationships(part).all()) {
      if (r.external) continue;
      try {
        const std::string target = resolve_target(part, r.target);
        if (_parts.exists(target) && seen.insert(target).second) queue.push_back(target);
      } catch (const Error&) {
      }
    }
  }
  return {seen.begin(), seen.end()};
}

// Refused when no other sheet is visible. The reachable set is taken before any change, so parts
// that only this sheet led to can be found afterwards and removed.
void Workbook::delete_sheet(std::string_view name) {
  Slot& slot = _slot(name);
  // The index is taken before the erase, since `slot` refers into _slots and is invalid once the
  // slot is erased.
  const std::size_t index = static_cast<std::size_t>(&slot - _slots.data());
  std::size_t visible = 0;
  for (const Slot& s : _slots) {
    if (&s != &slot && !s.node->attribute("state")) ++visible;
  }
  if (visible == 0) throw Error("não se pode apagar a única folha visível", _workbook_part);
  const std::string old = slot.node->attribute_or("name", "");
  const std::vector<std::string> before = _reachable();
  _parts.relationships(_workbook_part).remove(relationship_id_of(*slot.node));
  _sheets_node().remove(slot.node);
  const std::string part = slot.part;
  _slots.erase(_slots.begin() + static_cast<std::ptrdiff_t>(index));
  if (XmlNode* names = _names_node()) {
    for (XmlNode* d : names->children_named("definedName")) {
      const auto local = d->attribute_as<std::size_t>("localSheetId");
      // Names local to the deleted sheet go, and higher local positions shift down by one.
      // References to the sheet in other formulas are rewritten through rename_sheet_in_formula
      // with an empty new name.
      if (local && *local == index) {
        names->remove(d);
        continue;
      }
      if (local && *local > index) d->set_attribute("localSheetId", std::to_string(*local - 1));
      const std::string text = d->text_content();
      const std::string broken = rename_sheet_in_formula(text, old, "");
      if (broken != text) d->set_text(broken);
    }
    if (names->children_named("definedName").empty()) _workbook.root->remove(names);
  }
  if (XmlNode* views = _workbook.root->child("bookViews")) {
    for (XmlNode* v : views->children_named("workbookView")) {
      for (const char* attr : {"activeTab", "firstSheet"}) {
        // activeTab and firstSheet at or after the deleted position shift down by one, but 0 stays
        // 0. Deleting position 1 turns activeTab 3 into 2 and activeTab 1 into 0.
        if (const auto at = v->attribute_as<std::size_t>(attr); at && *at > 0 && *at >= index) {
          v->set_attribute(attr, std::to_string(*at - 1));
        }
      }
    }
  }
  _parts.remove(part);
  const std::vector<std::string> after = _reachable();
  // Parts reachable before but not after are removed, other than the sheet part already removed;
  // media still reached from another sheet survive.
  for (const std::string& p : before) {
    if (p != part && !std::binary_search(after.begin(), after.end(), p) && _parts.exists(p)) _parts.remove(p);
  }
  // The calculation chain is dropped whenever a sheet is deleted, and the active tab and selection
  // are repaired.
  _drop_calc_chain();
  _select_first_visible();
  _workbook_dirty = true;
  _titles_dirty = true;
}

// ---------------------------------------------------------------------------------------------
// docProps/app.xml: the titles of the parts list the sheet names.

void Workbook::_update_app_titles() {
  const Relationship* rel = _parts.relationships("").first_of_kind("extended-properties");
  if (!rel) return;
  const std::string part = resolve_target("", rel->target);
  if (!_parts.exists(part)) return;
  XmlDocument doc = parse_xml(_parts.read(part), part);
  XmlNode* pairs = doc.root->child("HeadingPairs");
  XmlNode* titles = doc.root->child("TitlesOfParts");
  if (!pairs || !titles) return;
  const auto vector_of = [](XmlNode* n) -> XmlNode* {
    for (XmlNode* c : n->child_elements()) {
      if (c->is(VT_NS, "vector")) return c;
    }
    return nullptr;
  };
  XmlNode* pair_vector = vector_of(pairs);
  XmlNode* title_vector = vector_of(titles);
  if (!pair_vector || !title_vector) return;
  std::vector<XmlNode*> variants, lpstrs;
  for (XmlNode* c : pair_vector->child_elements()) variants.push_back(c);
  for (XmlNode* c : title_vector->child_elements()) lpstrs.push_back(c);
  const std::map<std::string, std::vector<std::string>> now = _names_by_kind();
  bool changed = false;
  std::size_t offset = 0;
  // Example: pairs (Worksheets, 2) and (Named Ranges, 1) with titles [A, B, Print_Area] give
  // groups [A, B] and [Print_Area]; if [A, B] matches the worksheet names recorded and the sheets
  // are now [B, C], that group becomes [B, C].
  for (std::size_t v = 0; v + 1 < variants.size(); v += 2) {
    XmlNode* count_node = nullptr;
    // The count node is the variant's last child element.
    for (XmlNode* c : variants[v + 1]->child_elements()) count_node = c;
    if (!count_node) break;
    const std::size_t count = number_from<std::size_t>(parsing::trim(count_node->text_content())).value_or(0);
    // A count running past the titles stops the scan, leaving that group and later ones unchanged.
    if (offset + count > lpstrs.size()) break;
    std::vector<std::string> group;
    for (std::size_t i = 0; i < count; ++i) group.push_back(lpstrs[offset + i]->text_content());
    for (const auto& [kind, original] : _original_titles) {
      if (group != original) continue;
      const std::vector<std::string> current = now.count(kind) ? now.at(kind) : std::vector<std::string>{};
      std::size_t at = title_vector->index_of(lpstrs[offset]);
      // The group's first title is kept as a model, so new entries carry its element name and
      // attributes. `at` is taken before the removals, so insertion starts where the group stood.
      const std::unique_ptr<XmlNode> model = lpstrs[offset]->clone();
      for (std::size_t i = 0; i < count; ++i) title_vector->remove(lpstrs[offset + i]);
      for (const std::string& name : current) {
        auto node = model->clone();
        node->set_text(name);
        title_vector->insert(at++, std::move(node));
      }
      count_node->set_text(std::to_string(current.size()));
      changed = true;
      break;
    }
    offset += count;
  }
  if (!changed) return;
  // The vector's size attribute is reset to its element count, since a group may have grown or
  // shrunk.
  title_vector->set_attribute("size", std::to_string(title_vector->child_elements().size()));
  _parts.put(part, doc.serialize());
  // The snapshot moves to the current names, so a later update matches the titles just written.
  _original_titles = now;
  _titles_dirty = false;
}

}  // namespace ooxml
