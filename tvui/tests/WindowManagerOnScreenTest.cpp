// The TV window under a window manager, as a user meets it on a desktop: keys typed the way
// people type them, the windows the TV window opens while it is kept above others, and the
// launcher panel's boxes over the TV window.
#include "NorvaleTestSupport.h"

#include "EPGForm.h"
#include "OverlayDrawing.h"
#include "WindowGeometry.h"

namespace {

using namespace norvaletest;

// The order in which the two keys of a chord are let go.
struct TChordOrder {
  const char* Name;
  QStringList (*Keys)(const QString& modifier, const QString& key);
};
const TChordOrder kChordOrders[] = {
    {"the modifier let go first",
     [](const QString& m, const QString& k) { return QStringList{"keydown", m, "keydown", k, "keyup", m, "keyup", k}; }},
    {"the key let go first",
     [](const QString& m, const QString& k) { return QStringList{"keydown", m, "keydown", k, "keyup", k, "keyup", m}; }},
    {"xdotool's key", [](const QString& m, const QString& k) { return QStringList{"key", m + "+" + k}; }},
};

// The always-on-top button of the frame's top-right panel (client position of its middle).
constexpr int kAlwaysOnTopX = 640 - 79 + 28 + 12, kAlwaysOnTopY = 28 + 12;
// The snapshot list's toolbar buttons (client positions of their middles).
constexpr int kSnapshotViewX = 175, kSnapshotSaveX = 245, kSnapshotToolbarY = 150;

class WindowManagerOnScreenTest : public PanelAndTVOnScreenTest {
 protected:
  WindowManagerOnScreenTest() { withWindowManager_ = true; }

  // Keys as xdotool sends them, to the TV window.
  void Type(const QStringList& keys) {
    Xdo({"windowfocus", "--sync", XId(tv_)});
    Xdo(keys);
  }
  void ClickAt(const std::string& decimalId, int x, int y) {
    Xdo({"mousemove", "--sync", "--window", QString::fromStdString(decimalId), QString::number(x), QString::number(y)});
    Xdo({"click", "1"});
  }
  int64_t ChannelChanges() {
    const auto n = Notices(noticeLog_);
    return std::count_if(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10424 3003 ", 0) == 0; });
  }
  // The share of the volume text's place on the picture in the OSD colour (yellow), from
  // the window's picture of itself; -1 when it gave none.
  double VolumeTextShare() {
    fs::remove(grabFile_);
    platform::PostMessage(platform::FindWindow(kTVWindowClass),
                          platform::RegisterWindowMessage(kGrabWindowMessageName), 0, 0);
    if (!WaitFor([&] { return fs::exists(grabFile_); }, 5000)) return -1;
    const QImage grab(QString::fromStdString(grabFile_));
    if (grab.isNull()) return -1;
    const TFrameMetrics frame;
    return ShareIn(grab, QRect(frame.Left + kOsdLeft, frame.Top + kOsdTopVolume, 200, 40), QColor(255, 255, 0));
  }
};

// Ctrl+F and Shift with the keypad's plus act on the key's release with the modifiers held
// when it went down, whichever of the two keys is let go first.
TEST_F(WindowManagerOnScreenTest, CtrlFAndShiftKeypadPlusActWhicheverKeyIsLetGoFirst) {
  QRect window;
  ASSERT_TRUE(WaitFor([&] { return (window = Place(tv_)).width() == 640; }, kLiveMs));

  for (const TChordOrder& order : kChordOrders) {
    Type(order.Keys("ctrl", "f"));
    EXPECT_TRUE(WaitFor([&] { return Place(tv_).size() == QSize(1288, 1032); }, 10000))
        << "Ctrl+F, " << order.Name << ": no full screen";
    Type({"key", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return Place(tv_) == window; }, 10000)) << order.Name;
  }

  for (const TChordOrder& order : kChordOrders) {
    // The OSD text of what went before has gone.
    ASSERT_TRUE(WaitFor([&] {
      const double share = VolumeTextShare();
      return share >= 0 && share < 0.01;
    }, kLiveMs));
    const int64_t changes = ChannelChanges();
    Type(order.Keys("shift", "KP_Add"));
    EXPECT_TRUE(WaitFor([&] { return VolumeTextShare() > 0.03; }, 10000))
        << "Shift+keypad plus, " << order.Name << ": no volume shown";
    EXPECT_EQ(ChannelChanges(), changes) << "Shift+keypad plus, " << order.Name << ": the channel changed";
  }
}

// With always on top on, what the TV window opens stands above it: the snapshot list, the
// list's Save dialog and viewer, the guide and a warning.
TEST_F(WindowManagerOnScreenTest, WhatTheTVWindowOpensStandsAboveItWhileItIsOnTop) {
  ASSERT_TRUE(WaitFor([&] { return Place(tv_).width() == 640; }, kLiveMs));
  const std::string tv = XId(tv_).toStdString();
  ClickAt(tv, kAlwaysOnTopX, kAlwaysOnTopY);
  ASSERT_TRUE(WaitFor([&] {
    return Run("/usr/bin/xprop", {"-display", QString::fromStdString(display_), "-id", XId(tv_), "_NET_WM_STATE"})
               .find("_NET_WM_STATE_ABOVE") != std::string::npos;
  }, 10000));
  const auto standsAbove = [&](const std::string& id) { return WaitFor([&] { return StackedAbove(id, tv); }, 10000); };

  // F4 takes a snapshot of the live picture; before its first frame has come that is a black
  // 640 x 480 picture, and its viewer is titled so.
  const TFrameMetrics frame;
  const QRect video = Place(tv_).adjusted(frame.Left, frame.Top, -frame.Right, -frame.Bottom);
  ASSERT_TRUE(WaitFor([&] { return ShareIn(Screen(), video, one_) > 0.3; }, kLiveMs)) << "no live picture";
  Type({"key", "F4"});
  const std::string list = Opened("Snapshot");
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(standsAbove(list)) << "the snapshot list";

  const struct {
    const char* What;
    std::string Title;
    std::function<void()> Open;
  } opened[] = {
      {"the Save dialog", "Save As", [&] { ClickAt(list, kSnapshotSaveX, kSnapshotToolbarY); }},
      {"the viewer", "720 X 576", [&] { ClickAt(list, kSnapshotViewX, kSnapshotToolbarY); }},
      {"the guide", kGuideWindowTitle, [&] { Send(4024, 14, 0); }},
      // There is no teletext viewer to start.
      {"a warning", "Warning", [&] { Send(4024, 15, 0); }},
  };
  for (const auto& o : opened) {
    o.Open();
    const std::string id = Opened(o.Title);
    ASSERT_FALSE(id.empty()) << o.What << " did not open";
    EXPECT_TRUE(standsAbove(id)) << o.What;
    // Closed as its system menu closes it, asked again should a request go unheard on a
    // loaded machine.
    ASSERT_TRUE(WaitFor([&] {
      CloseAsTheSystemMenu(display_, static_cast<uint32_t>(std::stoul(id)));
      return WaitFor([&] { return WindowTitled(o.Title).empty(); }, 3000);
    }, kLiveMs)) << o.What << " stayed open";
  }
}

// The launcher's request for Setup while Setup is open (the user gave it twice, or went to
// the panel meanwhile): the open dialog comes to the front, no second one stacks over it on
// the same settings, and the launcher hears of one close.
TEST_F(WindowManagerOnScreenTest, TheLaunchersSetupRequestBringsTheOpenSetupToTheFront) {
  const auto setups = [&] {
    std::vector<std::string> ids;
    std::istringstream lines(RunXdotool(display_, {"search", "--onlyvisible", "--name", "^Setup$"}));
    for (std::string id; std::getline(lines, id);) ids.push_back(id);
    return ids;
  };
  const auto active = [&] {
    const std::string out = RunXdotool(display_, {"getactivewindow"});
    return out.substr(0, out.find('\n'));
  };
  Send(MsgOpenSetup, 0, 0);
  const std::string setup = Opened("Setup");
  ASSERT_FALSE(setup.empty());
  const std::string panel = WindowTitled("Deckhouse");
  ASSERT_FALSE(panel.empty());
  Xdo({"windowactivate", "--sync", QString::fromStdString(panel)});
  ASSERT_TRUE(WaitFor([&] { return active() == panel; }, 10000));

  Send(MsgOpenSetup, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return active() == setup; }, kLiveMs)) << "the open Setup stays behind the panel";
  EXPECT_EQ(setups(), std::vector<std::string>{setup});

  // Cancel, at the dialog's bottom right.
  const QRect place = Place("0x" + QString::number(std::stoul(setup), 16).toStdString());
  ClickAt(setup, place.width() - 50, place.height() - 22);
  ASSERT_TRUE(WaitFor([&] { return setups().empty(); }, kLiveMs)) << "Setup stays open";
  EXPECT_TRUE(WaitFor([&] { return Count("10352 0 0") == 1; }, kLiveMs)) << Count("10352 0 0");
}

// The launcher panel under a window manager, started by each test on what it lays down.
class PanelBoxOnScreenTest : public NorvaleOnScreenTest {
 protected:
  PanelBoxOnScreenTest() { withWindowManager_ = true; }
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    noticeLog_ = dataFolder_ + "NoticeLog.txt";
  }
  void TearDown() override {
    if (panel_) {
      // The panel's modal box must go before the panel can close.
      for (std::string box; !(box = WindowTitled("Warning")).empty();) {
        CloseAsTheSystemMenu(display_, static_cast<uint32_t>(std::stoul(box)));
        if (!WaitFor([&] { return WindowTitled("Warning").empty(); }, 3000)) break;
      }
      QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
      Finish(send);
      WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3001 0"); }, kLiveMs);
      platform::PostMessage(FindLauncherWindow(), platform::WM_CLOSE, 0, 0);
      Finish(*panel_);
    }
    NorvaleOnScreenTest::TearDown();
  }

  // Norvale's settings file as Norvale writes it, with the always-on-top choice.
  static bool StoreAlwaysOnTop(bool on) {
    TheMainInfo = std::make_unique<TMainInfo>();
    TheMainInfo->AlwaysOnTop = on;
    const bool saved = SaveMainConfig();
    TheMainInfo.reset();
    return saved;
  }
  bool KeptAbove(const std::string& id) {
    return Run("/usr/bin/xprop", {"-display", QString::fromStdString(display_), "-id", QString::fromStdString(id),
                                  "_NET_WM_STATE"})
               .find("_NET_WM_STATE_ABOVE") != std::string::npos;
  }
  // Whether the window manager has taken the window (decimal X id) in.
  bool Managed(const std::string& id) {
    const std::vector<uint32_t> order = StackingOrder(display_);
    return std::find(order.begin(), order.end(), std::stoul(id)) != order.end();
  }
  // Norvale's window once the panel has started it and it is on the screen (decimal X id).
  std::string TVWindowShown() {
    std::string tv;
    WaitFor([&] {
      tv = TVWindowOnScreen(display_);
      return !tv.empty() && Place(tv).width() >= 640 && Managed(tv);
    }, kLiveMs);
    return tv;
  }

  std::string noticeLog_;
  QProcess* panel_ = nullptr;
};

// How Norvale's window is stacked from its start.
struct TTVStackingCase {
  const char* Name;
  bool AlwaysOnTop;  // the stored choice in Norvale's settings file
};
void PrintTo(const TTVStackingCase& c, std::ostream* out) { *out << c.Name; }

class PanelWarningOverTheTVWindowTest : public PanelBoxOnScreenTest,
                                        public ::testing::WithParamInterface<TTVStackingCase> {};

// An empty machine registry file: the panel keeps it aside and warns (1103) while Norvale
// starts. Norvale's window, mapped after the warning, stays below it until the user has read
// it, also when it is kept above other windows from its start.
TEST_P(PanelWarningOverTheTVWindowTest, ThePanelsWarningStandsAboveTheTVWindowThatStartsAfterIt) {
  SeedSettings();
  if (GetParam().AlwaysOnTop) {
    ASSERT_TRUE(StoreAlwaysOnTop(true));
  }
  testsupport::WriteFile(platform::Registry::HiveFile(platform::RootKey::LocalMachine), "");
  panel_ = &Start("Deckhouse");
  const std::string warning = Opened("Warning");
  ASSERT_FALSE(warning.empty()) << "no warning of the replaced registry file";
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3003 1"); }, kLiveMs));
  const std::string tv = TVWindowShown();
  ASSERT_FALSE(tv.empty()) << "no TV window on the screen";
  ASSERT_TRUE(WaitFor([&] { return Managed(warning); }, kLiveMs));
  ASSERT_EQ(KeptAbove(tv), GetParam().AlwaysOnTop) << "the TV window's stacking from its start";
  EXPECT_TRUE(WaitFor([&] { return StackedAbove(warning, tv); }, 10000)) << "the warning lies under the TV window";
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelWarningOverTheTVWindowTest,
                         ::testing::Values(TTVStackingCase{"OrdinaryTVWindow", false},
                                           TTVStackingCase{"TVWindowAlwaysOnTop", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The recording agent's start-up box (a list of an earlier start kept beside its own) over
// Norvale's window: it stays above a TV window that the panel starts after it, also one kept
// above other windows from its start, and one that shows while a TV window kept above others
// runs goes over that.
struct TAgentBoxCase {
  const char* Name;
  bool AgentFirst;
  bool AlwaysOnTop;
};
void PrintTo(const TAgentBoxCase& c, std::ostream* out) { *out << c.Name; }

class AgentBoxOverTheTVWindowTest : public PanelBoxOnScreenTest, public ::testing::WithParamInterface<TAgentBoxCase> {};

TEST_P(AgentBoxOverTheTVWindowTest, TheAgentsStartBoxStandsAboveTheTVWindow) {
  SeedSettings();
  if (GetParam().AlwaysOnTop) {
    ASSERT_TRUE(StoreAlwaysOnTop(true));
  }
  // The agent's own list (an empty one, in this mode's data folder) and an earlier one.
  testsupport::WriteFile(dataFolder_ + "TAgent.cfg", "");
  testsupport::WriteFile(env_.DataHome() + "/TAgent.cfg", "earlier");
  std::string box, tv;
  if (GetParam().AgentFirst) {
    Start("Scheduled");
    ASSERT_FALSE((box = Opened("Warning")).empty()) << "the agent told nothing at its start";
    panel_ = &Start("Deckhouse");
    ASSERT_FALSE((tv = TVWindowShown()).empty()) << "no TV window on the screen";
  } else {
    panel_ = &Start("Deckhouse");
    ASSERT_FALSE((tv = TVWindowShown()).empty()) << "no TV window on the screen";
    Start("Scheduled");
    ASSERT_FALSE((box = Opened("Warning")).empty()) << "the agent told nothing at its start";
  }
  ASSERT_TRUE(WaitFor([&] { return Managed(box); }, kLiveMs));
  ASSERT_EQ(KeptAbove(tv), GetParam().AlwaysOnTop) << "the TV window's stacking from its start";
  EXPECT_TRUE(WaitFor([&] { return StackedAbove(box, tv); }, 10000)) << "the agent's box lies under the TV window";
}

INSTANTIATE_TEST_SUITE_P(Cases, AgentBoxOverTheTVWindowTest,
                         ::testing::Values(TAgentBoxCase{"AgentBeforeTheTVWindow", true, false},
                                           TAgentBoxCase{"AgentBeforeTheTVWindowAlwaysOnTop", true, true},
                                           TAgentBoxCase{"AgentAfterTheTVWindowAlwaysOnTop", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
