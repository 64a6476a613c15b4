// The main window's links to the time-shift player: they reach whichever player exists when
// the launcher's message arrives (none before time-shift playback starts, a new one after a
// restart), and stay harmless once the player is gone.
#include <gtest/gtest.h>

#include "EngineTestApplication.h"
#include "FakeSeeking.h"
#include "FormMainWindow.h"
#include "OEMInfo.h"
#include "TimeShiftInfo.h"
#include "TimeShiftWindowLinks.h"

namespace {

class TimeShiftWindowLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineTestApplication();
    TheOEMInfo = std::make_unique<TOEMInfo>();
    TheOEMInfo->TimeShiftDelay = 3;
    InstallTimeShiftWindowLinks(hooks, [this](int32_t percent, int32_t position, int32_t duration) {
      shown.push_back({percent, position, duration});
    });
  }
  void TearDown() override {
    TheTimeShiftPlayback.reset();
    RemoveTimeShiftWindowLinks(hooks);
    TheOEMInfo.reset();
  }
  // A finished buffer of 100 s in a player that the links did not see being made.
  std::shared_ptr<TFakeSeeking> NewPlayer() {
    auto seeking = std::make_shared<TFakeSeeking>();
    seeking->Stop = 1'000'000'000;
    TheTimeShiftPlayback = std::make_unique<TTimeShiftPlaybackProject>(nullptr, true, false);
    TheTimeShiftPlayback->Live = false;
    TheTimeShiftPlayback->Seeking = seeking;
    return seeking;
  }
  TMainWindowHooks hooks;
  std::vector<std::array<int32_t, 3>> shown;
};

TEST_F(TimeShiftWindowLinks, MessagesReachThePlayerThatExistsWhenTheyArrive) {
  // No player yet: nothing to seek, mute or size, and the window knows there is none.
  EXPECT_FALSE(hooks.PlayerPlaying().has_value());
  hooks.TimeShiftSeekPercent(50);
  hooks.PlayerSetStreamOn(false);
  hooks.PlayerSetDisplaySettings(2, true);

  const auto first = NewPlayer();
  EXPECT_EQ(hooks.PlayerPlaying(), std::optional<bool>(false));
  TheTimeShiftPlayback->Playing = true;
  EXPECT_EQ(hooks.PlayerPlaying(), std::optional<bool>(true));
  hooks.TimeShiftSeekPercent(50);
  hooks.TimeShiftSeekPercent(101);  // outside the scale: no seek
  EXPECT_EQ(first->Targets, std::vector<int64_t>{500'000'000});
  // Without its stream switch the player keeps its sound state.
  hooks.PlayerSetStreamOn(false);
  EXPECT_TRUE(TheTimeShiftPlayback->AudioOn);
  hooks.PlayerSetDisplaySettings(1, false);  // no picture window: nothing to place

  // A second player after a restart takes the seeks; the first one is gone.
  const auto second = NewPlayer();
  hooks.TimeShiftSeekPercent(25);
  EXPECT_EQ(second->Targets, std::vector<int64_t>{250'000'000});
  EXPECT_EQ(first->Targets.size(), 1u);
  TheTimeShiftPlayback.reset();
  EXPECT_FALSE(hooks.PlayerPlaying().has_value());
  hooks.TimeShiftSeekPercent(75);
  EXPECT_EQ(second->Targets.size(), 1u);
}

TEST_F(TimeShiftWindowLinks, PositionReportsReachTheWindowUntilItGoes) {
  ASSERT_TRUE(TimeShiftPositionHook);
  TimeShiftPositionHook(40, 12, 30);
  EXPECT_EQ(shown, (std::vector<std::array<int32_t, 3>>{{40, 12, 30}}));
  RemoveTimeShiftWindowLinks(hooks);
  EXPECT_FALSE(TimeShiftPositionHook);
  EXPECT_FALSE(hooks.TimeShiftSeekPercent || hooks.PlayerPlaying || hooks.PlayerSetStreamOn ||
               hooks.PlayerSetDisplaySettings);
}

}  // namespace
