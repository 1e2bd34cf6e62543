#pragma once

// The style table (xl/styles.xml): resolving a cell-format index to the formatting it stands
// for, and finding or appending the index of a wanted formatting. Tables are append-only, so
// every index already in the file keeps its meaning.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/xml.hpp"

namespace ooxml {

// Content type of the styles part.
inline constexpr std::string_view STYLES_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// A colour: ARGB, theme (with tint), indexed, automatic, or none.
struct Color {
  std::string rgb;  // "FF0000FF", upper case as written
  std::optional<std::uint32_t> theme;
  std::optional<std::uint32_t> indexed;
  bool automatic = false;
  std::optional<double> tint;

  // An ARGB colour ("FFFCE4D6").
  static Color argb(std::string_view hex);
  bool empty() const noexcept { return rgb.empty() && !theme && !indexed && !automatic; }
  friend bool operator==(const Color&, const Color&) = default;
};

// A font.
struct Font {
  std::optional<std::string> name;
  std::optional<double> size;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool outline = false;
  bool shadow = false;
  bool condense = false;
  bool extend = false;
  std::string underline;   // "", "single", "double", "singleAccounting", "doubleAccounting"
  std::string vert_align;  // "", "superscript", "subscript", "baseline"
  Color color;
  std::optional<int> family;
  std::optional<int> charset;
  std::string scheme;  // "", "major", "minor", "none"
  friend bool operator==(const Font&, const Font&) = default;
};

// A cell fill: a pattern with its colours, or a gradient kept as its markup.
struct Fill {
  std::string pattern;  // "none", "solid", "gray125"...; empty when the fill has no patternFill
  Color foreground;
  Color background;
  std::string gradient;  // markup of a gradientFill
  // A solid fill of one ARGB colour.
  static Fill solid(std::string_view argb);
  friend bool operator==(const Fill&, const Fill&) = default;
};

// One edge of a border.
struct BorderSide {
  std::string style;  // "", "thin", "medium", "double"...
  Color color;
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

// A cell border.
struct Border {
  BorderSide left, right, top, bottom, diagonal, vertical, horizontal;
  bool diagonal_up = false;
  bool diagonal_down = false;
  std::optional<bool> outline;
  friend bool operator==(const Border&, const Border&) = default;
};

// Alignment of a cell's content.
struct Alignment {
  std::string horizontal;  // "", "left", "center", "right", "fill", "justify"...
  std::string vertical;    // "", "top", "center", "bottom"...
  std::optional<int> text_rotation;
  bool wrap_text = false;
  std::optional<int> indent;
  std::optional<int> relative_indent;
  bool justify_last_line = false;
  bool shrink_to_fit = false;
  std::optional<int> reading_order;
  bool empty() const noexcept { return *this == Alignment{}; }
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

// Cell protection.
struct Protection {
  bool locked = true;
  bool hidden = false;
  friend bool operator==(const Protection&, const Protection&) = default;
};

// The formatting a cell-format index stands for.
struct CellFormat {
  Font font;
  Fill fill;
  Border border;
  std::string number_format = "General";  // the format code
  std::uint32_t number_format_id = 0;     // its id (used only to tell apart unknown built-ins)
  Alignment alignment;
  Protection protection;
  bool quote_prefix = false;
  std::uint32_t cell_style = 0;  // the named style it derives from (xfId)

  // Same look: number formats compare by code (by id only when neither code is known).
  friend bool operator==(const CellFormat& a, const CellFormat& b);
};

// The code of a built-in number format, or empty when the id has none fixed.
std::string_view builtin_number_format(std::uint32_t id);

// A workbook's style table.
class Styles {
 public:
  // A minimal table (one font, the two required fills, one border, one cell format).
  Styles();
  // Parses the part; throws Error naming `part` when it is not a style table.
  static Styles parse(std::string_view bytes, const std::string& part);
  Styles(Styles&&) noexcept;
  Styles& operator=(Styles&&) noexcept;
  ~Styles();

  // Number of cell formats (cellXfs).
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(_xfs.size()); }
  // The formatting of cell format `index`; throws Error when there is no such index.
  const CellFormat& resolve(std::uint32_t index) const;
  // Index of a cell format with exactly this formatting, appended (with its font, fill, border
  // and number format) when none exists.
  std::uint32_t find_or_add(const CellFormat& format);
  // `index` with its font replaced.
  std::uint32_t with_font(std::uint32_t index, const Font& font);
  // `index` with its number format replaced (by code).
  std::uint32_t with_number_format(std::uint32_t index, std::string_view code);
  // `index` with its alignment replaced.
  std::uint32_t with_alignment(std::uint32_t index, const Alignment& alignment);
  // Whether cell format `index` shows dates or times.
  bool is_date(std::uint32_t index) const;
  // Index of a number format with this code, appended as a custom one when missing.
  std::uint32_t number_format_id(std::string_view code);
  // Whether entries were appended.
  bool changed() const noexcept { return _changed; }
  // The part's bytes.
  std::string serialize() const { return _doc.serialize(); }

 private:
  void _index();
  XmlNode* _table(std::string_view local);
  void _bump_count(XmlNode* table);
  std::uint32_t _font_id(const Font& font);
  std::uint32_t _fill_id(const Fill& fill);
  std::uint32_t _border_id(const Border& border);
  CellFormat _read_xf(const XmlNode& xf) const;

  XmlDocument _doc;
  std::vector<XmlNode*> _fonts, _fills, _borders, _xfs;
  std::map<std::uint32_t, std::string> _custom_formats;
  mutable std::vector<std::unique_ptr<CellFormat>> _resolved;
  std::multimap<std::string, std::uint32_t> _lookup;  // formatting key -> index found or added
  Font _fonte_lembrada;                               // the font of the last with_font
  std::vector<std::uint32_t> _com_fonte_lembrada;     // index -> 1 + its format with that font, 0 unknown
  bool _changed = false;
};

}  // namespace ooxml
