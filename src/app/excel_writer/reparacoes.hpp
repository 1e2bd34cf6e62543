#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/excel_writer/partes_xlsx.hpp"

namespace ooxml {
class ZipReader;
}

// Save-time repairs of the filler base: after a save, what a workbook writer may lose is copied
// back from the working file as it stood before the save (`origem`). Each takes the saved
// package's path and the source package's path, changes nothing when there is nothing to restore
// or the source does not exist, and rewrites the saved package at most once (a ".tmp" beside it,
// then one rename). Both packages are read from their files as needed, never held whole.

inline constexpr std::string_view _EXTERNAL_LINKS_PREFIX = "xl/externalLinks/";
// The SpreadsheetML 2014 revision namespace, bound to the prefix "xr".
inline constexpr std::string_view _XR_NS = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
inline const std::string _DRAWING_REL_TYPE = std::string(R_NS) + "/drawing";
inline const std::string _VML_DRAWING_REL_TYPE = std::string(R_NS) + "/vmlDrawing";
inline constexpr std::string_view _SHARED_STRINGS_PART = "xl/sharedStrings.xml";

// External-link parts (and their relationships) take the source's bytes.
void _restore_external_links(const std::string& guardado, const std::string& origem);

// The extension list that closed each worksheet of the source goes back before </worksheet>.
void _restore_worksheet_extensions(const std::string& guardado, const std::string& origem);
// The same, leaving alone the sheets named in `intactas`.
void _restore_worksheet_extensions_except(const std::string& guardado, const std::string& origem,
                                          const std::set<std::string>& intactas);

// Drawing and VML drawing content of each sheet, by sheet name.
void _restore_drawings(const std::string& guardado, const std::string& origem);

// The content of each sheet's related part of relationship type `tipo`, by sheet name; the saved
// package's part names and relationships stay as they are.
void _restore_related_parts(const std::string& guardado, const std::string& origem, std::string_view tipo);

// Cells whose text had formatted runs get those runs back when the text did not change.
void _restore_rich_text_runs(const std::string& guardado, const std::string& origem);
// The same, leaving alone the sheets named in `intactas`.
void _restore_rich_text_runs_except(const std::string& guardado, const std::string& origem,
                                    const std::set<std::string>& intactas);

// Sheet name -> package path of its first related part of relationship type `tipo`.
std::map<std::string, std::string> _related_part_by_sheet_name(const ooxml::ZipReader& pacote,
                                                              std::string_view tipo);
