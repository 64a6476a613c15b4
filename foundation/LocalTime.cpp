#include "LocalTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <optional>

namespace {

constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as a local date-time
constexpr int64_t kSecondsPerDay = 86400;
// The convertible span around the epoch, in whole days: half the seconds TInstant holds.
constexpr int64_t kLimitDays =
    std::chrono::duration_cast<std::chrono::seconds>(TInstant::duration::max()).count() / 2 / kSecondsPerDay;
constexpr double kFirstDateTime = static_cast<double>(kUnixEpochDay - kLimitDays);
constexpr double kLastDateTime = static_cast<double>(kUnixEpochDay + kLimitDays);

// The offset from UTC, in seconds, in force at an instant.
int64_t OffsetAt(int64_t instant) {
  const auto t = static_cast<time_t>(instant);
  tm parts{};
  if (!::localtime_r(&t, &parts)) return 0;
  return parts.tm_gmtoff;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// The instant, in seconds since the epoch, at which the local clock reads `reading` (the
// reading counted as seconds since the epoch as if it were UTC).
int64_t LocalReadingToInstant(int64_t reading) {
  std::array<int64_t, 3> offsets{OffsetAt(reading - kSecondsPerDay), OffsetAt(reading),
                                 OffsetAt(reading + kSecondsPerDay)};
  std::optional<int64_t> first;
  for (const int64_t offset : offsets) {
    const int64_t instant = reading - offset;
    if (OffsetAt(instant) == offset && (!first || instant < *first)) first = instant;
  }
  if (first) return *first;
  // Skipped: the jump lies between the instants of the largest and the smallest offset; it
  // is the first instant whose reading is not earlier.
  const auto [smallest, largest] = std::minmax_element(offsets.begin(), offsets.end());
  int64_t before = reading - *largest;
  int64_t after = reading - *smallest;
  const int64_t offsetBefore = OffsetAt(before);
  while (after - before > 1) {
    const int64_t middle = before + (after - before) / 2;
    (OffsetAt(middle) == offsetBefore ? before : after) = middle;
  }
  return after;
}

}  // namespace

bool IsConvertibleDateTime(double localDateTime) {
  return localDateTime >= kFirstDateTime && localDateTime <= kLastDateTime;
}

TInstant LocalDateTimeToInstant(double localDateTime) {
  if (!std::isfinite(localDateTime)) return {};
  // The reading by its date and time of day, not through a local QDateTime, which would
  // move a skipped reading before it is looked at.
  const double value = std::clamp(localDateTime, kFirstDateTime, kLastDateTime);
  const double day = std::trunc(value);
  const int64_t msOfDay = std::llround(std::fabs(value - day) * 86400000.0);
  const int64_t ms = (static_cast<int64_t>(day) - kUnixEpochDay) * 86400000 + msOfDay;
  const int64_t reading = FloorDiv(ms, 1000);
  return TInstant(std::chrono::seconds(LocalReadingToInstant(reading)) +
                  std::chrono::milliseconds(ms - reading * 1000));
}

double InstantToLocalDateTime(TInstant instant) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  const int64_t seconds = FloorDiv(ms, 1000);
  const int64_t readingMs = (seconds + OffsetAt(seconds)) * 1000 + (ms - seconds * 1000);
  const int64_t day = FloorDiv(readingMs, 86400000);
  return static_cast<double>(day + kUnixEpochDay) + static_cast<double>(readingMs - day * 86400000) / 86400000.0;
}
