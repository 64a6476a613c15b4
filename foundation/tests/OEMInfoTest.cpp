/*
 * Checks how TOEMInfo reads, validates and writes the product configuration file, and how the
 * process-wide product identity is derived from it. ConfigBytes builds a well-formed file with the
 * stream writer, so each test can vary only the entry count, the delay or the magic. Each test
 * gets an isolated root with a path for the file. Loading a damaged file deletes it and leaves
 * defaults, while a well-formed but invalid one is kept. The identity test works on the data
 * folder and global state, so it frees the identity at its end.
 */
#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "OEMInfo.h"
#include "StreamIO.h"

#include <filesystem>
#include <gtest/gtest.h>

using testsupport::TIsolatedEnvironment;
namespace fs = std::filesystem;

namespace {

// A configuration file as the launcher writes it, with count entries and the given delay.
std::string ConfigBytes(int32_t count, int32_t delay, int32_t magic = kProductConfigMagic) {
  // Layout written: magic, an int32 2, the count, six header strings of which the second is
  // "tavelo_hardware", then for each entry an int32 2, its index, class name, executable name and
  // six device strings, then three bool32 flags and the delay.
  TStreamWriter w;
  WriteInt32(w, magic);
  WriteInt32(w, 2);
  WriteInt32(w, count);
  for (int i = 0; i < 6; ++i) WriteString(w, i == 1 ? "tavelo_hardware" : "");
  for (int32_t i = 0; i < count; ++i) {
    WriteInt32(w, 2);
    WriteInt32(w, i);
    WriteString(w, "TaveloDVBS" + std::to_string(i));
    // Entry 1 carries this test binary's own name, which is how the identity test ends up at index
    // 1.
    WriteString(w, i == 1 ? "foundation_tests.exe" : "Other" + std::to_string(i) + ".exe");
    // The fourth of these strings, dev3, is what the loader exposes as TransportInfoName.
    for (int s = 0; s < 6; ++s) WriteString(w, "dev" + std::to_string(s));
  }
  WriteBool32(w, true);
  WriteBool32(w, false);
  WriteBool32(w, false);
  WriteInt32(w, delay);
  return std::string(w.View());
}

}  // namespace

class OEMInfoTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  std::string file = env.Root() + "/PInfo.config";
};

TEST_F(OEMInfoTest, DelayIsKeptBetweenThreeAndTen) {
  struct Case {
    int32_t delay, expected;
  };
  // Out-of-range delays are replaced, not clamped: 2, 11 and -5 all become 3, while the bounds 3
  // and 10 pass unchanged.
  for (const Case c : {Case{2, 3}, Case{3, 3}, Case{10, 10}, Case{11, 3}, Case{-5, 3}}) {
    testsupport::WriteFile(file, ConfigBytes(2, c.delay));
    TOEMInfo info;
    ASSERT_TRUE(info.LoadFromFile(file));
    EXPECT_EQ(info.TimeShiftDelay, c.expected) << c.delay;
    EXPECT_FALSE(info.PlayNotice);
    EXPECT_EQ(info.Products[1].TransportInfoName, "dev3");
    EXPECT_EQ(info.HeaderTexts[1], "tavelo_hardware");
  }
}

TEST_F(OEMInfoTest, ProductCountOutsideOneToEightIsInvalid) {
  // Counts 0 and 9 fall just outside 1..8. The file still parses, so it is marked invalid rather
  // than deleted, and the load result is not checked.
  for (const int32_t count : {0, 9}) {
    testsupport::WriteFile(file, ConfigBytes(count, 3));
    TOEMInfo info;
    info.LoadFromFile(file);
    EXPECT_TRUE(info.IsInvalid()) << count;
    EXPECT_TRUE(fs::exists(file)) << count;  // well-formed, so it stays
  }
  testsupport::WriteFile(file, ConfigBytes(8, 3));
  TOEMInfo info;
  EXPECT_TRUE(info.LoadFromFile(file));
  EXPECT_FALSE(info.IsInvalid());
}

TEST_F(OEMInfoTest, DamagedFileIsDeletedAndDefaultsApply) {
  const std::string good = ConfigBytes(2, 5);
  // Three damaged inputs: a wrong magic, the good file missing its last two bytes so the delay
  // cannot be read, and an empty file.
  for (const std::string& damaged : {ConfigBytes(2, 5, 20823), good.substr(0, good.size() - 2), std::string()}) {
    testsupport::WriteFile(file, damaged);
    TOEMInfo info;
    EXPECT_FALSE(info.LoadFromFile(file));
    EXPECT_FALSE(fs::exists(file));
    // After a failed load no products are counted, yet the product slots still hold defaults named
    // after their index, with delay 3 and PlayNotice on.
    EXPECT_EQ(info.ProductCount, 0);
    EXPECT_EQ(info.Products[5].WindowClass, "TaveloOBR5");
    EXPECT_EQ(info.Products[0].ExeName, "OBR0.exe");
    EXPECT_EQ(info.Products[7].BitmapName, "OBR7.bmp");
    EXPECT_EQ(info.TimeShiftDelay, 3);
    EXPECT_TRUE(info.PlayNotice);
  }
}

// A configuration that is no file or larger than any real one does not read: neither a
// FIFO nor a device in its place is waited for, and it is deleted as a damaged one is.
TEST_F(OEMInfoTest, ConfigurationThatIsNoFileIsNotWaitedFor) {
  // ReadsOfNoFile puts a FIFO and then /dev/zero at the path and runs the load on each; an empty
  // optional means that read never returned.
  const auto reads = testsupport::ReadsOfNoFile(file, [this] {
    TOEMInfo info;
    return !info.LoadFromFile(file) && info.ProductCount == 0;
  });
  ASSERT_TRUE(reads.Fifo.has_value()) << "a FIFO in place of the configuration was waited for";
  ASSERT_TRUE(reads.ZeroDevice.has_value()) << "the read of /dev/zero in place of the configuration did not end";
  EXPECT_TRUE(*reads.Fifo);
  EXPECT_TRUE(*reads.ZeroDevice);
  // Both must be gone afterwards, as a damaged file would be.
  EXPECT_FALSE(reads.FifoKept || reads.ZeroDeviceKept);

  const std::string good = ConfigBytes(2, 5);
  // Padding the good file to exactly kMaxProductConfigBytes still loads, so bytes after the delay
  // are ignored. One byte more fails, and the file is deleted.
  testsupport::WriteFile(file, good + std::string(kMaxProductConfigBytes - good.size(), 'x'));
  TOEMInfo fits;
  EXPECT_TRUE(fits.LoadFromFile(file));
  testsupport::WriteFile(file, good + std::string(kMaxProductConfigBytes - good.size() + 1, 'x'));
  TOEMInfo tooLarge;
  EXPECT_FALSE(tooLarge.LoadFromFile(file));
  EXPECT_FALSE(fs::exists(file));
}

// A missing file fails to load and is not created.
TEST_F(OEMInfoTest, MissingFileIsLeftAlone) {
  TOEMInfo info;
  EXPECT_FALSE(info.LoadFromFile(file));
  EXPECT_FALSE(fs::exists(file));
}

// Lookup compares names exactly: a change of case, or a name beyond the three entries written,
// gives -1.
TEST_F(OEMInfoTest, FindsItsEntryByExactExecutableName) {
  testsupport::WriteFile(file, ConfigBytes(3, 3));
  TOEMInfo info;
  ASSERT_TRUE(info.LoadFromFile(file));
  EXPECT_EQ(info.FindProductIndex("Other2.exe"), 2);
  EXPECT_EQ(info.FindProductIndex("other2.exe"), -1);
  EXPECT_EQ(info.FindProductIndex("Other5.exe"), -1);
}

TEST_F(OEMInfoTest, IdentityFromTheDataFolder) {
  // No product key: the data folder is the application-data folder.
  const std::string data = GetDataFolder();
  testsupport::WriteFile(data + "PInfo.config", ConfigBytes(3, 3));
  const std::vector<std::string> none;
  // With no arguments the default PInfo.config is read and the running executable's name picks the
  // entry. The decoder vendor defaults to cyberlink.
  InitProductIdentity(none);
  EXPECT_EQ(GetProductIndex(), 1);  // this test program's own entry
  EXPECT_EQ(GetProductClassName(), "TaveloDVBS1");
  EXPECT_EQ(GetProductMutexName(), "TaveloDVBS1Mutex");
  EXPECT_EQ(GetProductTypeName(), "DVBS1");
  EXPECT_EQ(DecoderVendor, "cyberlink");

  // Alt.config holds only entry 0 (Other0.exe), so this binary has no entry and the identity falls
  // back to OBR_ClassName, with index -1 and type 0.
  testsupport::WriteFile(data + "Alt.config", ConfigBytes(1, 3));
  // The first argument names the configuration file in the data folder and the second the decoder
  // vendor, which is stored lowercased.
  const std::vector<std::string> args{"Alt.config", "QD"};
  InitProductIdentity(args);
  EXPECT_EQ(ProductConfigName, "Alt.config");
  EXPECT_EQ(DecoderVendor, "qd");
  EXPECT_EQ(GetProductIndex(), -1);
  EXPECT_EQ(GetProductClassName(), "OBR_ClassName");
  EXPECT_EQ(GetProductMutexName(), "OBR_ClassNameMutex");
  EXPECT_EQ(GetProductType(), 0);

  // Arguments that carry a path, are dot names or lack .config are ignored, and the default file
  // name is kept.
  for (const std::string& arg : {"srec_tv", "../PInfo.config", "sub/Alt.config", ".", ".."}) {
    const std::vector<std::string> a{arg};
    InitProductIdentity(a);
    EXPECT_EQ(ProductConfigName, "PInfo.config") << arg;
  }
  // Without PInfo.config the index is 0, unlike the -1 of a valid file that lacks this binary.
  fs::remove(data + "PInfo.config");
  InitProductIdentity(none);
  EXPECT_EQ(GetProductIndex(), 0);  // invalid configuration
  EXPECT_EQ(GetProductClassName(), "OBR_ClassName");
  // The identity is process-wide, so it is released before other tests run.
  FreeProductIdentity();
}

// Saving a loaded file reproduces it byte for byte, so for this input the loader keeps every field
// it reads, in the same order.
TEST_F(OEMInfoTest, SaveReadsBackTheSame) {
  testsupport::WriteFile(file, ConfigBytes(4, 7));
  TOEMInfo info;
  ASSERT_TRUE(info.LoadFromFile(file));
  ASSERT_TRUE(info.SaveToFile(file + ".copy"));
  EXPECT_EQ(testsupport::ReadFile(file + ".copy"), testsupport::ReadFile(file));
}
