/*
 * Tests the agent's start-at-login switch. Turning it on writes the Run registry value and a
 * desktop entry under the config home's autostart folder; turning it off removes both.
 * SyncWithRunValue rewrites the entry from a Run value changed elsewhere, and an empty TAgent.cfg
 * switches auto-start on even though there is no Run key. Text builds the entry's quoted Exec line
 * and gives nothing for a newline or an empty path.
 */
#include "AgentTestSupport.h"
#include "AutoStartEntry.h"
#include "ScheduledInfo.h"

#include "Registry.h"

#include <filesystem>

using platform::Registry;
using platform::RootKey;

namespace {

class AutoStartEntryTest : public TAgentTest {
 protected:
  // A manual timer and a fixed executable path make the Run value and the Exec line predictable.
  std::unique_ptr<TScheduledInfo> MakeEngine() {
    auto engine = std::make_unique<TScheduledInfo>(dataFolder, clock, std::make_unique<platform::TManualTimer>());
    engine->ExecutablePath = "/opt/tavelo/Scheduled";
    return engine;
  }
  // Gives "" when there is no entry file, so tests can compare without checking for the file
  // first.
  std::string Entry() const {
    return std::filesystem::exists(TAutoStartEntry::Path()) ? testsupport::ReadFile(TAutoStartEntry::Path()) : "";
  }
  // Returns the rest of the line after "\nExec=" (6 characters), or "" when there is no Exec line.
  // If no newline follows, find gives npos and substr takes the text to its end.
  static std::string ExecLine(const std::string& text) {
    const size_t at = text.find("\nExec=");
    return at == std::string::npos ? "" : text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  }
};

TEST_F(AutoStartEntryTest, TheRunValueAndTheDesktopEntryComeAndGoTogether) {
  // The key is checked to be absent first, so any value found below was written by the engine.
  ASSERT_FALSE(Registry::KeyExists(RootKey::CurrentUser, kRunKey)) << "a fresh user has no Run key";
  EXPECT_EQ(TAutoStartEntry::Path(), env.ConfigHome() + "/autostart/tavelo-scheduled.desktop");
  auto engine = MakeEngine();
  engine->SetAutoExecuteAtStartup(true);
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName), "/opt/tavelo/Scheduled");
  const std::string entry = Entry();
  // rfind with position 0 returning 0 means the entry begins with the header line.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  EXPECT_EQ(ExecLine(entry), "\"/opt/tavelo/Scheduled\"");

  engine->SetAutoExecuteAtStartup(false);
  EXPECT_FALSE(Registry::ValueExists(RootKey::CurrentUser, kRunKey, kRunValueName));
  EXPECT_FALSE(std::filesystem::exists(TAutoStartEntry::Path()));

  // A value changed outside the agent is followed at the next start.
  Registry::WriteString(RootKey::CurrentUser, kRunKey, kRunValueName, "/usr/local/bin/Scheduled");
  // SyncWithRunValue returns true here, and the Exec line now follows the value written outside
  // the agent.
  EXPECT_TRUE(TAutoStartEntry::SyncWithRunValue());
  EXPECT_EQ(ExecLine(Entry()), "\"/usr/local/bin/Scheduled\"");
}

TEST_F(AutoStartEntryTest, AnEmptyAgentFileSwitchesAutoStartOnWithoutARunKey) {
  testsupport::WriteFile(dataFolder + "TAgent.cfg", "");
  auto engine = MakeEngine();
  engine->LoadSettings();
  EXPECT_TRUE(engine->AutoExecuteAtStartup());
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName), "/opt/tavelo/Scheduled");
  EXPECT_EQ(ExecLine(Entry()), "\"/opt/tavelo/Scheduled\"");
}

// Each path is wrapped in double quotes and % is doubled. A quote, $ or backtick gets a backslash,
// and that backslash is itself doubled in the file, so one backslash in the path becomes four.
TEST_F(AutoStartEntryTest, ExecutablePathsAreQuotedAsTheDesktopReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/My Programs/Scheduled", R"("/opt/My Programs/Scheduled")"},
      {"/opt/100%/Scheduled", R"("/opt/100%%/Scheduled")"},
      {"/opt/a\"b/Scheduled", R"("/opt/a\\"b/Scheduled")"},
      {"/opt/$HOME/`x`/Scheduled", R"("/opt/\\$HOME/\\`x\\`/Scheduled")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
  };
  // value_or("") turns a missing text into "", so the comparison fails and reports the path.
  for (const auto& [path, exec] : cases) EXPECT_EQ(ExecLine(TAutoStartEntry::Text(path).value_or("")), exec) << path;
  EXPECT_FALSE(TAutoStartEntry::Text("/opt/new\nline"));
  EXPECT_FALSE(TAutoStartEntry::Text(""));
}

}  // namespace
