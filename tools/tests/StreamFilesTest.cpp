// Checks the generated test streams against their description (streams/TestStreams.json in
// the program folder) with a reader of our own, and against GStreamer's demultiplexer and
// decoders as independent references.
#include "ReferenceDecoder.h"
#include "StreamLayout.h"
#include "TsFile.h"
#include "TsLoopPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

using namespace toolstest;
using streamgen::TServiceLayout;
using streamgen::TStreamFileLayout;
using streamgen::TStreamLayout;

namespace {

std::string ProgramDir() {
  // Falls back to the current folder when TAVELO_PROGRAM_DIR is unset.
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  return dir != nullptr ? dir : ".";
}

const TStreamLayout& Layout() {
  // The function-local static parses the layout on first use and keeps it for the process; a
  // missing JSON file is read as empty text and handed to ParseStreamLayout as such.
  static const TStreamLayout layout = [] {
    std::ifstream in(ProgramDir() + "/streams/TestStreams.json");
    std::stringstream text;
    text << in.rdbuf();
    return streamgen::ParseStreamLayout(text.str());
  }();
  return layout;
}

std::string PathOf(const TStreamFileLayout& stream) { return ProgramDir() + "/" + stream.File; }

// Each file is read once for all tests.
const TTsFile& FileOf(const TStreamFileLayout& stream) {
  // The map is keyed by the layout's file name, and a TTsFile is built from the full path on the
  // first request. The unique_ptr keeps the returned reference valid for the whole run.
  static std::map<std::string, std::unique_ptr<TTsFile>> files;
  auto& file = files[stream.File];
  if (!file) file = std::make_unique<TTsFile>(PathOf(stream));
  return *file;
}

const TStreamFileLayout& StreamOf(uint16_t serviceId) {
  // Linear search over every stream; an unknown service id throws, so the tests fail instead of
  // reading a missing entry.
  for (const auto& stream : Layout().Streams) {
    for (const auto& service : stream.Services) {
      if (service.ServiceId == serviceId) return stream;
    }
  }
  throw std::runtime_error("no service " + std::to_string(serviceId));
}

const TServiceLayout& ServiceOf(uint16_t serviceId) {
  for (const auto& service : StreamOf(serviceId).Services) {
    if (service.ServiceId == serviceId) return service;
  }
  throw std::runtime_error("no service");
}

// Big-endian 16-bit field at `at`; there is no bounds check, so callers must keep at + 1 inside
// the section.
uint16_t U16(const TBytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// "YYYY-MM-DD hh:mm:ss" of a 40-bit DVB time, "undefined" when all bits are set.
std::string DvbTime(const uint8_t* p) {
  // All forty bits set means the time is undefined.
  if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF) return "undefined";
  const int mjd = (p[0] << 8) | p[1];
  // Modified Julian date to the civil calendar (EN 300 468 annex C).
  const int yp = static_cast<int>((mjd - 15078.2) / 365.25);
  const int mp = static_cast<int>((mjd - 14956.1 - static_cast<int>(yp * 365.25)) / 30.6001);
  const int day = mjd - 14956 - static_cast<int>(yp * 365.25) - static_cast<int>(mp * 30.6001);
  // mp values 14 and 15 stand for January and February of the next year; k moves them there, so mp
  // = 14 gives month 1 and year + 1.
  const int k = (mp == 14 || mp == 15) ? 1 : 0;
  char text[64];
  // The time bytes are BCD, so printing them in hex shows their decimal digits; 0x23 prints as 23.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02x:%02x:%02x", 1900 + yp + k, mp - 1 - k * 12, day, p[2], p[3], p[4]);
  return text;
}

// Three BCD bytes hh, mm and ss, printed as hex digits; the hours may exceed 23, as in 25:00:00.
std::string BcdDuration(const uint8_t* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x", p[0], p[1], p[2]);
  return text;
}

// Holds the few EIT fields that the guide test checks: table id, service id, section number, and
// for each event its start, duration, title and running status.
struct TEit {
  uint8_t TableId;
  uint16_t ServiceId;
  uint8_t SectionNumber;
  struct TEvent {
    std::string Start, Duration, Title;
    uint8_t Running;
  };
  std::vector<TEvent> Events;
};

TEit ParseEit(const TBytes& section) {
  // table_id is at offset 0, service_id at 3-4 and section_number at 6 of the section header.
  TEit eit{section[0], U16(section, 3), section[6], {}};
  // Events start after the 14-byte EIT header and stop before the 4-byte CRC.
  size_t at = 14;
  const size_t end = section.size() - 4;
  // Each event has a 12-byte fixed part: event_id, then a 5-byte start time at +2, a 3-byte
  // duration at +7, and at +10 the running status in the top three bits followed by the 12-bit
  // length of the descriptor loop.
  while (at + 12 <= end) {
    TEit::TEvent event{DvbTime(&section[at + 2]), BcdDuration(&section[at + 7]), "", static_cast<uint8_t>(section[at + 10] >> 5)};
    const size_t loop = ((section[at + 10] & 0x0F) << 8) | section[at + 11];
    for (size_t d = at + 12; d + 2 <= at + 12 + loop;) {
      // For the short event descriptor (0x4D) the body holds a 3-byte language code, then the name
      // length at +5 and the name at +6; only the name is taken, and a later such descriptor
      // replaces an earlier one.
      if (section[d] == 0x4D) event.Title.assign(reinterpret_cast<const char*>(&section[d + 6]), section[d + 5]);
      d += 2 + section[d + 1];
    }
    eit.Events.push_back(event);
    at += 12 + loop;
  }
  return eit;
}

// Descriptors of a loop as tag -> body.
std::multimap<uint8_t, TBytes> Descriptors(const TBytes& b, size_t at, size_t length) {
  // Walks the tag-length-body descriptors from `at` for `length` bytes; the walk stops when a
  // header would cross the end. Repeated tags are all kept, which is why the result is a multimap.
  std::multimap<uint8_t, TBytes> out;
  for (size_t d = at; d + 2 <= at + length;) {
    out.emplace(b[d], TBytes(b.begin() + static_cast<std::ptrdiff_t>(d + 2), b.begin() + static_cast<std::ptrdiff_t>(d + 2 + b[d + 1])));
    d += 2 + b[d + 1];
  }
  return out;
}

// Gathers the PIDs a service is described to use: PMT, video, audio, teletext, subtitles, data
// and, for a scrambled service, the ECM PID. The PCR PID is not added on its own.
std::set<uint16_t> ServicePids(const TServiceLayout& s) {
  std::set<uint16_t> pids{s.PmtPid};
  if (s.Video) pids.insert(s.Video->Pid);
  for (const auto& a : s.Audio) pids.insert(a.Pid);
  if (s.Teletext) pids.insert(s.Teletext->Pid);
  if (s.Subtitles) pids.insert(s.Subtitles->Pid);
  if (s.DataPid) pids.insert(*s.DataPid);
  if (s.Scrambled) pids.insert(s.EcmPid);
  return pids;
}

}  // namespace

TEST(TestStreams, EveryStreamHoldsWholePacketsAndExactlyTheDescribedPids) {
  // The layout describes seven files, and a change there must be matched here.
  ASSERT_EQ(Layout().Streams.size(), 7u);
  for (const auto& stream : Layout().Streams) {
    SCOPED_TRACE(stream.File);
    const TTsFile& file = FileOf(stream);  // throws unless whole 188-byte packets with sync bytes
    // The time and date table is expected in every file; PAT and SDT appear only where the layout
    // asks for them.
    std::set<uint16_t> expected{0x0014};  // TDT
    if (stream.Pat) expected.insert(0x0000);
    if (stream.Sdt) expected.insert(0x0011);
    bool guide = false;
    for (const auto& service : stream.Services) {
      const auto pids = ServicePids(service);
      expected.insert(pids.begin(), pids.end());
      guide = guide || service.Epg.has_value();
    }
    // The EIT PID counts only when EIT is on and at least one service has a guide.
    if (stream.Eit && guide) expected.insert(0x0012);
    std::set<uint16_t> seen;
    for (const auto& packet : file.Packets()) {
      // Null packets are stuffing and are ignored.
      if (packet.Pid != 0x1FFF) seen.insert(packet.Pid);
    }
    // Equality means no PID is missing and none is extra.
    EXPECT_EQ(seen, expected);
  }
}

TEST(TestStreams, ContinuityCountersAndPcrPaceTheFile) {
  for (const auto& stream : Layout().Streams) {
    SCOPED_TRACE(stream.File);
    const TTsFile& file = FileOf(stream);
    std::map<uint16_t, uint8_t> counters;
    std::set<uint16_t> seen;
    std::map<uint16_t, std::vector<std::pair<size_t, int64_t>>> pcrs;  // packet index, PCR
    for (size_t i = 0; i < file.Packets().size(); ++i) {
      const auto& packet = file.Packets()[i];
      if (packet.Pid == 0x1FFF) continue;
      // insert reports a PID's first packet, which must set the discontinuity indicator.
      if (seen.insert(packet.Pid).second) {
        EXPECT_TRUE(packet.Discontinuity) << "first packet of PID " << packet.Pid << " signals no discontinuity";
      }
      // Only packets with payload advance the counter, so adaptation-only packets are not checked;
      // after counter 15 the next payload packet must carry 0.
      if (packet.HasPayload) {
        if (counters.contains(packet.Pid)) {
          ASSERT_EQ(packet.Counter, (counters[packet.Pid] + 1) & 0x0F) << "PID " << packet.Pid << " packet " << i;
        }
        counters[packet.Pid] = packet.Counter;
      }
      if (packet.Pcr) pcrs[packet.Pid].emplace_back(i, *packet.Pcr);
    }
    for (const auto& service : stream.Services) {
      // A PCR PID of 0x1FFF means the service has no PCR, so it is skipped.
      if (service.PcrPid == 0x1FFF) continue;
      const auto& list = pcrs[service.PcrPid];
      ASSERT_GT(list.size(), 100u) << "PCR PID " << service.PcrPid;
      // Gives the average mux rate in bit/s: the packets between the first and last PCR, times 188
      // * 8 bits, over the elapsed PCR ticks divided by 27e6.
      const double rate = static_cast<double>(list.back().first - list.front().first) * 188 * 8 * 27e6 /
                          static_cast<double>(list.back().second - list.front().second);
      for (size_t k = 1; k < list.size(); ++k) {
        const int64_t step = list[k].second - list[k - 1].second;
        ASSERT_GT(step, 0);
        // 27,000,000 * 40 / 1000 = 1,080,000 ticks, which is 40 ms.
        ASSERT_LE(step, 27'000'000 * 40 / 1000) << "PCR gap above 40 ms";
        // Constant rate: the clock advances with the bytes between PCRs.
        const double expected = static_cast<double>(list[k].first - list[k - 1].first) * 188 * 8 * 27e6 / rate;
        // The expected gap is the number of packets between two PCRs, turned into ticks at the
        // average rate; each real gap must match it within 2 ticks.
        ASSERT_NEAR(static_cast<double>(step), expected, 2.0);
      }
      // The file is one pass of a loop: its last PCR comes less than one interval before the end.
      const double seconds = static_cast<double>(list.back().second - list.front().second) / 27e6;
      // With PCRs at most 40 ms apart, the span from the first to the last PCR must lie between
      // LoopSeconds - 0.04 and LoopSeconds.
      EXPECT_GT(seconds, Layout().LoopSeconds - 0.04);
      EXPECT_LT(seconds, Layout().LoopSeconds);
    }
  }
}

// The virtual tuner plays each file in a loop, restarting the clock at every wrap. Played
// so, a receiver presents a picture or sound frame at the arrival of the latest PCR plus
// its time stamp's distance from that PCR; every step on that timeline must be one frame,
// the step across the wrap too (no picture held, none overlapping).
TEST(TestStreams, PlayedInALoopEveryFrameFollowsTheLastByOnePeriod) {
  // 500 us of slack covers where the PCRs fall within the packet slots.
  constexpr int64_t kToleranceMicros = 500;  // the PCRs' placement in the packet slots
  for (const auto& stream : Layout().Streams) {
    SCOPED_TRACE(stream.File);
    const TTsFile& file = FileOf(stream);
    // The loop player hands out the file in chunks, each with the time it is due, as the virtual
    // tuner does.
    platform::tuners::TTsLoopPlayer player(file.Data());
    const int64_t loopMicros = std::llround(Layout().LoopSeconds * 1e6);
    EXPECT_NEAR(player.LoopMicroseconds(), loopMicros, kToleranceMicros) << "one pass lasts its content";

    TBytes played;
    std::vector<int64_t> arrival;  // microseconds from the start of play, per played packet
    // Playing two whole passes puts the wrap in the middle of the data, where its step can be
    // checked.
    while (played.size() < 2 * file.Size()) {
      const int64_t due = player.NextChunk(played);
      // Each newly added packet gets the due time of the chunk it came in, and resize leaves the
      // times of earlier packets unchanged.
      arrival.resize(played.size() / 188, due);
    }
    // The played bytes are parsed as one file, so packets, PCRs and payloads can be read across
    // the wrap.
    const TTsFile twoPasses(std::move(played), stream.File + " played twice");
    const auto& packets = twoPasses.Packets();

    for (const auto& service : stream.Services) {
      // Scrambled payloads carry no readable PTS, and services without a PCR have no timeline.
      if (service.Scrambled || service.PcrPid == 0x1FFF) continue;
      SCOPED_TRACE(service.ServiceId);
      std::map<uint16_t, int64_t> periods;  // PID -> frame period, microseconds
      // The frame periods are 40 ms for video, 32 ms for AC-3 and 24 ms for MPEG audio.
      if (service.Video) periods[service.Video->Pid] = 40'000;
      for (const auto& audio : service.Audio) periods[audio.Pid] = audio.Codec == "ac3" ? 32'000 : 24'000;
      std::map<uint16_t, std::vector<int64_t>> shown;  // PID -> presentation times, microseconds
      std::optional<std::pair<int64_t, int64_t>> pcr;  // the latest PCR and its arrival
      for (size_t i = 0; i < packets.size(); ++i) {
        const auto& packet = packets[i];
        // Keeps the latest PCR of the service's PCR PID, with the arrival time of its packet.
        if (packet.Pid == service.PcrPid && packet.Pcr) pcr = {*packet.Pcr, arrival[i]};
        if (!packet.PayloadStart || !periods.contains(packet.Pid)) continue;
        const auto pts = PesPts(TBytes(packet.Payload.begin(), packet.Payload.end()));
        ASSERT_TRUE(pts.has_value()) << "PID " << packet.Pid << " packet " << i;
        ASSERT_TRUE(pcr.has_value()) << "PID " << packet.Pid << " before the first PCR";
        // PTS counts 90 kHz ticks; times 300 puts it on the 27 MHz PCR scale, and dividing the
        // difference by 27 gives microseconds. E.g. a PTS 3600 ticks (40 ms) past the PCR's value
        // is shown 40000 us after that PCR arrived.
        shown[packet.Pid].push_back(pcr->second + (*pts * 300 - pcr->first) / 27);
      }
      for (const auto& [pid, period] : periods) {
        const auto& times = shown[pid];
        // The number of frames in one pass; e.g. a 2-second loop with 40 ms video gives 50, so the
        // two passes must show exactly 100.
        const size_t perPass = static_cast<size_t>(loopMicros / period);
        ASSERT_EQ(times.size(), 2 * perPass) << "PID " << pid;
        for (size_t k = 1; k < times.size(); ++k) {
          // Only the first wrong step for each PID is reported; k % perPass and k / perPass + 1
          // place it as a frame within a pass.
          if (std::abs(times[k] - times[k - 1] - period) > kToleranceMicros) {
            ADD_FAILURE() << "PID " << pid << ": frame " << k % perPass << " of pass " << k / perPass + 1 << " shows "
                          << times[k] - times[k - 1] << " us after the one before";
            break;
          }
        }
      }
    }
  }
}

TEST(TestStreams, ProgramTablesDescribeEveryService) {
  for (const auto& stream : Layout().Streams) {
    SCOPED_TRACE(stream.File);
    const TTsFile& file = FileOf(stream);
    const auto pats = file.Sections(0x0000);
    // A file described without a PAT must carry no PAT sections at all.
    if (!stream.Pat) {
      EXPECT_TRUE(pats.empty());
    } else {
      ASSERT_FALSE(pats.empty());
      const TBytes& pat = pats.front();
      ASSERT_TRUE(SectionCrcOk(pat));
      EXPECT_EQ(U16(pat, 3), stream.TransportStreamId);
      std::map<uint16_t, uint16_t> programs;
      // The PAT program loop has 4-byte entries from offset 8 up to the CRC: the program number,
      // then a 13-bit PID.
      for (size_t at = 8; at + 4 <= pat.size() - 4; at += 4) programs[U16(pat, at)] = U16(pat, at + 2) & 0x1FFF;
      std::map<uint16_t, uint16_t> expected;
      for (const auto& service : stream.Services) expected[service.ServiceId] = service.PmtPid;
      EXPECT_EQ(programs, expected);
    }
    for (const auto& service : stream.Services) {
      SCOPED_TRACE(service.ServiceId);
      const auto pmts = file.Sections(service.PmtPid);
      ASSERT_FALSE(pmts.empty());
      const TBytes& pmt = pmts.front();
      ASSERT_TRUE(SectionCrcOk(pmt));
      EXPECT_EQ(pmt[0], 0x02);
      EXPECT_EQ(U16(pmt, 3), service.ServiceId);
      EXPECT_EQ(U16(pmt, 8) & 0x1FFF, service.PcrPid);
      // program_info_length is the low 12 bits at 10-11, and the programme descriptors start at
      // 12.
      const size_t infoLength = U16(pmt, 10) & 0x0FFF;
      const auto programInfo = Descriptors(pmt, 12, infoLength);
      EXPECT_EQ(programInfo.count(0x09), service.Scrambled ? 1u : 0u);  // CA descriptor
      std::map<uint16_t, std::pair<uint8_t, std::multimap<uint8_t, TBytes>>> streams;
      // The elementary-stream loop has stream_type at +0, a 13-bit PID at +1, a 12-bit
      // ES_info_length at +3 and descriptors at +5, and it ends before the CRC.
      for (size_t at = 12 + infoLength; at + 5 <= pmt.size() - 4;) {
        const size_t length = U16(pmt, at + 3) & 0x0FFF;
        streams[U16(pmt, at + 1) & 0x1FFF] = {pmt[at], Descriptors(pmt, at + 5, length)};
        at += 5 + length;
      }
      if (service.Video) {
        // Stream type 0x02 is MPEG-2 video.
        EXPECT_EQ(streams[service.Video->Pid].first, 0x02);
      }
      for (const auto& audio : service.Audio) {
        const auto& [type, descriptors] = streams[audio.Pid];
        // AC-3 goes as private PES data (0x06) with an AC-3 descriptor, and MPEG audio as type
        // 0x03 without one; the language comes from the first three bytes of the ISO 639
        // descriptor (0x0A).
        EXPECT_EQ(type, audio.Codec == "ac3" ? 0x06 : 0x03) << "audio PID " << audio.Pid;
        EXPECT_EQ(descriptors.count(0x6A), audio.Codec == "ac3" ? 1u : 0u);
        ASSERT_EQ(descriptors.count(0x0A), 1u);
        EXPECT_EQ(std::string(descriptors.find(0x0A)->second.begin(), descriptors.find(0x0A)->second.begin() + 3), audio.Language);
      }
      if (service.Teletext) {
        const auto& descriptors = streams[service.Teletext->Pid].second;
        ASSERT_EQ(descriptors.count(0x56), 1u);
        const TBytes& entry = descriptors.find(0x56)->second;
        // In the teletext descriptor body, bytes 0-2 are the language, byte 3 holds the type in
        // its top five bits and the magazine in its low three, so (1 << 3) | 1 is type 1 in
        // magazine 1, and byte 4 is the page number.
        EXPECT_EQ(entry[3], (1 << 3) | 1);  // initial page, magazine 1
        EXPECT_EQ(entry[4], 0x00);          // page x00
      }
      if (service.Subtitles) {
        const auto& descriptors = streams[service.Subtitles->Pid].second;
        ASSERT_EQ(descriptors.count(0x59), 1u);
        // The subtitling descriptor body has a language (3 bytes) and a subtitling type (1 byte),
        // then the composition page id at 4-5.
        EXPECT_EQ(U16(descriptors.find(0x59)->second, 4), service.Subtitles->CompositionPage);
      }
      // There is one ES entry for each service PID except the PMT PID and, for a scrambled
      // service, the ECM PID, which the PMT names only in its CA descriptor.
      EXPECT_EQ(streams.size(), ServicePids(service).size() - 1 - (service.Scrambled ? 1 : 0));
    }
  }
}

TEST(TestStreams, ServiceDescriptionNamesTheServices) {
  for (const auto& stream : Layout().Streams) {
    SCOPED_TRACE(stream.File);
    const TTsFile& file = FileOf(stream);
    const auto sdts = file.Sections(0x0011);
    if (!stream.Sdt) {
      EXPECT_TRUE(sdts.empty());
      continue;
    }
    ASSERT_FALSE(sdts.empty());
    const TBytes& sdt = sdts.front();
    ASSERT_TRUE(SectionCrcOk(sdt));
    EXPECT_EQ(sdt[0], 0x42);
    EXPECT_EQ(U16(sdt, 3), stream.TransportStreamId);
    EXPECT_EQ(U16(sdt, 8), stream.OriginalNetworkId);
    std::map<uint16_t, std::tuple<uint8_t, std::string, std::string, bool>> found;
    // The service loop has service_id at +0, the running status, free_CA_mode (bit 0x10 of +3) and
    // a 12-bit descriptor length at +3-4, and descriptors at +5.
    for (size_t at = 11; at + 5 <= sdt.size() - 4;) {
      const size_t length = U16(sdt, at + 3) & 0x0FFF;
      const auto descriptors = Descriptors(sdt, at + 5, length);
      const auto it = descriptors.find(0x48);
      if (it != descriptors.end()) {
        const TBytes& d = it->second;
        // The service descriptor body holds the service type, the provider length and name, then
        // the service-name length and name.
        const std::string provider(d.begin() + 2, d.begin() + 2 + d[1]);
        const std::string name(d.begin() + 3 + d[1], d.begin() + 3 + d[1] + d[2 + d[1]]);
        found[U16(sdt, at)] = {d[0], provider, name, (sdt[at + 3] & 0x10) != 0};
      }
      at += 5 + length;
    }
    // Only services carrying a service descriptor are counted, so this catches a service that has
    // none.
    ASSERT_EQ(found.size(), stream.Services.size());
    for (const auto& service : stream.Services) {
      EXPECT_EQ(found[service.ServiceId], std::make_tuple(service.ServiceType, service.Provider, service.Name, service.Scrambled));
    }
  }
}

TEST(TestStreams, GuideCarriesItsEdgeCases) {
  // Service 101's file carries the guide's edge cases.
  const TTsFile& file = FileOf(StreamOf(101));
  const auto sections = file.Sections(0x0012);
  std::map<std::pair<uint16_t, int>, TEit> presentFollowing;  // (service, section)
  std::vector<TEit::TEvent> schedule101;
  std::set<uint8_t> scheduleTables;
  int pfRepeats = 0;
  bool repeatedInARow = false;
  for (size_t i = 0; i < sections.size(); ++i) {
    ASSERT_TRUE(SectionCrcOk(sections[i]));
    const TEit eit = ParseEit(sections[i]);
    // 0x4E is present/following for the actual stream; every other EIT table of service 101 counts
    // as schedule.
    if (eit.TableId == 0x4E) {
      presentFollowing[{eit.ServiceId, eit.SectionNumber}] = eit;
      // Counts how often section 0 of service 101 comes round in the file.
      if (eit.ServiceId == 101 && eit.SectionNumber == 0) ++pfRepeats;
    } else if (eit.ServiceId == 101) {
      scheduleTables.insert(eit.TableId);
      // A section identical to the one just before it counts as repeated in a row and adds no
      // events, so schedule101 keeps one copy.
      const bool again = i > 0 && sections[i] == sections[i - 1];
      repeatedInARow = repeatedInARow || again;
      if (!again) schedule101.insert(schedule101.end(), eit.Events.begin(), eit.Events.end());
    }
  }
  EXPECT_GE(pfRepeats, 10);
  EXPECT_TRUE(repeatedInARow);
  // The schedule of service 101 must span exactly tables 0x50 and 0x51.
  EXPECT_EQ(scheduleTables, (std::set<uint8_t>{0x50, 0x51}));

  struct TCase {
    uint16_t Service;
    int Section;
    std::string Start, Duration, Title;
    uint8_t Running;
  };
  // Running status 4 is running and 1 is not running; service 102's following event has an
  // undefined start.
  const TCase cases[] = {
      {101, 0, "2026-12-31 23:00:00", "02:00:00", "New Year Gala", 4},  // across midnight and the year
      {101, 1, "2027-01-01 01:00:00", "00:30:00", "News #1 Special", 1},
      {102, 1, "undefined", "01:00:00", "To Be Announced", 1},
      {103, 0, "2026-12-31 23:00:00", "03:00:00", "Radio Night", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const auto it = presentFollowing.find({c.Service, c.Section});
    ASSERT_NE(it, presentFollowing.end());
    ASSERT_EQ(it->second.Events.size(), 1u);
    const auto& event = it->second.Events.front();
    EXPECT_EQ(event.Start, c.Start);
    EXPECT_EQ(event.Duration, c.Duration);
    EXPECT_EQ(event.Title, c.Title);
    EXPECT_EQ(event.Running, c.Running);
  }

  // Seven days from 00:00 UTC of the clock's day, with the 25-hour event.
  ASSERT_FALSE(schedule101.empty());
  EXPECT_EQ(schedule101.front().Start, "2026-12-31 00:00:00");
  EXPECT_EQ(schedule101.back().Start, "2027-01-06 23:00:00");
  // Durations are BCD hours, so the 25-hour event reads "25:00:00".
  const auto marathon = std::find_if(schedule101.begin(), schedule101.end(), [](const auto& e) { return e.Duration == "25:00:00"; });
  ASSERT_NE(marathon, schedule101.end());
  EXPECT_EQ(marathon->Start, "2027-01-02 00:00:00");
  EXPECT_EQ(marathon->Title, "Marathon 25 Hours");
  // The fixed-width "YYYY-MM-DD hh:mm:ss" text sorts in time order, so strict text order means
  // strictly increasing starts.
  for (size_t i = 1; i < schedule101.size(); ++i) EXPECT_LT(schedule101[i - 1].Start, schedule101[i].Start);

  const auto tdts = file.Sections(0x0014);
  ASSERT_FALSE(tdts.empty());
  // The TDT carries its UTC time right after the 3-byte section header.
  EXPECT_EQ(DvbTime(&tdts.front()[3]), "2026-12-31 23:40:00");
}

TEST(TestStreams, TeletextIsCarriedAsDvbDataUnits) {
  const auto& service = ServiceOf(101);
  const TTsFile& file = FileOf(StreamOf(101));
  const auto pes = file.PesPackets(service.Teletext->Pid);
  ASSERT_GT(pes.size(), 50u);
  // Teletext bytes are sent least significant bit first; reversing restores the order that the
  // Hamming and parity checks expect, e.g. 0x01 becomes 0x80.
  auto reverse = [](uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
  };
  // Hamming 8/4: data bits are 1, 3, 5, 7 of the byte in transmission order.
  auto hamming = [](uint8_t b) { return ((b >> 1) & 1) | (((b >> 3) & 1) << 1) | (((b >> 5) & 1) << 2) | (((b >> 7) & 1) << 3); };
  std::set<std::pair<int, int>> pages;  // page, subcode
  std::map<int, std::string> index;     // rows of page 100
  int currentPage = -1;
  for (const auto& packet : pes) {
    // 184 is the payload of a transport packet with no adaptation field.
    EXPECT_EQ(packet.size() % 184, 0u) << "a teletext PES packet fills whole transport packets";
    // A PES_header_data_length of 0x24 makes the header 9 + 36 = 45 bytes, so data_identifier plus
    // 46-byte data units fill whole 184-byte payloads.
    EXPECT_EQ(packet[8], 0x24);
    const auto data = PesPayload(packet);
    ASSERT_EQ(data[0], 0x10);
    // Each data unit has an id (0x02 teletext, 0xFF stuffing), a length of 0x2C = 44, a field/line
    // byte, the framing code 0xE4 at +3, and the 42 bytes of the teletext packet.
    for (size_t at = 1; at + 46 <= data.size(); at += 46) {
      ASSERT_TRUE(data[at] == 0x02 || data[at] == 0xFF);
      ASSERT_EQ(data[at + 1], 0x2C);
      if (data[at] != 0x02) continue;
      ASSERT_EQ(data[at + 3], 0xE4);
      std::vector<uint8_t> line;
      for (size_t k = 0; k < 42; ++k) line.push_back(reverse(data[at + 4 + k]));
      // Two Hamming bytes give the address: its low three bits are the magazine and the next five
      // the row, so magazine 1, row 0 is address 1.
      const int address = hamming(line[0]) | (hamming(line[1]) << 4);
      const int magazine = address & 7;
      const int row = address >> 3;
      EXPECT_EQ(magazine, 1);
      if (row == 0) {
        // The page units are in byte 2 and the tens in byte 3, so tens 0 and units 0 in magazine 1
        // make page 100.
        const int page = 100 * magazine + 10 * hamming(line[3]) + hamming(line[2]);
        // The subcode takes S1 and the low three bits of S2.
        const int subcode = hamming(line[4]) | ((hamming(line[5]) & 7) << 4);
        pages.insert({page, subcode});
        currentPage = page;
      } else {
        std::string text;
        // Display bytes carry odd parity in bit 7, which is checked and then stripped.
        for (size_t k = 2; k < 42; ++k) {
          EXPECT_EQ(__builtin_parity(line[k]), 1) << "odd parity";
          text += static_cast<char>(line[k] & 0x7F);
        }
        // A row belongs to the page whose header came last.
        if (currentPage == 100) index[row] = text;
      }
    }
  }
  EXPECT_EQ(pages, (std::set<std::pair<int, int>>{{100, 0}, {101, 1}, {101, 2}}));
  EXPECT_EQ(index[1].substr(0, 2), std::string("\x0D\x03"));  // double height, yellow
  EXPECT_NE(index[5].find('\x08'), std::string::npos);         // flash
  EXPECT_EQ(index[7][0], '\x11');                               // red mosaic
  EXPECT_EQ(index[8][0], '\x1A');                               // separated mosaic
}

// Pictures 0 and 100 are decoded, and the mean colour of the sample rectangle in each must lie
// within 10 of the service's RGB on every channel.
TEST(TestStreams, ReferenceDecodersShowEachServicesPictureColour) {
  const auto& rect = Layout().ColourSampleRect;
  for (const auto& stream : Layout().Streams) {
    if (!stream.Pat) continue;  // the reference demultiplexer needs a PAT
    for (const auto& service : stream.Services) {
      if (!service.Video || !service.Video->Rgb) continue;
      SCOPED_TRACE(service.ServiceId);
      const auto frames = TReferenceDecoder(PathOf(stream)).VideoFrames(service.ServiceId, service.Video->Pid, {0, 100});
      ASSERT_EQ(frames.size(), 2u);
      for (const auto& [index, frame] : frames) {
        ASSERT_EQ(frame.Width, 720);
        ASSERT_EQ(frame.Height, 576);
        double sum[3] = {0, 0, 0};
        const int x0 = rect.X, y0 = rect.Y, w = rect.Width, h = rect.Height;
        for (int y = y0; y < y0 + h; ++y) {
          for (int x = x0; x < x0 + w; ++x) {
            for (int c = 0; c < 3; ++c) sum[c] += frame.At(x, y)[c];
          }
        }
        const uint32_t rgb = *service.Video->Rgb;
        // Rgb packs the colour as 0xRRGGBB.
        const int expected[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / (w * h), expected[c], 10.0) << "frame " << index << " channel " << c;
      }
    }
  }
}

TEST(TestStreams, ReferenceDecodersHearEachTrackAtItsPitch) {
  for (const auto& stream : Layout().Streams) {
    if (!stream.Pat) continue;
    for (const auto& service : stream.Services) {
      for (const auto& audio : service.Audio) {
        if (audio.ToneHz == 0) continue;  // scrambled
        SCOPED_TRACE(std::to_string(service.ServiceId) + " PID " + std::to_string(audio.Pid));
        // 48000 samples is one second at the 48 kHz that the 9600-sample, 0.2 s skip implies.
        const auto samples = TReferenceDecoder(PathOf(stream)).Audio(service.ServiceId, audio.Pid, audio.Codec, 48000);
        ASSERT_EQ(samples.size(), 48000u);
        // Skip the decoder's start, then count rising zero crossings over 0.8 s.
        int crossings = 0, peak = 0;
        // From sample 9600 on, 38400 samples (0.8 s) remain; e.g. a 1000 Hz tone gives about 800
        // rising crossings, which is 1000 after dividing by 0.8.
        for (size_t i = 9600; i < samples.size(); ++i) {
          if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
          peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        // A peak above 4000 shows that a tone is present at all, not just low-level noise.
        EXPECT_GT(peak, 4000);
        // The counted pitch must lie within 2 % of the described tone.
        EXPECT_NEAR(crossings / 0.8, audio.ToneHz, audio.ToneHz * 0.02);
      }
    }
  }
}

TEST(TestStreams, ReferenceDecodersShowTeletextPagesAndSubtitles) {
  const auto& service = ServiceOf(101);
  const TReferenceDecoder decoder(PathOf(StreamOf(101)));
  const struct {
    int Page, Subpage;
    const char* Text;
  } pages[] = {{100, -1, "TAVELO TELETEXT"}, {101, 1, "First subpage of page 101"}, {101, 2, "Second subpage of page 101"}};
  for (const auto& p : pages) {
    EXPECT_NE(decoder.TeletextPage(101, p.Page, p.Subpage).find(p.Text), std::string::npos) << p.Text;
  }

  // Two lines at 0.5 s, six lines at 3.5 s, nothing from 6.5 s: compare pictures with and
  // without the subtitles drawn over them.
  const std::vector<int> indices{50, 120, 200};
  // At 40 ms a picture, pictures 50, 120 and 200 fall at 2.0 s, 4.8 s and 8.0 s, one in each phase
  // of the subtitles.
  const auto plain = decoder.VideoFrames(101, service.Video->Pid, indices);
  const auto subtitled = decoder.VideoFrames(101, service.Video->Pid, indices, service.Subtitles->Pid);
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(subtitled.size(), 3u);
  std::map<int, int> changed;
  for (int index : indices) {
    const auto& a = plain.at(index).Pixels;
    const auto& b = subtitled.at(index).Pixels;
    ASSERT_EQ(a.size(), b.size());
    // A pixel counts as changed when its three channels differ by more than 60 in total.
    for (size_t i = 0; i < a.size(); i += 3) {
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60) ++changed[index];
    }
  }
  // One region is 592 by 40 pixels. The two-line picture must change between half a region and one
  // and a half regions, the six-line picture more than two regions, and the last picture no pixel
  // at all.
  const int region = 592 * 40;  // one region of two lines
  EXPECT_GT(changed[50], region / 2);
  EXPECT_LT(changed[50], region * 3 / 2);
  EXPECT_GT(changed[120], region * 2);
  EXPECT_EQ(changed[200], 0);
}
