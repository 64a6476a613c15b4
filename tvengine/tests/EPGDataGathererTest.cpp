// The guide gatherer: events to guide lines, the per-service lists, the guide files, the
// notices to the launcher panel, the pause around tunes and the lock against the parser's
// thread. The parser filter is a stand-in with the real callback slot, or the real parser
// fed a generated stream.
#include "EPGDataGatherer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CallbackSlot.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "EngineLinks.h"
#include "EngineTestApplication.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "Timer.h"
#include "TransportStreamParser.h"

namespace {

using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;

// Zero-fills the fixed field, then copies at most N characters. A text as long as the field fills
// it with no zero after it.
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Text fields take the parser's forms: the date as month/day/two-digit year and times as HH:MM:SS.
// The expected lines in the tests read "12/13/26" as 2026.12.13.
TEPGEventRecord Event(uint16_t serviceId, std::string_view date, std::string_view start, std::string_view duration,
                      std::string_view title, std::string_view text = "") {
  TEPGEventRecord r{};
  r.ServiceId = serviceId;
  Put(r.EventDate, date);
  Put(r.StartTime, start);
  Put(r.Duration, duration);
  Put(r.EventName, title);
  Put(r.EventText, text);
  return r;
}

// Date and time without a zone give a QDateTime in local time.
QDateTime Local(int y, int m, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

TEST(GuideZone, WholeHoursWestOfUtcPlusTwelve) {
  // The index is 12 minus the offset in whole hours, with the hours truncated toward zero. +5:30
  // gives 12 - 5 = 7, -3:30 gives 12 + 3 = 15, and +14 h gives -2 with no clamping.
  const std::pair<int32_t, int32_t> cases[] = {{8 * 3600, 4},     {-5 * 3600, 17},   {5 * 3600 + 1800, 7},
                                               {3600, 11},         {0, 12},           {-(3 * 3600 + 1800), 15},
                                               {14 * 3600, -2},    {-12 * 3600, 24}};
  for (const auto& [offset, index] : cases) EXPECT_EQ(ZoneIndexOfOffset(offset), index) << offset;
}

TEST(GuideFileNames, SixDigitFrequencyAndFiveDigitService) {
  // The frequency is zero-padded to six digits and the service to five, joined by '_' with the
  // .epg suffix.
  EXPECT_EQ(GuideFileName(12188, 234), "012188_00234.epg");
  EXPECT_EQ(GuideFileName(618, 7), "000618_00007.epg");
  EXPECT_EQ(GuideFileName(0, 65535), "000000_65535.epg");
}

TEST(GuideLines, EventsBecomeLinesInLocalTime) {
  testsupport::TIsolatedEnvironment env;
  TEPGDataGatherer gatherer;
  // The gatherer reads this clock only when an event's date cannot be read.
  gatherer.LocalNow = [] { return Local(2027, 3, 5, 10, 0); };  // "today" for unreadable dates
  const std::string longTitle(255, 'T');
  struct TCase {
    const char* what;
    const char* zone;
    TEPGEventRecord event;
    std::string line;
  };
  // Event times are taken as UTC and shown in the zone set by TZ. Kolkata's +5:30 moves 20:15 to
  // 01:45 on the next day. In Berlin on 29 March, 00:30 UTC becomes 01:30, while 01:00 UTC, after
  // the switch to summer time, becomes 03:00. A line reads
  // date_time(duration)@title#description##, so an empty description leaves "###".
  const TCase cases[] = {
      {"the parser's event (MJD 0xEFCB)", "UTC", Event(234, "12/13/26", "20:15:00", "01:30:00", "News", "The day's news."),
       "2026.12.13_20.15.00(01:30:00)@News#The day's news.##"},
      {"UTC+1 in winter crosses midnight and the year", "Europe/Berlin", Event(1, "12/31/26", "23:30:00", "00:45:00", "Late"),
       "2027.01.01_00.30.00(00:45:00)@Late###"},
      {"UTC-5 goes back a day", "America/New_York", Event(1, "01/01/27", "00:30:00", "00:30:00", "Early", "x"),
       "2026.12.31_19.30.00(00:30:00)@Early#x##"},
      {"a leap day", "Europe/Helsinki", Event(1, "02/28/28", "23:00:00", "00:10:00", "Leap"),
       "2028.02.29_01.00.00(00:10:00)@Leap###"},
      {"a half-hour zone", "Asia/Kolkata", Event(1, "12/13/26", "20:15:00", "01:30:00", "News"),
       "2026.12.14_01.45.00(01:30:00)@News###"},
      {"a quarter-hour zone", "Asia/Kathmandu", Event(1, "12/13/26", "06:00:00", "00:30:00", "A"),
       "2026.12.13_11.45.00(00:30:00)@A###"},
      {"the last event before summer time", "Europe/Berlin", Event(1, "03/29/26", "00:30:00", "00:30:00", "A"),
       "2026.03.29_01.30.00(00:30:00)@A###"},
      {"the first event of summer time", "Europe/Berlin", Event(1, "03/29/26", "01:00:00", "00:30:00", "A"),
       "2026.03.29_03.00.00(00:30:00)@A###"},
      {"a summer date seen in winter", "Europe/Berlin", Event(1, "07/01/27", "18:00:00", "00:30:00", "A"),
       "2027.07.01_20.00.00(00:30:00)@A###"},
      {"back to winter time", "Europe/Berlin", Event(1, "10/25/26", "01:30:00", "00:30:00", "A"),
       "2026.10.25_02.30.00(00:30:00)@A###"},
      {"a 25-hour event prints no duration", "UTC", Event(1, "12/13/26", "06:00:00", "25:00:00", "Marathon"),
       "2026.12.13_06.00.00(00:00:00)@Marathon###"},
      {"an unreadable duration prints none", "UTC", Event(1, "12/13/26", "06:00:00", "1h", "A"),
       "2026.12.13_06.00.00(00:00:00)@A###"},
      {"minutes beyond 59 in a duration", "UTC", Event(1, "12/13/26", "06:00:00", "00:75:00", "A"),
       "2026.12.13_06.00.00(00:00:00)@A###"},
      {"no date: today", "UTC", Event(1, "", "06:00:00", "00:10:00", "A"), "2027.03.05_06.00.00(00:10:00)@A###"},
      {"an impossible date: today", "UTC", Event(1, "02/30/26", "06:00:00", "00:10:00", "A"),
       "2027.03.05_06.00.00(00:10:00)@A###"},
      {"a '#' in the title stays", "UTC", Event(1, "12/13/26", "07:00:00", "00:30:00", "News #1", "Hash."),
       "2026.12.13_07.00.00(00:30:00)@News #1#Hash.##"},
      {"texts end at their fields", "UTC", Event(1, "12/13/26", "07:00:00", "00:30:00", longTitle, "D"),
       "2026.12.13_07.00.00(00:30:00)@" + longTitle + "#D##"},
  };
  // Each case sets TZ before formatting, so the zone is read at every call. After the table, a
  // start that cannot be read, including 24:00:00 and minute 60, yields an empty line.
  for (const auto& c : cases) {
    env.Set("TZ", c.zone);  // the zone changes while the gatherer runs
    EXPECT_EQ(gatherer.FormatEvent(c.event), c.line) << c.what << " (" << c.zone << ")";
  }
  // A start that cannot be read (undefined, out of range) drops the event.
  for (const char* start : {"", "--:--:--", "24:00:00", "12:60:00", "1"})
    EXPECT_EQ(gatherer.FormatEvent(Event(1, "12/13/26", start, "00:10:00", "A")), "") << start;
}

TEST(GuideLines, AccessorsReadThePositions) {
  const std::string line = "2026.12.13_20.15.00(01:30:00)@News#The day's news.##";
  // Dates read back as day counts from 1899-12-30, while times and durations come back as
  // fractions of a day. 20:15 is 72900/86400, and the end time is start plus duration, 21:45.
  const double day = QDate(2026, 12, 13).toJulianDay() - QDate(1899, 12, 30).toJulianDay();
  EXPECT_EQ(TEPGDataGatherer::LineDate(line), day);
  EXPECT_DOUBLE_EQ(TEPGDataGatherer::LineStartTime(line), (20 * 3600 + 15 * 60) / 86400.0);
  EXPECT_DOUBLE_EQ(TEPGDataGatherer::LineDuration(line), 5400 / 86400.0);
  EXPECT_DOUBLE_EQ(TEPGDataGatherer::LineEndTime(line), (21 * 3600 + 45 * 60) / 86400.0);
  EXPECT_EQ(TEPGDataGatherer::LineTitle(line), "News");
  EXPECT_EQ(TEPGDataGatherer::LineDescription(line), "The day's news.");

  struct TCase {
    std::string line, title, description;
  };
  // The title runs up to the first '#' after '@', and the description runs from there to the
  // trailing "##". A line with no '@' text, or an empty line, gives empty strings.
  const TCase texts[] = {
      {"2026.12.13_07.00.00(00:30:00)@News #1#Hash.##", "News ", "1#Hash."},  // not escaped: the split moves
      {"2026.12.13_07.00.00(00:30:00)@Title###", "Title", ""},
      {"2026.12.13_07.00.00(00:30:00)@No hash", "No hash", ""},
      {"2026.12.13_07.00.00(00:30:00)", "", ""},
      {"", "", ""},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(TEPGDataGatherer::LineTitle(c.line), c.title) << c.line;
    EXPECT_EQ(TEPGDataGatherer::LineDescription(c.line), c.description) << c.line;
  }
  // Text that is not a date, month 13 and 30 February all read as 0.0.
  for (const char* bad : {"", "garbage", "2026.13.01_00.00.00(00:00:00)@x", "2026.02.30_00.00.00(00:00:00)@x"})
    EXPECT_EQ(TEPGDataGatherer::LineDate(bad), 0.0) << bad;
  EXPECT_EQ(TEPGDataGatherer::LineStartTime("garbage"), 0.0);
}

TEST(GuideLines, FileTextIsReadBackWhateverTheLineEnds) {
  // CR LF, LF and lone CR all end lines, and empty lines are dropped. Lines are sorted regardless
  // of letter case, and "B" is dropped as a repeat of "b". The written text ends every line, the
  // last included, with CR LF.
  const TGuideLines lines = TEPGDataGatherer::ParseGuideFile("b\r\nA\nc\rB\r\n\r\nd");
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), (std::vector<std::string>{"A", "b", "c", "d"}));
  EXPECT_EQ(TEPGDataGatherer::GuideFileText(lines), "A\r\nb\r\nc\r\nd\r\n");
}

// The parser filter: the real callback slot, calls recorded on the user-interface thread.
class TFakeParser : public ITAParserFilter {
 public:
  // Only the guide calls have behaviour; the others just report success.
  bool GetServiceTable(TTablesCompleteHook, const uint8_t*&) override { return false; }
  // Stores the callback in the slot unless RefuseCallback is set.
  bool SetEPGCallback(TEPGEventCallback callback) override {
    Log("SetEPGCallback");
    if (RefuseCallback) return false;
    slot_.Set(std::move(callback));
    return true;
  }
  bool StartEPG() override {
    Log("StartEPG");
    // Start fails when refused or when the slot cannot start; only a started slot passes
    // deliveries on.
    return !RefuseStart && slot_.Start();
  }
  bool StopEPG() override {
    Log("StopEPG");
    // A refused stop leaves the slot delivering.
    if (RefuseStop) return false;
    slot_.Stop();
    return true;
  }
  bool SetTableParsing(int32_t) override { return true; }
  bool SetScanMode(int32_t) override { return true; }
  bool StartDump(std::string_view, int32_t&) override { return true; }
  bool PauseDump(int32_t) override { return true; }
  bool StopDump() override { return true; }
  bool SetTeletextService(int32_t, int32_t) override { return true; }
  bool StartTeletextOutput() override { return true; }
  bool StopTeletextOutput() override { return true; }
  bool SetNowNextCallback(TEPGEventCallback) override { return true; }
  bool StartNowNext() override { return true; }
  bool StopNowNext() override { return true; }
  bool SetSubtitleCallback(TSubtitleCallback, int32_t, int32_t) override { return true; }
  bool StartSubtitles() override { return true; }
  bool StopSubtitles() override { return true; }

  // The parser's thread: delivered only while started.
  void Deliver(const TEPGEventRecord& event) { slot_.Invoke(event); }
  // When Recording is off, calls are not logged and Calls is left unchanged.
  void Log(std::string call) {
    if (Recording) Calls.push_back(std::move(call));
  }

  bool RefuseCallback = false;
  bool RefuseStart = false;
  bool RefuseStop = false;
  // Atomic because it is switched while another thread is delivering events.
  std::atomic<bool> Recording{true};
  std::vector<std::string> Calls;

 private:
  TCallbackSlot<TEPGEventCallback> slot_;
};

// One message received by the panel window; the defaulted == lets whole vectors of notices be
// compared.
struct TNotice {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TNotice&) const = default;
};

TChannelRecord Channel(const char* name, int32_t frequency, int32_t serviceId) {
  TChannelRecord r;
  r.Name = name;
  r.Frequency = frequency;
  r.ServiceId = serviceId;
  r.VideoPid = 100;
  return r;
}

class GuideGatherer : public ::testing::Test {
 protected:
  // TZ is UTC, so guide lines keep the event times. Manual timers replace the real ones and are
  // restored in TearDown. Two channels share transponder 12188 (services 234 and 235) and a third
  // sits on 11778 (service 301). ZoneIndex 12 matches offset 0, and the gatherer's clock reads the
  // fixture's `now`, which tests move.
  void SetUp() override {
    env.Set("TZ", "UTC");
    EngineTestApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    savedTimerFactory_ = TCaptureInfo::TimerFactory;
    TCaptureInfo::TimerFactory = [] { return std::make_unique<platform::TManualTimer>(); };
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheChannelInfo->AddChannel(Channel("One", 12188, 234), false, false);
    TheChannelInfo->AddChannel(Channel("Two", 12188, 235), false, false);
    TheChannelInfo->AddChannel(Channel("Three", 11778, 301), false, false);
    SetTheDVBSInfo(std::make_unique<TDVBSInfo>(nullptr));
    parser = std::make_shared<TFakeParser>();
    TheDVBSInfo->ITAParserFilter = parser;
    // The gatherer unit is created only after the parser and channel list exist.
    InitializeEPGDataGathererUnit();
    gatherer = TheEPGDataGatherer.get();
    gatherer->ZoneIndex = 12;
    gatherer->LocalNow = [this] { return now; };
    // File() appends names directly to this path, so it ends with a separator. The last test
    // strips that final character to get the folder itself.
    folder = env.DataHome() + "/" + kGuideFolderName;
  }
  void TearDown() override {
    // Teardown runs in reverse: the gatherer is finalised before the parser holder and the channel
    // list go.
    FinalizeEPGDataGathererUnit();
    SetTheDVBSInfo(nullptr);
    TheChannelInfo.reset();
    TCaptureInfo::TimerFactory = savedTimerFactory_;
    QLocale::setDefault(QLocale::c());
  }

  std::vector<TNotice> Drain() {
    // Pumps the message queue repeatedly so posted notices reach the panel, then hands back and
    // clears what arrived.
    for (int i = 0; i < 20; ++i) platform::ProcessMessages();
    return std::exchange(received, {});
  }
  std::string File(int32_t frequency, int32_t service) const {
    std::string text;
    // A missing file leaves the text empty.
    platform::ReadWholeFile(folder + GuideFileName(frequency, service), text);
    return text;
  }
  std::vector<std::string> Lines(int32_t service) const {
    const TGuideLines lines = gatherer->ServiceLines(service);
    return {lines.begin(), lines.end()};
  }
  // The n-th of a series of ten-minute events of 14 December.
  static TEPGEventRecord Numbered(uint16_t service, int n) {
    // n / 6 is the hour and n % 6 * 10 the minutes: n = 13 starts at 02:10:00, and 144 events fill
    // the day.
    char start[16];
    std::snprintf(start, sizeof start, "%02d:%02d:00", n / 6, n % 6 * 10);
    return Event(service, "12/14/26", start, "00:10:00", "Show " + std::to_string(n));
  }

  testsupport::TIsolatedEnvironment env;
  QDateTime now = Local(2026, 12, 13, 21, 0);
  std::shared_ptr<TFakeParser> parser;
  TEPGDataGatherer* gatherer = nullptr;
  std::string folder;
  std::vector<TNotice> received;
  std::unique_ptr<platform::TWindowHandle> panel = std::make_unique<platform::TWindowHandle>(
      kLauncherWindowClass, [this](UINT m, WPARAM w, LPARAM l) -> platform::LRESULT {
        received.push_back({m, w, l});
        return 0;
      });

 private:
  std::function<std::unique_ptr<platform::ITimer>()> savedTimerFactory_;
};

// Starting needs both the callback and the start to succeed. A refused stop keeps gathering on,
// and without a parser or DVBS info both calls fail. After a good start the transponder key is
// 12188, that of service 234's channel.
TEST_F(GuideGatherer, StartsAndStopsOnlyWhenTheParserAgrees) {
  parser->RefuseCallback = true;
  EXPECT_FALSE(gatherer->StartGathering());
  parser->RefuseCallback = false;
  parser->RefuseStart = true;
  EXPECT_FALSE(gatherer->StartGathering());
  EXPECT_FALSE(gatherer->IsGathering());
  parser->RefuseStart = false;
  parser->Calls.clear();
  ASSERT_TRUE(gatherer->StartGathering());
  EXPECT_TRUE(gatherer->IsGathering());
  EXPECT_EQ(parser->Calls, (std::vector<std::string>{"SetEPGCallback", "StartEPG"}));
  EXPECT_EQ(gatherer->GetTransponderKey(), 12188);

  parser->RefuseStop = true;
  EXPECT_FALSE(gatherer->StopGathering());
  EXPECT_TRUE(gatherer->IsGathering());
  parser->RefuseStop = false;
  EXPECT_TRUE(gatherer->StopGathering());
  EXPECT_FALSE(gatherer->IsGathering());
  parser->Deliver(Numbered(234, 1));  // delivery has stopped
  EXPECT_TRUE(Lines(234).empty());

  TheDVBSInfo->ITAParserFilter = nullptr;
  EXPECT_FALSE(gatherer->StartGathering());
  EXPECT_FALSE(gatherer->StopGathering());
  SetTheDVBSInfo(nullptr);
  EXPECT_FALSE(gatherer->StartGathering());
}

TEST_F(GuideGatherer, ListsAreSortedPerServiceWithoutDuplicates) {
  ASSERT_TRUE(gatherer->StartGathering());
  const TEPGEventRecord late = Event(234, "12/13/26", "22:00:00", "01:00:00", "Film", "A film.");
  const TEPGEventRecord early = Event(234, "12/13/26", "20:15:00", "01:30:00", "News", "The news.");
  const TEPGEventRecord other = Event(235, "12/13/26", "21:00:00", "00:30:00", "Talk");
  // Sections repeat: the same events come again, one with its title in other letter case.
  for (int pass = 0; pass < 3; ++pass) {
    // Three passes, plus a copy that differs only in letter case, still leave one line per event.
    // Each service's list is sorted by start time.
    parser->Deliver(late);
    parser->Deliver(other);
    parser->Deliver(early);
  }
  parser->Deliver(Event(234, "12/13/26", "22:00:00", "01:00:00", "FILM", "A FILM."));
  parser->Deliver(Event(234, "12/14/26", "00:00:00", "00:05:00", "Midnight"));
  EXPECT_EQ(Lines(234), (std::vector<std::string>{"2026.12.13_20.15.00(01:30:00)@News#The news.##",
                                                   "2026.12.13_22.00.00(01:00:00)@Film#A film.##",
                                                   "2026.12.14_00.00.00(00:05:00)@Midnight###"}));
  EXPECT_EQ(Lines(235), (std::vector<std::string>{"2026.12.13_21.00.00(00:30:00)@Talk###"}));

  // The files: one per service, named by transponder and service, lines ended by CR LF.
  ASSERT_TRUE(gatherer->SaveAll());
  EXPECT_EQ(File(12188, 234),
            "2026.12.13_20.15.00(01:30:00)@News#The news.##\r\n2026.12.13_22.00.00(01:00:00)@Film#A film.##\r\n"
            "2026.12.14_00.00.00(00:05:00)@Midnight###\r\n");
  EXPECT_EQ(File(12188, 235), "2026.12.13_21.00.00(00:30:00)@Talk###\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

TEST_F(GuideGatherer, EveryTenthLineOfTheCurrentServiceSavesAndNotifies) {
  ASSERT_TRUE(gatherer->StartGathering());
  // Notices on: MsgEPGSaved carries transponder 12188 as wParam and service 234 as lParam.
  // HandlePanelMessage(0, 0) acknowledges a notice.
  gatherer->HandlePanelMessage(1, 0);  // notices on: the lists are saved and announced at once
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 12188, 234}}));
  gatherer->HandlePanelMessage(0, 0);

  // Nine lines of the current service and twenty of another one stay below the save point, and
  // nothing is written.
  for (int n = 0; n < 9; ++n) parser->Deliver(Numbered(234, n));
  for (int n = 0; n < 20; ++n) parser->Deliver(Numbered(235, n));  // other services never notify
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
  EXPECT_FALSE(platform::FileExists(folder + GuideFileName(12188, 234)));

  parser->Deliver(Numbered(234, 9));
  // The tenth line of service 234 saves every list and sends one notice.
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 12188, 234}}));
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 10u);
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 235)).size(), 20u);  // every list is written

  // Unacknowledged: the twentieth line only marks the save as due.
  for (int n = 10; n < 20; ++n) parser->Deliver(Numbered(234, n));
  // While the last notice is unacknowledged, ten more lines neither write nor notify.
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 10u);

  // After the panel has read the files, the next line of the current service saves.
  gatherer->HandlePanelMessage(0, 0);
  // After acknowledgement, a line of another service still does nothing, but the next line of 234
  // saves all 21 lines.
  parser->Deliver(Numbered(235, 30));
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
  parser->Deliver(Numbered(234, 20));
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 12188, 234}}));
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 21u);

  // Notices off.
  gatherer->HandlePanelMessage(0, 0);
  // (0, 1) turns notices off, so even nineteen more lines of 234 send nothing.
  gatherer->HandlePanelMessage(0, 1);
  for (int n = 21; n < 40; ++n) parser->Deliver(Numbered(234, n));
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
  gatherer->HandlePanelMessage(2, 0);  // other pairs do nothing
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
}

TEST_F(GuideGatherer, ANewTransponderWritesTheOldFilesAndLoadsTheNewOnesPurged) {
  using testsupport::WriteFile;
  // `now` is 21:00 on the 13th. Loading drops lines that have ended by then: the one ending 00:30
  // on the 13th, the one ending 20:00 and the one ending exactly at 21:00. "Running" (20:30 to
  // 21:30) is kept, as is tomorrow's line.
  WriteFile(folder + "011778_00301.epg",
            "2026.12.12_23.30.00(01:00:00)@Across midnight###\r\n"  // yesterday: gone
            "2026.12.13_19.00.00(01:00:00)@Ended###\r\n"
            "2026.12.13_20.00.00(01:00:00)@Ends now###\r\n"
            "2026.12.13_20.30.00(01:00:00)@Running###\r\n"
            "2026.12.13_20.30.00(01:00:00)@RUNNING###\r\n"  // a duplicate is skipped, the rest read
            "garbage\r\n"
            "2026.12.14_06.00.00(00:30:00)@Tomorrow###\r\n");
  // The upper-case extension is read. A non-numeric service, a folder with the .epg name and
  // another transponder's file are skipped.
  WriteFile(folder + "011778_00302.EPG", "2026.12.14_07.00.00(00:30:00)@Other###\r\n");
  WriteFile(folder + "011778_0030x.epg", "2026.12.14_07.00.00(00:30:00)@Not ours###\r\n");
  WriteFile(folder + "011778_00303.epg/inside", "");
  WriteFile(folder + "001778_00301.epg", "2026.12.14_07.00.00(00:30:00)@Other transponder###\r\n");

  ASSERT_TRUE(gatherer->StartGathering());
  gatherer->HandlePanelMessage(1, 0);
  Drain();
  parser->Deliver(Event(234, "12/13/26", "22:00:00", "01:00:00", "Film"));

  // Retuning within the transponder only announces again.
  TheChannelInfo->Select(2);
  // Service 235 is on the same transponder, so the parser is not touched; only a notice for 235
  // goes out and 234's list stays.
  parser->Calls.clear();
  ASSERT_TRUE(gatherer->SyncWithCurrentChannel());
  EXPECT_EQ(parser->Calls, std::vector<std::string>{});
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 12188, 235}}));
  EXPECT_EQ(Lines(234).size(), 1u);

  // A channel on 11778 stops and restarts delivery. The old lists are written to their 12188 files
  // and the purged 11778 files are loaded in their place.
  TheChannelInfo->Select(3);
  ASSERT_TRUE(gatherer->SyncWithCurrentChannel());
  EXPECT_EQ(parser->Calls, (std::vector<std::string>{"StopEPG", "SetEPGCallback", "StartEPG"}));
  EXPECT_TRUE(gatherer->IsGathering());
  EXPECT_EQ(gatherer->GetTransponderKey(), 11778);
  EXPECT_EQ(File(12188, 234), "2026.12.13_22.00.00(01:00:00)@Film###\r\n");
  EXPECT_EQ(Lines(301), (std::vector<std::string>{"2026.12.13_20.30.00(01:00:00)@Running###",
                                                  "2026.12.14_06.00.00(00:30:00)@Tomorrow###"}));
  EXPECT_EQ(Lines(302), (std::vector<std::string>{"2026.12.14_07.00.00(00:30:00)@Other###"}));
  EXPECT_EQ(gatherer->ServiceCount(), 2u);
  EXPECT_TRUE(Lines(234).empty());
  // Once from the restart's own synchronisation, once from this one.
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 11778, 301}, {MsgEPGSaved, 11778, 301}}));
}

TEST_F(GuideGatherer, TunesThroughTheChannelDatabasePauseGathering) {
  // Tunes are logged into the parser's call log, so their order relative to the guide calls can be
  // checked.
  struct TLinks : TEngineLinks {
    explicit TLinks(TFakeParser& p) : parser(p) {}
    bool ChangeChannel(const TChannelRecord& record) override {
      parser.Log("tune " + std::to_string(record.Frequency));
      return true;
    }
    TFakeParser& parser;
  } links(*parser);
  TheChannelInfo->SetTuning(&links);

  TheChannelInfo->Select(3);  // not gathering: no pause
  EXPECT_EQ(parser->Calls, (std::vector<std::string>{"tune 11778"}));
  ASSERT_TRUE(gatherer->StartGathering());
  parser->Calls.clear();
  TheChannelInfo->Select(1);
  // While gathering, a channel change through the database stops delivery before the tune and
  // restarts it afterwards.
  EXPECT_EQ(parser->Calls, (std::vector<std::string>{"StopEPG", "tune 12188", "SetEPGCallback", "StartEPG"}));
  EXPECT_EQ(gatherer->GetTransponderKey(), 12188);

  // The engine's live view reaches the gatherer through its hooks.
  ASSERT_TRUE(EngineHooks.GuideGathererExists && EngineHooks.GuideGathererExists());
  EXPECT_TRUE(EngineHooks.StopGuideGathering());
  EXPECT_FALSE(gatherer->IsGathering());
  EXPECT_TRUE(EngineHooks.StartGuideGathering());
  EXPECT_TRUE(gatherer->IsGathering());
  TheChannelInfo->SetTuning(nullptr);
}

TEST_F(GuideGatherer, TheCurrentEventIsTheOneRunningNowToday) {
  ASSERT_TRUE(gatherer->StartGathering());
  // At 21:00 on the 13th, only News (20:15 to 21:45) on the current service 234 is running.
  // Service 235's longer event is not considered.
  parser->Deliver(Event(234, "12/13/26", "19:00:00", "01:00:00", "Before"));
  parser->Deliver(Event(234, "12/13/26", "20:15:00", "01:30:00", "News", "The news."));
  parser->Deliver(Event(234, "12/13/26", "23:30:00", "02:00:00", "Across midnight"));
  parser->Deliver(Event(235, "12/13/26", "20:00:00", "03:00:00", "Other service"));
  parser->Calls.clear();

  std::string date, start, duration, title, description;
  ASSERT_TRUE(gatherer->GetCurrentEvent(date, start, duration, title, description));
  // The date is formatted in the locale's short form, which SetUp fixed to English (United
  // Kingdom).
  EXPECT_EQ(date, QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat).toStdString());
  EXPECT_EQ(start, "20:15:00");
  EXPECT_EQ(duration, "01:30:00");
  EXPECT_EQ(title, "News");
  EXPECT_EQ(description, "The news.");
  // Delivery pauses while the lists are read.
  EXPECT_EQ(parser->Calls, (std::vector<std::string>{"StopEPG", "SetEPGCallback", "StartEPG"}));
  EXPECT_TRUE(gatherer->IsGathering());

  // After midnight the event that began yesterday is not found; nothing runs now.
  now = Local(2026, 12, 14, 0, 30);
  EXPECT_FALSE(gatherer->GetCurrentEvent(date, start, duration, title, description));
  EXPECT_EQ(date + start + duration + title + description, "");

  // If delivery cannot be paused, the lookup fails.
  parser->RefuseStop = true;
  now = Local(2026, 12, 13, 21, 0);
  EXPECT_FALSE(gatherer->GetCurrentEvent(date, start, duration, title, description));
}

TEST_F(GuideGatherer, TheListsStayWholeWhileTheParserThreadAddsEvents) {
  ASSERT_TRUE(gatherer->StartGathering());
  gatherer->HandlePanelMessage(1, 0);
  parser->Recording = false;  // the call log is the test thread's alone
  std::atomic<bool> done{false};
  std::atomic<int> passes{0};
  // The feeder repeats at least four rounds and keeps going until the reader has made 200 passes.
  std::thread feeder([&] {
    // Repeated sections: the same events again and again until the reader has run a while.
    for (int round = 0; round < 4 || passes < 200; ++round)
      for (int n = 0; n < 144; ++n) {
        parser->Deliver(Numbered(234, n));
        parser->Deliver(Numbered(235, n));
      }
    done = true;
  });
  std::string date, start, duration, title, description;
  // The reader thread's calls all touch the lists while the feeder adds to them, and every copy
  // taken must stay sorted.
  for (; !done; ++passes) {
    gatherer->GetCurrentEvent(date, start, duration, title, description);
    gatherer->SaveAll();
    const TGuideLines copy = gatherer->ServiceLines(234);
    EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end(), TGuideLineLess()));
    gatherer->HandlePanelMessage(0, 0);
    platform::ProcessMessages();
  }
  feeder.join();
  ASSERT_TRUE(gatherer->SaveAll());
  // After the final save the file matches the list, and the repeats leave at most the 144 distinct
  // lines.
  EXPECT_EQ(File(12188, 234), TEPGDataGatherer::GuideFileText(gatherer->ServiceLines(234)));
  EXPECT_LE(Lines(234).size(), 144u);
  EXPECT_FALSE(Lines(234).empty());
}

TEST_F(GuideGatherer, RepeatedEventsStillMakeTheSaveThatFellDueMeanwhile) {
  ASSERT_TRUE(gatherer->StartGathering());
  gatherer->HandlePanelMessage(1, 0);
  // Notices on: one immediate notice, which is then acknowledged.
  EXPECT_EQ(Drain().size(), 1u);
  gatherer->HandlePanelMessage(0, 0);
  for (int n = 0; n < 10; ++n) parser->Deliver(Numbered(234, n));  // saves and announces
  EXPECT_EQ(Drain().size(), 1u);
  for (int n = 10; n < 20; ++n) parser->Deliver(Numbered(234, n));  // unacknowledged: the save is due
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
  gatherer->HandlePanelMessage(0, 0);

  // From now on the transponder only repeats what is held already.
  parser->Deliver(Numbered(234, 3));
  // A repeated event adds no line, yet the save due since the twentieth line happens now and
  // writes all 20.
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgEPGSaved, 12188, 234}}));
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 20u);

  // A repeat with nothing due saves nothing.
  gatherer->HandlePanelMessage(0, 0);
  // After acknowledgement, a repeat with no save due writes and notifies nothing.
  parser->Deliver(Numbered(234, 4));
  EXPECT_EQ(Drain(), std::vector<TNotice>{});
}

TEST_F(GuideGatherer, AShutDownAfterLiveViewKeepsWhatWasGathered) {
  // Live view in the centre mode: gathering without the panel asking for notices, so
  // nothing has been saved when the program ends.
  ASSERT_TRUE(EngineHooks.StartGuideGathering());
  // No notices were asked for, so twelve lines of 234 are held but not yet written.
  for (int n = 0; n < 12; ++n) parser->Deliver(Numbered(234, n));
  parser->Deliver(Numbered(235, 0));
  EXPECT_FALSE(platform::FileExists(folder + GuideFileName(12188, 234)));
  // The shut-down stops live view, which stops gathering, then frees the units.
  ASSERT_TRUE(EngineHooks.StopGuideGathering());
  // Finalising the unit writes what was gathered, 12 lines for 234 and 1 for 235.
  FinalizeEPGDataGathererUnit();
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 12u);
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 235)).size(), 1u);
}

TEST_F(GuideGatherer, ASaveWritesOnlyTheListsThatChanged) {
  using testsupport::WriteFile;
  // The inode before and after a save is the test's sign of whether a file was rewritten; a
  // missing file gives 0.
  const auto inode = [&](int32_t service) {
    struct stat st {};
    return ::stat((folder + GuideFileName(12188, service)).c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  // A stored file that is already as the list will be, one that loading purges, and one
  // with other line ends.
  WriteFile(folder + "012188_00301.epg", "2026.12.14_10.00.00(01:00:00)@Kept###\r\n");
  // The file for 302 loses its ended line on loading, so it differs from the list and is
  // rewritten. The file for 303 is rewritten with CR LF.
  WriteFile(folder + "012188_00302.epg", "2026.12.12_10.00.00(01:00:00)@Ended###\r\n2026.12.14_10.00.00(01:00:00)@B###\r\n");
  WriteFile(folder + "012188_00303.epg", "2026.12.14_10.00.00(01:00:00)@C###\n");
  const ino_t kept = inode(301);
  ASSERT_TRUE(gatherer->StartGathering());
  for (int n = 0; n < 5; ++n) parser->Deliver(Numbered(235, n));
  ASSERT_TRUE(gatherer->SaveAll());
  EXPECT_EQ(inode(301), kept) << "an unchanged list is not written again";
  EXPECT_EQ(File(12188, 302), "2026.12.14_10.00.00(01:00:00)@B###\r\n");
  EXPECT_EQ(File(12188, 303), "2026.12.14_10.00.00(01:00:00)@C###\r\n");

  const ino_t other = inode(235);
  const ino_t purged = inode(302);
  // Only 234's list changed, so the second save leaves the files for 235, 301 and 302 alone.
  parser->Deliver(Numbered(234, 0));
  parser->Deliver(Numbered(235, 0));  // a repeat
  ASSERT_TRUE(gatherer->SaveAll());
  EXPECT_EQ(inode(235), other);
  EXPECT_EQ(inode(302), purged);
  EXPECT_EQ(inode(301), kept);
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 1u);

  // Whatever was saved when, the files hold every list as a full save would write it.
  for (const int32_t service : {234, 235, 301, 302, 303})
    EXPECT_EQ(File(12188, service), TEPGDataGatherer::GuideFileText(gatherer->ServiceLines(service))) << service;

  // A save that fails leaves the unwritten lists for the next one.
  parser->Deliver(Numbered(234, 1));
  // The folder path without its trailing separator. A plain file in its place makes writing fail,
  // yet SaveAll returns true. Once that file is removed, the next save still writes the held line,
  // making two.
  const std::string folderPath = folder.substr(0, folder.size() - 1);
  std::filesystem::remove_all(folderPath);
  WriteFile(folderPath, "");  // a file where the folder belongs
  ASSERT_TRUE(gatherer->SaveAll());
  std::filesystem::remove(folderPath);
  ASSERT_TRUE(gatherer->SaveAll());
  EXPECT_EQ(TEPGDataGatherer::ParseGuideFile(File(12188, 234)).size(), 2u);
}

// The generated stream A1 through the parser into the gatherer; its clock is 2026-12-31
// 23:40 UTC.
TEST_F(GuideGatherer, GuideOfTheGeneratedStream) {
  // The test is skipped if the stream file is absent. The added channel becomes the fourth and is
  // selected before the real parser takes over.
  const std::string path = platform::ProgramFolder() + "streams/A1_10744H.ts";
  std::string stream;
  if (!platform::ReadWholeFile(path, stream)) GTEST_SKIP() << "no generated stream " << path;
  TheChannelInfo->AddChannel(Channel("Alpha One", 10744, 101), false, false);
  TheChannelInfo->Select(4);
  auto real = std::make_shared<TTransportStreamParser>(env.DataHome());
  TheDVBSInfo->ITAParserFilter = real;
  // 00:40 local in Berlin (UTC+1) falls inside the gala, which runs 00:00 to 02:00 local.
  now = Local(2027, 1, 1, 0, 40);  // UTC+1
  env.Set("TZ", "Europe/Berlin");
  ASSERT_TRUE(gatherer->StartGathering());
  real->Receive(std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
  ASSERT_TRUE(gatherer->StopGathering());

  const std::vector<std::string> lines = Lines(101);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("2027.01.01_00.00.00(02:00:00)@New Year Gala#Live from the square, across midnight into the new "
                  "year.##"));
  EXPECT_TRUE(has("2027.01.01_02.00.00(00:30:00)@News #1 Special#A title with a hash sign.##"));
  // No neighbouring pair may be out of order or equal, so the list is strictly ascending.
  EXPECT_TRUE(std::adjacent_find(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
                return !TGuideLineLess()(a, b);
              }) == lines.end());
  for (const std::string& line : Lines(102)) EXPECT_EQ(line.find("To Be Announced"), std::string::npos);

  std::string date, start, duration, title, description;
  ASSERT_TRUE(gatherer->GetCurrentEvent(date, start, duration, title, description));
  EXPECT_EQ(title, "New Year Gala");
  ASSERT_TRUE(gatherer->SaveAll());
  EXPECT_EQ(File(10744, 101), TEPGDataGatherer::GuideFileText(gatherer->ServiceLines(101)));
}

}  // namespace
