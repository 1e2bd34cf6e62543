/*
 * Drives libxml2's SAX2 push parser and passes elements, text, comments and processing
 * instructions to an XmlHandler. It enforces depth and text-run limits and refuses a DOCTYPE. feed
 * holds bytes back until four are known, so the context is created with them for encoding
 * detection. Later bytes go through _parse in int-sized pieces, and finish ends the document. The
 * callbacks and error hook share the open-tag stack, the first libxml2 error and any handler
 * exception; _after_chunk turns these into one recorded error or rethrows, and _fail keeps the
 * first failure and stops the parser.
 */
#include "parsing/xml_push.hpp"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace parsing {

namespace {

// A null pointer, as libxml2 passes for an absent prefix or URI, becomes an empty view.
std::string_view _view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// One line of text: libxml2 ends its messages with a line feed and may break them in two.
std::string _one_line(const char* message) {
  // Line breaks become spaces and trailing spaces are dropped, so "a\nb\n" reads "a b".
  std::string text = message ? message : "";
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

xmlParserCtxtPtr _ctxt_of(void* p) { return static_cast<xmlParserCtxtPtr>(p); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// StartTag

std::string_view StartTag::namespace_prefix(int i) const { return _view(namespaces[2 * i]); }
// Namespaces come as prefix/URI pointer pairs. Attributes come as five pointers each: local name,
// prefix, URI, and the start and end of the value.
std::string_view StartTag::namespace_uri(int i) const { return _view(namespaces[2 * i + 1]); }
std::string_view StartTag::attribute_local(int i) const { return _view(attributes[5 * i]); }
std::string_view StartTag::attribute_prefix(int i) const { return _view(attributes[5 * i + 1]); }
std::string_view StartTag::attribute_uri(int i) const { return _view(attributes[5 * i + 2]); }

// The value is delimited by the end pointer, not by a terminator.
std::string_view StartTag::attribute_raw(int i) const {
  const unsigned char* begin = attributes[5 * i + 3];
  const unsigned char* end = attributes[5 * i + 4];
  return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

std::string StartTag::attribute_value(int i) const {
  const std::string_view raw = attribute_raw(i);
  // Without entity substitution the parser hands an '&' over as "&#38;".
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  // Only the "&#38;" form is turned back and any other reference stays as written, so "a&#38;b"
  // becomes "a&b".
  for (std::size_t at = 0; at < raw.size();) {
    if (raw.compare(at, 5, "&#38;") == 0) {
      out.push_back('&');
      at += 5;
    } else {
      out.push_back(raw[at++]);
    }
  }
  return out;
}

int StartTag::find(std::string_view wanted) const {
  for (int i = 0; i < attribute_count; ++i) {
    // Only attributes without a prefix match, so a wanted "id" does not find "r:id".
    if (attributes[5 * i + 1] == nullptr && attribute_local(i) == wanted) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The callbacks

struct XmlPushParser::Callbacks {
  static XmlPushParser& self(void* ctx) { return *static_cast<XmlPushParser*>(ctx); }

  static void start(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int nb_ns,
                    const xmlChar** ns, int nb_attrs, int, const xmlChar** attrs) {
    XmlPushParser& p = self(ctx);
    if (p._stopped) return;
    // The open stack holds each element started but not yet ended, so its size is the depth of the
    // new one.
    if (p._open.size() >= p._limits.max_depth) {
      // libxml2's push parser does not bound the depth by itself; its pull parser stops here.
      std::string detail = "Excessive depth in document: ";
      detail += std::to_string(p._limits.max_depth);
      detail += " use XML_PARSE_HUGE option";
      p._fail(XmlErrorKind::too_deep, std::move(detail));
      return;
    }
    p._any_element = true;
    // The text limit applies to one run between tags, so every tag starts the count over.
    p._text_run = 0;
    // The element is pushed before the handler runs, so _end_of_input_detail can name it if the
    // input stops inside it.
    p._open.push_back({reinterpret_cast<const char*>(local), p.line()});
    StartTag tag;
    tag.local = _view(local);
    tag.prefix = _view(prefix);
    tag.uri = _view(uri);
    tag.namespace_count = nb_ns;
    tag.namespaces = ns;
    tag.attribute_count = nb_attrs;
    tag.attributes = attrs;
    try {
      p._handler.start_element(tag);
    } catch (...) {
      p._fail(std::current_exception());
    }
  }

  static void end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    XmlPushParser& p = self(ctx);
    // The pop comes after the handler, so the element is still on the stack while the handler
    // runs.
    if (p._stopped || p._open.empty()) return;
    p._text_run = 0;
    try {
      p._handler.end_element();
    } catch (...) {
      p._fail(std::current_exception());
    }
    p._open.pop_back();
  }

  static void characters(void* ctx, const xmlChar* ch, int len) {
    XmlPushParser& p = self(ctx);
    if (p._stopped) return;
    // A run can arrive over several calls. With max_text 10, pieces of 6 and 5 make 11 and fail on
    // the second.
    p._text_run += static_cast<std::size_t>(len);
    if (p._text_run > p._limits.max_text) {
      // libxml2's tree builder words it so; the text would grow without bound.
      p._fail(XmlErrorKind::text_too_long, "xmlSAX2Characters: huge text node");
      return;
    }
    try {
      p._handler.characters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
    } catch (...) {
      p._fail(std::current_exception());
    }
  }

  static void comment(void* ctx, const xmlChar* value) {
    XmlPushParser& p = self(ctx);
    if (p._stopped) return;
    try {
      p._handler.comment(_view(value));
    } catch (...) {
      p._fail(std::current_exception());
    }
  }

  static void instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    XmlPushParser& p = self(ctx);
    if (p._stopped) return;
    try {
      p._handler.instruction(_view(target), _view(data));
    } catch (...) {
      p._fail(std::current_exception());
    }
  }

  // Refused as soon as it is seen: entity declarations follow a DOCTYPE, and nothing after it
  // is read.
  static void doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    self(ctx)._fail(XmlErrorKind::doctype, "DOCTYPE declaration");
  }

  static void error(void* ctx, xmlErrorPtr e) {
    XmlPushParser& p = self(ctx);
    // Only the first error at error level or above is kept, warnings are ignored, and nothing is
    // kept once a failure is recorded. Namespace errors count only with strict_namespaces.
    if (e == nullptr || e->level < XML_ERR_ERROR || !p._first_error.empty() || p._failed) return;
    if (e->domain == XML_FROM_NAMESPACE && !p._limits.strict_namespaces) return;
    p._first_error = _one_line(e->message);
    // An empty _first_error means no error, so a blank message still needs text.
    if (p._first_error.empty()) p._first_error = "XML error";
    p._first_error_code = e->code;
    p._first_line = e->line;
    p._first_column = e->int2;
    // A decoding error is raised while libxml2 grows its input buffer: asking for the bytes
    // consumed then decodes over freed memory, so that waits until the chunk is done.
    if (e->domain == XML_FROM_I18N || e->domain == XML_FROM_IO) {
      p._offset_after_chunk = true;
    } else if (p._ctxt) {
      p._first_offset = static_cast<std::uint64_t>(std::max<long>(0, xmlByteConsumed(_ctxt_of(p._ctxt))));
    }
  }

  static const xmlSAXHandler& table() {
    static const xmlSAXHandler sax = [] {
      xmlSAXHandler s{};
      s.initialized = XML_SAX2_MAGIC;
      s.startElementNs = start;
      s.endElementNs = end;
      s.characters = characters;
      s.ignorableWhitespace = characters;  // the same function: libxml2 then skips its blank test
      s.comment = comment;
      s.processingInstruction = instruction;
      s.internalSubset = doctype;
      s.externalSubset = doctype;
      s.serror = error;
      // No getEntity nor entityDecl: only the predefined entities resolve, and libxml2 knows those.
      return s;
    }();
    return sax;
  }
};

namespace {

// Errors raised outside the parser (the encoding converter) reach only the thread's global
// handler: catch them too while a chunk is parsed, instead of letting libxml2 print them.
class CaptureErrors {
 public:
  // While the object lives, the thread's structured handler is Callbacks::error with this parser
  // as context. The destructor restores the previous pair, so each chunk is bracketed.
  explicit CaptureErrors(void* parser) : _previous(xmlStructuredError), _previous_context(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(parser, XmlPushParser::Callbacks::error);
  }
  ~CaptureErrors() { xmlSetStructuredErrorFunc(_previous_context, _previous); }
  CaptureErrors(const CaptureErrors&) = delete;
  CaptureErrors& operator=(const CaptureErrors&) = delete;

 private:
  xmlStructuredErrorFunc _previous;
  void* _previous_context;
};

bool _undeclared_entity(int code) {
  // These codes make _after_chunk report XmlErrorKind::entity instead of malformed.
  return code == XML_ERR_UNDECLARED_ENTITY || code == XML_WAR_UNDECLARED_ENTITY || code == XML_ERR_ENTITYREF_NO_NAME;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlPushParser

XmlPushParser::XmlPushParser(XmlHandler& handler, XmlLimits limits) : _handler(handler), _limits(limits) {
  // libxml2's global setup runs once per process, for whichever parser is built first.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
}

XmlPushParser::~XmlPushParser() {
  if (_ctxt == nullptr) return;
  xmlParserCtxtPtr ctxt = _ctxt_of(_ctxt);
  if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
}

void XmlPushParser::_fail(XmlErrorKind kind, std::string detail) noexcept {
  // Only the first failure sets the kind, detail and position, and the position is read from the
  // context when one exists. stop runs in every case.
  if (!_failed) {
    _failed = true;
    _error.kind = kind;
    _error.detail = std::move(detail);
    xmlParserCtxtPtr ctxt = _ctxt_of(_ctxt);
    _error.line = ctxt && ctxt->input ? ctxt->input->line : 0;
    _error.column = ctxt && ctxt->input ? ctxt->input->col : 0;
    _error.offset = ctxt ? static_cast<std::uint64_t>(std::max<long>(0, xmlByteConsumed(ctxt))) : 0;
  }
  stop();
}

void XmlPushParser::_fail(std::exception_ptr thrown) noexcept {
  // A handler exception is kept only when no parse failure was recorded before it, and the first
  // one wins.
  if (!_thrown && !_failed) _thrown = std::move(thrown);
  stop();
}

void XmlPushParser::stop() noexcept {
  if (_stopped) return;
  _stopped = true;
  // _stopped turns later callbacks and feed/finish calls into no-ops. xmlStopParser makes libxml2
  // leave the chunk in progress.
  if (_ctxt) xmlStopParser(_ctxt_of(_ctxt));
}

int XmlPushParser::standalone() const noexcept {
  if (!_ctxt) return -1;
  const int v = _ctxt_of(_ctxt)->standalone;
  // Any value other than 0 or 1, as when no declaration gave one, maps to -1.
  return v == 1 ? 1 : (v == 0 ? 0 : -1);
}

int XmlPushParser::line() const noexcept {
  xmlParserCtxtPtr ctxt = _ctxt_of(_ctxt);
  return ctxt && ctxt->input ? ctxt->input->line : 1;
}

bool XmlPushParser::_start(const char* head, std::size_t size, std::string_view peek) {
  std::string_view h = peek;
  // A UTF-8 byte-order mark is skipped so a declaration right after it still counts.
  if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
  _has_declaration = h.substr(0, 5) == "<?xml";
  CaptureErrors capture(this);
  // The first bytes let libxml2 detect the encoding before anything is parsed.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(&Callbacks::table()), this, head,
                                                  static_cast<int>(size), nullptr);
  if (ctxt == nullptr) throw std::bad_alloc();
  _ctxt = ctxt;
  // NOCDATA delivers CDATA sections as characters. NOERROR and NOWARNING keep libxml2 from
  // printing, since errors come through the serror hook.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  ctxt->replaceEntities = 0;
  // Keeps the addresses of the context's characters and ignorableWhitespace slots, and the
  // callback to restore, for want_text. It is applied here with the setting made before the
  // context existed.
  _text_slot = &ctxt->sax->characters;
  _blank_slot = &ctxt->sax->ignorableWhitespace;
  _text_callback = Callbacks::characters;
  want_text(_text_wanted);
  return true;
}

bool XmlPushParser::_parse(const char* bytes, std::size_t size, bool last) {
  CaptureErrors capture(this);
  xmlParserCtxtPtr ctxt = _ctxt_of(_ctxt);
  // A do-while, so the empty final call from finish still reaches xmlParseChunk with the end flag.
  do {
    // Pieces are capped at 16 MiB so the size fits xmlParseChunk's int, and only the last piece of
    // the last call terminates. A 40 MiB final buffer goes as 16, 16 and 8, with the end flag on
    // the third.
    const std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 24);  // int-sized pieces
    const bool end = last && piece == size;
    xmlParseChunk(ctxt, bytes, static_cast<int>(piece), end ? 1 : 0);
    // The consumed-bytes count deferred by the error hook is read now, after libxml2 has returned
    // from the chunk.
    if (_offset_after_chunk) {
      _offset_after_chunk = false;
      _first_offset = static_cast<std::uint64_t>(std::max<long>(0, xmlByteConsumed(ctxt)));
    }
    bytes += piece;
    size -= piece;
    if (_stopped || _thrown || !ctxt->wellFormed || !_first_error.empty()) break;
  } while (size > 0);
  return _after_chunk(last);
}

std::string XmlPushParser::_end_of_input_detail() const {
  // This is reached only when no element opened or some are still open, so when an element opened,
  // back() exists and names the innermost one with its opening line.
  if (!_any_element) return "Document is empty";
  const Open& open = _open.back();
  std::string detail = "Premature end of data in tag ";
  detail += open.local;
  detail += " line ";
  detail += std::to_string(open.line);
  return detail;
}

bool XmlPushParser::_after_chunk(bool last) {
  // A handler exception is cleared before it is rethrown, so it surfaces from exactly one call.
  if (_thrown) {
    std::exception_ptr thrown = std::move(_thrown);
    _thrown = nullptr;
    std::rethrow_exception(thrown);
  }
  if (_failed || _stopped) return false;
  xmlParserCtxtPtr ctxt = _ctxt_of(_ctxt);
  const bool bad = !ctxt->wellFormed || !_first_error.empty();
  // A missing or unclosed root counts only on the last call, because until then the rest may still
  // arrive.
  const bool incomplete = last && (!_any_element || !_open.empty());
  if (!bad && !incomplete) return true;

  // At the end of the input the push parser says only "Extra content at the end of the
  // document": say what its pull parser says of a file that stops short.
  const bool at_end = _first_error.empty() || _first_error_code == XML_ERR_DOCUMENT_END;
  if (last && at_end && (!_any_element || !_open.empty())) {
    _fail(_any_element ? XmlErrorKind::malformed : XmlErrorKind::empty, _end_of_input_detail());
    return false;
  }
  std::string detail = _first_error;
  if (detail.empty()) {
    // When the hook captured nothing, the context's last error supplies the text.
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    detail = e && e->message ? _one_line(e->message) : "incomplete document";
  }
  XmlErrorKind kind = XmlErrorKind::malformed;
  if (_undeclared_entity(_first_error_code)) kind = XmlErrorKind::entity;
  if (_first_error_code == XML_ERR_DOCUMENT_EMPTY) kind = XmlErrorKind::empty;
  _fail(kind, std::move(detail));
  // The position is replaced by the first error's own, since the context has moved on after it was
  // raised.
  if (!_first_error.empty()) {
    _error.line = _first_line;
    _error.column = _first_column;
    _error.offset = _first_offset;
  }
  return false;
}

bool XmlPushParser::feed(std::string_view bytes) {
  if (_failed || _stopped) return false;
  // _fed counts every byte given, including bytes held in _head.
  _fed += bytes.size();
  if (!_ctxt) {
    // With nothing held and at least four bytes, the context is made from the first four and the
    // rest is parsed below. Otherwise bytes gather in _head: feeds of 2 and then 3 bytes start
    // with the first 4 of the 5 held and parse the 1 left over.
    if (_head.empty() && bytes.size() >= 4) {
      _start(bytes.data(), 4, bytes);
      bytes.remove_prefix(4);
    } else {
      _head.append(bytes);
      if (_head.size() < 4) return true;
      _start(_head.data(), 4, _head);
      const std::string rest = _head.substr(4);
      _head.clear();
      return rest.empty() ? true : _parse(rest.data(), rest.size(), false);
    }
  }
  if (bytes.empty()) return true;
  return _parse(bytes.data(), bytes.size(), false);
}

bool XmlPushParser::finish() {
  if (_failed || _stopped) return false;
  if (!_ctxt) {
    // With no bytes at all the document is empty. With fewer than four, the context is started
    // from all the bytes that arrived.
    if (_head.empty()) {
      _fail(XmlErrorKind::empty, "Document is empty");
      return false;
    }
    const std::string head = std::move(_head);
    _head.clear();
    _start(head.data(), head.size(), head);
  }
  return _parse(nullptr, 0, true);
}

}  // namespace parsing
