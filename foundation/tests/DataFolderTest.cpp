/*
 * Tests how GetDataFolder picks a product key in the machine registry by the current user's
 * application mode. It joins that key's InstallFolder and ProductName under the application-data
 * home and creates the folder. When the values are missing, empty or cannot be used, it falls back
 * to the program folder or to the bare data home. Each test gets a fresh registry and home from
 * the fixture's isolated environment, so values written in one test never reach another.
 */
#include "DataFolder.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

class DataFolderTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  // The mode is stored as an integer value; a string value under the same name is treated as
  // missing.
  void SetMode(int32_t mode) { Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode); }
  void SetProduct(const char* product, const char* install, const char* name) {
    // Each mode's product key sits under the same LocalMachine parent; only the last path part
    // differs.
    const std::string key = std::string("\\Software\\Tavelo Multimedia\\") + product;
    Registry::WriteString(RootKey::LocalMachine, key, "InstallFolder", install);
    Registry::WriteString(RootKey::LocalMachine, key, "ProductName", name);
  }
};

TEST_F(DataFolderTest, AppModeReadsTheLowByteAndDefaultsToFive) {
  EXPECT_EQ(ReadCurrentAppMode(), 5);
  // 258 is 0x102, whose low byte is 2, so only that byte is read as the mode.
  SetMode(258);
  EXPECT_EQ(ReadCurrentAppMode(), 2);
  // A string of the same value is not read as a number, so the default of 5 applies again.
  Registry::WriteString(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", "2");
  EXPECT_EQ(ReadCurrentAppMode(), 5);
}

TEST_F(DataFolderTest, ModeSelectsTheProductKey) {
  SetProduct("CV1.1", "Mode1", "P1");
  SetProduct("CV", "Mode2", "P2");
  SetProduct("CVC", "Centre", "PC");
  const std::string base = env.DataHome() + "/";
  struct Case {
    int32_t mode;
    std::string expected;
  };
  // Mode 1 reads the CV1.1 key and mode 2 reads CV, while modes 3 and 5 both read the CVC key.
  for (const Case& c : {Case{1, base + "Mode1/P1/"}, Case{2, base + "Mode2/P2/"}, Case{3, base + "Centre/PC/"},
                        Case{5, base + "Centre/PC/"}}) {
    SetMode(c.mode);
    EXPECT_EQ(GetDataFolder(), c.expected) << c.mode;
    // GetDataFolder creates the folder it returns, not only its name.
    EXPECT_TRUE(std::filesystem::is_directory(c.expected));
  }
  Registry::WriteString(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", "1");
  EXPECT_EQ(GetDataFolder(), base + "Centre/PC/");  // a string counts as missing: mode 5
}

TEST_F(DataFolderTest, MissingOrEmptyValuesGiveTheProgramFolder) {
  SetMode(2);
  // An empty ProductName counts the same as a deleted one: both give the program folder.
  SetProduct("CV", "Install", "");
  EXPECT_EQ(GetDataFolder(), platform::ProgramFolder());
  Registry::DeleteValue(RootKey::LocalMachine, "\\Software\\Tavelo Multimedia\\CV", "ProductName");
  EXPECT_EQ(GetDataFolder(), platform::ProgramFolder());
}

TEST_F(DataFolderTest, MissingKeyGivesTheApplicationDataFolderItself) {
  SetMode(2);
  // With no product key at all, the result is the data home itself with its trailing slash.
  EXPECT_EQ(GetDataFolder(), env.DataHome() + "/");
}

TEST_F(DataFolderTest, UncreatableFolderFallsBackToTheProgramFolder) {
  SetMode(2);
  // A plain file in the folder's place makes creation fail.
  testsupport::WriteFile(env.DataHome() + "/Blocked", "a file where a folder should be");
  SetProduct("CV", "Blocked", "P");
  EXPECT_EQ(GetDataFolder(), platform::ProgramFolder());
}

TEST_F(DataFolderTest, FolderRoutines) {
  EXPECT_EQ(NonNegative(-5), 0);
  EXPECT_EQ(NonNegative(7), 7);
  // A path that already ends in a slash gets no second one.
  EXPECT_EQ(AddFolderSlash("/"), "/");
  EXPECT_EQ(AddFolderSlash("/home/u/Videos"), "/home/u/Videos/");
  EXPECT_EQ(GetMyDocumentsFolder(), env.Home() + "/");
  EXPECT_TRUE(EnsureFolder(env.Root() + "/one"));
  EXPECT_TRUE(EnsureFolder(env.Root() + "/one/"));
  // EnsureFolder creates one level only; it fails when the parent is missing.
  EXPECT_FALSE(EnsureFolder(env.Root() + "/two/levels"));
}
