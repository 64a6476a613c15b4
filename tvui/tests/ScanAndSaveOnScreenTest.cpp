// On a real X server, what a user does in two dialogs that keep files: the save-time-shift
// dialog never lets the buffer replace a file of the user's nor keeps the program from
// ending when the launcher closes it, and the setup wizard's Start,
// pressed while an aborted scan still waits inside its transponder, scans once that scan
// has ended, so every list and the registry count hold the channels found. And a recording
// whose folder the user removes stops with a warning instead of recording on into nothing.
#include "ChannelInfo.h"
#include "FormMainWindow.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "NorvaleTestSupport.h"
#include "WizardSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>

using namespace platform;
using namespace tvuitest;
using namespace norvaletest;

namespace {

// From Start into the first transponder's service scan on the virtual tuner.
constexpr int kAbortAfterMs = 3000;

class ScanAndSaveOnScreenTest : public NorvaleOnScreenTest {
 protected:
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  std::string Xdotool(const QStringList& args) { return Run("/usr/bin/xdotool", args); }
  // The first visible window of Norvale with the size; empty when there is none.
  std::string WindowOfSize(int width, int height) {
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--class", "Norvale"}));
    for (std::string id; std::getline(ids, id);)
      if (Size(id) == QSize(width, height)) return id;
    return {};
  }
  QSize Size(const std::string& id) {
    const std::string shape = Xdotool({"getwindowgeometry", "--shell", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) {
      const size_t at = shape.find(key + "=");
      return at == std::string::npos ? 0 : std::atoi(shape.c_str() + at + key.size() + 1);
    };
    return {value("WIDTH"), value("HEIGHT")};
  }
  void Click(const std::string& window, int x, int y) {
    Xdotool({"mousemove", "--window", QString::fromStdString(window), QString::number(x), QString::number(y), "click",
             "1"});
    Pump(400);
  }
  void Keys(const QStringList& keys) {
    Xdotool(QStringList{"key", "--delay", "150"} + keys);
    Pump(400);
  }
  bool Live(const std::string& noticeLog) {
    return WaitFor([&] {
      const auto n = Notices(noticeLog);
      return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
    }, kLiveMs) && !Contains(Notices(noticeLog), "10424 3001 0");
  }
  // The panel starts Norvale on the first seeded channel; the TV window once it is live.
  void StartLive(const std::string& noticeLog, const std::vector<TChannelRecord>& channels = {AlphaOne()}) {
    ASSERT_TRUE(SeedVirtualDish(dataFolder_, channels));
    panel_ = &Start("Deckhouse");
    ASSERT_TRUE(Live(noticeLog)) << testsupport::ReadFile(dialogLog_);
    tv_ = FindWindow(kTVWindowClass);
    ASSERT_NE(tv_, 0u);
  }
  void EndTV(QProcess& panel, const std::string& noticeLog) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0);
  }

  // The channel panel is on the screen.
  bool PanelShown() { return !WindowOfSize(199, 343).empty(); }

  QProcess* panel_ = nullptr;
  HWND tv_ = 0;
};

// Time shift ends with the named-file option: the user types the name of a film that
// exists and presses OK. The name is refused with a warning and the dialog stays; the film
// is untouched. Another name then takes the buffer.
TEST_F(ScanAndSaveOnScreenTest, TheSaveTimeShiftDialogNeverReplacesAnExistingFile) {
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_NO_FATAL_FAILURE(StartLive(noticeLog));
  const HWND tv = tv_;
  const std::string film = env_.Root() + "/Film.mpg";
  const std::string other = env_.Root() + "/Other.mpg";
  testsupport::WriteFile(film, "the user's film");

  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 2000, 1));  // time shift, keeping a named file
  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return std::any_of(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10325 ", 0) == 0; });
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Pump(4000);
  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 1002, 0));  // back to live: the dialog asks
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowOfSize(316, 154)).empty(); }, kLiveMs));
  Xdotool({"windowfocus", "--sync", QString::fromStdString(dialog)});

  // The name box at (16, 70) 284 x 22, OK at (118, 112) 80 x 28.
  const auto typeName = [&](const std::string& name) {
    Click(dialog, 158, 81);
    Keys({"ctrl+a", "BackSpace"});
    Xdotool({"type", "--delay", "40", QString::fromStdString(name)});
    Pump(300);
    Click(dialog, 158, 126);
  };
  typeName(film);
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(dialogLog_).find("exists already") != std::string::npos; },
                      5000))
      << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(WindowOfSize(316, 154), dialog) << "the dialog stays for another name";
  EXPECT_TRUE(testsupport::ReadFile(film) == "the user's film") << "the film was replaced";

  typeName(other);
  ASSERT_TRUE(WaitFor([&] { return WindowOfSize(316, 154).empty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return std::any_of(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10326 ", 0) == 0; });
  }, kLiveMs));
  EXPECT_TRUE(testsupport::ReadFile(film) == "the user's film") << "the film was replaced";
  ASSERT_TRUE(fs::exists(other));
  EXPECT_GT(fs::file_size(other), 10000u) << "the buffer under the second name";
  EndTV(*panel_, noticeLog);
}

// The recordings (".mpg") anywhere below the folder.
std::vector<std::string> RecordingsBelow(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
    if (entry.is_regular_file() && entry.path().extension() == ".mpg") found.push_back(entry.path().string());
  return found;
}

// The launcher closes Norvale during time shift with the named-file option on, while the
// buffer plays back or while the save-time-shift dialog asks after Stop. Nobody is there to
// answer: the program still ends in bounded time, and the buffer stays under the name it
// was recorded with, as when the dialog is closed without OK.
class LauncherCloseDuringTimeShiftTest : public ScanAndSaveOnScreenTest,
                                         public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherCloseDuringTimeShiftTest, EndsNorvaleAndKeepsTheBuffer) {
  const bool dialogOpen = GetParam();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_NO_FATAL_FAILURE(StartLive(noticeLog));
  const HWND tv = tv_;
  ASSERT_TRUE(RecordingsBelow(env_.Root()).empty());

  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 2000, 1));  // time shift, keeping a named file
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "4024 3000 0"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  Pump(6000);  // a buffer of some seconds
  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 3000, 0));  // play it back
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3002 5"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  Pump(3000);
  const std::vector<std::string> buffers = RecordingsBelow(env_.Root());
  ASSERT_EQ(buffers.size(), 1u);
  if (dialogOpen) {
    ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 1002, 0));  // Stop: the dialog asks
    ASSERT_TRUE(WaitFor([&] { return !WindowOfSize(316, 154).empty(); }, kLiveMs));
  }

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0") && FindWindow(kTVWindowClass) == 0; },
                      kLiveMs))
      << "Norvale did not end; the save dialog is " << (WindowOfSize(316, 154).empty() ? "not shown" : "shown");
  EXPECT_EQ(RecordingsBelow(env_.Root()), buffers) << "the buffer is kept under its name, and only it";
  ASSERT_TRUE(fs::exists(buffers.front()));
  EXPECT_GT(fs::file_size(buffers.front()), 10000u);
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(*panel_), 0);
}

INSTANTIATE_TEST_SUITE_P(When, LauncherCloseDuringTimeShiftTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TheSaveDialogAsks" : "PlaybackRuns");
                         });

// The user records (F6) and removes the recording folder while it records: the recording
// stops with warning 1020 ("Cannot write file...") and live view comes back, instead of
// the progress counting on into a file that no longer has a name.
TEST_F(ScanAndSaveOnScreenTest, RemovingTheRecordingFolderStopsTheRecordingWithWarning1020) {
  const std::string folder = env_.Root() + "/home/Recordings";
  fs::create_directories(folder);
  env_.Set("XDG_DOCUMENTS_DIR", folder);
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_NO_FATAL_FAILURE(StartLive(noticeLog));
  const auto count = [&](const std::string& notice) {
    const auto n = Notices(noticeLog);
    return std::count(n.begin(), n.end(), notice);
  };
  const auto progress = [&] {
    const auto n = Notices(noticeLog);
    return std::count_if(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10425 ", 0) == 0; });
  };
  const int64_t liveBefore = count("10424 3002 0");
  const std::string window = TVWindowOnScreen(display_);
  ASSERT_FALSE(window.empty());
  Xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
  Keys({"F6"});
  ASSERT_TRUE(WaitFor([&] { return count("10424 3002 2") > 0 && progress() >= 2; }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  ASSERT_EQ(RecordingsBelow(folder).size(), 1u) << "the recording is not in the folder";

  fs::remove_all(folder);
  EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(dialogLog_).find("Cannot write file... (1020)") != std::string::npos; },
                      kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(WaitFor([&] { return count("10424 3002 0") > liveBefore; }, kLiveMs)) << "the recording goes on";
  const int64_t reported = progress();
  Pump(3000);
  EXPECT_EQ(progress(), reported) << "the progress counts on";
  // Live view with its channel panel, as after a recording the user stops.
  EXPECT_TRUE(WaitFor([&] { return PanelShown(); }, kLiveMs)) << "the channel panel stays hidden";

  // The next recording makes the folder again and records into it.
  Xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
  Keys({"F6"});
  EXPECT_TRUE(WaitFor([&] { return count("10424 3002 2") > 1; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(WaitFor([&] {
    const auto files = fs::exists(folder) ? RecordingsBelow(folder) : std::vector<std::string>{};
    return files.size() == 1 && fs::file_size(files.front()) > 0;
  }, kLiveMs)) << "no recording in the folder made again";
  EndTV(*panel_, noticeLog);
}

// A recording or a time shift that cannot start, for a recording folder that cannot be
// made again (its parent is gone too) or a file name longer than the file system takes:
// warning 1020 each time, and live view goes on with its channel panel.
struct TUnstartableCase {
  const char* Title;
  bool FolderGone;   // else the channel's name is too long for a file name
  bool TimeShift;    // else a recording
};

class UnstartableRecordingTest : public ScanAndSaveOnScreenTest,
                                 public ::testing::WithParamInterface<TUnstartableCase> {};

TEST_P(UnstartableRecordingTest, WarnsWith1020AndStaysLiveWithItsPanel) {
  const TUnstartableCase& c = GetParam();
  const std::string disk = env_.Root() + "/home/Disk";
  const std::string folder = disk + "/Recordings";
  fs::create_directories(folder);
  env_.Set("XDG_DOCUMENTS_DIR", folder);
  TChannelRecord channel = AlphaOne();
  // Two hundred euro signs: 600 bytes in a file name.
  if (!c.FolderGone) channel.Name = std::string(200, '\x80');
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_NO_FATAL_FAILURE(StartLive(noticeLog, {channel}));
  ASSERT_TRUE(WaitFor([&] { return PanelShown(); }, kLiveMs));
  if (c.FolderGone) fs::remove_all(disk);
  const auto modeNotices = [&] {
    const auto n = Notices(noticeLog);
    return std::count_if(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10424 3002 ", 0) == 0; });
  };
  const int64_t modesBefore = modeNotices();
  const auto warnings = [&] {
    const std::string log = testsupport::ReadFile(dialogLog_);
    int64_t n = 0;
    for (size_t at = log.find("Cannot write file... (1020)"); at != std::string::npos;
         at = log.find("Cannot write file... (1020)", at + 1))
      ++n;
    return n;
  };
  for (int64_t attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    if (c.TimeShift) {
      ASSERT_TRUE(PostMessage(tv_, MsgRemoteCommand, 2000, 0));
    } else {
      const std::string window = TVWindowOnScreen(display_);
      ASSERT_FALSE(window.empty());
      Xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
      Keys({"F6"});
    }
    EXPECT_TRUE(WaitFor([&] { return warnings() == attempt; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
    EXPECT_TRUE(WaitFor([&] { return PanelShown(); }, kLiveMs)) << "the channel panel stays hidden";
  }
  EXPECT_EQ(modeNotices(), modesBefore) << "the activity changed";
  EXPECT_TRUE(RecordingsBelow(env_.Root()).empty());
  EndTV(*panel_, noticeLog);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnstartableRecordingTest,
                         ::testing::Values(TUnstartableCase{"RecordingIntoAGoneFolder", true, false},
                                           TUnstartableCase{"TimeShiftIntoAGoneFolder", true, true},
                                           TUnstartableCase{"RecordingUnderAnOverLongName", false, false}),
                         [](const auto& info) { return std::string(info.param.Title); });

// The services of the virtual 19.2E satellite's streams with a programme association.
int32_t ServicesOfAlpha(const std::string& programDir) {
  QFile file(QString::fromStdString(programDir + "/streams/TestStreams.json"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  int32_t count = 0;
  for (const auto streamValue : QJsonDocument::fromJson(file.readAll()).object()["streams"].toArray()) {
    const QJsonObject stream = streamValue.toObject();
    if (!stream["pat"].toBool() || !stream["file"].toString().section('/', -1).startsWith('A')) continue;
    for (const auto serviceValue : stream["services"].toArray()) {
      const QJsonObject service = serviceValue.toObject();
      if (service["video"].toObject()["pid"].toInt() != 0 || !service["audio"].toArray().isEmpty()) ++count;
    }
  }
  return count;
}

int32_t ChannelsIn(const std::string& file) {
  TChannelInfo list;
  return list.LoadFromFile(file, false, false) ? list.Count() : -1;
}

int32_t LinesIn(const std::string& file) {
  const std::string text = testsupport::ReadFile(file);
  return static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
}

// The launcher opens the wizard; the user starts the table scan, aborts it and presses
// Start again at once, while the aborted scan still waits inside its transponder. The new
// scan runs when the aborted one has ended: the channel lists, the satellite's files,
// "channel.lst" and the registry count all hold every service, also after the program ends.
TEST_F(ScanAndSaveOnScreenTest, AbortThenStartLeavesTheScannedChannelsInEveryFile) {
  SeedSettings();
  const int32_t expected = ServicesOfAlpha(runner_.Folder());
  ASSERT_GT(expected, 1);
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(Live(noticeLog)) << testsupport::ReadFile(dialogLog_);
  const HWND tv = FindWindow(kTVWindowClass);
  ASSERT_NE(tv, 0u);
  ASSERT_TRUE(PostMessage(tv, MsgScanControl, 0, 0));
  std::string wizard;
  ASSERT_TRUE(WaitFor([&] {
    const std::string out = Xdotool({"search", "--onlyvisible", "--name", "TV Setup Wizard"});
    wizard = out.substr(0, out.find('\n'));
    return !wizard.empty();
  }, kLiveMs));
  Xdotool({"windowfocus", "--sync", QString::fromStdString(wizard)});
  const QSize size = Size(wizard);
  // Next (where Finish is on the last page) twice: the seeded satellite is ticked.
  Click(wizard, size.width() - 138, size.height() - 22);
  Click(wizard, size.width() - 138, size.height() - 22);
  Pump(1500);
  // The found-services list lies above the buttons; Start comes before it, Abort in
  // Start's place while a scan runs.
  Click(wizard, size.width() / 2, size.height() - 70);
  Keys({"shift+Tab", "space"});  // Start
  // Abort while the first transponder is scanned, and Start again at once; Finish half a
  // second later does nothing while the new scan waits for the aborted one.
  Pump(kAbortAfterMs);
  Keys({"shift+Tab", "space", "shift+Tab", "space"});
  Click(wizard, size.width() - 138, size.height() - 22);
  EXPECT_FALSE(Xdotool({"search", "--onlyvisible", "--name", "TV Setup Wizard"}).empty())
      << "Finish closed the wizard while a scan was to run";
  // The scans have ended when the list has held channels and stayed as it is for a while.
  const std::string all = dataFolder_ + "TDVBS.Chl";
  std::string last;
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] {
    const std::string now = fs::exists(all) ? testsupport::ReadFile(all) : std::string();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    }
    return ChannelsIn(all) > 0 && std::chrono::steady_clock::now() - since > std::chrono::seconds(10);
  }, 240000)) << ChannelsIn(all);
  // Finish, once the scan has ended.
  ASSERT_TRUE(WaitFor([&] {
    Click(wizard, size.width() - 138, size.height() - 22);
    return Xdotool({"search", "--onlyvisible", "--name", "TV Setup Wizard"}).empty();
  }, 60000));
  // Two table scans started (the launcher hears of each): the aborted one and the new one.
  const auto notices = Notices(noticeLog);
  EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                          [](const std::string& l) { return l.rfind("10341 ", 0) == 0 && l.substr(l.rfind(' ')) == " 0"; }),
            2);
  EXPECT_EQ(ChannelsIn(all), expected);
  EXPECT_EQ(ChannelsIn(dataFolder_ + "(192)TDVBS.Chl"), expected);
  EXPECT_EQ(LinesIn(dataFolder_ + "channel.lst"), expected);
  EXPECT_EQ(LinesIn(dataFolder_ + "(192)channel.lst"), expected);
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kWizardKey, "192"), expected);

  EndTV(panel, noticeLog);
  EXPECT_EQ(ChannelsIn(all), expected);
  EXPECT_EQ(ChannelsIn(dataFolder_ + "(192)TDVBS.Chl"), expected);
}

}  // namespace
