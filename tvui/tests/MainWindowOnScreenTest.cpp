// The TV window as a user meets it on a real X server: F12 opens the window's menu from its
// bottom-right corner, a right click on a button is the button's own click, a disabled
// button stays as it is under the mouse, the launcher's commands wait while a dialog is open
// over the window, and windows carry their own captions alone, with no way out by Escape
// where the dialog offers none.
#include "NorvaleTestSupport.h"

#include "EPGForm.h"

#include <set>

using namespace norvaletest;

namespace {

class MainWindowOnScreenTest : public PanelAndTVOnScreenTest {
 protected:
  // The program's visible windows (decimal X ids).
  std::set<std::string> VisibleWindows() {
    const std::vector<std::string> ids = VisibleNorvaleWindows(display_);
    return {ids.begin(), ids.end()};
  }
  // A visible window that is not among those and is higher than a tool tip; empty when
  // none appeared in time.
  std::string NewWindow(const std::set<std::string>& before, int ms = 10000) {
    std::string found;
    WaitFor([&] {
      for (const std::string& id : VisibleWindows())
        if (!before.count(id) && Place(Hex(id)).height() > 60) found = id;
      return !found.empty();
    }, ms);
    return found;
  }
  static std::string Hex(const std::string& decimalId) {
    return "0x" + QString::number(std::stoul(decimalId), 16).toStdString();
  }
  // Lets the TV program answer what it was sent.
  void Settle(int ms = 4000) {
    Pump(ms);
  }
  // The share of pixels of two pictures of one region that differ visibly.
  static double ChangedShare(const QImage& a, const QImage& b) {
    int64_t changed = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 60) ++changed;
      }
    return static_cast<double>(changed) / std::max(1, a.width() * a.height());
  }
};

// The next-channel button in the window's top-left control panel.
constexpr int kNextChannelX = 57;
constexpr int kNextChannelY = 22;

TEST_F(MainWindowOnScreenTest, F12OpensTheMenuAtTheBottomRightCornerAndButtonsKeepTheirClicks) {
  QRect bounds;
  ASSERT_TRUE(WaitFor([&] { return (bounds = Place(tv_)).width() == 640; }, kLiveMs));
  EXPECT_EQ(TitleProperties(XId(tv_).toStdString()), "DVBS OBR|DVBS OBR");

  // F12: the menu opens from the window's bottom-right corner, moved up only as far as the
  // foot of the screen asks.
  std::set<std::string> before = VisibleWindows();
  Key("F12");
  const std::string menu = NewWindow(before);
  ASSERT_FALSE(menu.empty()) << "no menu opened";
  const QRect at = Place(Hex(menu));
  const QPoint corner = bounds.bottomRight() + QPoint(1, 1);
  EXPECT_NEAR(at.left(), corner.x(), 2) << at.left() << "," << at.top() << " window " << bounds.right();
  EXPECT_NEAR(at.top(), std::min(corner.y(), 1024 - at.height()), 2)
      << at.top() << " to " << at.bottom() << ", window bottom " << bounds.bottom();
  Xdo({"key", "Escape"});
  ASSERT_TRUE(WaitFor([&] { return !VisibleWindows().count(menu); }, 10000));

  // A right click on the next-channel button changes the channel and opens no menu.
  before = VisibleWindows();
  Xdo({"mousemove", "--sync", "--window", XId(tv_), QString::number(kNextChannelX), QString::number(kNextChannelY)});
  Xdo({"click", "3"});
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3003 2") == 1; }, kLiveMs));
  const std::string opened = NewWindow(before, 2000);
  EXPECT_TRUE(opened.empty()) << "a menu opened";
  if (!opened.empty()) Xdo({"key", "Escape"});
  Xdo({"mousemove", "--sync", "--window", XId(tv_), "320", "200"});

  // While a recording runs the next-channel button is disabled; the mouse over it changes
  // nothing of its look.
  Send(4024, 1001, 0);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 2") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Settle(1500);
  const QRect button(bounds.left() + kNextChannelX - 14, bounds.top() + kNextChannelY - 14, 28, 28);
  const QImage away = Screen().copy(button);
  Xdo({"mousemove", "--sync", "--window", XId(tv_), QString::number(kNextChannelX), QString::number(kNextChannelY)});
  Settle(1500);
  const QImage over = Screen().copy(button);
  EXPECT_LT(ChangedShare(away, over), 0.05);
  Xdo({"click", "1"});
  Settle(2000);
  EXPECT_EQ(Count("10424 3003 1"), 1) << "the disabled button changed the channel";
  Xdo({"mousemove", "--sync", "--window", XId(tv_), "320", "200"});
  Send(4024, 1002, 0);
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3002 0") > 1; }, kLiveMs));
}

// The channel editor opened from the panel's row menu holds the launcher's commands back;
// the switch to application mode 5 closes it as its Cancel button, and the commands act again.
TEST_F(MainWindowOnScreenTest, TheChannelEditorHoldsTheLaunchersCommandsUntilModeFiveClosesIt) {
  std::string panelWindow;
  ASSERT_TRUE(WaitFor([&] { return !(panelWindow = WindowId("\"Channel")).empty(); }, kLiveMs));
  ASSERT_TRUE(WaitFor([&] { return Place(panelWindow).width() == 199; }, kLiveMs));
  const QRect before = Place(tv_);
  // The first row's menu: Edit is its first item on the satellite page.
  ASSERT_TRUE(OpensAWindow([&] {
    Xdo({"mousemove", "--sync", "--window", XId(panelWindow), "60", "87"});
    Xdo({"click", "3"});
  })) << "no menu opened";
  Xdo({"key", "Down", "Return"});
  std::string editor;
  ASSERT_TRUE(WaitFor([&] { return !(editor = WindowTitled("Channel Editing")).empty(); }, kLiveMs));
  EXPECT_EQ(TitleProperties(editor), "Channel Editing|Channel Editing");
  const int64_t changes = Count("10424 3003 2");

  Send(4024, 4001, 0);
  Send(4024, 3, 0);
  Settle();
  EXPECT_EQ(Count("10424 3003 2"), changes) << "the next channel was tuned behind the editor";
  EXPECT_EQ(Place(tv_), before) << "the window went full screen behind the editor";
  EXPECT_FALSE(WindowTitled("Channel Editing").empty());

  Send(10356, 5, 0);
  EXPECT_TRUE(WaitFor([&] { return WindowTitled("Channel Editing").empty(); }, kLiveMs));
  Send(4024, 4001, 0);
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3003 2") > changes; }, kLiveMs));
}

// Stopping time shift asks whether to keep the file. The dialog is titled with its caption
// alone, holds the launcher's commands back and stays open on Escape; its system menu
// closes it.
TEST_F(MainWindowOnScreenTest, TheSaveTimeShiftDialogHoldsTheLaunchersCommandsAndIgnoresEscape) {
  Send(4024, 2000, 1);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 4") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Settle(3000);
  Send(4024, 1002, 0);
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowTitled("Time Shifting")).empty(); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(TitleProperties(dialog), "Time Shifting|Time Shifting");

  const QRect before = Place(tv_);
  Send(4024, 3, 0);
  Send(4024, 4001, 0);
  Xdo({"windowfocus", "--sync", QString::fromStdString(dialog)});
  Xdo({"key", "Escape"});
  Settle();
  EXPECT_EQ(Place(tv_), before) << "the window went full screen behind the dialog";
  EXPECT_EQ(Count("10424 3003 2"), 0) << "the next channel was tuned behind the dialog";
  EXPECT_FALSE(WindowTitled("Time Shifting").empty()) << "Escape closed the dialog";

  ASSERT_TRUE(CloseAsTheSystemMenu(display_, static_cast<uint32_t>(std::stoul(dialog))));
  EXPECT_TRUE(WaitFor([&] { return WindowTitled("Time Shifting").empty(); }, kLiveMs));
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3002 0") > 1; }, kLiveMs));
}

// The guide window: its caption alone, Escape leaves it open, its system menu closes it.
TEST_F(MainWindowOnScreenTest, TheGuideWindowKeepsItsCaptionAndIgnoresEscape) {
  Send(4024, 14, 0);
  std::string guide;
  ASSERT_TRUE(WaitFor([&] { return !(guide = WindowTitled(kGuideWindowTitle)).empty(); }, kLiveMs));
  EXPECT_EQ(TitleProperties(guide), std::string(kGuideWindowTitle) + "|" + kGuideWindowTitle);
  Xdo({"windowfocus", "--sync", QString::fromStdString(guide)});
  Xdo({"key", "Escape"});
  Settle(2000);
  EXPECT_FALSE(WindowTitled(kGuideWindowTitle).empty()) << "Escape closed the guide";
  ASSERT_TRUE(CloseAsTheSystemMenu(display_, static_cast<uint32_t>(std::stoul(guide))));
  EXPECT_TRUE(WaitFor([&] { return WindowTitled(kGuideWindowTitle).empty(); }, kLiveMs));
}

}  // namespace
