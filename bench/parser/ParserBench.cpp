// Measures the transport-stream parser's throughput in MB/s and, on the same file,
// GStreamer's tsparse (filesrc ! tsparse ! fakesink), and prints their ratios. Both sides
// take the same number of passes, in turns; the medians are compared.
//
//   parser_bench [stream.ts] [seconds]
//
// Without a file it measures two streams: one it builds of the given length (default 10 s)
// in memory (tables every 100 ms, guide sections, teletext, subtitles, and video and audio
// packets making up the rest, most of which the parser skips), and a real transponder
// stream of the virtual satellites (its video, three sound tracks, teletext, subtitles and
// guide), played in a loop to at least 100 MB as the virtual tuner plays it.
#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Crc32.h"
#include "StreamBuilder.h"
#include "TransportStreamParser.h"

namespace {

using B = TStreamBuilder;
using TClock = std::chrono::steady_clock;

constexpr double kBitRate = 38e6;
constexpr size_t kChunk = 188 * 348;  // about 64 KiB, a tuner-sized buffer
constexpr int32_t kPasses = 5;

std::vector<std::vector<uint8_t>> SubtitleRows() {
  std::vector<std::vector<uint8_t>> rows(30, std::vector<uint8_t>(400, 0));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < 400; ++x)
      if (x % 20 < 12) rows[y][x] = (y == 0 || y == 29 || x % 20 == 0 || x % 20 == 11) ? 2 : 1;
  return rows;
}

TBytes BuildStream(double seconds) {
  TStreamBuilder b;
  const size_t packetsPerSecond = static_cast<size_t>(kBitRate / 8 / 188);
  const size_t total = static_cast<size_t>(seconds * double(packetsPerSecond));
  const size_t per100ms = packetsPerSecond / 10;
  const uint16_t videoPids[] = {0x101, 0x201, 0x301, 0x401, 0x501};
  const uint16_t audioPids[] = {0x102, 0x202, 0x302, 0x402, 0x502};

  const TBytes pat = B::Pat(1, 0, {{101, 0x100}, {102, 0x200}, {103, 0x300}, {104, 0x400}, {105, 0x500}});
  std::vector<std::pair<uint16_t, TBytes>> pmts;
  std::vector<B::TSdtService> services;
  for (uint16_t i = 0; i < 5; ++i) {
    const uint16_t base = static_cast<uint16_t>(0x100 * (i + 1));
    pmts.push_back({base, B::Pmt(static_cast<uint16_t>(101 + i), 0, static_cast<uint16_t>(base + 1),
                                 {{0x02, static_cast<uint16_t>(base + 1), {}},
                                  {0x03, static_cast<uint16_t>(base + 2), B::LanguageDescriptor("eng")},
                                  {0x06, static_cast<uint16_t>(base + 5), B::TeletextDescriptor()},
                                  {0x06, static_cast<uint16_t>(base + 6), B::SubtitlingDescriptor(1)}})});
    services.push_back({static_cast<uint16_t>(101 + i), false, B::ServiceDescriptor(1, "Bench", "Service " + std::to_string(i))});
  }
  const TBytes sdt = B::Sdt(1, 0, services);
  // The guide's sections in a version: present/following changes every second, as it does
  // at each programme's start on some service of a busy transponder; the schedule every
  // ten seconds.
  const auto guideSections = [](uint8_t presentVersion, uint8_t scheduleVersion) {
    std::vector<TBytes> eits;
    for (uint16_t s = 0; s < 5; ++s) {
      for (uint8_t section = 0; section < 8; ++section) {
        std::vector<B::TEitEvent> events;
        for (uint16_t e = 0; e < 4; ++e)
          events.push_back({static_cast<uint16_t>(section * 4 + e), 0xEFCB, 0x060000u + 0x10000u * e, 0x010000,
                            B::ShortEventDescriptor("eng", "Programme title", "A description of the programme that runs now.")});
        const bool present = section < 2;
        eits.push_back(B::Eit(present ? 0x4E : 0x50, static_cast<uint16_t>(101 + s), present ? presentVersion : scheduleVersion,
                              present ? section : uint8_t(section - 2), present ? 1 : 5, events));
      }
    }
    return eits;
  };
  std::vector<TBytes> eits = guideSections(0, 0);
  const auto rows = SubtitleRows();
  const TBytes subtitles = B::SubtitlePes(
      1, {B::PageComposition(0, 2, {{0, 100, 480}, {1, 100, 520}}), B::RegionComposition(0, 420, 30, 1, 0, 0, {{0, 10, 0}}),
          B::RegionComposition(1, 420, 30, 1, 0, 0, {{1, 10, 0}}),
          B::ClutDefinition(0, {{1, 235, 128, 128, 0}, {2, 16, 128, 128, 0}}), B::ObjectData(0, rows, 2),
          B::ObjectData(1, rows, 2), B::EndOfDisplaySet()});

  size_t tick = 0, page = 0;
  while (b.PacketCount() < total) {
    if (tick > 0 && tick % 10 == 0) eits = guideSections(uint8_t(tick / 10 % 32), uint8_t(tick / 100 % 32));
    b.AddSection(0, pat);
    for (const auto& [pid, pmt] : pmts) b.AddSection(pid, pmt);
    if (tick % 5 == 0) b.AddSection(0x11, sdt);
    for (size_t i = 0; i < 4; ++i) b.AddSection(0x12, eits[(tick * 4 + i) % eits.size()]);
    // Teletext: a page of the first service every 100 ms; each time a page comes round again
    // (every 10 s) one of its rows says something new, as news and index pages do.
    std::vector<TBytes> units = {B::TeletextHeader(1, int32_t(page / 10 % 10), int32_t(page % 10), 0, "Bench   1xx")};
    for (int32_t row = 1; row <= 23; ++row)
      units.push_back(B::TeletextRow(
          1, row, row == 1 ? "Teletext row, round " + std::to_string(page / 100) : "Teletext row of the benchmark stream"));
    b.AddPes(0x105, B::TeletextPes(units));
    ++page;
    if (tick % 20 == 0) b.AddPes(0x106, subtitles);
    // Video and audio fill the rest of the 100 ms.
    const size_t target = (tick + 1) * per100ms;
    size_t k = 0;
    while (b.PacketCount() < target) {
      if (k % 12 == 11) b.AddFiller(audioPids[k / 12 % 5], 1, 0x5A);
      else b.AddFiller(videoPids[k % 5], 1, static_cast<uint8_t>(k));
      ++k;
    }
    ++tick;
  }
  return b.Bytes();
}

enum class TLoad { Tables, AllOutputs, AllOutputsAndDump };

// The teletext and subtitle PIDs the outputs are started on: the first of each that the
// stream's service table names (our own stream uses 0x105 and 0x106).
struct TOutputPids {
  int32_t Teletext = 0x105;
  int32_t Subtitles = 0x106;
};

TOutputPids FindOutputPids(const TBytes& stream) {
  using E = ServiceTableEntry;
  TOutputPids pids;
  TTransportStreamParser parser;
  parser.Receive(stream);
  const auto table = parser.SnapshotServiceTable();
  bool teletext = false, subtitles = false;
  for (size_t at = 0; at + E::kSize <= table.size(); at += E::kSize) {
    const std::span<const uint8_t> e(table.data() + at, E::kSize);
    if (!teletext && E::Get16(e, E::kTeletextPid) != 0) pids.Teletext = E::Get16(e, E::kTeletextPid), teletext = true;
    if (!subtitles && E::Get16(e, E::kSubtitlePid) != 0) pids.Subtitles = E::Get16(e, E::kSubtitlePid), subtitles = true;
  }
  return pids;
}

// --- A stream that changes as a broadcast does. -------------------------------------------

constexpr size_t kPacket = 188;
constexpr uint16_t kGuidePid = 0x12;

uint16_t PidOf(std::span<const uint8_t> packet) { return static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]); }

// The payload's first byte in the packet, or kPacket when it has none.
size_t PayloadStart(std::span<const uint8_t> packet) {
  const uint8_t control = (packet[3] >> 4) & 3;
  if (!(control & 1)) return kPacket;
  return control == 3 ? std::min(kPacket, size_t{5} + packet[4]) : 4;
}

// Each guide section on the guide PID gets the version raised by the round (the CRC made
// again); the section's bytes are found where they lie, across packets.
size_t ChangeGuideVersions(std::span<uint8_t> stream, int round) {
  std::vector<size_t> at;  // stream offsets of the section being gathered
  size_t length = 0, changed = 0;
  const auto finish = [&] {
    if (at.size() < 12 || at.size() != length) return;
    const uint8_t table = stream[at[0]];
    if (table < 0x4E || table > 0x6F) return;
    ++changed;
    uint8_t& versionByte = stream[at[5]];
    const uint8_t version = static_cast<uint8_t>(((versionByte >> 1) + round) & 0x1F);
    versionByte = static_cast<uint8_t>((versionByte & 0xC1) | version << 1);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 4 < at.size(); ++i) bytes.push_back(stream[at[i]]);
    const uint32_t crc = MpegCrc32(bytes);
    for (int i = 0; i < 4; ++i) stream[at[at.size() - 4 + i]] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  };
  // Adds a byte to the section being gathered; true when that completes it.
  const auto add = [&](size_t offset) {
    at.push_back(offset);
    if (at.size() == 3) length = 3 + ((stream[at[1]] & 0x0F) << 8 | stream[at[2]]);
    if (!length || at.size() != length) return false;
    finish();
    at.clear();
    length = 0;
    return true;
  };
  for (size_t pos = 0; pos + kPacket <= stream.size(); pos += kPacket) {
    const auto packet = stream.subspan(pos, kPacket);
    if (packet[0] != 0x47 || PidOf(packet) != kGuidePid) continue;
    const size_t payload = PayloadStart(packet);
    if (payload >= kPacket) continue;
    if (!(packet[1] & 0x40)) {  // the section goes on
      for (size_t i = payload; i < kPacket && !at.empty(); ++i) add(pos + i);
      continue;
    }
    const size_t start = std::min(kPacket, payload + 1 + packet[payload]);
    for (size_t i = payload + 1; i < start && !at.empty(); ++i) add(pos + i);
    at.clear();
    length = 0;
    // Sections that start here, one after another, up to stuffing.
    for (size_t i = start; i < kPacket && packet[i] != 0xFF;) {
      while (i < kPacket && !add(pos + i)) ++i;
      if (i < kPacket) ++i;
    }
  }
  return changed;
}

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

uint8_t Hamming84(uint8_t b) { return static_cast<uint8_t>((b >> 1 & 1) | (b >> 3 & 1) << 1 | (b >> 5 & 1) << 2 | (b >> 7 & 1) << 3); }

// A digit as teletext sends it: odd parity, least significant bit first.
uint8_t SentDigit(int digit) {
  uint8_t character = static_cast<uint8_t>('0' + digit % 10);
  if (std::popcount(character) % 2 == 0) character |= 0x80;
  return Reversed(character);
}

// As a broadcast's teletext changes: the header row's clock goes on every second (its last
// digit, from the stream's position at 38 Mbit/s), and after the first round the last
// character of every row 1 to 23 says the round, as pages are brought up to date.
size_t ChangeTeletextRows(std::span<uint8_t> stream, int round, uint16_t pid, size_t streamOffset) {
  const uint8_t sent = SentDigit(round);
  size_t changed = 0;
  for (size_t pos = 0; pos + kPacket <= stream.size(); pos += kPacket) {
    const auto packet = stream.subspan(pos, kPacket);
    if (packet[0] != 0x47 || PidOf(packet) != pid) continue;
    size_t i = PayloadStart(packet);
    if (i >= kPacket) continue;
    if (packet[1] & 0x40) {  // the PES header and the data identifier
      if (i + 9 > kPacket) continue;
      i += 9 + packet[i + 8] + 1;
    }
    for (; i + 2 <= kPacket; i += 2 + packet[i + 1]) {
      const uint8_t id = packet[i], length = packet[i + 1];
      if (id == 0xFF || i + 2 + length > kPacket) break;
      if ((id != 0x02 && id != 0x03) || length != 0x2C) continue;
      const uint8_t* unit = &packet[i + 2];
      const uint8_t address1 = Hamming84(Reversed(unit[2])), address2 = Hamming84(Reversed(unit[3]));
      const int row = (address1 >> 3) | (address2 << 1);
      if (row == 0) packet[i + 2 + 43] = SentDigit(static_cast<int>((streamOffset + pos) / (kBitRate / 8)));
      else if (row <= 23 && round > 0) packet[i + 2 + 43] = sent;
      else continue;
      ++changed;
    }
  }
  return changed;
}

// What was changed: guide sections and teletext rows.
struct TChanged {
  size_t GuideSections = 0, TeletextRows = 0;
};

TChanged ChangeAsBroadcast(std::span<uint8_t> stream, int round, uint16_t teletextPid, size_t streamOffset) {
  TChanged changed;
  if (round > 0) changed.GuideSections = ChangeGuideVersions(stream, round);
  changed.TeletextRows = ChangeTeletextRows(stream, round, teletextPid, streamOffset);
  return changed;
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What a parser pass delivered, printed with its rate so that a parser that silently read
// nothing cannot look fast.
struct TDelivered {
  size_t TablesRaised = 0, Events = 0, SubtitlePages = 0;
  TTransportStreamParser::TStatistics Statistics;
};

double ParserPass(const TBytes& stream, TLoad load, const TOutputPids& pids, const std::string& folder,
                  TDelivered& delivered) {
  TTransportStreamParser parser(folder);
  const uint8_t* table = nullptr;
  delivered = {};
  parser.GetServiceTable([&] { ++delivered.TablesRaised; }, table);
  if (load != TLoad::Tables) {
    parser.SetEPGCallback([&](const TEPGEventRecord&) { ++delivered.Events; });
    parser.StartEPG();
    parser.SetNowNextCallback([&](const TEPGEventRecord&) { ++delivered.Events; });
    parser.StartNowNext();
    parser.SetTeletextService(11778, pids.Teletext);
    parser.StartTeletextOutput();
    parser.SetSubtitleCallback([&](std::span<const uint8_t, kSubtitlePageSize>) { ++delivered.SubtitlePages; }, 11778,
                               pids.Subtitles);
    parser.StartSubtitles();
  }
  if (load == TLoad::AllOutputsAndDump) {
    int32_t result = 0;
    parser.StartDump(folder + "dump.ts", result);
  }
  const auto start = TClock::now();
  for (size_t pos = 0; pos < stream.size(); pos += kChunk)
    parser.Receive(std::span(stream).subspan(pos, std::min(kChunk, stream.size() - pos)));
  parser.Stop();
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  delivered.Statistics = parser.Statistics();
  return double(stream.size()) / 1e6 / seconds;
}

void PrintParser(const char* what, double rate, const TDelivered& d) {
  const auto& s = d.Statistics;
  std::printf(
      "parser, %-30s %9.1f MB/s  (tables complete %zu, events %zu, subtitle pages %zu, teletext pages %llu: "
      "files written %llu, unchanged %llu)\n",
      what, rate, d.TablesRaised, d.Events, d.SubtitlePages,
      static_cast<unsigned long long>(s.TeletextPagesWritten + s.TeletextPagesUnchanged),
      static_cast<unsigned long long>(s.TeletextPagesWritten), static_cast<unsigned long long>(s.TeletextPagesUnchanged));
}

// One pass of filesrc ! tsparse ! fakesink over the file; 0 when the pipeline fails.
double TsparsePass(const std::string& path, size_t bytes) {
  GError* error = nullptr;
  const std::string description = "filesrc location=\"" + path + "\" ! tsparse ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "tsparse pipeline: %s\n", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return 0;
  }
  const auto start = TClock::now();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  const bool failed = message == nullptr || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (failed) {
    std::fprintf(stderr, "tsparse pipeline failed\n");
    return 0;
  }
  return double(bytes) / 1e6 / seconds;
}

// Measures one stream, written to path for tsparse. The passes of every side take turns,
// so that the machine's noise falls on all of them alike; the medians are compared.
void Measure(const std::string& path, const TBytes& stream, const std::string& folder) {
  std::printf("stream: %s, %.1f MB (%.1f s at 38 Mbit/s)\n", path.c_str(), double(stream.size()) / 1e6,
              double(stream.size()) * 8 / kBitRate);
  const TOutputPids pids = FindOutputPids(stream);
  std::printf("teletext PID %d, subtitle PID %d\n", pids.Teletext, pids.Subtitles);
  const TLoad loads[] = {TLoad::Tables, TLoad::AllOutputs, TLoad::AllOutputsAndDump};
  std::vector<double> parserRates[3], tsparseRates;
  TDelivered delivered[3];
  for (int32_t pass = 0; pass < kPasses; ++pass) {
    for (size_t i = 0; i < 3; ++i) parserRates[i].push_back(ParserPass(stream, loads[i], pids, folder, delivered[i]));
    const double tsparse = TsparsePass(path, stream.size());
    if (tsparse <= 0) return;
    tsparseRates.push_back(tsparse);
  }
  PrintParser("service table only:", MedianOf(parserRates[0]), delivered[0]);
  PrintParser("guide, teletext, subtitles:", MedianOf(parserRates[1]), delivered[1]);
  PrintParser("all of those and the dump:", MedianOf(parserRates[2]), delivered[2]);
  const double tsparse = MedianOf(tsparseRates);
  std::printf("GStreamer tsparse:                     %9.1f MB/s\n", tsparse);
  std::printf("ratio parser (guide, teletext, subtitles) / tsparse: %.2f\n", MedianOf(parserRates[1]) / tsparse);
  std::printf("ratio parser (those and the dump) / tsparse:         %.2f (medians of %d interleaved passes each)\n",
              MedianOf(parserRates[2]) / tsparse, kPasses);
}

void Write(const std::string& path, const TBytes& stream) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
}

TBytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  char pattern[] = "/tmp/parser-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = std::string(pattern) + "/";

  if (argc > 1 && std::string(argv[1]) != "-") {
    const TBytes stream = Read(argv[1]);
    if (stream.empty()) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    Measure(argv[1], stream, folder);
  } else {
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    Measure(folder + "bench.ts", [&] {
      TBytes built = BuildStream(seconds > 0 ? seconds : 10.0);
      Write(folder + "bench.ts", built);
      return built;
    }(), folder);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const TBytes file = Read((self.parent_path() / "streams" / "A1_10744H.ts").string());
    if (file.empty()) {
      std::fprintf(stderr, "no transponder stream of the virtual satellites beside the program\n");
    } else {
      // Each round of the loop carries new guide versions and teletext rows that say
      // something new, as a broadcast does over the minutes the loop stands for.
      const TOutputPids pids = FindOutputPids(file);
      TBytes looped;
      TChanged changed;
      int rounds = 0;
      for (; looped.size() < 100'000'000; ++rounds) {
        const size_t begin = looped.size();
        looped.insert(looped.end(), file.begin(), file.end());
        const TChanged round =
            ChangeAsBroadcast(std::span(looped).subspan(begin), rounds, static_cast<uint16_t>(pids.Teletext), begin);
        changed.GuideSections += round.GuideSections;
        changed.TeletextRows += round.TeletextRows;
      }
      std::printf("transponder stream looped %d times; changed as a broadcast: %zu guide sections in new versions, %zu "
                  "teletext rows\n",
                  rounds, changed.GuideSections, changed.TeletextRows);
      Write(folder + "transponder.ts", looped);
      Measure(folder + "transponder.ts", looped, folder);
    }
  }
  std::printf("real time at 38 Mbit/s needs %.2f MB/s\n", kBitRate / 8 / 1e6);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
