/*
 * Wraps the parsed [Content_Types].xml tree. Lookups scan Override elements by part name and
 * Default elements by extension, comparing both without regard to ASCII case. Edits change the
 * same tree and set `_changed`, so a caller can skip rewriting an untouched part. Callers pass
 * part names without the leading slash, and one is added here before they are compared or stored.
 */
#include "ooxml/content_types.hpp"

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// Only A to Z are folded, so "XML" equals "xml", while every other byte must match exactly.
bool _iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// "xl/workbook.xml" becomes "/xl/workbook.xml", the form PartName holds.
std::string _slashed(std::string_view part) {
  std::string name(1, '/');
  name.append(part);
  return name;
}

}  // namespace

ContentTypes ContentTypes::parse(std::string_view bytes) {
  ContentTypes types;
  types._doc = parse_xml(bytes, std::string(CONTENT_TYPES_PART));
  // The local name is compared, so a prefixed root element passes as well.
  if (types._doc.root->local_name() != "Types") {
    throw Error("parte de tipos de conteúdo sem <Types>", std::string(CONTENT_TYPES_PART));
  }
  return types;
}

// The first matching Override is returned when the part is listed more than once.
XmlNode* ContentTypes::_override(std::string_view part) const {
  const std::string name = _slashed(part);
  for (XmlNode* node : _doc.root->children_named("Override")) {
    if (_iequals(node->attribute_or("PartName", ""), name)) return node;
  }
  return nullptr;
}

// An override wins over a default. Otherwise the text after the last dot is the extension, so
// "xl/media/image1.PNG" matches a Default for "png"; a name with no dot gets nullopt.
std::optional<std::string> ContentTypes::of(std::string_view part) const {
  if (const XmlNode* node = _override(part)) return node->attribute_or("ContentType", "");
  const std::size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = part.substr(dot + 1);
  for (const XmlNode* node : _doc.root->children_named("Default")) {
    if (_iequals(node->attribute_or("Extension", ""), ext)) return node->attribute_or("ContentType", "");
  }
  return std::nullopt;
}

void ContentTypes::set_override(std::string_view part, std::string_view type) {
  // The flag is set even when the override already holds the same type.
  _changed = true;
  if (XmlNode* node = _override(part)) {
    node->set_attribute("ContentType", type);
    return;
  }
  auto node = _doc.root->make("Override");
  node->attributes.push_back({"PartName", _slashed(part)});
  node->attributes.push_back({"ContentType", std::string(type)});
  _doc.root->append(std::move(node));
}

bool ContentTypes::remove_override(std::string_view part) {
  XmlNode* node = _override(part);
  if (!node) return false;
  _doc.root->remove(node);
  _changed = true;
  return true;
}

// An existing default for the extension is kept, even when its type differs from `type`.
void ContentTypes::ensure_default(std::string_view extension, std::string_view type) {
  for (const XmlNode* node : _doc.root->children_named("Default")) {
    if (_iequals(node->attribute_or("Extension", ""), extension)) return;
  }
  auto node = _doc.root->make("Default");
  node->attributes.push_back({"Extension", std::string(extension)});
  node->attributes.push_back({"ContentType", std::string(type)});
  // Defaults come before overrides, as the application writes them.
  std::size_t at = 0;
  // `at` ends just past the last Default, or at 0 when there is none.
  for (std::size_t i = 0; i < _doc.root->children.size(); ++i) {
    if (_doc.root->children[i]->local_name() == "Default") at = i + 1;
  }
  _doc.root->insert(at, std::move(node));
  _changed = true;
}

}  // namespace ooxml
