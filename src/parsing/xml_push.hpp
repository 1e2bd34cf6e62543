#pragma once

// libxml2's SAX2 push parser behind one safety policy, for every XML the program reads: a
// DOCTYPE is refused (so no entity is ever declared, let alone expanded), only the five
// predefined entities and character references are resolved, nothing is fetched from the
// network, elements nest at most `max_depth` deep and a run of text is at most `max_text`
// bytes. Errors come back as a kind and libxml2's own words; each caller words them for its
// readers. Bytes in, events and one error out: a fuzzing harness needs nothing else.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace parsing {

// A start tag as libxml2 reports it; its views are valid only during the callback. Names come
// from the parser's dictionary: the same name is the same pointer for the whole document.
struct StartTag {
  std::string_view local;
  std::string_view prefix;
  std::string_view uri;
  int namespace_count = 0;
  const unsigned char** namespaces = nullptr;  // prefix, uri pairs
  int attribute_count = 0;
  const unsigned char** attributes = nullptr;  // local, prefix, uri, value, end per attribute

  std::string_view namespace_prefix(int i) const;
  std::string_view namespace_uri(int i) const;
  std::string_view attribute_local(int i) const;
  std::string_view attribute_prefix(int i) const;
  std::string_view attribute_uri(int i) const;
  // The value as the parser holds it (an '&' appears as "&#38;").
  std::string_view attribute_raw(int i) const;
  // The value with every reference resolved.
  std::string attribute_value(int i) const;
  // Index of the unprefixed attribute `local`, or -1.
  int find(std::string_view local) const;
};

// Receives the events of a parse. An exception thrown here stops the parse and leaves
// XmlPushParser::feed or finish.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start_element(const StartTag& start) = 0;
  virtual void end_element() = 0;
  // Character data, CDATA included, in pieces; only while text is wanted (want_text).
  virtual void characters(std::string_view text) = 0;
  virtual void comment(std::string_view) {}
  virtual void instruction(std::string_view, std::string_view) {}
};

enum class XmlErrorKind : std::uint8_t {
  malformed,      // not well-formed XML, or bytes not in the declared encoding
  empty,          // no element at all
  doctype,        // a DOCTYPE declaration
  entity,         // a reference to an entity other than the five predefined ones
  too_deep,       // elements nested deeper than max_depth
  text_too_long,  // more than max_text bytes of text in one run
};

// Why a parse failed. `detail` is one line in libxml2's words (its pull parser's, where the push
// parser says less); line and column are 0 where unknown.
struct XmlError {
  XmlErrorKind kind = XmlErrorKind::malformed;
  std::string detail;
  int line = 0;
  int column = 0;
  std::uint64_t offset = 0;  // bytes consumed when the error was found
};

struct XmlLimits {
  std::size_t max_depth = 256;          // libxml2's own limit without XML_PARSE_HUGE
  std::size_t max_text = 10'000'000;    // libxml2's own limit for a text node, the same way
  // An unbound prefix fails the parse. It leaves the document well-formed XML 1.0: readers that
  // match local names only may let it pass.
  bool strict_namespaces = true;
};

class XmlPushParser {
 public:
  explicit XmlPushParser(XmlHandler& handler, XmlLimits limits = {});
  ~XmlPushParser();
  XmlPushParser(const XmlPushParser&) = delete;
  XmlPushParser& operator=(const XmlPushParser&) = delete;

  // Parses the next bytes; false once the parse has failed (error() says why) or was stopped.
  bool feed(std::string_view bytes);
  // Ends the input; false when the document failed, was stopped or is incomplete.
  bool finish();
  // Called from the handler: nothing more is parsed.
  void stop() noexcept;
  // Whether characters() is called; off, the parser skips text without a call. On at first.
  // Inline: readers switch it at every tag.
  void want_text(bool wanted) noexcept {
    _text_wanted = wanted;
    if (_text_slot == nullptr) return;
    const TextCallback f = wanted ? _text_callback : nullptr;
    *_text_slot = f;
    *_blank_slot = f;
  }

  // The failure, or nullptr.
  const XmlError* error() const noexcept { return _failed ? &_error : nullptr; }
  bool stopped() const noexcept { return _stopped; }
  // Whether the input began with an XML declaration, and its standalone value (1, 0, -1).
  bool has_declaration() const noexcept { return _has_declaration; }
  int standalone() const noexcept;
  // The line the parser is on (1 at the start).
  int line() const noexcept;
  // Bytes given to feed so far.
  std::uint64_t fed() const noexcept { return _fed; }
  // Elements open now.
  std::size_t depth() const noexcept { return _open.size(); }

  struct Callbacks;  // the C callbacks; defined in the .cpp

 private:
  struct Open {
    const char* local;
    int line;
  };

  bool _parse(const char* bytes, std::size_t size, bool last);
  // Creates the parser on the first `size` bytes; `peek` is all the bytes there are so far.
  bool _start(const char* head, std::size_t size, std::string_view peek);
  bool _after_chunk(bool last);
  void _fail(XmlErrorKind kind, std::string detail) noexcept;
  void _fail(std::exception_ptr thrown) noexcept;
  std::string _end_of_input_detail() const;

  // libxml2's character callbacks, reached without its headers.
  using TextCallback = void (*)(void*, const unsigned char*, int);

  XmlHandler& _handler;
  TextCallback* _text_slot = nullptr;
  TextCallback* _blank_slot = nullptr;
  TextCallback _text_callback = nullptr;
  XmlLimits _limits;
  void* _ctxt = nullptr;  // xmlParserCtxtPtr, kept out of this header
  std::string _head;      // the first bytes, until the parser exists
  std::vector<Open> _open;
  std::size_t _text_run = 0;
  std::uint64_t _fed = 0;
  XmlError _error;
  int _first_error_code = 0;
  std::string _first_error;  // libxml2's first error, kept until the chunk ends
  int _first_line = 0, _first_column = 0;
  std::uint64_t _first_offset = 0;
  bool _offset_after_chunk = false;  // the first error came from decoding: its offset is taken later
  std::exception_ptr _thrown;
  bool _failed = false;
  bool _stopped = false;
  bool _text_wanted = true;
  bool _any_element = false;
  bool _has_declaration = false;
};

}  // namespace parsing
