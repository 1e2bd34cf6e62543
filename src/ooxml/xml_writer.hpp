#pragma once

// Text and attribute escaping, and the buffer every part is written through.

#include <functional>
#include <string>
#include <string_view>

namespace ooxml {

// Appends `text` escaped for element content (&, <, >, and CR kept as a character reference).
void append_escaped_text(std::string& out, std::string_view text);
// Appends `value` escaped for a double-quoted attribute (tabs and line ends as references).
void append_escaped_attribute(std::string& out, std::string_view value);

// Resolves the character and predefined entity references of escaped XML text.
std::string unescape_xml(std::string_view escaped);
// The text a run container holds (an <si>, <is> or note <text> body given as markup): the
// content of its <t> elements, phonetic runs left out, references resolved, _xHHHH_ kept.
std::string markup_plain_text(std::string_view markup);

// Encodes a cell or note text for SpreadsheetML: characters XML cannot carry become _xHHHH_, and
// a literal "_xHHHH_" keeps its meaning by escaping its underscore; throws Error on invalid UTF-8.
std::string encode_xstring(std::string_view text);
// Decodes the _xHHHH_ escapes of a SpreadsheetML text.
std::string decode_xstring(std::string_view text);
// Whether a text needs xml:space="preserve" to keep its leading or trailing blanks.
bool needs_space_preserve(std::string_view text);

// A growing buffer of XML that hands full blocks to a sink (or keeps everything without one).
class XmlWriter {
 public:
  // Without a sink the whole output stays in buffer().
  explicit XmlWriter(std::function<void(std::string_view)> sink = {});
  // Raw markup.
  void raw(std::string_view markup) {
    _buffer.append(markup);
    _maybe_flush();
  }
  // Escaped element content.
  void text(std::string_view content) {
    append_escaped_text(_buffer, content);
    _maybe_flush();
  }
  // ` name="value"` with the value escaped.
  void attribute(std::string_view name, std::string_view value) {
    _buffer.push_back(' ');
    _buffer.append(name);
    _buffer.append("=\"");
    append_escaped_attribute(_buffer, value);
    _buffer.push_back('"');
  }
  // The bytes not yet handed to the sink.
  std::string& buffer() noexcept { return _buffer; }
  // Hands everything buffered to the sink.
  void flush();

 private:
  void _maybe_flush() {
    if (_sink && _buffer.size() >= FLUSH_AT) flush();
  }
  static constexpr std::size_t FLUSH_AT = 1 << 20;
  std::function<void(std::string_view)> _sink;
  std::string _buffer;
};

}  // namespace ooxml
