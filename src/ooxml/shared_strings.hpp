#pragma once

// The shared-string table (xl/sharedStrings.xml): append-only, so every index in the file keeps
// meaning the same text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/string_pool.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

class XmlWriter;

// Content type of the shared-string part.
inline constexpr std::string_view SHARED_STRINGS_TYPE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// The shared strings of a workbook. Entries are kept as written: plain texts, and rich ones
// (runs, phonetic guides) as their markup.
class SharedStrings {
 public:
  // An empty table for a workbook that has none yet.
  SharedStrings();
  // Reads the part; throws Error naming `part` when it is not a shared-string table.
  static SharedStrings parse(const PartReader& read, const std::string& part);

  // Number of entries.
  std::uint32_t size() const noexcept { return _pool.size(); }
  // The text of an entry (runs joined, phonetic guides left out, _xHHHH_ decoded).
  std::string text(std::uint32_t index) const;
  // Whether the entry has runs or other markup besides one plain text.
  bool is_rich(std::uint32_t index) const { return (_pool.flags(index) & StringPool::RICH) != 0; }
  // The entry's content as markup (what goes inside <si>).
  std::string markup(std::uint32_t index) const;
  // Index of an entry holding exactly `text`, appended when there is none.
  std::uint32_t add(std::string_view text);
  // Records cells that started (+) or stopped (-) referring to the table, for its count.
  void count_references(std::int64_t delta) noexcept { _count_delta += delta; }
  // Whether entries were added.
  bool changed() const noexcept { return _pool.size() != _original_size || _count_delta != 0; }
  // Writes the part.
  void write(XmlWriter& out) const;

 private:
  std::uint32_t _find_or_add(std::string_view content, std::uint32_t flags);
  void _index(std::uint32_t entry);
  void _grow();

  std::unique_ptr<XmlNode> _root;  // the <sst> element without its entries
  bool _standalone = true;
  StringPool _pool;
  std::string _tail;  // markup after the entries (extLst)
  std::uint32_t _original_size = 0;
  std::int64_t _count_delta = 0;
  std::vector<std::uint32_t> _slots;  // open-addressing index: entry + 1, 0 when free
};

}  // namespace ooxml
