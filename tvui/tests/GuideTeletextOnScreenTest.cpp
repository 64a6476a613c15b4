// On a real X server with the virtual satellites: the guide window of the first TV service
// lists the generated stream's events in the test's time zone, "Add" hands the chosen event
// to the recording agent's job file, also after each change of the GMT offset; the streams
// play on today's date; the teletext page appears beside the live picture and
// the window's go-to-page picture, page buttons and the page commands step through the
// stream's pages.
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
#include "NorvaleTestSetup.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "ScheduleRecord.h"
#include "SettingsFiles.h"
#include "TeletextViewLogic.h"
#include "WindowGeometry.h"
#include "WaitScale.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;
using namespace tvuitest;
namespace fs = std::filesystem;

namespace {

constexpr int kLiveMs = 30000;
// One hour west of Greenwich all year (the zone database counts the sign the other way).
constexpr const char* kTestZone = "Etc/GMT+1";
// Where the main window puts its teletext button, page buttons and go-to-page picture.
constexpr QPoint kTeletextButton{126, 45};
constexpr QPoint kHomePageButton{160, 50};
constexpr QPoint kNextPageButton{200, 50};
constexpr QPoint kGotoPicture{261, 50};
// In the guide window: the list's first row and the "Add" button.
constexpr QPoint kFirstRow{12 + 80, 48 + 40};
constexpr QPoint kAddButton{292 + 45, 364 + 14};
// The virtual tuner's setting that keeps the streams' generated date.
constexpr const char* kStreamDateVariable = "TAVELO_VIRTUAL_STREAM_DATE";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Alpha One with its teletext service.
TChannelRecord AlphaOneWithTeletext() {
  TChannelRecord r = AlphaOne();
  r.TeletextPid = 261;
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

    ASSERT_TRUE(xvfb_.Start());
    display_ = xvfb_.Display();
    env_.Set("DISPLAY", display_);
    env_.Set("QT_QPA_PLATFORM", "xcb");
  }

  void TearDown() override {
    runner_.EndAll();
    xvfb_.Stop();
  }

  void SeedSettings() { ASSERT_TRUE(SeedVirtualDish(dataFolder_, {AlphaOneWithTeletext(), AlphaTwo()})); }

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
    p.waitForFinished(testsupport::Scaled(10000));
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

  // Opens the guide window through command 14; its window id, empty when it did not open.
  std::string OpenGuide() {
    Command(14);
    std::string window;
    WaitFor([&] { return !(window = GuideWindow()).empty(); }, kLiveMs);
    return window;
  }

  // Clicks "Add" and reads the job it writes; false when none is written.
  bool AddAndReadJob(const std::string& window, TScheduleRecord& record) {
    const std::string job = dataFolder_ + kGuideJobFileName;
    fs::remove(job);
    ClickIn(window, kAddButton.x(), kAddButton.y());
    return WaitFor([&] { return fs::exists(job) && fs::file_size(job) == 336; }, 10000) &&
           ReadScheduleRecord(job, record);
  }

  // Moves the GMT offset box by items (down the list for more, up for fewer).
  void ChooseOffsetItem(const std::string& window, int items) {
    ClickIn(window, 4 + 90 + 30, 30 + 294 + 12);
    QStringList keys{"key", "--delay", "200"};
    for (int i = 0; i < std::abs(items); ++i) keys << (items > 0 ? "Down" : "Up");
    Run("/usr/bin/xdotool", keys << "Return");
  }

  std::string GuideWindow() {
    std::string id = Run("/usr/bin/xdotool", {"search", "--name", "Electronic Program Guide"});
    id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
    return id;
  }
  void ClickIn(const std::string& window, int x, int y) {
    Run("/usr/bin/xdotool", {"mousemove", "--sync", "--window", QString::fromStdString(window), QString::number(x),
                             QString::number(y)});
    Run("/usr/bin/xdotool", {"click", "1"});
  }

  // The live picture's and the teletext page's parts of a grab of the framed main window,
  // a few pixels inside each.
  static QRect LeftHalf(QSize window) {
    const TFrameMetrics frame;
    const int split = window.width() - TeletextSplitWidth(window.width(), true, frame.Left);
    return QRect(frame.Left + 8, frame.Top + 8, split - frame.Left - 16, window.height() - frame.Top - frame.Bottom - 16);
  }
  static QRect RightHalf(QSize window) {
    const TFrameMetrics frame;
    const int split = window.width() - TeletextSplitWidth(window.width(), true, frame.Left);
    return QRect(split + 4, frame.Top + 4, window.width() - frame.Right - split - 8,
                 window.height() - frame.Top - frame.Bottom - 8);
  }

  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;
  std::string dataFolder_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string grabFile_ = env_.Root() + "/window.png";
  std::string listFile_ = env_.Root() + "/guide.txt";
  TXvfb xvfb_;
  std::string display_;
  HWND tv_ = 0;
};

TEST_F(GuideTeletextOnScreenTest, GuideListsTheStreamsEventsInLocalTimeAndAddWritesTheJob) {
  // The stream's clock as generated: 31 December 2026, a Thursday; in UTC-1 its guide's
  // first day.
  env_.Set(kStreamDateVariable, "generated");
  StartLive();
  const std::string window = OpenGuide();
  ASSERT_FALSE(window.empty());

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
  ClickIn(window, kFirstRow.x(), kFirstRow.y());
  Run("/usr/bin/xdotool", {"key", "ctrl+End"});
  const std::string screen = env_.Root() + "/guide.png";
  Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(screen)});
  TScheduleRecord record;
  ASSERT_TRUE(AddAndReadJob(window, record));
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
  ChooseOffsetItem(window, 1);
  EXPECT_TRUE(WaitFor([&] {
    const auto lines = Lines(listFile_);
    return listed(lines, "21:00:00 - 22:00:00;Alpha Two Live;") && listed(lines, "01:00:00 - 02:30:00;Music;") &&
           !listed(lines, "22:00:00 - 23:00:00;Alpha Two Live;") && !listed(lines, "21:00:00 - 23:00:00;New Year Gala;");
  }, 60000)) << testsupport::ReadFile(listFile_);

  // "Finish" closes the window.
  ClickIn(window, 516 + 45, 364 + 14);
  EXPECT_TRUE(WaitFor([&] { return GuideWindow().empty(); }, 10000));
}

// The virtual satellites play their streams on today's date: the guide's first tab, today,
// lists events, and "Add" on its first row hands over a start today (or tomorrow, when
// midnight passes during the test).
TEST_F(GuideTeletextOnScreenTest, GuideOfTheVirtualSatellitesIsOnTodaysDate) {
  // In UTC the streams' days are the local days: today's tab holds one date only.
  env_.Set("TZ", "Etc/UTC");
  StartLive();
  const std::string window = OpenGuide();
  ASSERT_FALSE(window.empty());
  const QDate today = QDateTime::currentDateTimeUtc().date();
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitFor([&] {
    lines = Lines(listFile_);
    return lines.size() > 3 && lines[0] == "weekday " + std::to_string(GuideWeekday(today));
  }, 60000)) << testsupport::ReadFile(listFile_);
  ClickIn(window, kFirstRow.x(), kFirstRow.y());
  TScheduleRecord record;
  ASSERT_TRUE(AddAndReadJob(window, record)) << testsupport::ReadFile(listFile_);
  const int64_t startDay = static_cast<int64_t>(std::floor(record.StartTime));
  const int64_t todayNumber = QDate(1899, 12, 30).daysTo(today);
  EXPECT_GE(startDay, todayNumber) << testsupport::ReadFile(listFile_);
  EXPECT_LE(startDay, todayNumber + 1) << testsupport::ReadFile(listFile_);
  EXPECT_GT(record.Duration, 0);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

// East of Greenwich, the GMT offset changed back and forth: every "Add" on the refilled
// list writes the job and tells the recording agent.
TEST_F(GuideTeletextOnScreenTest, AddAfterAnOffsetChangeWritesTheJobAndTellsTheAgentEveryTime) {
  env_.Set("TZ", "Etc/GMT-3");  // UTC+3 all year
  int32_t posted = 0;
  platform::TWindowHandle agent(kAgentWindowClass, [&](platform::UINT message, platform::WPARAM w, platform::LPARAM) {
    if (message == MsgAgentAddEPGRecord && w == kGuideCaptureSource) ++posted;
    return platform::LRESULT{0};
  });
  StartLive();
  const std::string window = OpenGuide();
  ASSERT_FALSE(window.empty());
  const auto listFilled = [&] {
    const auto lines = Lines(listFile_);
    return lines.size() > 3;
  };
  ASSERT_TRUE(WaitFor(listFilled, 60000)) << testsupport::ReadFile(listFile_);
  ClickIn(window, kFirstRow.x(), kFirstRow.y());
  TScheduleRecord record;
  ASSERT_TRUE(AddAndReadJob(window, record)) << "before any offset change";
  ASSERT_TRUE(WaitFor([&] { return posted == 1; }, 10000));

  // "+03" is the zone's item; three down is "0".
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE("offset change " + std::to_string(round));
    fs::remove(listFile_);
    ChooseOffsetItem(window, round % 2 ? 3 : -3);
    ASSERT_TRUE(WaitFor(listFilled, 60000)) << testsupport::ReadFile(listFile_);
    ClickIn(window, kFirstRow.x(), kFirstRow.y());
    const std::string listed = testsupport::ReadFile(listFile_);
    ASSERT_TRUE(AddAndReadJob(window, record)) << listed;
    EXPECT_TRUE(WaitFor([&] { return posted == round + 1; }, 10000)) << posted;
  }
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

// The items of the recording agent's list file "TAgent.cfg" (magic, auto-start flag, output
// folder, count, the records, magic); empty when the file is missing or not whole.
std::vector<TScheduleRecord> AgentListItems(const std::string& file) {
  const std::string bytes = testsupport::ReadFile(file);
  const auto int32At = [&](size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  };
  std::vector<TScheduleRecord> items;
  if (bytes.size() < 16 || int32At(0) != kJobFileMagic) return items;
  const size_t countAt = 12 + static_cast<size_t>(std::clamp(int32At(8), 0, 512));
  if (bytes.size() < countAt + 8) return items;
  const int32_t count = int32At(countAt);
  if (count < 0 || bytes.size() != countAt + 8 + static_cast<size_t>(count) * kScheduleRecordSize) return items;
  for (int32_t i = 0; i < count; ++i) {
    const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + countAt + 4 + i * kScheduleRecordSize;
    items.push_back(TScheduleRecord::FromBytes(std::span<const uint8_t, kScheduleRecordSize>(record, kScheduleRecordSize)));
  }
  return items;
}

// Application mode 3 with the recording agent running and no scheduler of the centre modes:
// "Add" on an event of tomorrow hands it to the agent, whose item editor opens with it; the
// user confirms it and the agent's list (in its own folder) holds it, for the DVB-S source
// and the channel watched.
TEST_F(GuideTeletextOnScreenTest, InACentreModeAGuideItemsAddReachesTheAgentsList) {
  env_.Set("TZ", "Etc/UTC");
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 3));
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  ASSERT_NE(GetDataFolder(), dataFolder_);
  dataFolder_ = GetDataFolder();
  SeedSettings();
  const std::string agentList = env_.DataHome() + "/Tavelo/Norvale/TAgent.cfg";
  Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return FindWindow(kAgentWindowClass) != 0; }, 10000));

  StartLive();
  const std::string window = OpenGuide();
  ASSERT_FALSE(window.empty());
  const int32_t tomorrow = GuideWeekday(QDateTime::currentDateTimeUtc().date().addDays(1));
  const int32_t tab = TabOfWeekday(tomorrow, GuideWeekday(QDateTime::currentDateTimeUtc().date()));
  ClickIn(window, 4 + tab * kGuideTabWidth + kGuideTabWidth / 2, 4 + kGuideTabHeight / 2);
  ASSERT_TRUE(WaitFor([&] {
    const auto lines = Lines(listFile_);
    return lines.size() > 3 && lines[0] == "weekday " + std::to_string(tomorrow);
  }, 60000)) << testsupport::ReadFile(listFile_);
  ClickIn(window, kFirstRow.x(), kFirstRow.y());
  ClickIn(window, kAddButton.x(), kAddButton.y());

  const std::string editor =
      Run("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "Scheduled Recording Agent - Insert"});
  ASSERT_FALSE(editor.empty()) << "the agent's item editor did not open\n" << testsupport::ReadFile(dialogLog_);
  Run("/usr/bin/xdotool", {"windowfocus", "--sync", QString::fromStdString(editor.substr(0, editor.find('\n')))});
  Run("/usr/bin/xdotool", {"key", "--clearmodifiers", "Return"});
  std::vector<TScheduleRecord> items;
  ASSERT_TRUE(WaitFor([&] { return (items = AgentListItems(agentList)).size() == 1; }, 10000))
      << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(items[0].CaptureSource, kGuideCaptureSource);
  EXPECT_EQ(items[0].Channel, 1);
  EXPECT_GT(items[0].Duration, 0);
  EXPECT_FALSE(fs::exists(dataFolder_ + kGuideJobFileName)) << "the job went to the centre modes' folder";
}

// As a broadcaster's, the virtual satellites' page headers carry the current date and a
// clock that moves on: page 100's header row, as the teletext view reads it, shows today's
// date (in the test's time zone) and later another time.
TEST_F(GuideTeletextOnScreenTest, TeletextHeaderShowsTodaysDateAndAMovingClock) {
  StartLive();
  Command(50);  // the Teletext activity
  const std::string page = dataFolder_ + "Teletext/010744_0261/100_000.dtx";
  // The header's 32 characters after the page number field.
  const auto header = [&] {
    const std::string bytes = testsupport::ReadFile(page);
    std::string text;
    if (bytes.size() != 972) return text;
    for (size_t i = 12 + 8; i < 12 + 40; ++i) text.push_back(static_cast<char>(bytes[i] & 0x7F));
    return text;
  };
  const auto today = [] { return QLocale::c().toString(QDate::currentDate(), QStringLiteral("dd MMM")).toUpper().toStdString(); };
  std::string first;
  ASSERT_TRUE(WaitFor([&] {
    first = header();
    return first.find(today()) != std::string::npos;
  }, kLiveMs)) << first;
  const std::string clock = first.substr(first.find(today()) + 7, 8);
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(clock), QStringLiteral("HH:mm:ss")).isValid()) << first;
  std::string later;
  EXPECT_TRUE(WaitFor([&] {
    later = header();
    return later.size() == 32 && later.find(clock) == std::string::npos && later.find(today()) != std::string::npos;
  }, kLiveMs)) << first << " | " << later;
}

TEST_F(GuideTeletextOnScreenTest, TeletextBesideThePictureWithPageEntryAndSubpages) {
  StartLive();
  Command(50);  // the Teletext activity
  const QColor service(QStringLiteral("#2060C0"));
  QImage page100;
  const QColor blue(0, 0, 255), yellow(255, 255, 0);
  // Page 100 in the right half (its blue mosaics), the live picture in the left.
  // (The picture's first frame may still be due: wait for it as well.)
  ASSERT_TRUE(WaitFor([&] {
    page100 = Grab();
    if (page100.isNull()) return false;
    const QRect left = LeftHalf(page100.size());
    return ShareOf(page100, RightHalf(page100.size()), blue) > 0.003 &&
           page100.pixelColor(left.left() + 20, left.top() + 40).value() > 60;
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  const QRect left = LeftHalf(page100.size());
  const QRect right = RightHalf(page100.size());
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

  // A click on the window's go-to-page picture and the keys 1 0 0 Return go back to the index.
  const std::string id = TVWindowOnScreen(display_);
  ASSERT_FALSE(id.empty());
  const auto indexShown = [&](bool shown) {
    return WaitFor([&] {
      const QImage now = Grab();
      return !now.isNull() && (shown ? ShareOf(now, right, blue) > 0.003 : ShareOf(now, right, blue) < 0.0005);
    }, 15000);
  };
  ClickIn(id, kGotoPicture.x() + 23, kGotoPicture.y() + 6);
  Run("/usr/bin/xdotool", {"type", "--delay", "100", "100"});
  Run("/usr/bin/xdotool", {"key", "Return"});
  EXPECT_TRUE(indexShown(true));
  // The window's page buttons: next page leaves the index, home page comes back to it.
  ClickIn(id, kNextPageButton.x() + 9, kNextPageButton.y() + 6);
  EXPECT_TRUE(indexShown(false));
  ClickIn(id, kHomePageButton.x() + 9, kHomePageButton.y() + 6);
  EXPECT_TRUE(indexShown(true));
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
  // The window's teletext button leaves the Teletext activity: the picture takes the whole
  // window again.
  ClickIn(id, kTeletextButton.x() + 15, kTeletextButton.y() + 10);
  EXPECT_TRUE(WaitFor([&] {
    const QImage live = Grab();
    return !live.isNull() && ShareOf(live, right, blue) < 0.0005 && ShareOf(live, right, leftColour) > 0.3;
  }, 15000));
  const std::string screen = env_.Root() + "/teletext.png";
  Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(screen)});
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

}  // namespace
