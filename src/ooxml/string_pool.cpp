/*
 * Appends a string's bytes to the pool's shared buffer and packs its offset, length and two flag
 * bits into one 64-bit entry, whose position is the returned index.
 */
#include "ooxml/string_pool.hpp"

#include "ooxml/error.hpp"

namespace ooxml {

std::uint32_t StringPool::add(std::string_view text, std::uint32_t flags) {
  if (text.size() > LENGTH_MASK) throw Error("texto demasiado longo (" + std::to_string(text.size()) + " bytes)");
  if (_entries.size() >= 0xFFFFFFFFu) throw Error("textos a mais numa só tabela");
  const std::uint64_t offset = _chars.size();
  if (offset >= (std::uint64_t{1} << 40)) throw Error("textos a mais numa só tabela");
  _chars.insert(_chars.end(), text.begin(), text.end());
  // Offset takes bits 24 and up, length bits 2-23, flags bits 0-1: "ab" at offset 10 with flags 2
  // packs as 10<<24 | 2<<2 | 2.
  _entries.push_back(offset << 24 | static_cast<std::uint64_t>(text.size()) << 2 | (flags & 3));
  return static_cast<std::uint32_t>(_entries.size() - 1);
}

}  // namespace ooxml
