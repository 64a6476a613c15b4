// The main window's stages and end, driven headless: the window side, the engine's
// activity steps, the host and the launcher panel are fakes.
#include "AppControlTestSupport.h"
#include "MainWindowLifeCycle.h"
#include "SnapshotInfo.h"
#include "ProgramUnits.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace apptest;
using namespace settingstest;
using platform::Registry;
using platform::RootKey;

namespace {

// Records each call to the main window as a string, so a test can compare the whole sequence.
class TFakeWindow : public IMainWindowSide {
 public:
  void PostToSelf(platform::UINT message) override { Calls.push_back("post " + std::to_string(message)); }
  void ShowWindow() override { Calls.push_back("show"); }
  void HideForLauncher() override { Calls.push_back("hide for launcher"); }
  void StartInformationTimer() override { Calls.push_back("timer"); }
  void ApplyLanguage() override { Calls.push_back("language"); }
  // Closing delivers the close event inside the caller's handler, as Qt does.
  void CloseWindow() override {
    // Notes whether shutdown already ran, then delivers FormClose with Nested set, as a close
    // event inside the caller's handler.
    Calls.push_back("close");
    ShutDownBeforeClose = ShutDownDone();
    const bool nested = Nested;
    Nested = true;
    if (Life) Life->FormClose();
    // Restores the caller's nesting state, so a nested close does not leave the flag set.
    Nested = nested;
  }
  bool InsideNestedHandler() override { return Nested; }
  void QuitMessageLoops() override { Calls.push_back("quit"); }

  std::vector<std::string> Calls;
  bool Nested = false;
  bool ShutDownBeforeClose = false;
  // Set in SetUp; while null, CloseWindow skips FormClose.
  TMainWindowLifeCycle* Life = nullptr;
};

// A channel record with the given name and the fixed pid and satellite values every stored channel
// here shares.
TChannelRecord Channel(const std::string& name) {
  TChannelRecord r;
  r.Name = name;
  r.VideoPid = 257;
  r.AudioPid = 258;
  r.SatelliteId = 192;
  return r;
}

class MainWindowLifeCycleTest : public ::testing::Test, public TSettingsFixture {
 protected:
  // Wires the fakes into the globals the life cycle uses and starts in mode 2. TearDown detaches
  // each one, so no global points at a destroyed member.
  void SetUp() override {
    ResetAppControlState();
    InitializeProgramUnits();
    TheMainInfo->SetActivityEngine(&activity);
    TheChannelInfo->SetTuning(&tuning);
    SetAppControlHost(&host);
    auto inhibitor = std::make_unique<TFakeInhibitor>();
    SetScreenSaverInhibitor(std::move(inhibitor));
    SetAppModeWindow(&modeWindow);
    UseAppMode(2);
    // Lets CloseWindow reach the life cycle, as a real close event would.
    window.Life = &life;
  }
  void TearDown() override {
    ResetAppControlState();
    SetAppControlHost(nullptr);
    SetScreenSaverInhibitor(nullptr);
    SetAppModeWindow(nullptr);
    FinalizeProgramUnits();
  }

  // Writes the mode to the settings, then frees the cached mode info so the next use reads the new
  // value.
  void UseAppMode(int32_t mode) {
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode));
    FreeAppModeInfo();
  }

  // Channels in the list of all satellites, a stored channel configuration, two ports.
  void StoreChannels(const std::vector<std::string>& names, int32_t current) {
    // Writes the channel file through a separate TChannelInfo, sets two ports, and saves the
    // current channel in the configuration.
    TChannelInfo scratch;
    for (const auto& n : names) scratch.AddChannel(Channel(n), false, false);
    ASSERT_TRUE(scratch.SaveToFile(folder + "TDVBS.Chl", "", false));
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 2));
    TheChannelInfo->SetCurrent(current);
    ASSERT_TRUE(SaveChannelConfig());
  }

  TFakeWindow window;
  TMainWindowLifeCycle life{window, ""};
  TFakeHost host;
  TFakeActivity activity;
  TFakeTuning tuning;
  TFakeModeWindow modeWindow;
  TFakePanel panel;
};

TEST_F(MainWindowLifeCycleTest, BothStagesShowTheWindowAndAnnounceTheStoredChannel) {
  struct Case {
    const char* argument;
    int32_t mode;
    std::vector<std::string> names;
    int32_t current;
    std::vector<std::string> notices;
    std::vector<std::string> calls;
  };
  // The third notice carries the current channel, 2 or 1. It is absent when the list is empty and
  // in the mode-4 case, where the window is also hidden for the launcher. The argument SREC_TV
  // adds one more post to the window itself.
  const Case cases[] = {
      {"", 2, {"Alpha", "Beta"}, 2, {"3002 0", "3000 0", "3003 2"}, {"post 5025", "show", "timer", "language"}},
      {"SREC_TV", 2, {"Alpha"}, 1, {"3002 0", "3000 0", "3003 1"},
       {"post 5025", "show", "timer", "language", "post 3025"}},
      {"", 2, {}, 1, {"3002 0", "3000 0"}, {"post 5025", "show", "timer", "language"}},
      {"", 4, {"Alpha"}, 3, {"3002 0", "3000 0"}, {"post 5025", "show", "timer", "language", "hide for launcher"}},
  };
  for (const Case& c : cases) {
    // Globals, mode, panel notices and window calls are reset per case, so each case sees only its
    // own startup.
    ResetAppControlState();
    TheMainInfo->SetMode(TActivityMode::Idle);
    UseAppMode(c.mode);
    panel.Delivered();
    panel.Notices.clear();
    window.Calls.clear();
    StoreChannels(c.names, c.current);
    // A new life cycle per case, since the constructor takes the command-line argument.
    TMainWindowLifeCycle stages(window, c.argument);
    ASSERT_TRUE(stages.RunFirstStage()) << c.argument;
    stages.WMStartupStage2();
    EXPECT_EQ(window.Calls, c.calls) << c.argument << " mode " << c.mode;
    EXPECT_EQ(panel.Delivered(), c.notices) << c.argument << " mode " << c.mode;
    EXPECT_TRUE(TheMainInfo->Ready);
    EXPECT_FALSE(stages.TerminateRequested());
  }
}

TEST_F(MainWindowLifeCycleTest, AFailedSecondStageEndsAtOnceAndShutsDownOnce) {
  // The live start in stage 2 fails: the window only quits, shutdown runs at once and an end is
  // requested.
  activity.LiveStarts = false;
  ASSERT_TRUE(life.RunFirstStage());
  window.Calls.clear();
  life.WMStartupStage2();
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"quit"}));
  EXPECT_TRUE(ShutDownDone());
  EXPECT_TRUE(life.TerminateRequested());
  // A later close and finish do not repeat the shutdown: the engine is freed once and a single
  // notice reaches the panel.
  life.FormClose();
  life.FinishAfterLoop();
  EXPECT_EQ(host.Count("FreeEngine"), 1);
  EXPECT_EQ(panel.Delivered(), (std::vector<std::string>{"3001 0"}));
}

TEST_F(MainWindowLifeCycleTest, AFailedFirstStageEndsWithoutTheSecond) {
  // With the device not ready, stage 1 fails and asks to end before any window call.
  host.DeviceReady = false;
  EXPECT_FALSE(life.RunFirstStage());
  EXPECT_TRUE(life.TerminateRequested());
  EXPECT_TRUE(window.Calls.empty());
  life.FinishAfterLoop();
  EXPECT_EQ(panel.Delivered(), (std::vector<std::string>{"3001 0"}));
}

TEST_F(MainWindowLifeCycleTest, AnEndAskedForInsideANestedLoopRunsOnceFromTheOuterLevel) {
  StoreChannels({"Alpha"}, 1);
  ASSERT_TRUE(life.RunFirstStage());
  life.WMStartupStage2();
  window.Calls.clear();
  window.Nested = true;
  // Inside a nested loop, FormClose only quits the loops; shutdown waits for the outer level.
  life.FormClose();
  EXPECT_FALSE(ShutDownDone());
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"quit"}));
  window.Nested = false;
  // FinishAfterLoop runs the shutdown once; the second call frees nothing again. The main
  // configuration is written.
  life.FinishAfterLoop();
  life.FinishAfterLoop();
  EXPECT_TRUE(ShutDownDone());
  EXPECT_EQ(host.Count("FreeEngine"), 1);
  EXPECT_EQ(panel.Delivered().back(), "3001 0");
  EXPECT_TRUE(std::filesystem::exists(folder + kMainConfigName));
}

TEST_F(MainWindowLifeCycleTest, EndOfSessionAndSuspendShutDownOnceAndOtherPowerEventsDoNothing) {
  StoreChannels({"Alpha"}, 1);
  ASSERT_TRUE(life.RunFirstStage());
  life.WMStartupStage2();
  window.Calls.clear();
  // A resume notice changes nothing.
  life.WMPowerBroadcast(platform::PBT_APMRESUMESUSPEND);
  EXPECT_TRUE(window.Calls.empty());
  EXPECT_FALSE(ShutDownDone());

  // A suspend closes and quits, and shutdown completes before the close event, as
  // ShutDownBeforeClose shows.
  life.WMPowerBroadcast(platform::PBT_APMSUSPEND);
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"close", "quit"}));
  EXPECT_TRUE(window.ShutDownBeforeClose);  // done before the suspend goes on
  // End of session after that shutdown returns 1. The final finish frees the OSD once, and one end
  // notice reaches the panel.
  EXPECT_EQ(life.WMQueryEndSession(), 1);
  life.FinishAfterLoop();
  EXPECT_EQ(host.Count("FreeOSD"), 1);
  const auto& notices = panel.Delivered();
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "3001 0"), 1);
}

TEST_F(MainWindowLifeCycleTest, ACloseAskedForInsideANestedLoopClosesNowAndShutsDownAfterTheLoop) {
  StoreChannels({"Alpha"}, 1);
  ASSERT_TRUE(life.RunFirstStage());
  life.WMStartupStage2();
  window.Nested = true;
  // A nested close request closes the window before any shutdown, which then runs after the loop.
  life.CloseRequested();
  EXPECT_FALSE(window.ShutDownBeforeClose);
  EXPECT_FALSE(ShutDownDone());
  window.Nested = false;
  life.FinishAfterLoop();
  EXPECT_TRUE(ShutDownDone());
  EXPECT_EQ(host.Count("FreeEngine"), 1);
}

TEST_F(MainWindowLifeCycleTest, AScheduledStartOutsideLiveIsReportedToTheScheduler) {
  std::vector<std::pair<platform::WPARAM, platform::LPARAM>> reports;
  // A window of the agent's class that records each status message it receives.
  platform::TWindowHandle agent(kAgentWindowClass, [&](platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
    if (message == MsgAgentStatus) reports.emplace_back(w, l);
    return 0;
  });
  EnsureAppModeInfo();
  int loads = 0;
  life.LoadRelayRecording = [&] { return ++loads, false; };
  // Outside Live, a scheduled start is refused with the report (3, 0), and no relay recording is
  // loaded.
  life.WMStartScheduledRecording();
  EXPECT_EQ(reports, (std::vector<std::pair<platform::WPARAM, platform::LPARAM>>{{3, 0}}));
  EXPECT_EQ(loads, 0);

  // In Live, the relay recording is loaded once. Its false result adds no report here.
  TheMainInfo->SetMode(TActivityMode::Live);
  life.WMStartScheduledRecording();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reports.size(), 1u);
}

// The agent hands a job over 2 s before its start; the scheduled recording before it may
// still run for a few seconds. Such a job waits for that recording's end and is then taken
// from "Relay.rec"; one that comes while more is left, or whose wait ends in another
// activity, is refused with 3.
TEST_F(MainWindowLifeCycleTest, AJobHandedOverWhileTheScheduledRecordingEndsWaitsForIt) {
  std::vector<platform::WPARAM> reports;
  platform::TWindowHandle agent(kAgentWindowClass, [&](platform::UINT message, platform::WPARAM w, platform::LPARAM) {
    if (message == MsgAgentStatus) reports.push_back(w);
    return 0;
  });
  EnsureAppModeInfo();
  activity.ScheduledStarts = true;
  life.LoadRelayRecording = [] { return true; };
  struct TCase {
    const char* Title;
    std::optional<int64_t> SecondsLeft;
    TActivityMode Next;  // the activity that follows the recording
    std::vector<platform::WPARAM> Reports;
    bool Posted;  // 3025 posted again for the waiting job
  };
  const std::vector<TCase> cases = {
      {"last seconds", 2, TActivityMode::Live, {}, true},
      {"limit reached", 0, TActivityMode::Live, {}, true},
      {"half a minute left", 30, TActivityMode::Live, {}, true},
      {"more left", 31, TActivityMode::Live, {3}, false},
      {"no length known", std::nullopt, TActivityMode::Live, {3}, false},
      {"another activity follows", 2, TActivityMode::Capture, {3}, false},
  };
  const std::string posted = "post " + std::to_string(MsgStartScheduledRecording);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TheMainInfo->SetMode(TActivityMode::Live);
    // A first job, taken in Live, starts the scheduled capture that the later job meets.
    life.WMStartScheduledRecording();
    ASSERT_EQ(TheMainInfo->Mode(), TActivityMode::ScheduledCapture);
    reports.clear();
    window.Calls.clear();
    // Each case sets the time left in that recording; nullopt means no length is known.
    life.ScheduledSecondsLeft = [&] { return c.SecondsLeft; };
    life.WMStartScheduledRecording();
    platform::ProcessMessages();
    // Up to 30 seconds left the job waits, so 30 waits and 31 is refused at once.
    const bool waits = c.SecondsLeft && *c.SecondsLeft <= 30;
    EXPECT_EQ(reports.empty(), waits) << "a waiting job is not refused, another at once";
    // Staying in scheduled capture does not yet take the waiting job.
    life.ActivityChanged(TActivityMode::ScheduledCapture);
    EXPECT_TRUE(window.Calls.empty());
    // The next activity decides. Live reposts the start once, while another activity refuses the
    // job with 3.
    life.ActivityChanged(c.Next);
    platform::ProcessMessages();
    EXPECT_EQ(reports, c.Reports);
    EXPECT_EQ(std::count(window.Calls.begin(), window.Calls.end(), posted), c.Posted ? 1 : 0);
    // A further change to Live does not post the job a second time.
    life.ActivityChanged(TActivityMode::Live);
    EXPECT_EQ(std::count(window.Calls.begin(), window.Calls.end(), posted), c.Posted ? 1 : 0) << "taken once";
  }
}

TEST_F(MainWindowLifeCycleTest, TheSchedulerOfTheRunningModeHearsEvenAfterTheStoredModeChanged) {
  int agentReports = 0, centreReports = 0;
  platform::TWindowHandle agent(kAgentWindowClass, [&](platform::UINT message, platform::WPARAM, platform::LPARAM) {
    if (message == MsgAgentStatus) ++agentReports;
    return 0;
  });
  platform::TWindowHandle centre(kCenterScheduleWindowClass,
                                 [&](platform::UINT message, platform::WPARAM, platform::LPARAM) {
                                   if (message == MsgAgentStatus) ++centreReports;
                                   return 0;
                                 });
  // Mode 2 is read here. The stored mode is then changed to 4, but the report still goes to the
  // agent and not to the centre window.
  EnsureAppModeInfo();  // runs in mode 2
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 4));
  life.LoadRelayRecording = [] { return false; };
  life.WMStartScheduledRecording();
  EXPECT_EQ(agentReports, 1);
  EXPECT_EQ(centreReports, 0);
}

TEST_F(MainWindowLifeCycleTest, OnlyCentreModesTakeTheLaunchersSnapshotFormat) {
  ASSERT_NE(TheSnapshotInfo, nullptr);
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kCenterLanguageKey, "SnapshotFormat", 0x201));
  // For each mode the format is reset to 0 and the mode info reloaded. With the stored 0x201, mode
  // 3 ends with format 1 while mode 2 keeps 0.
  for (const auto [mode, expected] : {std::pair{2, 0}, std::pair{3, 1}}) {
    TheSnapshotInfo->Format = 0;
    UseAppMode(mode);
    ASSERT_TRUE(EnsureAppModeInfo());
    life.SelectStoredLanguage();
    EXPECT_EQ(TheSnapshotInfo->Format, expected) << "mode " << mode;
  }
}

}  // namespace
