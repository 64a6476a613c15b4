#include "AgentDataFolder.h"

#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;

TEST(AgentDataFolderTest, FollowsTheModeTwoProductKey) {
  testsupport::TIsolatedEnvironment env;
  const std::string base = env.DataHome() + "/";
  EXPECT_EQ(FindAgentDataFolder(), base);  // no key: the application-data folder itself

  // The TV program's mode does not matter to the agent.
  Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", 5);
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CVC", "InstallFolder", "Centre");
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "InstallFolder", "Tavelo");
  EXPECT_EQ(FindAgentDataFolder(), base + "Tavelo/");  // a missing product name adds no level
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "ProductName", "DVBS");
  EXPECT_EQ(FindAgentDataFolder(), base + "Tavelo/DVBS/");
  EXPECT_TRUE(std::filesystem::is_directory(base + "Tavelo/DVBS"));

  // A folder that cannot be made is an error.
  testsupport::WriteFile(base + "Blocked", "a file");
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "InstallFolder", "Blocked");
  EXPECT_THROW(FindAgentDataFolder(), std::runtime_error);
}
