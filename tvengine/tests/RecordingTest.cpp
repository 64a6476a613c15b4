// Recording without the media: file names, the recording timer's stop rules and figures,
// the free-space refusal, and the job that the recording agent hands over in "Relay.rec".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "CaptureFileName.h"
#include "CaptureRecording.h"
#include "DataFolder.h"
#include "EngineTestSupport.h"
#include "LiveGraphTestSupport.h"
#include "LauncherLink.h"
#include "LocalTime.h"
#include "Messaging.h"
#include "OEMInfo.h"
#include "ScheduleRecord.h"
#include "WarningInfo.h"

namespace {

using namespace enginetest;

// --- File names. ------------------------------------------------------------------------

struct TNameCase {
  // Each case's Title names its test through the lambda at the end of the instantiation, so every
  // Title must be unique and usable in a test name.
  const char* Title;
  // When nullopt, there is no current channel. The EmptyName and EmptyList cases show it gives the
  // same file name as an empty channel name: a leading underscore before the device prefix.
  std::optional<std::string> Channel;
  // False builds channel, device prefix and time stamp, and numbers the name when it is taken.
  // True builds channel, underscore and Name. Name's folder is kept when it has one; otherwise
  // RecordFolder is used.
  bool UseGivenName;
  const char* Name;
  // Audio picks ".mpa" over ".mpg", but TransportStream's ".ts" wins over both, as the
  // TransportStreamWinsOverAudio case shows.
  bool Audio;
  bool TransportStream;
  // The paths that Exists reports as present, used to drive the "_1", "_2" numbering of automatic
  // names.
  std::set<std::string> Taken;
  const char* Expected;
};

// Fixes every input of the name, so each expected string is exact. The clock fields give the stamp
// that kStamp spells out.
TCaptureNameContext Context(const TNameCase& c) {
  TCaptureNameContext context;
  context.DevicePrefix = "DVBS_";
  context.RecordFolder = "/rec/";
  context.TransportStream = c.TransportStream;
  context.ChannelName = c.Channel;
  context.Year = 2007, context.Month = 3, context.Day = 15, context.Hour = 20, context.Minute = 30, context.Second = 5;
  // The lambda captures a copy of Taken, so the returned context stays usable without the case it
  // came from.
  context.Exists = [taken = c.Taken](const std::string& path) { return taken.count(path) != 0; };
  return context;
}

class CaptureFileNames : public ::testing::TestWithParam<TNameCase> {};

TEST_P(CaptureFileNames, FollowTheNamingRules) {
  const TNameCase& c = GetParam();
  // The overload taking a context reads no global state. This is what lets these cases run without
  // an engine.
  EXPECT_EQ(BuildCaptureFileName(Context(c), c.UseGivenName, c.Name, c.Audio), c.Expected);
}

// The automatic name for channel "Arte" without its extension. Cases append ".mpg" or "_1.mpg" to
// mark those paths as taken.
const std::string kStamp = "/rec/Arte_DVBS_20070315_203005";

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFileNames,
    ::testing::Values(
        TNameCase{"Automatic", "Arte", false, "", false, false, {}, "/rec/Arte_DVBS_20070315_203005.mpg"},
        TNameCase{"SameSecond", "Arte", false, "", false, false, {kStamp + ".mpg"}, "/rec/Arte_DVBS_20070315_203005_1.mpg"},
        TNameCase{"FirstFreeNumber", "Arte", false, "", false, false, {kStamp + ".mpg", kStamp + "_1.mpg"},
                  "/rec/Arte_DVBS_20070315_203005_2.mpg"},
        TNameCase{"OtherExtensionIsNoClash", "Arte", false, "", true, false, {kStamp + ".mpg"},
                  "/rec/Arte_DVBS_20070315_203005.mpa"},
        TNameCase{"AutomaticOff", "Arte", true, "/rec/capture", false, false, {}, "/rec/Arte_capture.mpg"},
        TNameCase{"GivenNameWithoutFolder", "Arte", true, "capture", false, false, {}, "/rec/Arte_capture.mpg"},
        TNameCase{"GivenFolderKept", "Arte", true, "/jobs/Show", false, false, {}, "/jobs/Arte_Show.mpg"},
        TNameCase{"Audio", "Arte", true, "/rec/capture", true, false, {}, "/rec/Arte_capture.mpa"},
        TNameCase{"TransportStream", "Arte", true, "/rec/capture", false, true, {}, "/rec/Arte_capture.ts"},
        TNameCase{"TransportStreamWinsOverAudio", "Arte", true, "/rec/capture", true, true, {}, "/rec/Arte_capture.ts"},
        TNameCase{"SlashInName", "A/B", false, "", false, false, {}, "/rec/DVBS_20070315_203005.mpg"},
        // A name never leads the file out of the recording folder.
        TNameCase{"ParentFoldersInName", "../../x", false, "", false, false, {}, "/rec/DVBS_20070315_203005.mpg"},
        TNameCase{"Backslash", "A\\B", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"Colon", "A:B", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"Asterisk", "A*", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"QuestionMark", "?", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"DoubleQuote", "\"A\"", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"AngleBrackets", "<A>", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"VerticalBar", "A|B", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"NewLine", "Ar\nte", true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"ControlCharacter", std::string("Arte\x01"), true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"Delete", std::string("Arte\x7F"), true, "x", false, false, {}, "/rec/x.mpg"},
        TNameCase{"SpacesAndPunctuationStay", "Alpha One & Co.", true, "x", false, false, {}, "/rec/Alpha One & Co._x.mpg"},
        TNameCase{"DotsStayInTheFileName", "..", true, "x", false, false, {}, "/rec/.._x.mpg"},
        // Stored names are Windows-1252; file names are UTF-8 text.
        TNameCase{"AccentedLetterBecomesUtf8", "Alpha Tw\xE9", true, "x", false, false, {}, "/rec/Alpha Tw\xC3\xA9_x.mpg"},
        TNameCase{"EuroSignBecomesUtf8", "Euro\x80", true, "x", false, false, {}, "/rec/Euro\xE2\x82\xAC_x.mpg"},
        TNameCase{"EmptyName", "", false, "", false, false, {}, "/rec/_DVBS_20070315_203005.mpg"},
        TNameCase{"EmptyList", std::nullopt, false, "", false, false, {}, "/rec/_DVBS_20070315_203005.mpg"}),
    [](const auto& info) { return std::string(info.param.Title); });

// Uses the overload that reads the globals TheMainInfo, TheChannelInfo and CaptureInfoRecord. The
// test sets each one itself and resets it at the end, so other tests find them unset.
TEST(CaptureFileNamesOfTheProgram, TakeTheCurrentEntryOfTheListInUse) {
  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->DevicePrefix = "DVBS_";
  TheMainInfo->RecordFolder = "/rec/";
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TChannelRecord first, second;
  first.Name = "First";
  second.Name = "Second";
  TheChannelInfo->AddChannel(first, false, false);
  TheChannelInfo->AddChannel(second, false, false);
  TheChannelInfo->AddChannel(second, false, true);
  // SetCurrent(1) names "First", so this index counts from 1.
  TheChannelInfo->SetCurrent(1);
  // The given name's own folder "/none/" is kept even though RecordFolder is "/rec/".
  EXPECT_EQ(BuildCaptureFileName(true, "/none/x", false), "/none/First_x.mpg");
  // With favourites in use, the current favourite's name is the one taken; here entry 1 names
  // "Second".
  TheChannelInfo->SetUseFavourites(true);
  TheChannelInfo->SetCurrentFavourite(1);
  EXPECT_EQ(BuildCaptureFileName(true, "/none/x", false), "/none/Second_x.mpg");
  CaptureInfoRecord.TransportStream = true;
  EXPECT_EQ(BuildCaptureFileName(true, "/none/x", false), "/none/Second_x.ts");
  // With the transport stream not allowed, the TransportStream flag is ignored. The audio argument
  // then picks ".mpa".
  TheMainInfo->TransportStreamAllowed = false;
  EXPECT_EQ(BuildCaptureFileName(true, "/none/x", true), "/none/Second_x.mpa");
  // Restores the shared globals, so later tests start from defaults.
  CaptureInfoRecord = TCaptureInfoRecord{};
  TheChannelInfo.reset();
  TheMainInfo.reset();
}

// --- The recording timer. -------------------------------------------------------------

class RecordingTimer : public EngineFixture {
 protected:
  // FreeBytesOf is a static hook shared by every engine. It is saved here and put back in
  // TearDown, otherwise the fake would outlive the fixture.
  void SetUp() override {
    EngineFixture::SetUp();
    savedFree = TCaptureInfo::FreeBytesOf;
    // Records each queried path and answers with whatever the test last put in free.
    TCaptureInfo::FreeBytesOf = [this](std::string_view path) {
      paths.emplace_back(path);
      return free;
    };
    // Every tick's progress report is kept in order, so tests can compare the whole series.
    engine->OnCaptureProgress = [this](TCaptureInfo& e) { reports.push_back({e.ProgressStop, e.ElapsedSeconds, e.BytesUsed, e.FreeAboveReserve}); };
    // The free-space query uses this path's folder, "/rec/", as the first timer test checks.
    engine->OutputPath = "/rec/Arte_capture.mpg";
    CaptureInfoRecord = TCaptureInfoRecord{};
  }
  void TearDown() override {
    TCaptureInfo::FreeBytesOf = savedFree;
    CaptureInfoRecord = TCaptureInfoRecord{};
    EngineFixture::TearDown();
  }
  struct TReport {
    bool Stop;
    int64_t Elapsed, Used, FreeAboveReserve;
    // The defaulted comparison lets whole report vectors be compared with EXPECT_EQ.
    bool operator==(const TReport&) const = default;
  };
  // Ticks until the first stop; the tick number of the stop, 0 when none came.
  int32_t TicksToStop(int32_t limit, std::function<void(int32_t tick)> before = {}) {
    // before runs ahead of each tick so a test can change state per tick. Reading reports.back()
    // relies on every tick adding a report.
    for (int32_t tick = 1; tick <= limit; ++tick) {
      if (before) before(tick);
      engine->CaptureTimerTick();
      if (reports.back().Stop) return tick;
    }
    return 0;
  }

  // 100,000,000 bytes is far above the 500,000-byte reserve at which the timer stops (see
  // StopsAtTheFreeSpaceReserve).
  int64_t free = 100'000'000;
  std::vector<std::string> paths;
  std::vector<TReport> reports;

 private:
  std::function<int64_t(std::string_view)> savedFree;
};

// Worked numbers. Tick 1: 10,000,000 free at start minus 9,000,000 free now gives 1,000,000 used,
// and 9,000,000 − 500,000 gives 8,500,000 above the reserve. Tick 2: 10,200,000 exceeds the start,
// so used stays 0, and 10,200,000 − 500,000 gives 9,700,000.
TEST_F(RecordingTimer, ReportsTheSecondsTheBytesUsedAndTheFreeSpaceAboveTheReserve) {
  engine->FreeAtStart = 10'000'000;
  free = 9'000'000;
  engine->CaptureTimerTick();
  free = 10'200'000;  // another program freed space: nothing is used, never a negative figure
  engine->CaptureTimerTick();
  EXPECT_EQ(reports, (std::vector<TReport>{{false, 1, 1'000'000, 8'500'000}, {false, 2, 0, 9'700'000}}));
  EXPECT_EQ(paths, (std::vector<std::string>{"/rec/", "/rec/"})) << "the free space of the recording's folder";
}

// Ticks 51 to 60 are paused and add no seconds. The 180-second limit is therefore reached on tick
// 190, with Elapsed at 180.
TEST_F(RecordingTimer, StopsAtTheLimitCountingOnlyRecordedSeconds) {
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = 180;
  // Ten seconds paused from the 50th tick on.
  EXPECT_EQ(TicksToStop(400, [&](int32_t tick) { engine->Paused = tick > 50 && tick <= 60; }), 190);
  EXPECT_EQ(reports.back().Elapsed, 180);
}

TEST_F(RecordingTimer, LimitLoweredBelowTheRecordedTimeStopsOnTheNextTick) {
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = 180;
  // Fifty ticks stay under 180 seconds. Dropping the limit to 30 then stops on the very next tick,
  // because elapsed already exceeds it.
  EXPECT_EQ(TicksToStop(50), 0);
  CaptureInfoRecord.TimeLimitSeconds = 30;
  EXPECT_EQ(TicksToStop(5), 1);
}

// Three ways to run with no limit stop: time shift, a limit of 0 while the limit is on, and the
// limit switched off.
TEST_F(RecordingTimer, NoLimitStopForTimeShiftOrWithoutAPositiveLimit) {
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = 5;
  engine->TimeShift = true;
  EXPECT_EQ(TicksToStop(20), 0);
  engine->TimeShift = false;
  // Clears the seconds the time-shift run counted, so the next run starts from zero.
  engine->ElapsedSeconds = 0;
  CaptureInfoRecord.TimeLimitSeconds = 0;
  EXPECT_EQ(TicksToStop(20), 0);
  CaptureInfoRecord.TimeLimitOn = false;
  CaptureInfoRecord.TimeLimitSeconds = 5;
  EXPECT_EQ(TicksToStop(20), 0);
}

// The boundary: 500,001 free bytes do not stop, 500,000 do, and the free space reported above the
// reserve is then 0.
TEST_F(RecordingTimer, StopsAtTheFreeSpaceReserve) {
  free = 500001;
  EXPECT_EQ(TicksToStop(1), 0);
  free = 500000;
  EXPECT_EQ(TicksToStop(1), 1);
  EXPECT_EQ(reports.back().FreeAboveReserve, 0);
}

// The file writer's failures reach the graph as error events; the next tick stops the
// recording and tells why. Other errors of the graph stop nothing.
TEST_F(RecordingTimer, FileWriterFailureStopsOnTheNextTick) {
  using platform::media::E_FAIL;
  using platform::media::EC_COMPLETE;
  using platform::media::EC_ERRORABORT;
  using platform::media::STG_E_MEDIUMFULL;
  using platform::media::STG_E_WRITEFAULT;
  using TWriteFault = TCaptureInfo::TWriteFault;
  struct TCase {
    const char* Title;
    // Each pair is an event code and its parameter, passed in order to the graph's NotifyEvent.
    std::vector<std::pair<int32_t, int64_t>> Events;
    TWriteFault Fault;
  };
  // In "both", a write fault followed by disk full leaves DiskFull. Events that are not
  // file-writer errors leave the fault at None and stop nothing.
  const std::vector<TCase> cases = {
      {"write fault", {{EC_ERRORABORT, STG_E_WRITEFAULT}}, TWriteFault::Failed},
      {"disk full", {{EC_ERRORABORT, STG_E_MEDIUMFULL}}, TWriteFault::DiskFull},
      {"both", {{EC_ERRORABORT, STG_E_WRITEFAULT}, {EC_ERRORABORT, STG_E_MEDIUMFULL}}, TWriteFault::DiskFull},
      {"another element's error", {{EC_ERRORABORT, E_FAIL}}, TWriteFault::None},
      {"end of stream", {{EC_COMPLETE, 0}}, TWriteFault::None},
  };
  // Init runs before the graph's events are used, and the cases share that one graph.
  engine->Init();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // Two quiet ticks first show that nothing from the previous case is still pending.
    EXPECT_EQ(TicksToStop(2), 0);
    for (const auto& [code, param] : c.Events) engine->Graph->NotifyEvent(code, param, 0);
    EXPECT_EQ(TicksToStop(1), c.Fault == TWriteFault::None ? 0 : 1);
    EXPECT_EQ(engine->WriteFault, c.Fault);
    // A third tick must not stop again, so each failure causes exactly one stop.
    EXPECT_EQ(TicksToStop(1), 0) << "a failure is reported once";
  }
  // A failure left from an earlier recording does not stop the next one.
  engine->Graph->NotifyEvent(EC_ERRORABORT, STG_E_WRITEFAULT, 0);
  // The start's result is not checked. What matters is that the pending write-fault event no
  // longer stops a tick after a new start.
  engine->StartRecording();
  EXPECT_EQ(TicksToStop(1), 0);
}

// With a delay of 3, the playable callback fires once, at elapsed second 4. The flag stays set
// through all eight ticks. TheOEMInfo is reset at the end because it is global.
TEST_F(RecordingTimer, TimeShiftBecomesPlayableOnceAfterTheDelay) {
  TheOEMInfo = std::make_unique<TOEMInfo>();
  TheOEMInfo->TimeShiftDelay = 3;
  engine->TimeShift = true;
  std::vector<int64_t> playableAt;
  engine->OnTimeShiftPlayable = [&](TCaptureInfo& e) { playableAt.push_back(e.ElapsedSeconds); };
  for (int i = 0; i < 8; ++i) engine->CaptureTimerTick();
  EXPECT_EQ(playableAt, std::vector<int64_t>{4});
  EXPECT_TRUE(engine->TimeShiftPlayable);
  TheOEMInfo.reset();
}

// --- Start refused, and the stop request of the progress handler. -----------------------

class RecordingStart : public RecordingTimer {
 protected:
  // Warnings are collected into warnings instead of being shown, and the application mode is fixed
  // at 2. The record folder is a real directory under the test root, so folder checks touch the
  // disk.
  void SetUp() override {
    RecordingTimer::SetUp();
    // The previous presenter is kept and handed back in TearDown.
    savedWarnings = SetWarningPresenter(std::make_unique<livetest::TRecordedWarnings>(warnings));
    SetWarningAppModeSource([] { return 2; });
    TheMainInfo->RecordFolder = env.Root() + "/";
  }
  void TearDown() override {
    SetWarningPresenter(std::move(savedWarnings));
    SetWarningAppModeSource({});
    RecordingTimer::TearDown();
  }
  std::vector<std::string> warnings;

 private:
  std::unique_ptr<IWarningPresenter> savedWarnings;
};

// 499,999 is one byte under the reserve. The start is refused, no timer runs, and one warning is
// given. paths shows that the check asked about the recording folder. A scheduled start is refused
// too, but the warning count stays 1, so it adds none.
TEST_F(RecordingStart, TooLittleFreeSpaceRefusesWithWarning1100UnlessScheduled) {
  engine->Init();
  free = 499999;
  EXPECT_FALSE(engine->StartRecording());
  EXPECT_FALSE(engine->Recording);
  EXPECT_FALSE(engine->CaptureTimer->Active());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Disk free space is too small to capture, please re-assign another file folder..."),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(paths, std::vector<std::string>{env.Root() + "/"}) << "the recording folder's drive";
  engine->ScheduledRecording = true;
  EXPECT_FALSE(engine->StartRecording());
  EXPECT_EQ(warnings.size(), 1u);
}

// Record when the recording folder is gone: one level is made again, as the start makes
// the stored folder, and the start goes on; a folder whose parent is gone too is not made,
// and the start is refused with warning 1020. A scheduled recording does not use the
// folder: its job's own folder was checked when the job was read.
TEST_F(RecordingStart, AGoneRecordingFolderIsMadeAgainOneLevelElseRefusedWith1020) {
  // Only "gone/" is missing, so it is made and the start goes on. It then fails later, for lack of
  // a live graph; the pin warning proves it got past the folder check.
  engine->Init();
  TheMainInfo->RecordFolder = env.Root() + "/gone/";
  EXPECT_FALSE(engine->StartRecording());
  EXPECT_TRUE(std::filesystem::is_directory(env.Root() + "/gone/"));
  EXPECT_EQ(warnings, std::vector<std::string>{"Failed to find valid video or audio pin"}) << "the start went on";
  EXPECT_EQ(engine->WriteFault, TCaptureInfo::TWriteFault::None);

  for (const bool scheduled : {false, true}) {
    SCOPED_TRACE(scheduled);
    warnings.clear();
    engine->ScheduledRecording = scheduled;
    // Two levels are missing here, so neither is made, as checked on the next lines.
    TheMainInfo->RecordFolder = env.Root() + "/gone/too/deep/";
    EXPECT_FALSE(engine->StartRecording());
    EXPECT_FALSE(std::filesystem::exists(env.Root() + "/gone/too"));
    if (scheduled) {
      // Refused for the missing live graph only, and without a word to the user.
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      EXPECT_EQ(engine->WriteFault, TCaptureInfo::TWriteFault::None);
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("Cannot write file..."), std::string::npos) << warnings[0];
      EXPECT_EQ(engine->WriteFault, TCaptureInfo::TWriteFault::Failed);
    }
  }
  EXPECT_FALSE(engine->Recording);
  EXPECT_FALSE(engine->CaptureTimer->Active());
}

// After Init alone there is no live graph. The program-stream branch fails with the pin text, and
// the transport-stream dump fails as well.
TEST_F(RecordingStart, BranchWithoutTheLiveGraphFailsWithItsText) {
  engine->Init();
  EXPECT_FALSE(engine->StartRecording());
  EXPECT_EQ(warnings, std::vector<std::string>{"Failed to find valid video or audio pin"});
  CaptureInfoRecord.TransportStream = true;
  EXPECT_FALSE(engine->StartRecording()) << "no parser filter, no dump";
  EXPECT_FALSE(engine->Recording);
}

// --- The job from the recording agent. --------------------------------------------------

class RelayRecording : public RecordingStart {
 protected:
  // Two windows of the agent's classes collect the wParam of every MsgAgentStatus. The relay file
  // is removed so no job is left over. The user settings get distinctive values, which
  // ExpectUserSettings later checks were left alone or restored. Channels A and B are added, with
  // A current.
  void SetUp() override {
    RecordingStart::SetUp();
    // The scheduler's window of either application mode.
    const auto record = [this](platform::UINT message, platform::WPARAM w, platform::LPARAM) {
      if (message == MsgAgentStatus) statuses.push_back(static_cast<int32_t>(w));
      return platform::LRESULT{0};
    };
    agent = std::make_unique<platform::TWindowHandle>(kAgentWindowClass, record);
    centreAgent = std::make_unique<platform::TWindowHandle>(kCenterScheduleWindowClass, record);
    relay = SchedulerJobFolder() + "Relay.rec";
    std::filesystem::remove(relay);
    TheCaptureInfo = engine.get();
    CaptureInfoRecord.FileBaseName = "mine";
    CaptureInfoRecord.TimeLimitSeconds = 77;
    CaptureInfoRecord.AutoFileName = true;
    CaptureInfoRecord.CaptureFormat = 2;
    CaptureInfoRecord.TransportStream = true;
    engine->MpegType = 1;
    // Set here so the first relay test can see a taken job clear it.
    LivePathUntouched = true;
    TChannelRecord a, b;
    a.Name = "A";
    b.Name = "B";
    TheChannelInfo->AddChannel(a, false, false);
    TheChannelInfo->AddChannel(b, false, false);
    TheChannelInfo->SetCurrent(1);
  }
  void TearDown() override {
    std::filesystem::remove(relay);
    agent.reset();
    centreAgent.reset();
    RecordingStart::TearDown();
  }
  // A job as the agent hands it over: starting now.
  TScheduleRecord Job(std::string_view path, int32_t startsIn = 0, int32_t duration = 15) const {
    TScheduleRecord job;
    job.StartTime = InstantToLocalDateTime(std::chrono::system_clock::now() + std::chrono::seconds(startsIn));
    job.Duration = duration;
    job.EndTime = job.StartTime + duration / 86400.0;
    // The first relay test shows what these values lead to: channel 2 becomes current, audio
    // option 101 gives capture format 1, and MpegType becomes 4.
    job.CaptureSource = 8;
    job.Channel = 2;
    job.CaptureFormat = 4;
    job.AudioOption = 101;
    job.Naming = 1;
    job.SetPath(path);
    return job;
  }
  // TimeLimitOn is never set in SetUp. So seeing it false, next to the other SetUp values, means
  // no job's settings remain.
  void ExpectUserSettings() const {
    EXPECT_EQ(CaptureInfoRecord.FileBaseName, "mine");
    EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 77);
    EXPECT_FALSE(CaptureInfoRecord.TimeLimitOn);
    EXPECT_EQ(CaptureInfoRecord.CaptureFormat, 2);
    EXPECT_TRUE(CaptureInfoRecord.TransportStream);
    EXPECT_EQ(engine->MpegType, 1);
  }
  // Processes the message loop several times, so status messages reach the agent windows before
  // statuses is checked.
  void Pump() {
    for (int i = 0; i < 20; ++i) platform::ProcessMessages();
  }

  std::unique_ptr<platform::TWindowHandle> agent, centreAgent;
  std::vector<int32_t> statuses;
  std::string relay;
};

// A job that is taken turns the time limit on with its duration and uses its path as the base
// name. It also clears TransportStream and selects its channel. A job that is taken sends no
// status. RestoreCaptureSettings brings back every user value.
TEST_F(RelayRecording, JobTakesOverTheSettingsAndSelectsItsChannel) {
  ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Show")));
  ASSERT_TRUE(LoadRelayRecording());
  EXPECT_TRUE(CaptureInfoRecord.TimeLimitOn);
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 15);
  EXPECT_EQ(CaptureInfoRecord.FileBaseName, env.Root() + "/Show");
  EXPECT_EQ(CaptureInfoRecord.CaptureFormat, 1) << "audio option 101 records audio only";
  EXPECT_TRUE(engine->JobMarker);
  EXPECT_TRUE(CaptureInfoRecord.AutoFileName);
  EXPECT_FALSE(CaptureInfoRecord.TransportStream);
  EXPECT_FALSE(LivePathUntouched);
  EXPECT_EQ(engine->MpegType, 4);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 2);
  Pump();
  EXPECT_TRUE(statuses.empty());
  engine->RestoreCaptureSettings();
  ExpectUserSettings();
}

TEST_F(RelayRecording, UnusableJobsFailWith3AndLeaveTheSettings) {
  const std::string readOnly = env.Root() + "/readonly";
  std::filesystem::create_directories(readOnly);
  // The folder keeps read and search access but loses write access. This makes it a folder that
  // exists but cannot be written.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct TCase {
    const char* Title;
    std::optional<std::string> Path;  // nullopt: no file
    int32_t Duration = 15;
  };
  // A relative path, a bare name, a missing or unwritable folder, an empty path, and a length of
  // zero or less are each refused with status 3. The settings and the current channel (1) are left
  // as they were.
  const std::vector<TCase> cases = {
      {"missing file", std::nullopt},
      {"relative path", "videos/Show"},
      {"no folder", "Show"},
      {"folder that does not exist", env.Root() + "/nowhere/Show"},
      {"folder without write access", readOnly + "/Show"},
      {"empty path", ""},
      {"no length", env.Root() + "/Show", 0},
      {"negative length", env.Root() + "/Show", -30},
      {"lowest length", env.Root() + "/Show", std::numeric_limits<int32_t>::min()},
  };
  // Root ignores permission bits, so the read-only case could not fail for root and is skipped.
  const bool root = ::geteuid() == 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    if (root && std::string(c.Title) == "folder without write access") continue;
    std::filesystem::remove(relay);
    if (c.Path) {
      TScheduleRecord job = Job(*c.Path);
      job.Duration = c.Duration;
      ASSERT_TRUE(WriteScheduleRecord(relay, job));
    }
    statuses.clear();
    EXPECT_FALSE(LoadRelayRecording());
    Pump();
    EXPECT_EQ(statuses, std::vector<int32_t>{3});
    ExpectUserSettings();
    EXPECT_EQ(TheChannelInfo->CurrentAll(), 1);
  }
  // Write access is restored so the test root can be removed afterwards.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// The agent's editor makes jobs of at most 23:59:59; a longer one in "Relay.rec" would
// record until the disk is full.
TEST_F(RelayRecording, JobLengthIsTakenUpToTheLongestTheEditorMakes) {
  struct TCase {
    int32_t Duration;
    bool Taken;
  };
  // 86,399 seconds is 23:59:59 and is taken; 86,400 and the int32 maximum are refused with status
  // 3.
  for (const TCase& c : {TCase{86399, true}, TCase{86400, false}, TCase{std::numeric_limits<int32_t>::max(), false}}) {
    SCOPED_TRACE(c.Duration);
    ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Show", 0, c.Duration)));
    statuses.clear();
    EXPECT_EQ(LoadRelayRecording(), c.Taken);
    Pump();
    if (c.Taken) {
      EXPECT_TRUE(statuses.empty());
      EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, c.Duration);
      engine->RestoreCaptureSettings();
    } else {
      EXPECT_EQ(statuses, std::vector<int32_t>{3});
    }
    ExpectUserSettings();
  }
}

// A job read late records only what is left of its slot (its start and length), or is
// refused with 3 when nothing is left. A job taken within a minute of its start (the
// launcher and Norvale starting for it) records its whole length; one that waited for the
// end of a recording whose slot it overlaps is late however soon it is read.
TEST_F(RelayRecording, ALateJobRecordsWhatIsLeftOfItsSlot) {
  struct TSlot {
    int32_t StartsIn;
    int32_t Duration;
  };
  struct TCase {
    const char* Title;
    std::optional<TSlot> Before;  // the job read before this one
    TSlot Job;
    std::optional<int32_t> Seconds;  // nothing: refused
  };
  // Traced slots. −200/300 is read 200 s after its start, leaving 100. −200/150 ended 50 s ago, so
  // it is refused. A previous slot of −20/15 ended at −5, before −3, so the whole 15 seconds are
  // recorded. A previous slot of −20/30 ends at +10, and −10/30 ends at +20, leaving 20. A
  // previous slot of −40/35 ends at −5, the same moment as −30/25, leaving nothing.
  const std::vector<TCase> cases = {
      {"handed over 2 s early", std::nullopt, {2, 15}, 15},
      {"read as Norvale is ready for it", std::nullopt, {-20, 60}, 60},
      {"read long after its start", std::nullopt, {-200, 300}, 100},
      {"read after its slot", std::nullopt, {-200, 150}, std::nullopt},
      {"after a recording that ended before its start", TSlot{-20, 15}, {-3, 15}, 15},
      {"after a recording whose slot it overlaps", TSlot{-20, 30}, {-10, 30}, 20},
      {"overlapped until its own slot ended", TSlot{-40, 35}, {-30, 25}, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // Clears the slot end that a previous case left, so each case's lateness depends only on its
    // own earlier job.
    engine->JobSlotEnd.reset();
    if (c.Before) {
      ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Before", c.Before->StartsIn, c.Before->Duration)));
      ASSERT_TRUE(LoadRelayRecording());
      engine->RestoreCaptureSettings();
    }
    ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Show", c.Job.StartsIn, c.Job.Duration)));
    statuses.clear();
    EXPECT_EQ(LoadRelayRecording(), c.Seconds.has_value());
    Pump();
    if (c.Seconds) {
      EXPECT_TRUE(statuses.empty());
      // The seconds still to go when the job was read, give or take the time this takes.
      EXPECT_LE(CaptureInfoRecord.TimeLimitSeconds, *c.Seconds);
      EXPECT_GE(CaptureInfoRecord.TimeLimitSeconds, *c.Seconds - 3);
      engine->RestoreCaptureSettings();
    } else {
      EXPECT_EQ(statuses, std::vector<int32_t>{3});
    }
    ExpectUserSettings();
  }
}

TEST_F(RelayRecording, FailedScheduledStartSends3AndRestoresTheUserSettings) {
  ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Show")));
  ASSERT_TRUE(LoadRelayRecording());
  engine->Init();  // no live graph: the branch cannot be built
  // The failed scheduled start sends status 3 and clears the scheduled flag and the job marker. It
  // warns nobody, leaves no play item and restores the user settings.
  EXPECT_FALSE(StartScheduledRecording());
  Pump();
  EXPECT_EQ(statuses, std::vector<int32_t>{3});
  EXPECT_FALSE(engine->ScheduledRecording);
  EXPECT_FALSE(engine->JobMarker);
  EXPECT_TRUE(warnings.empty()) << "no warning waits for the user during a scheduled recording";
  EXPECT_EQ(CurrentPlayItem, nullptr);
  ExpectUserSettings();
}

// A scheduled start refused for too little free space tells the agent that the disk is
// full (3028/2), as such a stop does; another refusal is 3028/3.
TEST_F(RelayRecording, FailedScheduledStartTellsTheAgentItsCause) {
  ASSERT_TRUE(WriteScheduleRecord(relay, Job(env.Root() + "/Show")));
  engine->Init();  // no live graph: the branch cannot be built
  // 499,999 free bytes is under the reserve, giving status 2 (disk full). 50,000,000 passes the
  // check, but the missing live graph then fails the start, giving 3.
  for (const auto& [freeBytes, status] : {std::pair<int64_t, int32_t>{499999, 2}, {50'000'000, 3}}) {
    SCOPED_TRACE(freeBytes);
    statuses.clear();
    free = freeBytes;
    // Loaded again in each round, since the failed start restores the user settings.
    ASSERT_TRUE(LoadRelayRecording());
    EXPECT_FALSE(StartScheduledRecording());
    Pump();
    EXPECT_EQ(statuses, std::vector<int32_t>{status});
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
}

TEST_F(RelayRecording, StopRequestReportsAFullDiskOnlyNearTheReserve) {
  struct TCase {
    bool Scheduled;
    int64_t FreeAboveReserve;
    std::vector<int32_t> Statuses;
    size_t Warnings;
  };
  // Scheduled stops report 2 only at 500,000 or less above the reserve; 500,001 sends nothing. An
  // unscheduled stop warns at 0 above the reserve, and stays silent at 600,000.
  for (const TCase& c : {TCase{true, 500000, {2}, 0}, TCase{true, 500001, {}, 0}, TCase{false, 0, {}, 1},
                         TCase{false, 600000, {}, 0}}) {
    SCOPED_TRACE(c.FreeAboveReserve);
    statuses.clear();
    warnings.clear();
    engine->ScheduledRecording = c.Scheduled;
    engine->ProgressStop = true;
    engine->FreeAboveReserve = c.FreeAboveReserve;
    HandleCaptureStop(*engine);
    Pump();
    EXPECT_EQ(statuses, c.Statuses);
    EXPECT_EQ(warnings.size(), c.Warnings);
  }
  // Cleared so later handling in this fixture sees no pending stop.
  engine->ProgressStop = false;
}

// A recording stopped because its file could not be written tells the agent (3028 with 1,
// "File writing error...") or the user (warning 1020) and returns to live view; a writer
// that found the disk full reports it as the free-space check does.
TEST_F(RelayRecording, StopForAFileWriterFailureIsReported) {
  using TWriteFault = TCaptureInfo::TWriteFault;
  struct TCase {
    bool Scheduled;
    TWriteFault Fault;
    std::vector<int32_t> Statuses;
    const char* Warning;  // nullptr: none
  };
  for (const TCase& c : {TCase{true, TWriteFault::Failed, {1}, nullptr},
                         TCase{false, TWriteFault::Failed, {}, "Cannot write file..."},
                         TCase{true, TWriteFault::DiskFull, {2}, nullptr},
                         TCase{false, TWriteFault::DiskFull, {}, "Disk will be full, terminate capture processing..."}}) {
    // The fault times 10 plus the scheduled flag gives each case its own trace number.
    SCOPED_TRACE(static_cast<int>(c.Fault) * 10 + c.Scheduled);
    statuses.clear();
    warnings.clear();
    engine->ScheduledRecording = c.Scheduled;
    engine->ProgressStop = true;
    engine->WriteFault = c.Fault;
    // Well above the reserve, so the write fault alone decides what is reported.
    engine->FreeAboveReserve = 50'000'000;
    HandleCaptureStop(*engine);
    Pump();
    EXPECT_EQ(statuses, c.Statuses);
    ASSERT_EQ(warnings.size(), c.Warning ? 1u : 0u);
    if (c.Warning) {
      EXPECT_NE(warnings[0].find(c.Warning), std::string::npos) << warnings[0];
    }
  }
  // Without a stop request, HandleCaptureStop sends nothing even with nothing else set.
  engine->WriteFault = TWriteFault::None;
  statuses.clear();
  engine->ProgressStop = false;
  engine->FreeAboveReserve = 0;
  HandleCaptureStop(*engine);
  Pump();
  EXPECT_TRUE(statuses.empty()) << "no stop, no report";
}

}  // namespace
