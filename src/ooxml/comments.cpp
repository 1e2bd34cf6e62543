// Notes (legacy comments) of a worksheet, and the shapes of the legacy drawing that show them.

#include <algorithm>

#include "ooxml/error.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/vml.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

// Content type given to a comments part that set_note creates.
constexpr std::string_view COMMENTS_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";

// Writes the children of a <text> element without the wrapper, keeping the note's runs and
// formatting markup as the file has them.
std::string _markup_of(const XmlNode& text) {
  XmlWriter out;
  for (const auto& c : text.children) c->write(out);
  return std::move(out.buffer());
}

// Skeleton with empty authors and commentList, so that set_note can parse and fill a new part
// exactly like an existing one.
std::string _empty_comments() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<comments xmlns=\"" + std::string(MAIN_NS) +
         "\"><authors/><commentList/></comments>";
}

}  // namespace

// Comments whose ref does not parse are skipped; the rest come back in the order the part lists
// them.
std::vector<Note> Worksheet::notes() const {
  std::vector<Note> out;
  const std::string part = _related_part("comments");
  if (part.empty() || !_book->parts().exists(part)) return out;
  const XmlDocument doc = parse_xml(_book->parts().read(part), part);
  std::vector<std::string> authors;
  if (const XmlNode* list = doc.root->child("authors")) {
    for (const XmlNode* a : list->children_named("author")) authors.push_back(a->text_content());
  }
  const XmlNode* list = doc.root->child("commentList");
  if (!list) return out;
  for (const XmlNode* c : list->children_named("comment")) {
    const std::optional<CellRef> ref = parse_cell_ref(c->attribute_or("ref", ""));
    if (!ref) continue;
    Note note;
    note.cell = *ref;
    // A missing authorId counts as author 0; an index past the author list leaves the note's
    // author as it was default-constructed.
    const std::size_t author = c->attribute_as<std::size_t>("authorId").value_or(0);
    if (author < authors.size()) note.author = decode_xstring(authors[author]);
    if (const XmlNode* text = c->child("text")) {
      note.markup = _markup_of(*text);
      // The plain text is taken from the markup, so it drops run formatting.
      note.text = decode_xstring(markup_plain_text(note.markup));
    }
    out.push_back(std::move(note));
  }
  return out;
}

// Every call parses the whole comments part again through notes().
std::optional<Note> Worksheet::note(const CellRef& cell) const {
  for (Note& n : notes()) {
    if (n.cell == cell) return n;
  }
  return std::nullopt;
}

void Worksheet::set_note(const CellRef& cell, std::string_view author, std::string_view text) {
  PartStore& parts = _book->parts();
  std::string part = _related_part("comments");
  if (part.empty() || !parts.exists(part)) {
    // The new part goes two folder levels above the sheet part, under a name not yet used.
    part = parts.unused_name(folder_of(folder_of(_part)), "comments", ".xml");
    parts.put(part, _empty_comments(), COMMENTS_TYPE);
    _link_part("", "comments", part);
  }
  XmlDocument doc = parse_xml(parts.read(part), part);
  XmlNode& root = *doc.root;
  XmlNode* authors = root.child("authors");
  // Authors go first, ahead of commentList.
  if (!authors) authors = root.insert(0, root.make("authors"));
  const std::string encoded_author = encode_xstring(author);
  std::size_t author_id = 0;
  // The author is matched by encoded text, so the same name reuses its index; when none matches,
  // the new author is appended at index `known.size()`.
  const std::vector<XmlNode*> known = authors->children_named("author");
  while (author_id < known.size() && known[author_id]->text_content() != encoded_author) ++author_id;
  if (author_id == known.size()) {
    auto a = authors->make("author");
    a->set_text(encoded_author);
    authors->append(std::move(a));
  }
  XmlNode* list = root.child("commentList");
  if (!list) list = root.insert(root.index_of(authors) + 1, root.make("commentList"));
  XmlNode* comment = nullptr;
  // Keeps comments in cell order: CellRef compares row first, then column, so B3 goes before C3
  // and A4. Elements other than comments are skipped, and when no later comment exists the
  // insertion point stays at the end.
  std::size_t insert_at = list->children.size();
  for (std::size_t i = 0; i < list->children.size(); ++i) {
    XmlNode* c = list->children[i].get();
    if (!c->is(list->ns, "comment")) continue;
    const std::optional<CellRef> ref = parse_cell_ref(c->attribute_or("ref", ""));
    if (ref && *ref == cell) {
      comment = c;
      break;
    }
    if (ref && *ref > cell && insert_at == list->children.size()) insert_at = i;
  }
  if (!comment) {
    auto fresh = list->make("comment");
    fresh->attributes.push_back({"ref", cell.to_string()});
    // The placeholder authorId is overwritten just below.
    fresh->attributes.push_back({"authorId", "0"});
    comment = list->insert(insert_at, std::move(fresh));
  }
  comment->set_attribute("authorId", std::to_string(author_id));
  // The whole body is replaced, so any earlier formatted runs become a single plain <t>.
  comment->children.clear();
  auto body = comment->make("text");
  auto t = body->make("t");
  const std::string encoded = encode_xstring(text);
  if (needs_space_preserve(encoded)) t->attributes.push_back({"xml:space", "preserve"});
  t->set_text(encoded);
  body->append(std::move(t));
  comment->append(std::move(body));
  parts.put(part, doc.serialize());

  std::string vml_part = _vml_part();
  if (vml_part.empty() || !parts.exists(vml_part)) {
    vml_part = parts.unused_name(folder_of(folder_of(_part)) + "/drawings", "vmlDrawing", ".vml");
    parts.content_types().ensure_default("vml", VML_TYPE);
    parts.put(vml_part, empty_vml(_book->_last_vml_block() + 1));
    _link_part("legacyDrawing", "vmlDrawing", vml_part);
  }
  std::string vml = parts.read(vml_part);
  // The drawing counts rows and columns from 0. Each of the cell's shapes is a byte range, and
  // they are erased from the last one so that earlier offsets stay valid.
  const auto old = vml_note_shapes(vml, cell.row - 1, cell.column - 1);
  for (auto it = old.rbegin(); it != old.rend(); ++it) vml.erase(it->first, it->second - it->first);
  vml = vml_with_note(std::move(vml), cell.row, cell.column);
  parts.put(vml_part, std::move(vml));
  _touch();
}

// Returns false when there is no comments part or no comment for the cell. Removing the last
// comment deletes the part and every comments relationship of the sheet. When no shape is left in
// the drawing, its legacyDrawing element, relationship and part go as well.
bool Worksheet::remove_note(const CellRef& cell) {
  PartStore& parts = _book->parts();
  const std::string part = _related_part("comments");
  if (part.empty() || !parts.exists(part)) return false;
  XmlDocument doc = parse_xml(parts.read(part), part);
  XmlNode* list = doc.root->child("commentList");
  XmlNode* found = nullptr;
  if (list) {
    for (XmlNode* c : list->children_named("comment")) {
      // Without a break the last matching comment is found, so only that one is removed when a
      // cell has several.
      if (parse_cell_ref(c->attribute_or("ref", "")) == cell) found = c;
    }
  }
  if (!found) return false;
  list->remove(found);
  Relationships& rels = parts.relationships(_part);
  if (list->children_named("comment").empty()) {
    // Iterates over a copy because rels.remove changes the list.
    for (const Relationship& r : std::vector<Relationship>(rels.all())) {
      if (relationship_kind(r.type) == "comments") rels.remove(r.id);
    }
    parts.remove(part);
  } else {
    parts.put(part, doc.serialize());
  }
  const std::string vml_part = _vml_part();
  if (!vml_part.empty() && parts.exists(vml_part)) {
    std::string vml = parts.read(vml_part);
    const auto old = vml_note_shapes(vml, cell.row - 1, cell.column - 1);
    for (auto it = old.rbegin(); it != old.rend(); ++it) vml.erase(it->first, it->second - it->first);
    if (!vml_has_shapes(vml)) {
      // No shape left: the legacy drawing goes with its relationship.
      if (XmlNode* legacy = _root().child("legacyDrawing")) {
        rels.remove(relationship_id_of(*legacy));
        _root().remove(legacy);
      }
      parts.remove(vml_part);
    } else {
      parts.put(vml_part, std::move(vml));
    }
  }
  _touch();
  return true;
}

}  // namespace ooxml
