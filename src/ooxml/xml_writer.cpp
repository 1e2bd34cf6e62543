/*
 * Escapes text and attribute values for XML, converts cell text to and from SpreadsheetML's
 * _xHHHH_ escapes, resolves entity references and pulls plain text out of run markup. The escaping
 * works from one 256-entry table of levels that a single templated loop shares for element content
 * and for attribute values. Text written through XmlWriter is escaped into its buffer, which is
 * handed to the sink in blocks of at least FLUSH_AT bytes, or kept whole when there is no sink.
 */
#include "ooxml/xml_writer.hpp"

#include <array>
#include <cstdint>

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// 0: copy; 1: needs escaping in text; 2: also in attributes.
constexpr std::array<std::uint8_t, 256> _build_table() {
  // Levels nest, so each character escaped in text is also escaped in attributes; the apostrophe
  // is absent because values are always written between double quotes.
  std::array<std::uint8_t, 256> t{};
  t['&'] = 1;
  t['<'] = 1;
  t['>'] = 1;
  t['\r'] = 1;
  t['"'] = 2;
  t['\t'] = 2;
  t['\n'] = 2;
  return t;
}
constexpr std::array<std::uint8_t, 256> ESCAPE = _build_table();

// LEVEL 1 escapes only level-1 characters, and LEVEL 2 escapes both levels; for example a"b is
// copied as is into text but becomes a&quot;b in an attribute.
template <int LEVEL>
void _append(std::string& out, std::string_view s) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint8_t k = ESCAPE[static_cast<unsigned char>(s[i])];
    if (k == 0 || k > LEVEL) continue;
    // Copies the unescaped run before this character in one append instead of byte by byte.
    out.append(s.data() + start, i - start);
    switch (s[i]) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\r': out.append("&#13;"); break;
      case '\n': out.append("&#10;"); break;
      case '\t': out.append("&#9;"); break;
      default: break;
    }
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

bool _is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int _hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Whether s[at..] is "_xHHHH_".
bool _is_escape(std::string_view s, std::size_t at) {
  // Checks the length first, so the fixed offsets up to at + 6 never read past the end.
  if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return false;
  return _is_hex(s[at + 2]) && _is_hex(s[at + 3]) && _is_hex(s[at + 4]) && _is_hex(s[at + 5]);
}

void _append_escape(std::string& out, unsigned code) {
  static const char* digits = "0123456789ABCDEF";
  out.append("_x");
  // Always writes four uppercase hex digits: code 0x1 gives _x0001_. Only codes below 0x20 and
  // FFFE/FFFF reach this from encode_xstring, so four digits are enough.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(code >> shift) & 0xF]);
  out.push_back('_');
}

void _append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Length of the UTF-8 sequence at s[at], 0 when invalid; `code` gets its code point.
std::size_t _utf8_at(std::string_view s, std::size_t at, unsigned& code) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned c = b(at);
  std::size_t n = 0;
  if (c < 0x80) {
    code = c;
    return 1;
  }
  // Lead bytes 0xC0 and 0xC1 are refused because they could only start overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(at + i) & 0x3F);
  }
  // Refuses overlong three- and four-byte forms, UTF-16 surrogates and anything above U+10FFFF, so
  // code always holds a scalar value when n is nonzero.
  if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) {
    return 0;
  }
  return n;
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { _append<1>(out, text); }

void append_escaped_attribute(std::string& out, std::string_view value) { _append<2>(out, value); }

std::string encode_xstring(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Printable ASCII takes a fast path; control bytes below 0x20 fall through to _utf8_at, which
    // reports them as one-byte code points.
    if (c >= 0x20 && c < 0x80) {
      // A literal "_x0041_" is written "_x005F_x0041_", so decoding turns it back into the
      // underscore followed by "x0041_" rather than into "A".
      if (c == '_' && _is_escape(text, i)) {
        out.append("_x005F_");
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    unsigned code = 0;
    const std::size_t n = _utf8_at(text, i, code);
    if (n == 0) throw Error("texto com UTF-8 inválido");
    // Tab, LF and CR may appear in XML; any other control character, such as 0x01, becomes
    // "_x0001_".
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code != 0xFFFE && code != 0xFFFF);
    if (allowed) {
      out.append(text.substr(i, n));
    } else {
      _append_escape(out, code);
    }
    i += n;
  }
  return out;
}

std::string decode_xstring(std::string_view text) {
  // Without "_x" there is nothing to decode, so the text is copied unchanged.
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (_is_escape(text, i)) {
      // Four hex digits give a code up to 0xFFFF, so _append_utf8 never needs its four-byte form
      // here; for example "_x000D_" yields a carriage return.
      const unsigned code = static_cast<unsigned>((_hex(text[i + 2]) << 12) | (_hex(text[i + 3]) << 8) |
                                                  (_hex(text[i + 4]) << 4) | _hex(text[i + 5]));
      _append_utf8(out, code);
      i += 7;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string unescape_xml(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // A stray '&' with no ';' after it is kept literally.
    if (semi == std::string_view::npos) {
      out.push_back(s[i]);
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name == "amp") out.push_back('&');
    else if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() > 1 && name[0] == '#') {
      unsigned code = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k) {
        code = hex ? code * 16 + static_cast<unsigned>(_hex(name[k])) : code * 10 + static_cast<unsigned>(name[k] - '0');
      }
      if (code < 0x10000) {
        _append_utf8(out, code);
      } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      }
    } else {
      // Unknown entity names are copied back with their '&' and ';'.
      out.append(s.substr(i, semi - i + 1));
    }
    // Jumps to the ';' so that the loop's increment continues just after the reference.
    i = semi;
  }
  return out;
}

std::string markup_plain_text(std::string_view m) {
  std::string out;
  int phonetic = 0;
  // Visits each tag in turn; text is read only at the start tag of <t>, from its '>' up to the
  // next '<'.
  for (std::size_t i = m.find('<'); i != std::string_view::npos; i = m.find('<', i)) {
    const std::size_t close = m.find('>', i);
    if (close == std::string_view::npos) break;
    const bool ending = m[i + 1] == '/';
    const bool empty = m[close - 1] == '/';
    std::size_t name_end = i + 1 + (ending ? 1 : 0);
    while (name_end < close && m[name_end] != ' ' && m[name_end] != '/' && m[name_end] != '>') ++name_end;
    std::string_view name = m.substr(i + 1 + (ending ? 1 : 0), name_end - i - 1 - (ending ? 1 : 0));
    // Drops any namespace prefix so that prefixed tags such as x:t still match.
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    // Counts open rPh elements so that a <t> nested inside a phonetic run is skipped:
    // "<t>a</t><rPh><t>b</t></rPh>" yields "a".
    if (name == "rPh" && !empty) phonetic += ending ? -1 : 1;
    if (name == "t" && !ending && !empty && phonetic == 0) {
      const std::size_t end = m.find('<', close);
      out += unescape_xml(m.substr(close + 1, (end == std::string_view::npos ? m.size() : end) - close - 1));
    }
    i = close;
  }
  return out;
}

bool needs_space_preserve(std::string_view text) {
  if (text.empty()) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return blank(text.front()) || blank(text.back());
}

XmlWriter::XmlWriter(std::function<void(std::string_view)> sink) : _sink(std::move(sink)) {
  // With a sink the buffer is flushed once it reaches FLUSH_AT, so a quarter more is reserved for
  // the append that crosses that mark; without a sink nothing is reserved, because everything
  // stays buffered.
  if (_sink) _buffer.reserve(FLUSH_AT + (FLUSH_AT >> 2));
}

void XmlWriter::flush() {
  // Without a sink this does nothing, which keeps the whole output available in buffer().
  if (_sink && !_buffer.empty()) {
    _sink(_buffer);
    _buffer.clear();
  }
}

}  // namespace ooxml
