#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>


namespace ooxml {
class ZipReader;
}

namespace corvalis {

// Save-time repairs of the filler base: after a save, what a workbook writer may lose is copied
// back from the working file as it stood before the save (`origem`). Each takes the saved
// package's path and the source package's path, changes nothing when there is nothing to restore
// or the source does not exist, and rewrites the saved package at most once (a ".tmp" beside it,
// then one rename). Both packages are read from their files as needed, never held whole.

inline constexpr std::string_view EXTERNAL_LINKS_PREFIX = "xl/externalLinks/";
// Relationship kinds of a sheet's drawing and VML drawing parts.
inline constexpr std::string_view DRAWING_KIND = "drawing";
inline constexpr std::string_view VML_DRAWING_KIND = "vmlDrawing";
inline constexpr std::string_view SHARED_STRINGS_PART = "xl/sharedStrings.xml";

// External-link parts (and their relationships) take the source's bytes.
void _restore_external_links(const std::string& guardado, const std::string& origem);

// The extension list that closed each worksheet of the source goes back before </worksheet>.
void _restore_worksheet_extensions(const std::string& guardado, const std::string& origem);
// The same, leaving alone the sheets named in `intactas`.
void _restore_worksheet_extensions_except(const std::string& guardado, const std::string& origem,
                                          const std::set<std::string>& intactas);

// Drawing and VML drawing content of each sheet, by sheet name.
void _restore_drawings(const std::string& guardado, const std::string& origem);

// The content of each sheet's related part of relationship kind `tipo`, by sheet name; the saved
// package's part names and relationships stay as they are.
void _restore_related_parts(const std::string& guardado, const std::string& origem, std::string_view tipo);

// Cells whose text had formatted runs get those runs back when the text did not change.
void _restore_rich_text_runs(const std::string& guardado, const std::string& origem);
// The same, leaving alone the sheets named in `intactas`.
void _restore_rich_text_runs_except(const std::string& guardado, const std::string& origem,
                                    const std::set<std::string>& intactas);

// Sheet name -> package path of its first related part of relationship kind `tipo`.
std::map<std::string, std::string> _related_part_by_sheet_name(const ooxml::ZipReader& pacote,
                                                              std::string_view tipo);

}  // namespace corvalis
