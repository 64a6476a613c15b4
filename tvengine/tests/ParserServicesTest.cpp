// The parser filter's services against a scripted parser: how a service table becomes
// scan results, the waits of a scan, the now/next mailbox, the subtitle hand-over and its
// timer, teletext output and the subtitle notice to the launcher panel.
#include <QLocale>
#include <cstring>
#include <thread>

#include "EPGDataGatherer.h"
#include "EngineTestSupport.h"
#include "ParserServicesTestSupport.h"
#include "ServiceTable.h"
#include "WaitScale.h"

using namespace enginetest;
using namespace servicestest;

namespace {

// One service of a scripted table.
struct TTableService {
  uint16_t ServiceId = 0;
  uint16_t VideoPid = 0;
  std::vector<std::pair<uint16_t, std::string>> Audio;
  std::string Name;
  std::string Provider;
  // The default marks the entry as PMT-read and described; the scan-wait test clears
  // kFlagDescribed to get the longer wait for an undescribed first service.
  uint8_t Flags = ServiceTableEntry::kFlagPmtRead | ServiceTableEntry::kFlagDescribed;
  uint8_t ServiceType = 1;
  uint16_t Scrambled = 0;
  uint16_t SubtitlePid = 0;
  uint16_t PmtPid = 0;
  uint16_t Ac3Pid = 0;
  uint16_t TeletextPid = 0;
  uint16_t AudioCountWord = 0xFFFF;  // the number of audio PIDs the entry states; 0xFFFF: Audio's size
};

// Packs one scripted service into the fixed-size entry bytes at the offsets ServiceTableEntry
// names, in the layout the engine reads back during a scan.
ServiceTableEntry::TBytes EntryOf(const TTableService& s) {
  using E = ServiceTableEntry;
  E::TBytes e{};
  e[E::kFlags] = s.Flags;
  e[E::kServiceType] = s.ServiceType;
  E::Put16(e, E::kScrambled, s.Scrambled);
  E::Put16(e, E::kSubtitlePid, s.SubtitlePid);
  E::Put16(e, E::kProgramNumber, s.ServiceId);
  E::Put16(e, E::kPmtPid, s.PmtPid);
  E::Put16(e, E::kVideoPid, s.VideoPid);
  E::Put16(e, E::kAc3Pid, s.Ac3Pid);
  E::Put16(e, E::kTeletextPid, s.TeletextPid);
  // The stated count can differ from the PIDs written: the scan test states 12 but supplies 10,
  // and the scan keeps ten.
  E::Put16(e, E::kAudioCount, s.AudioCountWord == 0xFFFF ? static_cast<uint16_t>(s.Audio.size()) : s.AudioCountWord);
  // Stops at kMaxAudio, so a longer Audio list never writes past the entry's audio area.
  for (size_t k = 0; k < s.Audio.size() && k < E::kMaxAudio; ++k) {
    E::Put16(e, E::kAudioPids + 2 * k, s.Audio[k].first);
    E::PutText(e, E::kAudioLanguages + E::kLanguageSize * k, E::kLanguageSize + 1, s.Audio[k].second);
  }
  E::PutText(e, E::kServiceName, E::kNameSize, s.Name);
  E::PutText(e, E::kProviderName, E::kNameSize, s.Provider);
  return e;
}

// A parser that answers as told and keeps the calls and the callbacks it was given.
class TScriptedParser : public ITAParserFilter {
 public:
  // Sizes the table for one more entry than there are services, all zeroed, so a zeroed entry
  // always follows the last service; an empty list leaves only that entry, which the empty-table
  // case scans to no results.
  void SetServices(const std::vector<TTableService>& services) {
    table.assign((services.size() + 1) * ServiceTableEntry::kSize, 0);
    for (size_t i = 0; i < services.size(); ++i) {
      const auto e = EntryOf(services[i]);
      std::memcpy(table.data() + i * ServiceTableEntry::kSize, e.data(), e.size());
    }
  }

  // Hands out a pointer into the table, valid until SetServices reassigns it, and calls the
  // tables-complete hook only when complete is set; the fixture's WaitEvent only polls, so without
  // the hook the engine's wait counts as timed out.
  bool GetServiceTable(TTablesCompleteHook hook, const uint8_t*& t) override {
    calls.push_back("GetServiceTable");
    t = table.data();
    if (complete && hook) hook();
    return true;
  }
  bool SetEPGCallback(TEPGEventCallback) override { return true; }
  bool StartEPG() override { return true; }
  bool StopEPG() override { return true; }
  bool SetTableParsing(int32_t on) override { return Call("SetTableParsing " + std::to_string(on), true); }
  bool SetScanMode(int32_t on) override { return Call("SetScanMode " + std::to_string(on), true); }
  bool StartDump(std::string_view, int32_t&) override { return false; }
  bool PauseDump(int32_t) override { return false; }
  bool StopDump() override { return true; }
  bool SetTeletextService(int32_t frequency, int32_t pid) override {
    return Call("SetTeletextService " + std::to_string(frequency) + " " + std::to_string(pid), true);
  }
  // teletextStarts lets a test refuse the start and check that no started event follows.
  bool StartTeletextOutput() override { return Call("StartTeletextOutput", teletextStarts); }
  bool StopTeletextOutput() override { return Call("StopTeletextOutput", true); }
  // Keeps the engine's callback so a test can call it later, as the parser's thread would; the
  // flag decides whether the registration counts as refused.
  bool SetNowNextCallback(TEPGEventCallback callback) override {
    nowNext = std::move(callback);
    return Call("SetNowNextCallback", nowNextSets);
  }
  bool StartNowNext() override { return Call("StartNowNext", nowNextStarts); }
  bool StopNowNext() override { return Call("StopNowNext", true); }
  // Keeps the subtitle callback that Deliver later calls, and records the frequency and PID it was
  // given.
  bool SetSubtitleCallback(TSubtitleCallback callback, int32_t frequency, int32_t pid) override {
    subtitles = std::move(callback);
    return Call("SetSubtitleCallback " + std::to_string(frequency) + " " + std::to_string(pid), true);
  }
  bool StartSubtitles() override { return Call("StartSubtitles", subtitlesStart); }
  bool StopSubtitles() override { return Call("StopSubtitles", true); }

  // One zeroed entry by default, so a scan before SetServices sees an empty table.
  std::vector<uint8_t> table = std::vector<uint8_t>(ServiceTableEntry::kSize, 0);
  bool complete = true;
  bool nowNextSets = true, nowNextStarts = true, subtitlesStart = true, teletextStarts = true;
  std::vector<std::string> calls;
  TEPGEventCallback nowNext;
  TSubtitleCallback subtitles;

 private:
  // Records the call before returning the scripted result, so refused calls still appear in calls
  // in their order.
  bool Call(std::string text, bool result) {
    calls.push_back(std::move(text));
    return result;
  }
};

// Date, start and duration are fixed, so the expected description strings can spell them out;
// strncpy into the zero-initialised record with size minus one keeps each string terminated even
// when the name or text is too long.
TEPGEventRecord Event(uint16_t serviceId, const char* name, const char* text) {
  TEPGEventRecord e{};
  e.ServiceId = serviceId;
  std::strcpy(e.EventDate, "12/31/26");
  std::strcpy(e.StartTime, "23:00:00");
  std::strcpy(e.Duration, "02:00:00");
  std::strncpy(e.EventName, name, sizeof e.EventName - 1);
  std::strncpy(e.EventText, text, sizeof e.EventText - 1);
  return e;
}

// A subtitle page with text pixels in band 0 and the given last band.
std::vector<uint8_t> Page(uint16_t lastBand) {
  // Row 10 holds pixels of value 245 from x 300 to 399, and bytes 144000 and 144001 hold lastBand
  // low byte first; for example, Page(2) stores 2 and 0 there, which is how the handover test
  // tells which page the engine buffered.
  std::vector<uint8_t> page(kSubtitlePageSize, 0);
  for (size_t x = 300; x < 400; ++x) page[10 * 720 + x] = 245;
  page[144000] = static_cast<uint8_t>(lastBand);
  page[144001] = static_cast<uint8_t>(lastBand >> 8);
  return page;
}

class ParserServices : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    parser = std::make_shared<TScriptedParser>();
    engine->ITAParserFilter = parser;
    output = std::make_unique<TEngineOutput>(*engine);
    // Records each requested timeout and then only polls the event, so no test blocks; a wait
    // succeeds only when the event was already set, as GetServiceTable's hook does when the table
    // is complete.
    engine->WaitEvent = [this](platform::TNamedEvent& event, uint32_t ms) {
      waits.push_back(ms);
      return event.Wait(0);
    };
    // Frequency 10744, service 101, subtitle PID 262 and teletext PID 261 are the values the
    // expected parser calls and event filters below rely on.
    TChannelRecord current = Channel(10744, 1, 22000, 192, 257, 258);
    current.ServiceId = 101;
    current.SubtitlePid = 262;
    current.TeletextPid = 261;
    TheChannelInfo->AddChannel(current, false, false);
    TheChannelInfo->SetCurrent(1);
  }
  void TearDown() override {
    // Drops the output recorder first, so it puts back the saved hooks while the engine still
    // exists.
    output.reset();
    EngineFixture::TearDown();
  }

  // Reads channel 1, the current one, and writes it back, so only the two PIDs change and the
  // other tuning values stay.
  void SetCurrentPids(int32_t subtitlePid, int32_t teletextPid) {
    TChannelRecord r;
    TheChannelInfo->GetChannel(1, r, false);
    r.SubtitlePid = subtitlePid;
    r.TeletextPid = teletextPid;
    TheChannelInfo->PutChannel(1, r, false);
  }

  // Calls the parser's stored subtitle callback on the test thread; this only works after
  // SubtitleOn has given the parser a callback.
  void Deliver(const std::vector<uint8_t>& page) {
    parser->subtitles(std::span<const uint8_t, kSubtitlePageSize>(page.data(), kSubtitlePageSize));
  }

  std::shared_ptr<TScriptedParser> parser;
  std::unique_ptr<TEngineOutput> output;
  std::vector<uint32_t> waits;
};

}  // namespace

// --- Service scan. ----------------------------------------------------------------------

TEST_F(ParserServices, ScanTurnsTheTableIntoChannelRecordsWithTheTuningValues) {
  engine->TuneFrequency = 11778;
  engine->TuneSymbolRate = 27500;
  engine->TunePolarisation = 2;
  engine->TuneLowOscillator = 9750;
  engine->TuneHighOscillator = 10600;
  engine->TuneLnbSwitch = 11700;
  TTableService full{101, 257, {{258, "eng"}, {259, "deu"}}, "Alpha One", "Tavelo Test"};
  // The comma operator chains the assignments; Scrambled 1 must come through as a scrambled
  // record.
  full.PmtPid = 256, full.Ac3Pid = 260, full.TeletextPid = 261, full.SubtitlePid = 262, full.Scrambled = 1;
  // A data service (type 12) with no video and no audio; the scan must drop it, which shifts radio
  // to result 1 and many to result 2.
  TTableService data{103, 0, {}, "Data", "Tavelo Test"};
  data.ServiceType = 12;
  TTableService radio{104, 0, {{300, "fra"}}, "", "Someone"};
  radio.ServiceType = 2;
  TTableService many{105, 400, {}, "", ""};
  for (uint16_t k = 0; k < 10; ++k) many.Audio.push_back({static_cast<uint16_t>(401 + k), "l" + std::to_string(k)});
  // States twelve audio PIDs while only ten are supplied, to check that the scan keeps at most
  // ten.
  many.AudioCountWord = 12;
  parser->SetServices({full, data, radio, many});
  // Preset in the first result slot; the assertions further down show that the scan keeps these
  // values when it fills the slot.
  TheChannelInfo->ScanResults[0].SatelliteId = 192;  // set by the channel scan; kept
  TheChannelInfo->ScanResults[0].CurrentAudio = 2;

  ASSERT_TRUE(engine->ScanServices({}));
  // Table parsing is switched on before scan mode and off again after the table is read, with scan
  // mode left as it was.
  EXPECT_EQ(parser->calls,
            (std::vector<std::string>{"SetTableParsing 1", "SetScanMode 1", "GetServiceTable", "SetTableParsing 0"}));
  // One 15000 ms wait, because the hook signalled completion before the wait was polled.
  EXPECT_EQ(waits, std::vector<uint32_t>{15000}) << "the table was complete at once";
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), 1000u);
  ASSERT_EQ(TheChannelInfo->ScanResultCount, 3) << "the service without video and audio is left out";

  const TChannelRecord& a = TheChannelInfo->ScanResults[0];
  EXPECT_EQ(a.Name, "Alpha One");
  EXPECT_EQ(a.Provider, "Tavelo Test");
  EXPECT_EQ(a.ServiceId, 101);
  EXPECT_EQ(a.PmtPid, 256);
  EXPECT_EQ(a.VideoPid, 257);
  EXPECT_EQ(a.AudioPid, 258);
  EXPECT_EQ(a.Ac3Pid, 260);
  EXPECT_EQ(a.TeletextPid, 261);
  EXPECT_EQ(a.SubtitlePid, 262);
  EXPECT_TRUE(a.Scrambled);
  EXPECT_EQ(a.ServiceType, 1);
  EXPECT_EQ(a.AudioCount, 2);
  EXPECT_EQ(a.Audio[0].Pid, 258);
  EXPECT_EQ(a.Audio[0].LanguageCode, "eng");
  EXPECT_EQ(a.Audio[1].Pid, 259);
  EXPECT_EQ(a.Audio[1].LanguageCode, "deu");
  EXPECT_EQ(std::tie(a.Frequency, a.SymbolRate, a.Polarisation, a.LowOscillator, a.HighOscillator, a.SwitchFrequency),
            std::make_tuple(11778, 27500, 2, 9750, 10600, 11700));
  EXPECT_EQ(a.SatelliteId, 192);
  EXPECT_EQ(a.CurrentAudio, 2);

  const TChannelRecord& r = TheChannelInfo->ScanResults[1];
  // Nameless services are named CH<frequency>-<n>, numbered in the order they are met: radio gets
  // -1 and many gets -2.
  EXPECT_EQ(r.Name, "CH11778-1");
  EXPECT_EQ(r.Provider, "11778") << "a nameless service's provider is its frequency";
  EXPECT_EQ(r.ServiceType, 2);
  EXPECT_EQ(r.VideoPid, 0);
  EXPECT_EQ(r.AudioPid, 300);
  EXPECT_EQ(r.SubtitlePid, 0);
  EXPECT_FALSE(r.Scrambled);

  const TChannelRecord& m = TheChannelInfo->ScanResults[2];
  EXPECT_EQ(m.Name, "CH11778-2");
  EXPECT_EQ(m.AudioCount, 10) << "twelve audio PIDs in the table keep ten";
  EXPECT_EQ(m.Audio[9].Pid, 410);
  EXPECT_EQ(m.Audio[9].LanguageCode, "l9");
}

// Two hundred video services in; only the first 151, in table order, are kept, so result index 150
// is S151.
TEST_F(ParserServices, ScanKeepsAtMost151Services) {
  std::vector<TTableService> services;
  for (uint16_t i = 1; i <= 200; ++i) services.push_back({i, static_cast<uint16_t>(1000 + i), {}, "S" + std::to_string(i)});
  parser->SetServices(services);
  ASSERT_TRUE(engine->ScanServices({}));
  EXPECT_EQ(TheChannelInfo->ScanResultCount, 151);
  EXPECT_EQ(TheChannelInfo->ScanResults[150].Name, "S151");
}

TEST_F(ParserServices, ScanWaitsLongerOnlyForAnUndescribedFirstService) {
  struct TCase {
    const char* Name;
    bool Complete;
    std::vector<TTableService> Services;
    std::vector<uint32_t> Waits;
    int32_t Count;
  };
  TTableService undescribed{7, 100, {}, ""};
  undescribed.Flags = ServiceTableEntry::kFlagPmtRead;
  const TTableService described{7, 100, {}, "Named"};
  // Only a timed-out wait whose first service lacks the described flag adds the 3000 ms wait; an
  // empty table or a described first service does not.
  const TCase cases[] = {
      {"complete", true, {undescribed}, {15000}, 1},
      {"timed out, first service not described", false, {undescribed}, {15000, 3000}, 1},
      {"timed out, first service described", false, {described}, {15000}, 1},
      {"timed out, empty table", false, {}, {15000}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    parser->complete = c.Complete;
    parser->SetServices(c.Services);
    waits.clear();
    // Set to 99 before each case, so the expected count, including zero, proves that the scan
    // rewrote it.
    TheChannelInfo->ScanResultCount = 99;
    EXPECT_TRUE(engine->ScanServices({}));
    EXPECT_EQ(waits, c.Waits);
    EXPECT_EQ(TheChannelInfo->ScanResultCount, c.Count);
  }
}

// With no parser the scan fails before any wait and leaves the previous result count untouched.
TEST_F(ParserServices, ScanWithoutTheParserFindsNothing) {
  engine->ITAParserFilter = nullptr;
  TheChannelInfo->ScanResultCount = 5;
  EXPECT_FALSE(engine->ScanServices({}));
  EXPECT_EQ(TheChannelInfo->ScanResultCount, 5);
  EXPECT_TRUE(waits.empty());
}

// --- Now/next. --------------------------------------------------------------------------

TEST_F(ParserServices, NowNextShowsTheFirstEventOfTheCurrentServiceOnce) {
  // A request registers the callback, then starts now/next and arms the timer; the event arrives
  // later, on the callback.
  engine->RequestNowNext();
  EXPECT_EQ(parser->calls, (std::vector<std::string>{"SetNowNextCallback", "StartNowNext"}));
  ASSERT_TRUE(engine->NowNextTimer->Active());
  ASSERT_TRUE(parser->nowNext);

  // Service 102 is not the current service 101, so the event is dropped and the next tick shows
  // nothing.
  parser->nowNext(Event(102, "Alpha Two Live", "Studio show."));
  EXPECT_FALSE(engine->NowNextReady) << "another service's event is dropped";
  Manual(engine->NowNextTimer).Advance(500);
  EXPECT_TRUE(output->descriptions.empty());

  // The first event of the current service is kept; the second must not replace it, as the single
  // description below shows.
  parser->nowNext(Event(101, "New Year Gala", "Live from the square."));
  parser->nowNext(Event(101, "News", "The following event."));
  EXPECT_TRUE(engine->NowNextReady);
  // The tick takes the ready event, shows it, stops the parser's now/next and the timer, and
  // clears the ready flag.
  Manual(engine->NowNextTimer).Advance(500);
  EXPECT_EQ(output->descriptions,
            std::vector<std::string>{"12/31/26|23:00:00|02:00:00|New Year Gala|Live from the square."});
  EXPECT_EQ(parser->calls.back(), "StopNowNext");
  EXPECT_FALSE(engine->NowNextTimer->Active());
  EXPECT_FALSE(engine->NowNextReady);
  // Later ticks show nothing, because the timer was stopped and the event was taken.
  Manual(engine->NowNextTimer).Advance(2000);
  EXPECT_EQ(output->descriptions.size(), 1u) << "one request shows one event";
}

TEST_F(ParserServices, NowNextEventWithoutTextSaysSo) {
  engine->RequestNowNext();
  // An empty event text is shown as "No description available.".
  parser->nowNext(Event(101, "Short Film", ""));
  Manual(engine->NowNextTimer).Advance(500);
  EXPECT_EQ(output->descriptions,
            std::vector<std::string>{"12/31/26|23:00:00|02:00:00|Short Film|No description available."});
}

TEST_F(ParserServices, NowNextThatCannotStartLeavesTheTimerOff) {
  struct TCase {
    const char* Name;
    bool WithParser, Sets, Starts;
  };
  // Each case sets both flags itself, because the parser and its flags are shared across cases; in
  // every case the timer must stay off.
  for (const TCase& c : {TCase{"no parser", false, true, true}, TCase{"callback refused", true, false, true},
                         TCase{"start refused", true, true, false}}) {
    SCOPED_TRACE(c.Name);
    engine->ITAParserFilter = c.WithParser ? parser : nullptr;
    parser->nowNextSets = c.Sets;
    parser->nowNextStarts = c.Starts;
    engine->RequestNowNext();
    EXPECT_FALSE(engine->NowNextTimer->Active());
  }
  EXPECT_TRUE(output->descriptions.empty());
}

TEST_F(ParserServices, NowNextInTheGuideModesComesFromTheGuideAtOnce) {
  // In modes 4 and 5 the event comes from the guide gatherer at once, with no parser call and no
  // timer.
  for (uint8_t mode : {4, 5}) {
    SCOPED_TRACE(mode);
    TAppModeScope appMode(mode);
    output->descriptions.clear();
    parser->calls.clear();
    TheEPGDataGatherer = nullptr;
    engine->RequestNowNext();
    EXPECT_TRUE(output->descriptions.empty()) << "no guide gatherer";

    TheEPGDataGatherer = std::make_unique<TEPGDataGatherer>();
    // The fixed local time of 23:40 lies inside the 23:00 event, which lasts two hours, so that
    // event counts as now.
    TheEPGDataGatherer->LocalNow = [] { return QDateTime(QDate(2026, 12, 31), QTime(23, 40)); };
    TheEPGDataGatherer->AddLine(102, "2026.12.31_23.00.00(02:00:00)@Other Service#Not this one.##");
    engine->RequestNowNext();
    EXPECT_TRUE(output->descriptions.empty()) << "the guide knows no event of the current service";

    TheEPGDataGatherer->AddLine(101, "2026.12.31_23.00.00(02:00:00)@Night Music#From the guide.##");
    engine->RequestNowNext();
    // A guide event's date is formatted in the locale's short format, unlike the parser's fixed
    // date string, so the expected text is built the same way.
    const std::string date = QLocale().toString(QDate(2026, 12, 31), QLocale::ShortFormat).toStdString();
    EXPECT_EQ(output->descriptions, std::vector<std::string>{date + "|23:00:00|02:00:00|Night Music|From the guide."});
    EXPECT_TRUE(parser->calls.empty()) << "the parser is not asked";
    EXPECT_FALSE(engine->NowNextTimer->Active());
    TheEPGDataGatherer = nullptr;
  }
}

// --- Subtitles. -------------------------------------------------------------------------

TEST_F(ParserServices, SubtitlesNeedTheParserAndASubtitlePid) {
  engine->ITAParserFilter = nullptr;
  EXPECT_FALSE(engine->SubtitleOn());
  EXPECT_FALSE(engine->SubtitleOff());
  EXPECT_TRUE(output->osd.empty());

  engine->ITAParserFilter = parser;
  // No subtitle PID: the OSD says so and the parser is never called.
  SetCurrentPids(0, 261);
  EXPECT_FALSE(engine->SubtitleOn());
  EXPECT_EQ(output->osd, std::vector<std::string>{"No Subtitle./1"});
  EXPECT_TRUE(parser->calls.empty());

  SetCurrentPids(262, 261);
  // A refused start gives no OSD text and leaves the subtitle timer off.
  parser->subtitlesStart = false;
  output->osd.clear();
  EXPECT_FALSE(engine->SubtitleOn());
  EXPECT_TRUE(output->osd.empty()) << "a failed start shows nothing";
  EXPECT_FALSE(engine->SubtitleTimer->Active());
}

TEST_F(ParserServices, SubtitlePagesAreDrawnAndHiddenAfterTenEmptyTicks) {
  // A video window is created first; the assertion checks that it exists before subtitles are
  // switched on.
  engine->CreateVideoWindow();
  ASSERT_NE(engine->VideoWindow, nullptr);
  ASSERT_TRUE(engine->SubtitleOn());
  EXPECT_EQ(parser->calls, (std::vector<std::string>{"SetSubtitleCallback 10744 262", "StartSubtitles"}));
  EXPECT_EQ(output->osd, std::vector<std::string>{"Subtitle on./1"});
  ASSERT_TRUE(engine->SubtitleTimer->Active());
  auto& timer = Manual(engine->SubtitleTimer);

  // A delivered page waits in the buffer until the next 500 ms tick takes it and draws it.
  Deliver(Page(0));
  EXPECT_TRUE(engine->SubtitlePageWaiting());
  timer.Advance(500);
  EXPECT_TRUE(engine->SubtitleShown);
  EXPECT_FALSE(engine->SubtitlePageWaiting()) << "the page is taken once";

  // Nine more ticks without a page keep it shown; the tenth empty tick, at 5000 ms after the page
  // was taken, hides it.
  timer.Advance(9 * 500);
  EXPECT_TRUE(engine->SubtitleShown) << "nine empty ticks keep the page";
  timer.Advance(500);
  EXPECT_FALSE(engine->SubtitleShown) << "the tenth hides it";

  // A newer page replaces one still waiting; a page arriving while one is drawn is dropped.
  Deliver(Page(0));
  // Page(2) replaces the Page(0) still waiting; Page(4) arrives while SubtitleBusy is set and is
  // dropped, so byte 144000 of the buffer reads 2.
  Deliver(Page(2));
  engine->SubtitleBusy = true;
  Deliver(Page(4));
  engine->SubtitleBusy = false;
  {
    // Takes the same lock the engine uses for the buffer, so the read does not race the handover.
    const std::lock_guard guard(engine->SubtitleLock);
    ASSERT_NE(engine->SubtitleBuffer, nullptr);
    EXPECT_EQ((*engine->SubtitleBuffer)[144000], 2);
  }
  timer.Advance(500);
  EXPECT_TRUE(engine->SubtitleShown);

  // This page is still waiting when subtitles are switched off; the stop discards it without
  // drawing it.
  Deliver(Page(0));
  EXPECT_TRUE(engine->SubtitleOff());
  EXPECT_EQ(parser->calls.back(), "StopSubtitles");
  EXPECT_FALSE(engine->SubtitleTimer->Active());
  EXPECT_FALSE(engine->SubtitleShown);
  EXPECT_FALSE(engine->SubtitlePageWaiting()) << "a page not shown before the stop stays unshown";
  EXPECT_EQ(output->osd.back(), "Subtitle off./1");
}

TEST_F(ParserServices, SubtitleStatusReachesTheLauncherOnlyInTheCentreModes) {
  TLauncherWindow launcher;
  // Modes 3 and 5 must send the launcher 3007 notices for on and off; mode 2 must send none.
  // Delivered pumps the message queues first.
  for (uint8_t mode : {2, 3, 5}) {
    SCOPED_TRACE(mode);
    TAppModeScope appMode(mode);
    launcher.notices.clear();
    ASSERT_TRUE(engine->SubtitleOn());
    ASSERT_TRUE(engine->SubtitleOff());
    const std::vector<std::string> expected =
        mode >= 3 ? std::vector<std::string>{"3007,1", "3007,0"} : std::vector<std::string>{};
    EXPECT_EQ(launcher.Delivered(), expected);
  }
}

// Pages and events arrive on the parser's thread while the timers take them.
TEST_F(ParserServices, HandOverBetweenTheParserThreadAndTheTimers) {
  engine->CreateVideoWindow();
  ASSERT_TRUE(engine->SubtitleOn());
  const auto page = Page(1);
  std::atomic<bool> stop{false};
  // The feeder calls the engine's callbacks directly in a tight loop, as the parser's thread
  // would, while the main loop drives both timers.
  std::thread feeder([&] {
    for (int i = 0; !stop; ++i) {
      engine->ParserSubtitleCallback(std::span<const uint8_t, kSubtitlePageSize>(page.data(), kSubtitlePageSize));
      engine->ParserNowNextCallback(Event(101, "Event", std::to_string(i).c_str()));
    }
  });
  size_t shown = 0;
  // The deadline is scaled for slower runs; the loop ends early once 50 descriptions were shown
  // and a subtitle is up.
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(5));
  while ((shown < 50 || !engine->SubtitleShown) && std::chrono::steady_clock::now() < end) {
    // Each shown event stops the now/next timer, so a new request is made whenever it is off.
    if (!engine->NowNextTimer->Active()) engine->RequestNowNext();
    Manual(engine->SubtitleTimer).Advance(500);
    Manual(engine->NowNextTimer).Advance(500);
    shown = output->descriptions.size();
  }
  stop = true;
  feeder.join();
  EXPECT_GE(shown, 50u);
  EXPECT_TRUE(engine->SubtitleShown);
  // The text differs from event to event, so only the fixed fields and the name are checked, on
  // every description.
  for (const auto& d : output->descriptions) EXPECT_EQ(d.rfind("12/31/26|23:00:00|02:00:00|Event|", 0), 0u) << d;
}

// --- Teletext output. -------------------------------------------------------------------

TEST_F(ParserServices, TeletextOutputStartsStopsAndCloses) {
  std::vector<std::string> events;
  engine->OnTeletextStarted = [&](TCaptureInfo& sender, int32_t frequency, int32_t pid) {
    EXPECT_EQ(&sender, engine.get());
    events.push_back("started " + std::to_string(frequency) + " " + std::to_string(pid));
  };
  engine->OnTeletextStopped = [&](TCaptureInfo&) { events.push_back("stopped"); };

  engine->ITAParserFilter = nullptr;
  // Without a parser, start, stop and close all fail.
  EXPECT_FALSE(engine->StartTeletext());
  EXPECT_FALSE(engine->StopTeletext());
  EXPECT_FALSE(engine->CloseTeletext());
  engine->ITAParserFilter = parser;

  // A teletext PID of 0 gives the "No Teletext." OSD text and fails before the parser is asked.
  SetCurrentPids(262, 0);
  EXPECT_FALSE(engine->StartTeletext());
  EXPECT_EQ(output->osd, std::vector<std::string>{"No Teletext./1"});

  SetCurrentPids(262, 261);
  // A refused output start returns false and raises no started event.
  parser->teletextStarts = false;
  EXPECT_FALSE(engine->StartTeletext());
  EXPECT_TRUE(events.empty()) << "a failed start raises nothing";

  parser->teletextStarts = true;
  parser->calls.clear();
  EXPECT_TRUE(engine->StartTeletext());
  EXPECT_TRUE(engine->StopTeletext());
  EXPECT_TRUE(engine->CloseTeletext());
  // Close stops the output a second time, but the expected events show only one stopped event, and
  // the OSD holds only the earlier message.
  EXPECT_EQ(parser->calls, (std::vector<std::string>{"SetTeletextService 10744 261", "StartTeletextOutput",
                                                     "StopTeletextOutput", "StopTeletextOutput"}));
  EXPECT_EQ(events, (std::vector<std::string>{"started 10744 261", "stopped"}));
  EXPECT_EQ(output->osd.size(), 1u);
}
