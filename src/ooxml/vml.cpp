/*
 * Edits legacy VML drawing text by plain string search, without parsing it as XML. Shape ids are
 * grouped into blocks of 1024 named by the data value of each o:idmap tag: vml_blocks reads those
 * numbers, and vml_with_block rewrites them and moves every shape id into the new block. empty_vml
 * builds a drawing with one idmap and the note shape type. vml_note_shapes returns the byte ranges
 * of note shapes at a row and column, and vml_with_note appends a hidden note shape, adding the
 * shape type when it is absent.
 */
#include "ooxml/vml.hpp"

#include <algorithm>
#include <charconv>

#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// Shape ids are this prefix followed by a decimal number.
constexpr std::string_view SHAPE_ID = "_x0000_s";

// The shape type that every note shape points to through type="#_x0000_t202"; vml_with_note
// inserts it when the drawing lacks it.
const char* NOTE_SHAPE_TYPE =
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\"\r\n"
    "  path=\"m,l,21600r21600,l21600,xe\">\r\n  <v:stroke joinstyle=\"miter\"/>\r\n"
    "  <v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>\r\n </v:shapetype>";

bool _digit(char c) { return c >= '0' && c <= '9'; }

// The number starting at `at` (0 when none); `end` gets the position after it.
std::uint64_t _number_at(std::string_view s, std::size_t at, std::size_t& end) {
  std::uint64_t v = 0;
  end = at;
  while (end < s.size() && _digit(s[end]) && end - at < 18) v = v * 10 + static_cast<std::uint64_t>(s[end++] - '0');
  return v;
}

// Where the value of `data="` of the idmap tag starting at `tag` begins, or npos.
std::size_t _idmap_data(std::string_view vml, std::size_t tag) {
  const std::size_t close = vml.find('>', tag);
  const std::size_t data = vml.find("data=\"", tag);
  // A data= found past the tag's '>' belongs to a later element, so it is not used.
  if (data == std::string_view::npos || data > close) return std::string_view::npos;
  // 6 is the length of `data="`.
  return data + 6;
}

// The number inside <x:Name>...</x:Name> within `shape`, if present.
std::optional<std::uint64_t> _tag_number(std::string_view shape, std::string_view open) {
  const std::size_t at = shape.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + open.size();
  while (i < shape.size() && (shape[i] == ' ' || shape[i] == '\r' || shape[i] == '\n' || shape[i] == '\t')) ++i;
  std::size_t end = i;
  const std::uint64_t v = _number_at(shape, i, end);
  if (end == i) return std::nullopt;
  return v;
}

std::string _note_shape(std::uint64_t id, std::uint32_t row, std::uint32_t column) {
  // r and c are zero-based. top is one row above the cell and clamped at 0. For row 1, column 1
  // the anchor is "1, 15, 0, 2, 3, 15, 4, 16": columns c+1 to c+3, rows top to top+4.
  const std::uint32_t r = row - 1, c = column - 1, top = r == 0 ? 0 : r - 1;
  return "<v:shape id=\"_x0000_s" + std::to_string(id) +
         "\" type=\"#_x0000_t202\" style='position:absolute;\r\n"
         "  margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;\r\n"
         "  visibility:hidden' fillcolor=\"#ffffe1\" o:insetmode=\"auto\">\r\n"
         "  <v:fill color2=\"#ffffe1\"/>\r\n  <v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>\r\n"
         "  <v:path o:connecttype=\"none\"/>\r\n  <v:textbox style='mso-direction-alt:auto'>\r\n"
         "   <div style='text-align:left'></div>\r\n  </v:textbox>\r\n  <x:ClientData ObjectType=\"Note\">\r\n"
         "   <x:MoveWithCells/>\r\n   <x:SizeWithCells/>\r\n   <x:Anchor>\r\n    " +
         std::to_string(c + 1) + ", 15, " + std::to_string(top) + ", 2, " + std::to_string(c + 3) + ", 15, " +
         std::to_string(top + 4) + ", 16</x:Anchor>\r\n   <x:AutoFill>False</x:AutoFill>\r\n   <x:Row>" +
         std::to_string(r) + "</x:Row>\r\n   <x:Column>" + std::to_string(c) +
         "</x:Column>\r\n  </x:ClientData>\r\n </v:shape>";
}

}  // namespace

std::vector<std::uint32_t> vml_blocks(std::string_view vml) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = vml.find("<o:idmap"); at != std::string_view::npos; at = vml.find("<o:idmap", at + 1)) {
    std::size_t i = _idmap_data(vml, at);
    // A data value may list several numbers, as in data="1,2". Each one is read in turn until the
    // closing quote.
    while (i != std::string_view::npos && i < vml.size() && vml[i] != '"') {
      std::size_t end = i;
      const std::uint64_t n = _number_at(vml, i, end);
      if (end > i) out.push_back(static_cast<std::uint32_t>(n));
      // One separator character is skipped after each number. For "1,2" this reads 1, steps past
      // ',', reads 2, then stops at '"'.
      i = end < vml.size() && vml[end] != '"' ? end + 1 : end;
    }
  }
  return out;
}

std::string vml_with_block(std::string_view vml, std::uint32_t block) {
  std::string out;
  out.reserve(vml.size() + 16);
  std::size_t last = 0;
  for (std::size_t at = vml.find("<o:idmap"); at != std::string_view::npos; at = vml.find("<o:idmap", at + 1)) {
    const std::size_t data = _idmap_data(vml, at);
    if (data == std::string_view::npos) continue;
    const std::size_t quote = vml.find('"', data);
    // Copies up to the opening quote and then the new block, and resumes at the closing quote, so
    // every idmap ends up holding this one block.
    out.append(vml.substr(last, data - last));
    out += std::to_string(block);
    last = quote;
  }
  out.append(vml.substr(last));
  std::string renumbered;
  renumbered.reserve(out.size());
  last = 0;
  for (std::size_t at = out.find(SHAPE_ID); at != std::string::npos; at = out.find(SHAPE_ID, at + 1)) {
    std::size_t end = 0;
    const std::uint64_t old = _number_at(out, at + SHAPE_ID.size(), end);
    // A prefix with no digits after it is copied unchanged.
    if (end == at + SHAPE_ID.size()) continue;
    renumbered.append(out, last, at - last);
    // An id keeps its slot within its block. With block 3, _x0000_s1025 has slot 1025 % 1024 = 1
    // and becomes _x0000_s3073.
    renumbered += std::string(SHAPE_ID) + std::to_string(std::uint64_t{block} * 1024 + old % 1024);
    last = end;
  }
  renumbered.append(out, last, std::string::npos);
  return renumbered;
}

std::string empty_vml(std::uint32_t block) {
  return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"\r\n xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
         " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n <o:shapelayout v:ext=\"edit\">\r\n"
         "  <o:idmap v:ext=\"edit\" data=\"" + std::to_string(block) + "\"/>\r\n </o:shapelayout>" +
         NOTE_SHAPE_TYPE + "\r\n</xml>";
}

std::vector<std::pair<std::size_t, std::size_t>> vml_note_shapes(std::string_view vml, std::uint32_t row,
                                                                 std::uint32_t column) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t at = vml.find("<v:shape "); at != std::string_view::npos; at = vml.find("<v:shape ", at + 1)) {
    // A shape runs to its closing tag. A shape with no closing tag ends the scan.
    const std::size_t close = vml.find("</v:shape>", at);
    if (close == std::string_view::npos) break;
    const std::string_view shape = vml.substr(at, close - at);
    if (shape.find("ObjectType=\"Note\"") == std::string_view::npos) continue;
    // Compares the numbers as written in x:Row and x:Column. A missing tag gives nullopt, which
    // never equals a number.
    if (_tag_number(shape, "<x:Row>") == row && _tag_number(shape, "<x:Column>") == column) {
      // The range is [start, end). 10 is the length of "</v:shape>".
      out.emplace_back(at, close + 10);
    }
  }
  return out;
}

std::string vml_with_note(std::string vml, std::uint32_t row, std::uint32_t column) {
  if (vml.find("_x0000_t202") == std::string::npos) {
    const std::size_t layout = vml.find("</o:shapelayout>");
    // The shape type goes right after the shape layout (16 is the length of "</o:shapelayout>"),
    // or else before </xml>.
    const std::size_t at = layout == std::string::npos ? vml.rfind("</xml>") : layout + 16;
    if (at == std::string::npos) throw Error("desenho antigo sem </xml>");
    vml.insert(at, NOTE_SHAPE_TYPE);
  }
  std::uint64_t next = 0;
  // The new id is one past the largest numbered id already present.
  for (std::size_t at = vml.find(SHAPE_ID); at != std::string::npos; at = vml.find(SHAPE_ID, at + 1)) {
    std::size_t end = 0;
    const std::uint64_t n = _number_at(vml, at + SHAPE_ID.size(), end);
    if (end > at + SHAPE_ID.size()) next = std::max(next, n + 1);
  }
  if (next == 0) {
    const std::vector<std::uint32_t> blocks = vml_blocks(vml);
    // With no numbered shapes, the first id of the first block is used: block 1 gives 1025.
    next = std::uint64_t{blocks.empty() ? 1u : blocks.front()} * 1024 + 1;
  }
  const std::size_t end = vml.rfind("</xml>");
  if (end == std::string::npos) throw Error("desenho antigo sem </xml>");
  vml.insert(end, _note_shape(next, row, column) + "\r\n");
  return vml;
}

bool vml_has_shapes(std::string_view vml) { return vml.find("<v:shape ") != std::string_view::npos; }

}  // namespace ooxml
