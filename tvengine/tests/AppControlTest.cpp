/*
 * Covers both start-up stages, StartUp and AfterStart, and ShutDown of the application control
 * unit. The host, activity engine, tuning, mode window, screen-saver inhibitor, message boxes and
 * panel are replaced by fakes that record what they were asked. Settings come from the platform
 * registry and from channel and main configuration files in the settings folder of
 * TSettingsFixture. The unit's state outlives a single call, so each test starts and ends with
 * ResetAppControlState. The last tests check the registry helpers and the program folder write
 * test, under concurrent calls and with a symlink in the test file's place.
 */
#include "AppControlTestSupport.h"

#include "CountryInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "MessageBoxes.h"
#include "MultiLangInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace apptest;
using namespace settingstest;
using platform::Registry;
using platform::RootKey;
namespace fs = std::filesystem;

namespace {

// Video PID, service type and frequency are fixed. Passing audioPid 0 with an AC-3 PID gives a
// channel with AC-3 only.
TChannelRecord Channel(const std::string& name, int32_t satellite, int32_t ac3Pid = 0, int32_t audioPid = 100) {
  TChannelRecord r;
  r.Name = name;
  r.VideoPid = 200;
  r.AudioPid = audioPid;
  r.Ac3Pid = ac3Pid;
  r.ServiceType = 1;
  r.SatelliteId = satellite;
  r.Frequency = 10744;
  return r;
}

// Writes a channel file with the given channels.
void WriteChannelFile(const std::string& path, const std::vector<TChannelRecord>& channels) {
  // A separate TChannelInfo writes the file, so the application's channel list is left untouched.
  TChannelInfo scratch;
  for (const auto& c : channels) scratch.AddChannel(c, false, false);
  // A fatal failure here returns from this helper only, and the calling test goes on.
  ASSERT_TRUE(scratch.SaveToFile(path, "", false));
}

// Names come back in the order the file stores them.
std::vector<std::string> NamesIn(const std::string& path) {
  TChannelInfo scratch;
  scratch.LoadFromFile(path, false, false);
  std::vector<std::string> names;
  for (const auto& c : scratch.Channels()) names.push_back(c.Name);
  return names;
}

class AppControlTest : public ::testing::Test, public TSettingsFixture {
 protected:
  void SetUp() override {
    // State is reset before the unit is initialised, so nothing from an earlier test leaks in.
    ResetAppControlState();
    InitializeAppControlUnit();
    SetAppControlHost(&host);
    // Ownership moves to the unit, and screen keeps a pointer for inspecting it.
    auto inhibitor = std::make_unique<TFakeInhibitor>();
    screen = inhibitor.get();
    SetScreenSaverInhibitor(std::move(inhibitor));
    TheMainInfo->SetActivityEngine(&activity);
    TheChannelInfo->SetTuning(&tuning);
    SetAppModeWindow(&modeWindow);
    // The raw pointer stays usable because the unique_ptr hands this same object to the platform.
    boxes = new platform::TScriptedMessageBoxes;
    platform::SetMessageBoxes(std::unique_ptr<platform::IMessageBoxes>(boxes));
  }
  void TearDown() override {
    // Every pointer to a fixture-owned fake is detached before the fixture destroys the fakes.
    ResetAppControlState();
    SetAppControlHost(nullptr);
    SetScreenSaverInhibitor(nullptr);
    SetAppModeWindow(nullptr);
    platform::SetMessageBoxes(nullptr);
    TheCountryInfo.reset();
  }

  void UseAppMode(int32_t mode) {
    // Writes the mode, then frees and rebuilds the mode info so that CurrentAppMode reflects the
    // new value.
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode));
    FreeAppModeInfo();
    EnsureAppModeInfo();
    ASSERT_EQ(CurrentAppMode(), mode);
  }

  // A complete start in the given application mode with a stored channel configuration.
  void StartIn(int32_t mode) {
    UseAppMode(mode);
    // Saving the channel configuration first lets AfterStart skip the setup wizard outside mode 5.
    ASSERT_TRUE(SaveChannelConfig());
    ASSERT_TRUE(StartUp());
    ASSERT_TRUE(AfterStart());
  }

  TFakeHost host;
  TFakeActivity activity;
  TFakeTuning tuning;
  TFakeModeWindow modeWindow;
  TFakeInhibitor* screen = nullptr;
  platform::TScriptedMessageBoxes* boxes = nullptr;
  TFakePanel panel;
};

TEST_F(AppControlTest, TheFirstStageRefusesAProgramFolderWithoutWriteAccessAndAnOldDirectX) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> warnings;
    std::vector<std::string> boxes;
  };
  const std::string program = env.Root() + "/program/";
  const Case cases[] = {
      {"no program folder",
       [&] {
         env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/missing/");
         InitializeAppControlUnit();
       },
       {kAdministratorText},
       {}},
      {"test file cannot be opened",
       [&] {
         // A directory under the test file's name makes the file impossible to open.
         fs::create_directories(program + kWriteTestFileName);
         InitializeAppControlUnit();
       },
       {kAdministratorText},
       {}},
      {"DirectX 8",
       [&] { Registry::WriteString(RootKey::LocalMachine, kDirectXKey, "Version", "4.08.00.0900"); },
       {},
       {"Your DirectX Version is V8.0. Sorry, we need DirectX 9.0 above. \r"
        "Please Insatll DirectX 9.0 on CD to get the best capability."}},
      {"engine not ready", [&] { host.DeviceReady = false; }, {"Cannot Set capture device...(1000)"}, {}},
  };
  // Every case first restores a passing baseline, so the one change in arrange is the only reason
  // StartUp can fail.
  for (const Case& c : cases) {
    env.Set("TAVELO_PROGRAM_DIR", program);
    fs::remove_all(program + kWriteTestFileName);
    InitializeAppControlUnit();
    Registry::WriteString(RootKey::LocalMachine, kDirectXKey, "Version", "4.09.00.0904");
    host.DeviceReady = true;
    warnings->Shown.clear();
    boxes->Shown.clear();
    c.arrange();
    EXPECT_FALSE(StartUp()) << c.what;
    EXPECT_EQ(warnings->Shown, c.warnings) << c.what;
    EXPECT_EQ(boxes->Shown, c.boxes) << c.what;
  }
  // A folder without write permission refuses the test file (not for root, who may write).
  if (::geteuid() != 0) {
    env.Set("TAVELO_PROGRAM_DIR", program);
    fs::remove_all(program + kWriteTestFileName);
    // Permissions are restored before StartUp, yet StartUp still fails. So the write test is run
    // during InitializeAppControlUnit.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    InitializeAppControlUnit();
    fs::permissions(program, fs::perms::owner_all);
    warnings->Shown.clear();
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(warnings->Shown, std::vector<std::string>{kAdministratorText});
  }
}

// The first stage asks the host for the engine and then the OSD, in that order, and nothing else.
TEST_F(AppControlTest, TheFirstStageMakesEngineAndOSDThenReadsTheMainSettings) {
  window.Aspect = 3;
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"CreateEngine", "CreateOSD"}));
  EXPECT_TRUE(TheCountryInfo && TheMultiLangInfo && TheAppModeInfo);
  EXPECT_TRUE(warnings->Shown.empty());
  EXPECT_EQ(window.Aspect, 3);  // no file: the aspect is not among the defaults
}

// Mode 5 tunes the first channel of the channel file even without a channel configuration. It does
// not run the wizard or show the channel panel.
TEST_F(AppControlTest, WithoutTheChannelSettingsModeFiveReachesReadyWithoutTheWizard) {
  UseAppMode(5);
  WriteChannelFile(folder + "TDVBS.Chl", {Channel("Alpha One", 192)});
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AfterStart());
  EXPECT_TRUE(TheMainInfo->Ready);
  EXPECT_TRUE(StartCompleted());
  EXPECT_EQ(host.Count("ExecuteTVSetupWizard"), 0);
  EXPECT_EQ(host.Count("ShowChannelPanel"), 0);
  EXPECT_EQ(host.Count("LnbPowerOn"), 1);
  EXPECT_EQ(tuning.Tuned, (std::vector<std::string>{"Alpha One"}));
  EXPECT_TRUE(screen->Held);
  EXPECT_TRUE(ParsePatEvent());
  EXPECT_TRUE(warnings->Shown.empty());
  EXPECT_EQ(panel.Delivered(), (std::vector<std::string>{"3000 0"}));
}

TEST_F(AppControlTest, OneSatellitePortLoadsThatSatellitesListByItsStoredName) {
  // With one port, the stored satellite name selects the list "(192)TDVBS.Chl" instead of the
  // all-satellite file.
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 1));
  ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite01", "(0192E)Astra"));
  WriteChannelFile(folder + "(192)TDVBS.Chl", {Channel("Alpha One", 192), Channel("Alpha Two", 192)});
  WriteChannelFile(folder + "TDVBS.Chl", {Channel("Everything", 130)});
  // With two channels loaded, current channel 2 ends up tuning the second entry.
  TheChannelInfo->SetCurrent(2);
  StartIn(2);
  EXPECT_EQ(TheChannelInfo->Count(), 2);
  EXPECT_EQ(tuning.Tuned, (std::vector<std::string>{"Alpha Two"}));
  EXPECT_EQ(host.Count("ShowChannelPanel"), 1);
}

TEST_F(AppControlTest, TheWizardRunsForMissingOrDamagedChannelSettingsOutsideModeFive) {
  struct Case {
    const char* what;
    std::string fileBytes;  // empty: no file
    bool finishes;
    std::vector<std::string> warnings;
  };
  TBytes damaged;
  damaged.Ints({39047});
  DefaultDish(damaged).Ints({0, 1, 1, 1, 3, 8, 34950});
  const Case cases[] = {
      {"missing, finished", "", true, {}},
      {"missing, not finished", "", false, {"You must set one satellite for scanning...(1030)"}},
      {"damaged, finished", damaged.Str(), true, {"TV Cahnnel setting is corrupted, please re-set your TV channel...(1104)"}},
  };
  UseAppMode(2);
  for (const Case& c : cases) {
    // Each case resets the unit, Ready and the mode, and replaces the configuration file. The
    // wizard then runs once, and AfterStart succeeds only if it finishes.
    ResetAppControlState();
    host.Calls.clear();
    warnings->Shown.clear();
    TheMainInfo->Ready = false;
    TheMainInfo->SetMode(TActivityMode::Idle);
    fs::remove(folder + kChannelConfigName);
    if (!c.fileBytes.empty()) testsupport::WriteFile(folder + kChannelConfigName, c.fileBytes);
    host.WizardFinishes = c.finishes;
    EXPECT_EQ(AfterStart(), c.finishes) << c.what;
    EXPECT_EQ(host.Count("ExecuteTVSetupWizard"), 1) << c.what;
    EXPECT_EQ(TheMainInfo->Ready, c.finishes) << c.what;
    EXPECT_EQ(warnings->Shown, c.warnings) << c.what;
  }
}

TEST_F(AppControlTest, AFailedSecondStageShutsDownOnceAndLeavesTheSettingsFilesAlone) {
  UseAppMode(2);
  // The live view refuses to start, so the second stage fails with a warning.
  activity.LiveStarts = false;
  ASSERT_TRUE(StartUp());
  EXPECT_FALSE(AfterStart());
  EXPECT_EQ(warnings->Shown, (std::vector<std::string>{"Cannot init Direct show interface...(1001)"}));
  // Called twice to show the engine and OSD are freed once and no settings file is written after a
  // failed start.
  ShutDown();
  ShutDown();
  EXPECT_FALSE(fs::exists(folder + kMainConfigName));
  EXPECT_FALSE(fs::exists(folder + kChannelConfigName));
  EXPECT_EQ(host.Count("FreeEngine"), 1);
  EXPECT_EQ(host.Count("FreeOSD"), 1);
  EXPECT_EQ(panel.Delivered(), (std::vector<std::string>{"3001 0"}));
}

// With the current channel AC-3 only, ShutDown stores AC-3 mode on. The last five host calls must
// keep this order.
TEST_F(AppControlTest, ShutDownSavesEverythingReleasesTheScreenAndRunsOnce) {
  WriteChannelFile(folder + "TDVBS.Chl", {Channel("Alpha One", 192, 300, 0)});
  StartIn(5);
  host.Teletext = true;
  ShutDown();
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Idle);
  EXPECT_FALSE(TheMainInfo->Ready);
  EXPECT_TRUE(TheMainInfo->AC3Mode);  // the current channel has AC-3 and no MPEG audio
  EXPECT_TRUE(fs::exists(folder + kMainConfigName));
  EXPECT_TRUE(fs::exists(folder + kChannelConfigName));
  EXPECT_EQ(NamesIn(folder + "TDVBS.Chl"), (std::vector<std::string>{"Alpha One"}));
  EXPECT_TRUE(fs::exists(folder + kFavouritesFileName));
  EXPECT_FALSE(screen->Held);
  EXPECT_FALSE(TheCountryInfo || TheMultiLangInfo);
  const std::vector<std::string> ends{"StopTeletext", "DeleteTeletextCache", "FreeSnapshotList", "FreeOSD",
                                      "FreeEngine"};
  EXPECT_EQ(std::vector<std::string>(host.Calls.end() - 5, host.Calls.end()), ends);

  // The main configuration is removed to show that a second ShutDown writes nothing, frees nothing
  // and releases the inhibitor only once.
  fs::remove(folder + kMainConfigName);
  ShutDown();
  EXPECT_FALSE(fs::exists(folder + kMainConfigName));
  EXPECT_EQ(host.Count("FreeEngine"), 1);
  EXPECT_EQ(screen->UnInhibitCalls, 1);
  EXPECT_EQ(panel.Delivered(), (std::vector<std::string>{"3000 0", "3001 0"}));
}

TEST_F(AppControlTest, ShutDownSavesTheListOfThePanelsSatelliteChoice) {
  struct Case {
    std::string selected;
    std::string file;  // empty: nothing written
    std::vector<std::string> names;
  };
  const std::string imported = env.Root() + "/imported.chl";
  // The panel's choice decides the file ShutDown writes. A custom name goes to the imported file,
  // all satellites to TDVBS.Chl, one satellite to its own list holding only its channels, and none
  // writes nothing.
  const Case cases[] = {
      {"My Satellite", imported, {"Alpha One", "Beta One"}},
      {"All Satellites", folder + "TDVBS.Chl", {"Alpha One", "Beta One"}},
      {"(0130E)Hot Bird", folder + "(130)TDVBS.Chl", {"Beta One"}},
      {"No Satellite", "", {}},
  };
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 2));
  for (const Case& c : cases) {
    for (const auto& f : {imported, folder + "TDVBS.Chl", folder + "(130)TDVBS.Chl"}) fs::remove(f);
    ResetAppControlState();
    WriteChannelFile(folder + "TDVBS.Chl", {Channel("Alpha One", 192), Channel("Beta One", 130)});
    host.PanelExists = true;
    host.SelectedSatellite = c.selected;
    host.ImportedFileName = imported;
    StartIn(2);
    // Removing the list after start proves that any file found afterwards was written by ShutDown.
    fs::remove(folder + "TDVBS.Chl");
    ShutDown();
    if (c.file.empty()) {
      EXPECT_FALSE(fs::exists(folder + "TDVBS.Chl")) << c.selected;
      EXPECT_FALSE(fs::exists(folder + "(130)TDVBS.Chl")) << c.selected;
    } else {
      EXPECT_EQ(NamesIn(c.file), c.names) << c.selected;
    }
  }
}

// Inhibiting is tried once and never takes hold, yet the start completes.
TEST_F(AppControlTest, WithoutTheDesktopsServiceTheStartGoesOnAndNothingIsSwitched) {
  screen->Available = false;
  StartIn(5);
  ShutDown();
  EXPECT_EQ(screen->InhibitCalls, 1);
  EXPECT_FALSE(screen->Held);
}

TEST_F(AppControlTest, RegistryRoutines) {
  struct Case {
    const char* version;
    int32_t major;
  };
  // The major version is read from the second dotted field. A non-numeric or empty string gives 0,
  // as does a missing key.
  for (const Case c : {Case{"4.09.00.0904", 9}, Case{"4.08.00.0900", 8}, Case{"4.10.00.0000", 10}, Case{"4.x", 0},
                       Case{"", 0}}) {
    Registry::WriteString(RootKey::LocalMachine, kDirectXKey, "Version", c.version);
    EXPECT_EQ(GetDirectXMajorVersion(), c.major) << c.version;
  }
  Registry::DeleteKey(RootKey::LocalMachine, kDirectXKey);
  EXPECT_EQ(GetDirectXMajorVersion(), 0);

  // A missing or empty StoredDir falls back to the documents folder, and a stored path gets a
  // trailing slash.
  EXPECT_EQ(GetAgentStoredDir(0), GetMyDocumentsFolder());
  Registry::WriteString(RootKey::CurrentUser, kScheduleAgentKey, "StoredDir0", "");
  EXPECT_EQ(GetAgentStoredDir(0), GetMyDocumentsFolder());
  Registry::WriteString(RootKey::CurrentUser, kScheduleAgentKey, "StoredDir2", "/media/shots");
  EXPECT_EQ(GetAgentStoredDir(2), "/media/shots/");

  SetAgentLastError("Disk full");
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kScheduleAgentKey, "LastErrMessage"), "Disk full");
}

TEST_F(AppControlTest, TheWriteTestLeavesNoFileBehind) {
  EXPECT_TRUE(ProgramFolderWritable());
  EXPECT_FALSE(fs::exists(platform::ProgramFolder() + kWriteTestFileName));
}

// Norvales started together from one program folder (several users, or a test suite) each
// find it writable, though they create and delete the same file.
TEST_F(AppControlTest, StartsTestingTheFolderAtOnceAllFindItWritable) {
  // Eight threads make 2400 write tests in all. The jthreads join when the block ends, before the
  // counts are checked.
  constexpr int kStarts = 8;
  constexpr int kTestsEach = 300;
  std::atomic<int> refused = 0;
  {
    std::vector<std::jthread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&] {
        for (int n = 0; n < kTestsEach; ++n)
          if (!ProgramFolderWritable()) ++refused;
      });
  }
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(fs::exists(platform::ProgramFolder() + kWriteTestFileName));
}

TEST_F(AppControlTest, TheWriteTestNeverFollowsALinkPlantedInItsPlace) {
  const std::string testFile = platform::ProgramFolder() + kWriteTestFileName;
  const std::string outside = env.Root() + "/elsewhere/created-by-the-test";
  fs::create_directories(env.Root() + "/elsewhere");
  fs::remove(testFile);
  // The link points at a path that does not exist, so any creation there would show up as a file.
  fs::create_symlink(outside, testFile);
  EXPECT_TRUE(ProgramFolderWritable());
  // The target was never created and the link itself is gone.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::symlink_status(testFile)));
  // A file that an interrupted test left is ours: the test still passes and removes it.
  testsupport::WriteFile(testFile, "left over");
  EXPECT_TRUE(ProgramFolderWritable());
  EXPECT_FALSE(fs::exists(testFile));
}

}  // namespace
