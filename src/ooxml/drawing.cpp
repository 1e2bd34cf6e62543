// Pictures in a worksheet's drawing.

#include <algorithm>

#include "ooxml/error.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace ooxml {

namespace {

// Namespace of the spreadsheetDrawing elements (the xdr prefix); pictures() looks anchors'
// children up in it and add_picture creates its elements in it.
constexpr std::string_view XDR_NS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view DRAWING_TYPE = "application/vnd.openxmlformats-officedocument.drawing+xml";
// 914400 EMU make an inch, so 96 pixels per inch gives 9525 EMU per pixel; a 100-pixel-wide image
// becomes 952500 EMU.
constexpr std::int64_t EMU_PER_PIXEL = 9525;  // at 96 dpi

// What _identify learns from the header bytes: the extension and content type used to name and
// register the media part, and the pixel size used when the caller gives no size.
struct Image {
  const char* extension;
  const char* content_type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Two bytes at `at` read as a big-endian number, e.g. 0x01 0x2C gives 300; the caller must make
// sure at + 1 lies inside `b`.
std::uint32_t _be16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// Four bytes big-endian, as two 16-bit reads, the first shifted into the high half.
std::uint32_t _be32(std::string_view b, std::size_t at) { return (_be16(b, at) << 16) | _be16(b, at + 2); }

// Kind and pixel size of a PNG or JPEG.
Image _identify(std::string_view b) {
  // PNG: the first chunk must be IHDR, whose data starts at byte 16 with width then height as
  // 32-bit big-endian values, so 24 bytes are enough to read both.
  if (b.size() >= 24 && b.substr(0, 8) == "\x89PNG\r\n\x1a\n" && b.substr(12, 4) == "IHDR") {
    return {"png", "image/png", _be32(b, 16), _be32(b, 20)};
  }
  // JPEG: after the two start bytes, walk the segment chain (0xFF, a marker byte, a 16-bit length
  // that counts itself but not the marker) until a frame segment gives the size.
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
      // A byte other than 0xFF where a marker should stand means the chain is lost, so the walk
      // stops and the image is reported as having no readable size.
      if (static_cast<unsigned char>(b[at]) != 0xFF) break;
      const unsigned marker = static_cast<unsigned char>(b[at + 1]);
      // Fill bytes: a run of 0xFF before the real marker byte is skipped one at a time.
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      const std::uint32_t length = _be16(b, at + 2);
      // Frame markers lie in C0 to CF; C4, C8 and CC share that range but hold no frame size.
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      // In a frame segment the length is followed by one precision byte, then the height at +5 and
      // the width at +7, hence the reversed order in the result.
      if (frame && at + 9 <= b.size()) return {"jpeg", "image/jpeg", _be16(b, at + 7), _be16(b, at + 5)};
      // Skips the marker (2 bytes) and the segment (length bytes); e.g. at 2 with length 16 moves
      // on to 20.
      at += 2 + length;
    }
    throw Error("imagem JPEG sem dimensões legíveis");
  }
  throw Error("a imagem não é PNG nem JPEG");
}

// Drawing part with an empty wsDr root declaring both prefixes; add_picture writes it when the
// sheet has no drawing, then parses and fills it like an existing one.
std::string _empty_drawing() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<xdr:wsDr xmlns:xdr=\"" +
         std::string(XDR_NS) + "\" xmlns:a=\"" + std::string(A_NS) + "\"></xdr:wsDr>";
}

// Depth-first search, in document order, for the first element below `node` (never `node` itself)
// with that namespace and local name; nullptr when there is none.
const XmlNode* _find(const XmlNode& node, std::string_view uri, std::string_view local) {
  for (const auto& c : node.children) {
    if (!c->is_element()) continue;
    if (c->is(uri, local)) return c.get();
    if (const XmlNode* inner = _find(*c, uri, local)) return inner;
  }
  return nullptr;
}

// Highest cNvPr id anywhere below `node`; 0 when there is none, and an id that is missing or not a
// number counts as 0.
std::int64_t _max_shape_id(const XmlNode& node) {
  std::int64_t best = 0;
  for (const auto& c : node.children) {
    if (!c->is_element()) continue;
    if (c->is(XDR_NS, "cNvPr")) best = std::max(best, c->attribute_as<std::int64_t>("id").value_or(0));
    best = std::max(best, _max_shape_id(*c));
  }
  return best;
}

}  // namespace

// Each element child of the drawing root is taken as one anchor; one with no pic inside it is
// skipped. A sheet whose drawing link is absent or points at a missing part gives an empty list.
std::vector<Picture> Worksheet::pictures() const {
  std::vector<Picture> out;
  const std::string part = _related_part("drawing");
  PartStore& parts = _book->parts();
  if (part.empty() || !parts.exists(part)) return out;
  const XmlDocument doc = parse_xml(parts.read(part), part);
  Relationships& rels = parts.relationships(part);
  for (const auto& anchor : doc.root->children) {
    if (!anchor->is_element()) continue;
    const XmlNode* pic = _find(*anchor, XDR_NS, "pic");
    if (!pic) continue;
    Picture p;
    if (const XmlNode* from = anchor->child("from")) {
      const XmlNode* col = from->child("col");
      const XmlNode* row = from->child("row");
      // Zero-based in the part; a value that is no number reads as the first one.
      const auto one_based = [](const XmlNode* n) {
        // E.g. a col element holding "3" gives column 4, and a missing col element gives column 1.
        const auto v = n ? number_from<std::uint32_t>(parsing::trim(n->text_content())) : std::nullopt;
        return v.value_or(0) + 1;
      };
      p.from.column = one_based(col);
      p.from.row = one_based(row);
    }
    // A oneCellAnchor carries its size in its own ext; otherwise the first a:ext inside the
    // picture is used, and the size stays 0 when neither exists.
    const XmlNode* ext = anchor->child("ext");
    if (!ext) ext = _find(*pic, A_NS, "ext");
    if (ext) {
      p.width_emu = ext->attribute_as<std::int64_t>("cx").value_or(0);
      p.height_emu = ext->attribute_as<std::int64_t>("cy").value_or(0);
    }
    if (const XmlNode* blip = _find(*pic, A_NS, "blip")) {
      const std::string* embed = blip->attribute_ns(R_NS, "embed");
      // The blip names the image by a relationship id of the drawing part; an unknown id or an
      // external target leaves media_part empty, and an internal target is resolved relative to
      // the drawing part.
      if (const Relationship* r = embed ? rels.find(*embed) : nullptr) {
        if (!r->external) p.media_part = resolve_target(part, r->target);
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Steps in order: image stored and its content type registered, drawing part found or created and
// linked, image relationship added, anchor appended, part rewritten. A width or height of 0 or
// less takes the image's own pixel size.
void Worksheet::add_picture(const CellRef& anchor, std::string bytes, std::int64_t width_emu, std::int64_t height_emu) {
  // Throws before anything is written when the bytes are neither PNG nor JPEG, so a rejected image
  // leaves the package as it was.
  const Image image = _identify(bytes);
  // E.g. a 640-pixel-wide image with width_emu 0 gets 640 * 9525 = 6096000 EMU.
  if (width_emu <= 0) width_emu = image.width * EMU_PER_PIXEL;
  if (height_emu <= 0) height_emu = image.height * EMU_PER_PIXEL;
  PartStore& parts = _book->parts();
  const std::string root = folder_of(folder_of(_part));
  // unused_name picks a name not yet in the package, so an image already stored is never
  // overwritten.
  const std::string media = parts.unused_name(root + "/media", "image", std::string(".") + image.extension);
  parts.content_types().ensure_default(image.extension, image.content_type);
  parts.put(media, std::move(bytes));

  std::string part = _related_part("drawing");
  // A drawing link whose part is missing is handled like no link at all: a new part is made and
  // linked.
  if (part.empty() || !parts.exists(part)) {
    part = parts.unused_name(root + "/drawings", "drawing", ".xml");
    parts.put(part, _empty_drawing(), DRAWING_TYPE);
    _link_part("drawing", "drawing", part);
  }
  XmlDocument doc = parse_xml(parts.read(part), part);
  // The returned relationship id is the value later written into the blip's r:embed.
  const std::string image_id = parts.relationships(part).add(relationship_type("image"), relative_target(part, media));
  XmlNode& wsdr = *doc.root;
  // E.g. an empty drawing has max 0, so the picture gets id 2 and the name "Picture 1"; with ids
  // up to 5 it gets id 6 and "Picture 5".
  const std::int64_t id = std::max<std::int64_t>(_max_shape_id(wsdr), 1) + 1;  // id 1 is the drawing's own
  const auto xdr = [&](XmlNode& parent, std::string_view local) {
    return parent.append(parent.make_ns(XDR_NS, "xdr", local));
  };
  const auto a = [&](XmlNode& parent, std::string_view local) {
    return parent.append(parent.make_ns(A_NS, "a", local));
  };
  const auto text = [](XmlNode* n, std::string value) { n->set_text(value); };
  // Children are appended in the order the spreadsheetDrawing schema lists them: from, ext, pic,
  // then clientData.
  XmlNode* one = xdr(wsdr, "oneCellAnchor");
  XmlNode* from = xdr(*one, "from");
  // CellRef is one-based while the part is zero-based: column 2, row 3 is written as col 1, row 2.
  text(xdr(*from, "col"), std::to_string(anchor.column - 1));
  text(xdr(*from, "colOff"), "0");
  text(xdr(*from, "row"), std::to_string(anchor.row - 1));
  text(xdr(*from, "rowOff"), "0");
  XmlNode* ext = xdr(*one, "ext");
  ext->attributes.push_back({"cx", std::to_string(width_emu)});
  ext->attributes.push_back({"cy", std::to_string(height_emu)});
  XmlNode* pic = xdr(*one, "pic");
  XmlNode* nv = xdr(*pic, "nvPicPr");
  XmlNode* c_nv = xdr(*nv, "cNvPr");
  c_nv->attributes.push_back({"id", std::to_string(id)});
  c_nv->attributes.push_back({"name", "Picture " + std::to_string(id - 1)});
  XmlNode* c_pic = xdr(*nv, "cNvPicPr");
  a(*c_pic, "picLocks")->attributes.push_back({"noChangeAspect", "1"});
  XmlNode* fill = xdr(*pic, "blipFill");
  XmlNode* blip = a(*fill, "blip");
  // A throwaway element built with make_ns supplies the qualified name for r:embed and whatever
  // namespace declaration attributes make_ns attached, which are copied onto the blip.
  auto probe = blip->make_ns(R_NS, "r", "embed");
  for (const XmlAttribute& attr : probe->attributes) blip->attributes.push_back(attr);
  blip->attributes.push_back({probe->name, image_id});
  a(*a(*fill, "stretch"), "fillRect");
  XmlNode* sp = xdr(*pic, "spPr");
  XmlNode* xfrm = a(*sp, "xfrm");
  XmlNode* off = a(*xfrm, "off");
  off->attributes.push_back({"x", "0"});
  off->attributes.push_back({"y", "0"});
  XmlNode* size = a(*xfrm, "ext");
  size->attributes.push_back({"cx", std::to_string(width_emu)});
  size->attributes.push_back({"cy", std::to_string(height_emu)});
  XmlNode* geometry = a(*sp, "prstGeom");
  geometry->attributes.push_back({"prst", "rect"});
  a(*geometry, "avLst");
  xdr(*one, "clientData");
  // The whole part is serialized again and stored over the old bytes.
  parts.put(part, doc.serialize());
  _touch();
}

}  // namespace ooxml
