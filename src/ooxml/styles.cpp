#include "ooxml/styles.hpp"

#include <charconv>
#include <functional>

#include "ooxml/cell.hpp"
#include "ooxml/error.hpp"
#include "ooxml/xml_writer.hpp"

namespace ooxml {

namespace {

// Children of styleSheet, in schema order.
const std::vector<std::string_view> STYLESHEET_ORDER = {"numFmts", "fonts",      "fills",       "borders",
                                                        "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                        "tableStyles",  "colors",  "extLst"};

std::string _number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool _truth(const std::string* s, bool fallback) {
  if (!s) return fallback;
  return *s == "1" || *s == "true";
}

// A boolean property element (<b/>, <i val="0"/>): present means true unless val says otherwise.
bool _flag(const XmlNode& parent, std::string_view local) {
  const XmlNode* n = parent.child(local);
  return n && _truth(n->attribute("val"), true);
}

Color _read_color(const XmlNode* n) {
  Color c;
  if (!n) return c;
  if (const std::string* rgb = n->attribute("rgb")) {
    c.rgb = *rgb;
    for (char& ch : c.rgb) ch = static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 'a' + 'A' : ch);
  }
  c.theme = n->attribute_as<std::uint32_t>("theme");
  c.indexed = n->attribute_as<std::uint32_t>("indexed");
  c.automatic = _truth(n->attribute("auto"), false);
  c.tint = n->attribute_as<double>("tint");
  return c;
}

void _write_color(XmlNode& n, const Color& c) {
  if (c.automatic) n.attributes.push_back({"auto", "1"});
  if (c.indexed) n.attributes.push_back({"indexed", std::to_string(*c.indexed)});
  if (!c.rgb.empty()) n.attributes.push_back({"rgb", c.rgb});
  if (c.theme) n.attributes.push_back({"theme", std::to_string(*c.theme)});
  if (c.tint) n.attributes.push_back({"tint", _number(*c.tint)});
}

Font _read_font(const XmlNode& n) {
  Font f;
  f.bold = _flag(n, "b");
  f.italic = _flag(n, "i");
  f.strike = _flag(n, "strike");
  f.outline = _flag(n, "outline");
  f.shadow = _flag(n, "shadow");
  f.condense = _flag(n, "condense");
  f.extend = _flag(n, "extend");
  if (const XmlNode* u = n.child("u")) f.underline = u->attribute_or("val", "single");
  if (f.underline == "none") f.underline.clear();
  if (const XmlNode* v = n.child("vertAlign")) f.vert_align = v->attribute_or("val", "");
  if (const XmlNode* sz = n.child("sz")) f.size = sz->attribute_as<double>("val");
  f.color = _read_color(n.child("color"));
  if (const XmlNode* name = n.child("name")) f.name = name->attribute_or("val", "");
  if (const XmlNode* family = n.child("family")) f.family = family->attribute_as<int>("val");
  if (const XmlNode* charset = n.child("charset")) f.charset = charset->attribute_as<int>("val");
  if (const XmlNode* scheme = n.child("scheme")) f.scheme = scheme->attribute_or("val", "");
  return f;
}

void _add_val(XmlNode& parent, std::string_view local, std::optional<std::string> val) {
  auto child = parent.make(local);
  if (val) child->attributes.push_back({"val", *val});
  parent.append(std::move(child));
}

std::unique_ptr<XmlNode> _font_node(const XmlNode& table, const Font& f) {
  auto n = table.make("font");
  if (f.bold) _add_val(*n, "b", std::nullopt);
  if (f.italic) _add_val(*n, "i", std::nullopt);
  if (f.strike) _add_val(*n, "strike", std::nullopt);
  if (f.condense) _add_val(*n, "condense", std::nullopt);
  if (f.extend) _add_val(*n, "extend", std::nullopt);
  if (f.outline) _add_val(*n, "outline", std::nullopt);
  if (f.shadow) _add_val(*n, "shadow", std::nullopt);
  if (!f.underline.empty()) _add_val(*n, "u", f.underline == "single" ? std::nullopt : std::optional(f.underline));
  if (!f.vert_align.empty()) _add_val(*n, "vertAlign", f.vert_align);
  if (f.size) _add_val(*n, "sz", _number(*f.size));
  if (!f.color.empty()) {
    auto c = n->make("color");
    _write_color(*c, f.color);
    n->append(std::move(c));
  }
  if (f.name) _add_val(*n, "name", *f.name);
  if (f.family) _add_val(*n, "family", std::to_string(*f.family));
  if (f.charset) _add_val(*n, "charset", std::to_string(*f.charset));
  if (!f.scheme.empty()) _add_val(*n, "scheme", f.scheme);
  return n;
}

Fill _read_fill(const XmlNode& n) {
  Fill f;
  if (const XmlNode* p = n.child("patternFill")) {
    f.pattern = p->attribute_or("patternType", "none");
    f.foreground = _read_color(p->child("fgColor"));
    f.background = _read_color(p->child("bgColor"));
  }
  if (const XmlNode* g = n.child("gradientFill")) {
    XmlWriter out;
    g->write(out);
    f.gradient = out.buffer();
  }
  return f;
}

std::unique_ptr<XmlNode> _fill_node(const XmlNode& table, const Fill& f) {
  auto n = table.make("fill");
  if (!f.gradient.empty()) {
    const std::string wrapped = "<fill xmlns=\"" + table.ns + "\">" + f.gradient + "</fill>";
    XmlDocument doc = parse_xml(wrapped, "gradientFill");
    for (auto& c : doc.root->children) {
      if (c->is_element()) {
        c->remove_attribute("xmlns");
        n->append(c->clone());
      }
    }
    return n;
  }
  auto p = n->make("patternFill");
  p->attributes.push_back({"patternType", f.pattern.empty() ? "none" : f.pattern});
  if (!f.foreground.empty()) {
    auto c = p->make("fgColor");
    _write_color(*c, f.foreground);
    p->append(std::move(c));
  }
  if (!f.background.empty()) {
    auto c = p->make("bgColor");
    _write_color(*c, f.background);
    p->append(std::move(c));
  }
  n->append(std::move(p));
  return n;
}

BorderSide _read_side(const XmlNode* n) {
  BorderSide s;
  if (!n) return s;
  s.style = n->attribute_or("style", "");
  if (s.style == "none") s.style.clear();
  s.color = _read_color(n->child("color"));
  return s;
}

Border _read_border(const XmlNode& n) {
  Border b;
  b.left = _read_side(n.child("left") ? n.child("left") : n.child("start"));
  b.right = _read_side(n.child("right") ? n.child("right") : n.child("end"));
  b.top = _read_side(n.child("top"));
  b.bottom = _read_side(n.child("bottom"));
  b.diagonal = _read_side(n.child("diagonal"));
  b.vertical = _read_side(n.child("vertical"));
  b.horizontal = _read_side(n.child("horizontal"));
  b.diagonal_up = _truth(n.attribute("diagonalUp"), false);
  b.diagonal_down = _truth(n.attribute("diagonalDown"), false);
  if (const std::string* o = n.attribute("outline")) b.outline = _truth(o, true);
  return b;
}

std::unique_ptr<XmlNode> _border_node(const XmlNode& table, const Border& b) {
  auto n = table.make("border");
  if (b.diagonal_up) n->attributes.push_back({"diagonalUp", "1"});
  if (b.diagonal_down) n->attributes.push_back({"diagonalDown", "1"});
  if (b.outline) n->attributes.push_back({"outline", *b.outline ? "1" : "0"});
  const auto side = [&](std::string_view local, const BorderSide& s, bool always) {
    if (!always && s == BorderSide{}) return;
    auto e = n->make(local);
    if (!s.style.empty()) e->attributes.push_back({"style", s.style});
    if (!s.color.empty()) {
      auto c = e->make("color");
      _write_color(*c, s.color);
      e->append(std::move(c));
    }
    n->append(std::move(e));
  };
  side("left", b.left, true);
  side("right", b.right, true);
  side("top", b.top, true);
  side("bottom", b.bottom, true);
  side("diagonal", b.diagonal, true);
  side("vertical", b.vertical, false);
  side("horizontal", b.horizontal, false);
  return n;
}

Alignment _read_alignment(const XmlNode* n) {
  Alignment a;
  if (!n) return a;
  a.horizontal = n->attribute_or("horizontal", "");
  if (a.horizontal == "general") a.horizontal.clear();
  a.vertical = n->attribute_or("vertical", "");
  if (a.vertical == "bottom") a.vertical.clear();
  a.text_rotation = n->attribute_as<int>("textRotation");
  if (a.text_rotation == 0) a.text_rotation.reset();
  a.wrap_text = _truth(n->attribute("wrapText"), false);
  a.indent = n->attribute_as<int>("indent");
  if (a.indent == 0) a.indent.reset();
  a.relative_indent = n->attribute_as<int>("relativeIndent");
  if (a.relative_indent == 0) a.relative_indent.reset();
  a.justify_last_line = _truth(n->attribute("justifyLastLine"), false);
  a.shrink_to_fit = _truth(n->attribute("shrinkToFit"), false);
  a.reading_order = n->attribute_as<int>("readingOrder");
  if (a.reading_order == 0) a.reading_order.reset();
  return a;
}

void _write_alignment(XmlNode& n, const Alignment& a) {
  if (!a.horizontal.empty()) n.attributes.push_back({"horizontal", a.horizontal});
  if (!a.vertical.empty()) n.attributes.push_back({"vertical", a.vertical});
  if (a.text_rotation) n.attributes.push_back({"textRotation", std::to_string(*a.text_rotation)});
  if (a.wrap_text) n.attributes.push_back({"wrapText", "1"});
  if (a.indent) n.attributes.push_back({"indent", std::to_string(*a.indent)});
  if (a.relative_indent) n.attributes.push_back({"relativeIndent", std::to_string(*a.relative_indent)});
  if (a.justify_last_line) n.attributes.push_back({"justifyLastLine", "1"});
  if (a.shrink_to_fit) n.attributes.push_back({"shrinkToFit", "1"});
  if (a.reading_order) n.attributes.push_back({"readingOrder", std::to_string(*a.reading_order)});
}

void _hash(std::size_t& seed, std::size_t v) { seed ^= v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }

void _hash(std::size_t& seed, const Color& c) {
  _hash(seed, std::hash<std::string>{}(c.rgb));
  _hash(seed, c.theme.value_or(~0u));
  _hash(seed, c.indexed.value_or(~0u));
}

// A key that tells formats apart well enough to find candidates; equality decides.
std::string _key(const CellFormat& f) {
  std::size_t h = 0;
  _hash(h, std::hash<std::string>{}(f.font.name.value_or("")));
  _hash(h, std::hash<double>{}(f.font.size.value_or(0)));
  _hash(h, (f.font.bold ? 1u : 0u) | (f.font.italic ? 2u : 0u) | (f.font.strike ? 4u : 0u));
  _hash(h, std::hash<std::string>{}(f.font.underline));
  _hash(h, f.font.color);
  _hash(h, std::hash<std::string>{}(f.fill.pattern));
  _hash(h, f.fill.foreground);
  _hash(h, std::hash<std::string>{}(f.border.left.style + f.border.right.style + f.border.top.style +
                                    f.border.bottom.style));
  _hash(h, std::hash<std::string>{}(f.alignment.horizontal + f.alignment.vertical));
  _hash(h, f.alignment.wrap_text);
  _hash(h, f.cell_style);
  _hash(h, f.quote_prefix);
  return std::to_string(h) + "|" + f.number_format;
}

}  // namespace

Color Color::argb(std::string_view hex) {
  Color c;
  c.rgb = std::string(hex);
  for (char& ch : c.rgb) ch = static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 'a' + 'A' : ch);
  return c;
}

Fill Fill::solid(std::string_view argb) {
  Fill f;
  f.pattern = "solid";
  f.foreground = Color::argb(argb);
  Color indexed;
  indexed.indexed = 64;
  f.background = indexed;
  return f;
}

bool operator==(const CellFormat& a, const CellFormat& b) {
  const bool same_number = a.number_format.empty() && b.number_format.empty()
                               ? a.number_format_id == b.number_format_id
                               : a.number_format == b.number_format;
  return same_number && a.font == b.font && a.fill == b.fill && a.border == b.border &&
         a.alignment == b.alignment && a.protection == b.protection && a.quote_prefix == b.quote_prefix &&
         a.cell_style == b.cell_style;
}

std::string_view builtin_number_format(std::uint32_t id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
    case 6: return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
    case 7: return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    case 8: return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";  // written so that "??/" is not read as a trigraph
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return {};
  }
}

Styles::Styles() {
  const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") +
                          "<styleSheet xmlns=\"" + std::string(MAIN_NS) +
                          "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
                          "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                          "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\">"
                          "<border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                          "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                          "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
                          "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
  _doc = parse_xml(xml, "xl/styles.xml");
  _index();
}

Styles::Styles(Styles&&) noexcept = default;
Styles& Styles::operator=(Styles&&) noexcept = default;
Styles::~Styles() = default;

Styles Styles::parse(std::string_view bytes, const std::string& part) {
  Styles styles;
  styles._doc = parse_xml(bytes, part);
  if (styles._doc.root->local_name() != "styleSheet") throw Error("tabela de estilos sem <styleSheet>", part);
  styles._index();
  return styles;
}

void Styles::_index() {
  const XmlNode& root = *_doc.root;
  const auto collect = [&](std::string_view table, std::string_view item) {
    std::vector<XmlNode*> out;
    if (const XmlNode* t = root.child(table)) out = t->children_named(item);
    return out;
  };
  _fonts = collect("fonts", "font");
  _fills = collect("fills", "fill");
  _borders = collect("borders", "border");
  _xfs = collect("cellXfs", "xf");
  _custom_formats.clear();
  for (const XmlNode* n : collect("numFmts", "numFmt")) {
    if (const std::optional<std::uint32_t> id = n->attribute_as<std::uint32_t>("numFmtId")) {
      _custom_formats[*id] = n->attribute_or("formatCode", "");
    }
  }
  _resolved.clear();
  _resolved.resize(_xfs.size());
  _lookup.clear();
}

CellFormat Styles::_read_xf(const XmlNode& xf) const {
  CellFormat f;
  const std::uint32_t font = xf.attribute_as<std::uint32_t>("fontId").value_or(0);
  const std::uint32_t fill = xf.attribute_as<std::uint32_t>("fillId").value_or(0);
  const std::uint32_t border = xf.attribute_as<std::uint32_t>("borderId").value_or(0);
  if (font < _fonts.size()) f.font = _read_font(*_fonts[font]);
  if (fill < _fills.size()) f.fill = _read_fill(*_fills[fill]);
  if (border < _borders.size()) f.border = _read_border(*_borders[border]);
  f.number_format_id = xf.attribute_as<std::uint32_t>("numFmtId").value_or(0);
  if (auto it = _custom_formats.find(f.number_format_id); it != _custom_formats.end()) {
    f.number_format = it->second;
  } else {
    f.number_format = std::string(builtin_number_format(f.number_format_id));
  }
  f.alignment = _read_alignment(xf.child("alignment"));
  if (const XmlNode* p = xf.child("protection")) {
    f.protection.locked = _truth(p->attribute("locked"), true);
    f.protection.hidden = _truth(p->attribute("hidden"), false);
  }
  f.quote_prefix = _truth(xf.attribute("quotePrefix"), false);
  f.cell_style = xf.attribute_as<std::uint32_t>("xfId").value_or(0);
  return f;
}

const CellFormat& Styles::resolve(std::uint32_t index) const {
  if (index >= _xfs.size()) {
    throw Error("estilo de célula " + std::to_string(index) + " inexistente (há " + std::to_string(_xfs.size()) + ")",
                "xl/styles.xml");
  }
  if (!_resolved[index]) _resolved[index] = std::make_unique<CellFormat>(_read_xf(*_xfs[index]));
  return *_resolved[index];
}

bool Styles::is_date(std::uint32_t index) const {
  if (index >= _xfs.size()) return false;
  const CellFormat& f = resolve(index);
  return is_date_format(f.number_format_id, f.number_format);
}

XmlNode* Styles::_table(std::string_view local) { return _doc.root->ensure_child(local, STYLESHEET_ORDER); }

void Styles::_bump_count(XmlNode* table) {
  table->set_attribute("count", std::to_string(table->child_elements().size()));
  _changed = true;
}

std::uint32_t Styles::number_format_id(std::string_view code) {
  for (const auto& [id, existing] : _custom_formats) {
    if (existing == code) return id;
  }
  for (std::uint32_t id = 0; id <= 49; ++id) {
    if (builtin_number_format(id) == code && !_custom_formats.count(id)) return id;
  }
  std::uint32_t id = 164;
  if (!_custom_formats.empty()) id = std::max(id, _custom_formats.rbegin()->first + 1);
  XmlNode* table = _table("numFmts");
  auto n = table->make("numFmt");
  n->attributes.push_back({"numFmtId", std::to_string(id)});
  n->attributes.push_back({"formatCode", std::string(code)});
  table->append(std::move(n));
  _bump_count(table);
  _custom_formats[id] = std::string(code);
  return id;
}

std::uint32_t Styles::_font_id(const Font& font) {
  for (std::size_t i = 0; i < _fonts.size(); ++i) {
    if (_read_font(*_fonts[i]) == font) return static_cast<std::uint32_t>(i);
  }
  XmlNode* table = _table("fonts");
  _fonts.push_back(table->append(_font_node(*table, font)));
  _bump_count(table);
  return static_cast<std::uint32_t>(_fonts.size() - 1);
}

std::uint32_t Styles::_fill_id(const Fill& fill) {
  for (std::size_t i = 0; i < _fills.size(); ++i) {
    if (_read_fill(*_fills[i]) == fill) return static_cast<std::uint32_t>(i);
  }
  XmlNode* table = _table("fills");
  _fills.push_back(table->append(_fill_node(*table, fill)));
  _bump_count(table);
  return static_cast<std::uint32_t>(_fills.size() - 1);
}

std::uint32_t Styles::_border_id(const Border& border) {
  for (std::size_t i = 0; i < _borders.size(); ++i) {
    if (_read_border(*_borders[i]) == border) return static_cast<std::uint32_t>(i);
  }
  XmlNode* table = _table("borders");
  _borders.push_back(table->append(_border_node(*table, border)));
  _bump_count(table);
  return static_cast<std::uint32_t>(_borders.size() - 1);
}

std::uint32_t Styles::find_or_add(const CellFormat& format) {
  const std::string key = _key(format);
  const auto range = _lookup.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (resolve(it->second) == format) return it->second;
  }
  for (std::uint32_t i = 0; i < _xfs.size(); ++i) {
    if (resolve(i) == format) {
      _lookup.emplace(key, i);
      return i;
    }
  }
  const std::uint32_t font = _font_id(format.font);
  const std::uint32_t fill = _fill_id(format.fill);
  const std::uint32_t border = _border_id(format.border);
  const std::uint32_t number = format.number_format.empty() ? format.number_format_id
                                                            : number_format_id(format.number_format);
  XmlNode* table = _table("cellXfs");
  auto xf = table->make("xf");
  xf->attributes.push_back({"numFmtId", std::to_string(number)});
  xf->attributes.push_back({"fontId", std::to_string(font)});
  xf->attributes.push_back({"fillId", std::to_string(fill)});
  xf->attributes.push_back({"borderId", std::to_string(border)});
  xf->attributes.push_back({"xfId", std::to_string(format.cell_style)});
  if (format.quote_prefix) xf->attributes.push_back({"quotePrefix", "1"});
  if (number != 0) xf->attributes.push_back({"applyNumberFormat", "1"});
  if (font != 0) xf->attributes.push_back({"applyFont", "1"});
  if (fill != 0) xf->attributes.push_back({"applyFill", "1"});
  if (border != 0) xf->attributes.push_back({"applyBorder", "1"});
  if (!format.alignment.empty()) xf->attributes.push_back({"applyAlignment", "1"});
  if (format.protection != Protection{}) xf->attributes.push_back({"applyProtection", "1"});
  if (!format.alignment.empty()) {
    auto a = xf->make("alignment");
    _write_alignment(*a, format.alignment);
    xf->append(std::move(a));
  }
  if (format.protection != Protection{}) {
    auto p = xf->make("protection");
    if (!format.protection.locked) p->attributes.push_back({"locked", "0"});
    if (format.protection.hidden) p->attributes.push_back({"hidden", "1"});
    xf->append(std::move(p));
  }
  _xfs.push_back(table->append(std::move(xf)));
  _bump_count(table);
  _resolved.emplace_back();
  const std::uint32_t index = static_cast<std::uint32_t>(_xfs.size() - 1);
  _lookup.emplace(key, index);
  return index;
}

std::uint32_t Styles::with_font(std::uint32_t index, const Font& font) {
  // A filler gives every cell it writes the same font: remember, per format, what that made.
  if (!(_fonte_lembrada == font)) {
    _fonte_lembrada = font;
    _com_fonte_lembrada.clear();
  }
  if (index < _com_fonte_lembrada.size() && _com_fonte_lembrada[index] != 0) return _com_fonte_lembrada[index] - 1;
  const CellFormat& atual = resolve(index);
  std::uint32_t resultado = index;
  if (!(atual.font == font)) {
    CellFormat f = atual;
    f.font = font;
    resultado = find_or_add(f);
  }
  if (_com_fonte_lembrada.size() <= index) _com_fonte_lembrada.resize(index + 1, 0);
  _com_fonte_lembrada[index] = resultado + 1;
  return resultado;
}

std::uint32_t Styles::with_number_format(std::uint32_t index, std::string_view code) {
  CellFormat f = resolve(index);
  if (f.number_format == code) return index;
  f.number_format = std::string(code);
  return find_or_add(f);
}

std::uint32_t Styles::with_alignment(std::uint32_t index, const Alignment& alignment) {
  CellFormat f = resolve(index);
  if (f.alignment == alignment) return index;
  f.alignment = alignment;
  return find_or_add(f);
}

}  // namespace ooxml
