/*
 * Shifts MJD dates inside a transport stream's time and guide sections, in place. Apply walks the
 * 188-byte packets and passes those of PID 0x14 and PID 0x12 to one TSectionAssembly each. Each
 * assembly records where a section's bytes lie in the packets, and once the section is whole it
 * copies those bytes out. ShiftSection rewrites the copy, and the copy is written back piece by
 * piece. ShiftSection first finds every date for the table type and checks all of them, and only
 * then writes the dates and the CRC. StreamMjd and TodayMjd give a stream's date and today's date,
 * both as MJD.
 */
#include "StreamDateShift.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "Crc32.h"
#include "TsLoopPlayer.h"

namespace platform::tuners {

namespace {

constexpr uint8_t kTdt = 0x70;
constexpr uint8_t kTot = 0x73;
constexpr uint8_t kFirstEit = 0x4E;
constexpr uint8_t kLastEit = 0x6F;
constexpr uint8_t kLocalTimeOffsetDescriptor = 0x58;
// Time of change starts at byte 6 of an entry: 3 country bytes, 1 region byte and 2 offset bytes
// come before it.
constexpr size_t kLocalTimeOffsetEntry = 13;  // country, region, offset, time of change, next offset
// Longer sections are abandoned while their header is read.
constexpr size_t kMaxSection = 4096;
constexpr uint16_t kUndefinedMjd = 0xFFFF;  // all bits set: no date
// TodayMjd adds this to the day count since the Unix epoch.
constexpr int64_t kMjdOfUnixEpoch = 40587;   // 1970-01-01

// The 13-bit PID, taken from the low 5 bits of byte 1 and all of byte 2.
uint16_t PidOf(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }
uint16_t Be16(std::span<const uint8_t> s, size_t at) { return static_cast<uint16_t>((s[at] << 8) | s[at + 1]); }
// The 12-bit section_length plus the 3 header bytes, e.g. length 5 gives 8, the size of a time and
// date table.
size_t SectionTotal(uint8_t lengthHigh, uint8_t lengthLow) { return 3 + (size_t{lengthHigh & 0x0Fu} << 8 | lengthLow); }

size_t FirstSync(std::span<const uint8_t> stream) {
  size_t pos = 0;
  while (pos < stream.size() && stream[pos] != 0x47) ++pos;
  return pos;
}

// Where a packet's payload begins, or 0 when it has none or its adaptation field overruns it.
size_t PayloadOffset(const uint8_t* p) {
  // Bit 0x10 marks a payload, and bit 0x20 an adaptation field whose length is in byte 4. Example:
  // a length of 183 gives offset 188, which is treated as no payload.
  if ((p[3] & 0x10) == 0) return 0;
  const size_t offset = (p[3] & 0x20) ? size_t{5} + p[4] : size_t{4};
  return offset < kTsPacketSize ? offset : 0;
}

// One PID's section in progress: the pieces of the stream that hold it, in order.
class TSectionAssembly {
 public:
  // Keeps a reference to shift, so it must not outlive it; in Apply both live on the same call.
  explicit TSectionAssembly(const TStreamDateShift& shift) : shift_(shift) {}

  // A packet of the PID; abandons the section in progress on a continuity gap, a
  // duplicate or an errored packet.
  void Packet(uint8_t* p) {
    const int cc = p[3] & 0x0F;
    const bool hasPayload = (p[3] & 0x10) != 0;
    // With a payload the counter must rise by 1, wrapping from 15 to 0; without one it must
    // repeat. The first packet seen is always accepted.
    const bool continuous = lastCc_ < 0 || cc == ((lastCc_ + (hasPayload ? 1 : 0)) & 0x0F);
    lastCc_ = cc;
    if (!continuous || (p[1] & 0x80)) Abandon();
    // An errored packet, with bit 0x80 set, adds nothing, though its counter is kept for the next
    // check.
    if (p[1] & 0x80) return;
    const size_t offset = PayloadOffset(p);
    if (offset == 0) return;
    uint8_t* payload = p + offset;
    const size_t size = kTsPacketSize - offset;
    // Without a section start, the payload only continues the section in progress.
    if ((p[1] & 0x40) == 0) {
      if (active_) Take(payload, size);  // what follows a section's end here is stuffing
      return;
    }
    // The pointer field counts the bytes that still belong to the previous section before the next
    // one starts.
    const size_t pointer = payload[0];
    if (1 + pointer > size) {
      Abandon();
      return;
    }
    if (active_) Take(payload + 1, pointer);
    // Whatever is still incomplete once the pointer's bytes are taken can't be finished, so it is
    // dropped.
    Abandon();  // a section the pointer cut short
    size_t at = 1 + pointer;
    // A table id of 0xFF means stuffing to the packet's end. Each pass starts one section; if Take
    // returns with active_ still true, the section runs on into the next packet.
    while (at < size && payload[at] != 0xFF) {
      active_ = true;
      at += Take(payload + at, size - at);
      if (active_) return;  // it goes on in the next packet
    }
  }

  void Abandon() {
    active_ = false;
    collected_ = 0;
    total_ = 0;
    pieces_.clear();
  }

  size_t Rewritten() const { return rewritten_; }

 private:
  struct TPiece {
    uint8_t* Data;
    size_t Size;
  };

  // Takes the bytes of the section in progress from data; returns how many it took.
  size_t Take(uint8_t* data, size_t size) {
    size_t used = 0;
    while (active_ && used < size) {
      // Until the 3 header bytes are in, only they are wanted. Example: header bytes 0x4E 0xB0
      // 0x19 give a total of 3 + 25 = 28, so 25 more bytes follow.
      const size_t want = (total_ == 0 ? 3 : total_) - collected_;
      const size_t n = std::min(want, size - used);
      if (total_ == 0)
        for (size_t i = 0; i < n; ++i) header_[collected_ + i] = data[used + i];
      // Pieces point into the stream itself, so they are valid only while Apply's span is alive,
      // and the write-back lands in the packets.
      pieces_.push_back({data + used, n});
      collected_ += n;
      used += n;
      if (total_ == 0 && collected_ == 3) {
        total_ = SectionTotal(header_[1], header_[2]);
        if (total_ > kMaxSection) {
          Abandon();
          break;
        }
      }
      // Finish clears active_, which ends this loop at the section's last byte and leaves the rest
      // to Packet.
      if (total_ != 0 && collected_ == total_) Finish();
    }
    return used;
  }

  void Finish() {
    section_.clear();
    for (const TPiece& piece : pieces_) section_.insert(section_.end(), piece.Data, piece.Data + piece.Size);
    // Written back only when ShiftSection succeeds, so a refused section stays byte for byte as it
    // was.
    if (shift_.ShiftSection(section_)) {
      const uint8_t* from = section_.data();
      for (const TPiece& piece : pieces_) {
        std::copy(from, from + piece.Size, piece.Data);
        from += piece.Size;
      }
      ++rewritten_;
    }
    Abandon();
  }

  const TStreamDateShift& shift_;
  bool active_ = false;
  int lastCc_ = -1;
  size_t collected_ = 0;
  size_t total_ = 0;  // 0 until the section's length is read
  uint8_t header_[3] = {};
  std::vector<TPiece> pieces_;
  std::vector<uint8_t> section_;
  size_t rewritten_ = 0;
};

}  // namespace

std::optional<uint16_t> TStreamDateShift::StreamMjd(std::span<const uint8_t> stream) {
  for (size_t pos = FirstSync(stream); pos + kTsPacketSize <= stream.size(); pos += kTsPacketSize) {
    const uint8_t* p = stream.data() + pos;
    // Needs a section start with the error bit clear (0xC0 masked to 0x40); the table's CRC is not
    // checked here.
    if (p[0] != 0x47 || PidOf(p) != kTimePid || (p[1] & 0xC0) != 0x40) continue;
    const size_t offset = PayloadOffset(p);
    if (offset == 0) continue;
    const size_t at = offset + 1 + p[offset];  // the section the pointer names
    if (at + 5 > kTsPacketSize || (p[at] != kTdt && p[at] != kTot)) continue;
    // The MJD is the two bytes after the table id and length; the time of day that follows is not
    // read.
    return static_cast<uint16_t>((p[at + 3] << 8) | p[at + 4]);
  }
  return std::nullopt;
}

uint16_t TStreamDateShift::TodayMjd() {
  const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  // Example: one day after the epoch gives 1 + 40587 = 40588.
  return static_cast<uint16_t>(now.time_since_epoch().count() + kMjdOfUnixEpoch);
}

size_t TStreamDateShift::Apply(std::span<uint8_t> stream) const {
  // One assembly per PID, because sections of the two PIDs interleave packet by packet.
  TSectionAssembly time(*this);
  TSectionAssembly guide(*this);
  for (size_t pos = FirstSync(stream); pos + kTsPacketSize <= stream.size(); pos += kTsPacketSize) {
    uint8_t* p = stream.data() + pos;
    // The position still advances by 188, so one bad packet does not shift every packet after it.
    if (p[0] != 0x47) {
      time.Abandon();
      guide.Abandon();
      continue;
    }
    const uint16_t pid = PidOf(p);
    if (pid == kTimePid) time.Packet(p);
    else if (pid == kGuidePid) guide.Packet(p);
  }
  return time.Rewritten() + guide.Rewritten();
}

bool TStreamDateShift::ShiftSection(std::span<uint8_t> section) const {
  // The declared length must equal the span exactly, so a truncated or padded section is refused.
  if (section.size() < 3 || SectionTotal(section[1], section[2]) != section.size()) return false;
  const uint8_t table = section[0];
  const size_t total = section.size();
  // Where the dates lie; each is checked before any is written.
  std::vector<size_t> dates;
  bool hasCrc = true;
  if (table == kTdt) {
    // A time and date table is exactly 8 bytes, with its date at 3 and no CRC.
    if (total != 8) return false;
    hasCrc = false;
    dates.push_back(3);
  } else if (table == kTot) {
    // Refused when the check over all bytes, CRC included, is not 0.
    if (total < 14 || MpegCrc32(section) != 0) return false;
    dates.push_back(3);
    // The 12-bit descriptor loop length sits in bytes 8 and 9; the loop must end before the 4 CRC
    // bytes.
    const size_t end = 10 + (size_t{section[8] & 0x0Fu} << 8 | section[9]);
    if (end > total - 4) return false;
    size_t pos = 10;
    while (pos < end) {
      if (pos + 2 > end || pos + 2 + section[pos + 1] > end) return false;
      const size_t body = pos + 2;
      const size_t bodyEnd = body + section[pos + 1];
      if (section[pos] == kLocalTimeOffsetDescriptor)
        for (size_t entry = body; entry + kLocalTimeOffsetEntry <= bodyEnd; entry += kLocalTimeOffsetEntry)
          dates.push_back(entry + 6);
      pos = bodyEnd;
    }
  } else if (table >= kFirstEit && table <= kLastEit) {
    // Events start at byte 14, each with 12 fixed bytes whose start date is at +2. The 12-bit
    // descriptor length at +10 gives the next event, e.g. a length of 20 moves from 14 to 46.
    if ((section[1] & 0x80) == 0 || total < 18 || MpegCrc32(section) != 0) return false;
    const size_t end = total - 4;
    size_t pos = 14;
    while (pos < end) {
      if (pos + 12 > end) return false;
      dates.push_back(pos + 2);
      pos += 12 + (size_t{section[pos + 10] & 0x0Fu} << 8 | section[pos + 11]);
      if (pos > end) return false;
    }
  } else {
    return false;
  }
  // An undefined date (all bits set) stays undefined.
  std::erase_if(dates, [&](size_t at) { return Be16(section, at) == kUndefinedMjd; });
  if (dates.empty()) return false;
  for (const size_t at : dates) {
    const int64_t shifted = int64_t{Be16(section, at)} + days_;
    // Every date is checked before any is written, e.g. MJD 60000 with days_ -70000 refuses the
    // whole section untouched. 0xFFFF is excluded too, since it would read as undefined.
    if (shifted < 0 || shifted >= kUndefinedMjd) return false;
  }
  for (const size_t at : dates) {
    const int64_t shifted = int64_t{Be16(section, at)} + days_;
    section[at] = static_cast<uint8_t>(shifted >> 8);
    section[at + 1] = static_cast<uint8_t>(shifted);
  }
  if (hasCrc) {
    // The CRC is recomputed over all bytes but the last 4 and stored most significant byte first.
    const uint32_t crc = MpegCrc32(section.first(total - 4));
    for (size_t i = 0; i < 4; ++i) section[total - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  }
  return true;
}

}  // namespace platform::tuners
