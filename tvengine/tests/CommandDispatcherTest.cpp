/*
 * Tests the command dispatcher. ExecuteCommand runs a numeric command against the global main,
 * channel and application-mode state; RemoteCommand gates launcher requests first; KeyAction maps
 * keys to commands or window actions. The fixture installs a recording ICommandSide with a fake
 * mixer and a list of open dialogs, so each test reads back what was asked of the window as log
 * strings. The tests check channel stepping through the list, the panel or the preview, and digit
 * routing by mode. They also check volume, mute and audio-mode changes, what a running scan
 * blocks, activity switches and audio-track cycling. Launcher gating by ready state and open
 * dialogs, and the Setup dialog's handling of the ready flag, are covered last.
 */
#include "AllowingActivity.h"
#include "AudioAdjustInfo.h"
#include "CommandDispatcher.h"
#include "Mixer.h"
#include "Folders.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A mixer whose volume, mute and channel mode are plain fields the tests set and read; SetVolume
// clamps into 0 to kVolumeMaximum.
class TFakeMixer : public IAudioMixer {
 public:
  int32_t volume = 30000;
  bool muted = false;
  int32_t channelMode = 0;
  int32_t MasterVolume() override { return volume; }
  void SetVolume(int32_t v) override { volume = std::clamp(v, 0, kVolumeMaximum); }
  bool Muted() override { return muted; }
  void SetMute(bool m) override { muted = m; }
  int32_t ChannelMode() override { return channelMode; }
  void SetChannelMode(int32_t m) override { channelMode = m; }
};

// Records what the dispatcher asks of the window, the dialogs and the engine.
class TRecordingSide : public ICommandSide {
 public:
  // Every call the dispatcher makes, as text, in order.
  std::vector<std::string> log;
  TFakeMixer mixer;
  // False makes Mixer() return nullptr.
  bool hasMixer = true;
  bool panel = false;
  bool skipScrambled = false;
  // The answer given when the preview asks whether to skip scrambled channels.
  bool PreviewSkipsScrambled() override { return skipScrambled; }
  bool teletextView = false;
  bool fullScreen = false;
  // Dialogs reported as open; CloseDialog removes one and logs its enum value as a number.
  std::vector<TDialogKind> openDialogs;

  bool MainWindowExists() override { return true; }
  void CloseMainWindow() override { log.push_back("close"); }
  bool IsFullScreen() override { return fullScreen; }
  void SetFullScreen(bool on) override { log.push_back(on ? "fullscreen on" : "fullscreen off"); }
  bool TeletextViewShown() override { return teletextView; }
  void PreviewKey(uint16_t key) override { log.push_back("preview key " + std::to_string(key)); }
  void MainWindowDoubleClick() override { log.push_back("double click"); }
  void AudioChannelModeChanged(int32_t mode) override { log.push_back("audio mode " + std::to_string(mode)); }
  void ShowOSDText(const std::string& text, uint8_t kind) override {
    log.push_back("osd " + std::to_string(kind) + " " + text);
  }
  void HideOSDText() override { log.push_back("osd hide"); }
  bool ChannelPanelExists() override { return panel; }
  void SelectNextPanelChannel() override { log.push_back("panel next"); }
  void SelectPreviousPanelChannel() override { log.push_back("panel previous"); }
  void ShowChannelPanel() override { log.push_back("panel show"); }
  void HideChannelPanel() override { log.push_back("panel hide"); }
  bool DialogExists(TDialogKind d) override {
    return std::find(openDialogs.begin(), openDialogs.end(), d) != openDialogs.end();
  }
  void CloseDialog(TDialogKind d) override {
    log.push_back("close dialog " + std::to_string(static_cast<int>(d)));
    std::erase(openDialogs, d);
  }
  void DigitKeyPress(char c) override { log.push_back(std::string("digit ") + std::to_string(static_cast<int>(c))); }
  void ShowWarningText(std::string_view text) override { log.push_back("warning " + std::string(text)); }
  IAudioMixer* Mixer() override { return hasMixer ? &mixer : nullptr; }
  bool IsTeletextViewerRunning() override { return false; }
  bool RunTeletextViewer() override { return false; }
  bool EngineExists() override { return false; }
  bool setupThrows = false;
  bool readyDuringSetup = true;
  // Stores the ready flag as seen while the dialog is up, and throws after logging when
  // setupThrows is set, so a test can check that the flag is restored after an exception.
  bool ShowSetupDialog(bool stayOnTop) override {
    readyDuringSetup = TheMainInfo->Ready;
    log.push_back(stayOnTop ? "setup on top" : "setup");
    if (setupThrows) throw std::runtime_error("dialog failed");
    return true;
  }
  void BringSetupDialogToFront() override { log.push_back("setup to front"); }
};

// The activity engine's window side; it accepts every preview change, so mode switches are not
// blocked here.
class TAllowingWindow : public IActivityWindow {
 public:
  bool EnterChannelPreview() override { return true; }
  bool LeaveChannelPreview() override { return true; }
  void HideChannelPanel() override {}
  void ShowChannelPanel() override {}
};

// VideoPid 0 with service type 2 makes a radio entry; CurrentAudio starts at track 1 of
// audioCount.
TChannelRecord Channel(const std::string& name, int32_t audioCount = 1, bool radio = false) {
  TChannelRecord r;
  r.Name = name;
  r.Frequency = 11000;
  r.VideoPid = radio ? 0 : 100;
  r.ServiceType = radio ? 2 : 1;
  r.AudioCount = audioCount;
  r.CurrentAudio = 1;
  return r;
}

// Live view on the first of three channels, a favourites list of two, application mode 2.
class CommandDispatcherTest : public ::testing::Test, public settingstest::TSettingsFixture {
 protected:
  // The members engine, window and side are constructed before this body runs, so their addresses
  // can be handed on. The setup adds entries A to C and favourites FavA and FavB, with current 1.
  CommandDispatcherTest() {
    TheMainInfo->SetActivityEngine(&engine);
    TheMainInfo->SetActivityWindow(&window);
    TheMainInfo->SetMode(TActivityMode::Live);
    TheMainInfo->Ready = true;
    for (const char* name : {"A", "B", "C"}) TheChannelInfo->AddChannel(Channel(name), false, false);
    for (const char* name : {"FavA", "FavB"}) TheChannelInfo->AddChannel(Channel(name), false, true);
    TheChannelInfo->SetCurrent(1);
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = 2;
    SetCommandSide(&side);
  }
  // Clears the global pointer, so the dispatcher keeps none to side once the fixture's members are
  // destroyed.
  ~CommandDispatcherTest() override { SetCommandSide(nullptr); }

  // True when the entry appears anywhere in the side's log.
  bool Logged(const std::string& entry) const {
    return std::find(side.log.begin(), side.log.end(), entry) != side.log.end();
  }

  TAllowingActivity engine;
  TAllowingWindow window;
  TRecordingSide side;
};

TEST_F(CommandDispatcherTest, ChannelSteppingWrapsInTheListInUseAndRecalls) {
  struct Case {
    int32_t code;
    bool favourites;
    int32_t start;
    int32_t expected;
  };
  // 4001 steps to the next entry and 4002 to the previous one, wrapping at the ends of whichever
  // list is in use.
  const Case cases[] = {
      {4001, false, 1, 2}, {4001, false, 3, 1}, {4002, false, 1, 3}, {4002, false, 2, 1},
      {4001, true, 2, 1},  {4002, true, 1, 2},
  };
  for (const Case& c : cases) {
    TheChannelInfo->SetUseFavourites(c.favourites);
    c.favourites ? TheChannelInfo->SelectFavourite(c.start) : TheChannelInfo->Select(c.start);
    ExecuteCommand(c.code);
    const int32_t now = c.favourites ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll();
    EXPECT_EQ(now, c.expected) << "code " << c.code << " from " << c.start << " favourites " << c.favourites;
  }
  TheChannelInfo->SetUseFavourites(false);
  TheChannelInfo->Select(3);
  TheChannelInfo->Select(1);
  // 4003 recalls: after selecting 3 and then 1, it returns to 3.
  ExecuteCommand(4003);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 3);
}

TEST_F(CommandDispatcherTest, ChannelSteppingGoesThroughThePanelOrTheMosaic) {
  // With the channel panel present, stepping moves the panel's selection and leaves the current
  // channel at 1.
  side.panel = true;
  ExecuteCommand(4001);
  ExecuteCommand(4002);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 1);
  // In the channel preview, the stepping codes, volume up and 10020 reach the preview as key codes
  // instead.
  TheMainInfo->SetMode(TActivityMode::ChannelPreview);
  ExecuteCommand(4001);
  ExecuteCommand(4002);
  ExecuteCommand(401);
  ExecuteCommand(10020);
  EXPECT_EQ(side.log, (std::vector<std::string>{"panel next", "panel previous", "preview key 38", "preview key 40",
                                                "preview key 39", "preview key 13"}));
}

TEST_F(CommandDispatcherTest, DigitsReachDigitEntryOnlyWhenLiveReadyOrTeletextDigits) {
  // Codes 10000 to 10009 give the digits '0' to '9', logged by character value as 48 to 57; 10012
  // and 10100 together add '1', '2', 13 and '.'.
  for (int32_t code = 10000; code <= 10009; ++code) ExecuteCommand(code);
  ExecuteCommand(10012);
  ExecuteCommand(10100);
  std::vector<std::string> expected;
  for (int c = '0'; c <= '9'; ++c) expected.push_back("digit " + std::to_string(c));
  for (int c : {int{'1'}, int{'2'}, 13, int{'.'}}) expected.push_back("digit " + std::to_string(c));
  EXPECT_EQ(side.log, expected);

  struct Case {
    TActivityMode mode;
    bool teletextView;
    uint8_t appMode;
    bool passes;
  };
  // In these rows, digits pass outside live view when the teletext view is shown and the
  // application mode is 2 or 3; each failing row lacks one of these.
  const Case cases[] = {
      {TActivityMode::Capture, false, 2, false},  {TActivityMode::Teletext, true, 2, true},
      {TActivityMode::Teletext, true, 4, false},  {TActivityMode::Teletext, false, 3, false},
      {TActivityMode::Capture, true, 3, true},
  };
  for (const Case& c : cases) {
    // Passing through live first gives every case the same starting mode before the switch.
    TheMainInfo->SetMode(TActivityMode::Live);
    TheMainInfo->SetMode(c.mode);
    side.teletextView = c.teletextView;
    TheAppModeInfo->AppMode = c.appMode;
    side.log.clear();
    ExecuteCommand(10005);
    ExecuteCommand(10021);
    ExecuteCommand(10011);  // live-ready only
    // 10005 gives '5' (53) and 10021 gives 27; 10011 is absent because it needs live view and
    // ready.
    const std::vector<std::string> passed{"digit 53", "digit 27"};
    EXPECT_EQ(side.log, c.passes ? passed : std::vector<std::string>{})
        << "mode " << static_cast<int>(c.mode) << " app mode " << int{c.appMode};
  }
}

TEST_F(CommandDispatcherTest, ExitAbortsARunningScanAndClosesTheWindow) {
  // Exit (1) during a scan sets AbortScan, then closes the main window.
  TheChannelInfo->Scanning = true;
  ExecuteCommand(1);
  EXPECT_TRUE(TheChannelInfo->AbortScan);
  EXPECT_EQ(side.log, std::vector<std::string>{"close"});
}

TEST_F(CommandDispatcherTest, VolumeAndMuteShowTheirTextsOfKindZero) {
  struct Case {
    int32_t code;
    int32_t volume;
    const char* text;
    int32_t volumeAfter;
  };
  // The step is 6553, and the text shows volume*100/65536 rounded down. 30000+6553 = 36553 shows
  // 55%; 65000+6553 is held at 65536, or 100%. 3000-6553 stops at 0, and 65536-6553 = 58983 shows
  // 90%.
  const Case cases[] = {
      {401, 30000, "osd 0 Volume 55%", 36553},  {401, 65000, "osd 0 Volume 100%", 65536},
      {402, 3000, "osd 0 Volume 0%", 0},        {402, 65536, "osd 0 Volume 90%", 58983},
  };
  for (const Case& c : cases) {
    side.log.clear();
    side.mixer.volume = c.volume;
    ExecuteCommand(c.code);
    EXPECT_EQ(side.log, std::vector<std::string>{c.text}) << c.code << " from " << c.volume;
    EXPECT_EQ(side.mixer.volume, c.volumeAfter);
  }
  // 403 flips mute on each press and shows a text of kind 0 each time.
  side.log.clear();
  ExecuteCommand(403);
  EXPECT_TRUE(side.mixer.muted);
  ExecuteCommand(403);
  EXPECT_FALSE(side.mixer.muted);
  EXPECT_EQ(side.log, (std::vector<std::string>{"osd 0 Mute OFF", "osd 0 Mute ON"}));

  side.log.clear();
  // Without a mixer, the volume, mute and audio-mode codes change nothing and show no text.
  side.hasMixer = false;
  for (const int32_t code : {401, 402, 403, 7000}) ExecuteCommand(code);
  EXPECT_TRUE(side.log.empty());
}

TEST_F(CommandDispatcherTest, AudioChannelModeCyclesStereoLeftRight) {
  // Each 7000 advances the channel mode by one, going from 2 back to 0, and reports the mode to
  // the side.
  for (int i = 0; i < 3; ++i) ExecuteCommand(7000);
  EXPECT_EQ(side.log, (std::vector<std::string>{"audio mode 1", "audio mode 2", "audio mode 0"}));
}

TEST_F(CommandDispatcherTest, WhileAScanRunsOnlyTheAllowedCommandsAct) {
  // A scan in progress blocks every code in this list: no mode change, no channel change, no call
  // to the side, and the scan goes on.
  TheChannelInfo->Scanning = true;
  for (const int32_t code : {7, 8, 50, 300, 1000, 1001, 2000, 4001, 4002, 4003, 7000, 10003, 10010, 10020, 10021, 10100})
    ExecuteCommand(code);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 1);
  EXPECT_TRUE(side.log.empty());
  EXPECT_FALSE(TheChannelInfo->AbortScan);

  // The launcher passes only 4004; the always-commands run when called directly.
  RemoteCommand(403, 0);
  EXPECT_TRUE(side.log.empty());
  ExecuteCommand(403);
  EXPECT_EQ(side.log, std::vector<std::string>{"osd 0 Mute OFF"});

  // 4004 from the launcher aborts the scan, keeps the selected channel and writes both
  // configuration files into the settings folder.
  TheChannelInfo->Select(2);
  RemoteCommand(4004, 0);
  EXPECT_TRUE(TheChannelInfo->AbortScan);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 2);
  EXPECT_TRUE(platform::FileExists(folder + "TDVBS.cfg"));
  EXPECT_TRUE(platform::FileExists(folder + "TDVBS2.cfg"));
}

TEST_F(CommandDispatcherTest, RetuneDuringAScanInApplicationModeFiveLeavesTheScanRunning) {
  // In application mode 5, the same retune leaves AbortScan unset.
  TheAppModeInfo->AppMode = 5;
  TheChannelInfo->Scanning = true;
  ExecuteCommand(4004);
  EXPECT_FALSE(TheChannelInfo->AbortScan);
}

TEST_F(CommandDispatcherTest, ActivityCommandsFollowTheirConditions) {
  // 50 toggles teletext from live and back, 1001 enters capture only from live, and 1002 returns
  // to live and shows the channel panel.
  ExecuteCommand(50);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Teletext);
  ExecuteCommand(50);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  ExecuteCommand(1001);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Capture);
  ExecuteCommand(1001);  // only from live view
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Capture);
  ExecuteCommand(1002);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  EXPECT_TRUE(Logged("panel show"));

  // A radio entry at position 1 blocks 2000 and 1000, so the mode stays live.
  TheChannelInfo->PutChannel(1, Channel("Radio", 1, true), false);
  ExecuteCommand(2000);
  ExecuteCommand(1000);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  TheChannelInfo->PutChannel(1, Channel("A"), false);
  ExecuteCommand(2000);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::TimeShift);
  ExecuteCommand(3000);  // the engine does not report playback possible
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::TimeShift);

  // 8 does nothing in time shift. From live it opens the channel preview, and inside the preview
  // it acts as a main-window double click.
  ExecuteCommand(8);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::TimeShift);
  ExecuteCommand(1002);
  ExecuteCommand(8);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::ChannelPreview);
  ExecuteCommand(8);
  EXPECT_TRUE(Logged("double click"));
}

TEST_F(CommandDispatcherTest, ThePreviewSkipsScrambledChannelsOnceAroundTheAllList) {
  // Five channels of which the last two are favourites; the scrambled flags vary by case.
  for (const char* name : {"D", "E"}) TheChannelInfo->AddChannel(Channel(name), false, false);
  side.skipScrambled = true;
  struct TCase {
    const char* what;
    std::vector<bool> scrambled;  // entries 1 to 5 of all channels
    bool favourites;
    int32_t start;
    int32_t expected;
  };
  // With skipping on, 8 looks forward through the all list from the start, wraps past the last
  // entry, and stays at the start when every entry is scrambled. Favourites in use do not change
  // which list is searched, and a start beyond the two favourites is kept.
  const TCase cases[] = {
      {"next clear entry", {true, true, false, false, false}, false, 1, 3},
      {"wraps after the last", {false, false, true, true, true}, false, 4, 1},
      {"favourites in use: the all list still", {true, true, true, false, true}, true, 1, 4},
      {"every channel scrambled: back at the start", {true, true, true, true, true}, false, 2, 2},
      {"entry beyond the favourites, all scrambled", {true, true, true, true, true}, true, 4, 4},
  };
  for (const auto& c : cases) {
    // Rewrites entries 1 to 5 as A to E with the case's scrambled flags.
    for (int32_t n = 1; n <= 5; ++n) {
      TChannelRecord r = Channel(std::string(1, static_cast<char>('A' + n - 1)));
      r.Scrambled = c.scrambled[n - 1];
      TheChannelInfo->PutChannel(n, r, false);
    }
    TheMainInfo->SetMode(TActivityMode::Live);
    TheChannelInfo->SetUseFavourites(c.favourites);
    TheChannelInfo->SetCurrent(c.start);
    ExecuteCommand(8);
    EXPECT_EQ(TheChannelInfo->CurrentAll(), c.expected) << c.what;
  }
}

TEST_F(CommandDispatcherTest, AudioTrackAndChannelOsdUseTheFavouriteInUse) {
  // FavB in the favourites gets three tracks; its copy in the all list is not touched.
  TheChannelInfo->PutChannel(2, Channel("FavB", 3), true);
  TheChannelInfo->SetUseFavourites(true);
  TheChannelInfo->SelectFavourite(2);
  TChannelRecord record;
  // With three MPEG tracks, 300 cycles the favourite in use from 1 to 2, 3 and back to 1.
  for (const int32_t expected : {2, 3, 1}) {
    ExecuteCommand(300);
    ASSERT_TRUE(TheChannelInfo->GetChannel(2, record, true));
    EXPECT_EQ(record.CurrentAudio, expected);
  }
  ASSERT_TRUE(TheChannelInfo->GetChannel(2, record, false));
  EXPECT_EQ(record.CurrentAudio, 1);  // the entry of all channels is untouched

  // 22, then 300 on FavA, which has one track, give the three texts below; the channel number
  // shown is FavB's favourite position, 2.
  ExecuteCommand(22);
  TheChannelInfo->SelectFavourite(1);
  ExecuteCommand(300);
  EXPECT_EQ(side.log, (std::vector<std::string>{"osd hide", "osd 1 CH=2 FavB", "osd 1 No SAP."}));
}

TEST_F(CommandDispatcherTest, AnAc3StreamIsTheTrackAfterTheMpegTracks) {
  struct TCase {
    int32_t AudioCount, Ac3Pid;
    std::vector<int32_t> Steps;  // CurrentAudio after each command 300
  };
  // An AC-3 PID adds a track after the MPEG ones: two MPEG tracks with AC-3 cycle 2, 3, 1; one
  // with AC-3 cycles 2, 1; two without AC-3 cycle 2, 1.
  for (const TCase& c : {TCase{2, 260, {2, 3, 1}}, TCase{1, 260, {2, 1}}, TCase{2, 0, {2, 1}}}) {
    TChannelRecord entry = Channel("Tracks", c.AudioCount);
    entry.Ac3Pid = c.Ac3Pid;
    TheChannelInfo->PutChannel(1, entry, false);
    TheChannelInfo->Select(1);
    for (const int32_t expected : c.Steps) {
      ExecuteCommand(300);
      TChannelRecord record;
      ASSERT_TRUE(TheChannelInfo->GetChannel(1, record, false));
      EXPECT_EQ(record.CurrentAudio, expected) << c.AudioCount << " tracks, AC-3 PID " << c.Ac3Pid;
    }
  }
}

TEST_F(CommandDispatcherTest, LauncherCommandsRespectWarningReadyAndDialogs) {
  // The numbers in "close dialog" are the dialogs' enum values. The first launcher command closes
  // only the warning and goes no further, since the other dialogs stay open.
  side.openDialogs = {TDialogKind::Guide, TDialogKind::Warning, TDialogKind::SetupWizard};
  RemoteCommand(403, 0);
  EXPECT_EQ(side.log, std::vector<std::string>{"close dialog 1"});  // only the warning closes

  side.log.clear();
  RemoteCommand(403, 0);  // a dialog is open
  EXPECT_TRUE(side.log.empty());

  // When not ready, the launcher's command is ignored even with no dialog open.
  TheMainInfo->Ready = false;
  side.openDialogs = {};
  RemoteCommand(403, 0);
  EXPECT_TRUE(side.log.empty());

  // Exit from the launcher still runs while not ready: it closes the three open dialogs, then the
  // window, and aborts the scan.
  side.openDialogs = {TDialogKind::SaveTimeShift, TDialogKind::Guide, TDialogKind::SetupWizard};
  TheChannelInfo->Scanning = true;
  RemoteCommand(1, 0);
  EXPECT_EQ(side.log, (std::vector<std::string>{"close dialog 0", "close dialog 3", "close dialog 5", "close"}));
  EXPECT_TRUE(TheChannelInfo->AbortScan);

  side.log.clear();
  TheMainInfo->Ready = true;
  TheChannelInfo->Scanning = false;
  // The sleep timer command takes its minutes from the second argument.
  RemoteCommand(20, 30);
  EXPECT_EQ(side.log, std::vector<std::string>{"osd 1 SleepTimer: 30 minute."});
}

TEST_F(CommandDispatcherTest, TeletextViewerThatCannotStartShowsItsWarning) {
  // 15 tries to start the teletext viewer; the fake reports failure, so a warning is shown.
  ExecuteCommand(15);
  EXPECT_EQ(side.log, std::vector<std::string>{"warning Cannot execute Teletext "});
}

TEST_F(CommandDispatcherTest, CommandsOfUnbuiltPartsDoNothingOnAPlainSide) {
  // With no side set, none of these codes changes the mode, the current channel or the ready flag,
  // including 99999 and -1.
  SetCommandSide(nullptr);
  for (const int32_t code : {2, 3, 5, 7, 14, 16, 21, 22, 51, 52, 401, 402, 403, 404, 1000, 1003, 1004, 1005, 1006,
                             1007, 1008, 1009, 2001, 4005, 5001, 7000, 8000, 8004, 10003, 99999, -1})
    ExecuteCommand(code);
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 1);
  EXPECT_TRUE(TheMainInfo->Ready);
}

TEST_F(CommandDispatcherTest, TheEnginesAudioAdjustmentIsTheDefaultMixer) {
  SetCommandSide(nullptr);
  ExecuteCommand(403);  // no mixer yet: nothing
  // A platform fake mixer with one card, whose speakers start at 40000 on both sides, unmuted,
  // plus one line input. The TAudioAdjustInfo built on it then takes over volume, mute and channel
  // mode.
  auto mixer = std::make_unique<platform::TFakeMixer>();
  platform::TFakeMixer::TDestination speakers{platform::TMixerComponent::Speakers, {40000, 40000, false}, {}};
  speakers.Lines.push_back({"Line In", {}});
  mixer->Devices = {{"Card", {speakers}}};
  TheAudioAdjustInfo = std::make_unique<TAudioAdjustInfo>(std::move(mixer));
  ASSERT_TRUE(TheAudioAdjustInfo->Available);
  ExecuteCommand(401);
  EXPECT_EQ(TheAudioAdjustInfo->MasterVolume, 40000 + kVolumeStep);
  ExecuteCommand(403);
  EXPECT_TRUE(TheAudioAdjustInfo->Muted);
  ExecuteCommand(7000);
  EXPECT_EQ(TheAudioAdjustInfo->ChannelMode, 1);
  // Reset so the global does not carry over into later tests.
  TheAudioAdjustInfo.reset();
}

TEST_F(CommandDispatcherTest, SetupDialogClearsReadyWhileOpenAndRestoresItEvenWhenItFails) {
  // Setup (7) clears ready while the dialog is open, hides the panel before it, and sets ready
  // back afterwards.
  ExecuteCommand(7);
  EXPECT_FALSE(side.readyDuringSetup);
  EXPECT_TRUE(TheMainInfo->Ready);
  EXPECT_EQ(side.log, (std::vector<std::string>{"panel hide", "setup", "panel show"}));

  side.log.clear();
  side.setupThrows = true;
  // In application mode 5 the dialog is asked to stay on top; the throw still leaves ready true.
  TheAppModeInfo->AppMode = 5;
  EXPECT_THROW(ExecuteCommand(7), std::runtime_error);
  EXPECT_TRUE(TheMainInfo->Ready);
  EXPECT_EQ(side.log, (std::vector<std::string>{"panel hide", "setup on top"}));  // no panel in mode 5
}

// While Setup is open its modal loop runs the launcher's requests: a second request for it
// brings the open one to the front and leaves the ready flag to it; the launcher hears of
// the close only from the request that ran the dialog.
TEST_F(CommandDispatcherTest, ASetupRequestWhileSetupIsOpenBringsThatOneToTheFront) {
  // With Setup already open and ready false, the new request only brings the dialog forward, and
  // ready is left false.
  side.openDialogs = {TDialogKind::Setup};
  TheMainInfo->Ready = false;
  ExecuteCommand(7);
  EXPECT_EQ(side.log, std::vector<std::string>{"setup to front"});
  EXPECT_FALSE(TheMainInfo->Ready);
  side.log.clear();
  // OpenSetupOnRequest returns false when it only brought the open dialog forward, and true when
  // it ran the dialog.
  EXPECT_FALSE(OpenSetupOnRequest());
  EXPECT_EQ(side.log, std::vector<std::string>{"setup to front"});

  side.log.clear();
  side.openDialogs = {};
  TheMainInfo->Ready = true;
  EXPECT_TRUE(OpenSetupOnRequest());
  EXPECT_EQ(side.log, (std::vector<std::string>{"panel hide", "setup", "panel show"}));
}

TEST(KeyTableTest, KeysGiveTheirCommandsAndWindowActions) {
  using K = TKeyAction;
  // Shorthand for an action that runs a dispatcher command.
  const auto cmd = [](int32_t code) { return K{K::Command, code}; };
  struct Case {
    uint16_t key;
    TShiftState shift;
    bool center;
    bool full;
    bool preview;
    K expected;
  };
  // Each row holds key, shift state, centre mode, full screen, preview and the expected action.
  // Escape leaves full screen first, otherwise picks a preview cell; Ctrl+F enters full screen
  // only when not already there. Shift+Ctrl+Add and Shift+Subtract change the volume, Ctrl gives
  // 1006 or 1007, and plain Add or Alt+Subtract step channels.
  const Case cases[] = {
      {kKeyBack, ssAlt, false, false, false, cmd(4003)},
      {kKeyEscape, 0, false, true, true, K{K::LeaveFullScreen}},
      {kKeyEscape, 0, false, false, true, K{K::ChoosePreviewCell}},
      {kKeyEscape, 0, false, false, false, K{}},
      {kKeyLeft, 0, false, false, false, cmd(402)},
      {kKeyUp, ssShift, false, false, false, cmd(4001)},
      {kKeyRight, 0, false, false, false, cmd(401)},
      {kKeyDown, 0, false, false, false, cmd(4002)},
      {kKeyInsert, 0, false, false, false, cmd(4005)},
      {kKeyF, ssCtrl, false, false, false, K{K::EnterFullScreen}},
      {kKeyF, ssCtrl, false, true, false, K{}},
      {kKeyF, 0, false, false, false, K{}},
      {kKeyI, ssCtrl, false, false, false, cmd(22)},
      {kKeyAdd, ssShift | ssCtrl, false, false, false, cmd(401)},
      {kKeyAdd, ssCtrl, false, false, false, cmd(1006)},
      {kKeyAdd, 0, false, false, false, cmd(4001)},
      {kKeySubtract, ssShift, false, false, false, cmd(402)},
      {kKeySubtract, ssCtrl, false, false, false, cmd(1007)},
      {kKeySubtract, ssAlt, false, false, false, cmd(4002)},
      {kKeyF1 + 2, 0, false, false, false, cmd(403)},
      {kKeyF1 + 3, 0, false, false, false, cmd(1000)},
      {kKeyF1 + 8, 0, false, false, false, cmd(7)},
      {kKeyF1 + 8, ssCtrl, false, false, false, K{}},
      {kKeyF1 + 10, 0, false, false, false, cmd(10)},
      {kKeyF12, ssCtrl, false, false, false, K{K::PopupMenu}},
      // Centre modes: arrows only in full screen, paging and the pad keys always.
      {kKeyLeft, 0, true, true, false, cmd(402)},
      {kKeyUp, 0, true, true, false, cmd(4001)},
      {kKeyLeft, 0, true, false, false, K{}},
      {kKeyPageUp, 0, true, false, false, cmd(4002)},
      {kKeyPageDown, 0, true, false, false, cmd(4001)},
      {kKeyAdd, ssCtrl, true, false, false, cmd(401)},
      {kKeySubtract, 0, true, false, false, cmd(402)},
      {kKeyF1 + 8, 0, true, false, false, K{}},
      {kKeyBack, 0, true, false, false, K{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyAction(c.key, c.shift, c.center, c.full, c.preview), c.expected)
        << "key " << c.key << " shift " << int{c.shift} << " centre " << c.center;
}

TEST_F(CommandDispatcherTest, ReservedPlayerKeyInPlaybackDoesNothing) {
  // Playback is entered from time shift; the assert confirms the mode got there.
  TheMainInfo->SetMode(TActivityMode::TimeShift);
  TheMainInfo->SetMode(TActivityMode::TimeShiftPlayback);
  ASSERT_EQ(TheMainInfo->Mode(), TActivityMode::TimeShiftPlayback);
  // Ctrl+Add, which maps to 1006 outside the centre modes, does nothing in time-shift playback.
  KeyToCommand(kKeyAdd, ssCtrl);
  EXPECT_TRUE(side.log.empty());
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::TimeShiftPlayback);
}

}  // namespace
