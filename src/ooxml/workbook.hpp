#pragma once

// A workbook opened in full: its sheets, names, shared strings and styles, saved back with every
// part it did not change copied as stored.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/cell.hpp"
#include "ooxml/error.hpp"
#include "ooxml/parts.hpp"
#include "ooxml/shared_strings.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

// Whether a sheet's tab shows.
enum class SheetState : std::uint8_t { visible, hidden, very_hidden };

// A sheet as the workbook lists it.
struct SheetInfo {
  std::string name;
  std::string kind;  // "worksheet", "chartsheet", "dialogsheet", "macrosheet"
  SheetState state = SheetState::visible;
  std::string part;
};

// A defined name: workbook-wide, or local to one sheet (by its position).
struct DefinedName {
  std::string name;
  std::string formula;
  std::optional<std::size_t> local_sheet;
  bool hidden = false;
  std::string comment;
};

// How a sheet is read only in part, its rows from `first_unread_row` on not loaded.
struct PartialSheet {
  std::uint32_t first_unread_row = 1;
  // Unset: the part is read no further than that row. Saved unchanged, the part is copied as
  // stored; changed, its loaded head is written followed by the unread rest as the file holds it
  // (what follows the rows cannot change then). Set: the whole part is read, each unread row
  // handed to it as written, what follows the rows loading as usual; those rows are gone from
  // the sheet.
  std::function<void(std::string_view row)> unread_rows;
};
using PartialSheets = std::map<std::string, PartialSheet, std::less<>>;

// A sheet that cannot be read in part (a row without its number before the unread ones, or
// something other than rows among them).
class UnsplittableSheet : public Error {
 public:
  UnsplittableSheet(std::string sheet, const std::string& why);
  const std::string& sheet() const noexcept { return _sheet; }

 private:
  std::string _sheet;
};

// An open workbook. Not copyable: its sheets refer back to it.
class Workbook {
 public:
  // Opens and reads the workbook at `path`; throws Error when it is not a sound package.
  explicit Workbook(const std::filesystem::path& path);
  // Opens the workbook held by an archive already read (a package built in memory).
  explicit Workbook(ZipReader source);
  // Opens the workbook at `path` reading the sheets named in `partial` only in part. The package
  // is read from the file as needed, so the file must not change until the last save.
  Workbook(const std::filesystem::path& path, PartialSheets partial);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // ---- Sheets

  // Every sheet, in tab order.
  std::vector<SheetInfo> sheets() const;
  // Names of every sheet, in tab order.
  std::vector<std::string> sheet_names() const;
  // Position of the sheet named `name` (compared as the application does, case aside), if any.
  std::optional<std::size_t> sheet_index(std::string_view name) const;
  // The worksheet named `name`; throws Error when there is none or it is not a worksheet.
  Worksheet& sheet(std::string_view name);
  // The worksheet at a position.
  Worksheet& sheet_at(std::size_t index);
  // Adds an empty worksheet at `position` (default: last).
  Worksheet& add_sheet(std::string_view name, std::optional<std::size_t> position = std::nullopt);
  // Copies a worksheet (cells, styles, merged ranges, validations, notes, views, columns, rows,
  // pictures as new drawings sharing the media); sheet-local names follow the copy.
  Worksheet& copy_sheet(std::string_view source, std::string_view new_name,
                        std::optional<std::size_t> position = std::nullopt);
  // Moves a sheet to a 0-based position.
  void move_sheet(std::string_view name, std::size_t position);
  // Shows or hides a sheet; throws Error when it would hide the last visible sheet.
  void set_sheet_state(std::string_view name, SheetState state);
  // Renames a sheet, and the references to it in formulas of names.
  void rename_sheet(std::string_view name, std::string_view new_name);
  // Deletes a sheet with what refers to it (local names, relationships, parts only it used).
  void delete_sheet(std::string_view name);

  // ---- Names

  // Every defined name, in document order.
  std::vector<DefinedName> defined_names() const;
  // A defined name by name and scope.
  std::optional<DefinedName> defined_name(std::string_view name, std::optional<std::size_t> local_sheet = {}) const;
  // Adds or replaces a defined name.
  void set_defined_name(const DefinedName& name);

  // ---- Tables and settings

  // The shared strings.
  SharedStrings& shared_strings();
  // The style table.
  Styles& styles();
  // The date system.
  DateSystem date_system() const noexcept { return _date_system; }
  // The calculation-engine id (calcId of calcPr), if stated.
  std::optional<std::uint32_t> calc_id() const;
  // Sets the calculation-engine id; 0 makes the application recalculate every formula on open.
  void set_calc_id(std::uint32_t id);

  // ---- Saving

  // Writes the workbook to `path` (a new file: nothing is written beside it); untouched parts
  // keep their stored bytes. On failure no file is left at `path`.
  void save(const std::filesystem::path& path);
  // The package parts, for work the library does not model.
  PartStore& parts() noexcept { return _parts; }
  // The workbook part's name ("xl/workbook.xml").
  const std::string& workbook_part() const noexcept { return _workbook_part; }

 private:
  friend class Worksheet;
  friend class SheetCopier;

  struct Slot {
    XmlNode* node;  // the <sheet> element
    std::string part;
    std::string kind;
    std::unique_ptr<Worksheet> sheet;
  };

  void _open_workbook(const PartialSheets& partial = {});
  void _load_sheet(Slot& slot);
  Slot& _slot(std::string_view name);
  XmlNode& _sheets_node() const;
  XmlNode* _names_node() const;
  void _check_new_name(std::string_view name, std::optional<std::size_t> except) const;
  void _formulas_changed() noexcept { _formulas_dirty = true; }
  void _reorder_sheets(const std::vector<std::size_t>& old_of_new);
  void _drop_calc_chain();
  void _remove_unreachable(const std::vector<std::string>& before);
  std::vector<std::string> _reachable();
  void _update_app_titles();
  std::map<std::string, std::vector<std::string>> _names_by_kind() const;
  void _select_first_visible();
  std::uint32_t _last_vml_block();
  std::uint32_t _next_sheet_id() const;
  Worksheet& _insert_slot(Slot slot, std::optional<std::size_t> position);

  PartStore _parts;
  std::string _workbook_part;
  XmlDocument _workbook;
  bool _workbook_dirty = false;
  std::vector<Slot> _slots;
  std::unique_ptr<SharedStrings> _shared_strings;
  std::string _shared_strings_part;
  std::unique_ptr<Styles> _styles;
  std::string _styles_part;
  DateSystem _date_system = DateSystem::d1900;
  bool _styles_created = false;
  bool _formulas_dirty = false;
  bool _titles_dirty = false;
  std::map<std::string, std::vector<std::string>> _original_titles;  // sheet names at open, by kind
};

}  // namespace ooxml
