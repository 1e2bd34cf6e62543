#pragma once

// [Content_Types].xml: the content type of every part, by extension or by part name.

#include <optional>
#include <string>
#include <string_view>

#include "ooxml/xml.hpp"

namespace ooxml {

// Name of the content-types part.
inline constexpr std::string_view CONTENT_TYPES_PART = "[Content_Types].xml";

// The content types of a package, editable; serialised keeping whatever it does not manage.
class ContentTypes {
 public:
  // Parses the part; throws Error when it is not a content-types part.
  static ContentTypes parse(std::string_view bytes);

  // Content type of a part (name without leading "/"), by override then by extension.
  std::optional<std::string> of(std::string_view part) const;
  // Sets the override of a part.
  void set_override(std::string_view part, std::string_view type);
  // Removes the override of a part; whether there was one.
  bool remove_override(std::string_view part);
  // Adds a default for an extension when there is none.
  void ensure_default(std::string_view extension, std::string_view type);
  // Whether anything changed since parsed.
  bool changed() const noexcept { return _changed; }
  // The part's bytes.
  std::string serialize() const { return _doc.serialize(); }

 private:
  XmlNode* _override(std::string_view part) const;
  XmlDocument _doc;
  bool _changed = false;
};

}  // namespace ooxml
