#include "Folders.h"
#include "IsolatedEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TIsolatedEnvironment;

TEST(Folders, ExecutableNameCarriesTheWindowsSuffix) {
  const std::string name = ExecutableName();
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".exe");
}

TEST(Folders, PerUserFoldersFollowXdgVariables) {
  TIsolatedEnvironment env;
  EXPECT_EQ(AppDataFolder(), env.DataHome());
  EXPECT_EQ(ConfigFolder(), env.ConfigHome());
  EXPECT_EQ(DocumentsFolder(), env.Home());  // no user-dirs.dirs: the home folder
  testsupport::WriteFile(env.ConfigHome() + "/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(DocumentsFolder(), env.Home() + "/Docs");
  env.Set("XDG_DATA_HOME", "");
  EXPECT_EQ(AppDataFolder(), env.Home() + "/.local/share");
}

TEST(Folders, RuntimeFolderIsPrivate) {
  TIsolatedEnvironment env;
  const std::string folder = RuntimeFolder();
  ASSERT_EQ(folder, env.RuntimeDir() + "/tavelo/");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, FreeSpaceUsesTheNearestExistingFolder) {
  TIsolatedEnvironment env;
  const int64_t root = DiskFreeBytes(env.Root());
  EXPECT_GT(root, 0);
  EXPECT_GT(DiskFreeBytes(env.Root() + "/not/yet/there/file.mpg"), 0);
  EXPECT_FALSE(IsCdRomPath(env.Root()));
}

TEST(Folders, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  TIsolatedEnvironment env;
  const std::string file = env.Root() + "/a.bin";
  ASSERT_TRUE(WriteFileAtomically(file, "old contents"));
  ASSERT_TRUE(WriteFileAtomically(file, "new"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, "new");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env.Root())) ++entries;
  EXPECT_EQ(entries, 5);  // home, data, config, run and the file
  EXPECT_FALSE(WriteFileAtomically(env.Root() + "/missing/dir/file", "x"));
}
