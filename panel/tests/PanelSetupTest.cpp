#include "PanelSetup.h"

#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "PanelCommands.h"
#include "Registry.h"

#include <filesystem>
#include <gtest/gtest.h>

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
  };
  for (const auto& c : cases) {
    const TPanelOptions o = ParsePanelOptions(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(o.Valid, c.valid) << label;
    if (!c.valid) continue;
    EXPECT_EQ(o.StartTV, c.start) << label;
    ASSERT_EQ(o.Send.has_value(), c.send.has_value()) << label;
    if (c.send) {
      EXPECT_EQ(o.Send->Message, (*c.send)[0]);
      EXPECT_EQ(o.Send->WParam, (*c.send)[1]);
      EXPECT_EQ(o.Send->LParam, (*c.send)[2]);
    }
  }
}

}  // namespace
