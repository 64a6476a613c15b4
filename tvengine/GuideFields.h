#pragma once
// Fields of guide events and guide lines. Dates are day numbers counted from
// 30 December 1899 (day 0); event dates are "MM/DD/YY" (year 2000 + YY) and times
// "HH:MM:SS", fixed-width decimal fields that may start with blanks.
#include <QDate>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr int64_t kSecondsPerDay = 86400;

int64_t DayNumber(const QDate& date);
QDate DateOfDayNumber(int64_t day);

// Floor division, so local times before day 0 still split into day and time of day.
int64_t FloorDiv(int64_t a, int64_t b);

// The text of a zero-terminated field of size bytes (the whole field when no zero).
std::string_view FieldText(const char* field, size_t size);

// The number of len characters at 0-based pos: leading blanks, then decimal digits only;
// empty when the text ends before the field does.
std::optional<int32_t> DigitsAt(std::string_view text, size_t pos, size_t len);

// Seconds of "HH?MM?SS" at pos, each part in range; empty otherwise.
std::optional<int32_t> HmsAt(std::string_view text, size_t pos);

// An event's "MM/DD/YY"; today when unreadable or impossible.
QDate ParseEventDate(std::string_view text, const QDate& today);
