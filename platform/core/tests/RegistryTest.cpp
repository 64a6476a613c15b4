#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testsupport::TIsolatedEnvironment;

namespace {
constexpr auto HKCU = RootKey::CurrentUser;
constexpr auto HKLM = RootKey::LocalMachine;
}  // namespace

TEST(Registry, KeysAndNamesCompareWithoutCase) {
  TIsolatedEnvironment env;
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "\\Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", 2));
  EXPECT_EQ(Registry::ReadInteger(HKCU, "software\\TAVELO multimedia\\setting", "currentappmode"), 2);
  EXPECT_EQ(Registry::ReadInteger(HKCU, "SOFTWARE\\Tavelo Multimedia\\Setting\\", "CURRENTAPPMODE"), 2);
  EXPECT_TRUE(Registry::KeyExists(HKCU, "\\Software\\Tavelo Multimedia"));
  EXPECT_FALSE(Registry::KeyExists(HKCU, "\\Software\\Tavelo"));
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "software\\tavelo multimedia\\SETTING", "currentAppMode", 3));
  EXPECT_EQ(Registry::Values(HKCU, "\\Software\\Tavelo Multimedia\\Setting").size(), 1u);
  EXPECT_EQ(Registry::ReadInteger(HKCU, "\\Software\\Tavelo Multimedia\\Setting", "CurrentAppMode"), 3);
}

TEST(Registry, ValueOfAnotherTypeReadsAsMissing) {
  TIsolatedEnvironment env;
  ASSERT_TRUE(Registry::WriteString(HKCU, "K", "S", "2"));
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "K", "I", -7));
  ASSERT_TRUE(Registry::WriteBinary(HKCU, "K", "B", {0x00, 0xFF, 0x10}));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "K", "S"));
  EXPECT_FALSE(Registry::ReadString(HKCU, "K", "I"));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "K", "B"));
  EXPECT_EQ(Registry::ReadString(HKCU, "K", "S"), "2");
  EXPECT_EQ(Registry::ReadInteger(HKCU, "K", "I"), -7);
  EXPECT_EQ(Registry::ReadBinary(HKCU, "K", "B"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "K", "Missing"));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "Missing", "I"));
}

TEST(Registry, TextSurvivesAnyByte) {
  TIsolatedEnvironment env;
  const std::string tricky = std::string("a\"b\\c\n\x01\xE9 \x7F", 11);
  ASSERT_TRUE(Registry::WriteString(HKCU, "Key\\With \"Quote\"", "Name=\"x\"", tricky));
  EXPECT_EQ(Registry::ReadString(HKCU, "key\\with \"quote\"", "name=\"X\""), tricky);
}

TEST(Registry, DeleteValueAndKeyWithSubkeys) {
  TIsolatedEnvironment env;
  Registry::WriteInteger(HKCU, "A\\B", "x", 1);
  Registry::WriteInteger(HKCU, "A\\B\\C", "y", 2);
  Registry::WriteInteger(HKCU, "AB", "z", 3);
  EXPECT_TRUE(Registry::DeleteValue(HKCU, "a\\b", "X"));
  EXPECT_FALSE(Registry::DeleteValue(HKCU, "a\\b", "X"));
  EXPECT_TRUE(Registry::KeyExists(HKCU, "A\\B"));
  EXPECT_EQ(Registry::SubKeyNames(HKCU, "A"), std::vector<std::string>{"B"});
  EXPECT_TRUE(Registry::DeleteKey(HKCU, "a"));
  EXPECT_FALSE(Registry::KeyExists(HKCU, "A\\B\\C"));
  EXPECT_EQ(Registry::ReadInteger(HKCU, "AB", "z"), 3);
}

TEST(Registry, MachineHiveIsSeededWithPlatformValues) {
  TIsolatedEnvironment env;
  EXPECT_EQ(Registry::ReadString(HKLM, "\\Software\\Microsoft\\DirectX", "Version"), "4.09.00.0904");
  ASSERT_TRUE(Registry::WriteString(HKLM, "\\Software\\Microsoft\\DirectX", "Version", "4.08.00.0900"));
  EXPECT_EQ(Registry::ReadString(HKLM, "\\Software\\Microsoft\\DirectX", "Version"), "4.08.00.0900");
  EXPECT_FALSE(Registry::ReadString(HKCU, "\\Software\\Microsoft\\DirectX", "Version"));
}

TEST(Registry, ConcurrentWritersFromTwoProcessesLoseNothing) {
  TIsolatedEnvironment env;
  constexpr int kWrites = 60;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < kWrites; ++i) Registry::WriteInteger(HKCU, "Race", std::string(who) + std::to_string(i), i);
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto values = Registry::Values(HKCU, "Race");
  EXPECT_EQ(values.size(), 2u * kWrites);
}

TEST(Registry, DamagedLinesAreSkipped) {
  const auto keys = Registry::ParseHive(
      "[A]\n\"ok\"=dword:0000000a\n\"bad\"=dword:zz\n\"n\"=hex:0\n\"s\"=\"unterminated\n"
      "no key line\n[B]\n\"t\"=\"x\"\n");
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(keys[0].values.size(), 1u);
  EXPECT_EQ(keys[0].values[0].integer, 10);
  EXPECT_EQ(keys[1].values[0].text, "x");
}

TEST(Registry, HiveThatCannotBeReadFailsWritesAndKeepsItsPlace) {
  TIsolatedEnvironment env;
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "Keep", "A", 1));
  // A folder in place of the hive: it exists, yet every read of it fails.
  const std::string hive = Registry::HiveFile(HKCU);
  ASSERT_EQ(::rename(hive.c_str(), (hive + ".saved").c_str()), 0);
  ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
  EXPECT_FALSE(Registry::WriteInteger(HKCU, "Keep", "B", 2));
  EXPECT_FALSE(Registry::CreateKey(HKCU, "New"));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "Keep", "A"));
  struct stat st {};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Once readable again, the user's values are all there and writes work.
  ASSERT_EQ(::rmdir(hive.c_str()), 0);
  ASSERT_EQ(::rename((hive + ".saved").c_str(), hive.c_str()), 0);
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "Keep", "B", 2));
  EXPECT_EQ(Registry::ReadInteger(HKCU, "Keep", "A"), 1);
  EXPECT_EQ(Registry::ReadInteger(HKCU, "Keep", "B"), 2);
}

TEST(Registry, RepeatedKeysAndValuesMergeWithoutCase) {
  const auto keys = Registry::ParseHive(
      "[A\\B]\n\"x\"=dword:00000001\n[b]\n\"y\"=\"1\"\n[\\a\\b\\]\n\"X\"=dword:00000002\n\"z\"=hex:01\n");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].path, "A\\B");
  ASSERT_EQ(keys[0].values.size(), 2u);
  EXPECT_EQ(keys[0].values[0].name, "X");
  EXPECT_EQ(keys[0].values[0].integer, 2);
  EXPECT_EQ(keys[0].values[1].bytes, std::vector<uint8_t>{1});
  EXPECT_EQ(keys[1].values[0].text, "1");
}
