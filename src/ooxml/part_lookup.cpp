/*
 * Finds the workbook part, its sheets' parts and a part's related parts by reading relationship
 * parts and the workbook XML straight from the zip, keeping no state between calls. workbook_part
 * resolves the package's own officeDocument relationship. The sheet lookup pairs each sheet
 * element's name with its relationship's resolved target.
 */
#include "ooxml/part_lookup.hpp"

#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

namespace {

// An absent entry gives nullopt, while a present one that is corrupt or inflates past
// MAX_PART_IN_MEMORY throws from read.
std::optional<std::string> _read(const ZipReader& zip, const std::string& name) {
  const ZipEntry* entry = zip.find(name);
  if (!entry) return std::nullopt;
  return zip.read(*entry);
}

std::optional<Relationships> _relationships_of(const ZipReader& zip, std::string_view part) {
  const std::string name = rels_part_name(part);
  const auto bytes = _read(zip, name);
  if (!bytes) return std::nullopt;
  return Relationships::parse(*bytes, name);
}

// Only the first internal relationship of the kind counts: if its target cannot be resolved, the
// result is nullopt even when a later one of the same kind would resolve.
std::optional<std::string> _related(const ZipReader& zip, std::string_view part, std::string_view kind) {
  const auto rels = _relationships_of(zip, part);
  if (!rels) return std::nullopt;
  for (const Relationship& r : rels->all()) {
    if (r.external || relationship_kind(r.type) != kind) continue;
    try {
      return resolve_target(part, r.target);
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<SheetPart> _sheet_parts(const ZipReader& zip) {
  const std::string book = workbook_part(zip);
  std::vector<SheetPart> sheets;
  const auto bytes = _read(zip, book);
  const auto rels = _relationships_of(zip, book);
  if (!bytes || !rels) return sheets;
  const XmlDocument workbook = parse_xml(*bytes, book);
  const XmlNode* list = workbook.root->child("sheets");
  if (!list) return sheets;
  // Sheets whose relationship is missing or external are skipped, but a target that fails to
  // resolve throws here, unlike in _related.
  for (const auto& sheet : list->children) {
    if (!sheet->is(MAIN_NS, "sheet")) continue;
    const Relationship* rel = rels->find(relationship_id_of(*sheet));
    if (!rel || rel->external) continue;
    sheets.push_back({sheet->attribute_or("name", ""), resolve_target(book, rel->target)});
  }
  return sheets;
}

}  // namespace

std::vector<SheetPart> sheet_parts(const ZipReader& package) { return _sheet_parts(package); }

std::optional<std::string> related_part(const ZipReader& package, std::string_view part, std::string_view kind) {
  return _related(package, part, kind);
}

std::string workbook_part(const ZipReader& package) {
  // Packages without a root relationship part still name the usual one.
  return _related(package, "", "officeDocument").value_or("xl/workbook.xml");
}

}  // namespace ooxml
