/*
 * Checks that engine notifications reach the window side in the expected order, using a logging
 * command side. TLoggingSide records each call it receives as a text line and answers the window,
 * mixer, teletext and subtitle questions from flags each test sets. Each test registers it with
 * SetCommandSide, fires the events, then clears the registration with nullptr before comparing the
 * log.
 */
#include "ChannelInfo.h"
#include "CommandDispatcher.h"
#include "EngineNotifications.h"
#include "IsolatedEnvironment.h"

#include <gtest/gtest.h>

namespace {

class TLoggingMixer : public IAudioMixer {
 public:
  // Starts at 2 so a test can see whether a channel change reset it: only the case with both a
  // window and a mixer expects 0.
  int32_t mode = 2;
  int32_t MasterVolume() override { return 0; }
  void SetVolume(int32_t) override {}
  bool Muted() override { return false; }
  void SetMute(bool) override {}
  int32_t ChannelMode() override { return mode; }
  void SetChannelMode(int32_t m) override { mode = m; }
};

class TLoggingSide : public ICommandSide {
 public:
  bool window = true;
  bool hasMixer = true;
  bool teletext = false;
  bool subtitles = false;
  TLoggingMixer mixer;
  std::vector<std::string> log;

  bool MainWindowExists() override { return window; }
  // Logs the mode as its underlying number, so TActivityMode::Teletext appears as "mode 6" in the
  // second test.
  void ShowModeName(TActivityMode mode) override { log.push_back("mode " + std::to_string(int{static_cast<uint8_t>(mode)})); }
  void ShowChannelInfo(int32_t n, const TChannelRecord& r) override { log.push_back("info " + std::to_string(n) + " " + r.Name); }
  void ShowEngineText(const std::string& text) override { log.push_back("text " + text); }
  void SelectPanelChannel(int32_t n) override { log.push_back("panel " + std::to_string(n)); }
  void AudioChannelModeChanged(int32_t mode) override { log.push_back("audio mode " + std::to_string(mode)); }
  // With hasMixer false it returns null, and the expected log then has no "audio mode" line.
  IAudioMixer* Mixer() override { return hasMixer ? &mixer : nullptr; }
  bool IsTeletextViewerRunning() override { return teletext; }
  bool SubtitlesShown() override { return subtitles; }
  bool TeletextRestart() override { log.push_back("teletext restart"); return true; }
  bool SubtitleRestart() override { log.push_back("subtitle restart"); return true; }
};

TEST(EngineNotificationsTest, AChannelChangeUpdatesTheWindowAndRestartsWhatRuns) {
  testsupport::TIsolatedEnvironment env;
  struct Case {
    bool window, mixer, teletext, subtitles;
    std::vector<std::string> expected;
  };
  // Without a main window nothing is logged, even with teletext and subtitles running. Without a
  // mixer, the two restarts follow the panel line.
  const Case cases[] = {
      {true, true, false, false, {"info 4 Four", "panel 4", "audio mode 0"}},
      {true, false, true, true, {"info 4 Four", "panel 4", "teletext restart", "subtitle restart"}},
      {false, true, true, true, {}},
  };
  TChannelInfo channels;
  TChannelRecord record;
  record.Name = "Four";
  for (const Case& c : cases) {
    TLoggingSide side;
    side.window = c.window;
    side.hasMixer = c.mixer;
    side.teletext = c.teletext;
    side.subtitles = c.subtitles;
    SetCommandSide(&side);
    ChannelChangedEvent(channels, 4, false, record);
    // Unregistered before the checks so the registered pointer does not outlive side, which ends
    // with this iteration.
    SetCommandSide(nullptr);
    EXPECT_EQ(side.log, c.expected) << "window " << c.window << " mixer " << c.mixer;
    EXPECT_EQ(side.mixer.mode, c.window && c.mixer ? 0 : 2);
  }
}

TEST(EngineNotificationsTest, ModeAndChannelTextReachTheWindow) {
  testsupport::TIsolatedEnvironment env;
  TLoggingSide side;
  SetCommandSide(&side);
  TMainInfo info;
  TChannelInfo channels;
  ModeChangedEvent(info, TActivityMode::Teletext);
  ChannelTextEvent(channels, 1, "DTV");
  SetCommandSide(nullptr);
  EXPECT_EQ(side.log, (std::vector<std::string>{"mode 6", "text DTV"}));
}

}  // namespace
