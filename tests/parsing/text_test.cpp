// The one trim and the one whole-number reader every caller shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "parsing/text.hpp"

namespace {

using parsing::parse_whole;
using parsing::PlusSign;

// Each case pairs an input with the exact view trim must return, and its name labels the failure.
// The table covers the six ASCII blanks (space, tab, CR, LF, form feed, vertical tab) removed
// entirely, blanks inside the text kept, and the multi-byte case named no-break space left
// untouched, so only ASCII blanks are trimmed.
TEST(Trim, BlanksAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"only blanks", " \t\r\n\f\v", ""},
      {"both ends", "  a b \n", "a b"},
      {"inner blanks kept", "a \t b", "a \t b"},
      {"no-break space is not ASCII blank", "\xC2\xA0x", "\xC2\xA0x"},
      {"nothing to trim", "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsing::trim(c.text), c.trimmed) << c.name;
}

TEST(ParseWhole, WholeTextOrNothing) {
  struct Case {
    const char* name;
    std::string_view text;
    PlusSign plus;
    // The same text is read as long long and as uint32_t; nullopt means that width must refuse the
    // text.
    std::optional<long long> as_signed;
    std::optional<std::uint32_t> as_unsigned;
  };
  constexpr auto no = std::nullopt;
  constexpr auto R = PlusSign::refused;
  constexpr auto A = PlusSign::accepted;
  // The limit cases sit one past each maximum: 4294967296 is 4294967295 + 1, so it fits long long
  // but not uint32_t, and 9223372036854775808 is one past the long long maximum, so both widths
  // refuse it.
  const Case cases[] = {
      {"digits", "2024", R, 2024, 2024u},
      {"leading zeros", "007", R, 7, 7u},
      {"minus on signed only", "-5", R, -5, no},
      {"plus refused", "+5", R, no, no},
      {"plus accepted", "+5", A, 5, 5u},
      {"plus then minus", "+-5", A, no, no},
      {"two pluses", "++5", A, no, no},
      {"lone sign", "-", A, no, no},
      {"lone plus", "+", A, no, no},
      {"empty", "", A, no, no},
      {"blank before", " 5", A, no, no},
      {"blank after", "5 ", A, no, no},
      {"trailing letters", "12ab", A, no, no},
      {"decimal", "1.0", A, no, no},
      {"hex is not read", "0x10", A, no, no},
      {"unsigned overflow", "4294967296", R, 4294967296LL, no},
      {"signed overflow", "9223372036854775808", R, no, no},
      {"unsigned limit", "4294967295", R, 4294967295LL, 4294967295u},
  };
  for (const Case& c : cases) {
    // Every case runs at both widths, so the same rules for signs, blanks and trailing characters
    // hold whatever type is asked for.
    EXPECT_EQ(parse_whole<long long>(c.text, c.plus), c.as_signed) << c.name;
    EXPECT_EQ(parse_whole<std::uint32_t>(c.text, c.plus), c.as_unsigned) << c.name;
  }
}

}  // namespace
