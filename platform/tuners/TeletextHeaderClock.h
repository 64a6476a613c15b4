#pragma once
// The clock of teletext page headers, kept as a broadcaster keeps it: the date and time in
// the header row of every page are the current ones when the header goes out. The fields
// are found once in a stream's packets (EN 300 472 PES data units carrying EN 300 706
// packet X/0): the time is the last "hh:mm:ss" of the header's 32 characters, the date the
// "dd MMM" just before it where there is one. A header is then rewritten in place, with its
// odd parity and transmission bit order, just before the packets that hold it are sent.
//
// Only whole PES packets are read (a continuity gap, an errored packet or a PES that
// breaks its bounds leaves its headers alone); nothing but the field characters changes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

namespace platform::tuners {

class TTeletextHeaderClock {
 public:
  // packets: whole 188-byte packets from the first byte.
  explicit TTeletextHeaderClock(std::span<const uint8_t> packets);

  size_t FieldCount() const { return fields_.size(); }

  // Writes the local time into the headers whose first field character lies in the packets
  // [firstPacket, endPacket) (the characters of a header may reach into later packets).
  void Stamp(std::span<uint8_t> packets, size_t firstPacket, size_t endPacket, const std::tm& local) const;

  // The 7-bit text of the date and time as they are written: "15 DEC" and "21:05:09".
  static std::array<char, 6> DateText(const std::tm& local);
  static std::array<char, 8> TimeText(const std::tm& local);

 private:
  struct TField {
    bool HasDate = false;
    std::array<size_t, 6> Date{};  // stream offsets of the date's characters
    std::array<size_t, 8> Time{};  // and of the time's
    size_t First() const { return HasDate ? Date[0] : Time[0]; }
  };
  void AddPes(std::span<const uint8_t> pes, std::span<const size_t> offsets);

  std::vector<TField> fields_;  // by First()
};

}  // namespace platform::tuners
