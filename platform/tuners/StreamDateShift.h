#pragma once
// Moves the dates of a transport stream's time tables and guide by whole days, in place:
// the time and date table (0x70) and time offset table (0x73) on PID 0x14, and the start
// dates of the events of every event information section (0x4E-0x6F) on PID 0x12. Times of
// day stay; each rewritten section with a CRC gets its CRC again. Sections may lie across
// several packets and several may share one; nothing else in a packet changes (headers,
// continuity counters, adaptation fields, stuffing).
//
// A section is left as it is when it can't be rewritten safely: its start or part of it is
// missing (a continuity gap, an errored packet, the stream's end), its CRC is wrong, its
// event or descriptor loop breaks its bounds, or a date would leave the 16-bit MJD range.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::tuners {

class TStreamDateShift {
 public:
  static constexpr uint16_t kTimePid = 0x14;
  static constexpr uint16_t kGuidePid = 0x12;

  explicit TStreamDateShift(int32_t days) : days_(days) {}

  // The date (MJD) of the first time table whose header lies in one packet; empty when the
  // stream has none.
  static std::optional<uint16_t> StreamMjd(std::span<const uint8_t> stream);
  // Today's date in UTC as MJD.
  static uint16_t TodayMjd();

  // Rewrites the 188-byte packets of the stream (from its first sync byte; a packet that
  // does not begin with 0x47 breaks every section in progress). Returns the number of
  // sections rewritten.
  size_t Apply(std::span<uint8_t> stream) const;

  // Rewrites one whole section (table id to CRC) in place; false, untouched, when it is
  // not a time or guide table or can't be rewritten safely.
  bool ShiftSection(std::span<uint8_t> section) const;

 private:
  int32_t days_;
};

}  // namespace platform::tuners
