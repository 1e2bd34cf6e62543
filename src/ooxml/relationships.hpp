#pragma once

// Relationship parts (.rels) and the part-name arithmetic their targets need.

#include <string>
#include <string_view>
#include <vector>

#include "ooxml/xml.hpp"

namespace ooxml {

// Namespace of relationship ids in parts (r:id).
inline constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Namespace of .rels parts.
inline constexpr std::string_view PACKAGE_RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// One relationship of a part.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

// The last segment of a relationship type ("worksheet", "image", "officeDocument"...).
std::string_view relationship_kind(std::string_view type);
// The full type of a relationship kind in the transitional namespace.
std::string relationship_type(std::string_view kind);

// The relationships of one part, editable; serialised keeping whatever it does not manage.
class Relationships {
 public:
  Relationships();
  // Parses a .rels part; `part` names it in errors.
  static Relationships parse(std::string_view bytes, const std::string& part);

  // Every relationship, in document order.
  const std::vector<Relationship>& all() const noexcept { return _list; }
  // The relationship with id `id`, or nullptr.
  const Relationship* find(std::string_view id) const;
  // The first relationship of kind `kind` (see relationship_kind), or nullptr.
  const Relationship* first_of_kind(std::string_view kind) const;
  // Adds a relationship under a fresh id; returns the id.
  std::string add(std::string_view type, std::string_view target, bool external = false);
  // Adds a relationship under the given id (for copies that must keep their ids).
  void add_with_id(const Relationship& rel);
  // Removes a relationship; whether it was there.
  bool remove(std::string_view id);
  // Whether the relationships changed since parsed.
  bool changed() const noexcept { return _changed; }
  // The part's bytes.
  std::string serialize() const;

 private:
  XmlNode* _node_of(std::string_view id) const;
  XmlDocument _doc;
  std::vector<Relationship> _list;
  bool _changed = false;
};

// The relationship id an element carries (r:id, in either relationships namespace), or "".
std::string relationship_id_of(const XmlNode& node);

// The .rels part holding the relationships of `part` ("" for the package's own).
std::string rels_part_name(std::string_view part);
// The folder of a part ("xl/worksheets" for "xl/worksheets/sheet1.xml").
std::string folder_of(std::string_view part);
// The part a relationship target of `source_part` names; throws Error when it leaves the package.
std::string resolve_target(std::string_view source_part, std::string_view target);
// The relative target from `source_part` to `part` ("../drawings/drawing1.xml").
std::string relative_target(std::string_view source_part, std::string_view part);

}  // namespace ooxml
