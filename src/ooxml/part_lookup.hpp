#pragma once

// Finding parts in a package read as a plain zip, without opening the workbook: the sheets' parts
// by name and a part's related parts, from the workbook and the relationship parts alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml {

class ZipReader;

// One sheet as the workbook lists it, with the package path of its part.
struct SheetPart {
  std::string name;
  std::string part;  // "xl/worksheets/sheet2.xml"

  bool operator==(const SheetPart&) const = default;
};

// The workbook's sheets in its order (those whose relationship exists); empty without a workbook
// part. A package read from disk (ZipReader::on_disk) is read as needed. Part numbers change on save: pair two packages' sheets by name.
std::vector<SheetPart> sheet_parts(const ZipReader& package);

// The part named by the first internal relationship of kind `kind` ("drawing", "styles"; see
// relationship_kind) of `part` ("" for the package's own), or nullopt when there is none or its
// target leaves the package.
std::optional<std::string> related_part(const ZipReader& package, std::string_view part, std::string_view kind);
// The workbook's part as the package's relationships name it ("xl/workbook.xml" when they do not).
std::string workbook_part(const ZipReader& package);

}  // namespace ooxml
