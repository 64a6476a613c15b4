/*
 * Finds the date and time fields of teletext page headers in a buffer of transport-stream packets,
 * then overwrites them in place. The constructor rebuilds each PID's PES packets from 188-byte
 * packets and keeps, beside every PES byte, that byte's offset in the buffer. It hands each
 * finished private-stream PES to AddPes, which records the buffer offsets of each header's clock
 * characters. The fields are then sorted by their first offset. Stamp can then binary-search the
 * fields that start in a packet range and write DateText and TimeText characters, encoded by Sent,
 * at those offsets.
 */
#include "TeletextHeaderClock.h"

#include <algorithm>
#include <map>

#include "TsLoopPlayer.h"

namespace platform::tuners {

namespace {

constexpr uint8_t kPrivateStream1 = 0xBD;
// As used below, unit[3] is the framing code, unit[4..5] the address, and the header characters
// start at unit[14]; 14 + 32 = 46, so a unit ends with its last header character.
constexpr size_t kUnitSize = 46;         // id, length 0x2C, then 44 bytes
constexpr size_t kHeaderChars = 32;      // of packet X/0, after its address and control bytes
constexpr size_t kFirstHeaderChar = 14;  // within a data unit
// An assembly that grows past a 6-byte PES start plus a 16-bit length's worth of bytes is dropped.
constexpr size_t kMaxPes = 65536 + 6;

uint16_t PidOf(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// Mirrors the bit order of a byte by swapping nibbles, then pairs, then single bits; e.g. 0xB0
// becomes 0x0D. Reversing twice gives back the byte, so it converts both ways between stream bytes
// and plain values.
uint8_t Reverse(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The data bits of a Hamming 8/4 byte (in transmission order, as sent).
int Hamming84(uint8_t sent) {
  // After reversing, the data bits sit at bits 1, 3, 5 and 7 and become result bits 0 to 3; the
  // protection bits are dropped, not checked.
  const uint8_t b = Reverse(sent);
  return ((b >> 1) & 1) | ((b >> 3) & 1) << 1 | ((b >> 5) & 1) << 2 | ((b >> 7) & 1) << 3;
}

// Bit 7 is set where needed to make the count of set bits odd, then the byte is bit-reversed; e.g.
// '0' (0x30, two bits set) becomes 0xB0, then 0x0D.
uint8_t Sent(char c) {
  const auto seven = static_cast<uint8_t>(c & 0x7F);
  return Reverse(static_cast<uint8_t>(__builtin_parity(seven) ? seven : seven | 0x80));
}

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return c >= 'A' && c <= 'Z'; }

// One PID's PES packet in progress, with where each of its bytes lies in the stream.
struct TPesAssembly {
  // Offsets runs index for index with Bytes, so a header that spans two TS packets still maps to
  // the right buffer bytes.
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Offsets;
  // -1 before the PID's first packet, so that packet always counts as continuous.
  int LastCc = -1;
  // Set only by a unit-start packet whose payload begins a private_stream_1 PES; cleared by Drop.
  bool Active = false;
  void Drop() {
    Bytes.clear();
    Offsets.clear();
    Active = false;
  }
};

}  // namespace

TTeletextHeaderClock::TTeletextHeaderClock(std::span<const uint8_t> packets) {
  std::map<uint16_t, TPesAssembly> pids;
  // Hands a collected PES to AddPes before clearing it; an inactive one (never started, dropped or
  // not private stream) is only cleared.
  const auto finish = [this](TPesAssembly& pes) {
    if (pes.Active) AddPes(pes.Bytes, pes.Offsets);
    pes.Drop();
  };
  // Only whole 188-byte packets are walked; a trailing partial packet is ignored.
  for (size_t pos = 0; pos + kTsPacketSize <= packets.size(); pos += kTsPacketSize) {
    const uint8_t* p = packets.data() + pos;
    if (p[0] != 0x47) continue;
    const uint16_t pid = PidOf(p);
    if (pid == 0x1FFF) continue;
    TPesAssembly& pes = pids[pid];
    const bool hasPayload = (p[3] & 0x10) != 0;
    const int cc = p[3] & 0x0F;
    // The counter must advance by one only when the packet carries payload; e.g. after 15, a
    // payload packet must carry 0, while an adaptation-only packet repeats 15.
    const bool continuous = pes.LastCc < 0 || cc == ((pes.LastCc + (hasPayload ? 1 : 0)) & 0x0F);
    pes.LastCc = cc;
    // A counter gap or the transport_error_indicator drops the PES in progress, so a PES that lost
    // bytes is never parsed.
    if (!continuous || (p[1] & 0x80)) pes.Drop();
    if ((p[1] & 0x80) || !hasPayload) continue;
    // Payload starts after the 4-byte header, plus the length byte p[4] and that many bytes when
    // an adaptation field is present; e.g. a length of 7 puts it at 12.
    const size_t offset = (p[3] & 0x20) ? size_t{5} + p[4] : size_t{4};
    // An adaptation field that fills or overruns the packet leaves no payload.
    if (offset >= kTsPacketSize) continue;
    // On payload_unit_start_indicator the PES gathered so far is complete, so it is finished
    // before a new one starts in this packet.
    if (p[1] & 0x40) {
      finish(pes);
      // Only private-stream PES packets may carry teletext: pictures and sound are passed by.
      const uint8_t* start = p + offset;
      pes.Active = offset + 4 <= kTsPacketSize && start[0] == 0 && start[1] == 0 && start[2] == 1 &&
                   start[3] == kPrivateStream1;
    }
    if (!pes.Active) continue;
    for (size_t i = offset; i < kTsPacketSize; ++i) {
      pes.Bytes.push_back(p[i]);
      pes.Offsets.push_back(pos + i);
    }
    // After a drop, the PID's later packets are ignored until its next unit start.
    if (pes.Bytes.size() > kMaxPes) pes.Drop();
  }
  // A PES at the end of the stream is whole when its length says so; AddPes checks that.
  for (auto& [pid, pes] : pids) finish(pes);
  // Stamp's lower_bound search depends on this order.
  std::sort(fields_.begin(), fields_.end(), [](const TField& a, const TField& b) { return a.First() < b.First(); });
}

void TTeletextHeaderClock::AddPes(std::span<const uint8_t> pes, std::span<const size_t> offsets) {
  // The 9-byte fixed PES header must be present and begin with the private_stream_1 start code.
  if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] != kPrivateStream1) return;
  const size_t length = size_t{pes[4]} << 8 | pes[5];
  // A zero PES_packet_length or one longer than the bytes gathered is rejected, so a truncated PES
  // is never read.
  if (length == 0 || 6 + length > pes.size()) return;
  const size_t end = 6 + length;
  // Byte 8, PES_header_data_length, skips the optional header fields to reach the data_identifier.
  size_t at = 9 + size_t{pes[8]};
  if (at >= end || pes[at] < 0x10 || pes[at] > 0x1F) return;  // data_identifier of EBU data
  ++at;
  // Each data unit is an id byte, a length byte and that many bytes; the first unit that would run
  // past the PES end stops the walk.
  for (; at + 2 <= end; at += 2 + size_t{pes[at + 1]}) {
    if (at + 2 + pes[at + 1] > end) return;
    // Only ids 0x02 and 0x03 with length 44 are read. The check above then guarantees that all 46
    // unit bytes lie inside the PES.
    if ((pes[at] != 0x02 && pes[at] != 0x03) || pes[at + 1] != 0x2C) continue;
    const std::span<const uint8_t> unit = pes.subspan(at, kUnitSize);
    if (unit[3] != 0xE4) continue;  // framing code
    // The top data bit of the first address byte gives row bit 0 and the four data bits of the
    // second byte give the bits above it; only row 0 is read.
    const int row = Hamming84(unit[4]) >> 3 | Hamming84(unit[5]) << 1;
    if (row != 0) continue;
    char text[kHeaderChars];
    // Each character is bit-reversed back and its parity bit cleared.
    for (size_t i = 0; i < kHeaderChars; ++i) text[i] = static_cast<char>(Reverse(unit[kFirstHeaderChar + i]) & 0x7F);
    // The last "hh:mm:ss" of the header, and a "dd MMM " before it.
    for (size_t t = kHeaderChars - 8 + 1; t-- > 0;) {
      // t runs from 24 down to 0, so the rightmost window that matches hh:mm:ss wins; e.g. a
      // header ending in "15 DEC 21:05:09" gives t = 24.
      const char* c = text + t;
      if (!(Digit(c[0]) && Digit(c[1]) && c[2] == ':' && Digit(c[3]) && Digit(c[4]) && c[5] == ':' && Digit(c[6]) &&
            Digit(c[7])))
        continue;
      TField field;
      // first is the PES index of header character 0, so text[j] came from buffer offset
      // offsets[first + j].
      const size_t first = at + kFirstHeaderChar;
      for (size_t i = 0; i < 8; ++i) field.Time[i] = offsets[first + t + i];
      // A date needs seven characters before the time: two digits, a space, three capitals and a
      // space. Only the first six, "dd MMM", are recorded.
      if (t >= 7) {
        const char* d = c - 7;
        field.HasDate = Digit(d[0]) && Digit(d[1]) && d[2] == ' ' && Letter(d[3]) && Letter(d[4]) && Letter(d[5]) &&
                        d[6] == ' ';
        if (field.HasDate)
          for (size_t i = 0; i < 6; ++i) field.Date[i] = offsets[first + t - 7 + i];
      }
      fields_.push_back(field);
      // Only one time field per header is kept.
      break;
    }
  }
}

std::array<char, 6> TTeletextHeaderClock::DateText(const std::tm& local) {
  static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // Out-of-range fields are clamped rather than indexing past the table; e.g. tm_mon 11 and
  // tm_mday 5 give "05 DEC".
  const char* month = kMonths[std::clamp(local.tm_mon, 0, 11)];
  const int day = std::clamp(local.tm_mday, 1, 31);
  return {static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10), ' ', month[0], month[1], month[2]};
}

std::array<char, 8> TTeletextHeaderClock::TimeText(const std::tm& local) {
  const auto two = [](int v, char* out) {
    // Each part is clamped to two digits; a leap second of 60 is written as "60".
    v = std::clamp(v, 0, 99);
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
  };
  std::array<char, 8> text{};
  two(local.tm_hour, text.data());
  text[2] = ':';
  two(local.tm_min, text.data() + 3);
  text[5] = ':';
  two(local.tm_sec, text.data() + 6);
  return text;
}

void TTeletextHeaderClock::Stamp(std::span<uint8_t> packets, size_t firstPacket, size_t endPacket,
                                 const std::tm& local) const {
  const size_t from = firstPacket * kTsPacketSize;
  const size_t to = endPacket * kTsPacketSize;
  // Finds the first field whose first character is at or after the range's first byte; fields are
  // then visited while that character lies before the range's end byte.
  auto field = std::lower_bound(fields_.begin(), fields_.end(), from,
                                [](const TField& f, size_t offset) { return f.First() < offset; });
  // Returns before formatting any text when no field starts in the range.
  if (field == fields_.end() || field->First() >= to) return;
  const auto date = DateText(local);
  const auto time = TimeText(local);
  for (; field != fields_.end() && field->First() < to; ++field) {
    // A header without a recognised date gets only its time written.
    if (field->HasDate)
      for (size_t i = 0; i < date.size(); ++i)
        if (field->Date[i] < packets.size()) packets[field->Date[i]] = Sent(date[i]);
    // A field's characters may lie in packets after endPacket and are written now as well; any
    // offset beyond the buffer is skipped.
    for (size_t i = 0; i < time.size(); ++i)
      if (field->Time[i] < packets.size()) packets[field->Time[i]] = Sent(time[i]);
  }
}

}  // namespace platform::tuners
