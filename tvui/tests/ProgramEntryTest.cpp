// End-to-end: the real Norvale and Deckhouse programs in an isolated home, with message
// boxes written to a log instead of shown.
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "OEMInfo.h"
#include "PanelSetup.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "WarningInfo.h"
#include "SettingsFiles.h"
#include "WaitScale.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace tvuitest;
namespace fs = std::filesystem;

namespace {

// Reads the argument list from /proc, where arguments are separated by NUL bytes; a process that
// has ended yields an empty list.
std::vector<std::string> CommandLine(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

class ProgramEntryTest : public ::testing::Test {
 protected:
  // The folder must hold the built Norvale. The runner then writes its settings and the dialog log
  // path into the isolated environment, and the activation log path is added there as well.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Norvale")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set("TAVELO_ACTIVATION_LOG", activationLog_);
  }

  QProcess& Start(const std::string& program, const QStringList& args = {}) { return runner_.Start(program, args); }
  int Finish(QProcess& p, int ms = 10000) { return runner_.Finish(p, ms); }

  // --no-start keeps the panel from starting Norvale on its own; the call returns once the
  // launcher window exists.
  QProcess& StartPanel() {
    QProcess& panel = Start("Deckhouse", {"--no-start"});
    EXPECT_TRUE(WaitFor([] { return FindLauncherWindow() != 0; }));
    return panel;
  }

  // Returns 0 if no TV window appears within WaitFor's time.
  HWND WaitForTV() {
    HWND tv = 0;
    WaitFor([&] { return (tv = FindWindow(kTVWindowClass)) != 0; });
    return tv;
  }

  // Waits until the TV program reports its start done (3000) or ended (3001); true for
  // the first. The panel may still be seeding the installation, which moves the data folder.
  bool WaitForStart() {
    // The data folder is looked up on each poll, because it can move while the panel seeds the
    // installation.
    const auto reported = [&](const char* status) {
      const auto lines = Lines(GetDataFolder() + "NoticeLog.txt");
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(status); });
    };
    WaitFor([&] { return reported("10424 3000 0") || reported("10424 3001 0"); });
    // Checked again after the wait, so a timeout with neither line present also returns false.
    return reported("10424 3000 0");
  }

  // The installation and the channel settings of a set-up program (no setup wizard then).
  void SeedChannelSettings() {
    // The channel and dish globals exist only long enough to save the channel configuration, which
    // leaves the test process without them.
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    TheDishInfo = std::make_unique<TDishInfo>();
    TheChannelInfo = std::make_unique<TChannelInfo>();
    ASSERT_TRUE(SaveChannelConfig());
    TheChannelInfo.reset();
    TheDishInfo.reset();
  }

  // Starts from the panel's default product configuration and changes only the count; the tests
  // use 1 as valid and 0 and 9 as invalid.
  void WriteConfiguration(int32_t productCount) {
    TOEMInfo info = TPanelSetup::DefaultProductConfiguration();
    info.ProductCount = productCount;
    ASSERT_TRUE(info.SaveToFile(GetDataFolder() + "PInfo.config"));
  }

  // dialogLog_ and activationLog_ are built from env_.Root(), so they must stay declared after
  // env_.
  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;  // ends what the test started before the environment goes
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string activationLog_ = env_.Root() + "/activations.log";
};

TEST_F(ProgramEntryTest, WithoutThePanelNorvaleEndsAtOnceAndSilently) {
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  QProcess& tv = Start("Norvale");
  // Norvale exits with 0, shows no dialog and leaves no lock file. The class mutex is also left
  // free, so creating it here finds no earlier holder.
  EXPECT_EQ(Finish(tv, 5000), 0);
  EXPECT_FALSE(fs::exists(dialogLog_));
  EXPECT_FALSE(fs::exists(RuntimeFolder() + "TaveloDVBS_ClassMutex.lock"));
  bool exists = true;
  EXPECT_TRUE(TNamedMutex::Create("TaveloDVBS_ClassMutex", exists));
  EXPECT_FALSE(exists);
}

// Without a display, each program says in one line that it needs a graphical session and
// ends with a non-zero code (not Qt's abort); a platform that needs no display still runs.
TEST_F(ProgramEntryTest, WithoutADisplayEachProgramSaysItNeedsAGraphicalSession) {
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  for (const char* program : {"Norvale", "Deckhouse"}) {
    SCOPED_TRACE(program);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(runner_.Folder() + "/" + program), {"--no-start"});
    ASSERT_TRUE(process.waitForFinished(testsupport::Scaled(10000)));
    // The test expects a normal exit with a non-zero code, not a crash, and exactly one line on
    // standard error that names the program.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    EXPECT_EQ(error, QString(program) + ": needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)");
  }
}

TEST_F(ProgramEntryTest, AnInvalidConfigurationIsReportedEvenWhileAnotherInstanceRuns) {
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  // A window of the launcher's class stands in for the panel and answers every message with 0.
  // This test holds both named mutexes, so an instance of either kind appears to be running.
  TWindowHandle panel(kLauncherWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  bool exists = false;
  const auto heldByValid = TNamedMutex::Create("TaveloDVBS_ClassMutex", exists);
  const auto heldByInvalid = TNamedMutex::Create("OBR_ClassNameMutex", exists);
  // Counts 0 and 9 are both rejected with the same single dialog line, and the program still exits
  // with 0.
  for (const int32_t count : {0, 9}) {
    fs::remove(dialogLog_);
    WriteConfiguration(count);
    QProcess& tv = Start("Norvale");
    EXPECT_EQ(Finish(tv), 0) << count;
    EXPECT_EQ(Lines(dialogLog_), std::vector<std::string>{"|Cannot initialize AP with invalid configuration..."})
        << count;
  }
}

// Neither a FIFO nor a link to an endless device in place of a registry file or of the
// product configuration holds Norvale's start up: it comes up or ends, as with a file it
// cannot read.
TEST_F(ProgramEntryTest, NorvaleStartsOrEndsWhateverStandsInPlaceOfItsFirstFiles) {
  SeedChannelSettings();
  WriteConfiguration(1);
  TWindowHandle panel(kLauncherWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  // Each of the two registry hives and the product configuration is replaced in turn by a FIFO and
  // by a link to /dev/zero, then restored from its saved content.
  for (const std::string& file : {Registry::HiveFile(RootKey::CurrentUser), Registry::HiveFile(RootKey::LocalMachine),
                                  GetDataFolder() + "PInfo.config"}) {
    const std::string saved = testsupport::ReadFile(file);
    for (const bool fifo : {true, false}) {
      const std::string what = file + (fifo ? " as a FIFO" : " as a link to /dev/zero");
      fs::remove(file);
      ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600) : ::symlink("/dev/zero", file.c_str()), 0) << what;
      QProcess& tv = Start("Norvale");
      // Either outcome passes; the test fails only if Norvale stays stuck on the file for the
      // whole 30000 ms wait.
      EXPECT_TRUE(WaitFor([&] { return tv.state() == QProcess::NotRunning || FindWindow(kTVWindowClass) != 0; }, 30000))
          << what << ": Norvale neither came up nor ended";
      runner_.EndAll();
      fs::remove(file);
      testsupport::WriteFile(file, saved);
    }
  }
}

// A registry file cut short is kept beside itself at the first start that finds it, and
// the user is told (warning 1103), also when what was lost keeps Norvale from starting;
// its values that still read stay in force, and the next start finds nothing to tell.
TEST_F(ProgramEntryTest, ACutRegistryFileIsKeptAsideAndReported) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> cut;
    std::vector<std::string> dialogs;
    bool modeStays;  // else the mode is 5, where the launcher is told instead
  };
  const std::string damaged = "Main setting is corrupted, load default setting...";
  // The first cut stops eight characters into the Satellite01 line. The second stops inside the
  // CurrentAppMode line, so the mode is lost and the configuration is reported as invalid instead
  // of the 1103 warning.
  const Case cases[] = {
      {"cut within the satellite's line", [](const std::string& s) { return s.substr(0, s.find("Satellite01") + 8); },
       {"Warning|" + damaged + " (1103)"}, true},
      {"cut within the application mode's line",
       [](const std::string& s) { return s.substr(0, s.find("CurrentAppMode") + 8); },
       {"|Cannot initialize AP with invalid configuration..."}, false},
  };
  SeedChannelSettings();
  WriteConfiguration(1);
  TWindowHandle panel(kLauncherWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  // Writes the satellite value so the hive has a Satellite01 line for the first case to cut into.
  ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale",
                                    "Satellite01", "(0192E)Virtual 19.2E"));
  const std::string hive = Registry::HiveFile(RootKey::CurrentUser);
  const std::string whole = testsupport::ReadFile(hive);
  for (const Case& c : cases) {
    fs::remove(dialogLog_);
    // Removes any copy from the previous case, so the check below sees what this start kept aside.
    fs::remove(hive + ".damaged");
    const std::string cut = c.cut(whole);
    testsupport::WriteFile(hive, cut);

    QProcess& tv = Start("Norvale");
    // Waits until as many dialog lines as expected are logged, since Norvale may still be running.
    ASSERT_TRUE(WaitFor([&] { return Lines(dialogLog_).size() >= c.dialogs.size(); }, 30000)) << c.what;
    EXPECT_EQ(Lines(dialogLog_), c.dialogs) << c.what;
    EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), cut) << c.what;
    // When modeStays is false, CurrentAppMode no longer reads back and the damage message, with
    // (1103) joined on without a space, is left in the schedule agent's last error value.
    EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode").has_value(), c.modeStays)
        << c.what;
    EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kScheduleAgentKey, kLastErrMessageValue),
              c.modeStays ? std::nullopt : std::optional<std::string>(damaged + "(1103)"))
        << c.what;
    runner_.EndAll();
    EXPECT_NE(tv.state(), QProcess::Running) << c.what;

    fs::remove(dialogLog_);
    // The second start must not report the damage again. There is no dialog when the mode
    // survived, only the invalid-configuration line otherwise, and the kept-aside copy is
    // unchanged.
    QProcess& again = Start("Norvale");
    EXPECT_TRUE(WaitFor([&] { return again.state() == QProcess::NotRunning || FindWindow(kTVWindowClass) != 0; }, 30000))
        << c.what;
    Pump(1000);
    EXPECT_EQ(Lines(dialogLog_), c.modeStays ? std::vector<std::string>{} : c.dialogs) << c.what << ": told again";
    EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), cut) << c.what;
    runner_.EndAll();
    // Restores the whole hive and clears the last error value, so the next case starts from the
    // same state.
    testsupport::WriteFile(hive, whole);
    Registry::DeleteValue(RootKey::CurrentUser, kScheduleAgentKey, kLastErrMessageValue);
  }
}

TEST_F(ProgramEntryTest, ASecondNorvaleActivatesTheFirstOnceAndEnds) {
  SeedChannelSettings();
  QProcess& panel = StartPanel();
  QProcess& first = Start("Norvale");
  ASSERT_TRUE(WaitForStart());
  const HWND tv = WaitForTV();
  ASSERT_NE(tv, 0u);
  EXPECT_EQ(GetWindowProcessId(tv), static_cast<uint32_t>(first.processId()));

  QProcess& second = Start("Norvale");
  // The second instance exits with 0 after activating the first. The activation is logged once
  // with the first instance's process id, and Pump gives any late duplicate time to show up.
  EXPECT_EQ(Finish(second), 0);
  ASSERT_TRUE(WaitFor([&] { return !Lines(activationLog_).empty(); }));
  Pump(200);
  EXPECT_EQ(Lines(activationLog_), std::vector<std::string>{"Norvale.exe " + std::to_string(first.processId())});
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_FALSE(fs::exists(dialogLog_));

  ASSERT_TRUE(PostMessage(tv, WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(first), 0);
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

TEST_F(ProgramEntryTest, ThePanelStartsNorvaleForAScheduledRecordingAndClosesItForPowerOff) {
  SeedChannelSettings();
  QProcess& panel = StartPanel();
  const std::string noticeLog = GetDataFolder() + "NoticeLog.txt";

  // Asks the launcher to start the application with 6; the check below shows that this gives
  // Norvale the argument srec_tv.
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), MsgLaunchApplication, 6, 0));
  ASSERT_TRUE(WaitForStart());
  const HWND tv = WaitForTV();
  ASSERT_NE(tv, 0u);
  const uint32_t pid = GetWindowProcessId(tv);
  const auto args = CommandLine(pid);
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(fs::path(args[0]).filename(), "Norvale");
  EXPECT_EQ(args[1], "srec_tv");

  // Remote command 1 sent to the launcher ends the TV process and removes its window.
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), MsgRemoteCommand, 1, 0));
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));
  EXPECT_EQ(FindWindow(kTVWindowClass), 0u);

  const auto tails = Notices(noticeLog);
  EXPECT_NE(std::find(tails.begin(), tails.end(), "10044 6 0"), tails.end());
  EXPECT_NE(std::find(tails.begin(), tails.end(), "4024 1 0"), tails.end());

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

TEST_F(ProgramEntryTest, ThePanelStartsNorvaleAndItsCommandLineDrivesIt) {
  SeedChannelSettings();
  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitForStart());
  const HWND tv = WaitForTV();
  ASSERT_NE(tv, 0u);
  const uint32_t pid = GetWindowProcessId(tv);
  // When the panel starts Norvale on its own, Norvale gets no argument beyond its path.
  EXPECT_EQ(CommandLine(pid).size(), 1u);

  // --send passes the numbers to the running instance, and 4024 1 0 ends Norvale just as remote
  // command 1 does above. A second send finds no TV and exits with 3; a non-numeric value exits
  // with 2.
  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));
  QProcess& again = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(again), 3);  // nothing to send to
  QProcess& bad = Start("Deckhouse", {"--send", "4024", "x"});
  EXPECT_EQ(Finish(bad), 2);

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

TEST_F(ProgramEntryTest, NoticesReachThePanelWithTheProductOffset) {
  QProcess& panel = StartPanel();
  const std::string noticeLog = GetDataFolder() + "NoticeLog.txt";
  // The test process identifies itself as product 2 while it sends, then switches to -1 with
  // OBR_ClassName.
  SetProductIdentity(2, "TaveloDVBS_Class");
  const TPackedBounds bounds = PackBounds(100, 200, 300, 400);
  EXPECT_TRUE(NotifyLauncher(MsgTVStatus, lsStarted, 0));
  EXPECT_TRUE(NotifyLauncher(MsgRemoteCommand, 3000, 0));
  EXPECT_TRUE(NotifyLauncher(MsgWindowBounds, bounds.WParam, bounds.LParam));
  SetProductIdentity(-1, "OBR_ClassName");
  ASSERT_TRUE(WaitFor([&] { return Lines(noticeLog).size() >= 3; }));
  // The status is logged as 30424, where WaitForStart looks for 10424, while the remote command
  // keeps 4024. The bounds are 200 × 65536 + 100 = 13107300 and 400 × 65536 + 300 = 26214700, so
  // each parameter holds the second value of its pair in the high 16 bits.
  EXPECT_EQ(Notices(noticeLog), (std::vector<std::string>{"30424 3000 0", "4024 3000 0", "30426 13107300 26214700"}));

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

}  // namespace
