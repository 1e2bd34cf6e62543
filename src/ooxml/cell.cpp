#include "ooxml/cell.hpp"

#include <charconv>
#include <chrono>
#include <cmath>

#include "ooxml/error.hpp"

namespace ooxml {

// ---------------------------------------------------------------------------------------------
// References

std::string column_name(std::uint32_t column) {
  std::string letters;
  while (column > 0) {
    const std::uint32_t rest = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    column = (column - 1) / 26;
  }
  return letters;
}

std::optional<std::uint32_t> column_number(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    n = n * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  if (n > MAX_COLUMNS) return std::nullopt;
  return n;
}

std::optional<CellRef> parse_cell_ref(std::string_view a1) {
  std::size_t at = 0;
  if (at < a1.size() && a1[at] == '$') ++at;
  const std::size_t letters = at;
  while (at < a1.size() && ((a1[at] >= 'A' && a1[at] <= 'Z') || (a1[at] >= 'a' && a1[at] <= 'z'))) ++at;
  const std::optional<std::uint32_t> column = column_number(a1.substr(letters, at - letters));
  if (!column) return std::nullopt;
  if (at < a1.size() && a1[at] == '$') ++at;
  if (at >= a1.size() || a1[at] < '1' || a1[at] > '9') return std::nullopt;
  std::uint32_t row = 0;
  const auto [end, ec] = std::from_chars(a1.data() + at, a1.data() + a1.size(), row);
  if (ec != std::errc() || end != a1.data() + a1.size() || row == 0 || row > MAX_ROWS) return std::nullopt;
  return CellRef{row, *column};
}

CellRef CellRef::parse(std::string_view a1) {
  if (const std::optional<CellRef> ref = parse_cell_ref(a1)) return *ref;
  throw Error("referência de célula inválida: \"" + std::string(a1) + "\"");
}

std::string CellRef::to_string() const { return column_name(column) + std::to_string(row); }

RangeRef RangeRef::parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const CellRef one = CellRef::parse(text);
    return {one, one};
  }
  const std::optional<CellRef> a = parse_cell_ref(text.substr(0, colon));
  const std::optional<CellRef> b = parse_cell_ref(text.substr(colon + 1));
  if (!a || !b) throw Error("intervalo inválido: \"" + std::string(text) + "\"");
  return {{std::min(a->row, b->row), std::min(a->column, b->column)},
          {std::max(a->row, b->row), std::max(a->column, b->column)}};
}

std::string RangeRef::to_string() const {
  if (first == last) return first.to_string();
  return first.to_string() + ":" + last.to_string();
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// A proleptic Gregorian date (y within std::chrono::year's range).
std::chrono::year_month_day _civil(int y, int m, int d) {
  return {std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)), std::chrono::day(static_cast<unsigned>(d))};
}

// Days from 1970-01-01.
std::int64_t _days_from_civil(const std::chrono::year_month_day& date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

const std::int64_t BASE_1900 = _days_from_civil(_civil(1899, 12, 31));
const std::int64_t BASE_1904 = _days_from_civil(_civil(1904, 1, 1));
constexpr double MAX_SERIAL_1900 = 2958466;  // 10000-01-01
constexpr double MAX_SERIAL_1904 = 2957004;

}  // namespace

double date_to_serial(const DateTime& when, DateSystem system) {
  const bool fictitious = system == DateSystem::d1900 && when.year == 1900 && when.month == 2 && when.day == 29;
  // Both systems' serials lie within years 1900 to 9999; outside, only the calendar is checked.
  const bool representable = when.year >= 1 && when.year <= 9999;
  const bool ok_date = when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 &&
                       (!representable || _civil(when.year, when.month, when.day).ok());
  if ((!fictitious && !ok_date) || when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 ||
      !(when.second >= 0 && when.second < 60)) {
    throw Error("data inválida");
  }
  if (!representable) throw Error("data fora do intervalo que a folha de cálculo representa");
  double days = 0;
  if (system == DateSystem::d1900) {
    if (fictitious) {
      days = 60;
    } else {
      const std::int64_t n = _days_from_civil(_civil(when.year, when.month, when.day)) - BASE_1900;
      days = static_cast<double>(n >= 60 ? n + 1 : n);
    }
  } else {
    days = static_cast<double>(_days_from_civil(_civil(when.year, when.month, when.day)) - BASE_1904);
  }
  const double serial = days + (when.hour * 3600.0 + when.minute * 60.0 + when.second) / 86400.0;
  const double max = system == DateSystem::d1900 ? MAX_SERIAL_1900 : MAX_SERIAL_1904;
  if (serial < 0 || serial >= max) throw Error("data fora do intervalo que a folha de cálculo representa");
  return serial;
}

std::optional<DateTime> serial_to_date(double serial, DateSystem system) {
  const double max = system == DateSystem::d1900 ? MAX_SERIAL_1900 : MAX_SERIAL_1904;
  if (!(serial >= 0 && serial < max)) return std::nullopt;
  std::int64_t days = static_cast<std::int64_t>(std::floor(serial));
  std::int64_t ms = std::llround((serial - static_cast<double>(days)) * 86400000.0);
  if (ms >= 86400000) {
    ++days;
    ms -= 86400000;
  }
  DateTime out;
  if (system == DateSystem::d1900 && days == 60) {
    out.year = 1900;
    out.month = 2;
    out.day = 29;
  } else {
    const std::int64_t civil = system == DateSystem::d1900 ? BASE_1900 + (days > 60 ? days - 1 : days)
                                                           : BASE_1904 + days;
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(civil))};
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
  }
  out.hour = static_cast<int>(ms / 3600000);
  out.minute = static_cast<int>((ms / 60000) % 60);
  out.second = static_cast<double>(ms % 60000) / 1000.0;
  return out;
}

bool is_date_format(std::uint32_t id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
    return true;
  }
  // Look only at what is shown as a date part: not quoted text, escapes, fills or [colour] tags.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view tag = code.substr(i + 1, close - i - 1);
      bool elapsed = !tag.empty();
      for (char t : tag) elapsed = elapsed && ((t | 0x20) == 'h' || (t | 0x20) == 'm' || (t | 0x20) == 's');
      if (elapsed) return true;
      i = close;
    } else if (c == ';') {
      break;
    } else {
      const char low = static_cast<char>(c | 0x20);
      if (low == 'y' || low == 'm' || low == 'd' || low == 'h' || low == 's') return true;
    }
  }
  return false;
}

}  // namespace ooxml
