#pragma once

// Many short strings in one buffer: 8 bytes of index per string plus its characters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml {

// An append-only store of strings, each with two flag bits.
class StringPool {
 public:
  static constexpr std::uint32_t RICH = 1;      // the string is markup (runs), not plain text
  static constexpr std::uint32_t PRESERVE = 2;  // its <t> carried xml:space="preserve"

  // Adds a string; returns its index. Throws Error for a string of 4 MiB or more.
  std::uint32_t add(std::string_view text, std::uint32_t flags = 0);
  // The string at `index`.
  std::string_view get(std::uint32_t index) const noexcept {
    const std::uint64_t e = _entries[index];
    return std::string_view(_chars.data() + (e >> 24), (e >> 2) & LENGTH_MASK);
  }
  // Its flags.
  std::uint32_t flags(std::uint32_t index) const noexcept { return static_cast<std::uint32_t>(_entries[index] & 3); }
  // Number of strings.
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(_entries.size()); }
  // Frees spare capacity.
  void shrink() {
    _chars.shrink_to_fit();
    _entries.shrink_to_fit();
  }

 private:
  static constexpr std::uint64_t LENGTH_MASK = (std::uint64_t{1} << 22) - 1;
  std::vector<char> _chars;
  std::vector<std::uint64_t> _entries;  // offset << 24 | length << 2 | flags
};

}  // namespace ooxml
