#pragma once

// Numbers and cell references as a sheet part spells them, shared by the loaded-sheet writer and
// the row writer so that both write the same cells byte for byte.

#include <charconv>
#include <cstdint>
#include <string>

namespace ooxml::detail {

// Appends `v` in decimal.
inline void _append_uint(std::string& s, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// Appends the shortest text that reads back as the same double, without exponent for ordinary
// magnitudes (locale-free, unlike printf).
inline void _append_double(std::string& s, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  s.append(buf, r.ptr);
}

// Appends the A1 reference of (row, column), both 1-based and inside the sheet.
inline void _append_ref(std::string& s, std::uint32_t row, std::uint32_t column) {
  char letters[4];
  int n = 0;
  while (column > 0) {
    letters[n++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  while (n > 0) s.push_back(letters[--n]);
  _append_uint(s, row);
}

}  // namespace ooxml::detail
