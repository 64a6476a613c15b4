/*
 * Converts QDate to and from day numbers counted from 30 December 1899 and reads fixed-width
 * numeric fields, giving an empty result or a fallback date instead of failing.
 */
#include "GuideFields.h"

#include <cstring>

namespace {

int64_t BaseJulianDay() {
  static const int64_t base = QDate(1899, 12, 30).toJulianDay();
  return base;
}

}  // namespace

int64_t DayNumber(const QDate& date) { return date.toJulianDay() - BaseJulianDay(); }

QDate DateOfDayNumber(int64_t day) { return QDate::fromJulianDay(day + BaseJulianDay()); }

// C++ division truncates toward zero, so one is subtracted when there is a remainder and the signs
// differ: FloorDiv(-1, 86400) gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

std::string_view FieldText(const char* field, size_t size) { return {field, ::strnlen(field, size)}; }

std::optional<int32_t> DigitsAt(std::string_view text, size_t pos, size_t len) {
  // Comparing len with size - pos keeps pos + len from overflowing.
  if (pos > text.size() || len > text.size() - pos) return std::nullopt;
  std::string_view part = text.substr(pos, len);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  int32_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The separators are not checked: "12:34:56" gives 43200 + 2040 + 56 = 45296.
std::optional<int32_t> HmsAt(std::string_view text, size_t pos) {
  const auto h = DigitsAt(text, pos, 2);
  const auto m = DigitsAt(text, pos + 3, 2);
  const auto s = DigitsAt(text, pos + 6, 2);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

QDate ParseEventDate(std::string_view text, const QDate& today) {
  const auto m = DigitsAt(text, 0, 2);
  const auto d = DigitsAt(text, 3, 2);
  const auto y = DigitsAt(text, 6, 2);
  if (!m || !d || !y) return today;
  const QDate date(2000 + *y, *m, *d);
  return date.isValid() ? date : today;
}
