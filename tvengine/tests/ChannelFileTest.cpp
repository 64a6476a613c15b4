#include "ChannelInfo.h"
#include "IsolatedEnvironment.h"
#include "StreamIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using testsupport::TIsolatedEnvironment;
namespace fs = std::filesystem;

namespace {

// A record in which every field, reserved ones included, holds its own value.
TChannelRecord DistinctRecord() {
  TChannelRecord r;
  int32_t next = 1;
  r.Polarisation = next++;
  r.LowOscillator = next++;
  r.HighOscillator = -(next++);
  r.SwitchFrequency = next++;
  r.Reserved1 = next++;
  r.SymbolRate = next++;
  for (int32_t& v : r.Reserved2) v = next++;
  r.Frequency = next++;
  r.PmtPid = next++;
  r.Reserved3 = next++;
  r.AudioPid = next++;
  r.VideoPid = next++;
  r.ReservedFlag = true;
  r.Name = "Channel \xE9";
  r.Provider = "Provider";
  r.ServiceId = next++;
  r.ReservedByte1 = 0xA1;
  r.ReservedFlags = {true, false};
  r.Scrambled = true;
  r.ReservedByte2 = 0xA2;
  r.ServiceType = 0xA3;
  r.AudioCount = next++;
  r.CurrentAudio = next++;
  r.Reserved4 = next++;
  r.TeletextPid = next++;
  r.SubtitlePid = next++;
  r.Ac3Pid = next++;
  for (size_t i = 0; i < r.Audio.size(); ++i) {
    r.Audio[i].Pid = next++;
    r.Audio[i].Kind = static_cast<uint8_t>(i + 7);
    r.Audio[i].LanguageCode = "l" + std::to_string(i);
  }
  for (int32_t& v : r.Reserved5) v = next++;
  r.SatelliteId = next++;
  return r;
}

std::string FileBytes(int32_t magic, int32_t count, const std::vector<TChannelRecord>& records, int32_t endMagic) {
  TStreamWriter w;
  WriteInt32(w, magic);
  WriteInt32(w, count);
  for (const auto& r : records) WriteChannelRecord(w, r);
  WriteInt32(w, endMagic);
  return std::string(w.View());
}

TChannelRecord Named(const std::string& name, int32_t satellite = 0) {
  TChannelRecord r;
  r.Name = name;
  r.SatelliteId = satellite;
  return r;
}

}  // namespace

class ChannelFileTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  std::string path = env.Root() + "/TDVBS.Chl";
  std::unique_ptr<TChannelInfo> db = std::make_unique<TChannelInfo>();
};

TEST_F(ChannelFileTest, EveryFieldRoundTripsByteForByte) {
  const TChannelRecord original = DistinctRecord();
  db->AddChannel(original, false, false);
  ASSERT_TRUE(db->SaveToFile(path, "", false));
  const std::string written = testsupport::ReadFile(path);

  auto loaded = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(loaded->LoadFromFile(path, false, true));
  ASSERT_EQ(loaded->Count(), 1);
  EXPECT_EQ(loaded->Channels()[0], original);

  const std::string again = env.Root() + "/again.chl";
  ASSERT_TRUE(loaded->SaveToFile(again, "", false));
  EXPECT_EQ(testsupport::ReadFile(again), written);
}

TEST_F(ChannelFileTest, RecordWithEmptyStringsTakes467Bytes) {
  TStreamWriter w;
  WriteChannelRecord(w, TChannelRecord{});
  EXPECT_EQ(w.Bytes().size(), 467u);
  EXPECT_EQ(FileBytes(kChannelFileMagic, 1, {TChannelRecord{}}, kChannelFileEndMagic).size(), 12u + 467u);
}

TEST_F(ChannelFileTest, DamagedFilesAreRejectedWhole) {
  const std::vector<TChannelRecord> two = {Named("A"), Named("B")};
  const std::string good = FileBytes(kChannelFileMagic, 2, two, kChannelFileEndMagic);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"end magic 2136", FileBytes(kChannelFileMagic, 2, two, 2136)},
      {"one record short", FileBytes(kChannelFileMagic, 3, two, kChannelFileEndMagic)},
      {"one record too many", FileBytes(kChannelFileMagic, 1, two, kChannelFileEndMagic)},
      {"count beyond the file", FileBytes(kChannelFileMagic, 0x7FFFFFFF, two, kChannelFileEndMagic)},
      {"ends inside a record", good.substr(0, good.size() - 100)},
      {"ends inside the end magic", good.substr(0, good.size() - 2)},
      {"other magic", FileBytes(2168, 2, two, kChannelFileEndMagic)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    for (const bool deleteBad : {true, false}) {
      testsupport::WriteFile(path, c.bytes);
      db->AddChannel(Named("old"), false, false);
      EXPECT_FALSE(db->LoadFromFile(path, false, deleteBad)) << c.name;
      EXPECT_EQ(db->Count(), 0) << c.name;
      EXPECT_EQ(fs::exists(path), !deleteBad) << c.name;
    }
  }
  EXPECT_FALSE(db->LoadFromFile(env.Root() + "/missing.chl", false, true));
}

TEST_F(ChannelFileTest, CountBeyondTheBytesIsRefusedBeforeReading) {
  const std::string bytes = FileBytes(kChannelFileMagic, 2, {Named("A")}, kChannelFileEndMagic);
  std::vector<TChannelRecord> records;
  std::optional<int32_t> count;
  const auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(ReadChannelFile(span, records, count), TChannelFileResult::Truncated);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(count, 2);
}

TEST_F(ChannelFileTest, EmptyFileListGivesPositionOne) {
  db->SetCurrent(7);
  testsupport::WriteFile(path, FileBytes(kChannelFileMagic, 0, {}, kChannelFileEndMagic));
  EXPECT_TRUE(db->LoadFromFile(path, false, true));
  EXPECT_EQ(db->Count(), 0);
  EXPECT_EQ(db->CurrentAll(), 1);

  // A missing favourites file leaves the positions of all channels alone.
  db->SetCurrent(4);
  EXPECT_FALSE(db->LoadFromFile(env.Root() + "/TDVBSF.Chl", true, true));
  EXPECT_EQ(db->CurrentAll(), 4);
}

TEST_F(ChannelFileTest, LoadingSortsByNameIgnoringCase) {
  testsupport::WriteFile(path, FileBytes(kChannelFileMagic, 3, {Named("zdf"), Named("Arte"), Named("bbc")},
                                         kChannelFileEndMagic));
  ASSERT_TRUE(db->LoadFromFile(path, false, true));
  EXPECT_EQ(db->Channels()[0].Name, "Arte");
  EXPECT_EQ(db->Channels()[1].Name, "bbc");
  EXPECT_EQ(db->Channels()[2].Name, "zdf");
}

TEST_F(ChannelFileTest, SatelliteFilterWritesOnlyThatSatellite) {
  db->AddChannel(Named("A", 130), false, false);
  db->AddChannel(Named("B", 192), false, false);
  db->AddChannel(Named("C", 130), false, false);
  ASSERT_TRUE(db->SaveToFile(path, "130", false));
  auto loaded = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(loaded->LoadFromFile(path, false, true));
  ASSERT_EQ(loaded->Count(), 2);
  EXPECT_EQ(loaded->Channels()[1].Name, "C");

  ASSERT_TRUE(db->SaveToFile(path, "235", false));
  EXPECT_EQ(testsupport::ReadFile(path), FileBytes(kChannelFileMagic, 0, {}, kChannelFileEndMagic));
}

TEST_F(ChannelFileTest, OverlongTextsAreCutSoTheFileStaysReadable) {
  db->AddChannel(Named(std::string(600, 'N')), false, false);
  ASSERT_TRUE(db->SaveToFile(path, "", false));
  auto loaded = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(loaded->LoadFromFile(path, false, true));
  EXPECT_EQ(loaded->Channels()[0].Name, std::string(512, 'N'));
}

// Makes every write beyond a few bytes fail, as a full disk would (also for root).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(ChannelFileTest, FailedSaveKeepsThePreviousFile) {
  db->AddChannel(Named("A"), false, false);
  ASSERT_TRUE(db->SaveToFile(path, "", false));
  const std::string before = testsupport::ReadFile(path);
  int failures = 0;
  db->OnSaveFailed = [&] { ++failures; };
  db->AddChannel(Named("B"), false, false);
  {
    const TFileSizeLimit full(64);
    EXPECT_FALSE(db->SaveToFile(path, "", false));
  }
  EXPECT_EQ(testsupport::ReadFile(path), before);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(db->Count(), 2);
}

TEST_F(ChannelFileTest, FailedSaveWithoutAFileRestoresTheBackup) {
  testsupport::WriteFile(env.Root() + "/TDVBS.bak", "backup");
  db->AddChannel(Named("A"), false, false);
  {
    const TFileSizeLimit full(64);
    EXPECT_FALSE(db->SaveToFile(path, "", false));
  }
  EXPECT_EQ(testsupport::ReadFile(path), "backup");
}
