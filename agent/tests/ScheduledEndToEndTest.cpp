// End-to-end: the real Scheduled, Deckhouse and Norvale in isolated folders. A guide item
// handed over as the TV program's guide window does ("IEPG.rec" and 3040) opens the item
// editor on a real X server, where the user confirms it; at its start the agent writes
// "Relay.rec", starts the launcher panel and asks it for the DVB-S program, the panel
// starts Norvale for the scheduled recording, and Norvale records the service and reports
// the start and the end to the agent. With power-off enabled, the end of the recording
// closes the capture programs and hibernates (on the logging stand-in); the recorded file
// is read back with GStreamer.
#include "AgentController.h"
#include "AgentPowerSchedule.h"
#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "ProgramRunner.h"
#include "RecordedFileReader.h"
#include "Registry.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"
#include "WaitScale.h"
#include "XvfbArguments.h"

#include <QColor>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

using namespace tvuitest;
using platform::Registry;
using platform::RootKey;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void EndWindowOwner(const char* windowClass) {
  for (int i = 0; i < 3; ++i) {
    const platform::HWND window = platform::FindWindow(windowClass);
    if (window == 0) return;
    if (const uint32_t pid = platform::GetWindowProcessId(window)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    WaitFor([&] { return platform::FindWindow(windowClass) == 0; }, 2000);
  }
}

// A guide item as the TV program's guide window writes it: times and channel, no source.
TScheduleRecord GuideItem(double start, int32_t duration, int32_t channel) {
  TScheduleRecord r;
  r.StartTime = start;
  r.Duration = duration;
  r.EndTime = start + duration / 86400.0;
  r.Channel = channel;
  r.CaptureSource = 0;
  return r;
}

// A local start the given seconds ahead, on a whole ten seconds (the editor's step).
double StartIn(int seconds) {
  QDateTime t = QDateTime::currentDateTime().addSecs(seconds);
  const int s = t.time().second();
  t = t.addSecs((10 - s % 10) % 10);
  t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
  return DateTimeFromQt(t);
}

class ScheduledEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Scheduled")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set("TAVELO_POWER_LOG", powerLog_);
    env_.Set("TAVELO_ACTIVATION_LOG", activationLog_);
    if (!seed_) return;  // a new account: nothing laid down yet
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    dataFolder_ = GetDataFolder();
  }
  void TearDown() override {
    // A Norvale that the panel started and that still runs is closed through the panel.
    const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
    const auto tvRuns = [&] {
      const auto notices = Notices(noticeLog);
      return Contains(notices, "10424 3000 0") && !Contains(notices, "10424 3001 0");
    };
    if (const platform::HWND panel = platform::FindWindow(kLauncherWindowClass); panel != 0 && tvRuns()) {
      platform::PostMessage(panel, MsgRemoteCommand, 1, 0);
      WaitFor([&] { return !tvRuns(); }, 15000);
    }
    EndWindowOwner(kLauncherWindowClass);
    runner_.EndAll();
    EndWindowOwner(kAgentWindowClass);
    if (xvfb_.state() != QProcess::NotRunning) {
      xvfb_.kill();
      xvfb_.waitForFinished(testsupport::Scaled(3000));
    }
  }

  // A private X server; false when none can be started here.
  bool StartX() {
    QStringList arguments;
    for (const std::string& argument : testsupport::XvfbArguments("1")) arguments << QString::fromStdString(argument);
    xvfb_.start("Xvfb", arguments);
    if (!xvfb_.waitForStarted(testsupport::Scaled(5000)) || !xvfb_.waitForReadyRead(testsupport::Scaled(10000))) return false;
    display_ = ":" + QString::fromLatin1(xvfb_.readLine()).trimmed().toStdString();
    env_.Set("DISPLAY", display_);
    env_.Set("QT_QPA_PLATFORM", "xcb");
    return true;
  }

  std::string XDoTool(const QStringList& args, int ms = 10000) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForFinished(ms)) {
      p.kill();
      p.waitForFinished(testsupport::Scaled(1000));
      return {};
    }
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toStdString();
  }

  // Hands a guide item to the running agent and confirms the editor it opens with Return.
  void AddGuideItemThroughTheEditor(const TScheduleRecord& item, int32_t source) {
    AddGuideItemThroughTheEditor(item, source, {dataFolder_});
  }
  // The same with "IEPG.rec" written into each of the folders.
  void AddGuideItemThroughTheEditor(const TScheduleRecord& item, int32_t source, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      fs::create_directories(folder);
      ASSERT_TRUE(WriteScheduleRecord(folder + "IEPG.rec", item));
    }
    const platform::HWND agent = platform::FindWindow(kAgentWindowClass);
    ASSERT_NE(agent, 0u);
    ASSERT_TRUE(platform::PostMessage(agent, MsgAgentAddEPGRecord, source, 0));
    const std::string window =
        XDoTool({"search", "--sync", "--onlyvisible", "--name", "Scheduled Recording Agent - Insert"}, 15000);
    ASSERT_FALSE(window.empty()) << "the item editor did not open";
    const std::string id = window.substr(0, window.find('\n'));
    XDoTool({"windowfocus", "--sync", QString::fromStdString(id)});
    XDoTool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(WaitFor([&] { return XDoTool({"search", "--onlyvisible", "--name", "Scheduled Recording Agent - Insert"}).empty(); },
                        10000))
        << "the item editor stayed open: " << testsupport::ReadFile(dialogLog_);
  }

  // The agent's list with one once-only DVB-S item of 15 s on channel 2, due at the start
  // and recorded to the path.
  void StoreDueItem(double start, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    TScheduledInfo schedule(agentFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    TScheduleRecord item = GuideItem(start, 15, 2);
    item.CaptureSource = csDVBS;
    item.SetPath(path);
    ASSERT_TRUE(schedule.InsertItem(item));
    schedule.SaveSettings();
  }

  std::vector<TScheduleRecord> StoredItems() { return StoredItems(dataFolder_); }
  static std::vector<TScheduleRecord> StoredItems(const std::string& folder) {
    TScheduledInfo stored(folder, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    stored.LoadSettings();
    std::vector<TScheduleRecord> items;
    for (int32_t i = 0; i < stored.GetItemCount(); ++i) {
      TScheduleRecord r;
      stored.GetItem(&r, i);
      items.push_back(r);
    }
    return items;
  }

  // The recording into `folder` of a job named `name` ("<channel>_<name>.mpg"); empty when
  // there is none.
  static fs::path RecordingFile(const std::string& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().string().ends_with("_" + name + ".mpg")) return entry.path();
    return {};
  }
  // The launcher panel (which starts Norvale on the real clock when asked), then the agent
  // on a clock faked to read `start` in Berlin when it starts and to run on from there.
  void StartAgentOnFakedBerlinClock(const QString& start) {
    const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    ASSERT_TRUE(fs::exists(faketime)) << "scripts/setup.sh installs libfaketime";
    runner_.Start("Deckhouse", {"--no-start"});
    ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kLauncherWindowClass) != 0; }, 10000));
    runner_.Start("Scheduled", {},
                  {{"LD_PRELOAD", QString::fromStdString(faketime)},
                   {"FAKETIME", "@" + start},
                   {"TZ", "Europe/Berlin"},
                   // In a sanitizer build the preloaded clock comes before the sanitizer's
                   // runtime, which would refuse to start.
                   {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}});
    ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
  }
  // Whether the play item names the file: its recording has ended.
  bool Finished(const fs::path& file) const {
    return !file.empty() &&
           testsupport::ReadFile(dataFolder_ + "PLAYITEM1.LST").find(file.string()) != std::string::npos;
  }

  QCoreApplication& app_ = TestApplication();
  bool seed_ = true;  // SetUp lays down what the panel's first start would
  testsupport::TIsolatedEnvironment env_;
  // Where the agent keeps its files, whatever the application mode.
  std::string agentFolder_ = env_.DataHome() + "/Tavelo/Norvale/";
  TProgramRunner runner_;
  QProcess xvfb_;
  std::string display_;
  std::string dataFolder_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string powerLog_ = env_.Root() + "/power.log";
  std::string activationLog_ = env_.Root() + "/activations.log";
};

TEST_F(ScheduledEndToEndTest, SecondInstanceEndsAndBringsTheFirstToTheFront) {
  QProcess& first = runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
  QProcess& second = runner_.Start("Scheduled");
  EXPECT_EQ(runner_.Finish(second), 0);
  EXPECT_TRUE(WaitFor([&] { return !Lines(activationLog_).empty(); }, 5000));
  EXPECT_EQ(first.state(), QProcess::Running);

  // 6025 ends the agent and saves its files.
  platform::PostMessage(platform::FindWindow(kAgentWindowClass), MsgAgentExit, 0, 0);
  EXPECT_EQ(runner_.Finish(first), 0);
  EXPECT_TRUE(fs::exists(dataFolder_ + "TAgent.cfg"));
  EXPECT_TRUE(fs::exists(dataFolder_ + "slog.txt"));
}

// What the user made is not lost without a word: a cut schedule is kept beside itself with
// warning 2006, and a schedule that cannot be written (a folder in its place) is told.
TEST_F(ScheduledEndToEndTest, ACutScheduleIsKeptAsideAndOneThatCannotBeSavedIsTold) {
  const std::string file = dataFolder_ + "TAgent.cfg";
  std::string whole;
  {
    TScheduledInfo schedule(dataFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    ASSERT_TRUE(schedule.SetOutputFolder("/home/user/Recordings/"));
    whole = schedule.SettingsBytes();
  }
  const std::string cut = whole.substr(0, whole.size() / 2);
  struct Case {
    const char* what;
    std::function<void()> put;
    std::string told;
  };
  const Case cases[] = {
      {"cut", [&] { testsupport::WriteFile(file, cut); }, "Warning|Scheduled agent setting file is corrupted... (2006)"},
      {"a folder", [&] { fs::create_directories(file); }, "Warning|Cannot write " + file},
  };
  for (const Case& c : cases) {
    fs::remove_all(file);
    fs::remove(dialogLog_);
    c.put();
    QProcess& agent = runner_.Start("Scheduled");
    EXPECT_TRUE(WaitFor([&] { return !Lines(dialogLog_).empty(); }, 10000)) << c.what;
    ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000)) << c.what;
    platform::PostMessage(platform::FindWindow(kAgentWindowClass), MsgAgentExit, 0, 0);
    EXPECT_EQ(runner_.Finish(agent), 0) << c.what;
    EXPECT_EQ(Lines(dialogLog_), std::vector<std::string>{c.told}) << c.what;
  }
  EXPECT_EQ(testsupport::ReadFile(file + ".damaged"), cut);
}

// With a folder in place of "TAgent.cfg" the agent tells at its start that it cannot write
// it, again when an item the user confirms in the editor cannot be saved, and at the exit,
// where that item would otherwise be lost without a word.
TEST_F(ScheduledEndToEndTest, AnItemAddedWhileTheScheduleCannotBeSavedIsToldThenAndAtTheExit) {
  if (!StartX()) GTEST_SKIP() << "no X server (Xvfb) here";
  const std::string file = dataFolder_ + "TAgent.cfg";
  fs::create_directories(file);
  const std::string cannot = "Warning|Cannot write " + file;
  const std::string unsaved = cannot + ". The scheduled items are not saved.";
  QProcess& agent = runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
  EXPECT_TRUE(WaitFor([&] { return Lines(dialogLog_) == std::vector<std::string>{cannot}; }, 10000))
      << testsupport::ReadFile(dialogLog_);

  AddGuideItemThroughTheEditor(GuideItem(StartIn(3600), 600, 1), csDVBS);
  EXPECT_TRUE(WaitFor([&] { return Lines(dialogLog_) == std::vector<std::string>{cannot, unsaved}; }, 10000))
      << testsupport::ReadFile(dialogLog_);

  platform::PostMessage(platform::FindWindow(kAgentWindowClass), MsgAgentExit, 0, 0);
  EXPECT_EQ(runner_.Finish(agent), 0);
  EXPECT_EQ(Lines(dialogLog_), (std::vector<std::string>{cannot, unsaved, unsaved}));
  EXPECT_TRUE(fs::is_directory(file));
}

// The agent's window by its caption, not the item editor's, whose caption begins alike.
constexpr const char* kMainWindowTitle = "^Scheduled Recording Agent$";

// Both windows carry their captions alone: the window manager reads nothing more in either
// title property.
TEST_F(ScheduledEndToEndTest, StartedWithAnArgumentTheWindowAndTheNewItemDialogOpen) {
  if (!StartX()) GTEST_SKIP() << "no X server (Xvfb) here";
  runner_.Start("Scheduled", {"new"});
  const std::string editor =
      XDoTool({"search", "--sync", "--onlyvisible", "--name", "Scheduled Recording Agent - Insert"}, 15000);
  ASSERT_FALSE(editor.empty());
  const std::string main = XDoTool({"search", "--onlyvisible", "--name", kMainWindowTitle});
  ASSERT_FALSE(main.empty());
  // The values of both title properties, "WM_NAME|_NET_WM_NAME".
  const auto titles = [&](const std::string& ids) {
    QProcess p;
    p.start("xprop", {"-id", QString::fromStdString(ids.substr(0, ids.find('\n'))), "WM_NAME", "_NET_WM_NAME"});
    p.waitForFinished(testsupport::Scaled(10000));
    QStringList values;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      values << line.section(" = ", 1).remove('"');
    return values.join('|').toStdString();
  };
  EXPECT_EQ(titles(editor), "Scheduled Recording Agent - Insert|Scheduled Recording Agent - Insert");
  EXPECT_EQ(titles(main), "Scheduled Recording Agent|Scheduled Recording Agent");
}

TEST_F(ScheduledEndToEndTest, GuideItemIsRecordedThroughTheLauncherAndNorvale) {
  if (!StartX()) GTEST_SKIP() << "no X server (Xvfb) here";
  QProcess& agentProcess = runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));

  // A later item first, then the one 40 s ahead for 20 s on the first channel.
  const double later = StartIn(3600);
  AddGuideItemThroughTheEditor(GuideItem(later, 600, 1), csDVBS);
  const double start = StartIn(40);
  AddGuideItemThroughTheEditor(GuideItem(start, 20, 1), csDVBS);

  std::vector<TScheduleRecord> items;
  ASSERT_TRUE(WaitFor([&] { return (items = StoredItems()).size() == 2; }, 5000));
  EXPECT_EQ(items[0].CaptureSource, csDVBS);
  EXPECT_EQ(items[0].Channel, 1);
  EXPECT_NEAR(SecondsBetween(start, items[0].StartTime), 0, 1);
  EXPECT_EQ(items[0].Duration, 20);
  EXPECT_EQ(items[1].CaptureSource, csDVBS);

  // The user enables the power-off after recordings on the Setup tab.
  const std::string main = XDoTool({"search", "--onlyvisible", "--name", kMainWindowTitle});
  ASSERT_FALSE(main.empty());
  const QString mainId = QString::fromStdString(main.substr(0, main.find('\n')));
  XDoTool({"mousemove", "--window", mainId, "314", "21", "click", "1"});  // the Setup tab
  XDoTool({"mousemove", "--window", mainId, "27", "145", "click", "1"});  // its power-off check box

  // At the start: "Relay.rec", the panel started by the agent, 10044 (6, 0) and Norvale
  // started for the recording.
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10044 6 0"); }, 110000))
      << testsupport::ReadFile(dialogLog_);
  TScheduleRecord relay;
  ASSERT_TRUE(ReadScheduleRecord(dataFolder_ + "Relay.rec", relay));
  EXPECT_EQ(relay.CaptureSource, csDVBS);
  EXPECT_EQ(relay.Duration, 20);
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3000 0"); }, 30000))
      << "Norvale did not start";

  // Norvale records the job and reports its start (3028/99): the agent counts a running
  // recording, so a status that comes meanwhile (a full disk elsewhere, 3028/2, which the
  // virtual disk cannot produce) is logged but powers nothing off.
  const fs::path folder = fs::path(relay.PathText()).parent_path();
  const auto recordings = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".mpg") found.push_back(entry.path());
    return found;
  };
  ASSERT_TRUE(WaitFor([&] { return !recordings().empty(); }, 30000))
      << relay.PathText() << "\n" << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dataFolder_ + "slog.txt")
      << testsupport::ReadFile(dialogLog_);
  const fs::path file = recordings().front();
  Pump(3000);
  const platform::HWND agent = platform::FindWindow(kAgentWindowClass);
  platform::PostMessage(agent, MsgAgentStatus, 2, 0);
  EXPECT_TRUE(WaitFor([&] {
    const auto log = Lines(dataFolder_ + "slog.txt");
    return !log.empty() && log.back().find(" : Disk is full...") != std::string::npos;
  }, 5000));
  Pump(1000);
  EXPECT_FALSE(Contains(Notices(noticeLog), "4024 1 0")) << "the agent lost count of the running recording";

  // Norvale ends the recording after its 20 s and reports it (3028/100): nothing is
  // recording any more and the next item is an hour away, so the agent tells the launcher
  // to close the capture programs and hibernates 10 s later.
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "4024 1 0"); }, 60000))
      << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(WaitFor([&] { return Contains(Lines(powerLog_), "Hibernate"); }, 20000));

  // The file plays for the item's 20 s with the picture of the first channel of the
  // panel's list for the virtual satellites, read by GStreamer.
  EXPECT_NE(file.filename().string().find("Alpha Cinema"), std::string::npos) << file;
  const auto media = recordingtest::ReadRecording(file.string());
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_TRUE(media.HasStream("video/mpeg")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_NEAR(media.VideoSeconds, 20.0, 1.0);
  const QColor expected = ServiceColour(runner_.Folder(), 201);
  ASSERT_TRUE(expected.isValid());
  const QColor seen = QColor::fromRgb(media.MiddleColour());
  EXPECT_TRUE(std::abs(seen.red() - expected.red()) < 24 && std::abs(seen.green() - expected.green()) < 24 &&
              std::abs(seen.blue() - expected.blue()) < 24)
      << seen.name().toStdString() << " instead of " << expected.name().toStdString();

  // The started item left the list; the alarm waits for the later one.
  ASSERT_TRUE(WaitFor([&] { return StoredItems().size() == 1; }, 5000));
  const auto expectedWake = std::chrono::duration_cast<std::chrono::seconds>(
                                (LocalDateTimeToWakeTime(later) - std::chrono::seconds(120)).time_since_epoch())
                                .count();
  std::string lastWake;
  for (const std::string& line : Lines(powerLog_))
    if (line.rfind("Wake ", 0) == 0) lastWake = line;
  EXPECT_EQ(lastWake, "Wake " + std::to_string(expectedWake));
  EXPECT_FALSE(Contains(Lines(powerLog_), "PowerOff"));
  (void)agentProcess;
}

// Two items 2 s apart: the agent hands the second over 2 s before its start, while Norvale,
// which the panel started for the first, still records the first (it counts the recorded
// seconds from when it was ready). The second waits for that end and is recorded whole too.
// The first lasts 30 s: the panel's and Norvale's start on a loaded machine can hold the
// first hand-over back by more than 15 s, which would hand both over at once.
TEST_F(ScheduledEndToEndTest, ItemsTwoSecondsApartAreBothRecordedWhole) {
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  const double first = StartIn(30);
  const double second = first + 32 / 86400.0;
  {
    TScheduledInfo schedule(dataFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    for (const auto& [start, name, seconds] : {std::tuple{first, "First", 30}, std::tuple{second, "Second", 15}}) {
      TScheduleRecord item = GuideItem(start, seconds, 1);
      item.CaptureSource = csDVBS;
      item.SetPath(recordings + name);
      ASSERT_TRUE(schedule.InsertItem(item)) << name;
    }
    schedule.SaveSettings();
  }
  ASSERT_EQ(StoredItems().size(), 2u);
  runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));

  const auto recorded = [&](const char* name) {
    for (const auto& entry : fs::directory_iterator(recordings)) {
      const std::string file = entry.path().filename().string();
      if (file.size() > std::strlen(name) + 5 && file.ends_with(std::string("_") + name + ".mpg")) return entry.path();
    }
    return fs::path();
  };
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const auto handOvers = [&] {
    const auto notices = Notices(noticeLog);
    return std::count(notices.begin(), notices.end(), "10044 6 0");
  };
  ASSERT_TRUE(WaitFor([&] { return handOvers() == 2; }, 90000))
      << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dataFolder_ + "slog.txt");
  // The second recording ends about 15 s after the first: give it that and Norvale's stop.
  ASSERT_TRUE(WaitFor([&] { return !recorded("Second").empty(); }, 30000))
      << "the second job was not recorded\n" << testsupport::ReadFile(dataFolder_ + "slog.txt")
      << testsupport::ReadFile(noticeLog);
  ASSERT_TRUE(WaitFor([&] { return StoredItems().empty(); }, 5000));
  {
    // Norvale started for the first job records it from when it is ready, so the second job
    // came while the first still recorded: no return to Live (3002 with 0) between the first
    // recording's start (3002 with 3) and the second hand-over.
    const auto notices = Notices(noticeLog);
    const auto firstRecording = std::find(notices.begin(), notices.end(), "10424 3002 3");
    const auto secondHandOver = std::find(std::find(notices.begin(), notices.end(), "10044 6 0") + 1, notices.end(),
                                          "10044 6 0");
    ASSERT_LT(firstRecording, secondHandOver) << testsupport::ReadFile(noticeLog);
    EXPECT_EQ(std::find(firstRecording, secondHandOver, "10424 3002 0"), secondHandOver)
        << "the first recording had ended: this run does not show a job handed over during a recording\n"
        << testsupport::ReadFile(noticeLog);
  }
  // The play item of a finished recording names its file.
  ASSERT_TRUE(WaitFor([&] {
    return testsupport::ReadFile(dataFolder_ + "PLAYITEM1.LST").find(recorded("Second").string()) != std::string::npos;
  }, 40000)) << testsupport::ReadFile(noticeLog);
  for (const char* name : {"First", "Second"}) {
    SCOPED_TRACE(name);
    const fs::path file = recorded(name);
    ASSERT_FALSE(file.empty());
    const auto media = recordingtest::ReadRecording(file.string());
    EXPECT_TRUE(media.Ended) << media.Error;
    EXPECT_TRUE(media.HasStream("video/mpeg")) << ::testing::PrintToString(media.StreamCaps);
    EXPECT_NEAR(media.VideoSeconds, std::string_view(name) == "First" ? 30.0 : 15.0, 1.0);
  }
  for (const std::string& line : Lines(dataFolder_ + "slog.txt"))
    EXPECT_EQ(line.find("PVR can not be executed..."), std::string::npos) << line;
}

// The agent runs on a clock faked to reach the night the clocks go forward in Berlin (28
// March 2027, 02:00 becomes 03:00) half a minute after it starts. An item set for 02:30 is
// due at the jump: the agent hands it over then, and Norvale, which the panel starts on
// the real clock, records it whole.
TEST_F(ScheduledEndToEndTest, ItemInTheSkippedSpringHourIsRecordedAtTheJump) {
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  {
    TScheduledInfo schedule(dataFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    TScheduleRecord item = GuideItem(EncodeDateTime(2027, 3, 28, 2, 30, 0), 15, 1);
    item.CaptureSource = csDVBS;
    item.SetPath(recordings + "Spring");
    ASSERT_TRUE(schedule.InsertItem(item));
    schedule.SaveSettings();
  }
  ASSERT_NO_FATAL_FAILURE(StartAgentOnFakedBerlinClock("2027-03-28 01:59:30"));

  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10044 6 0"); }, 60000))
      << testsupport::ReadFile(dataFolder_ + "slog.txt") << testsupport::ReadFile(noticeLog);
  TScheduleRecord relay;
  ASSERT_TRUE(ReadScheduleRecord(dataFolder_ + "Relay.rec", relay));
  EXPECT_EQ(relay.PathText(), recordings + "Spring");
  EXPECT_EQ(relay.Duration, 15);
  ASSERT_TRUE(WaitFor([&] { return StoredItems().empty(); }, 5000));

  fs::path file;
  ASSERT_TRUE(WaitFor([&] { return Finished(file = RecordingFile(recordings, "Spring")); }, 90000))
      << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dataFolder_ + "slog.txt");
  const auto media = recordingtest::ReadRecording(file.string());
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
  EXPECT_TRUE(Lines(dataFolder_ + "slog.txt").empty()) << testsupport::ReadFile(dataFolder_ + "slog.txt");
}

// A daily item at 02:15 and a once-only item at 02:30 on the same night both fall on the
// jump: the first in the list is recorded there, the other after it, each whole, and
// nothing is logged as out of date.
TEST_F(ScheduledEndToEndTest, TwoItemsInTheSkippedSpringHourAreRecordedOneAfterTheOther) {
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  {
    TScheduledInfo schedule(dataFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    TScheduleRecord daily = GuideItem(EncodeDateTime(2027, 3, 27, 2, 15, 0), 30, 1);
    daily.WeekdayMask = 127;
    TScheduleRecord once = GuideItem(EncodeDateTime(2027, 3, 28, 2, 30, 0), 30, 1);
    for (auto& [item, name] : {std::pair{&daily, "Daily"}, std::pair{&once, "Once"}}) {
      item->CaptureSource = csDVBS;
      item->SetPath(recordings + name);
      ASSERT_TRUE(schedule.InsertItem(*item)) << name;
    }
    schedule.SaveSettings();
  }
  ASSERT_NO_FATAL_FAILURE(StartAgentOnFakedBerlinClock("2027-03-28 01:59:30"));

  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  fs::path once;
  ASSERT_TRUE(WaitFor([&] { return Finished(once = RecordingFile(recordings, "Once")); }, 150000))
      << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dataFolder_ + "slog.txt");
  const fs::path daily = RecordingFile(recordings, "Daily");
  ASSERT_FALSE(daily.empty()) << testsupport::ReadFile(noticeLog);
  for (const fs::path& file : {daily, once}) {
    SCOPED_TRACE(file);
    const auto media = recordingtest::ReadRecording(file.string());
    EXPECT_TRUE(media.Ended) << media.Error;
    EXPECT_NEAR(media.VideoSeconds, 30.0, 1.0);
  }
  EXPECT_TRUE(Lines(dataFolder_ + "slog.txt").empty()) << testsupport::ReadFile(dataFolder_ + "slog.txt");
  const auto items = StoredItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].WeekdayMask, 127);
}

// A list written by hand (the editor refuses it) whose second item, of 40 s, starts 10 s
// into the 30 s of the first. Norvale, running in Live, takes the first at once; the second,
// handed over while the first records, waits for its end and is recorded only for what is
// left of its own slot (about 20 s, less the switch between the recordings, which takes some
// seconds on a loaded machine), not for its whole 40 s after that slot has ended.
TEST_F(ScheduledEndToEndTest, ItemOverlappingTheOneBeforeRecordsWhatIsLeftOfItsSlot) {
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  runner_.Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3002 0"); }, 60000))
      << "Norvale did not reach Live\n" << testsupport::ReadFile(noticeLog);

  const double first = StartIn(30);
  {
    TScheduledInfo schedule(dataFolder_, SystemAgentClock(), std::make_unique<platform::TManualTimer>());
    int32_t index = 0;
    for (const auto& [start, name, seconds] :
         {std::tuple{first, "First", 30}, std::tuple{first + 10 / 86400.0, "Second", 40}}) {
      TScheduleRecord item = GuideItem(start, seconds, 1);
      item.CaptureSource = csDVBS;
      item.SetPath(recordings + name);
      schedule.RestoreItem(index++, item);
    }
    schedule.SaveSettings();
  }
  ASSERT_EQ(StoredItems().size(), 2u);
  runner_.Start("Scheduled");

  fs::path second;
  ASSERT_TRUE(WaitFor([&] { return Finished(second = RecordingFile(recordings, "Second")); }, 120000))
      << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dataFolder_ + "slog.txt");
  const fs::path firstFile = RecordingFile(recordings, "First");
  ASSERT_FALSE(firstFile.empty());
  EXPECT_NEAR(recordingtest::ReadRecording(firstFile.string()).VideoSeconds, 30.0, 1.0);
  const auto media = recordingtest::ReadRecording(second.string());
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_GT(media.VideoSeconds, 4.0) << testsupport::ReadFile(noticeLog);
  EXPECT_LT(media.VideoSeconds, 26.0) << "the second item's slot ended 20 s after the first recording";
}

// In application modes 1 and 3 (the centre modes 4 and 5 share mode 3's folder and
// scheduler) an item due in the agent's list is handed over, the panel starts Norvale in
// that mode, Norvale reads the job from the agent's folder and records it whole; nothing
// is logged as failed.
class ScheduledModeEndToEndTest : public ScheduledEndToEndTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ScheduledModeEndToEndTest, AnItemDueInTheAgentIsRecorded) {
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", GetParam()));
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  dataFolder_ = GetDataFolder();  // the mode's own, where the panel and Norvale keep theirs
  ASSERT_NE(dataFolder_, agentFolder_);
  const std::string recordings = env_.Root() + "/recordings/";
  ASSERT_NO_FATAL_FAILURE(StoreDueItem(StartIn(30), recordings + "Mode"));
  runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));

  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10044 6 0"); }, 60000))
      << testsupport::ReadFile(agentFolder_ + "slog.txt");
  ASSERT_TRUE(WaitFor([&] { return StoredItems(agentFolder_).empty(); }, 5000)) << "the once-only item stays listed";
  fs::path file;
  ASSERT_TRUE(WaitFor([&] {
    file = RecordingFile(recordings, "Mode");
    return !file.empty() &&
           testsupport::ReadFile(dataFolder_ + "PLAYITEM1.LST").find(file.string()) != std::string::npos;
  }, 90000)) << "nothing recorded\n" << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(agentFolder_ + "slog.txt")
             << testsupport::ReadFile(dialogLog_);
  EXPECT_NE(file.filename().string().find("Alpha"), std::string::npos) << file;
  const auto media = recordingtest::ReadRecording(file.string());
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
  EXPECT_TRUE(Lines(agentFolder_ + "slog.txt").empty()) << testsupport::ReadFile(agentFolder_ + "slog.txt");
}

INSTANTIATE_TEST_SUITE_P(Modes, ScheduledModeEndToEndTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return "Mode" + std::to_string(info.param); });

// The agent's start-up box waits for the user while the schedule runs: an item due while
// it waits is handed over and recorded whole, with the agent started before the launcher
// panel and after it, and the box still waits afterwards.
struct TStartBoxCase {
  const char* Name;
  bool AgentFirst;
  // Lays down what the agent tells the user of at its start.
  void (*Lay)(const std::string& appData);
};
void PrintTo(const TStartBoxCase& c, std::ostream* out) { *out << c.Name; }

class ScheduledStartBoxEndToEndTest : public ScheduledEndToEndTest,
                                      public ::testing::WithParamInterface<TStartBoxCase> {};

TEST_P(ScheduledStartBoxEndToEndTest, AnItemDueWhileTheStartBoxWaitsIsRecorded) {
  if (!StartX()) GTEST_SKIP() << "no X server (Xvfb) here";
  const std::string recordings = env_.Root() + "/recordings/";
  ASSERT_NO_FATAL_FAILURE(StoreDueItem(StartIn(40), recordings + "Box"));
  GetParam().Lay(env_.DataHome() + "/");
  const auto startPanel = [&] {
    runner_.Start("Deckhouse", {"--no-start"});
    ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kLauncherWindowClass) != 0; }, 10000));
  };
  if (!GetParam().AgentFirst) startPanel();
  // The box as the user sees it, not a line of the dialog log.
  runner_.Start("Scheduled", {}, {{"TAVELO_DIALOG_LOG", ""}});
  const auto boxShows = [&] { return !XDoTool({"search", "--onlyvisible", "--name", "^Warning$"}).empty(); };
  ASSERT_TRUE(WaitFor(boxShows, 15000)) << "the agent told nothing at its start";
  if (GetParam().AgentFirst) startPanel();

  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10044 6 0"); }, 90000))
      << "nothing handed over while the box waits\n" << testsupport::ReadFile(agentFolder_ + "slog.txt");
  fs::path file;
  ASSERT_TRUE(WaitFor([&] { return Finished(file = RecordingFile(recordings, "Box")); }, 90000))
      << "nothing recorded\n" << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(agentFolder_ + "slog.txt");
  const auto media = recordingtest::ReadRecording(file.string());
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
  EXPECT_TRUE(StoredItems(agentFolder_).empty()) << "the once-only item stays listed";
  EXPECT_TRUE(Lines(agentFolder_ + "slog.txt").empty()) << testsupport::ReadFile(agentFolder_ + "slog.txt");
  EXPECT_TRUE(boxShows()) << "the box went without the user";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduledStartBoxEndToEndTest,
    ::testing::Values(
        // The user's registry file is damaged: the agent keeps it aside and says so (1103).
        TStartBoxCase{"DamagedUserRegistryAgentFirst", true,
                      [](const std::string&) { testsupport::WriteFile(Registry::HiveFile(RootKey::CurrentUser), ""); }},
        // A list of an earlier start lies where the agent took its list from before: it is
        // kept beside the agent's own, and the agent says where.
        TStartBoxCase{"EarlierListPanelFirst", false,
                      [](const std::string& appData) { testsupport::WriteFile(appData + "TAgent.cfg", "earlier"); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Application mode 3 without a scheduler of the centre modes: a job that Norvale, started by
// the panel for it, cannot read (a "Relay.rec" cut short) is told to the agent, which logs
// it.
TEST_F(ScheduledEndToEndTest, InACentreModeAJobNorvaleCannotReadIsToldToTheAgent) {
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 3));
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  dataFolder_ = GetDataFolder();
  runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
  runner_.Start("Deckhouse", {"--no-start"});
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kLauncherWindowClass) != 0; }, 10000));
  testsupport::WriteFile(agentFolder_ + "Relay.rec", std::string("\x94\x11\0\0", 4));
  ASSERT_TRUE(platform::PostMessage(platform::FindWindow(kLauncherWindowClass), MsgLaunchApplication, 6, 0));
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  EXPECT_TRUE(WaitFor([&] {
    const auto log = Lines(agentFolder_ + "slog.txt");
    return !log.empty() && log.back().find(" : PVR can not be executed...") != std::string::npos;
  }, 60000)) << "nothing reached the agent\n" << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(Contains(Notices(noticeLog), "10424 3000 0")) << "Norvale did not start";
}

// A new account: the agent started before the launcher panel has ever run (no product key)
// keeps its list in its own folder, writes nothing into the application-data folder itself,
// and lists the item added then after the panel has run. A list that an earlier start left
// in the application-data folder itself is taken over.
class ScheduledNewAccountEndToEndTest : public ScheduledEndToEndTest {
 protected:
  ScheduledNewAccountEndToEndTest() { seed_ = false; }
  // Ends the running agent through 6025, which saves its list and log.
  void EndAgent(QProcess& agent) {
    ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
    ASSERT_TRUE(platform::PostMessage(platform::FindWindow(kAgentWindowClass), MsgAgentExit, 0, 0));
    EXPECT_EQ(runner_.Finish(agent), 0);
  }
};

TEST_F(ScheduledNewAccountEndToEndTest, TheAgentStartedBeforeThePanelKeepsItsListInItsOwnFolder) {
  if (!StartX()) GTEST_SKIP() << "no X server (Xvfb) here";
  const std::string appData = env_.DataHome() + "/";
  ASSERT_FALSE(Registry::KeyExists(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV"));
  QProcess& first = runner_.Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kAgentWindowClass) != 0; }, 10000));
  const double start = StartIn(3600);
  // The guide item where either folder rule would read it.
  AddGuideItemThroughTheEditor(GuideItem(start, 600, 1), csDVBS, {appData, agentFolder_});
  fs::remove(appData + "IEPG.rec");
  fs::remove(agentFolder_ + "IEPG.rec");
  EndAgent(first);
  EXPECT_FALSE(fs::exists(appData + "TAgent.cfg"));
  EXPECT_FALSE(fs::exists(appData + "slog.txt"));
  ASSERT_EQ(StoredItems(agentFolder_).size(), 1u);

  // The panel's first run lays the product key down; the agent started again lists the
  // item (and saves it back at its end).
  QProcess& panel = runner_.Start("Deckhouse", {"--no-start"});
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kLauncherWindowClass) != 0; }, 10000));
  ASSERT_TRUE(Registry::KeyExists(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV"));
  EndWindowOwner(kLauncherWindowClass);
  (void)panel;
  EndAgent(runner_.Start("Scheduled"));
  std::vector<TScheduleRecord> items = StoredItems(agentFolder_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NEAR(SecondsBetween(start, items[0].StartTime), 0, 1);

  // A list an earlier start left in the application-data folder itself moves in when the
  // agent's folder has none.
  fs::rename(agentFolder_ + "TAgent.cfg", appData + "TAgent.cfg");
  EndAgent(runner_.Start("Scheduled"));
  EXPECT_FALSE(fs::exists(appData + "TAgent.cfg"));
  items = StoredItems(agentFolder_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NEAR(SecondsBetween(start, items[0].StartTime), 0, 1);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

}  // namespace
