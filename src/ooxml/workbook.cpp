/*
 * Opens an OOXML workbook package and saves it back. Opening follows the package's officeDocument
 * relationship to the workbook part and parses it. It then builds one Slot per <sheet> element,
 * holding the resolved part and the relationship kind. Worksheets are loaded at open, either whole
 * or, for names listed in a PartialSheets map, only up to their first unread row; shared strings
 * and styles are parsed once and cached. Edits set change flags on the objects and the
 * workbook-level _workbook_dirty, _formulas_dirty and _titles_dirty. save puts only the parts
 * whose objects changed, choosing a writer per sheet by how it was loaded, and then has PartStore
 * write the package.
 */
#include "ooxml/workbook.hpp"

#include <algorithm>

#include "ooxml/deflated_rows.hpp"
#include "ooxml/error.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/sheet_names.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

// Children of a workbook, in schema order.
const std::vector<std::string_view> WORKBOOK_ORDER = {
    "fileVersion",  "fileSharing",    "workbookPr",   "workbookProtection", "bookViews",
    "sheets",       "functionGroups", "externalReferences", "definedNames", "calcPr",
    "oleSize",      "customWorkbookViews", "pivotCaches", "smartTagPr",  "smartTagTypes",
    "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

// Strict-conformance namespace for relationship ids; relationship_id_of tries it only after the
// transitional R_NS attribute is absent.
constexpr std::string_view STRICT_R_NS = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Reads an OOXML boolean attribute: only "1" or "true" count as true, so a missing attribute
// (null) and any other text, such as "0" or "false", give false.
bool _true(const std::string* v) { return v && (*v == "1" || *v == "true"); }

// Wraps a writing function as a PartProducer. The returned lambda builds an XmlWriter over
// whatever sink it is later handed, runs the function, then flushes so buffered output reaches the
// sink before it returns. The function is moved into the closure, so the producer outlives the
// caller's frame.
PartProducer _producer(std::function<void(XmlWriter&)> write) {
  return [write = std::move(write)](const std::function<void(std::string_view)>& sink) {
    XmlWriter out(sink);
    write(out);
    out.flush();
  };
}

}  // namespace

// Gives the relationship id of an element such as <sheet> or <tablePart>, trying the transitional
// namespace first and then the strict one; an element with neither yields an empty string.
std::string relationship_id_of(const XmlNode& node) {
  if (const std::string* id = node.attribute_ns(R_NS, "id")) return *id;
  if (const std::string* id = node.attribute_ns(STRICT_R_NS, "id")) return *id;
  return {};
}

// Reads the archive with ZipReader::open; only the PartialSheets constructor uses
// ZipReader::on_disk, whose file the partial reads go back to.
Workbook::Workbook(const std::filesystem::path& path) : _parts(ZipReader::open(path)) { _open_workbook(); }

Workbook::Workbook(ZipReader source) : _parts(std::move(source)) { _open_workbook(); }

Workbook::Workbook(const std::filesystem::path& path, PartialSheets partial) : _parts(ZipReader::on_disk(path)) {
  _open_workbook(partial);
}

Workbook::~Workbook() = default;

// Checks the package step by step: content types, the root officeDocument relationship, the
// workbook part, then its <workbook> root. Each missing piece throws Error labelled with the
// package or part name. The date system comes from workbookPr/@date1904 before any sheet is
// listed.
void Workbook::_open_workbook(const PartialSheets& partial) {
  const std::string& label = _parts.source().label();
  if (!_parts.exists(CONTENT_TYPES_PART)) throw Error("pacote sem [Content_Types].xml: não é um livro OOXML", label);
  _parts.content_types();
  const Relationship* office = _parts.relationships("").first_of_kind("officeDocument");
  if (!office) throw Error("pacote sem parte de livro (falta a relação officeDocument)", label);
  // The root relationships belong to the empty source name, so the target is resolved against the
  // package root and becomes the part name used from here on.
  _workbook_part = resolve_target("", office->target);
  if (!_parts.exists(_workbook_part)) throw Error("parte do livro em falta no pacote", _workbook_part);
  _workbook = parse_xml(_parts.read(_workbook_part), _workbook_part);
  if (_workbook.root->local_name() != "workbook") throw Error("a parte do livro não tem <workbook>", _workbook_part);
  if (const XmlNode* pr = _workbook.root->child("workbookPr")) {
    if (_true(pr->attribute("date1904"))) _date_system = DateSystem::d1904;
  }
  Relationships& rels = _parts.relationships(_workbook_part);
  if (const XmlNode* sheets = _workbook.root->child("sheets")) {
    // Each <sheet> must name an existing relationship whose target part is present, or opening
    // fails. The slot keeps a raw pointer into _workbook's tree, and that node stays the source of
    // the sheet's name and state.
    for (XmlNode* node : sheets->children_named("sheet")) {
      const std::string id = relationship_id_of(*node);
      const Relationship* rel = rels.find(id);
      const std::string name = node->attribute_or("name", "");
      if (!rel) throw Error("folha \"" + name + "\" sem relação " + id, _workbook_part);
      // The kind is what relationship_kind gives for the type, the string later compared with
      // "worksheet"; the sheet pointer stays null until the sheet is loaded.
      Slot slot{node, resolve_target(_workbook_part, rel->target), std::string(relationship_kind(rel->type)), nullptr};
      if (!_parts.exists(slot.part)) throw Error("parte da folha \"" + name + "\" em falta", slot.part);
      _slots.push_back(std::move(slot));
    }
  }
  // A workbook without <sheets>, or with an empty one, is refused here, so the rest of the class
  // may rely on at least one slot.
  if (_slots.empty()) throw Error("livro sem folhas", _workbook_part);
  // External relationships are skipped because their targets are not package parts. If several
  // styles or sharedStrings relationships exist, the last one listed wins.
  for (const Relationship& r : rels.all()) {
    if (r.external) continue;
    if (relationship_kind(r.type) == "styles") _styles_part = resolve_target(_workbook_part, r.target);
    if (relationship_kind(r.type) == "sharedStrings") _shared_strings_part = resolve_target(_workbook_part, r.target);
  }
  // Snapshot of sheet names per kind; _update_app_titles finds the docProps title groups to
  // rewrite by matching them against this snapshot.
  _original_titles = _names_by_kind();
  // Both lazy getters are forced now, so the tables are parsed before any worksheet is read below.
  shared_strings();
  styles();
  // Only worksheet slots are loaded; chartsheets and other kinds keep a null sheet, and their
  // parts are copied as stored. A name in `partial` must match exactly, without the folding that
  // sheet_index applies.
  for (Slot& slot : _slots) {
    if (slot.kind != "worksheet") continue;
    const auto how = partial.find(slot.node->attribute_or("name", ""));
    if (how == partial.end()) {
      _load_sheet(slot);
      continue;
    }
    std::unique_ptr<Worksheet> ws(new Worksheet(*this, slot.node->attribute_or("name", ""), slot.part));
    // Only the PartialSheets constructor passes a non-empty map, and it opened the package with
    // ZipReader::on_disk, whose file this reads; the other constructors never reach this branch.
    detail::read_worksheet_in_part(*ws, *_parts.source().disk(), how->second);
    slot.sheet = std::move(ws);
  }
}

// Does nothing for a slot that already holds a sheet, so repeated sheet() calls keep earlier
// edits. The part is streamed to read_worksheet in chunks rather than read into one string.
void Workbook::_load_sheet(Slot& slot) {
  if (slot.sheet) return;
  std::unique_ptr<Worksheet> ws(new Worksheet(*this, slot.node->attribute_or("name", ""), slot.part));
  detail::read_worksheet(*ws, [&](const std::function<void(std::string_view)>& sink) {
    _parts.read_chunks(slot.part, sink);
  });
  slot.sheet = std::move(ws);
}

// The first call parses the sharedStrings part in chunks. A workbook with no such relationship, or
// one whose target is missing, gets an empty table, and save gives that table a new part once it
// changes.
SharedStrings& Workbook::shared_strings() {
  if (!_shared_strings) {
    if (!_shared_strings_part.empty() && _parts.exists(_shared_strings_part)) {
      _shared_strings = std::make_unique<SharedStrings>(SharedStrings::parse(
          [&](const std::function<void(std::string_view)>& sink) { _parts.read_chunks(_shared_strings_part, sink); },
          _shared_strings_part));
    } else {
      _shared_strings = std::make_unique<SharedStrings>();
    }
  }
  return *_shared_strings;
}

// Like shared_strings, but the part is read whole. A missing part yields a default Styles and sets
// _styles_created, which makes save write a styles part even if nothing edits it.
Styles& Workbook::styles() {
  if (!_styles) {
    if (!_styles_part.empty() && _parts.exists(_styles_part)) {
      _styles = std::make_unique<Styles>(Styles::parse(_parts.read(_styles_part), _styles_part));
    } else {
      _styles = std::make_unique<Styles>();
      _styles_created = true;
    }
  }
  return *_styles;
}

// ---------------------------------------------------------------------------------------------
// Sheets

std::vector<SheetInfo> Workbook::sheets() const {
  std::vector<SheetInfo> out;
  for (const Slot& slot : _slots) {
    SheetInfo info;
    info.name = slot.node->attribute_or("name", "");
    info.kind = slot.kind;
    info.part = slot.part;
    const std::string state = slot.node->attribute_or("state", "visible");
    // Any state text other than "hidden" or "veryHidden", including an absent attribute, reads as
    // visible.
    info.state = state == "hidden" ? SheetState::hidden : (state == "veryHidden" ? SheetState::very_hidden : SheetState::visible);
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<std::string> Workbook::sheet_names() const {
  std::vector<std::string> out;
  for (const Slot& slot : _slots) out.push_back(slot.node->attribute_or("name", ""));
  return out;
}

// The exact pass runs over every sheet before the folded pass, so an exact match wins over an
// earlier sheet that matches only once folded.
std::optional<std::size_t> Workbook::sheet_index(std::string_view name) const {
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    if (_slots[i].node->attribute_or("name", "") == name) return i;
  }
  const std::string folded = fold_sheet_name(name);
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    if (fold_sheet_name(_slots[i].node->attribute_or("name", "")) == folded) return i;
  }
  return std::nullopt;
}

// Throws rather than returning null, so every operation taking a name fails the same way for an
// unknown sheet.
Workbook::Slot& Workbook::_slot(std::string_view name) {
  const std::optional<std::size_t> i = sheet_index(name);
  if (!i) throw Error("folha \"" + std::string(name) + "\" não existe", _workbook_part);
  return _slots[*i];
}

Worksheet& Workbook::sheet(std::string_view name) {
  Slot& slot = _slot(name);
  // Chartsheets, dialog sheets and macro sheets have no Worksheet object and are refused here.
  if (slot.kind != "worksheet") {
    throw Error("\"" + std::string(name) + "\" não é uma folha de cálculo (" + slot.kind + ")", _workbook_part);
  }
  _load_sheet(slot);
  return *slot.sheet;
}

// Goes through the sheet's current name, so it gets the same kind check and lazy load as sheet().
Worksheet& Workbook::sheet_at(std::size_t index) {
  if (index >= _slots.size()) throw Error("folha " + std::to_string(index) + " não existe", _workbook_part);
  return sheet(_slots[index].node->attribute_or("name", ""));
}

// Dereferenced unchecked: _open_workbook refuses a workbook without sheets, so <sheets> exists
// while the object lives.
XmlNode& Workbook::_sheets_node() const { return *_workbook.root->child("sheets"); }

// May be null: definedNames is optional, and delete_sheet removes the element once it has no names
// left.
XmlNode* Workbook::_names_node() const { return _workbook.root->child("definedNames"); }

// ---------------------------------------------------------------------------------------------
// Names

std::vector<DefinedName> Workbook::defined_names() const {
  // The formula is the element's whole text content; the name is sheet-local only when
  // localSheetId is read as a number by attribute_as.
  std::vector<DefinedName> out;
  const XmlNode* names = _names_node();
  if (!names) return out;
  for (const XmlNode* n : names->children_named("definedName")) {
    DefinedName d;
    d.name = n->attribute_or("name", "");
    d.formula = n->text_content();
    if (const auto local = n->attribute_as<std::size_t>("localSheetId")) d.local_sheet = *local;
    d.hidden = _true(n->attribute("hidden"));
    d.comment = n->attribute_or("comment", "");
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

// Matches the folded name within one scope. A local lookup needs localSheetId to equal the
// position written in decimal, so the text "01" never matches position 1; a workbook-wide lookup
// needs the attribute absent.
XmlNode* _find_name(XmlNode* names, std::string_view name, std::optional<std::size_t> local) {
  if (!names) return nullptr;
  const std::string folded = fold_sheet_name(name);
  for (XmlNode* n : names->children_named("definedName")) {
    const std::string* l = n->attribute("localSheetId");
    const bool same_scope = local ? (l && *l == std::to_string(*local)) : l == nullptr;
    if (same_scope && fold_sheet_name(n->attribute_or("name", "")) == folded) return n;
  }
  return nullptr;
}

}  // namespace

// Both names are folded, and the scopes must be equal, so the same name in another scope is a
// different defined name.
std::optional<DefinedName> Workbook::defined_name(std::string_view name, std::optional<std::size_t> local) const {
  for (DefinedName& d : defined_names()) {
    if (d.local_sheet == local && fold_sheet_name(d.name) == fold_sheet_name(name)) return d;
  }
  return std::nullopt;
}

// Replaces the name in the same scope or appends a new one; a newly created <definedNames> is
// placed by WORKBOOK_ORDER. Only a new node receives d.name, so a replaced name keeps the spelling
// it already had.
void Workbook::set_defined_name(const DefinedName& d) {
  if (d.name.empty()) throw Error("nome definido vazio", _workbook_part);
  if (d.local_sheet && *d.local_sheet >= _slots.size()) throw Error("nome local a uma folha inexistente", _workbook_part);
  XmlNode* names = _workbook.root->ensure_child("definedNames", WORKBOOK_ORDER);
  XmlNode* node = _find_name(names, d.name, d.local_sheet);
  if (!node) {
    auto fresh = names->make("definedName");
    fresh->attributes.push_back({"name", d.name});
    node = names->append(std::move(fresh));
  }
  // An empty comment leaves any existing comment in place. A workbook-wide d never needs
  // localSheetId removed, since _find_name matched only a node without it.
  if (!d.comment.empty()) node->set_attribute("comment", d.comment);
  if (d.local_sheet) node->set_attribute("localSheetId", std::to_string(*d.local_sheet));
  if (d.hidden) {
    node->set_attribute("hidden", "1");
  } else {
    node->remove_attribute("hidden");
  }
  node->set_text(d.formula);
  _workbook_dirty = true;
}

// ---------------------------------------------------------------------------------------------
// Settings

std::optional<std::uint32_t> Workbook::calc_id() const {
  const XmlNode* calc = _workbook.root->child("calcPr");
  if (!calc) return std::nullopt;
  return calc->attribute_as<std::uint32_t>("calcId");
}

// Creates calcPr at its schema place if absent; the workbook part is then rewritten at save.
void Workbook::set_calc_id(std::uint32_t id) {
  _workbook.root->ensure_child("calcPr", WORKBOOK_ORDER)->set_attribute("calcId", std::to_string(id));
  _workbook_dirty = true;
}

// Loops because first_of_kind is asked again after each removal, until no calcChain relationship
// is left. The part and id are copied out before rels.remove, so nothing reads r after its
// relationship is gone.
void Workbook::_drop_calc_chain() {
  Relationships& rels = _parts.relationships(_workbook_part);
  while (const Relationship* r = rels.first_of_kind("calcChain")) {
    const std::string part = resolve_target(_workbook_part, r->target);
    const std::string id = r->id;
    rels.remove(id);
    if (_parts.exists(part)) _parts.remove(part);
  }
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {
// Rows (or shared strings) past which a rewritten part is deflated at the fast level.
constexpr std::size_t LINHAS_DE_FOLHA_GRANDE = 20'000;
}  // namespace

// Each loaded, changed sheet gets the first matching writer: partially read, deflated rows,
// attached row store, or the plain in-memory writer. Sheets never loaded or unchanged are not put,
// so their stored bytes are kept. The last put argument is the deflate level, 1 for the fast one
// and 0 leaving the part's old size to decide.
void Workbook::save(const std::filesystem::path& path) {
  for (Slot& slot : _slots) {
    if (!slot.sheet || !slot.sheet->changed()) continue;
    Worksheet* ws = slot.sheet.get();
    if (ws->_unread) {
      // Its unread rows follow the head as the file holds them, at the fast level of big sheets.
      ws->_prepare_partial_save();
      const ZipFile* file = _parts.source().disk();
      _parts.put(slot.part, _producer([ws, file](XmlWriter& out) { detail::write_with_unread_rest(*ws, *file, out); }),
                 {}, 1);
      continue;
    }
    ws->_prepare_save();
    if (ws->_deflated_rows) {
      ws->_prepare_deflated_save();
      // Formulas among the written rows set _formulas_dirty, which below drops the calculation
      // chain and asks for a full recalculation.
      if (ws->_deflated_rows->has_formulas()) _formulas_changed();
      _parts.put_written(slot.part, [ws](ZipWriter& out) { detail::write_with_deflated_rows(*ws, out); }, {}, 1);
      continue;
    }
    if (const RowStore* store = ws->attached_rows()) {
      // A big sheet: its rows go from the store straight into the entry, at the fast level.
      ws->_prepare_streamed_save();
      if (store->has_formulas()) _formulas_changed();
      _parts.put(slot.part, _producer([ws](XmlWriter& out) { detail::write_streamed(*ws, out); }), {}, 1);
      continue;
    }
    // A sheet that grew from a small template part to many rows goes at the fast level too: the
    // part's old size would choose the slow one.
    _parts.put(slot.part, _producer([ws](XmlWriter& out) { ws->write(out); }), {},
               ws->_rows.size() > LINHAS_DE_FOLHA_GRANDE ? 1 : 0);
  }
  Relationships& rels = _parts.relationships(_workbook_part);
  if (_shared_strings && _shared_strings->changed()) {
    // A new part takes the name sharedStrings.xml beside the workbook part when it is free, and
    // otherwise the name unused_name chose. For example, workbook xl/workbook.xml gives
    // xl/sharedStrings.xml.
    if (_shared_strings_part.empty()) {
      _shared_strings_part = _parts.unused_name(folder_of(_workbook_part), "sharedStrings", ".xml");
      const std::string plain = folder_of(_workbook_part) + "/sharedStrings.xml";
      if (!_parts.exists(plain)) _shared_strings_part = plain;
      rels.add(relationship_type("sharedStrings"), relative_target(_workbook_part, _shared_strings_part));
    }
    SharedStrings* sst = _shared_strings.get();
    // More than 20,000 strings switches to the fast level, as more than 20,000 rows does for
    // sheets.
    _parts.put(_shared_strings_part, _producer([sst](XmlWriter& out) { sst->write(out); }), SHARED_STRINGS_TYPE,
               sst->size() > LINHAS_DE_FOLHA_GRANDE ? 1 : 0);
  }
  if (_styles && (_styles->changed() || _styles_created)) {
    if (_styles_part.empty()) {
      _styles_part = folder_of(_workbook_part) + "/styles.xml";
      rels.add(relationship_type("styles"), relative_target(_workbook_part, _styles_part));
    }
    _parts.put(_styles_part, _styles->serialize(), STYLES_TYPE);
  }
  // A formula change makes the stored calculation chain stale, so it is removed, and
  // fullCalcOnLoad makes the application recalculate on open.
  if (_formulas_dirty) {
    _drop_calc_chain();
    _workbook.root->ensure_child("calcPr", WORKBOOK_ORDER)->set_attribute("fullCalcOnLoad", "1");
    _workbook_dirty = true;
  }
  // Titles are handled and the workbook part is put last, after every step above that can set
  // _workbook_dirty, so the saved workbook part reflects them all.
  if (_titles_dirty) _update_app_titles();
  if (_workbook_dirty) _parts.put(_workbook_part, _workbook.serialize());
  _parts.save(path);
}

}  // namespace ooxml
