// What the platform saves gets the mode of the user's umask, as any file the user makes:
// under umask 077 no other user reads the registry or a saved file.
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "ProfileStrings.h"
#include "Registry.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TIsolatedEnvironment;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileModes : public ::testing::TestWithParam<mode_t> {};

TEST_P(FileModes, SavedFilesGetTheModeOfTheUmask) {
  TIsolatedEnvironment env;
  const std::string folder = env.Root() + "/saved/";
  ASSERT_TRUE(ForceDirectories(folder));
  const testsupport::TUmask umask(GetParam());
  const mode_t expected = 0666 & ~GetParam();
  EXPECT_EQ(NewFileMode(), expected);

  const struct {
    const char* kind;
    std::function<bool()> save;
    std::string file;
  } cases[] = {
      {"saved to the disk", [&] { return WriteFileAtomically(folder + "a.bin", "a"); }, folder + "a.bin"},
      {"page replaced", [&] { return ReplaceFile(folder + "b.txt", "b"); }, folder + "b.txt"},
      {"settings file", [&] { return WritePrivateProfileString("Main", "Key", "1", folder + "c.ini"); },
       folder + "c.ini"},
      {"current user's registry",
       [] { return Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Test", "Value", 1); },
       Registry::HiveFile(RootKey::CurrentUser)},
      {"machine's registry",
       [] { return Registry::WriteString(RootKey::LocalMachine, "\\Software\\Test", "Value", "x"); },
       Registry::HiveFile(RootKey::LocalMachine)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Made anew and then saved over: each save makes the file afresh.
    ASSERT_TRUE(c.save());
    EXPECT_EQ(ModeOf(c.file), expected) << std::oct << ModeOf(c.file);
    ::chmod(c.file.c_str(), 0666);
    ASSERT_TRUE(c.save());
    EXPECT_EQ(ModeOf(c.file), expected) << std::oct << ModeOf(c.file);
  }
  // The folder the registry was made in is the user's alone under 077.
  EXPECT_EQ(ModeOf(env.ConfigHome() + "/tavelo/registry"), 0777 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umask, FileModes, ::testing::Values(mode_t{077}, mode_t{022}),
                         [](const auto& info) { return std::string(info.param == 077 ? "Umask077" : "Umask022"); });

}  // namespace
