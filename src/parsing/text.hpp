#pragma once

// Reading small pieces of text the same way everywhere: one trim, one whole-number reader.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace parsing {

// The blanks trim removes: ASCII white space, as C's isspace in the "C" locale.
inline constexpr std::string_view BLANKS = " \t\n\r\f\v";

// The text without leading and trailing blanks.
constexpr std::string_view trim(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// Whether a leading '+' is read: what a person types may carry one, stored data does not.
enum class PlusSign : bool { refused, accepted };

// The whole text as a number of type T: decimal digits only, after one '-' when T is signed
// (or one '+' when `plus` accepts it); no blanks, nothing after, no overflow; else nullopt.
template <std::integral T>
constexpr std::optional<T> parse_whole(std::string_view text, PlusSign plus = PlusSign::refused) noexcept {
  if (plus == PlusSign::accepted && !text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-1" is no number
  }
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace parsing
