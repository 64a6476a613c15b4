// Full screen, always on top, the launcher's lock, the aspect, the single-click wait and
// dragging, on a recorded window.
#include "MainWindowGeometry.h"

#include "AppModeInfo.h"
#include "LauncherLink.h"
#include "MainInfo.h"

#include <gtest/gtest.h>

namespace {

// One recorded Notify call. The defaulted == lets whole vectors of notices be compared.
struct TNotice {
  uint32_t Message;
  int32_t WParam, LParam;
  bool operator==(const TNotice&) const = default;
};

// A window with no display that records every call. Its screen is fixed at 1920 by 1080.
class TRecordedWindow : public IGeometryWindow {
 public:
  QRect Bounds() override { return bounds; }
  void SetBounds(const QRect& b) override { bounds = b; }
  QSize ScreenSize() override { return {1920, 1080}; }
  // Each topmost change is logged as "top" or "untop", so the order of changes can be checked.
  void SetTopMost(bool on) override { topMost = on, log += on ? "top " : "untop "; }
  void ShowSkinFrame(bool visible) override { frame = visible; }
  void ReapplyAspect() override { ++reapplied; }
  void SetVideoAspect(int32_t aspect, bool full) override { video = {aspect, full}; }
  void ShowOSDText(const std::string& text) override { osd = text; }
  void Notify(uint32_t m, int32_t w, int32_t l) override { notices.push_back({m, w, l}); }
  // Each round adds its milliseconds and then calls onRound, so a test can deliver a double click
  // or a close in the middle of the click wait.
  void SleepAndProcessMessages(int32_t ms) override {
    ++rounds;
    slept += ms;
    if (onRound) onRound(rounds);
  }
  int32_t DoubleClickTime() override { return doubleClickTime; }
  bool PreviewShown() override { return preview; }
  void ClickPreviewLiveCell() override { log += "cell "; }
  void ChoosePreviewLiveCellAndShowPanel() override { log += "choose "; }
  void ControlsChanged() override {}
  bool Closing() override { return closing; }

  // Windowed bounds start at x 100, y 50, width 640, height 555.
  QRect bounds{100, 50, 640, 555};
  bool topMost = false, frame = true, preview = false, closing = false;
  int reapplied = 0, rounds = 0, slept = 0;
  int32_t doubleClickTime = 500;
  // Stays at -1 and false until SetVideoAspect is called.
  std::pair<int32_t, bool> video{-1, false};
  std::string osd, log;
  std::vector<TNotice> notices;
  std::function<void(int)> onRound;
};

class MainWindowGeometryTest : public ::testing::Test {
 protected:
  // TheMainInfo is global; TearDown resets it and frees the mode info so no state leaks into the
  // next test.
  void SetUp() override {
    TheMainInfo = std::make_unique<TMainInfo>();
    TheMainInfo->DeviceNumber = 1;
  }
  void TearDown() override {
    TheMainInfo.reset();
    FreeAppModeInfo();
  }
  // Replaces the global mode info; later calls in the same test take effect at once.
  void AppMode(uint8_t mode, bool skinFrame = true, bool dragMove = true) {
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = mode;
    TheAppModeInfo->SkinFrame = skinFrame;
    TheAppModeInfo->DragMove = dragMove;
  }

  TRecordedWindow window_;
  TMainWindowControls controls_;
  // Declared after window_ and controls_, so both are constructed before the geometry that refers
  // to them.
  TMainWindowGeometry g_{window_, controls_};
};

TEST_F(MainWindowGeometryTest, FullScreenCoversTheScreenAndLeavingRestoresBoundsAspectAndTopmost) {
  g_.SetAspectMode(1);
  g_.SetAlwaysOnTop(true);
  window_.log.clear();
  g_.SetFullScreen(true);
  // The screen grown by 4 on each side: -4 and 1920 + 8 = 1928 wide, 1080 + 8 = 1088 high.
  EXPECT_EQ(window_.bounds, QRect(-4, -4, 1928, 1088));
  // PackBounds takes top, left, height and width. Here those are 50, 100, 555 and 640, the bounds
  // before full screen.
  const TPackedBounds before = PackBounds(50, 100, 555, 640);
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0], (TNotice{MsgFullScreenEntered, before.WParam, before.LParam}));
  // While full screen, AspectMode reads 0, while GetAspectMode still reports the parked 1.
  EXPECT_EQ(g_.AspectMode, 0);
  EXPECT_EQ(g_.GetAspectMode(), 1);
  EXPECT_EQ(window_.video, (std::pair<int32_t, bool>{1, true}));
  EXPECT_FALSE(window_.frame);
  // Raised above the others, but not left topmost.
  EXPECT_EQ(window_.log, "top untop ");
  EXPECT_FALSE(window_.topMost);
  EXPECT_TRUE(controls_[TControl::itemFullScreen].Checked);
  EXPECT_FALSE(controls_[TControl::itemViewingOption].Visible);
  EXPECT_FALSE(controls_[TControl::itemAlwaysontop].Enabled);

  // An aspect chosen while full screen is overwritten by the parked one on leaving.
  g_.SetAspectMode(2);
  // The counter is cleared so the check below sees exactly one reapply, the one made on leaving
  // full screen.
  window_.reapplied = 0;
  g_.SetFullScreen(false);
  EXPECT_EQ(window_.bounds, QRect(100, 50, 640, 555));
  EXPECT_EQ(g_.AspectMode, 1);
  EXPECT_EQ(window_.reapplied, 1);
  EXPECT_TRUE(window_.frame);
  EXPECT_TRUE(window_.topMost);
  EXPECT_TRUE(TheMainInfo->AlwaysOnTop);
  EXPECT_EQ(window_.video, (std::pair<int32_t, bool>{1, false}));
  EXPECT_TRUE(controls_[TControl::itemAlwaysontop].Enabled);
  // Asking for the state in force does nothing.
  window_.notices.clear();
  // Asking for full screen off again sends no second notice.
  g_.SetFullScreen(false);
  EXPECT_TRUE(window_.notices.empty());
}

TEST_F(MainWindowGeometryTest, SkinFrameStaysHiddenWhenTheApplicationModeHasNone) {
  // Mode 5 without a skin frame: leaving full screen must not show a frame this mode lacks.
  AppMode(5, false);
  g_.SetFullScreen(true);
  g_.SetFullScreen(false);
  EXPECT_FALSE(window_.frame);
}

TEST_F(MainWindowGeometryTest, AlwaysOnTopSurvivesTheLockAndFullScreenInside) {
  g_.SetAlwaysOnTop(true);
  // The lock forces the window off top and hides the always-on-top and full-screen items, but
  // remembers the choice.
  g_.LockMessage(1, 1);
  EXPECT_TRUE(g_.Locked);
  EXPECT_FALSE(window_.topMost);
  EXPECT_FALSE(controls_[TControl::itemAlwaysontop].Visible);
  EXPECT_FALSE(controls_[TControl::itemFullScreen].Visible);
  // A second lock message and full screen while locked do not replace the user's choice.
  g_.LockMessage(1, 1);
  // Full screen inside the lock neither sets the window topmost nor overwrites the remembered
  // choice.
  g_.SetFullScreen(true);
  g_.SetFullScreen(false);
  EXPECT_FALSE(window_.topMost);
  // Unlocking restores topmost from the remembered choice and shows both items again.
  g_.LockMessage(0, 0);
  EXPECT_FALSE(g_.Locked);
  EXPECT_TRUE(window_.topMost);
  EXPECT_TRUE(controls_[TControl::itemAlwaysontop].Visible);
  EXPECT_TRUE(controls_[TControl::itemAlwaysontop].Checked);
  EXPECT_TRUE(controls_[TControl::itemFullScreen].Visible);

  // Locking while full screen leaves full screen first.
  g_.SetFullScreen(true);
  // Locking while full screen first leaves full screen; unlocking then restores topmost.
  g_.LockMessage(1, 1);
  EXPECT_FALSE(g_.FullScreen);
  EXPECT_FALSE(window_.topMost);
  g_.LockMessage(0, 0);
  EXPECT_TRUE(window_.topMost);
}

TEST_F(MainWindowGeometryTest, AspectButtonAndLauncherMessage) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    g_.CycleAspect();
    texts.push_back(window_.osd);
  }
  // Each press advances the aspect and shows its OSD text. The fourth press ends at "Free", which
  // checks the no-scale item.
  EXPECT_EQ(texts, (std::vector<std::string>{"4:3", "16:9", "16:10", "Free"}));
  EXPECT_TRUE(controls_[TControl::itemNoScale].Checked);
  // Outside mode 5 the message acts as the button; in mode 5 it picks, or is ignored.
  g_.AspectMessage(3);
  // Outside mode 5, value 3 acts as one more press, wrapping from Free to AspectMode 1.
  EXPECT_EQ(g_.AspectMode, 1);
  AppMode(5);
  // In mode 5, value 3 picks AspectMode 2, shown as "16:9". The values 5 and 0 below leave it
  // unchanged.
  g_.AspectMessage(3);
  EXPECT_EQ(g_.AspectMode, 2);
  EXPECT_TRUE(controls_[TControl::item16_9].Checked);
  EXPECT_EQ(window_.osd, "16:9");
  g_.AspectMessage(5);
  g_.AspectMessage(0);
  EXPECT_EQ(g_.AspectMode, 2);
}

TEST_F(MainWindowGeometryTest, SingleClickWaitsForADoubleClick) {
  AppMode(5);
  struct TCase {
    const char* Name;
    int32_t DoubleClickTime;
    bool FullScreen;
    bool DoubleClickDuringWait;
    int Rounds;
    std::vector<TNotice> Notices;
  };
  // The counts fix the wait: 33 rounds for 500 ms and 20 for 300 ms, each of 10 ms. In full
  // screen, a single click sends MsgFullScreenClick before MsgWindowClick.
  const TCase cases[] = {
      {"single, full screen", 500, true, false, 33, {{MsgFullScreenClick, 1, 1}, {MsgWindowClick, 1, 0}}},
      {"single, window", 300, false, false, 20, {{MsgWindowClick, 1, 0}}},
      {"double", 500, true, true, 33, {}},
  };
  for (const TCase& c : cases) {
    TRecordedWindow window;
    TMainWindowControls controls;
    TMainWindowGeometry g(window, controls);
    window.doubleClickTime = c.DoubleClickTime;
    g.FullScreen = c.FullScreen;
    if (c.DoubleClickDuringWait)
      window.onRound = [&](int round) {
        // Clearing the flag in round 3 stands for a double click arriving during the wait. The
        // wait still runs all its rounds but sends no click notice.
        if (round == 3) g.SingleClickArmed = false;
      };
    g.Click();
    EXPECT_EQ(window.rounds, c.Rounds) << c.Name;
    EXPECT_EQ(window.slept, c.Rounds * 10) << c.Name;
    EXPECT_EQ(window.notices, c.Notices) << c.Name;
    // After Click returns, the flag is armed again, ready for the next click.
    EXPECT_TRUE(g.SingleClickArmed) << c.Name;
  }
}

// The desktop's order of a double click: press, release, the second press as the double
// click and a second release, the last two arriving while the first click waits.
TEST_F(MainWindowGeometryTest, ADoubleClicksSecondReleaseIsNoClick) {
  // In round 3, the double click and its release arrive while the first click is still waiting.
  AppMode(5);
  window_.onRound = [&](int round) {
    if (round != 3) return;
    g_.LeftButtonDoubleClicked();
    g_.LeftButtonReleased();
  };
  g_.MousePress({30, 40}, true);
  g_.LeftButtonReleased();
  // The double click toggled full screen; neither release produced a click notice.
  EXPECT_TRUE(g_.FullScreen);
  EXPECT_EQ(window_.notices, (std::vector<TNotice>{{MsgFullScreenEntered, PackBounds(50, 100, 555, 640).WParam,
                                                    PackBounds(50, 100, 555, 640).LParam}}));
  EXPECT_TRUE(g_.SingleClickArmed);
  // The next press and release are a click of their own again.
  window_.onRound = nullptr;
  window_.notices.clear();
  // With nothing injected, the next press and release give the normal full-screen click pair.
  g_.MousePress({30, 40}, true);
  g_.LeftButtonReleased();
  EXPECT_EQ(window_.notices, (std::vector<TNotice>{{MsgFullScreenClick, 1, 1}, {MsgWindowClick, 1, 0}}));
}

TEST_F(MainWindowGeometryTest, ClickWaitEndsWhenTheProgramCloses) {
  // The program is reported closing in round 2, so the wait ends there and no click notice is
  // sent.
  window_.onRound = [&](int round) { window_.closing = round == 2; };
  g_.FullScreen = true;
  g_.Click();
  EXPECT_EQ(window_.rounds, 2);
  EXPECT_TRUE(window_.notices.empty());
}

TEST_F(MainWindowGeometryTest, DoubleClickTogglesFullScreenUnlessLocked) {
  // A double click toggles full screen and disarms the single click that is waiting.
  g_.DoubleClick();
  EXPECT_TRUE(g_.FullScreen);
  EXPECT_FALSE(g_.SingleClickArmed);
  g_.DoubleClick();
  EXPECT_FALSE(g_.FullScreen);
  g_.LockMessage(1, 1);
  // While locked, the double click is ignored.
  g_.DoubleClick();
  EXPECT_FALSE(g_.FullScreen);
  // With the preview shown, a double click chooses the preview's live cell and shows the panel.
  window_.preview = true;
  g_.LockMessage(0, 0);
  g_.DoubleClick();
  EXPECT_EQ(window_.log.find("choose") != std::string::npos, true);
}

// Full screen and the launcher's lock hold the user's choice aside with the window forced
// off top; what is stored at the end is the choice.
TEST_F(MainWindowGeometryTest, TheStoredAlwaysOnTopIsTheUsersChoice) {
  struct TCase {
    const char* Name;
    bool Choice;
    bool FullScreen;
    bool Locked;
  };
  const TCase cases[] = {
      {"full screen, on", true, true, false}, {"full screen, off", false, true, false},
      {"locked, on", true, false, true},      {"locked and full screen before, on", true, true, true},
      {"neither, on", true, false, false},    {"neither, off", false, false, false},
  };
  // Each case builds a new window and geometry but shares the fixture's TheMainInfo, which
  // KeepAlwaysOnTopChoice rewrites.
  for (const TCase& c : cases) {
    TRecordedWindow window;
    TMainWindowControls controls;
    TMainWindowGeometry g(window, controls);
    g.SetAlwaysOnTop(c.Choice);
    if (c.FullScreen) g.SetFullScreen(true);
    if (c.Locked) g.LockMessage(1, 1);
    // While full screen is in force, the stored flag stays off even if the user chose on.
    EXPECT_FALSE(c.FullScreen && TheMainInfo->AlwaysOnTop) << c.Name;
    g.KeepAlwaysOnTopChoice();
    EXPECT_EQ(TheMainInfo->AlwaysOnTop, c.Choice) << c.Name;
  }
}

TEST_F(MainWindowGeometryTest, DraggingMovesTheWindowAndReportsItsBounds) {
  // Pressing at (30, 40) and moving to (50, 45) drags by (20, 5), taking the top-left from (100,
  // 50) to (120, 55). The move reports the new bounds.
  g_.MousePress({30, 40}, true);
  EXPECT_TRUE(g_.MouseMove({50, 45}, true));
  EXPECT_EQ(window_.bounds.topLeft(), QPoint(120, 55));
  const TPackedBounds moved = PackBounds(55, 120, 555, 640);
  ASSERT_FALSE(window_.notices.empty());
  EXPECT_EQ(window_.notices.back(), (TNotice{MsgWindowBounds, moved.WParam, moved.LParam}));
  // Without the left button held, nothing moves.
  EXPECT_FALSE(g_.MouseMove({60, 45}, false));  // not with other buttons
  // Mode 5 with drag-move off refuses the move; so does mode 2 in full screen.
  AppMode(5, true, false);
  EXPECT_FALSE(g_.MouseMove({60, 45}, true));  // not where the mode forbids it
  AppMode(2);
  g_.FullScreen = true;
  EXPECT_FALSE(g_.MouseMove({60, 45}, true));
}

}  // namespace
