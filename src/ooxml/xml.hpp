#pragma once

// A small element tree for the parts the library edits, and the SAX driver that reads every part
// (the shared push parser and its policy: no DTD, no entity substitution, no network).

#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/text.hpp"
#include "parsing/xml_push.hpp"

namespace ooxml {

class XmlWriter;

// Namespace of SpreadsheetML (transitional).
inline constexpr std::string_view MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Namespace of the application's revision attributes (prefix "xr"), used in worksheet extensions.
inline constexpr std::string_view XR_NS = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";

// Hands a part's bytes, a block at a time, to the sink it is given.
using PartReader = std::function<void(const std::function<void(std::string_view)>& sink)>;

// The whole text as a whole number or a double, or nullopt (no blanks, nothing after, no overflow).
template <typename T>
  requires std::integral<T> || std::floating_point<T>
std::optional<T> number_from(std::string_view text) noexcept {
  if constexpr (std::integral<T>) {
    return parsing::parse_whole<T>(text);
  } else {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
  }
}

// An attribute as written: `name` keeps its prefix; namespace declarations are attributes too.
struct XmlAttribute {
  std::string name;
  std::string value;
};

// A node of a parsed part: an element with its attributes and children, or text, a comment, a
// processing instruction. Text is kept as XML text (SpreadsheetML's _xHHHH_ escapes not decoded).
class XmlNode {
 public:
  enum class Kind : std::uint8_t { element, text, comment, instruction };

  Kind kind = Kind::element;
  std::string name;  // element: qualified name as written; instruction: target
  std::string ns;    // element: namespace URI
  std::vector<XmlAttribute> attributes;
  std::string text;  // text, comment or instruction data
  std::vector<std::unique_ptr<XmlNode>> children;
  XmlNode* parent = nullptr;

  // An element named `qualified` in namespace `ns`.
  static std::unique_ptr<XmlNode> element(std::string qualified, std::string ns);
  // A text node.
  static std::unique_ptr<XmlNode> text_node(std::string text);

  bool is_element() const noexcept { return kind == Kind::element; }
  // Name without prefix.
  std::string_view local_name() const noexcept;
  // Prefix of the name, empty when none.
  std::string_view prefix() const noexcept;
  // Whether this is an element named `local` in namespace `uri`.
  bool is(std::string_view uri, std::string_view local) const noexcept;

  // Value of the attribute written `name` (with its prefix), or nullptr.
  const std::string* attribute(std::string_view name) const noexcept;
  // Value of the attribute, or `fallback`.
  std::string attribute_or(std::string_view name, std::string_view fallback) const;
  // Value of the attribute read as a number (number_from), or nullopt when absent or not one.
  template <typename T>
  std::optional<T> attribute_as(std::string_view name) const noexcept {
    const std::string* value = attribute(name);
    return value ? number_from<T>(*value) : std::nullopt;
  }
  // Value of the attribute in namespace `uri` named `local`, whatever its prefix here.
  const std::string* attribute_ns(std::string_view uri, std::string_view local) const;
  // Sets an attribute, in place when it exists, else at the end.
  void set_attribute(std::string_view name, std::string_view value);
  // Removes an attribute; whether it was there.
  bool remove_attribute(std::string_view name);

  // First child element named `local` in this element's namespace, or nullptr.
  XmlNode* child(std::string_view local) const noexcept;
  // Every child element named `local` in this element's namespace.
  std::vector<XmlNode*> children_named(std::string_view local) const;
  // Every child element.
  std::vector<XmlNode*> child_elements() const;
  // Adds a child at the end; returns it.
  XmlNode* append(std::unique_ptr<XmlNode> node);
  // Adds a child at position `index` of children; returns it.
  XmlNode* insert(std::size_t index, std::unique_ptr<XmlNode> node);
  // Takes a child out of the tree.
  std::unique_ptr<XmlNode> remove(const XmlNode* node);
  // Position of a child in children.
  std::size_t index_of(const XmlNode* node) const;
  // A deep copy (without parent).
  std::unique_ptr<XmlNode> clone() const;
  // Concatenated text of the node and its descendants.
  std::string text_content() const;
  // Replaces the children by one text node.
  void set_text(std::string_view text);

  // Namespace bound to `prefix` ("" for the default) here or above, or nullptr.
  const std::string* namespace_of(std::string_view prefix) const;
  // A prefix bound to `uri` here or above ("" for the default namespace), if any.
  std::optional<std::string> prefix_of(std::string_view uri) const;
  // A new element in this element's namespace with this element's prefix.
  std::unique_ptr<XmlNode> make(std::string_view local) const;
  // A new element in namespace `uri`, using the prefix in scope here or declaring `prefix` on it.
  std::unique_ptr<XmlNode> make_ns(std::string_view uri, std::string_view preferred_prefix,
                                   std::string_view local) const;
  // The child named `local`, created in schema position (before the first sibling that `order`
  // places after it) when missing.
  XmlNode* ensure_child(std::string_view local, const std::vector<std::string_view>& order);
  // Inserts a child element in schema position among this element's children.
  XmlNode* insert_ordered(std::unique_ptr<XmlNode> node, const std::vector<std::string_view>& order);

  // Writes the node and its subtree.
  void write(XmlWriter& out) const;
  // Writes the start tag only (with `>` or `/>` when `empty`).
  void write_start(XmlWriter& out, bool empty = false) const;
  // Writes the end tag only.
  void write_end(XmlWriter& out) const;
};

// A parsed part: the declaration, the root element and any comments or instructions around it.
struct XmlDocument {
  bool has_declaration = true;
  int standalone = 1;  // 1 yes, 0 no, -1 not stated
  std::vector<std::unique_ptr<XmlNode>> before;
  std::unique_ptr<XmlNode> root;
  std::vector<std::unique_ptr<XmlNode>> after;

  // The declaration line as the library writes it.
  std::string declaration() const;
  // The whole part.
  std::string serialize() const;
  // A deep copy.
  XmlDocument clone() const;
};

// Parses a whole part into a tree; throws Error naming `part` and the byte offset on bad XML.
XmlDocument parse_xml(std::string_view bytes, const std::string& part);

// ---------------------------------------------------------------------------------------------
// Streaming parse

// A start tag as the parser reports it; values may be read only during the callback.
using SaxStart = parsing::StartTag;
// Receives the events of a streamed parse.
using SaxHandler = parsing::XmlHandler;

// Parses a part fed in chunks; handler exceptions and XML errors (as Error naming the part)
// surface from feed()/finish().
class SaxParser {
 public:
  SaxParser(SaxHandler& handler, std::string part);
  SaxParser(const SaxParser&) = delete;
  SaxParser& operator=(const SaxParser&) = delete;

  // Parses the next bytes of the part.
  void feed(std::string_view chunk);
  // Ends the part; throws when it is incomplete.
  void finish();
  // Whether the part began with an XML declaration, and its standalone value (1, 0, -1).
  bool has_declaration() const { return _parser.has_declaration(); }
  int standalone() const { return _parser.standalone(); }
  // Bytes parsed so far.
  std::uint64_t offset() const { return _parser.fed(); }

 private:
  [[noreturn]] void _throw() const;
  parsing::XmlPushParser _parser;
  std::string _part;
};

// Builds an element tree from events; used alone by parse_xml and inside the worksheet reader.
class XmlTreeBuilder : public SaxHandler {
 public:
  void start_element(const SaxStart& start) override;
  void end_element() override;
  void characters(std::string_view text) override;
  void comment(std::string_view text) override;
  void instruction(std::string_view target, std::string_view data) override;
  // The document built; call once parsing is done.
  XmlDocument take(const SaxParser& parser);
  // The element being filled (nullptr at top level).
  XmlNode* current() const noexcept { return _current; }

 private:
  XmlNode* _add(std::unique_ptr<XmlNode> node);
  XmlDocument _doc;
  XmlNode* _current = nullptr;
};

// Turns the events of a subtree back into markup (for content kept as written: runs, extLst).
class XmlCapture {
 public:
  // Opens an element.
  void start(const SaxStart& start);
  // Closes the innermost open element.
  void end();
  // Adds text.
  void text(std::string_view text);
  // Elements still open.
  std::size_t depth() const noexcept { return _names.size(); }
  // The markup so far; clear() starts again.
  const std::string& markup() const noexcept { return _out; }
  std::string take();
  void clear();

 private:
  void _close_tag();
  std::string _out;
  std::vector<std::string> _names;
  bool _tag_open = false;
};

// An element node (no children) for a start tag: its namespace declarations become attributes.
std::unique_ptr<XmlNode> element_from(const SaxStart& start);
// Appends a start tag's namespace declarations and attributes as markup (` a="v"`).
void append_attributes(std::string& out, const SaxStart& start);

}  // namespace ooxml
