/*
 * Turns one stream file of the layout into timed mux units and multiplexes them into a transport
 * stream. Build fills a probe muxer to estimate a rate, then fills a fresh TTsMuxer through
 * AddUnits on each attempt and raises the rate until Run reports no missed deadline. AddUnits
 * calls the Add methods in turn: service information and guide for the whole stream, then for each
 * service its encoded pictures and sound (or noise if scrambled), teletext, subtitles and data.
 * Every unit carries an Earliest and a Deadline in clock ticks from the file's first byte, and PES
 * timestamps are those ticks shifted by kPcrBase and converted with To90k.
 */
#include "TransponderBuilder.h"

#include "DvbSubtitleEncoder.h"
#include "EventPlan.h"
#include "PesPacket.h"
#include "TeletextEncoder.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace streamgen {
namespace {

// Milliseconds to ticks of kClock, e.g. Ms(50) is kClock / 20.
constexpr int64_t Ms(int64_t milliseconds) { return kClock * milliseconds / 1000; }
// Moves a time from the file start onto the PCR origin (kPcrBase, 600 s of kClock) and divides by
// 300 for PTS and DTS, the same division the muxer uses for its PCR base.
constexpr int64_t To90k(int64_t ticks) { return (TTimeline::kPcrBase + ticks) / 300; }

// A section may go out at any time in the 50 ms after `at`.
TMuxUnit Section(uint16_t pid, TBytes data, int64_t at) {
  TMuxUnit unit;
  unit.Pid = pid;
  unit.Data = std::move(data);
  unit.IsSection = true;
  unit.Earliest = at;
  unit.Deadline = at + Ms(50);
  return unit;
}

// Nothing of an elementary stream goes before the first PAT and PMT, so a reader that
// starts at the file's first byte can use every picture.
constexpr int64_t kFirstPayload = kClock * 40 / 1000;

// Only Earliest is raised to kFirstPayload; Run throws for any unit whose deadline does not come
// after it.
TMuxUnit Pes(uint16_t pid, TBytes data, int64_t earliest, int64_t deadline) {
  TMuxUnit unit;
  unit.Pid = pid;
  unit.Data = std::move(data);
  unit.Earliest = std::max(kFirstPayload, earliest);
  unit.Deadline = deadline;
  return unit;
}

// Times 0, interval, 2 x interval ... below `duration`, shifted by `offset`.
template <typename F>
void Every(int64_t interval, int64_t offset, int64_t duration, F&& f) {
  // Calls nothing when offset >= duration; e.g. interval Ms(100) with offset Ms(10) gives 10, 110,
  // 210 ms and so on.
  for (int64_t t = offset; t < duration; t += interval) f(t);
}

// The title and text go into a single short event descriptor in `language`.
TEitEvent ToEitEvent(const TPlannedEvent& planned, std::string_view language) {
  TEitEvent event;
  event.EventId = planned.EventId;
  event.StartUtc = planned.StartUtc;
  event.DurationSeconds = planned.DurationSeconds;
  event.RunningStatus = planned.RunningStatus;
  event.Descriptors = ShortEventDescriptor(language, planned.Title, planned.Text);
  return event;
}

// The first audio track's language, or "eng" for a service without audio.
std::string GuideLanguage(const TServiceLayout& service) {
  return service.Audio.empty() ? "eng" : service.Audio.front().Language;
}

}  // namespace

TTransponderBuilder::TTransponderBuilder(const TStreamLayout& layout, const TStreamFileLayout& stream,
                                         const TEncodedMedia& media)
    : layout_(layout), stream_(stream), media_(media) {}

// Rounds to whole milliseconds as main does, so a loop that passed main's 1.92 s check gives a
// whole number of frames.
int64_t TTransponderBuilder::ContentDuration() const {
  return static_cast<int64_t>(std::llround(layout_.LoopSeconds * 1000)) * kClock / 1000;
}

TBytes TTransponderBuilder::Build(int64_t* muxRate) const {
  // The file is one pass of the loop a tuner plays, exactly as long as its pictures: the
  // next pass's clock starts where this one's ends, so its first picture follows this
  // pass's last by one frame. Units stamped past the end go out before it.
  const int64_t duration = ContentDuration();
  // First guess: the packets the units fill plus PCRs, with room for bursts.
  TTsMuxer probe(1'000'000, TTimeline::kPcrBase);
  // The probe is only filled to count packets; it is never run.
  AddUnits(probe);
  // 40 extra packets per PID leave room for PCR-only packets and bursts.
  const int64_t packets = probe.QueuedPackets() + static_cast<int64_t>(probe.PidCount()) * 40;
  // Bits over the loop as bits per second plus 30%: 10,000 packets over 7.68 s give 1,958,333
  // bit/s, then 2,545,833, which the next line rounds up to 2,600,000.
  int64_t rate = packets * 188 * 8 * kClock / duration * 13 / 10;
  for (int attempt = 0; attempt < 40; ++attempt) {
    // Rounded up to a multiple of 100 kbit/s on every attempt.
    rate = (rate + 99'999) / 100'000 * 100'000;
    // Run empties the queues, so each attempt builds and fills a fresh muxer.
    TTsMuxer muxer(rate, TTimeline::kPcrBase);
    AddUnits(muxer);
    TMuxResult result = muxer.Run(duration);
    if (result.MissedDeadlines == 0) {
      if (muxRate != nullptr) *muxRate = rate;
      return std::move(result.Stream);
    }
    // 15% more after each failed attempt, for at most 40 attempts.
    rate = rate * 115 / 100;
  }
  throw std::runtime_error(stream_.File + ": no mux rate meets the deadlines");
}

void TTransponderBuilder::AddUnits(TTsMuxer& muxer) const {
  const int64_t duration = ContentDuration();
  AddServiceInformation(muxer, duration);
  if (stream_.Eit) AddGuide(muxer, duration);
  for (const auto& service : stream_.Services) {
    // A service whose PcrPid is kNullPid gets no PCR packets of its own.
    if (service.PcrPid != kNullPid) muxer.AddPcrPid(service.PcrPid);
    // Scrambled services carry only noise and ECMs; their teletext, subtitle and data settings are
    // not used.
    if (service.Scrambled) {
      AddScrambled(muxer, service, duration);
      continue;
    }
    AddElementaryStreams(muxer, service);
    if (service.Teletext) AddTeletext(muxer, service, duration);
    if (service.Subtitles) AddSubtitles(muxer, service);
    if (service.DataPid) AddData(muxer, service, duration);
  }
}

void TTransponderBuilder::AddServiceInformation(TTsMuxer& muxer, int64_t duration) const {
  // A sorted copy, so PAT entries, PMT start offsets and SDT entries follow service id order.
  std::vector<TServiceLayout> byId = stream_.Services;
  std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.ServiceId < b.ServiceId; });

  if (stream_.Pat) {
    std::vector<TPatEntry> programs;
    for (const auto& service : byId) programs.push_back({service.ServiceId, service.PmtPid});
    const TBytes pat = BuildPat(stream_.TransportStreamId, programs);
    Every(Ms(100), 0, duration, [&](int64_t t) { muxer.Add(Section(0x0000, pat, t)); });
  }

  for (size_t i = 0; i < byId.size(); ++i) {
    const auto& service = byId[i];
    std::vector<TPmtStream> streams;
    // MPEG stream types: 0x02 video, 0x03 MPEG audio, 0x06 private PES for AC-3, teletext and
    // subtitles, 0x05 private sections for data.
    if (service.Video) streams.push_back({0x02, service.Video->Pid, {}});
    for (const auto& audio : service.Audio) {
      // For AC-3 the AC-3 descriptor goes before the language descriptor.
      TBytes descriptors = audio.Codec == "ac3" ? Ac3Descriptor() : TBytes{};
      const TBytes language = LanguageDescriptor(audio.Language);
      descriptors.insert(descriptors.end(), language.begin(), language.end());
      streams.push_back({static_cast<uint8_t>(audio.Codec == "ac3" ? 0x06 : 0x03), audio.Pid, descriptors});
    }
    // Announces page 100, the index page built by BuildTestTeletextPages.
    if (service.Teletext) streams.push_back({0x06, service.Teletext->Pid, TeletextDescriptor(service.Teletext->Language, 100)});
    if (service.Subtitles) {
      streams.push_back({0x06, service.Subtitles->Pid,
                         SubtitlingDescriptor(service.Subtitles->Language, service.Subtitles->CompositionPage,
                                              service.Subtitles->AncillaryPage)});
    }
    if (service.DataPid) streams.push_back({0x05, *service.DataPid, {}});
    // A scrambled service points at its ECM PID through a CA descriptor in the program info.
    const TBytes programInfo = service.Scrambled ? CaDescriptor(service.CaSystemId, service.EcmPid) : TBytes{};
    const TBytes pmt = BuildPmt(service.ServiceId, service.PcrPid, programInfo, streams);
    // The i-th PMT in id order starts at 10 + 5 i ms, so with up to six services every first PMT
    // is due before payload may start at 40 ms.
    Every(Ms(100), Ms(10) + Ms(5) * static_cast<int64_t>(i), duration,
          [&](int64_t t) { muxer.Add(Section(service.PmtPid, pmt, t)); });
  }

  if (stream_.Sdt) {
    std::vector<TSdtService> services;
    for (const auto& service : byId) {
      TSdtService entry;
      entry.ServiceId = service.ServiceId;
      entry.EitPresentFollowing = stream_.Eit && service.Epg.has_value();
      // Short-circuit: Epg is only dereferenced when present/following is set, which requires Epg
      // to have a value.
      entry.EitSchedule = entry.EitPresentFollowing && service.Epg->Schedule.has_value();
      entry.FreeCaMode = service.Scrambled;
      entry.Descriptors = ServiceDescriptor(service.ServiceType, service.Provider, service.Name);
      services.push_back(std::move(entry));
    }
    const TBytes sdt = BuildSdt(stream_.TransportStreamId, stream_.OriginalNetworkId, services);
    Every(Ms(500), Ms(50), duration, [&](int64_t t) { muxer.Add(Section(0x0011, sdt, t)); });
  }

  // The TDT is rebuilt each second from 70 ms with ClockUtc plus whole elapsed seconds: 70 ms
  // gives ClockUtc, 1.07 s gives ClockUtc + 1.
  Every(kClock, Ms(70), duration, [&](int64_t t) {
    muxer.Add(Section(0x0014, BuildTdt(layout_.ClockUtc + t / kClock), t));
  });
}

void TTransponderBuilder::AddGuide(TTsMuxer& muxer, int64_t duration) const {
  constexpr uint16_t kEitPid = 0x0012;
  std::vector<TBytes> scheduleSections;
  // Each service with a guide sends its present/following pair 20 ms after the previous service's,
  // starting at 30 ms.
  int64_t offset = Ms(30);
  for (const auto& service : stream_.Services) {
    if (!service.Epg) continue;
    const TEventPlan plan = PlanEvents(*service.Epg, layout_.ClockUtc);
    const std::string language = GuideLanguage(service);
    TEitHeader header;
    header.ServiceId = service.ServiceId;
    header.TransportStreamId = stream_.TransportStreamId;
    header.OriginalNetworkId = stream_.OriginalNetworkId;

    // Present/following: section 0 present, section 1 following.
    header.TableId = 0x4E;
    header.LastSectionNumber = 1;
    header.SegmentLastSectionNumber = 1;
    header.LastTableId = 0x4E;
    std::vector<TBytes> pf;
    for (uint8_t number = 0; number < 2; ++number) {
      header.SectionNumber = number;
      std::vector<TEitEvent> events;
      // With fewer than two planned events the missing section is sent without events.
      if (number < plan.PresentFollowing.size()) events.push_back(ToEitEvent(plan.PresentFollowing[number], language));
      pf.push_back(BuildEit(header, events));
    }
    // Both sections share a time, so the muxer's queue order sends section 0 before section 1.
    Every(Ms(500), offset, duration, [&](int64_t t) {
      muxer.Add(Section(kEitPid, pf[0], t));
      muxer.Add(Section(kEitPid, pf[1], t));
    });
    offset += Ms(20);

    if (plan.Schedule.empty()) continue;
    // Three-hour segments from 00:00 of the clock's day; 32 segments per table id.
    std::map<int64_t, std::vector<TEitEvent>> segments;
    int64_t lastSegment = 0;
    for (const auto& planned : plan.Schedule) {
      // Seconds since ScheduleStart divided by 10800 give the segment; events before the start or
      // from segment 64 on, eight days in, are left out.
      const int64_t segment = (*planned.StartUtc - plan.ScheduleStart) / 10800;
      if (*planned.StartUtc < plan.ScheduleStart || segment >= 64) continue;
      segments[segment].push_back(ToEitEvent(planned, language));
      lastSegment = std::max(lastSegment, segment);
    }
    // Example: last segment 40 gives tables 0x50 (segments 0..31, last section 248) and 0x51,
    // where segment 40 is section 64 = 8 x (40 % 32) and also its table's last section.
    const uint8_t lastTableId = static_cast<uint8_t>(0x50 + lastSegment / 32);
    for (int64_t segment = 0; segment <= lastSegment; ++segment) {
      const uint8_t tableId = static_cast<uint8_t>(0x50 + segment / 32);
      const int64_t lastInTable = tableId < lastTableId ? 31 : lastSegment % 32;
      header.TableId = tableId;
      header.LastTableId = lastTableId;
      // Each segment is one section, numbered as the first of its group of 8, so it is also its
      // segment's last section.
      header.SectionNumber = static_cast<uint8_t>(segment % 32 * 8);
      header.SegmentLastSectionNumber = header.SectionNumber;
      header.LastSectionNumber = static_cast<uint8_t>(lastInTable * 8);
      // operator[] yields an empty list for segments without events, so gaps are sent as empty
      // sections.
      const TBytes section = BuildEit(header, segments[segment]);
      scheduleSections.push_back(section);
      scheduleSections.push_back(section);  // repeated on purpose
    }
  }
  const int64_t content = ContentDuration();
  for (size_t i = 0; i < scheduleSections.size(); ++i) {
    // The two copies share a time; pairs spread over the loop as 100 ms + content x 2p / (n + 2),
    // so with four sections the second pair goes a third of the loop in.
    const int64_t at = Ms(100) + content * static_cast<int64_t>(i / 2 * 2) / static_cast<int64_t>(scheduleSections.size() + 2);
    TMuxUnit unit = Section(kEitPid, scheduleSections[i], at);
    // Schedule sections get 200 ms instead of the 50 ms other sections get.
    unit.Deadline = at + Ms(200);
    muxer.Add(std::move(unit));
  }
}

void TTransponderBuilder::AddElementaryStreams(TTsMuxer& muxer, const TServiceLayout& service) const {
  if (service.Video) {
    const auto& pictures = media_.Pictures.at(service.Video->Pid);
    for (size_t n = 0; n < pictures.size(); ++n) {
      // Decode times step by one frame from kStartDelay; each picture is presented one frame after
      // its DTS.
      const int64_t dts = TTimeline::kStartDelay + static_cast<int64_t>(n) * TTimeline::kFrame;
      TPesHeader header;
      header.StreamId = 0xE0;
      header.Pts = To90k(dts + TTimeline::kFrame);
      header.Dts = To90k(dts);
      // Sent within the 400 ms before its DTS; RandomAccess makes the muxer flag the packet that
      // starts a GOP.
      TMuxUnit unit = Pes(service.Video->Pid, BuildPes(header, pictures[n].Data), dts - Ms(400), dts);
      unit.RandomAccess = pictures[n].StartsGop;
      muxer.Add(std::move(unit));
    }
  }
  for (const auto& audio : service.Audio) {
    const bool ac3 = audio.Codec == "ac3";
    const int64_t frame = ac3 ? TTimeline::kAc3Frame : TTimeline::kMp2Frame;
    const auto& frames = media_.AudioFrames.at(audio.Pid);
    for (size_t k = 0; k < frames.size(); ++k) {
      // Audio starts at the first picture's PTS and steps by one audio frame.
      const int64_t pts = TTimeline::kStartDelay + TTimeline::kFrame + static_cast<int64_t>(k) * frame;
      TPesHeader header;
      // 0xBD is private_stream_1, which carries the AC-3 frames; 0xC0 is the first MPEG audio
      // stream.
      header.StreamId = ac3 ? 0xBD : 0xC0;
      header.Pts = To90k(pts);
      // As early as video: the last frames of a pass are stamped about 0.3 s past its end.
      muxer.Add(Pes(audio.Pid, BuildPes(header, frames[k]), pts - Ms(400), pts));
    }
  }
}

void TTransponderBuilder::AddTeletext(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const {
  // Pages in turn: 100, 101/1, 100, 101/2.
  const auto pages = BuildTestTeletextPages(service.Name.empty() ? "SID " + std::to_string(service.ServiceId) : service.Name);
  // The cycle wraps with a modulo below, so its length need not be a multiple of 15.
  std::vector<std::array<uint8_t, TTeletextEncoder::kPacketSize>> cycle;
  for (size_t order : {0u, 1u, 0u, 2u}) {
    const auto packets = TTeletextEncoder::EncodePage(pages[order]);
    cycle.insert(cycle.end(), packets.begin(), packets.end());
  }
  size_t next = 0;
  // Every 80 ms one PES of 15 packets, presented 80 ms after it may first be sent and due within
  // 40 ms.
  Every(Ms(80), TTimeline::kStartDelay, duration, [&](int64_t t) {
    std::vector<std::array<uint8_t, TTeletextEncoder::kPacketSize>> packets;
    for (size_t i = 0; i < TTeletextEncoder::kUnitsPerPes; ++i) packets.push_back(cycle[next++ % cycle.size()]);
    TPesHeader header;
    header.StreamId = 0xBD;
    header.Pts = To90k(t + Ms(80));
    // A 36-byte header data field makes the 45-byte header; with 1 + 15 x 46 = 691 data bytes the
    // PES packet is 736 bytes, exactly four payloads of 184.
    header.MinHeaderDataLength = TTeletextEncoder::kPesHeaderDataLength;
    muxer.Add(Pes(service.Teletext->Pid, BuildPes(header, TTeletextEncoder::BuildPesData(packets)), t, t + Ms(40)));
  });
}

void TTransponderBuilder::AddSubtitles(TTsMuxer& muxer, const TServiceLayout& service) const {
  const uint16_t page = service.Subtitles->CompositionPage;
  const TSubtitleRegion two{60, 480, {"SUBTITLE WITH TWO LINES", "SECOND LINE OF TWO"}};
  const std::vector<TSubtitleRegion> six{{60, 360, {"LINE 1 OF 6", "LINE 2 OF 6"}},
                                         {60, 400, {"LINE 3 OF 6", "LINE 4 OF 6"}},
                                         {60, 440, {"LINE 5 OF 6", "LINE 6 OF 6"}}};
  struct TSet {
    int64_t At;
    uint8_t State;
    std::vector<TSubtitleRegion> Regions;
  };
  // Sent once per pass, timed from the first picture's PTS: at 0.5 s two lines, at 3.5 s six lines
  // in three regions, at 6.5 s an empty set that clears the page; DVB page state 2 is mode change,
  // 0 normal case.
  const TSet sets[] = {{Ms(500), 2, {two}}, {Ms(3500), 2, six}, {Ms(6500), 0, {}}};
  // Each set gets the next page version: 0, 1 and 2.
  uint8_t version = 0;
  for (const auto& set : sets) {
    const int64_t pts = TTimeline::kStartDelay + TTimeline::kFrame + set.At;
    TPesHeader header;
    header.StreamId = 0xBD;
    header.Pts = To90k(pts);
    const TBytes data = TDvbSubtitleEncoder::BuildDisplaySet(page, version++, set.State, 10, set.Regions);
    // Sent between 500 and 40 ms before its PTS; the last set may first go out 6.34 s into the
    // file, so Run throws for a loop that is not longer, such as 5.76 s.
    muxer.Add(Pes(service.Subtitles->Pid, BuildPes(header, data), pts - Ms(500), pts - Ms(40)));
  }
}

void TTransponderBuilder::AddScrambled(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const {
  // Seeded with the service id, so the noise bytes are the same on every run.
  std::mt19937 random(service.ServiceId);
  auto noise = [&](size_t size) {
    TBytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  };
  // Each noise PES is `packets` transport payloads long, due one interval after it may start, and
  // flagged so the muxer sets its scrambling bits.
  auto add = [&](uint16_t pid, size_t packets, int64_t interval) {
    Every(interval, TTimeline::kStartDelay, duration, [&](int64_t t) {
      TMuxUnit unit = Pes(pid, noise(packets * 184), t, t + interval);
      unit.Scrambled = true;
      muxer.Add(std::move(unit));
    });
  };
  // 40 packets per frame for video and 2 every 48 ms for each audio track.
  if (service.Video) add(service.Video->Pid, 40, TTimeline::kFrame);
  for (const auto& audio : service.Audio) add(audio.Pid, 2, Ms(48));
  uint8_t table = 0x80;
  // ECM sections of 60 noise bytes every 100 ms from 20 ms.
  Every(Ms(100), Ms(20), duration, [&](int64_t t) {
    muxer.Add(Section(service.EcmPid, BuildShortSection(table, noise(60)), t));
    table ^= 0x01;  // even and odd key messages in turn
  });
}

void TTransponderBuilder::AddData(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const {
  int counter = 0;
  // Every 200 ms from 40 ms, a private section with table id 0x90 whose text carries a counter
  // that rises by one each time.
  Every(Ms(200), Ms(40), duration, [&](int64_t t) {
    const std::string text = "TAVELO DATA " + std::to_string(counter++);
    muxer.Add(Section(*service.DataPid, BuildShortSection(0x90, TBytes(text.begin(), text.end())), t));
  });
}

}  // namespace streamgen
