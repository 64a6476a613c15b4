#pragma once
// Local date-times as the files hold them (days since 30 December 1899, the fraction the
// time of day, local time) against the computer's absolute time, by the zone rules in
// force on each date.
#include <chrono>

using TInstant = std::chrono::system_clock::time_point;

// Whether a date-time lies in the span the conversion takes as it is: half of what the
// instant type holds on either side of 1970 (about the years 1824 to 2116), so that the
// difference of two converted instants, and one plus any length in 32-bit seconds, stay
// defined too. A value beyond it converts as the nearer end; one that is not a number as
// 1970.
bool IsConvertibleDateTime(double localDateTime);

// The instant at which the local clock reads the date-time. A reading the clock shows
// twice, in the hour repeated when the clocks go back, is its first occurrence; a reading
// it skips, in the hour lost when they go forward, is the instant of the jump.
TInstant LocalDateTimeToInstant(double localDateTime);
// The local clock's reading at an instant.
double InstantToLocalDateTime(TInstant instant);
