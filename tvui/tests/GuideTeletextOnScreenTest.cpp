// On a real X server with the virtual satellites: the guide window of the first TV service
// lists the generated stream's events in the test's time zone, "Add" hands the chosen event
// to the recording agent's job file; the teletext page appears beside the live picture and
// the page entry and sub-page commands step through the stream's pages.
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "EPGForm.h"
#include "EPGFormLogic.h"
#include "FormMainWindow.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "ScheduleRecord.h"
#include "SettingsFiles.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;
using namespace tvuitest;
namespace fs = std::filesystem;

namespace {

constexpr int kLiveMs = 30000;
// One hour west of Greenwich all year (the zone database counts the sign the other way).
constexpr const char* kTestZone = "Etc/GMT+1";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TChannelRecord AlphaOne() {
  TChannelRecord r;
  r.Name = "Alpha One";
  r.Provider = "Tavelo Test";
  r.Frequency = 10744;
  r.Polarisation = 1;
  r.SymbolRate = 22000;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  r.PmtPid = 256;
  r.VideoPid = 257;
  r.AudioPid = 258;
  r.TeletextPid = 261;
  r.ServiceId = 101;
  r.ServiceType = 1;
  r.AudioCount = 1;
  r.CurrentAudio = 1;
  r.Audio[0].Pid = 258;
  r.Audio[0].LanguageCode = "eng";
  r.SatelliteId = 192;
  return r;
}

// The second TV service of the same transponder.
TChannelRecord AlphaTwo() {
  TChannelRecord r = AlphaOne();
  r.Name = "Alpha Two";
  r.PmtPid = 272;
  r.VideoPid = 273;
  r.AudioPid = 274;
  r.Audio[0].Pid = 274;
  r.TeletextPid = 0;
  r.ServiceId = 102;
  return r;
}

class GuideTeletextOnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Norvale")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set(kGrabWindowFileVariable, grabFile_);
    env_.Set(kGuideListFileVariable, listFile_);
    env_.Set("TZ", kTestZone);
    // Application mode 2: digits go to the teletext page entry while teletext shows.
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 2));
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    dataFolder_ = GetDataFolder();
    SeedSettings();

    for (int n = 167; n < 220 && display_.empty(); ++n)
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        display_ = ":" + std::to_string(n);
    ASSERT_FALSE(display_.empty());
    xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb_.start("/usr/bin/Xvfb", {QString::fromStdString(display_), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb_.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return fs::exists("/tmp/.X11-unix/X" + display_.substr(1)); }, 10000));
    env_.Set("DISPLAY", display_);
    env_.Set("QT_QPA_PLATFORM", "xcb");
  }

  void TearDown() override {
    runner_.EndAll();
    if (xvfb_.state() != QProcess::NotRunning) {
      xvfb_.terminate();
      xvfb_.waitForFinished(5000);
    }
  }

  void SeedSettings() {
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "Port", 1));
    ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale",
                                      "Satellite01", "(0192E)Virtual 19.2E"));
    TheDishInfo = std::make_unique<TDishInfo>();
    TLNBSetting lnb;
    lnb.SatelliteId = 192;
    lnb.LNBType = 0;
    lnb.Power = true;
    lnb.LowOscillator = 9750;
    lnb.HighOscillator = 10600;
    lnb.SwitchFrequency = 11700;
    lnb.InUse = true;
    TheDishInfo->SetLNB(1, lnb);
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheChannelInfo->AddChannel(AlphaOne(), false, false);
    TheChannelInfo->AddChannel(AlphaTwo(), false, false);
    ASSERT_TRUE(SaveChannelConfig());
    ASSERT_TRUE(TheChannelInfo->SaveToFile(dataFolder_ + "(192)TDVBS.Chl", "", false));
    TheChannelInfo.reset();
    TheDishInfo.reset();
  }

  // Starts the panel, which starts Norvale, and waits for live view.
  void StartLive() {
    Start("Deckhouse");
    const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
    ASSERT_TRUE(WaitFor([&] {
      const auto n = Notices(noticeLog);
      return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
    }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
    ASSERT_FALSE(Contains(Notices(noticeLog), "10424 3001 0")) << testsupport::ReadFile(dialogLog_);
    tv_ = FindWindow(kTVWindowClass);
    ASSERT_NE(tv_, 0u);
  }

  QProcess& Start(const std::string& program, const QStringList& args = {}) { return runner_.Start(program, args); }
  void Command(int code) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", QString::number(code), "0"});
    EXPECT_EQ(runner_.Finish(send), 0);
  }

  std::string Run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display_));
    p.setProcessEnvironment(environment);
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput().toStdString();
  }

  // The main window's own picture.
  QImage Grab() {
    fs::remove(grabFile_);
    PostMessage(tv_, RegisterWindowMessage(kGrabWindowMessageName), 0, 0);
    if (!WaitFor([&] { return fs::exists(grabFile_); }, 3000)) return {};
    return QImage(QString::fromStdString(grabFile_));
  }

  // The share of a rectangle's pixels near a colour.
  static double ShareOf(const QImage& image, const QRect& area, const QColor& colour) {
    int64_t hits = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
      for (int x = area.left(); x <= area.right(); x += 2, ++all) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40)
          ++hits;
      }
    return all ? static_cast<double>(hits) / all : 0;
  }

  std::string GuideWindow() {
    std::string id = Run("/usr/bin/xdotool", {"search", "--name", "Electronic Program Guide"});
    id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
    return id;
  }
  void ClickIn(const std::string& window, int x, int y) {
    Run("/usr/bin/xdotool", {"mousemove", "--window", QString::fromStdString(window), QString::number(x),
                             QString::number(y), "click", "1"});
  }

  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;
  std::string dataFolder_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string grabFile_ = env_.Root() + "/window.png";
  std::string listFile_ = env_.Root() + "/guide.txt";
  QProcess xvfb_;
  std::string display_;
  HWND tv_ = 0;
};

TEST_F(GuideTeletextOnScreenTest, GuideListsTheStreamsEventsInLocalTimeAndAddWritesTheJob) {
  StartLive();
  Command(14);
  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = GuideWindow()).empty(); }, kLiveMs));

  // The stream's clock is 31 December 2026, a Thursday; in UTC-1 its guide's first day.
  const int32_t today = GuideWeekday(QDate::currentDate());
  // Rows that must be listed (their beginnings): the schedule's hourly slots an hour
  // earlier than in UTC, the gala that ends at midnight, the title cut at its "#".
  struct TDay {
    int32_t weekday;
    std::vector<std::string> rows;
  } days[] = {
      {6, {"00:00:00 - 00:30:00;News ;1 Special#A title with a hash sign.", "01:00:00 - 02:00:00;Cartoons;"}},
      {5, {"22:00:00 - 00:00:00;New Year Gala;Live from the square, across midnight into the new year.",
           "00:00:00 - 01:00:00;Morning News;", "01:00:00 - 02:00:00;Cartoons;"}},
  };
  const auto listed = [](const std::vector<std::string>& lines, const std::string& row) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(row, 0) == 0; });
  };
  for (const TDay& day : days) {
    const int tab = TabOfWeekday(day.weekday, today);
    ClickIn(window, 4 + tab * kGuideTabWidth + kGuideTabWidth / 2, 4 + kGuideTabHeight / 2);
    std::vector<std::string> lines;
    EXPECT_TRUE(WaitFor([&] {
      lines = Lines(listFile_);
      if (lines.empty() || lines[0] != "weekday " + std::to_string(day.weekday)) return false;
      return std::all_of(day.rows.begin(), day.rows.end(), [&](const std::string& row) { return listed(lines, row); });
    }, 60000)) << "weekday " << day.weekday << ", listed:\n" << testsupport::ReadFile(listFile_);
  }
  // Thursday's last row is the gala: a click on the first row, Ctrl+End, then "Add".
  ClickIn(window, 12 + 80, 48 + 40);
  Run("/usr/bin/xdotool", {"key", "ctrl+End"});
  const std::string screen = env_.Root() + "/guide.png";
  Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(screen)});
  ClickIn(window, 292 + 45, 364 + 14);
  const std::string job = dataFolder_ + kGuideJobFileName;
  ASSERT_TRUE(WaitFor([&] { return fs::exists(job) && fs::file_size(job) == 336; }, 10000));
  TScheduleRecord record;
  ASSERT_TRUE(ReadScheduleRecord(job, record));
  const double gala = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 31)) + 22.0 / 24;
  EXPECT_NEAR(record.StartTime, gala, 1e-6);
  EXPECT_EQ(record.Duration, 7200);
  EXPECT_EQ(record.Channel, 1);
  EXPECT_EQ(record.CaptureSource, 0);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);

  // "Next Channel" tunes the next service; its events join the lines already listed.
  ClickIn(window, 138 + 65, 364 + 14);
  EXPECT_TRUE(WaitFor([&] {
    const auto lines = Lines(listFile_);
    return listed(lines, "22:00:00 - 23:00:00;Alpha Two Live;Studio show.") &&
           listed(lines, "22:00:00 - 00:00:00;New Year Gala;");
  }, 60000)) << testsupport::ReadFile(listFile_);

  // A new GMT offset ("-02", the next item) empties the list, which fills again with the
  // times two hours behind UTC, now of the service tuned last.
  ClickIn(window, 4 + 90 + 30, 30 + 294 + 12);
  Run("/usr/bin/xdotool", {"key", "--delay", "200", "Down", "Return"});
  EXPECT_TRUE(WaitFor([&] {
    const auto lines = Lines(listFile_);
    return listed(lines, "21:00:00 - 22:00:00;Alpha Two Live;") && listed(lines, "01:00:00 - 02:30:00;Music;") &&
           !listed(lines, "22:00:00 - 23:00:00;Alpha Two Live;") && !listed(lines, "21:00:00 - 23:00:00;New Year Gala;");
  }, 60000)) << testsupport::ReadFile(listFile_);

  // "Finish" closes the window.
  ClickIn(window, 516 + 45, 364 + 14);
  EXPECT_TRUE(WaitFor([&] { return GuideWindow().empty(); }, 10000));
}

TEST_F(GuideTeletextOnScreenTest, TeletextBesideThePictureWithPageEntryAndSubpages) {
  StartLive();
  Command(50);  // the Teletext activity
  const QColor service(QStringLiteral("#2060C0"));
  QImage page100;
  const QColor blue(0, 0, 255), yellow(255, 255, 0);
  // Page 100 in the right half (its blue mosaics), the live picture in the left.
  ASSERT_TRUE(WaitFor([&] {
    page100 = Grab();
    if (page100.isNull()) return false;
    const QRect right(page100.width() / 2 + 4, 20, page100.width() / 2 - 8, page100.height() - 24);
    return ShareOf(page100, right, blue) > 0.003;
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  const QRect left(8, 8, page100.width() / 2 - 16, page100.height() - 16);
  const QRect right(page100.width() / 2 + 4, 20, page100.width() / 2 - 8, page100.height() - 24);
  page100.save(QString::fromStdString(env_.Root() + "/teletext100.png"));
  const QColor leftColour = page100.pixelColor(left.left() + 20, left.top() + 40);
  EXPECT_GT(ShareOf(page100, left, leftColour), 0.3) << "the left half keeps the live picture";
  EXPECT_LT(ShareOf(page100, left, blue), 0.001);

  // 1 0 1 and Enter through digit entry: page 101, no blue mosaics, its yellow heading.
  for (int code : {10001, 10000, 10001, 10020}) Command(code);
  QImage news1;
  ASSERT_TRUE(WaitFor([&] {
    news1 = Grab();
    return !news1.isNull() && ShareOf(news1, right, blue) < 0.0005 && ShareOf(news1, right, yellow) > 0.0002;
  }, 15000));
  // The next sub-page shows the second sub-page: other pixels on the same page.
  Command(8004);
  QImage news2;
  EXPECT_TRUE(WaitFor([&] {
    news2 = Grab();
    return !news2.isNull() && news2.copy(right) != news1.copy(right) && ShareOf(news2, right, blue) < 0.0005;
  }, 15000));

  // A click on the go-to box and the keys 1 0 0 Return go back to the index.
  std::string id = Run("/usr/bin/xdotool", {"search", "--name", "DVBS OBR"});
  id = id.substr(0, id.find('\n'));
  ASSERT_FALSE(id.empty());
  const int teletextLeft = page100.width() - page100.width() / 2;
  ClickIn(id, teletextLeft + 5 * 20 + 4 + 20, 6);
  Run("/usr/bin/xdotool", {"type", "--delay", "100", "100"});
  Run("/usr/bin/xdotool", {"key", "Return"});
  EXPECT_TRUE(WaitFor([&] {
    const QImage again = Grab();
    return !again.isNull() && ShareOf(again, right, blue) > 0.003;
  }, 15000));
  // The outside teletext messages: 8028 stops the output (the picture takes the whole
  // window again), 7124 starts it once more.
  const auto send = [&](int message) {
    QProcess& p = Start("Deckhouse", {"--send", QString::number(message), "0", "0"});
    EXPECT_EQ(runner_.Finish(p), 0);
  };
  send(8028);
  EXPECT_TRUE(WaitFor([&] {
    const QImage whole = Grab();
    return !whole.isNull() && ShareOf(whole, right, blue) < 0.0005 && ShareOf(whole, right, leftColour) > 0.3;
  }, 15000));
  send(7124);
  EXPECT_TRUE(WaitFor([&] {
    const QImage again = Grab();
    return !again.isNull() && ShareOf(again, right, blue) > 0.003;
  }, 15000));
  // Leaving the Teletext activity gives the whole window back to the picture.
  Command(50);
  EXPECT_TRUE(WaitFor([&] {
    const QImage live = Grab();
    return !live.isNull() && ShareOf(live, right, blue) < 0.0005 && ShareOf(live, right, leftColour) > 0.3;
  }, 15000));
  const std::string screen = env_.Root() + "/teletext.png";
  Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(screen)});
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

}  // namespace
