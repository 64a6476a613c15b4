/*
 * Tests TStreamDateShift on transport streams built here from hand-made TDT, TOT and EIT sections.
 * The stream is shifted, then compared with the same sections built directly at the shifted date,
 * so dates and CRCs are the only bytes allowed to differ. Broken or foreign input must come back
 * unchanged. StreamMjd must read only time tables. A generated stream file, skipped when absent,
 * must survive a shift and its reverse byte for byte.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Crc32.h"
#include "Folders.h"
#include "StreamDateShift.h"
#include "TsTestPackets.h"

using namespace platform::tuners;
using namespace tunertest;

namespace {

using TBytes = std::vector<uint8_t>;
constexpr uint16_t kMjd = 61405;  // 31 December 2026
// Written as start date 0xFFFF, which the shift must leave alone.
constexpr int kUndefined = -1;

// Puts section_length, the bytes after the 3-byte header, into the low 12 bits. For example, an
// 18-byte section gets length 15, so s[1] = flags and s[2] = 15.
void PutLength(TBytes& s, uint8_t flags) {
  const size_t length = s.size() - 3;
  s[1] = static_cast<uint8_t>(flags | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
}

// Grows the section by 4 bytes first, so the length counts the CRC. It then drops them, computes
// the MPEG CRC-32 over the rest and appends it most significant byte first.
TBytes WithCrc(TBytes s, uint8_t flags) {
  s.resize(s.size() + 4);
  PutLength(s, flags);
  s.resize(s.size() - 4);
  const uint32_t crc = MpegCrc32(s);
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

void Put16(TBytes& s, uint32_t v) {
  s.push_back(static_cast<uint8_t>(v >> 8));
  s.push_back(static_cast<uint8_t>(v));
}

// Table 0x70 with length 5: two date bytes and three time bytes, and no CRC.
TBytes Tdt(uint16_t mjd) {
  TBytes s{0x70, 0x70, 0x05};
  Put16(s, mjd);
  s.insert(s.end(), {0x23, 0x40, 0x00});
  return s;
}

// With one local time offset whose change falls ten days later.
TBytes Tot(uint16_t mjd) {
  // The length and flags stay 0 until WithCrc writes them with flags 0x70.
  TBytes s{0x73, 0, 0};
  Put16(s, mjd);
  s.insert(s.end(), {0x23, 0x40, 0x00, 0xF0, 15, 0x58, 13, 'G', 'B', 'R', 0x02, 0x00, 0x00});
  // A second date inside the descriptor, which the expected shifted stream also moves by the
  // shift.
  Put16(s, mjd + 10u);
  s.insert(s.end(), {0x01, 0x00, 0x00, 0x01, 0x00});
  return WithCrc(s, 0x70);
}

// Events on the given days after mjd (kUndefined: no start), each with a descriptor of
// textLength bytes.
TBytes Eit(uint8_t table, uint16_t mjd, std::vector<int> days, size_t textLength) {
  // A fixed 14-byte header ending with the table id again, so the event loop starts at offset 14.
  TBytes s{table, 0, 0, 0x00, 0x65, 0xC1, 0x00, 0x00, 0x03, 0xE9, 0xFF, 0x01, 0x00, table};
  uint16_t id = 1;
  for (const int day : days) {
    Put16(s, id++);
    Put16(s, day == kUndefined ? 0xFFFFu : static_cast<uint32_t>(mjd + day));
    s.insert(s.end(), {0x20, 0x15, 0x00, 0x01, 0x30, 0x00});
    // Covers one 0x4D descriptor: its 2-byte header plus textLength bytes.
    Put16(s, 0x8000u | static_cast<uint32_t>(textLength + 2));
    s.push_back(0x4D);
    s.push_back(static_cast<uint8_t>(textLength));
    s.insert(s.end(), textLength, 'x');
  }
  return WithCrc(s, 0xF0);
}

// Sections into packets of one PID: each section from a packet of its own, or packed back
// to back so that several share a packet; optionally with adaptation fields. A packet of
// another PID carrying the same bytes follows each one.
struct TLayout {
  // Lets a section start in the packet where the previous one ends.
  bool Packed = false;
  // Adds a 2-byte adaptation field, leaving 182 payload bytes instead of 184.
  bool Adaptation = false;
};

// Joins the sections, remembering where each starts, then cuts the bytes into packets. A pointer
// field is set only where a section begins in that packet.
TBytes Packetize(uint16_t pid, const std::vector<TBytes>& sections, TLayout layout) {
  TBytes data;
  std::vector<size_t> starts;
  for (const TBytes& section : sections) {
    starts.push_back(data.size());
    data.insert(data.end(), section.begin(), section.end());
  }
  TBytes stream;
  uint8_t cc = 0;
  size_t pos = 0;
  size_t next = 0;  // the next section start not yet in a packet
  while (pos < data.size()) {
    // Fill 0xFF, so payload left after the last section reads as stuffing.
    TBytes p = Packet(pid, cc, -1, layout.Adaptation, 0xFF);
    size_t at = layout.Adaptation ? 6 : 4;
    const size_t room = 188 - at;
    // The start must leave room for the pointer byte and at least one section byte. Unpacked, a
    // section may only begin at the very start of a packet's payload.
    const bool unitStart = next < starts.size() && starts[next] < pos + room - 1 && (layout.Packed || starts[next] == pos);
    size_t end = pos + room;
    if (unitStart) {
      p[1] |= 0x40;
      // pointer_field: the bytes before the start finish the previous section.
      p[at++] = static_cast<uint8_t>(starts[next] - pos);
      --end;
    }
    // A section that can't be signalled here starts the next packet.
    const size_t following = unitStart && !layout.Packed ? next + 1 : next;
    // Unpacked, the packet stops where the next section begins. For example, a 10-byte TDT fills
    // only 10 of its 183 bytes, and the TOT opens the following packet.
    if (following < starts.size() && (!layout.Packed || !unitStart)) end = std::min(end, starts[following]);
    end = std::min(end, data.size());
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(pos), data.begin() + static_cast<std::ptrdiff_t>(end),
              p.begin() + static_cast<std::ptrdiff_t>(at));
    while (next < starts.size() && starts[next] < end) ++next;
    pos = end;
    Append(stream, p);
    // Another PID's packet that looks like a time table.
    TBytes other = Packet(0x100, cc, -1, false, 0xFF);
    other[1] |= 0x40;
    other[4] = 0;
    const TBytes tdt = Tdt(kMjd);
    std::copy(tdt.begin(), tdt.end(), other.begin() + 5);
    Append(stream, other);
    // The data packet and its decoy share the counter, which wraps at 16.
    cc = static_cast<uint8_t>((cc + 1) & 15);
  }
  return stream;
}

// Sections takes the date, so the expected stream can be rebuilt at kMjd + days.
struct TRewriteCase {
  const char* Name;
  uint16_t Pid;
  std::function<std::vector<TBytes>(uint16_t mjd)> Sections;
  TLayout Layout;
};

}  // namespace

TEST(StreamDateShift, MovesTheDatesOfTimeTablesAndGuideSectionsAndRenewsTheirCrc) {
  const TRewriteCase cases[] = {
      {"time tables, one per packet", 0x14, [](uint16_t m) { return std::vector<TBytes>{Tdt(m), Tot(m)}; }, {}},
      {"time tables packed, with adaptation fields", 0x14,
       [](uint16_t m) { return std::vector<TBytes>{Tdt(m), Tot(m), Tdt(m), Tot(m)}; }, {true, true}},
      {"guide sections over several packets, an event without start", 0x12,
       [](uint16_t m) {
         return std::vector<TBytes>{Eit(0x4E, m, {0, kUndefined}, 10), Eit(0x50, m, {0, 1, 2, 3, 4, 5, 6, 6}, 90)};
       },
       {}},
      {"guide sections packed across packet boundaries", 0x12,
       [](uint16_t m) {
         return std::vector<TBytes>{Eit(0x6F, m, {0, 1, 2, 3, 4, 5}, 100), Eit(0x4F, m, {0}, 20),
                                    Eit(0x51, m, {6, 6, 6}, 150), Eit(0x4E, m, {0, 0}, 3)};
       },
       {true, false}},
      {"guide sections packed, with adaptation fields", 0x12,
       [](uint16_t m) { return std::vector<TBytes>{Eit(0x50, m, {0, 1}, 170), Eit(0x50, m, {2, 3, 4}, 60)}; },
       {true, true}},
  };
  for (const int32_t days : {-17, 1, 400}) {
    for (const TRewriteCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", days " + std::to_string(days));
      const std::vector<TBytes> sections = c.Sections(kMjd);
      TBytes stream = Packetize(c.Pid, sections, c.Layout);
      // Apply returns the number of sections rewritten, TDTs included.
      EXPECT_EQ(TStreamDateShift(days).Apply(stream), sections.size());
      EXPECT_EQ(stream, Packetize(c.Pid, c.Sections(static_cast<uint16_t>(kMjd + days)), c.Layout));
    }
  }
}

TEST(StreamDateShift, LeavesSectionsItCannotRewriteSafely) {
  struct TCase {
    const char* Name;
    int32_t Days;
    std::function<TBytes()> Stream;
  };
  // 474 bytes of section, so data packets 0, 2 and 4 carry it with decoys between. Offset 2 * 188
  // is the middle data packet.
  const auto big = [] { return Packetize(0x12, {Eit(0x50, kMjd, {0, 1, 2, 3}, 100)}, {}); };
  const TCase cases[] = {
      {"a wrong CRC", 1,
       [] {
         TBytes s = Eit(0x4E, kMjd, {0}, 10);
         s.back() ^= 1;
         return Packetize(0x12, {s}, {});
       }},
      {"an event loop beyond its section", 1,
       [] {
         TBytes s = Eit(0x4E, kMjd, {0}, 10);
         s.resize(s.size() - 4);
         // The CRC is renewed afterwards, so only the loop length is wrong.
         s[14 + 10] = 0x8F;  // descriptors_loop_length 0xF0C
         return Packetize(0x12, {WithCrc(s, 0xF0)}, {});
       }},
      {"a continuity gap inside a section", 1,
       [&] {
         TBytes s = big();
         // That packet should carry counter 1; 5 breaks continuity mid-section.
         s[2 * 188 + 3] = static_cast<uint8_t>((s[2 * 188 + 3] & 0xF0) | 5);
         return s;
       }},
      {"an errored packet inside a section", 1,
       [&] {
         TBytes s = big();
         // The transport_error_indicator bit.
         s[2 * 188 + 1] |= 0x80;
         return s;
       }},
      {"a section whose end the stream does not carry", 1,
       [&] {
         TBytes s = big();
         // Removes the last data packet and its decoy, so the section never ends.
         s.resize(s.size() - 2 * 188);
         return s;
       }},
      {"a lost sync byte inside a section", 1,
       [&] {
         TBytes s = big();
         s[2 * 188] = 0x00;
         return s;
       }},
      {"a pointer beyond its packet", 1,
       [] {
         TBytes s = Packetize(0x14, {Tdt(kMjd)}, {});
         // A pointer of 200 is past the packet's 183 payload bytes after the pointer field.
         s[4] = 200;
         return s;
       }},
      {"a date beyond the MJD range", 0xFFFF - kMjd, [] { return Packetize(0x14, {Tdt(kMjd)}, {}); }},
      {"another PID", 1, [] { return Packetize(0x100, {Tdt(kMjd), Eit(0x4E, kMjd, {0}, 10)}, {}); }},
      {"no shift", 0, [] { return Packetize(0x14, {Tdt(kMjd)}, {}); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes original = c.Stream();
    TBytes stream = original;
    TStreamDateShift(c.Days).Apply(stream);
    EXPECT_EQ(stream, original);
  }
}

TEST(StreamDateShift, StreamMjdIsTheFirstTimeTablesDate) {
  // Only an EIT, whose dates StreamMjd must ignore.
  TBytes stream = Packetize(0x12, {Eit(0x4E, kMjd - 3, {0}, 10)}, {});
  EXPECT_EQ(TStreamDateShift::StreamMjd(stream), std::nullopt);
  // The TOT comes first, so its date is returned rather than the TDT's later one.
  const TBytes times = Packetize(0x14, {Tot(kMjd), Tdt(kMjd + 1)}, {});
  stream.insert(stream.end(), times.begin(), times.end());
  EXPECT_EQ(TStreamDateShift::StreamMjd(stream), kMjd);
}

// The generated stream moves and comes back byte for byte: only dates and CRCs change.
TEST(StreamDateShift, GeneratedStreamRoundTrip) {
  std::string file;
  const std::string path = platform::ProgramFolder() + "streams/A1_10744H.ts";
  if (!platform::ReadWholeFile(path, file)) GTEST_SKIP() << "no generated stream " << path;
  const TBytes original(file.begin(), file.end());
  TBytes stream = original;
  const auto mjd = TStreamDateShift::StreamMjd(stream);
  ASSERT_TRUE(mjd.has_value());
  // More than ten sections must be rewritten, so the shift clearly reached the stream's tables.
  EXPECT_GT(TStreamDateShift(-17).Apply(stream), 10u);
  EXPECT_EQ(TStreamDateShift::StreamMjd(stream), *mjd - 17);
  EXPECT_NE(stream, original);
  TStreamDateShift(17).Apply(stream);
  // EXPECT_TRUE keeps gtest from printing both whole streams on a mismatch.
  EXPECT_TRUE(stream == original);
}
