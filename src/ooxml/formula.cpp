/*
 * Rewrites a formula for a new cell by scanning it left to right, copying quoted text, bracketed
 * runs and names untouched, and replacing each reference it recognizes by its shifted form. A
 * reference is a cell, a cell range, a column range or a row range; column and row parts are
 * parsed separately, each remembering whether it is $-anchored, and shifted by the row and column
 * distance between the two cells. Any part pushed off the sheet turns the whole reference into
 * #REF!.
 */
#include "ooxml/formula.hpp"

#include <charconv>
#include <cstdint>

namespace ooxml {

namespace {

bool _letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool _digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of 0x80 and above count as name characters, so names in UTF-8 are skipped whole.
bool _ident(char c) { return _letter(c) || _digit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80; }

struct Part {
  bool absolute = false;
  std::int64_t value = 0;  // column or row number
  std::size_t end = 0;     // position after it
};

// "$AB" at `at`: a column of 1 to 3 letters.
bool _column(std::string_view s, std::size_t at, Part& out) {
  // 1 to 3 letters, so "XFD" is read but "ABCD" is rejected: the loop stops at 4 letters and the
  // check refuses more than 3.
  out.absolute = at < s.size() && s[at] == '$';
  std::size_t i = at + (out.absolute ? 1 : 0);
  const std::size_t start = i;
  while (i < s.size() && _letter(s[i]) && i - start < 4) ++i;
  if (i == start || i - start > 3) return false;
  const std::optional<std::uint32_t> n = column_number(s.substr(start, i - start));
  if (!n) return false;
  out.value = *n;
  out.end = i;
  return true;
}

// "$12" at `at`.
bool _row(std::string_view s, std::size_t at, Part& out) {
  out.absolute = at < s.size() && s[at] == '$';
  std::size_t i = at + (out.absolute ? 1 : 0);
  const std::size_t start = i;
  while (i < s.size() && _digit(s[i]) && i - start < 8) ++i;
  // More than 8 digits is no row: the loop stops at 8 and a ninth digit after it rejects the
  // match, which also keeps from_chars far from overflow.
  if (i == start || (i < s.size() && _digit(s[i]))) return false;
  std::int64_t v = 0;
  std::from_chars(s.data() + start, s.data() + i, v);
  if (v < 1 || v > MAX_ROWS) return false;
  out.value = v;
  out.end = i;
  return true;
}

// Whether what follows a reference ends it (not a name, a function call or a sheet name).
bool _ends(std::string_view s, std::size_t at) {
  if (at >= s.size()) return true;
  const char c = s[at];
  // E.g. "LOG10(" reads as column LOG, row 10, but '(' follows, so it is a function, not a
  // reference; "A1B" and "Sheet1!" are refused the same way.
  return !_ident(c) && c != '(' && c != '!' && c != '$';
}

// `off` is shared by every part of one reference and stays set once a shift lands outside 1..max,
// after which every part yields empty text. E.g. "A1" moved up a row gives row 0, so off.
std::string _shift(const Part& p, std::int64_t delta, bool column, bool& off) {
  std::int64_t v = p.value + (p.absolute ? 0 : delta);
  const std::int64_t max = column ? MAX_COLUMNS : MAX_ROWS;
  if (v < 1 || v > max) off = true;
  if (off) return {};
  std::string out = p.absolute ? "$" : "";
  out += column ? column_name(static_cast<std::uint32_t>(v)) : std::to_string(v);
  return out;
}

struct Match {
  std::string text;
  std::size_t end = 0;
};

// A cell reference at `at` ("$A$1"), shifted.
bool _cell(std::string_view s, std::size_t at, std::int64_t dr, std::int64_t dc, Match& m, bool& off) {
  Part col, row;
  if (!_column(s, at, col) || !_row(s, col.end, row)) return false;
  // Both shifts always run so that either part can set `off`.
  m.text = _shift(col, dc, true, off) + _shift(row, dr, false, off);
  m.end = row.end;
  return true;
}

// A reference or range starting at `at`; false when none starts there.
bool _reference(std::string_view s, std::size_t at, std::int64_t dr, std::int64_t dc, Match& m) {
  // Tried in order: a cell or cell range, a column range such as "A:C", then a row range such as
  // "1:3".
  bool off = false;
  Match a;
  if (_cell(s, at, dr, dc, a, off)) {
    if (a.end < s.size() && s[a.end] == ':') {
      Match b;
      // If what follows the colon is no cell ending a reference, the colon is left alone and the
      // first cell is taken on its own.
      if (_cell(s, a.end + 1, dr, dc, b, off) && _ends(s, b.end)) {
        // One end off the sheet makes the whole range #REF!, not just that end.
        m.text = off ? "#REF!" : a.text + ":" + b.text;
        m.end = b.end;
        return true;
      }
    }
    if (!_ends(s, a.end)) return false;
    m.text = off ? "#REF!" : a.text;
    m.end = a.end;
    return true;
  }
  Part c1, c2;
  if (_column(s, at, c1) && c1.end < s.size() && s[c1.end] == ':' && _column(s, c1.end + 1, c2) && _ends(s, c2.end)) {
    const std::string x = _shift(c1, dc, true, off), y = _shift(c2, dc, true, off);
    m.text = off ? "#REF!" : x + ":" + y;
    m.end = c2.end;
    return true;
  }
  Part r1, r2;
  if (_row(s, at, r1) && r1.end < s.size() && s[r1.end] == ':' && _row(s, r1.end + 1, r2) && _ends(s, r2.end)) {
    const std::string x = _shift(r1, dr, false, off), y = _shift(r2, dr, false, off);
    m.text = off ? "#REF!" : x + ":" + y;
    m.end = r2.end;
    return true;
  }
  return false;
}

// Position after a quoted run starting at `at` (quote doubled inside to escape it).
std::size_t _after_quoted(std::string_view s, std::size_t at) {
  // Works for both "..." text and '...' sheet names; an unterminated run extends to the end of the
  // formula.
  const char q = s[at];
  std::size_t i = at + 1;
  while (i < s.size()) {
    if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// Depth counting keeps nested brackets such as Table1[[#This Row],[Price]] in one run; unbalanced
// brackets run to the end.
std::size_t _after_brackets(std::string_view s, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    if (s[i] == '[') ++depth;
    if (s[i] == ']' && --depth == 0) return i + 1;
  }
  return s.size();
}

}  // namespace

std::string translate_formula(std::string_view s, const CellRef& from, const CellRef& to) {
  // Differences are taken in 64 bits so that moving up or left gives a negative delta.
  const std::int64_t dr = static_cast<std::int64_t>(to.row) - from.row;
  const std::int64_t dc = static_cast<std::int64_t>(to.column) - from.column;
  // Same cell: nothing can shift, so the text is returned as it is.
  if (dr == 0 && dc == 0) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = _after_quoted(s, i);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '[') {
      const std::size_t end = _after_brackets(s, i);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    // A reference may only begin where the previous character cannot belong to a name.
    const bool starts = i == 0 || !_ident(s[i - 1]);
    Match m;
    // E.g. in "Sheet1!A1" the scan at "Sheet1" finds no reference and skips the name, copies '!',
    // then shifts "A1".
    if (starts && (c == '$' || _letter(c) || _digit(c)) && _reference(s, i, dr, dc, m)) {
      out += m.text;
      i = m.end;
      continue;
    }
    if (_ident(c)) {
      // Skip the rest of a name or number so that its tail is not read as a reference.
      std::size_t end = i;
      while (end < s.size() && _ident(s[end])) ++end;
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace ooxml
