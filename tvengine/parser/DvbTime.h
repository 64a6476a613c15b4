#pragma once
// Dates and times of broadcast service information: a 16-bit Modified Julian Date
// followed by hours, minutes and seconds as binary-coded decimal.
#include <cstdint>
#include <optional>

struct TCivilDate {
  int32_t Year;   // full year, 1858 and later
  int32_t Month;  // 1-12
  int32_t Day;    // 1-31
};

struct TTimeOfDay {
  int32_t Hours;    // 0-99 for a duration, 0-23 for a time of day
  int32_t Minutes;  // 0-59
  int32_t Seconds;  // 0-59
};

TCivilDate MjdToDate(uint16_t mjd);

// Three BCD bytes hh mm ss. Empty when a digit is above 9 or minutes or seconds exceed 59.
std::optional<TTimeOfDay> DecodeBcdTime(uint8_t hh, uint8_t mm, uint8_t ss);
