// End-to-end: the launcher panel starts the real Norvale on the virtual tuner with seeded
// settings and a channel list; Norvale starts, enters live view, announces the stored
// channel and, on the panel's command 1, shuts down and writes its settings.
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "FormMainWindow.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "NorvaleTestSupport.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "RecordedFileReader.h"
#include "ScheduleRecord.h"
#include "SettingsFiles.h"
#include "WindowGeometry.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>

using namespace platform;
using namespace tvuitest;
using namespace norvaletest;
namespace fs = std::filesystem;

namespace {

TEST_F(NorvaleEndToEndTest, NorvaleStartsInLiveAnnouncesTheStoredChannelAndShutsDownOnThePanelsCommand) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const auto started = fs::file_time_type::clock::now();
  QProcess& panel = Start("Deckhouse");

  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return (Contains(n, "10424 3000 0") && Contains(n, "10424 3003 1")) || Contains(n, "10424 3001 0");
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  const auto notices = Notices(noticeLog);
  EXPECT_TRUE(Contains(notices, "10424 3002 0"));
  EXPECT_TRUE(Contains(notices, "10424 3000 0"));
  EXPECT_TRUE(Contains(notices, "10424 3003 1"));
  EXPECT_FALSE(Contains(notices, "10424 3001 0"));
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  const HWND tv = FindWindow(kTVWindowClass);
  ASSERT_NE(tv, 0u);
  const uint32_t pid = GetWindowProcessId(tv);

  // The main window shows the service's picture: the colour of its sample area.
  const QColor expected = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(expected.isValid());
  EXPECT_TRUE(WaitFor([&] {
    fs::remove(grabFile_);
    PostMessage(tv, RegisterWindowMessage(kGrabWindowMessageName), 0, 0);
    if (!WaitFor([&] { return fs::exists(grabFile_); }, 2000)) return false;
    const QImage picture(QString::fromStdString(grabFile_));
    if (picture.isNull()) return false;
    // The middle of the stream's colour sample area (72,72 of 720 x 576) in the video area
    // between the frame's borders.
    const TFrameMetrics frame;
    const int videoWidth = picture.width() - frame.Left - frame.Right;
    const int videoHeight = picture.height() - frame.Top - frame.Bottom;
    const QColor seen =
        picture.pixelColor(frame.Left + videoWidth * 72 / 720, frame.Top + videoHeight * 72 / 576);
    return std::abs(seen.red() - expected.red()) < 24 && std::abs(seen.green() - expected.green()) < 24 &&
           std::abs(seen.blue() - expected.blue()) < 24;
  }, kLiveMs));

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(
      WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0 || !FindWindow(kTVWindowClass); }, kLiveMs));
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));

  for (const char* name : {kMainConfigName, kChannelConfigName, "TDVBSF.Chl"}) {
    const std::string path = dataFolder_ + name;
    ASSERT_TRUE(fs::exists(path)) << name;
    EXPECT_GE(fs::last_write_time(path), started) << name;
  }
  EXPECT_EQ(fs::file_size(dataFolder_ + kChannelConfigName), 152u);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

TEST_F(NorvaleOnScreenTest, PanelAndTVWindowWithTheLivePictureAppear) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  ASSERT_FALSE(Contains(Notices(noticeLog), "10424 3001 0")) << testsupport::ReadFile(dialogLog_);

  // Both windows are mapped on the screen.
  EXPECT_TRUE(WaitFor([&] {
    const std::string tree = Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-root", "-tree"});
    return tree.find("\"DVBS OBR\"") != std::string::npos && tree.find("Deckhouse") != std::string::npos;
  }, kLiveMs));

  // The screen shows the stored channel's picture over a good part of it.
  const QColor expected = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(expected.isValid());
  const std::string shot = env_.Root() + "/screen.png";
  double share = 0;
  EXPECT_TRUE(WaitFor([&] {
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(shot)});
    const QImage screen(QString::fromStdString(shot));
    share = screen.isNull() ? 0 : ShareOf(screen, expected);
    return share > 0.01;
  }, kLiveMs)) << "share of the service's colour on the screen: " << share;

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// What a user does with the mouse and the keyboard, on a real X server: the window shows
// its frame and buttons, the next-channel button, the keys and digits change the channel,
// the right button opens the popup menu, the full-screen button fills the screen and Escape
// restores it, and dragging moves the window with its bounds reaching the panel.
TEST_F(NorvaleOnScreenTest, TheUserOperatesTheWindowWithMouseAndKeys) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  SeedSettings({AlphaTwo()});
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  const auto count = [&](const std::string& notice) {
    const auto n = Notices(noticeLog);
    return std::count(n.begin(), n.end(), notice);
  };
  ASSERT_TRUE(WaitFor([&] { return count("10424 3003 1") > 0 || count("10424 3001 0") > 0; }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  ASSERT_EQ(count("10424 3001 0"), 0) << testsupport::ReadFile(dialogLog_);

  // The TV window's X id and its place on the screen.
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = WindowId("(\"Norvale\" \"Norvale\")")).empty(); }, kLiveMs));
  const auto place = [&] { return Place(id); };
  const QString window = QString::number(std::stoul(id, nullptr, 16));
  const auto xdo = [&](const QStringList& args) { Xdo(args); };
  const auto clickAt = [&](int x, int y, const QString& button = "1") {
    xdo({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)});
    xdo({"click", button});
  };
  const auto key = [&](const QString& name) {
    xdo({"windowfocus", "--sync", window});
    xdo({"key", name});
  };
  const auto screen = [&] { return Screen(); };
  const auto share = [&](const QImage& image, const QRect& region, const QColor& colour) {
    return ShareIn(image, region, colour);
  };

  QRect bounds;
  ASSERT_TRUE(WaitFor([&] { return (bounds = place()).width() == 640; }, kLiveMs));
  const QColor one = ServiceColour(runner_.Folder(), 101);
  const QColor two = ServiceColour(runner_.Folder(), 102);
  const QRect video = bounds.adjusted(11, 67, -11, -25);
  ASSERT_TRUE(WaitFor([&] { return share(screen(), video, one) > 0.3; }, kLiveMs));

  // The frame: the top border is the frame's dark steel, the logo strip carries text, the
  // next-channel button stands out from the border it sits on.
  {
    const QImage s = screen();
    const QColor border = s.pixelColor(bounds.left() + 400, bounds.top() + 40);
    EXPECT_LT(border.lightness(), 110);
    EXPECT_GT(border.blue(), border.red());
    const QRect upButton(bounds.left() + 42, bounds.top() + 7, 30, 30);
    EXPECT_LT(share(s, upButton, border), 0.6);
    const QRect logo(bounds.right() - 120, bounds.bottom() - 20, 110, 16);
    EXPECT_LT(share(s, logo, s.pixelColor(logo.topLeft())), 0.95);
  }

  // The next-channel button: the second service's picture and its channel notice.
  clickAt(57, 22);
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 2") == 1; }, kLiveMs));
  EXPECT_TRUE(WaitFor([&] { return share(screen(), video, two) > 0.3; }, kLiveMs));

  // Keys: Up steps on (round to the first channel), digits and Enter pick a channel.
  key("Up");
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 1") == 2; }, kLiveMs));
  key("2");
  key("Return");
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 2") == 2; }, kLiveMs));

  // The right button opens the popup menu at the pointer.
  clickAt(200, 150, "3");
  EXPECT_TRUE(WaitFor([&] {
    const QImage s = screen();
    const QColor menu = s.pixelColor(bounds.left() + 206, bounds.top() + 182);
    return menu.lightness() > 200 && share(s, QRect(bounds.left() + 204, bounds.top() + 156, 160, 240), menu) > 0.5;
  }, 10000));
  key("Escape");

  // The full-screen button covers the screen, four pixels beyond each edge; Escape restores.
  clickAt(640 - 79 + 28 + 12, 14);
  EXPECT_TRUE(WaitFor([&] { return place() == QRect(-4, -4, 1288, 1032); }, 10000)) << place().x();
  const TPackedBounds before = PackBounds(bounds.top(), bounds.left(), bounds.height(), bounds.width());
  EXPECT_EQ(count("10427 " + std::to_string(before.WParam) + " " + std::to_string(before.LParam)), 1);
  key("Escape");
  EXPECT_TRUE(WaitFor([&] { return place() == bounds; }, 10000));

  // Dragging the top border moves the window; the panel hears the new bounds.
  xdo({"mousemove", "--sync", "--window", window, "400", "30"});
  xdo({"mousedown", "1"});
  xdo({"mousemove_relative", "--sync", "40", "30"});
  xdo({"mousemove_relative", "--sync", "40", "30"});
  xdo({"mouseup", "1"});
  const QRect moved = bounds.translated(80, 60);
  EXPECT_TRUE(WaitFor([&] { return place() == moved; }, 10000)) << place().x() << "," << place().y();
  const TPackedBounds after = PackBounds(moved.top(), moved.left(), moved.height(), moved.width());
  EXPECT_TRUE(WaitFor([&] {
    return count("10426 " + std::to_string(after.WParam) + " " + std::to_string(after.LParam)) > 0;
  }, 10000));

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return count("10424 3001 0") > 0; }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}


// A job handed over in "Relay.rec": Norvale started as the launcher starts it for the
// scheduler records the job's channel for the job's length into the job's path, reports the
// start and the end to the scheduler's window and tags the play item "Scheduled".
class ScheduledRecordingEndToEndTest : public NorvaleEndToEndTest {
 protected:
  void SetUp() override {
    NorvaleEndToEndTest::SetUp();
    SeedSettings();
    agent_ = std::make_unique<TWindowHandle>(kAgentWindowClass, [this](UINT message, WPARAM w, LPARAM) {
      if (message == MsgAgentStatus) statuses_.push_back(static_cast<int32_t>(w));
      return LRESULT{0};
    });
    fs::create_directories(recordings_);
  }
  void TearDown() override {
    NorvaleEndToEndTest::TearDown();
    agent_.reset();
  }
  void WriteJob(const std::string& path) {
    TScheduleRecord job;
    job.Duration = 15;
    job.CaptureSource = 8;
    job.Channel = 1;
    job.Naming = 1;
    job.SetPath(path);
    ASSERT_TRUE(WriteScheduleRecord(dataFolder_ + "Relay.rec", job));
  }
  // The panel alone, then Norvale with the scheduler's argument.
  void StartForTheScheduler() {
    Start("Deckhouse", {"--no-start"});
    ASSERT_TRUE(WaitFor([] { return FindLauncherWindow() != 0; }, kLiveMs));
    Start("Norvale", {"srec_tv"});
  }

  std::unique_ptr<TWindowHandle> agent_;
  std::vector<int32_t> statuses_;
  std::string recordings_ = env_.Root() + "/recordings/";
};

TEST_F(ScheduledRecordingEndToEndTest, JobRecordsFifteenSecondsAndReportsToTheScheduler) {
  WriteJob(recordings_ + "Job");
  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(statuses_, std::vector<int32_t>{99});
  ASSERT_TRUE(WaitFor([&] { return statuses_.size() >= 2; }, 40000));
  EXPECT_EQ(statuses_, (std::vector<int32_t>{99, 100}));

  const std::string file = recordings_ + "Alpha One_Job.mpg";
  ASSERT_TRUE(fs::exists(file)) << testsupport::ReadFile(dialogLog_);
  const auto items = testsupport::ReadFile(dataFolder_ + "PLAYITEM1.LST");
  EXPECT_NE(items.find(file), std::string::npos);
  EXPECT_NE(items.find("Scheduled"), std::string::npos);
  const auto media = recordingtest::ReadRecording(file);
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_TRUE(media.HasStream("video/mpeg")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
  EXPECT_FALSE(fs::exists(dialogLog_)) << "no dialog waits during a scheduled recording: "
                                       << testsupport::ReadFile(dialogLog_);
}

TEST_F(ScheduledRecordingEndToEndTest, JobWithARelativePathFailsWithStatus3AndNoFile) {
  WriteJob("recordings/Job");
  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs));
  EXPECT_EQ(statuses_, std::vector<int32_t>{3});
  EXPECT_TRUE(fs::is_empty(recordings_));
  EXPECT_FALSE(fs::exists(dataFolder_ + "PLAYITEM1.LST"));
}

}  // namespace
