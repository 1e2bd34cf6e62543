/*
 * Implements the application's sheet-name rules on UTF-8 text: a case fold, validity checks, the
 * quoting a formula needs before "!", and renaming of sheet references inside formula text.
 * Folding rewrites bytes in place and never changes their count, so rename_sheet_in_formula can
 * compare a run of formula bytes against a folded name of equal length. formula_sheet_name
 * supplies the replacement text for renames.
 */
#include "ooxml/sheet_names.hpp"

#include "ooxml/cell.hpp"
#include "ooxml/error.hpp"

namespace ooxml {

namespace {

// Bytes allowed in an unquoted name; every byte of a multi-byte UTF-8 character passes, so a
// non-ASCII letter never ends a name.
bool _ident(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Number of UTF-16 units of a UTF-8 text (what the application counts).
std::size_t _utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte that is not a continuation byte (10xxxxxx) starts a character. Lead bytes from 0xF0
    // start characters that need a surrogate pair, so "é" counts 1 and an emoji counts 2.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

bool _starts_folded(std::string_view text, std::size_t at, std::string_view folded_name, std::size_t& end) {
  // Compare byte runs by folding a candidate of the same byte length (folding keeps lengths).
  if (at + folded_name.size() > text.size()) return false;
  if (fold_sheet_name(text.substr(at, folded_name.size())) != folded_name) return false;
  end = at + folded_name.size();
  return true;
}

}  // namespace

std::string fold_sheet_name(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE (but U+00D7) fold to U+00E0..U+00FE.
      const unsigned char d = static_cast<unsigned char>(out[i + 1]);
      // Example: "É" is C3 89 and becomes C3 A9, which is "é"; 0x97 is the multiplication sign,
      // which has no small form.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    } else if ((c == 0xC4 || c == 0xC5) && i + 1 < out.size()) {
      // Latin Extended-A pairs capital (even) and small (odd) letters.
      const unsigned char d = static_cast<unsigned char>(out[i + 1]);
      const unsigned code = ((c & 0x1F) << 6) | (d & 0x3F);
      // Rebuilds the code point from the two bytes. For "Ā" (C4 80) it is 0x100, which is even, so
      // the second byte becomes 0x81 and gives "ā". An even code has a clear low bit, so adding 1
      // never carries into the lead byte.
      if (code >= 0x100 && code < 0x138 && code % 2 == 0) out[i + 1] = static_cast<char>(d + 1);
      ++i;
    }
  }
  return out;
}

void check_sheet_name(std::string_view name) {
  std::string quoted(1, '"');
  quoted.append(name).push_back('"');
  if (name.empty()) throw Error("nome de folha vazio");
  // 31 ASCII letters pass; 30 letters plus one emoji make 32 units and throw.
  if (_utf16_length(name) > 31) throw Error("nome de folha com mais de 31 caracteres: " + quoted);
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos) {
    throw Error("nome de folha com caracteres proibidos (: \\ / ? * [ ]): " + quoted);
  }
  if (name.front() == '\'' || name.back() == '\'') throw Error("nome de folha começado ou acabado em apóstrofo: " + quoted);
  // Folding makes this test ignore case, so "HISTORY" is refused too.
  if (fold_sheet_name(name) == "history") throw Error("nome de folha reservado: " + quoted);
}

std::string formula_sheet_name(std::string_view name) {
  // A name stays bare only if it is non-empty, does not start with a digit and holds only ASCII
  // letters, digits, "_" and "."; any other byte, non-ASCII included, forces quotes.
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) plain = plain && _ident(c) && static_cast<unsigned char>(c) < 0x80;
  // It must also not be accepted by parse_cell_ref or column_number.
  if (plain && !parse_cell_ref(name) && !column_number(name)) {
    // Names like "R1C1" also need quotes: they read as references in the other notation.
    bool r1c1 = (name[0] == 'R' || name[0] == 'r' || name[0] == 'C' || name[0] == 'c');
    // Example: "R1C1", "r2" and a lone "R" keep r1c1 true and get quoted; "Rates" fails at 'a' and
    // is returned bare.
    for (std::size_t i = 1; i < name.size() && r1c1; ++i) {
      r1c1 = (name[i] >= '0' && name[i] <= '9') || name[i] == 'C' || name[i] == 'c';
    }
    if (!r1c1) return std::string(name);
  }
  std::string out = "'";
  for (char c : name) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  out += "'";
  return out;
}

std::string rename_sheet_in_formula(std::string_view f, std::string_view old_name, std::string_view new_name) {
  std::string quoted_old;
  for (char c : old_name) {
    quoted_old.push_back(c);
    if (c == '\'') quoted_old.push_back('\'');
  }
  const std::string folded_quoted = fold_sheet_name(quoted_old);
  const std::string folded_plain = fold_sheet_name(old_name);
  // The "!" belongs to both the matched text and the replacement, so deleting the sheet turns
  // "Folha1!A1" into "#REF!A1".
  const std::string replacement = new_name.empty() ? std::string("#REF!") : formula_sheet_name(new_name) + "!";
  std::string out;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    // A match may start only after a byte that cannot be part of a name. The ']' test leaves
    // "[1]Folha1!A1", which names another workbook's sheet, untouched, and no bare match starts
    // right after an apostrophe.
    const bool boundary = i == 0 || (!_ident(f[i - 1]) && f[i - 1] != ']' && f[i - 1] != '\'');
    std::size_t end = 0;
    if (c == '"') {
      // Within a text literal a doubled quote is an escaped quote, stepped over as a pair. Copying
      // runs through the closing quote, or to the end if the literal is unterminated.
      const std::size_t start = i++;
      while (i < f.size() && !(f[i] == '"' && (i + 1 >= f.size() || f[i + 1] != '"'))) i += f[i] == '"' ? 2 : 1;
      out.append(f.substr(start, std::min(i + 1, f.size()) - start));
      ++i;
      continue;
    }
    // Matches 'old name'! regardless of case: with old name "Folha 1", "'folha 1'!A1" is renamed.
    if (c == '\'' && boundary && _starts_folded(f, i + 1, folded_quoted, end) && end + 1 < f.size() &&
        f[end] == '\'' && f[end + 1] == '!') {
      out += replacement;
      i = end + 2;
      continue;
    }
    if (c == '\'') {
      // Another quoted name: copy it whole.
      const std::size_t start = i++;
      while (i < f.size() && !(f[i] == '\'' && (i + 1 >= f.size() || f[i + 1] != '\''))) i += f[i] == '\'' ? 2 : 1;
      out.append(f.substr(start, std::min(i + 1, f.size()) - start));
      ++i;
      continue;
    }
    if (boundary && _starts_folded(f, i, folded_plain, end) && end < f.size() && f[end] == '!') {
      out += replacement;
      i = end + 1;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace ooxml
