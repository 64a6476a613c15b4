/*
 * Checks the readers and writers of the main and channel settings files byte for byte, and the
 * ranges that values are brought into on reading. It also covers what happens to damaged, empty,
 * missing and unwritable files, the warnings for failed saves of channel lists and the catalogue,
 * and the channel-name export sent to the launcher panel. Both file formats are made of four-byte
 * integers and length-prefixed texts built with TBytes. Each test sets the shared window, capture
 * and channel state, then saves or loads and compares bytes or reloaded values.
 */
#include "SettingsTestSupport.h"

#include "Folders.h"
#include "LauncherLink.h"
#include "SatelliteInfo.h"

#include <gtest/gtest.h>

using namespace settingstest;
namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

void Write(const std::string& path, const std::string& bytes) { testsupport::WriteFile(path, bytes); }

// A TV channel by default; service type 2 is listed with " (Radio)" in the channel-name export.
TChannelRecord Channel(const std::string& name, int32_t videoPid, uint8_t serviceType = 1) {
  TChannelRecord r;
  r.Name = name;
  r.VideoPid = videoPid;
  r.AudioPid = 100;
  r.ServiceType = serviceType;
  return r;
}

class SettingsFilesTest : public ::testing::Test, public TSettingsFixture {
 protected:
  std::string MainPath() const { return folder + kMainConfigName; }
  std::string ChannelPath() const { return folder + kChannelConfigName; }

  // A "TDVBS.cfg" whose items are given; item 26 is written when withMpegType is set.
  std::string MainFile(const std::string& recordFolder, int32_t timeLimit, int32_t format, int32_t aspect,
                       const std::string& baseName = "capture", bool withMpegType = true) {
    // Twenty-four integers take 96 bytes and the four text lengths 16 more. The file is therefore
    // 112 bytes plus the folder, "Scapture" and base-name characters, which the size check in the
    // writing test relies on.
    TBytes b;
    // After the leading 39047 come the record folder, the capture prefix and the five picture
    // values: brightness, contrast, saturation and the two hues.
    b.Ints({39047, 1, 0}).Text(recordFolder).Text("Scapture").Ints({1, 2, 3, 4, 5});
    // Next come the flags for VMR, hardware acceleration, one-channel TS, AC-3 over S/PDIF and
    // AC-3 mode, then the OSD switch and colour, an empty text, the automatic file-name flag and
    // the base name.
    b.Ints({1, 0, 1, 1, 1}).Ints({0, 0x000000FF}).Text("").Ints({1}).Text(baseName);
    // Time limit on, its seconds, capture format, named time-shift file and transport stream.
    b.Ints({1, timeLimit, format, 1, 1});
    if (withMpegType) b.Ints({2});
    // The aspect and the closing 34951 end the file.
    b.Ints({aspect, 34951});
    return b.Str();
  }
};

TEST_F(SettingsFilesTest, TheDefaultChannelSettingsAre152BytesInFileOrder) {
  TBytes expected;
  expected.Ints({39047});
  // 152 bytes are 38 four-byte integers: 39047, the 30 of the default dish and these seven. Their
  // grid 3 and dwell 8 are the values the reader falls back to in the next test.
  DefaultDish(expected).Ints({0, 1, 1, 1, 3, 8, 34951});
  ASSERT_TRUE(SaveChannelConfig());
  EXPECT_EQ(Read(ChannelPath()).size(), 152u);
  EXPECT_EQ(Read(ChannelPath()), expected.Str());
}

TEST_F(SettingsFilesTest, ChannelSettingsReadBackWithGridAndDwellDefaultsForNonPositiveValues) {
  struct Case {
    int32_t grid, dwell, expectedGrid, expectedDwell;
  };
  // A zero or negative grid or dwell reads back as 3 or 8, while 5 and 12 are kept.
  for (const Case c : {Case{0, -4, 3, 8}, Case{-1, 0, 3, 8}, Case{5, 12, 5, 12}}) {
    TBytes b;
    b.Ints({39047, 1, 2});  // two ports, port 2
    // Four LNB records of seven integers with satellite ids 130 to 133. GetLNB(2) gives 131, the
    // second record, so LNBs count from one.
    for (int i = 0; i < 4; ++i) b.Ints({130 + i, 0, 1, 9750, 10600, 11700, 1});
    // Favourites on, current channel 7, two zeros that read back as the off flags checked below,
    // then grid, dwell and the closing 34951.
    b.Ints({1, 7, 0, 0, c.grid, c.dwell, 34951});
    Write(ChannelPath(), b.Str());
    ASSERT_TRUE(LoadChannelConfig());
    EXPECT_EQ(window.GridSize, c.expectedGrid) << c.grid;
    EXPECT_EQ(window.DwellSeconds, c.expectedDwell) << c.dwell;
    EXPECT_FALSE(window.SkipScrambled);
    EXPECT_TRUE(TheChannelInfo->UseFavourites());
    EXPECT_EQ(TheChannelInfo->CurrentAll(), 7);
    EXPECT_FALSE(TheChannelInfo->AllowSameFrequency);
    EXPECT_EQ(TheDishInfo->PortCount(), 2);
    EXPECT_EQ(TheDishInfo->GetLNB(2).SatelliteId, 131);
    EXPECT_TRUE(warnings->Shown.empty());
  }
}

TEST_F(SettingsFilesTest, MainSettingsAreWrittenByteExactlyAndWithoutTheMpegTypeForOtherDevices) {
  const std::string recordFolder = env.Root() + "/rec/";
  fs::create_directories(recordFolder);
  TMainInfo& info = *TheMainInfo;
  info.AlwaysOnTop = true;
  info.CarriedFlag = false;
  info.RecordFolder = recordFolder;
  info.CapturePrefix = "Scapture";
  info.Brightness = 1, info.Contrast = 2, info.Saturation = 3, info.Hue = 4, info.SecondHue = 5;
  info.SetUseVMR(true);
  info.SetUseHardwareAcceleration(false);
  info.CaptureOneChannelForTS = info.AC3OverSPDIF = info.AC3Mode = true;
  window.OSDEnabled = false;
  window.OSDColor = 0x000000FF;
  window.Aspect = 2;
  CaptureInfoRecord.AutoFileName = true;
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = 600;
  CaptureInfoRecord.CaptureFormat = 1;
  CaptureInfoRecord.TimeShiftNamedFile = true;
  CaptureInfoRecord.TransportStream = true;

  // Without an engine the MPEG type is written as 1.
  std::string expected = MainFile(recordFolder, 600, 1, 2);
  // The last twelve bytes are MPEG type, aspect and 34951, so size minus 12 is where the MPEG
  // type's four bytes start.
  expected.replace(expected.size() - 12, 4, TBytes().Ints({1}).Str());
  ASSERT_TRUE(SaveMainConfig());
  EXPECT_EQ(Read(MainPath()), expected);
  // 112 bytes of integers and text lengths, plus the folder, the eight bytes of "Scapture" and the
  // seven of "capture".
  EXPECT_EQ(Read(MainPath()).size(), 112 + recordFolder.size() + 8 + 7);

  // Device kind 2 drops item 26, so the file is four bytes shorter.
  info.DeviceKind = 2;
  ASSERT_TRUE(SaveMainConfig());
  EXPECT_EQ(Read(MainPath()).size(), expected.size() - 4);
  // Changing aspect and limit first shows that reading the shorter file takes both from their
  // shifted places.
  window.Aspect = 0;
  CaptureInfoRecord.TimeLimitSeconds = 180;
  ASSERT_TRUE(LoadMainConfig());
  EXPECT_EQ(window.Aspect, 2);
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 600);
  EXPECT_TRUE(warnings->Shown.empty());
}

TEST_F(SettingsFilesTest, MainSettingsAreBroughtIntoRangeOnReading) {
  const std::string recordFolder = env.Root() + "/rec/";
  struct Case {
    int32_t timeLimit, format, aspect;
    std::string baseName;
    int32_t expectedLimit;
    uint8_t expectedFormat;
    int32_t expectedAspect;
    std::string expectedBase;
  };
  // Limit 5 rises to 10. Aspect -1 or 4 becomes 0, while 3 stays. Format 0x102 keeps its low byte,
  // 2. An empty base name becomes "capture".
  const Case cases[] = {
      {5, 0, -1, "", 10, 0, 0, "capture"},
      {10, 0x102, 3, "news", 10, 2, 3, "news"},
      {11, 1, 4, "x", 11, 1, 0, "x"},
  };
  // The record folder is not made beforehand, yet loading keeps it as the record folder.
  for (const Case& c : cases) {
    Write(MainPath(), MainFile(recordFolder, c.timeLimit, c.format, c.aspect, c.baseName));
    ASSERT_TRUE(LoadMainConfig()) << c.timeLimit;
    EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, c.expectedLimit) << c.timeLimit;
    EXPECT_EQ(CaptureInfoRecord.CaptureFormat, c.expectedFormat) << c.format;
    EXPECT_EQ(window.Aspect, c.expectedAspect) << c.aspect;
    EXPECT_EQ(CaptureInfoRecord.FileBaseName, c.expectedBase);
    EXPECT_EQ(TheMainInfo->RecordFolder, recordFolder);
    EXPECT_FALSE(window.OSDEnabled);
    EXPECT_EQ(window.OSDColor, 0x000000FF);
  }
  // A folder that cannot be made gives the fallback root.
  Write(MainPath(), MainFile(env.Root() + "/no/such/folder/", 60, 0, 0));
  ASSERT_TRUE(LoadMainConfig());
  EXPECT_EQ(TheMainInfo->RecordFolder, platform::FallbackRoot());
}

TEST_F(SettingsFilesTest, ADamagedFileIsReportedOnceKeptAsideAndReplacedByDefaults) {
  const std::string recordFolder = env.Root() + "/rec/";
  fs::create_directories(recordFolder);
  TBytes channel;
  channel.Ints({39047});
  // The channel body without its closing value; each case below adds a good or bad end.
  DefaultDish(channel).Ints({1, 9, 0, 0, 5, 20});
  const std::string goodMain = MainFile(recordFolder, 60, 0, 2);
  struct Case {
    const char* what;
    bool main;
    std::string bytes;
    const char* warning;
  };
  // The trailer and magic cases each change one value, "short" cuts the file, and the last main
  // case exceeds kMaxSettingsFileBytes.
  const Case cases[] = {
      {"channel: trailing 34950", false, TBytes(channel).Ints({34950}).Str(), "(1104)"},
      {"channel: leading magic", false, TBytes().Ints({39046}).Str() + channel.Str().substr(4) + TBytes().Ints({34951}).Str(),
       "(1104)"},
      {"channel: short", false, channel.Str().substr(0, 50), "(1104)"},
      {"main: trailing 34950", true, goodMain.substr(0, goodMain.size() - 4) + TBytes().Ints({34950}).Str(), "(1103)"},
      {"main: short", true, goodMain.substr(0, 30), "(1103)"},
      {"main: larger than any settings file", true, goodMain + std::string(kMaxSettingsFileBytes, '\0'), "(1103)"},
  };
  for (const Case& c : cases) {
    warnings->Shown.clear();
    // These values differ from the defaults, so the channel cases can show grid 3 and current
    // channel 1 coming back.
    window.GridSize = 4;
    window.Aspect = 1;
    TheChannelInfo->SetCurrent(5);
    const std::string path = c.main ? MainPath() : ChannelPath();
    // Removes the copy from an earlier case, so the check below sees this case's bytes.
    fs::remove(path + ".damaged");
    Write(path, c.bytes);
    EXPECT_FALSE(c.main ? LoadMainConfig() : LoadChannelConfig()) << c.what;
    ASSERT_EQ(warnings->Shown.size(), 1u) << c.what;
    EXPECT_NE(warnings->Shown[0].find(c.warning), std::string::npos) << c.what;
    // The damaged file is moved aside: its path is gone, and the ".damaged" copy holds its exact
    // bytes.
    EXPECT_FALSE(fs::exists(path)) << c.what;
    EXPECT_EQ(testsupport::ReadFile(path + ".damaged"), c.bytes) << c.what;
    if (!c.main) {
      EXPECT_EQ(window.GridSize, 3) << c.what;
      EXPECT_EQ(TheChannelInfo->CurrentAll(), 1) << c.what;
    }
  }
}

TEST_F(SettingsFilesTest, ItemsReadBeforeTheFaultStayWhereTheDefaultsDoNotReach) {
  const std::string recordFolder = env.Root() + "/rec/";
  const std::string file = MainFile(recordFolder, 60, 0, 2);
  TheMainInfo->AC3OverSPDIF = false;
  // Ends after item 14 (AC-3 over S/PDIF, true).
  Write(MainPath(), file.substr(0, 12 + 4 + recordFolder.size() + 12 + 20 + 16));
  EXPECT_FALSE(LoadMainConfig());
  // The flag was false before loading, and the true read from the file survives the failed load.
  EXPECT_TRUE(TheMainInfo->AC3OverSPDIF);
  EXPECT_FALSE(TheMainInfo->AC3Mode);  // a default again
}

TEST_F(SettingsFilesTest, AnEmptyFileIsDeletedSilentlyAndAMissingOneIsLeftAlone) {
  for (const bool main : {true, false}) {
    const std::string path = main ? MainPath() : ChannelPath();
    Write(path, "");
    // An empty file is removed without a warning; the second load finds no file and leaves the
    // path empty.
    EXPECT_FALSE(main ? LoadMainConfig() : LoadChannelConfig());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(main ? LoadMainConfig() : LoadChannelConfig());
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_TRUE(warnings->Shown.empty());
}

TEST_F(SettingsFilesTest, AFailedWriteShowsItsTextAndKeepsWhatStoodThere) {
  // A folder standing at each file path makes both saves fail.
  fs::create_directories(MainPath());
  fs::create_directories(ChannelPath());
  EXPECT_FALSE(SaveMainConfig());
  EXPECT_FALSE(SaveChannelConfig());
  // One warning per failed save, in the order of the calls, and the folder is left in place.
  EXPECT_EQ(warnings->Shown, (std::vector<std::string>{kMainConfigWriteError, kChannelConfigWriteError}));
  EXPECT_TRUE(fs::is_directory(MainPath()));
}

TEST_F(SettingsFilesTest, AFailedSaveOfAChannelListOrTheCatalogueShowsItsText) {
  TheChannelInfo->AddChannel(Channel("Alpha One", 257), false, true);
  // The save to TDVBSF.Chl meets a folder and fails, while the one to TDVBS.Chl succeeds, so
  // exactly one warning appears.
  fs::create_directories(folder + "TDVBSF.Chl");  // a folder where the file goes
  EXPECT_FALSE(SaveChannelList(folder + "TDVBSF.Chl", {}, true));
  EXPECT_TRUE(SaveChannelList(folder + "TDVBS.Chl", {}, false));
  EXPECT_EQ(warnings->Shown, std::vector<std::string>{kChannelListWriteError});

  warnings->Shown.clear();
  // A folder at the catalogue path makes the write done on destruction fail.
  fs::create_directories(folder + kSatelliteCatalogueName);
  { TSatelliteInfo catalogue; }  // going, it writes the catalogue
  EXPECT_EQ(warnings->Shown, std::vector<std::string>{kSatelliteCatalogueWriteError});
}

TEST_F(SettingsFilesTest, TheChannelNameExportListsChannelsAndFavouritesForThePanel) {
  TheChannelInfo->AddChannel(Channel("Alpha One", 257), false, false);
  TheChannelInfo->AddChannel(Channel("Alpha Radio", 0, 2), false, false);
  TheChannelInfo->AddChannel(Channel("Two\nLines", 300), false, false);
  // Lines are numbered from one under [CableGrid]; service type 2 gets " (Radio)", and a line
  // break in a name becomes a space.
  EXPECT_EQ(ChannelIniText(), "[CableGrid]\n1=Alpha One\n2=Alpha Radio (Radio)\n3=Two Lines\n");

  // With the last flag true, the channel is listed under [FavGrid] as well, while [CableGrid]
  // keeps its three lines.
  TheChannelInfo->AddChannel(Channel("Alpha Radio", 0, 2), false, true);
  // Device number 2 names the file TV2.INI and comes back as the notice's first parameter.
  TheMainInfo->DeviceNumber = 2;
  std::vector<std::pair<int32_t, int32_t>> notices;
  // A window of the launcher's class records each export notice with its two parameters.
  platform::TWindowHandle panel(kLauncherWindowClass, [&](platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
    if (message == MsgChannelNamesExported) notices.emplace_back(w, l);
    return 0;
  });
  // The stale content must be replaced, not added to.
  Write(folder + "TV2.INI", "stale");
  ASSERT_TRUE(ExportChannelNames());
  EXPECT_EQ(ChannelIniFileName(), folder + "TV2.INI");
  EXPECT_EQ(Read(folder + "TV2.INI"),
            "[CableGrid]\n1=Alpha One\n2=Alpha Radio (Radio)\n3=Two Lines\n[FavGrid]\n1=Alpha Radio (Radio)\n");
  // Messages are pumped for up to fifty rounds until the notice has reached the window.
  for (int i = 0; i < 50 && notices.empty(); ++i) platform::ProcessMessages();
  EXPECT_EQ(notices, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}}));
}

}  // namespace
