/*
 * Turns the date and time fields of service information into calendar values. The date is shifted
 * to days since 1970 and split into year, month and day by whole-number arithmetic, and the time
 * bytes are checked digit by digit.
 */
#include "DvbTime.h"

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (exact integer arithmetic).
TCivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)};
}

std::optional<int32_t> Bcd(uint8_t b) {
  const int32_t high = b >> 4, low = b & 0x0F;
  // 0x25 gives 25; 0x2A has a digit above 9 and gives nothing.
  if (high > 9 || low > 9) return std::nullopt;
  return high * 10 + low;
}

}  // namespace

TCivilDate MjdToDate(uint16_t mjd) {
  // MJD 40587 becomes day 0, 1970-01-01; MJD 0 becomes day -40587, 1858-11-17.
  constexpr int64_t kMjdOfUnixEpoch = 40587;  // 1970-01-01
  return CivilFromDays(int64_t{mjd} - kMjdOfUnixEpoch);
}

std::optional<TTimeOfDay> DecodeBcdTime(uint8_t hh, uint8_t mm, uint8_t ss) {
  const auto h = Bcd(hh), m = Bcd(mm), s = Bcd(ss);
  // Hours have no upper limit, so a duration such as 0x99 hours passes.
  if (!h || !m || !s || *m > 59 || *s > 59) return std::nullopt;
  return TTimeOfDay{*h, *m, *s};
}
