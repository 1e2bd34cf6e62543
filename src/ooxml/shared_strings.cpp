/*
 * Holds the shared-string table in three pieces: the <sst> root without its entries, the entries
 * in a StringPool, and any markup after the entries in _tail. Pool entries are either plain text,
 * with a PRESERVE flag when needed, or RICH markup. parse fills all three from a streamed SAX
 * read. add deduplicates through _slots, an open-addressing index built lazily on the first add.
 * write clones the root, updates count and uniqueCount, and writes the pool entries followed by
 * _tail.
 */
#include "ooxml/shared_strings.hpp"

#include <algorithm>
#include <functional>

#include "ooxml/error.hpp"
#include "ooxml/text_body.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

std::size_t _hash(std::string_view content, bool rich) {
  const std::size_t h = std::hash<std::string_view>{}(content);
  // A rich and a plain entry with the same content hash to different values. A match still needs
  // equal RICH flags.
  return rich ? h ^ 0x9E3779B97F4A7C15ull : h;
}

}  // namespace

SharedStrings::SharedStrings() {
  _root = XmlNode::element("sst", std::string(MAIN_NS));
  _root->attributes.push_back({"xmlns", std::string(MAIN_NS)});
  _root->attributes.push_back({"count", "0"});
  _root->attributes.push_back({"uniqueCount", "0"});
}

SharedStrings SharedStrings::parse(const PartReader& read, const std::string& part) {
  SharedStrings table;
  // Cleared so that a part without a root element is caught below.
  table._root.reset();

  // Entries made of one plain <t> are kept as text; anything else as its markup.
  class Reader : public SaxHandler {
   public:
    explicit Reader(SharedStrings& t) : _t(t) {}
    void start_element(const SaxStart& e) override {
      // Depth 1 is the root, depth 2 an entry (or another element such as extLst), and depth 3 a
      // direct child of an <si>.
      ++_depth;
      if (_depth == 1) {
        _t._root = element_from(e);
        return;
      }
      if (_depth == 2) {
        // Top-level elements that are not <si> are captured whole and appended to _tail when they
        // close.
        _in_si = e.local == "si";
        _capture.clear();
        if (_in_si) {
          _body.reset();
          return;
        }
        _capture.start(e);
        return;
      }
      _capture.start(e);
      if (!_in_si) return;
      // Direct children of an <si> are shown to the body; anything nested deeper makes the entry
      // rich.
      if (_depth == 3) {
        _body.child(e);
      } else {
        _body.simple = false;
      }
    }
    void end_element() override {
      if (_depth == 2) {
        if (_in_si) {
          // A plain body is stored as its text with the body's flags; anything else is stored as
          // the captured markup, flagged RICH.
          if (_body.plain()) {
            _t._pool.add(_body.text, _body.flags());
          } else {
            _t._pool.add(_capture.markup(), StringPool::RICH);
          }
        } else {
          _capture.end();
          _t._tail += _capture.markup();
        }
        _capture.clear();
        _in_si = false;
      } else if (_depth > 2) {
        _capture.end();
        // Closing a direct child of <si> ends the collection of <t> text.
        if (_depth == 3) _body.in_t = false;
      }
      --_depth;
    }
    void characters(std::string_view text) override {
      // Text directly in the root, or directly in a top-level element that is not <si>, is
      // dropped.
      if (_depth < 2 || (_depth == 2 && !_in_si)) return;
      if (_depth == 2) {
        // Only blanks belong directly in an <si>; keep them with the markup.
        _capture.text(text);
        return;
      }
      _capture.text(text);
      // Only text inside a direct <t> of the <si> joins the plain text; all text still goes into
      // the capture for the rich case.
      if (_depth == 3 && _body.in_t) _body.text.append(text);
    }

   private:
    SharedStrings& _t;
    int _depth = 0;
    bool _in_si = false;
    detail::PlainTextBody _body;
    XmlCapture _capture;
  } reader(table);

  SaxParser parser(reader, part);
  read([&](std::string_view chunk) { parser.feed(chunk); });
  parser.finish();
  if (!table._root || table._root->local_name() != "sst") throw Error("tabela de textos partilhados sem <sst>", part);
  table._standalone = parser.standalone() != 0;
  // changed() compares against this count. _slots stays empty until the first add.
  table._original_size = table._pool.size();
  table._pool.shrink();
  return table;
}

std::string SharedStrings::text(std::uint32_t index) const {
  const std::string_view content = _pool.get(index);
  if (_pool.flags(index) & StringPool::RICH) return decode_xstring(markup_plain_text(content));
  return decode_xstring(content);
}

std::string SharedStrings::markup(std::uint32_t index) const {
  const std::string_view content = _pool.get(index);
  const std::uint32_t flags = _pool.flags(index);
  if (flags & StringPool::RICH) return std::string(content);
  std::string out = (flags & StringPool::PRESERVE) || needs_space_preserve(content) ? "<t xml:space=\"preserve\">" : "<t>";
  append_escaped_text(out, content);
  out += "</t>";
  return out;
}

void SharedStrings::_grow() {
  // Capacity is a power of two of at least 1024, doubled until it is at least twice entries+1, so
  // the index is at most half full and `& mask` works. For 1500 entries that gives 4096.
  std::size_t capacity = std::max<std::size_t>(1024, _slots.size() * 2);
  while (capacity < (std::size_t{_pool.size()} + 1) * 2) capacity *= 2;
  _slots.assign(capacity, 0);
  for (std::uint32_t i = 0; i < _pool.size(); ++i) _index(i);
}

void SharedStrings::_index(std::uint32_t entry) {
  const std::size_t mask = _slots.size() - 1;
  std::size_t at = _hash(_pool.get(entry), _pool.flags(entry) & StringPool::RICH) & mask;
  while (_slots[at] != 0) at = (at + 1) & mask;
  _slots[at] = entry + 1;
}

std::uint32_t SharedStrings::_find_or_add(std::string_view content, std::uint32_t flags) {
  const bool rich = (flags & StringPool::RICH) != 0;
  // Growing first keeps at least one free slot, which is what ends the probe loop below.
  if (_slots.empty() || (_pool.size() + 1) * 2 > _slots.size()) _grow();
  const std::size_t mask = _slots.size() - 1;
  // Probes until it reaches a free slot; a hit needs the same RICH flag and equal content.
  for (std::size_t at = _hash(content, rich) & mask; _slots[at] != 0; at = (at + 1) & mask) {
    const std::uint32_t entry = _slots[at] - 1;
    if (((_pool.flags(entry) & StringPool::RICH) != 0) == rich && _pool.get(entry) == content) return entry;
  }
  // On a miss the content is appended to the pool; entries are never removed, so indexes stay
  // valid.
  const std::uint32_t entry = _pool.add(content, flags);
  _index(entry);
  return entry;
}

std::uint32_t SharedStrings::add(std::string_view text) {
  // Texts are stored encoded, so lookups compare encoded forms. add never sets RICH, so a new text
  // never matches a rich entry.
  const std::string encoded = encode_xstring(text);
  return _find_or_add(encoded, needs_space_preserve(encoded) ? StringPool::PRESERVE : 0);
}

void SharedStrings::write(XmlWriter& out) const {
  const std::unique_ptr<XmlNode> root = _root->clone();
  if (root->attribute("count")) {
    // count is rewritten only when the root already had one. The delta is applied and the result
    // floored at 0: count 10 with delta -12 becomes 0.
    std::int64_t count = root->attribute_as<std::int64_t>("count").value_or(0);
    count += _count_delta;
    root->set_attribute("count", std::to_string(count < 0 ? 0 : count));
  }
  root->set_attribute("uniqueCount", std::to_string(_pool.size()));
  // Entries reuse the root's prefix, so a prefixed <x:sst> gets <x:si> and <x:t>.
  const std::string prefix = root->prefix().empty() ? std::string() : std::string(root->prefix()) + ":";
  out.raw(_standalone ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  root->write_start(out);
  const std::string open = "<" + prefix + "si>", close = "</" + prefix + "si>";
  const std::string t_open = "<" + prefix + "t>", t_keep = "<" + prefix + "t xml:space=\"preserve\">",
                    t_close = "</" + prefix + "t>";
  for (std::uint32_t i = 0; i < _pool.size(); ++i) {
    const std::string_view content = _pool.get(i);
    const std::uint32_t flags = _pool.flags(i);
    out.raw(open);
    if (flags & StringPool::RICH) {
      // Rich markup is written as stored; plain text goes through out.text.
      out.raw(content);
    } else {
      out.raw((flags & StringPool::PRESERVE) || needs_space_preserve(content) ? t_keep : t_open);
      out.text(content);
      out.raw(t_close);
    }
    out.raw(close);
  }
  // Markup that followed the entries goes back after them, just before the root closes.
  out.raw(_tail);
  root->write_end(out);
}

}  // namespace ooxml
