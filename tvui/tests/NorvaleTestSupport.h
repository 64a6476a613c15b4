#pragma once
// What the end-to-end tests of Norvale share: the virtual satellite's test services and
// their picture colours, a seeded installation with one satellite and its channel list,
// and a real X server for what a user sees and does.
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "FormMainWindow.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "NorvaleTestSetup.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "WaitScale.h"
#include "WindowGrab.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>

namespace norvaletest {

using namespace tvuitest;
namespace fs = std::filesystem;

// How long the waits below allow: the start runs live view on the virtual tuner.
constexpr int kLiveMs = 20000;

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class NorvaleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Norvale")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set(kGrabWindowFileVariable, grabFile_);
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    dataFolder_ = GetDataFolder();
  }

  void TearDown() override { runner_.EndAll(); }

  QProcess& Start(const std::string& program, const QStringList& args = {}) { return runner_.Start(program, args); }
  int Finish(QProcess& p, int ms = 10000) { return runner_.Finish(p, ms); }

  // One satellite on DiSEqC port 1 with a universal LNB, its channel list and the
  // channel settings that select its first channel.
  void SeedSettings(const std::vector<TChannelRecord>& more = {}) {
    std::vector<TChannelRecord> channels{AlphaOne()};
    channels.insert(channels.end(), more.begin(), more.end());
    ASSERT_TRUE(SeedVirtualDish(dataFolder_, channels));
  }

  // Whether the TV window's grabbed picture comes to show the colour in the streams' colour
  // sample area; seen is the colour last seen there.
  bool ShowsColour(platform::HWND tv, const QColor& expected, QColor& seen) {
    return WaitFor([&] {
      fs::remove(grabFile_);
      platform::PostMessage(tv, platform::RegisterWindowMessage(kGrabWindowMessageName), 0, 0);
      if (!WaitFor([&] { return fs::exists(grabFile_); }, 2000)) return false;
      const QImage picture(QString::fromStdString(grabFile_));
      if (picture.isNull()) return false;
      seen = VideoAreaColour(picture, 72, 72);
      return std::abs(seen.red() - expected.red()) < 24 && std::abs(seen.green() - expected.green()) < 24 &&
             std::abs(seen.blue() - expected.blue()) < 24;
    }, kLiveMs);
  }

  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;
  std::string dataFolder_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string grabFile_ = env_.Root() + "/window.png";
};

// A real X server: the panel and the TV window appear on the screen, and the screen shows
// the stored channel's picture.
class NorvaleOnScreenTest : public NorvaleEndToEndTest {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/import") || !fs::exists("/usr/bin/xwininfo"))
      GTEST_SKIP() << "Xvfb, import or xwininfo is not installed";
    if (withWindowManager_ && !fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
    NorvaleEndToEndTest::SetUp();
    ASSERT_TRUE(xvfb_.Start());
    display_ = xvfb_.Display();
    if (withWindowManager_) {
      const std::string failure = windowManager_.Start(display_);
      ASSERT_TRUE(failure.empty()) << failure;
      // Warnings show as the dialogs a user sees, not as lines of the dialog log.
      env_.Set("TAVELO_DIALOG_LOG", "");
    }
    env_.Set("DISPLAY", display_);
    env_.Set("QT_QPA_PLATFORM", "xcb");
  }

  void TearDown() override {
    NorvaleEndToEndTest::TearDown();
    windowManager_.Stop();
    xvfb_.Stop();
  }

  std::string Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(testsupport::Scaled(10000));
    return p.readAllStandardOutput().toStdString();
  }

  // The share of the screen's pixels within a small distance of the colour.
  double ShareOf(const QImage& screen, const QColor& colour) {
    int64_t hits = 0;
    for (int y = 0; y < screen.height(); y += 2)
      for (int x = 0; x < screen.width(); x += 2) {
        const QColor c = screen.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
            std::abs(c.blue() - colour.blue()) < 24)
          ++hits;
      }
    return static_cast<double>(hits) / ((screen.width() / 2) * (screen.height() / 2));
  }

  // The X id (hexadecimal, as xwininfo gives it) of the first window whose line in the
  // window tree holds the text; empty when there is none.
  std::string WindowId(const std::string& text) {
    const std::string tree = Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-root", "-tree"});
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);)
      if (line.find(text) != std::string::npos) {
        std::string id;
        std::istringstream(line) >> id;
        return id;
      }
    return {};
  }
  // The first visible window whose whole title is the text (decimal X id); empty when none.
  std::string WindowTitled(const std::string& title) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", QString::fromStdString(display_));
    p.setProcessEnvironment(e);
    p.start("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(QString::fromStdString(title)) + "$"});
    p.waitForFinished(testsupport::Scaled(10000));
    const std::string out = p.readAllStandardOutput().toStdString();
    return out.substr(0, out.find('\n'));
  }
  // The window with the title once it is shown (decimal X id); empty when none came.
  std::string Opened(const std::string& title) {
    std::string id;
    WaitFor([&] { return !(id = WindowTitled(title)).empty(); }, kLiveMs);
    return id;
  }
  // Whether the window manager stacks the first window above the second (decimal X ids).
  bool StackedAbove(const std::string& upper, const std::string& lower) {
    const std::vector<uint32_t> order = StackingOrder(display_);
    const auto up = std::find(order.begin(), order.end(), std::stoul(upper));
    const auto down = std::find(order.begin(), order.end(), std::stoul(lower));
    return up != order.end() && down != order.end() && up > down;
  }
  // Does what opens a menu, a list or a dialog of the programs and waits until one more of
  // their windows is on the screen: keys sent before it is mapped go to what lies below.
  bool OpensAWindow(const std::function<void()>& action) {
    const size_t before = VisibleNorvaleWindows(display_).size();
    action();
    return WaitFor([&] { return VisibleNorvaleWindows(display_).size() > before; }, kLiveMs);
  }
  // Where a window lies on the screen.
  QRect Place(const std::string& id) {
    const std::string info =
        Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-id", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) {
      const size_t at = info.find(key);
      return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + key.size());
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
  }
  void Xdo(const QStringList& args) { RunXdotool(display_, args); }
  QImage Screen() {
    const std::string shot = env_.Root() + "/screen.png";
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(shot)});
    return QImage(QString::fromStdString(shot));
  }
  // The share of a region's pixels near a colour.
  double ShareIn(const QImage& image, const QRect& region, const QColor& colour) {
    const QImage part = image.copy(region);
    return part.isNull() ? 0.0 : ShareOf(part, colour);
  }

  TXvfb xvfb_;
  // Set by a test's constructor that needs one on its X server.
  bool withWindowManager_ = false;
  TWindowManager windowManager_;
  std::string display_;
};

// The launcher panel with the TV program on a real X server, two services of one
// transponder, the first of them live; the TV window's X id is known.
class PanelAndTVOnScreenTest : public NorvaleOnScreenTest {
 protected:
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xprop")) GTEST_SKIP() << "xdotool or xprop is not installed";
    SeedSettings({AlphaTwo()});
    noticeLog_ = dataFolder_ + "NoticeLog.txt";
    panel_ = &Start("Deckhouse");
    ASSERT_TRUE(WaitFor([&] { return Count("10424 3003 1") > 0 || Count("10424 3001 0") > 0; }, kLiveMs))
        << testsupport::ReadFile(dialogLog_);
    ASSERT_EQ(Count("10424 3001 0"), 0) << testsupport::ReadFile(dialogLog_);
    ASSERT_TRUE(WaitFor([&] { return !(tv_ = WindowId("(\"Norvale\" \"Norvale\")")).empty(); }, kLiveMs));
    one_ = ServiceColour(runner_.Folder(), 101);
    two_ = ServiceColour(runner_.Folder(), 102);
    ASSERT_TRUE(one_.isValid() && two_.isValid());
  }
  void TearDown() override {
    if (panel_) {
      Send(4024, 1, 0);
      WaitFor([&] { return Count("10424 3001 0") > 0; }, kLiveMs);
      platform::PostMessage(FindLauncherWindow(), platform::WM_CLOSE, 0, 0);
      Finish(*panel_);
    }
    NorvaleOnScreenTest::TearDown();
  }
  int64_t Count(const std::string& notice) {
    const auto n = Notices(noticeLog_);
    return std::count(n.begin(), n.end(), notice);
  }
  // Posts a window message to the TV window as the launcher panel does.
  void Send(int message, int wParam, int lParam) {
    QProcess& send = Start("Deckhouse", {"--send", QString::number(message), QString::number(wParam), QString::number(lParam)});
    EXPECT_EQ(Finish(send), 0);
  }
  static QString XId(const std::string& id) { return QString::number(std::stoul(id, nullptr, 16)); }
  void Key(const QString& name) {
    Xdo({"windowfocus", "--sync", XId(tv_)});
    Xdo({"key", name});
  }
  // The title the window manager reads, from both title properties ("WM_NAME|_NET_WM_NAME").
  std::string TitleProperties(const std::string& decimalId) {
    const std::string out = Run("/usr/bin/xprop", {"-display", QString::fromStdString(display_), "-id",
                                                   QString::fromStdString(decimalId), "WM_NAME", "_NET_WM_NAME"});
    std::string titles;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const size_t open = line.find(" = \"");
      if (!titles.empty()) titles += '|';
      titles += open == std::string::npos ? line : line.substr(open + 4, line.size() - open - 5);
    }
    return titles;
  }

  std::string noticeLog_;
  QProcess* panel_ = nullptr;
  std::string tv_;
  QColor one_, two_;
};

}  // namespace norvaletest
