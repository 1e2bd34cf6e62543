/*
 * Holds an XML part as an in-memory node tree, parses bytes into it through libxml2's push SAX
 * parser, and writes it back out. SaxParser owns a parser context and hands each callback on to a
 * SaxHandler. An exception thrown inside a callback is caught, stored and stops the parser, and
 * _check rethrows it once the parse call has returned. XmlTreeBuilder is a handler that nests
 * elements under the current node and sorts top-level comments and instructions to before or after
 * the root, while XmlCapture turns the same events back into markup text. XmlNode keeps namespace
 * declarations as ordinary xmlns attributes, and lookups walk parent pointers to resolve them.
 */
#include "ooxml/xml.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <exception>

#include "ooxml/error.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

// The namespace that the prefix "xml" has without any declaration; namespace_of answers it
// directly instead of searching attributes.
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

// libxml2 passes null for an absent prefix or URI; this turns null into an empty view, so "no
// prefix" compares equal to "".
std::string_view _view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// An empty prefix gives the bare local name; ("x", "row") gives "x:row".
std::string _qualified(std::string_view prefix, std::string_view local) {
  if (prefix.empty()) return std::string(local);
  std::string name;
  name.reserve(prefix.size() + 1 + local.size());
  name.append(prefix).push_back(':');
  name.append(local);
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlNode

std::unique_ptr<XmlNode> XmlNode::element(std::string qualified, std::string ns) {
  auto node = std::make_unique<XmlNode>();
  node->name = std::move(qualified);
  node->ns = std::move(ns);
  return node;
}

std::unique_ptr<XmlNode> XmlNode::text_node(std::string text) {
  auto node = std::make_unique<XmlNode>();
  node->kind = Kind::text;
  node->text = std::move(text);
  return node;
}

// Splits at the first colon: "x:c" gives "c", and a name without a colon is returned whole.
std::string_view XmlNode::local_name() const noexcept {
  const std::string_view n = name;
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string_view XmlNode::prefix() const noexcept {
  const std::string_view n = name;
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? std::string_view() : n.substr(0, colon);
}

// Compares the resolved namespace URI held in ns, not the prefix, so "x:row" and "row" match alike
// when both are bound to the same URI.
bool XmlNode::is(std::string_view uri, std::string_view local) const noexcept {
  return kind == Kind::element && ns == uri && local_name() == local;
}

// Matches the full stored name, so "r:id" or "xmlns:r" must be spelled with their prefix; the
// first match wins.
const std::string* XmlNode::attribute(std::string_view attr) const noexcept {
  for (const XmlAttribute& a : attributes) {
    if (a.name == attr) return &a.value;
  }
  return nullptr;
}

std::string XmlNode::attribute_or(std::string_view attr, std::string_view fallback) const {
  const std::string* v = attribute(attr);
  return v ? *v : std::string(fallback);
}

// Skips unprefixed attributes, because they have no namespace, and xmlns declarations. It resolves
// each remaining prefix from this node upward and returns the value only when that prefix is bound
// to uri here.
const std::string* XmlNode::attribute_ns(std::string_view uri, std::string_view local) const {
  for (const XmlAttribute& a : attributes) {
    const std::size_t colon = a.name.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view p = std::string_view(a.name).substr(0, colon);
    if (p == "xmlns" || std::string_view(a.name).substr(colon + 1) != local) continue;
    const std::string* bound = namespace_of(p);
    if (bound && *bound == uri) return &a.value;
  }
  return nullptr;
}

// An existing attribute keeps its position and only its value changes; a new one goes at the end,
// which is the order write_start emits.
void XmlNode::set_attribute(std::string_view attr, std::string_view value) {
  for (XmlAttribute& a : attributes) {
    if (a.name == attr) {
      a.value = std::string(value);
      return;
    }
  }
  attributes.push_back({std::string(attr), std::string(value)});
}

bool XmlNode::remove_attribute(std::string_view attr) {
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->name == attr) {
      attributes.erase(it);
      return true;
    }
  }
  return false;
}

// Looks only in this node's own namespace, so a child in another namespace with the same local
// name is not found.
XmlNode* XmlNode::child(std::string_view local) const noexcept {
  for (const auto& c : children) {
    if (c->is(ns, local)) return c.get();
  }
  return nullptr;
}

std::vector<XmlNode*> XmlNode::children_named(std::string_view local) const {
  std::vector<XmlNode*> found;
  for (const auto& c : children) {
    if (c->is(ns, local)) found.push_back(c.get());
  }
  return found;
}

std::vector<XmlNode*> XmlNode::child_elements() const {
  std::vector<XmlNode*> found;
  for (const auto& c : children) {
    if (c->is_element()) found.push_back(c.get());
  }
  return found;
}

// Setting parent is what lets namespace_of and prefix_of climb to ancestors, and what lets
// XmlTreeBuilder::end_element step back up.
XmlNode* XmlNode::append(std::unique_ptr<XmlNode> node) {
  node->parent = this;
  children.push_back(std::move(node));
  return children.back().get();
}

// An index past the end is clamped, so the call then behaves like append.
XmlNode* XmlNode::insert(std::size_t index, std::unique_ptr<XmlNode> node) {
  node->parent = this;
  index = std::min(index, children.size());
  return children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node))->get();
}

// Returns null when node is not a direct child. Otherwise the caller takes ownership and the
// node's parent is cleared.
std::unique_ptr<XmlNode> XmlNode::remove(const XmlNode* node) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->get() == node) {
      std::unique_ptr<XmlNode> taken = std::move(*it);
      children.erase(it);
      taken->parent = nullptr;
      return taken;
    }
  }
  return nullptr;
}

// Returns children.size() when node is absent, a value that is also the append position for
// insert.
std::size_t XmlNode::index_of(const XmlNode* node) const {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i].get() == node) return i;
  }
  return children.size();
}

// A deep copy: every child is cloned and attached through append, so each copied child's parent
// points into the copy.
std::unique_ptr<XmlNode> XmlNode::clone() const {
  auto copy = std::make_unique<XmlNode>();
  copy->kind = kind;
  copy->name = name;
  copy->ns = ns;
  copy->attributes = attributes;
  copy->text = text;
  copy->children.reserve(children.size());
  for (const auto& c : children) copy->append(c->clone());
  return copy;
}

// Concatenates text and element descendants in document order. Comments and instructions add
// nothing.
std::string XmlNode::text_content() const {
  if (kind == Kind::text) return text;
  std::string out;
  for (const auto& c : children) {
    if (c->kind == Kind::text || c->kind == Kind::element) out += c->text_content();
  }
  return out;
}

// Removes every child, elements included, and leaves a single text node.
void XmlNode::set_text(std::string_view value) {
  children.clear();
  append(text_node(std::string(value)));
}

// An empty prefix means the default namespace, declared by a bare "xmlns" attribute. The nearest
// declaration from this node upward wins, and null means the prefix is unbound.
const std::string* XmlNode::namespace_of(std::string_view p) const {
  static const std::string xml_ns(XML_NS);
  if (p == "xml") return &xml_ns;
  const std::string wanted = p.empty() ? std::string("xmlns") : "xmlns:" + std::string(p);
  for (const XmlNode* n = this; n; n = n->parent) {
    if (const std::string* v = n->attribute(wanted)) return v;
  }
  return nullptr;
}

// Nearer declarations are met first. A candidate prefix is kept only if it still resolves to uri
// at this node: with xmlns:a="U" on an outer node and xmlns:a="V" on an inner one, searching U
// from the inner node finds the outer "a", but "a" resolves to V there, so it is passed over.
std::optional<std::string> XmlNode::prefix_of(std::string_view uri) const {
  for (const XmlNode* n = this; n; n = n->parent) {
    for (const XmlAttribute& a : n->attributes) {
      if (a.value != uri) continue;
      std::string p;
      if (a.name == "xmlns") {
        p.clear();
      } else if (a.name.rfind("xmlns:", 0) == 0) {
        p = a.name.substr(6);
      } else {
        continue;
      }
      const std::string* bound = namespace_of(p);
      if (bound && *bound == uri) return p;
    }
  }
  return std::nullopt;
}

// The new element takes this node's prefix and namespace, so it lands in the same namespace,
// spelled the same way as its parent.
std::unique_ptr<XmlNode> XmlNode::make(std::string_view local) const {
  return element(_qualified(prefix(), local), ns);
}

// Reuses any prefix already bound to uri where this node sits. Otherwise the new element declares
// preferred_prefix itself, so the declaration travels with it wherever it is inserted.
std::unique_ptr<XmlNode> XmlNode::make_ns(std::string_view uri, std::string_view preferred_prefix,
                                          std::string_view local) const {
  if (const std::optional<std::string> p = prefix_of(uri)) return element(_qualified(*p, local), std::string(uri));
  auto node = element(_qualified(preferred_prefix, local), std::string(uri));
  node->attributes.push_back(
      {preferred_prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(preferred_prefix), std::string(uri)});
  return node;
}

// The node goes before the first same-namespace element sibling that ranks later in order.
// Siblings missing from order rank -1 and are passed over, and a node missing from order is
// appended. Example: with order {a, b, c} and children a, c, inserting b (rank 1) passes a (rank
// 0), stops at c (rank 2) and lands at index 1.
XmlNode* XmlNode::insert_ordered(std::unique_ptr<XmlNode> node, const std::vector<std::string_view>& order) {
  const auto rank = [&](std::string_view local) -> std::ptrdiff_t {
    const auto it = std::find(order.begin(), order.end(), local);
    return it == order.end() ? -1 : it - order.begin();
  };
  const std::ptrdiff_t mine = rank(node->local_name());
  if (mine >= 0) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      const XmlNode& c = *children[i];
      if (!c.is_element() || c.ns != node->ns) continue;
      if (rank(c.local_name()) > mine) return insert(i, std::move(node));
    }
  }
  return append(std::move(node));
}

// An existing child is returned as is, wherever it stands among its siblings.
XmlNode* XmlNode::ensure_child(std::string_view local, const std::vector<std::string_view>& order) {
  if (XmlNode* found = child(local)) return found;
  return insert_ordered(make(local), order);
}

// Attributes, namespace declarations included, are written in stored order. With empty set, the
// tag closes itself.
void XmlNode::write_start(XmlWriter& out, bool empty) const {
  out.raw("<");
  out.raw(name);
  for (const XmlAttribute& a : attributes) out.attribute(a.name, a.value);
  out.raw(empty ? "/>" : ">");
}

void XmlNode::write_end(XmlWriter& out) const {
  out.raw("</");
  out.raw(name);
  out.raw(">");
}

// An element without children is written self-closing, so "<a></a>" read in comes out as "<a/>".
// Comment and instruction text is written as stored.
void XmlNode::write(XmlWriter& out) const {
  switch (kind) {
    case Kind::text:
      out.text(text);
      return;
    case Kind::comment:
      out.raw("<!--");
      out.raw(text);
      out.raw("-->");
      return;
    case Kind::instruction:
      out.raw("<?");
      out.raw(name);
      if (!text.empty()) {
        out.raw(" ");
        out.raw(text);
      }
      out.raw("?>");
      return;
    case Kind::element:
      break;
  }
  if (children.empty()) {
    write_start(out, true);
    return;
  }
  write_start(out);
  for (const auto& c : children) c->write(out);
  write_end(out);
}

// ---------------------------------------------------------------------------------------------
// XmlDocument

std::string XmlDocument::declaration() const {
  // The declaration always states version 1.0 and UTF-8, whatever the input said. Only standalone
  // values 1 and 0 add the attribute; -1 leaves it out.
  if (!has_declaration) return {};
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
  if (standalone == 1) d += " standalone=\"yes\"";
  if (standalone == 0) d += " standalone=\"no\"";
  d += "?>\r\n";
  return d;
}

// Writes the same sequence that XmlTreeBuilder filled: declaration, nodes before the root, the
// root, then nodes after it.
std::string XmlDocument::serialize() const {
  XmlWriter out;
  out.raw(declaration());
  for (const auto& n : before) n->write(out);
  if (root) root->write(out);
  for (const auto& n : after) n->write(out);
  return std::move(out.buffer());
}

XmlDocument XmlDocument::clone() const {
  XmlDocument copy;
  copy.has_declaration = has_declaration;
  copy.standalone = standalone;
  for (const auto& n : before) copy.before.push_back(n->clone());
  if (root) copy.root = root->clone();
  for (const auto& n : after) copy.after.push_back(n->clone());
  return copy;
}

// ---------------------------------------------------------------------------------------------
// SaxStart

std::string_view SaxStart::namespace_prefix(int i) const { return _view(namespaces[2 * i]); }
// libxml2's SAX2 start callback gives two pointers per namespace declaration, prefix then URI, so
// declaration i is at 2*i and 2*i+1.
std::string_view SaxStart::namespace_uri(int i) const { return _view(namespaces[2 * i + 1]); }
// Each attribute takes five pointers: local name, prefix, URI, and the start and end of its value.
std::string_view SaxStart::attribute_local(int i) const { return _view(attributes[5 * i]); }
std::string_view SaxStart::attribute_prefix(int i) const { return _view(attributes[5 * i + 1]); }
// The value is not null-terminated in the parser's buffer, so its length comes from the end
// pointer minus the start pointer.
std::string_view SaxStart::attribute_raw(int i) const {
  const unsigned char* begin = attributes[5 * i + 3];
  const unsigned char* end = attributes[5 * i + 4];
  return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

// Only "&#38;" is turned back into '&'; "a&#38;b" gives "a&b", and any other text is copied
// verbatim.
std::string SaxStart::attribute_value(int i) const {
  const std::string_view raw = attribute_raw(i);
  // Without entity substitution the parser hands an '&' over as "&#38;".
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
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

// Considers only attributes whose prefix slot is null, so a prefixed attribute with the same local
// name is never returned; -1 means not found.
int SaxStart::find(std::string_view wanted) const {
  for (int i = 0; i < attribute_count; ++i) {
    if (attributes[5 * i + 1] == nullptr && attribute_local(i) == wanted) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// SaxParser

struct SaxParser::State {
  xmlSAXHandler sax{};
  xmlParserCtxtPtr ctxt = nullptr;
  SaxHandler* handler = nullptr;
  std::string part;
  // The first exception thrown by any callback; later ones are dropped.
  std::exception_ptr failure;
  // The first error-level message libxml2 reported; empty until one arrives.
  std::string error;
  int line = 0;
  int column = 0;
  std::uint64_t error_offset = 0;
  bool has_declaration = false;
  std::string head;  // first bytes, until the parser exists
  // Bytes handed to feed so far, including bytes still held in head.
  std::uint64_t fed = 0;

  // Stopping the parser ensures no further callbacks run after the first failure.
  void fail_with(std::exception_ptr e) {
    if (!failure) failure = e;
    if (ctxt) xmlStopParser(ctxt);
  }
};

namespace {

using State = SaxParser::State;

// Exceptions must not unwind through libxml2's C frames, so each callback runs inside this guard.
// Once a failure is stored, every later callback does nothing.
template <typename F>
void _guard(void* ctx, F&& f) {
  State* s = static_cast<State*>(ctx);
  if (s->failure) return;
  try {
    f(*s);
  } catch (...) {
    s->fail_with(std::current_exception());
  }
}

void _on_start(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int nb_ns,
               const xmlChar** ns, int nb_attrs, int, const xmlChar** attrs) {
  _guard(ctx, [&](State& s) {
    SaxStart start;
    start.local = _view(local);
    start.prefix = _view(prefix);
    start.uri = _view(uri);
    start.namespace_count = nb_ns;
    start.namespaces = ns;
    start.attribute_count = nb_attrs;
    start.attributes = attrs;
    s.handler->start_element(start);
  });
}

void _on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  _guard(ctx, [&](State& s) { s.handler->end_element(); });
}

void _on_characters(void* ctx, const xmlChar* ch, int len) {
  _guard(ctx, [&](State& s) {
    s.handler->characters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
  });
}

void _on_comment(void* ctx, const xmlChar* value) {
  _guard(ctx, [&](State& s) { s.handler->comment(_view(value)); });
}

void _on_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  _guard(ctx, [&](State& s) { s.handler->instruction(_view(target), _view(data)); });
}

// A DOCTYPE declaration, whether internal or external subset, is an error; it is stored through
// _guard and stops the parse.
void _on_dtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  _guard(ctx, [&](State& s) {
    throw Error("declaração DOCTYPE não permitida numa parte do pacote", s.part,
                s.ctxt ? std::optional<std::uint64_t>(xmlByteConsumed(s.ctxt)) : std::nullopt);
  });
}

// Resolves only the five predefined XML entities; any other name gets null, so no entity defined
// elsewhere is expanded.
xmlEntityPtr _on_entity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

// Keeps only the first report at error level or above; warnings are ignored. The offset is clamped
// at zero because xmlByteConsumed returns a signed long.
void _on_error(void* ctx, xmlErrorPtr error) {
  State* s = static_cast<State*>(ctx);
  if (!error || error->level < XML_ERR_ERROR || !s->error.empty()) return;
  s->error = error->message ? error->message : "erro de XML";
  while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == ' ')) s->error.pop_back();
  s->line = error->line;
  s->column = error->int2;
  s->error_offset = s->ctxt ? static_cast<std::uint64_t>(std::max<long>(0, xmlByteConsumed(s->ctxt))) : 0;
}

}  // namespace

// Ignorable whitespace and CDATA blocks are routed to the characters callback, so both reach the
// handler as plain text.
SaxParser::SaxParser(SaxHandler& handler, std::string part) : _state(new State) {
  _state->handler = &handler;
  _state->part = std::move(part);
  xmlSAXHandler& sax = _state->sax;
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = _on_start;
  sax.endElementNs = _on_end;
  sax.characters = _on_characters;
  sax.ignorableWhitespace = _on_characters;
  sax.cdataBlock = _on_characters;
  sax.comment = _on_comment;
  sax.processingInstruction = _on_instruction;
  sax.internalSubset = _on_dtd;
  sax.externalSubset = _on_dtd;
  sax.getEntity = _on_entity;
  sax.serror = _on_error;
}

SaxParser::~SaxParser() {
  if (_state->ctxt) xmlFreeParserCtxt(_state->ctxt);
  delete _state;
}

// A stored callback exception takes precedence over libxml2's own status, so the handler's error
// is what the caller sees. Otherwise a nonzero status, a recorded error or a cleared wellFormed
// flag all raise the same "not well formed" error.
void SaxParser::_check(int status) {
  State& s = *_state;
  if (s.failure) std::rethrow_exception(s.failure);
  if (status != 0 || !s.error.empty() || (s.ctxt && !s.ctxt->wellFormed)) {
    std::string message = "não é XML bem formado";
    if (!s.error.empty()) {
      message += ": " + s.error + " (linha " + std::to_string(s.line) + ", coluna " + std::to_string(s.column) + ")";
    }
    throw Error(message, s.part, s.error_offset);
  }
}

void SaxParser::feed(std::string_view chunk) {
  State& s = *_state;
  s.fed += chunk.size();
  if (!s.ctxt) {
    // Encoding is detected from the first bytes, so the parser starts once it has four of them.
    s.head.append(chunk);
    if (s.head.size() < 4) return;
    std::string_view h = s.head;
    // A UTF-8 byte order mark is skipped before checking whether the part opens with an XML
    // declaration.
    if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
    s.has_declaration = h.substr(0, 5) == "<?xml";
    // The context is created with only four bytes so that the options below apply before the
    // remaining bytes are parsed.
    s.ctxt = xmlCreatePushParserCtxt(&s.sax, &s, s.head.data(), 4, s.part.c_str());
    if (!s.ctxt) throw Error("libxml2: não foi possível criar o analisador", s.part);
    xmlCtxtUseOptions(s.ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // Entity references are left unreplaced; this is why attribute values arrive with "&#38;" and
    // attribute_value decodes it.
    s.ctxt->replaceEntities = 0;
    std::string rest = s.head.substr(4);
    s.head.clear();
    if (!rest.empty()) _check(xmlParseChunk(s.ctxt, rest.data(), static_cast<int>(rest.size()), 0));
    return;
  }
  while (!chunk.empty()) {
    // xmlParseChunk takes an int length, so large input is fed in pieces of at most 1 << 24 bytes
    // (16,777,216).
    const std::string_view piece = chunk.substr(0, 1 << 24);
    chunk.remove_prefix(piece.size());
    _check(xmlParseChunk(s.ctxt, piece.data(), static_cast<int>(piece.size()), 0));
  }
}

// Covers a part shorter than four bytes, for which feed never created a context. Terminating the
// parse makes libxml2 report unclosed elements and truncated input.
void SaxParser::finish() {
  State& s = *_state;
  if (!s.ctxt) {
    if (s.head.empty()) throw Error("parte vazia: não é XML", s.part);
    const std::string head = s.head;
    s.head.clear();
    s.has_declaration = head.rfind("<?xml", 0) == 0;
    s.ctxt = xmlCreatePushParserCtxt(&s.sax, &s, head.data(), static_cast<int>(head.size()), s.part.c_str());
    if (!s.ctxt) throw Error("libxml2: não foi possível criar o analisador", s.part);
    xmlCtxtUseOptions(s.ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  }
  _check(xmlParseChunk(s.ctxt, nullptr, 0, 1));
}

bool SaxParser::has_declaration() const { return _state->has_declaration; }

// Maps the context's standalone value to 1 or 0, and anything else, including a missing context,
// to -1.
int SaxParser::standalone() const {
  if (!_state->ctxt) return -1;
  const int v = _state->ctxt->standalone;
  return v == 1 ? 1 : (v == 0 ? 0 : -1);
}

// Counts bytes given to feed, not bytes the parser has consumed.
std::uint64_t SaxParser::offset() const { return _state->fed; }

// ---------------------------------------------------------------------------------------------
// XmlTreeBuilder

XmlNode* XmlTreeBuilder::_add(std::unique_ptr<XmlNode> node) {
  // Inside an element the node becomes its last child. At top level a second element is rejected,
  // and other nodes go before or after the root depending on whether the root has been seen yet.
  if (_current) return _current->append(std::move(node));
  if (node->is_element()) {
    if (_doc.root) throw Error("mais de um elemento raiz");
    _doc.root = std::move(node);
    return _doc.root.get();
  }
  auto& list = _doc.root ? _doc.after : _doc.before;
  list.push_back(std::move(node));
  return list.back().get();
}

// The new element becomes current, so following events nest under it until end_element steps back
// to its parent.
void XmlTreeBuilder::start_element(const SaxStart& start) { _current = _add(element_from(start)); }

// Namespace declarations come first as xmlns attributes, then ordinary attributes under their
// qualified names, so namespace_of finds them on the node where they were declared.
std::unique_ptr<XmlNode> element_from(const SaxStart& start) {
  auto node = XmlNode::element(_qualified(start.prefix, start.local), std::string(start.uri));
  node->attributes.reserve(static_cast<std::size_t>(start.namespace_count + start.attribute_count));
  for (int i = 0; i < start.namespace_count; ++i) {
    const std::string_view p = start.namespace_prefix(i);
    node->attributes.push_back(
        {p.empty() ? std::string("xmlns") : "xmlns:" + std::string(p), std::string(start.namespace_uri(i))});
  }
  for (int i = 0; i < start.attribute_count; ++i) {
    node->attributes.push_back(
        {_qualified(start.attribute_prefix(i), start.attribute_local(i)), start.attribute_value(i)});
  }
  return node;
}

void XmlTreeBuilder::end_element() {
  if (_current) _current = _current->parent;
}

// Consecutive character callbacks are merged into one text node, because libxml2 can split a
// single run of text across several calls.
void XmlTreeBuilder::characters(std::string_view text) {
  if (!_current) return;  // blanks around the root are not kept
  if (!_current->children.empty() && _current->children.back()->kind == XmlNode::Kind::text) {
    _current->children.back()->text.append(text);
    return;
  }
  _current->append(XmlNode::text_node(std::string(text)));
}

void XmlTreeBuilder::comment(std::string_view text) {
  auto node = std::make_unique<XmlNode>();
  node->kind = XmlNode::Kind::comment;
  node->text = std::string(text);
  _add(std::move(node));
}

void XmlTreeBuilder::instruction(std::string_view target, std::string_view data) {
  auto node = std::make_unique<XmlNode>();
  node->kind = XmlNode::Kind::instruction;
  node->name = std::string(target);
  node->text = std::string(data);
  _add(std::move(node));
}

// Moves the document out and clears the current node; the builder is left with an emptied
// document.
XmlDocument XmlTreeBuilder::take(const SaxParser& parser) {
  _doc.has_declaration = parser.has_declaration();
  _doc.standalone = parser.standalone();
  _current = nullptr;
  return std::move(_doc);
}

// ---------------------------------------------------------------------------------------------
// XmlCapture

void append_attributes(std::string& out, const SaxStart& start) {
  // Writes namespace declarations first, then attributes, each preceded by a space and with its
  // value escaped.
  for (int i = 0; i < start.namespace_count; ++i) {
    const std::string_view p = start.namespace_prefix(i);
    out.append(p.empty() ? " xmlns" : " xmlns:");
    out.append(p);
    out.append("=\"");
    append_escaped_attribute(out, start.namespace_uri(i));
    out.push_back('"');
  }
  for (int i = 0; i < start.attribute_count; ++i) {
    out.push_back(' ');
    out.append(_qualified(start.attribute_prefix(i), start.attribute_local(i)));
    out.append("=\"");
    append_escaped_attribute(out, start.attribute_value(i));
    out.push_back('"');
  }
}

// The start tag is left open so that end() can still turn it into "/>" if nothing is written
// inside.
void XmlCapture::_close_tag() {
  if (_tag_open) {
    _out.push_back('>');
    _tag_open = false;
  }
}

void XmlCapture::start(const SaxStart& start) {
  _close_tag();
  std::string name = _qualified(start.prefix, start.local);
  _out.push_back('<');
  _out.append(name);
  append_attributes(_out, start);
  _names.push_back(std::move(name));
  _tag_open = true;
}

// An end with nothing open is ignored. Start "a" then end gives "<a/>"; start "a", text "x", end
// gives "<a>x</a>".
void XmlCapture::end() {
  if (_names.empty()) return;
  if (_tag_open) {
    _out.append("/>");
    _tag_open = false;
  } else {
    _out.append("</");
    _out.append(_names.back());
    _out.push_back('>');
  }
  _names.pop_back();
}

void XmlCapture::text(std::string_view content) {
  _close_tag();
  append_escaped_text(_out, content);
}

// Returns the markup collected so far and resets the capture, names stack included.
std::string XmlCapture::take() {
  std::string out = std::move(_out);
  clear();
  return out;
}

void XmlCapture::clear() {
  _out.clear();
  _names.clear();
  _tag_open = false;
}

// Feeds the whole input at once. A well-formed part with no root element, such as one holding only
// comments, is rejected.
XmlDocument parse_xml(std::string_view bytes, const std::string& part) {
  XmlTreeBuilder builder;
  SaxParser parser(builder, part);
  parser.feed(bytes);
  parser.finish();
  XmlDocument doc = builder.take(parser);
  if (!doc.root) throw Error("parte sem elemento raiz: não é XML", part);
  return doc;
}

}  // namespace ooxml
