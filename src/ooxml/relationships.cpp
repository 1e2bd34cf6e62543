/*
 * Reads, edits and writes relationship parts, and does the part-name arithmetic their targets
 * need. A Relationships object keeps two things in step: the parsed XML document and a list of
 * Relationship values. add_with_id and remove change both and set _changed, while serialize writes
 * only the XML, so elements the list skips still survive a save. resolve_target turns a target
 * into a package-relative part name and rejects targets that climb above the root. relative_target
 * goes the other way, and rels_part_name and folder_of derive names from a part's path.
 */
#include "ooxml/relationships.hpp"

#include <algorithm>

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// Splits on every '/' and keeps empty segments: "a//b" gives "a", "", "b", "a/" gives "a", "", and
// "" gives one empty segment. The `<=` in the loop condition is what yields the trailing empty
// segment.
std::vector<std::string> _segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    out.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Value of one hex digit in either case, or -1 for any other character.
int _hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Part names are URIs: %XX stands for a byte of the zip entry name.
std::string _percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a complete escape decodes: "%2F" becomes the byte 0x2F, while "%zz" or a "%4" at the
    // end stays literal. Decoding runs before _segments in resolve_target, so a decoded slash also
    // splits segments.
    if (s[i] == '%' && i + 2 < s.size() && _hex(s[i + 1]) >= 0 && _hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(_hex(s[i + 1]) * 16 + _hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

// Text after the last '/', or the whole type when it has no slash.
std::string_view relationship_kind(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string relationship_type(std::string_view kind) {
  // Core properties sit in the package namespace rather than R_NS, so they are special-cased. Any
  // other kind is appended to R_NS: "worksheet" gives R_NS + "/worksheet".
  if (kind == "core-properties") {
    return "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
  }
  return std::string(R_NS) + "/" + std::string(kind);
}

Relationships::Relationships() {
  _doc.root = XmlNode::element("Relationships", std::string(PACKAGE_RELS_NS));
  // The default namespace is also written as an explicit xmlns attribute so that the serialised
  // root declares it.
  _doc.root->attributes.push_back({"xmlns", std::string(PACKAGE_RELS_NS)});
}

// Only Relationship children enter the list; other children stay in _doc and are written back
// unchanged. A missing attribute becomes "", and only the exact TargetMode "External" marks a
// relationship as external.
Relationships Relationships::parse(std::string_view bytes, const std::string& part) {
  Relationships rels;
  rels._doc = parse_xml(bytes, part);
  if (rels._doc.root->local_name() != "Relationships") {
    throw Error("parte de relações sem <Relationships>", part);
  }
  for (const XmlNode* node : rels._doc.root->child_elements()) {
    if (node->local_name() != "Relationship") continue;
    Relationship r;
    r.id = node->attribute_or("Id", "");
    r.type = node->attribute_or("Type", "");
    r.target = node->attribute_or("Target", "");
    r.external = node->attribute_or("TargetMode", "") == "External";
    rels._list.push_back(std::move(r));
  }
  return rels;
}

const Relationship* Relationships::find(std::string_view id) const {
  for (const Relationship& r : _list) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const Relationship* Relationships::first_of_kind(std::string_view kind) const {
  for (const Relationship& r : _list) {
    if (relationship_kind(r.type) == kind) return &r;
  }
  return nullptr;
}

// Looks the id up in the XML rather than in _list, so remove detaches the element that is actually
// serialised.
XmlNode* Relationships::_node_of(std::string_view id) const {
  for (XmlNode* node : _doc.root->child_elements()) {
    if (node->local_name() == "Relationship" && node->attribute_or("Id", "") == id) return node;
  }
  return nullptr;
}

// The id is used as given, with no check against existing ids. TargetMode is written only for
// external targets, matching how parse reads it.
void Relationships::add_with_id(const Relationship& rel) {
  auto node = _doc.root->make("Relationship");
  node->attributes.push_back({"Id", rel.id});
  node->attributes.push_back({"Type", rel.type});
  node->attributes.push_back({"Target", rel.target});
  if (rel.external) node->attributes.push_back({"TargetMode", "External"});
  _doc.root->append(std::move(node));
  _list.push_back(rel);
  _changed = true;
}

std::string Relationships::add(std::string_view type, std::string_view target, bool external) {
  // Tries ids from the count plus one upward until one is free. With rId1 and rId3 present, the
  // size is 2, so rId3 is tried, found taken, and rId4 is returned.
  std::size_t n = _list.size() + 1;
  std::string id;
  do {
    id = "rId" + std::to_string(n++);
  } while (find(id));
  add_with_id({id, std::string(type), std::string(target), external});
  return id;
}

bool Relationships::remove(std::string_view id) {
  XmlNode* node = _node_of(id);
  // When the id is unknown, both the XML and the list stay untouched and _changed is not set.
  if (!node) return false;
  _doc.root->remove(node);
  // Erases every list entry with this id, not only the first.
  _list.erase(std::remove_if(_list.begin(), _list.end(), [&](const Relationship& r) { return r.id == id; }),
              _list.end());
  _changed = true;
  return true;
}

std::string Relationships::serialize() const { return _doc.serialize(); }

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The package's own name "" gives
// "_rels/.rels".
std::string rels_part_name(std::string_view part) {
  const std::string folder = folder_of(part);
  const std::string_view file = part.substr(folder.empty() ? 0 : folder.size() + 1);
  return (folder.empty() ? std::string() : folder + "/") + "_rels/" + std::string(file) + ".rels";
}

std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::string path;
  // A leading '/' is relative to the package root; any other target is taken from the source
  // part's folder. For source "xl/worksheets/sheet1.xml" and target "../drawings/d1.xml", the path
  // is "xl/worksheets/../drawings/d1.xml", which normalises to "xl/drawings/d1.xml".
  if (!target.empty() && target.front() == '/') {
    path = std::string(target.substr(1));
  } else {
    const std::string folder = folder_of(source_part);
    path = folder.empty() ? std::string(target) : folder + "/" + std::string(target);
  }
  // A query or fragment is not part of the part name and is cut before decoding.
  const std::size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  std::vector<std::string> out;
  for (std::string& seg : _segments(_percent_decoded(path))) {
    // Empty and "." segments are dropped, so "a//./b" becomes "a/b".
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." with no segment left to pop would climb above the package root.
      if (out.empty()) {
        throw Error("relação com destino fora do pacote: " + std::string(target), std::string(source_part));
      }
      out.pop_back();
      continue;
    }
    out.push_back(std::move(seg));
  }
  // Targets such as "", "." or "/" leave no segments and name no part.
  if (out.empty()) throw Error("relação sem destino", std::string(source_part));
  std::string joined;
  for (const std::string& seg : out) {
    if (!joined.empty()) joined.push_back('/');
    joined += seg;
  }
  return joined;
}

std::string relative_target(std::string_view source_part, std::string_view part) {
  // Builds the inverse of resolve_target. From "xl/worksheets/sheet1.xml" to "xl/drawings/d1.xml",
  // from is [xl, worksheets] and to is [xl, drawings, d1.xml]. One segment is common, leaving one
  // "../", so the result is "../drawings/d1.xml".
  const std::vector<std::string> from = _segments(folder_of(source_part));
  const std::vector<std::string> to = _segments(part);
  std::size_t common = 0;
  // A root-level source has folder "", which _segments turns into one empty segment; the flag
  // stops that segment from producing a "../", so the whole part path is returned.
  const bool root = folder_of(source_part).empty();
  if (!root) {
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  }
  std::string out;
  if (!root) {
    for (std::size_t i = common; i < from.size(); ++i) out += "../";
  }
  for (std::size_t i = common; i < to.size(); ++i) {
    out += to[i];
    if (i + 1 < to.size()) out.push_back('/');
  }
  return out;
}

}  // namespace ooxml
