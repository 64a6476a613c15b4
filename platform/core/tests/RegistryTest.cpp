#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <functional>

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

// What stands in place of a hive and cannot be read is never written over: a folder there,
// with whatever it holds, is kept aside whole and the values go to a fresh hive.
TEST(Registry, HiveThatCannotBeReadIsKeptAsideWhole) {
  TIsolatedEnvironment env;
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "Keep", "A", 1));
  const std::string hive = Registry::HiveFile(HKCU);
  const std::string saved = testsupport::ReadFile(hive);
  ASSERT_EQ(::unlink(hive.c_str()), 0);
  ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
  testsupport::WriteFile(hive + "/user.reg", saved);
  ASSERT_TRUE(Registry::WriteInteger(HKCU, "Keep", "B", 2));
  EXPECT_FALSE(Registry::ReadInteger(HKCU, "Keep", "A"));
  EXPECT_EQ(Registry::ReadInteger(HKCU, "Keep", "B"), 2);
  EXPECT_EQ(testsupport::ReadFile(hive + ".damaged/user.reg"), saved);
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

namespace {
// The hive's first half, cut within a line (a cut between two lines leaves a hive that
// reads as a whole one with fewer values).
std::string CutWithinALine(const std::string& hive) { return hive.substr(0, hive.find('\n', hive.size() / 2) - 2); }
}  // namespace

// A hive cut short or overwritten is found at its first access: it is kept beside itself
// unchanged, the values that still read take its place (the machine hive gets the
// platform's values back), and the process hears of it once.
TEST(Registry, DamagedHiveIsKeptAsideWithItsReadableValuesInPlace) {
  struct Case {
    const char* what;
    RootKey root;
    std::function<std::string(const std::string&)> damage;
    bool firstValueStays;
  };
  const Case cases[] = {
      {"user hive cut in half", HKCU, CutWithinALine, true},
      {"machine hive cut in half", HKLM, CutWithinALine, true},
      {"user hive overwritten", HKCU,
       [](const std::string& s) {
         std::string noise(s.size(), '\0');
         for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
         return noise;
       },
       false},
  };
  for (const Case& c : cases) {
    TIsolatedEnvironment env;
    ASSERT_TRUE(Registry::WriteInteger(c.root, "\\Software\\First", "Early", 1));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Registry::WriteString(c.root, "\\Software\\Later", "V" + std::to_string(i), "x"));
    const std::string hive = Registry::HiveFile(c.root);
    const std::string damaged = c.damage(testsupport::ReadFile(hive));
    testsupport::WriteFile(hive, damaged);
    Registry::TakeKeptDamagedHives();

    EXPECT_EQ(Registry::ReadInteger(c.root, "\\Software\\First", "Early").has_value(), c.firstValueStays) << c.what;
    EXPECT_EQ(Registry::TakeKeptDamagedHives(), std::vector<std::string>{hive + ".damaged"}) << c.what;
    EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), damaged) << c.what;
    if (c.root == HKLM) {
      EXPECT_EQ(Registry::ReadString(HKLM, "\\Software\\Microsoft\\DirectX", "Version"), "4.09.00.0904") << c.what;
    }
    // The hive in place is whole again: later reads and writes find nothing to keep aside.
    ASSERT_TRUE(Registry::WriteInteger(c.root, "\\Software\\First", "After", 2)) << c.what;
    EXPECT_EQ(Registry::ReadInteger(c.root, "\\Software\\First", "After"), 2) << c.what;
    EXPECT_TRUE(Registry::TakeKeptDamagedHives().empty()) << c.what;
    EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), damaged) << c.what;
  }
}

// A second damaged hive does not replace the one kept before.
TEST(Registry, AnEarlierKeptHiveStays) {
  TIsolatedEnvironment env;
  const std::string hive = Registry::HiveFile(HKCU);
  for (const std::string earlier : {"first", "second"}) {
    ASSERT_TRUE(Registry::WriteInteger(HKCU, "K", "V", 1));
    testsupport::WriteFile(hive, earlier + " damage");
    Registry::ReadInteger(HKCU, "K", "V");
  }
  EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), "first damage");
  EXPECT_EQ(testsupport::ReadFile(hive + ".damaged.2"), "second damage");
}

// Neither a FIFO nor a device in place of a hive is waited for or read: it is kept aside
// like a damaged hive, and a fresh hive takes its place.
TEST(Registry, HiveThatIsNoFileIsNotWaitedFor) {
  for (const RootKey root : {HKCU, HKLM}) {
    TIsolatedEnvironment env;
    ASSERT_TRUE(Registry::WriteInteger(root, "K", "V", 1));
    const std::string hive = Registry::HiveFile(root);
    const auto reads = testsupport::ReadsOfNoFile(hive, [root] {
      return !Registry::ReadInteger(root, "K", "V").has_value() && Registry::WriteInteger(root, "K", "V", 2);
    });
    ASSERT_TRUE(reads.Fifo.has_value()) << "a FIFO in place of " << hive << " was waited for";
    ASSERT_TRUE(reads.ZeroDevice.has_value()) << "the read of /dev/zero in place of " << hive << " did not end";
    EXPECT_TRUE(*reads.Fifo);
    EXPECT_TRUE(*reads.ZeroDevice);
    EXPECT_FALSE(reads.FifoKept || reads.ZeroDeviceKept);
    struct stat st {};
    EXPECT_TRUE(::lstat((hive + ".damaged").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat((hive + ".damaged.2").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  }
}

// An empty hive (one is never written empty) and what stands in a hive's place but cannot
// be read are kept aside as a damaged hive is: the process hears of it, the machine hive
// gets the platform's values back, and later writes go to a fresh hive.
TEST(Registry, AnEmptyOrUnreadableHiveIsKeptAsideAndReplaced) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> put;
    bool folder;
  };
  const Case cases[] = {
      {"empty", [](const std::string& hive) { testsupport::WriteFile(hive, ""); }, false},
      {"a folder", [](const std::string& hive) { ::mkdir(hive.c_str(), 0700); }, true},
      {"not readable",
       [](const std::string& hive) {
         testsupport::WriteFile(hive, "; Tavelo registry\n");
         ::chmod(hive.c_str(), 0200);
       },
       false},
  };
  for (const Case& c : cases) {
    for (const RootKey root : {HKLM, HKCU}) {
      if (std::string(c.what) == "not readable" && ::geteuid() == 0) continue;  // root reads it anyway
      TIsolatedEnvironment env;
      ASSERT_TRUE(Registry::WriteInteger(root, "K", "V", 1));
      const std::string hive = Registry::HiveFile(root);
      ::unlink(hive.c_str());
      c.put(hive);
      Registry::TakeKeptDamagedHives();

      EXPECT_FALSE(Registry::ReadInteger(root, "K", "V").has_value()) << c.what;
      EXPECT_EQ(Registry::TakeKeptDamagedHives(), std::vector<std::string>{hive + ".damaged"}) << c.what;
      struct stat st {};
      EXPECT_TRUE(::lstat((hive + ".damaged").c_str(), &st) == 0 && S_ISDIR(st.st_mode) == c.folder) << c.what;
      EXPECT_EQ(Registry::ReadString(HKLM, "\\Software\\Microsoft\\DirectX", "Version"), "4.09.00.0904") << c.what;
      ASSERT_TRUE(Registry::WriteInteger(root, "K", "After", 2)) << c.what;
      EXPECT_EQ(Registry::ReadInteger(root, "K", "After"), 2) << c.what;
      EXPECT_TRUE(Registry::TakeKeptDamagedHives().empty()) << c.what;
    }
  }
}
