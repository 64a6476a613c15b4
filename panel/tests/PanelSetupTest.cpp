#include "PanelSetup.h"

#include "AppControl.h"
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "PanelCommands.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "VirtualSky.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using platform::Registry;
using platform::RootKey;

namespace {

TEST(PanelSetup, TheFirstStartSeedsWhatTheInstallerWouldHaveWritten) {
  testsupport::TIsolatedEnvironment env;
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  EXPECT_EQ(Registry::ReadString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "InstallFolder"),
            "Tavelo");
  EXPECT_EQ(Registry::ReadString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "ProductName"),
            "Norvale");
  EXPECT_EQ(ReadCurrentAppMode(), 2);
  const std::string folder = env.DataHome() + "/Tavelo/Norvale/";
  EXPECT_EQ(GetDataFolder(), folder);

  TOEMInfo info;
  ASSERT_TRUE(info.LoadFromFile(folder + "PInfo.config"));
  EXPECT_FALSE(info.IsInvalid());
  EXPECT_EQ(info.FindProductIndex("Norvale.exe"), 0);
  EXPECT_EQ(info.Products[0].ProductType, 2);
  EXPECT_EQ(info.Products[0].WindowClass, "TaveloDVBS_Class");
  EXPECT_EQ(info.Products[0].TunerName, "Tavelo Virtual DVB-S Tuner");
  EXPECT_EQ(info.Products[0].ReceiverName, "Tavelo Virtual DVB-S Receiver");
  EXPECT_EQ(info.Products[0].TransportInfoName, "BDA MPEG2 Transport Information Filter");
}

// Every application mode's product has its key, so each kind of mode keeps its files in a
// folder of its own below the application-data folder, never in that folder itself; the
// product configuration goes to the folder of the mode in force.
TEST(PanelSetup, EveryModeHasADataFolderOfItsOwn) {
  testsupport::TIsolatedEnvironment env;
  const struct {
    int32_t mode;
    const char* folder;  // below the application-data folder
  } cases[] = {
      {1, "/Tavelo Classic/Norvale Classic/"}, {2, "/Tavelo/Norvale/"},
      {3, "/Tavelo Centre/Norvale Centre/"},   {4, "/Tavelo Centre/Norvale Centre/"},
      {5, "/Tavelo Centre/Norvale Centre/"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", c.mode));
    ASSERT_TRUE(TPanelSetup::SeedInstallation()) << c.mode;
    EXPECT_EQ(GetDataFolder(), env.DataHome() + c.folder) << c.mode;
    TOEMInfo info;
    EXPECT_TRUE(info.LoadFromFile(env.DataHome() + c.folder + "PInfo.config")) << c.mode;
    EXPECT_EQ(info.FindProductIndex("Norvale.exe"), 0) << c.mode;
  }
  for (const auto& entry : std::filesystem::directory_iterator(env.DataHome()))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST(PanelSetup, ValuesAndFilesAlreadyThereAreKept) {
  testsupport::TIsolatedEnvironment env;
  Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 1);
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "ProductName", "Other");
  const std::string config = env.DataHome() + "/Tavelo/Other/PInfo.config";
  testsupport::WriteFile(config, "user's own");
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode"), 1);
  EXPECT_EQ(Registry::ReadString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "ProductName"), "Other");
  EXPECT_EQ(testsupport::ReadFile(config), "user's own");
  // A damaged file is not the panel's to delete; the default stands in for it.
  EXPECT_EQ(TPanelSetup::LoadProductConfiguration().Products[0].WindowClass, "TaveloDVBS_Class");
  EXPECT_TRUE(std::filesystem::exists(config));
}

// The first start on a machine without a real tuner, as the TV program then sees it.
class VirtualSkyPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    folder_ = GetDataFolder();
  }
  void TearDown() override {
    TheChannelInfo.reset();
    TheDishInfo.reset();
  }

  TPresetOutcome Seed(bool realTuner) {
    error_.clear();
    return TPanelSetup::SeedVirtualSkyPreset([realTuner] { return realTuner; }, error_);
  }

  bool PortsStored() const {
    return Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Port") ||
           Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Satellite01");
  }

  testsupport::TIsolatedEnvironment env_;
  std::string folder_;  // the data folder the installation values give
  std::string error_;
};

TEST_F(VirtualSkyPresetTest, TheFirstStartLaysDownWhatTheTVProgramLoads) {
  ASSERT_EQ(Seed(false), TPresetOutcome::Written) << error_;

  // The TV program's second stage: the channel settings with the dish, then the list that
  // the channel panel's ports choose.
  TheDishInfo = std::make_unique<TDishInfo>();
  TheChannelInfo = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(LoadChannelConfig());
  EXPECT_EQ(TheDishInfo->PortCount(), 2);
  EXPECT_EQ(TheDishInfo->GetLNB(1), (TLNBSetting{192, 0, true, 9750, 10600, 11700, true}));
  EXPECT_EQ(TheDishInfo->GetLNB(2), (TLNBSetting{130, 0, true, 9750, 10600, 11700, true}));
  EXPECT_FALSE(TheChannelInfo->UseFavourites());
  EXPECT_EQ(ReadSatellitePortCount(), 2);
  EXPECT_EQ(ReadSatelliteName(1), "(0192E)Virtual 19.2E");
  EXPECT_EQ(ReadSatelliteName(2), "(0130E)Virtual 13.0E");
  ASSERT_TRUE(LoadChannelList(folder_ + "TDVBS.Chl", false));

  // Every TV and radio service of both satellites, the scrambled and the data service left out.
  std::vector<std::string> names;
  for (const auto& c : TheChannelInfo->Channels()) names.push_back(c.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha Cinema", "Alpha One", "Alpha Radio", "Alpha Sport", "Alpha Two",
                                             "Beta Hidden", "Beta News", "Beta One", "Beta Radio", "CH11856-1"}));
  // The channel it starts on is the sky's first.
  TChannelRecord first;
  ASSERT_TRUE(TheChannelInfo->GetChannel(TheChannelInfo->CurrentAll(), first, false));
  EXPECT_EQ(first.Name, "Alpha One");
  EXPECT_EQ(first.Frequency, 10744);
  EXPECT_EQ(first.Polarisation, 1);
  EXPECT_EQ(first.SymbolRate, 22000);
  EXPECT_EQ(first.SatelliteId, 192);
  EXPECT_EQ(first.ServiceId, 101);
  EXPECT_EQ(first.PmtPid, 256);
  EXPECT_EQ(first.VideoPid, 257);
  EXPECT_EQ(first.AudioPid, 258);
  EXPECT_EQ(first.AudioCount, 2);
  EXPECT_EQ(first.Audio[1].Pid, 259);
  EXPECT_EQ(first.Audio[1].LanguageCode, "deu");
  EXPECT_EQ(first.Ac3Pid, 260);
  EXPECT_EQ(first.TeletextPid, 261);
  EXPECT_EQ(first.Provider, "Tavelo Test");
  for (const auto& c : TheChannelInfo->Channels()) {
    int32_t port = 0;
    EXPECT_TRUE(TheDishInfo->FindPortOfSatellite(c.SatelliteId, port)) << c.Name;
    EXPECT_EQ(port, c.SatelliteId == 192 ? 1 : 2) << c.Name;
  }

  // Each satellite's own list, which the channel panel loads when it is chosen in its box.
  const struct {
    const char* file;
    std::vector<std::string> names;
  } satellites[] = {
      {"(192)TDVBS.Chl", {"Alpha Cinema", "Alpha One", "Alpha Radio", "Alpha Sport", "Alpha Two", "CH11856-1"}},
      {"(130)TDVBS.Chl", {"Beta Hidden", "Beta News", "Beta One", "Beta Radio"}},
  };
  for (const auto& satellite : satellites) {
    TChannelInfo own;
    ASSERT_TRUE(own.LoadFromFile(folder_ + satellite.file, false, false)) << satellite.file;
    std::vector<std::string> ownNames;
    for (const auto& c : own.Channels()) ownNames.push_back(c.Name);
    EXPECT_EQ(ownNames, satellite.names) << satellite.file;
  }

  // The next start finds the settings and leaves them alone.
  const std::string settings = testsupport::ReadFile(folder_ + "TDVBS2.cfg");
  EXPECT_EQ(Seed(false), TPresetOutcome::SettingsPresent);
  EXPECT_EQ(testsupport::ReadFile(folder_ + "TDVBS2.cfg"), settings);
}

TEST_F(VirtualSkyPresetTest, NothingIsWrittenOverTheUsersSettingsOrForARealTuner) {
  struct TCase {
    const char* what;
    bool settingsThere;
    bool usersPorts;  // the user's own dish of one port in the registry
    bool realTuner;
    TPresetOutcome outcome;
  };
  const TCase cases[] = {
      {"settings there", true, true, false, TPresetOutcome::SettingsPresent},
      {"settings there, real tuner", true, false, true, TPresetOutcome::SettingsPresent},
      {"real tuner", false, false, true, TPresetOutcome::RealTuner},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(folder_ + "TDVBS2.cfg");
    Registry::DeleteKey(RootKey::CurrentUser, kSatellitePortKey);
    if (c.settingsThere) testsupport::WriteFile(folder_ + "TDVBS2.cfg", "user's own");
    if (c.usersPorts) {
      ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 1));
      ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite01", "(0192E)Own dish"));
    }
    EXPECT_EQ(Seed(c.realTuner), c.outcome) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder_ + "TDVBS.Chl")) << c.what;
    if (c.usersPorts) {
      EXPECT_EQ(ReadSatellitePortCount(), 1) << c.what;
      EXPECT_EQ(ReadSatelliteName(1), "(0192E)Own dish") << c.what;
      EXPECT_FALSE(Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Satellite02")) << c.what;
    } else {
      EXPECT_FALSE(PortsStored()) << c.what;
    }
    if (c.settingsThere) EXPECT_EQ(testsupport::ReadFile(folder_ + "TDVBS2.cfg"), "user's own") << c.what;
    else EXPECT_FALSE(std::filesystem::exists(folder_ + "TDVBS2.cfg")) << c.what;
  }
}

// The user's registry file replaced after the first start (random bytes kept aside as
// damaged, or the file gone): the settings and lists in the data folder are there, but the
// channel panel's ports went with the file, and without them the TV program loads no list.
// The panel's next start lays the ports down again and nothing else; the start after that
// finds them and writes nothing.
TEST_F(VirtualSkyPresetTest, PortsLostWithTheUsersRegistryFileAreLaidDownAgain) {
  ASSERT_EQ(Seed(false), TPresetOutcome::Written) << error_;
  const std::string hive = Registry::HiveFile(RootKey::CurrentUser);
  const std::vector<std::string> files{"TDVBS2.cfg", "TDVBS.Chl", "(192)TDVBS.Chl", "(130)TDVBS.Chl"};
  std::vector<std::string> laid;
  for (const std::string& file : files) laid.push_back(testsupport::ReadFile(folder_ + file));
  struct TCase {
    const char* what;
    std::function<void()> replace;
    bool realTuner;
    TPresetOutcome outcome;
  };
  const TCase cases[] = {
      {"random bytes", [&] { testsupport::WriteFile(hive, testsupport::RandomBytes(4096, 7)); }, false,
       TPresetOutcome::PortsLaidAgain},
      {"removed", [&] { std::filesystem::remove(hive); }, false, TPresetOutcome::PortsLaidAgain},
      // The installation is still the virtual satellites' own with a tuner plugged in.
      {"random bytes, real tuner", [&] { testsupport::WriteFile(hive, testsupport::RandomBytes(4096, 8)); }, true,
       TPresetOutcome::PortsLaidAgain},
  };
  for (const TCase& c : cases) {
    c.replace();
    ASSERT_TRUE(TPanelSetup::SeedInstallation()) << c.what;  // the panel's start, which reads the file first
    ASSERT_EQ(GetDataFolder(), folder_) << c.what;
    EXPECT_EQ(Seed(c.realTuner), c.outcome) << c.what << ": " << error_;
    EXPECT_EQ(ReadSatellitePortCount(), 2) << c.what;
    EXPECT_EQ(ReadSatelliteName(1), "(0192E)Virtual 19.2E") << c.what;
    EXPECT_EQ(ReadSatelliteName(2), "(0130E)Virtual 13.0E") << c.what;
    for (size_t n = 0; n < files.size(); ++n) EXPECT_EQ(testsupport::ReadFile(folder_ + files[n]), laid[n]) << c.what;
    EXPECT_EQ(Seed(false), TPresetOutcome::SettingsPresent) << c.what;
  }
}

// The setup wizard's settings for a real dish, then the user's registry file lost: the
// panel lays no virtual satellites' ports beside them, with the real tuner unplugged at that
// start or not, and the user's settings and list stay as they were. Only the dish the preset
// lays (both virtual satellites on their own ports) counts as the virtual satellites' own.
TEST_F(VirtualSkyPresetTest, ARealDishGetsNoVirtualPortsWhenTheRegistryIsLost) {
  struct TCase {
    const char* what;
    uint8_t diseqcMode;                   // 0 one port, 1 two, 2 four
    std::array<int32_t, 4> satellites;    // by port; the wizard keeps all four rows
  };
  const TCase cases[] = {
      {"one LNB at 28.2E", 0, {282, 0, 0, 0}},
      {"one LNB at 19.2E", 0, {192, 130, 0, 0}},
      {"19.2E and 28.2E", 1, {192, 282, 0, 0}},
      {"the virtual positions on each other's port", 1, {130, 192, 0, 0}},
      {"four ports", 2, {192, 130, 235, 282}},
  };
  const std::string hive = Registry::HiveFile(RootKey::CurrentUser);
  for (const TCase& c : cases) {
    for (const bool realTuner : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (realTuner ? ", tuner plugged in" : ", tuner unplugged"));
      for (const auto& entry : std::filesystem::directory_iterator(folder_))
        if (entry.path().filename() != "PInfo.config") std::filesystem::remove(entry.path());
      // What the wizard leaves: the dish and the scanned list in the data folder, the ports in
      // the user's registry.
      TheDishInfo = std::make_unique<TDishInfo>();
      TheDishInfo->SetDiseqcMode(c.diseqcMode);
      for (int32_t port = 1; port <= 4; ++port)
        TheDishInfo->SetLNB(port, {c.satellites[static_cast<size_t>(port - 1)], 0, true, 9750, 10600, 11700,
                                   port <= TheDishInfo->PortCount()});
      TheChannelInfo = std::make_unique<TChannelInfo>();
      TChannelRecord real;
      real.Name = "Real One";
      real.SatelliteId = c.satellites[0];
      real.Frequency = 11778;
      real.ServiceId = 28001;
      TheChannelInfo->AddChannel(real, false, false);
      ASSERT_TRUE(SaveChannelList(folder_ + "TDVBS.Chl", "", false));
      ASSERT_TRUE(SaveChannelConfig());
      ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", TheDishInfo->PortCount()));
      const std::string settings = testsupport::ReadFile(folder_ + "TDVBS2.cfg");
      const std::string list = testsupport::ReadFile(folder_ + "TDVBS.Chl");

      std::filesystem::remove(hive);
      ASSERT_TRUE(TPanelSetup::SeedInstallation());
      EXPECT_EQ(Seed(realTuner), TPresetOutcome::SettingsPresent) << error_;
      EXPECT_FALSE(PortsStored());
      EXPECT_EQ(testsupport::ReadFile(folder_ + "TDVBS2.cfg"), settings);
      EXPECT_EQ(testsupport::ReadFile(folder_ + "TDVBS.Chl"), list);
      EXPECT_FALSE(std::filesystem::exists(folder_ + "(192)TDVBS.Chl"));
    }
  }
  // Settings that cannot be read are no proof of the virtual satellites either; the TV
  // program keeps them aside when it reads them.
  testsupport::WriteFile(folder_ + "TDVBS2.cfg", testsupport::RandomBytes(152, 3));
  std::filesystem::remove(hive);
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  EXPECT_EQ(Seed(false), TPresetOutcome::SettingsPresent) << error_;
  EXPECT_FALSE(PortsStored());
}

TEST_F(VirtualSkyPresetTest, AChannelListAlreadyThereIsTheUsersAndKept) {
  testsupport::WriteFile(folder_ + "TDVBS.Chl", "user's own");
  ASSERT_EQ(Seed(false), TPresetOutcome::Written) << error_;
  EXPECT_EQ(testsupport::ReadFile(folder_ + "TDVBS.Chl"), "user's own");
  // No satellite's list is made from a list that cannot be read.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "(192)TDVBS.Chl"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "(130)TDVBS.Chl"));
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TheChannelInfo->SetCurrent(5);
  ASSERT_TRUE(LoadChannelConfig());
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 1);  // a position of the user's list
}

TEST_F(VirtualSkyPresetTest, SatelliteListsComeFromTheUsersListAndKeepTheirOwn) {
  // The user's list holds one channel of each satellite; 13.0E's list is the user's too.
  TChannelInfo users;
  TChannelRecord east, west;
  east.Name = "Own East";
  east.SatelliteId = 192;
  west.Name = "Own West";
  west.SatelliteId = 130;
  users.AddChannel(east, false, false);
  users.AddChannel(west, false, false);
  ASSERT_TRUE(users.SaveToFile(folder_ + "TDVBS.Chl", "", false));
  testsupport::WriteFile(folder_ + "(130)TDVBS.Chl", "user's own");
  ASSERT_EQ(Seed(false), TPresetOutcome::Written) << error_;
  TChannelInfo own;
  ASSERT_TRUE(own.LoadFromFile(folder_ + "(192)TDVBS.Chl", false, false));
  ASSERT_EQ(own.Count(), 1);
  EXPECT_EQ(own.Channels().front().Name, "Own East");
  EXPECT_EQ(testsupport::ReadFile(folder_ + "(130)TDVBS.Chl"), "user's own");
}

TEST_F(VirtualSkyPresetTest, WithoutTheSkysDescriptionNothingMarksTheInstallationDone) {
  const std::string shipped = platform::ProgramFolder();
  const std::string sky = testsupport::ReadFile(shipped + "VirtualSatellites.ini");
  const std::string streams = testsupport::ReadFile(shipped + "streams/TestStreams.json");
  ASSERT_FALSE(sky.empty());
  ASSERT_FALSE(streams.empty());
  struct TCase {
    const char* what;
    std::optional<std::string> sky, streams;
    const char* named;  // in the error
  };
  const TCase cases[] = {
      {"no sky", std::nullopt, streams, "VirtualSatellites.ini"},
      {"no streams' description", sky, std::nullopt, "streams/TestStreams.json"},
      {"a broken streams' description", sky, "{\"streams\": 1", "streams/TestStreams.json"},
      {"a sky without satellites", "[Satellites]\nCount=0\n", streams, "no satellite"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string program = env_.Root() + "/program" + std::to_string(++n) + "/";
    std::filesystem::create_directories(program + "streams");
    if (c.sky) testsupport::WriteFile(program + "VirtualSatellites.ini", *c.sky);
    if (c.streams) testsupport::WriteFile(program + "streams/TestStreams.json", *c.streams);
    env_.Set("TAVELO_PROGRAM_DIR", program);
    EXPECT_EQ(Seed(false), TPresetOutcome::Failed) << c.what;
    EXPECT_NE(error_.find(c.named), std::string::npos) << c.what << ": " << error_;
    EXPECT_FALSE(std::filesystem::exists(folder_ + "TDVBS2.cfg")) << c.what;
  }
}

// The program folder has the sky and its description but not the streams (a broken
// installation): the preset fails with the text the user is shown, naming the folder.
TEST_F(VirtualSkyPresetTest, MissingStreamsAreNamedWithTheirFolder) {
  const std::string shipped = platform::ProgramFolder();
  const std::string program = env_.Root() + "/program/";
  std::filesystem::create_directories(program + "streams");
  testsupport::WriteFile(program + "VirtualSatellites.ini", testsupport::ReadFile(shipped + "VirtualSatellites.ini"));
  testsupport::WriteFile(program + "streams/TestStreams.json", testsupport::ReadFile(shipped + "streams/TestStreams.json"));
  env_.Set("TAVELO_PROGRAM_DIR", program);
  EXPECT_EQ(Seed(false), TPresetOutcome::Failed);
  EXPECT_EQ(error_, platform::tuners::MissingStreamsText(program + "streams/"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "TDVBS2.cfg"));
}

TEST(PanelSetup, OnlyADVBSFrontendCountsAsARealTuner) {
  struct TCase {
    const char* what;
    std::vector<std::string> nodes;  // under the device root; "-> x" makes a link to x
    bool real;
  };
  const TCase cases[] = {
      {"no DVB folder", {}, false},
      {"an adapter without a frontend", {"adapter0/demux0"}, false},
      {"a frontend that is no tuner's", {"adapter0/frontend0"}, false},
      {"a frontend busy or locked away", {"adapter1/frontend0 -> missing"}, true},
  };
  for (const TCase& c : cases) {
    testsupport::TIsolatedEnvironment env;
    const std::string dev = env.Root() + "/dev/dvb";
    for (const std::string& node : c.nodes) {
      const auto arrow = node.find(" -> ");
      const std::string path = dev + "/" + node.substr(0, arrow);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      if (arrow == std::string::npos) testsupport::WriteFile(path, "");
      else std::filesystem::create_symlink(node.substr(arrow + 4), path);
    }
    EXPECT_EQ(TPanelSetup::RealTunerPresent(dev, env.Root() + "/sys"), c.real) << c.what;
  }
}

TEST(PanelOptions, CommandLine) {
  struct TCase {
    std::vector<std::string> args;
    bool valid;
    bool start;
    std::optional<std::array<int64_t, 3>> send;
  };
  const TCase cases[] = {
      {{}, true, true, std::nullopt},
      {{"--no-start"}, true, false, std::nullopt},
      {{"--send", "4024", "1", "0"}, true, true, std::array<int64_t, 3>{4024, 1, 0}},
      {{"--send", "10338", "-1", "+100"}, true, true, std::array<int64_t, 3>{10338, -1, 100}},
      {{"--send", "10352"}, true, true, std::array<int64_t, 3>{10352, 0, 0}},
      {{"--send", "10356", "2", "--no-start"}, true, false, std::array<int64_t, 3>{10356, 2, 0}},
      {{"--send"}, false, true, std::nullopt},
      {{"--send", "0"}, false, true, std::nullopt},
      {{"--send", "4024", "2147483648"}, false, true, std::nullopt},
      {{"--send", "4024", "1x"}, false, true, std::nullopt},
      {{"--send", "-4024"}, false, true, std::nullopt},
      {{"--bogus"}, false, true, std::nullopt},
      {{"--help"}, true, true, std::nullopt},
      {{"--no-start", "-h"}, true, false, std::nullopt},
  };
  const std::vector<std::string> noPreset{"--no-preset", "--no-start"};
  const TPanelOptions o = ParsePanelOptions(noPreset);
  EXPECT_TRUE(o.Valid);
  EXPECT_FALSE(o.LayPreset);
  EXPECT_FALSE(o.StartTV);
  for (const auto& c : cases) {
    const TPanelOptions o = ParsePanelOptions(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(o.Valid, c.valid) << label;
    EXPECT_TRUE(o.LayPreset) << label;
    if (!c.valid) continue;
    EXPECT_EQ(o.StartTV, c.start) << label;
    EXPECT_EQ(o.Help, label == "--help" || label == "-h") << label;
    ASSERT_EQ(o.Send.has_value(), c.send.has_value()) << label;
    if (c.send) {
      EXPECT_EQ(o.Send->Message, (*c.send)[0]);
      EXPECT_EQ(o.Send->WParam, (*c.send)[1]);
      EXPECT_EQ(o.Send->LParam, (*c.send)[2]);
    }
  }
}

// --help lists every option the command line takes.
TEST(PanelOptions, HelpListsEveryOption) {
  const std::string usage = PanelUsage();
  for (const char* option : {"--no-start", "--no-preset", "--send", "--help", "CurrentAppMode"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  for (const char* option : {"--no-start", "--no-preset", "--help", "-h"}) {
    const std::vector<std::string> one{option};
    EXPECT_TRUE(ParsePanelOptions(one).Valid) << option;
  }
}

}  // namespace
