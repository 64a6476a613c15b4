/*
 * Checks how TScheduleTypeInfo turns the first line of the capability file in the data folder into
 * capability flags, and how BuildSourceList turns those into a named source list. Also covered are
 * how list positions map back to source codes and device index, the file prefix per source code,
 * and which pairs of sources conflict under a product configuration. Each test writes or removes
 * the file before constructing the info, since the constructor reads it.
 */
#include "AgentTestSupport.h"
#include "ScheduleTypeInfo.h"

#include "IsolatedEnvironment.h"

#include <filesystem>

namespace {

class ScheduleTypeInfoTest : public TAgentTest {
 protected:
  // Reads only the first Count entries, the part of Entries the list currently holds.
  std::vector<QString> Names(const TScheduleTypeInfo& info) {
    std::vector<QString> names;
    for (int32_t i = 0; i < info.Count; ++i) names.push_back(info.Entries[static_cast<size_t>(i)].Name);
    return names;
  }
};

// Neither a FIFO nor a device in place of the capability file is waited for or read: the
// defaults stand, as without a file.
TEST_F(ScheduleTypeInfoTest, CapabilityFileThatIsNoFileGivesTheDefaults) {
  const auto reads = testsupport::ReadsOfNoFile(dataFolder + "SPInfo.cfg", [this] {
    // 103 is the same flag value the no-file and empty-file cases expect.
    return TScheduleTypeInfo(dataFolder).Capabilities == 103;
  });
  ASSERT_TRUE(reads.Fifo.has_value()) << "a FIFO in place of the capability file was waited for";
  ASSERT_TRUE(reads.ZeroDevice.has_value()) << "the read of /dev/zero in place of the capability file did not end";
  EXPECT_TRUE(*reads.Fifo);
  EXPECT_TRUE(*reads.ZeroDevice);
}

TEST_F(ScheduleTypeInfoTest, CapabilityFileGivesFlagsAndList) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no file
    uint16_t flags;
    std::vector<QString> names;
    int32_t firstDevice;
  };
  // Only the first line counts, so "ignored 2222222" has no effect. Characters other than '1' and
  // '2' set nothing: in "x3 1" only the '1' in the fourth place counts, giving ATSC. A '2' also
  // adds the entries for the second device, and firstDevice counts the entries before them. An
  // empty first line gives no flags and an empty list.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, 103, {"Antenna", "Cable", "Memory", "Composite", "SVideo", "FM", "DVBT", "DVBS"}, 8},
      {"empty file", "", 103, {"Antenna", "Cable", "Memory", "Composite", "SVideo", "FM", "DVBT", "DVBS"}, 8},
      {"TV and DVB-S", "1000010\r\nignored 2222222\r\n", 0x41, {"Antenna", "Cable", "Memory", "DVBS"}, 4},
      {"second TV and YPbPr", "2000002", 0x281,
       {"Antenna", "Cable", "Memory", "Antenna 2", "Cable 2", "Memory2", "YPbPr 2"}, 3},
      {"composite only", "01", 0x2, {"Composite", "SVideo"}, 2},
      {"single character", "1", 0x1, {"Antenna", "Cable", "Memory"}, 3},
      {"other characters set nothing", "x3 1\n", 0x8, {"ATSC"}, 1},
      {"empty first line", "\n1111111", 0, {}, 0},
      {"every second-device flag", "2222222", 0xFA7,
       {"Antenna", "Cable", "Memory", "Composite", "SVideo", "FM", "DVBT", "Antenna 2", "Cable 2", "Memory2", "DVBT 2",
        "YPbPr 2", "FM 2"},
       7},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dataFolder + "SPInfo.cfg");
    if (c.file) testsupport::WriteFile(dataFolder + "SPInfo.cfg", *c.file);
    TScheduleTypeInfo info(dataFolder);
    EXPECT_EQ(info.Capabilities, c.flags) << c.what;
    // The selector is 2 in every case, whatever the file holds.
    EXPECT_EQ(info.ImageListSelector, 2) << c.what;
    info.BuildSourceList();
    EXPECT_EQ(Names(info), c.names) << c.what;
    EXPECT_EQ(info.Count, static_cast<int32_t>(c.names.size())) << c.what;
    EXPECT_EQ(FirstDeviceSourceCount, c.firstDevice) << c.what;
    // Only the composite-only flag value counts as AV-only.
    EXPECT_EQ(info.IsAVOnly(), c.flags == 0x2) << c.what;
  }
}

TEST_F(ScheduleTypeInfoTest, NamesFromTheLanguage) {
  // Keys rename the kinds. TV kinds gain a "TV " prefix, and the second device's Memory entry
  // becomes "TV 2Mem". Sources without a key, like SVideo, keep their default names.
  UseLanguage("Antenna=Air\nCable=Wire\nMemory=Mem\nComposite=CVBS\nYPBPR 2=Component\n");
  testsupport::WriteFile(dataFolder + "SPInfo.cfg", "2200002");
  TScheduleTypeInfo info(dataFolder);
  info.BuildSourceList();
  const std::vector<QString> expected = {"TV Air", "TV Wire", "TV Mem", "CVBS", "SVideo", "TV Air 2", "TV Wire 2",
                                         "TV 2Mem", "Component 2"};
  EXPECT_EQ(Names(info), expected);
}

TEST_F(ScheduleTypeInfoTest, SourceCodesSetTheDeviceIndex) {
  testsupport::WriteFile(dataFolder + "SPInfo.cfg", "2000010");
  TScheduleTypeInfo info(dataFolder);
  info.BuildSourceList();  // Antenna Cable Memory DVBS | Antenna 2 Cable 2 Memory2
  struct Case {
    int32_t n;
    int32_t source;
    int32_t device;
  };
  // n is a 1-based list position: 4 is DVBS on device 0, and positions 5 to 7 are the second
  // device's entries, setting the device to 1. 0 and negative positions give source 0 on device 0,
  // while 21, past the end, gives source 0 on device 1.
  for (const Case& c : std::vector<Case>{{1, 0, 0}, {4, 8, 0}, {5, 0, 1}, {7, 2, 1}, {0, 0, 0}, {21, 0, 1}, {-3, 0, 0}}) {
    CurrentDeviceIndex = 7;
    EXPECT_EQ(info.GetSourceCode(c.n), c.source) << c.n;
    EXPECT_EQ(CurrentDeviceIndex, c.device) << c.n;
  }
  EXPECT_EQ(info.GetFirstSourceCode(), 0);
  // IndexOfSource is 0-based, and a source missing from the list (5) gives 0.
  EXPECT_EQ(info.IndexOfSource(8), 3);
  EXPECT_EQ(info.IndexOfSource(5), 0);
}

TEST_F(ScheduleTypeInfoTest, FilePrefixes) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "TV"}, {1, "TV"}, {2, "TV"}, {3, "AV"}, {4, "AV"}, {5, "FM"}, {6, "ATSC"},
      {7, "DVBT"}, {8, "DVBS"}, {9, "YPbPr"}, {10, ""}, {-1, ""}};
  // Codes outside 0 to 9 give an empty prefix.
  for (const auto& [source, prefix] : cases) EXPECT_EQ(TScheduleTypeInfo::GetSourceFilePrefix(source), prefix) << source;
}

TEST_F(ScheduleTypeInfoTest, SourceConflicts) {
  struct Case {
    int32_t mode;
    int32_t products;
    int32_t a;
    int32_t b;
    bool conflict;
  };
  const std::vector<Case> cases = {
      {1, 2, 8, 3, true},    // not mode 2: always
      {2, 2, 0, 3, true},    // TV against composite
      {2, 2, 7, 3, false},   // DVB-T free with few products
      {2, 5, 7, 3, true},    // ... not with many
      {2, 5, 8, 3, false},   // DVB-S never
      {2, 5, 6, 0, false},   // ATSC never
      {2, 2, 8, 8, true},    // the same source
      {2, 2, 9, 5, true},
      {2, 2, 10, 3, false},  // unknown source
      {2, 4, 3, -1, false},
  };
  for (const Case& c : cases) {
    // The product configuration is global state, set before each SourcesConflict call.
    SetProductConfig(c.mode, c.products);
    EXPECT_EQ(TScheduleTypeInfo::SourcesConflict(c.a, c.b), c.conflict)
        << "mode " << c.mode << " products " << c.products << " " << c.a << "/" << c.b;
  }
}

}  // namespace
