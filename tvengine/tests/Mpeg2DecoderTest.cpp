// The per-executable registry switches of family 0's decoder and splitter.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "Mpeg2Decoder.h"
#include "Registry.h"

using platform::Registry;
using platform::RootKey;

namespace {

// The splitter's single key, where the value name comes from the executable name.
constexpr const char* kSplitterKey = "\\Software\\Cyberlink\\Common\\CLSplitter";

TEST(DecoderSwitches, NamesFollowTheExecutable) {
  // ".exe" is cut from the end while other dots stay, so "my.tv.exe" gives "my.tv"; a name without
  // the extension is used as it is.
  EXPECT_EQ(DecoderSwitchKey("Norvale.exe"), "\\Software\\CyberLink\\Common\\CLVSD\\Norvale");
  EXPECT_EQ(DecoderSwitchKey("my.tv.exe"), "\\Software\\CyberLink\\Common\\CLVSD\\my.tv");
  EXPECT_EQ(DecoderSwitchKey("Norvale"), "\\Software\\CyberLink\\Common\\CLVSD\\Norvale");
  // The value name drops the extension whatever its case.
  EXPECT_EQ(SplitterValueName("Norvale.exe"), "Norvale");
  EXPECT_EQ(SplitterValueName("Norvale.EXE"), "Norvale");
  EXPECT_EQ(SplitterValueName("abc"), "") << "a name shorter than the cut leaves nothing, safely";
}

TEST(DecoderSwitches, WriteAndDeleteTheirValues) {
  testsupport::TIsolatedEnvironment env;
  // The running binary's own name, so the values land under the key this process would use.
  const std::string exe = platform::ExecutableName();
  const std::string key = DecoderSwitchKey(exe);
  // The true pass comes first, so the false pass shows that off writes 0 over an existing 1
  // instead of deleting the value.
  for (const bool on : {true, false}) {
    EXPECT_TRUE(SetDecoderVMR(on));
    EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, key, "EnableVMR"), on ? 1 : 0);
    EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, key, "EnableVMR9"), on ? 1 : 0);
    EXPECT_TRUE(SetDecoderHVA(on));
    EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, key, "UIUseHVA"), on ? 1 : 0);
  }
  // On writes 2303; off deletes the value but leaves the key in place.
  EXPECT_TRUE(SetSplitterTimeShift(true));
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kSplitterKey, SplitterValueName(exe)), 2303);
  EXPECT_TRUE(SetSplitterTimeShift(false));
  EXPECT_FALSE(Registry::ValueExists(RootKey::CurrentUser, kSplitterKey, SplitterValueName(exe)));
  EXPECT_TRUE(Registry::KeyExists(RootKey::CurrentUser, kSplitterKey));
}

TEST(DecoderSwitches, FalseWhenTheKeyCannotBeOpened) {
  // Permission bits do not stop root, so the test could not see a failure.
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  testsupport::TIsolatedEnvironment env;
  // With the config home made read-only, opening or creating the keys fails, and each setter must
  // return false.
  std::filesystem::permissions(env.ConfigHome(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_FALSE(SetDecoderVMR(true));
  EXPECT_FALSE(SetDecoderHVA(true));
  EXPECT_FALSE(SetSplitterTimeShift(true));
  // Restores write access so the isolated environment can clean up; the EXPECTs above do not
  // return early, so this line always runs.
  std::filesystem::permissions(env.ConfigHome(), std::filesystem::perms::owner_all);
}

}  // namespace
