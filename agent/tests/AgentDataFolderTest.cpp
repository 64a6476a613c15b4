#include "AgentDataFolder.h"

#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using platform::Registry;
using platform::RootKey;

namespace {
constexpr const char* kModeTwoKey = "\\Software\\Tavelo Multimedia\\CV";
}

// The agent's folder follows the mode-2 product key alone, and a value the launcher panel
// has not laid down yet stands for the one it lays down: the folder is the same before and
// after the panel's first run.
TEST(AgentDataFolderTest, FollowsTheModeTwoProductKeyAndItsDefaults) {
  testsupport::TIsolatedEnvironment env;
  const std::string base = env.DataHome() + "/";
  // The TV program's mode does not matter to the agent.
  Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", 5);
  Registry::WriteString(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CVC", "InstallFolder", "Centre");
  struct TCase {
    const char* what;
    std::optional<std::string> installFolder;  // nothing: the value is missing
    std::optional<std::string> productName;
    std::string expected;
  };
  const TCase cases[] = {
      {"no key (the panel has not run)", std::nullopt, std::nullopt, base + "Tavelo/Norvale/"},
      {"the panel's values", "Tavelo", "Norvale", base + "Tavelo/Norvale/"},
      {"a missing product name", "Tavelo", std::nullopt, base + "Tavelo/Norvale/"},
      {"other values", "Tavelo", "DVBS", base + "Tavelo/DVBS/"},
      {"an empty product name adds no level", "Mine", "", base + "Mine/"},
      {"both empty", "", "", base},
  };
  for (const TCase& c : cases) {
    Registry::DeleteKey(RootKey::LocalMachine, kModeTwoKey);
    if (c.installFolder) Registry::WriteString(RootKey::LocalMachine, kModeTwoKey, "InstallFolder", *c.installFolder);
    if (c.productName) Registry::WriteString(RootKey::LocalMachine, kModeTwoKey, "ProductName", *c.productName);
    EXPECT_EQ(AgentDataFolderPath(), c.expected) << c.what;
    EXPECT_EQ(FindAgentDataFolder(), c.expected) << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.what;
  }

  // A folder that cannot be made is an error.
  testsupport::WriteFile(base + "Blocked", "a file");
  Registry::WriteString(RootKey::LocalMachine, kModeTwoKey, "InstallFolder", "Blocked");
  EXPECT_THROW(FindAgentDataFolder(), std::runtime_error);
}

// A list and a log that an agent started before the panel left in the application-data
// folder itself move into the agent's folder; where the agent's folder has its own, both
// are kept and the user is told.
TEST(AgentDataFolderTest, FilesOfAnEarlierStartInTheApplicationDataFolderAreTakenOver) {
  testsupport::TIsolatedEnvironment env;
  const std::string base = env.DataHome() + "/";
  const std::string folder = FindAgentDataFolder();
  ASSERT_EQ(folder, base + "Tavelo/Norvale/");
  struct TCase {
    const char* what;
    bool earlier;  // "TAgent.cfg" in the application-data folder
    bool present;  // one in the agent's folder
    bool asideTaken;  // "TAgent.cfg.earlier" in the agent's folder
    std::string listAfter;
    std::string keptAs;  // where the earlier list is afterwards; empty: it moved in
  };
  const TCase cases[] = {
      {"nothing earlier", false, true, false, "present", ""},
      {"only the earlier list", true, false, false, "earlier", ""},
      {"both", true, true, false, "present", folder + "TAgent.cfg.earlier"},
      {"both, and a list kept aside before", true, true, true, "present", folder + "TAgent.cfg.earlier.2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
    if (c.earlier) testsupport::WriteFile(base + "TAgent.cfg", "earlier");
    if (c.present) testsupport::WriteFile(folder + "TAgent.cfg", "present");
    if (c.asideTaken) testsupport::WriteFile(folder + "TAgent.cfg.earlier", "aside");
    const std::vector<std::string> notes = TakeOverEarlierAgentFiles(folder);
    EXPECT_EQ(testsupport::ReadFile(folder + "TAgent.cfg"), c.listAfter);
    EXPECT_FALSE(std::filesystem::exists(base + "TAgent.cfg"));
    if (c.keptAs.empty()) {
      EXPECT_TRUE(notes.empty());
    } else {
      EXPECT_EQ(testsupport::ReadFile(c.keptAs), "earlier");
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find(c.keptAs), std::string::npos) << notes[0];
    }
    if (c.asideTaken) EXPECT_EQ(testsupport::ReadFile(folder + "TAgent.cfg.earlier"), "aside");
  }

  // The log moves with the list; nothing is taken when the agent's folder is the
  // application-data folder itself.
  testsupport::WriteFile(base + "slog.txt", "log");
  EXPECT_TRUE(TakeOverEarlierAgentFiles(folder).empty());
  EXPECT_EQ(testsupport::ReadFile(folder + "slog.txt"), "log");
  testsupport::WriteFile(base + "slog.txt", "log");
  EXPECT_TRUE(TakeOverEarlierAgentFiles(base).empty());
  EXPECT_EQ(testsupport::ReadFile(base + "slog.txt"), "log");
}
