/*
 * Tests for the channel file: a magic number, a record count, the records and an end magic, each
 * integer written as four bytes. The tests cover byte-exact round trips, the 467-byte size of a
 * record with empty texts, and the rejection of damaged files. They also cover the position after
 * loading an empty list, sorting on load, the satellite filter on save and the cutting of long
 * texts. Further tests check that a failed save keeps the previous file or restores the backup.
 * The last test pins every field's byte offset.
 */
#include "ChannelInfo.h"
#include "IsolatedEnvironment.h"
#include "StreamIO.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using testsupport::TIsolatedEnvironment;
namespace fs = std::filesystem;

namespace {

// A record in which every field, reserved ones included, holds its own value.
TChannelRecord DistinctRecord() {
  // Each numeric field takes the next counter value, so two fields read or written in each other's
  // place can never compare equal.
  TChannelRecord r;
  int32_t next = 1;
  r.Polarisation = next++;
  r.LowOscillator = next++;
  // One negative value checks that signed values survive the round trip.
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
  // The byte fields get distinct non-zero values, and the two reserved flags differ, for the same
  // reason.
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
  // Each audio track gets its own PID, kind and language, so a shifted track index shows up.
  for (size_t i = 0; i < r.Audio.size(); ++i) {
    r.Audio[i].Pid = next++;
    r.Audio[i].Kind = static_cast<uint8_t>(i + 7);
    r.Audio[i].LanguageCode = "l" + std::to_string(i);
  }
  for (int32_t& v : r.Reserved5) v = next++;
  r.SatelliteId = next++;
  return r;
}

// Assembles a file from its parts, so a test can give a wrong magic, a count that disagrees with
// the records or a wrong end magic.
std::string FileBytes(int32_t magic, int32_t count, const std::vector<TChannelRecord>& records, int32_t endMagic) {
  TStreamWriter w;
  WriteInt32(w, magic);
  WriteInt32(w, count);
  for (const auto& r : records) WriteChannelRecord(w, r);
  WriteInt32(w, endMagic);
  return std::string(w.View());
}

// A default record that differs from others only in name and satellite, enough for the sorting,
// filtering and damage tests.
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
  // Each test gets its own directory, so its files never meet another test's.
  std::string path = env.Root() + "/TDVBS.Chl";
  std::unique_ptr<TChannelInfo> db = std::make_unique<TChannelInfo>();
};

// Save, load and save again. Equal bytes show that no field, reserved ones included, is lost or
// changed on the way.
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

// A record with empty texts takes 467 bytes. A file holding one such record is 12 bytes longer: 4
// for the magic, 4 for the count and 4 for the end magic.
TEST_F(ChannelFileTest, RecordWithEmptyStringsTakes467Bytes) {
  TStreamWriter w;
  WriteChannelRecord(w, TChannelRecord{});
  EXPECT_EQ(w.Bytes().size(), 467u);
  EXPECT_EQ(FileBytes(kChannelFileMagic, 1, {TChannelRecord{}}, kChannelFileEndMagic).size(), 12u + 467u);
}

// A damaged file is rejected whole. An own file (keepAside) is renamed beside itself and
// announced, so the channels it may still hold are not lost; an empty one holds nothing
// and is deleted; a file the user picked stays where it is.
TEST_F(ChannelFileTest, DamagedFilesAreRejectedWholeAndKeptAside) {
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
  // The names passed to OnDamagedFileKept, compared after each load.
  std::vector<std::string> kept;
  db->OnDamagedFileKept = [&kept](const std::string& name) { kept.push_back(name); };
  for (const Case& c : cases) {
    for (const bool keepAside : {true, false}) {
      // A .damaged file left from an earlier case would make the content check below meaningless.
      fs::remove(path + ".damaged");
      kept.clear();
      testsupport::WriteFile(path, c.bytes);
      // A channel already in the list shows that a failed load still empties it.
      db->AddChannel(Named("old"), false, false);
      EXPECT_FALSE(db->LoadFromFile(path, false, keepAside)) << c.name;
      EXPECT_EQ(db->Count(), 0) << c.name;
      // With keepAside the file is always gone from its place, either renamed or, when empty,
      // deleted. Without keepAside it stays.
      EXPECT_EQ(fs::exists(path), !keepAside) << c.name;
      const bool keptAside = keepAside && !c.bytes.empty();
      EXPECT_EQ(kept, keptAside ? std::vector<std::string>{path + ".damaged"} : std::vector<std::string>{}) << c.name;
      EXPECT_EQ(keptAside ? testsupport::ReadFile(path + ".damaged") : "", keptAside ? c.bytes : "") << c.name;
    }
  }
  // A missing file fails too, with nothing renamed.
  EXPECT_FALSE(db->LoadFromFile(env.Root() + "/missing.chl", false, true));
}

// A count of 2 with one record's bytes is answered with Truncated and no records at all. The
// header count is still reported.
TEST_F(ChannelFileTest, CountBeyondTheBytesIsRefusedBeforeReading) {
  const std::string bytes = FileBytes(kChannelFileMagic, 2, {Named("A")}, kChannelFileEndMagic);
  std::vector<TChannelRecord> records;
  std::optional<int32_t> count;
  const auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(ReadChannelFile(span, records, count), TChannelFileResult::Truncated);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(count, 2);
}

// Loading a valid file with no channels sets the current position to 1, whatever it was before.
TEST_F(ChannelFileTest, EmptyFileListGivesPositionOne) {
  db->SetCurrent(7);
  testsupport::WriteFile(path, FileBytes(kChannelFileMagic, 0, {}, kChannelFileEndMagic));
  EXPECT_TRUE(db->LoadFromFile(path, false, true));
  EXPECT_EQ(db->Count(), 0);
  EXPECT_EQ(db->CurrentAll(), 1);

  // A missing favourites file leaves the positions of all channels alone.
  db->SetCurrent(4);
  // The true argument selects the favourites list. Its file is missing, so the load fails and the
  // position in the list of all channels stays 4.
  EXPECT_FALSE(db->LoadFromFile(env.Root() + "/TDVBSF.Chl", true, true));
  EXPECT_EQ(db->CurrentAll(), 4);
}

// Loading sorts the channels by name, whatever order the file holds them in.
TEST_F(ChannelFileTest, LoadingSortsByNameIgnoringCase) {
  testsupport::WriteFile(path, FileBytes(kChannelFileMagic, 3, {Named("zdf"), Named("Arte"), Named("bbc")},
                                         kChannelFileEndMagic));
  ASSERT_TRUE(db->LoadFromFile(path, false, true));
  EXPECT_EQ(db->Channels()[0].Name, "Arte");
  EXPECT_EQ(db->Channels()[1].Name, "bbc");
  EXPECT_EQ(db->Channels()[2].Name, "zdf");
}

// The filter string is matched against SatelliteId. Channels A and C, both on satellite 130, are
// written in their order, so C comes second.
TEST_F(ChannelFileTest, SatelliteFilterWritesOnlyThatSatellite) {
  db->AddChannel(Named("A", 130), false, false);
  db->AddChannel(Named("B", 192), false, false);
  db->AddChannel(Named("C", 130), false, false);
  ASSERT_TRUE(db->SaveToFile(path, "130", false));
  auto loaded = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(loaded->LoadFromFile(path, false, true));
  ASSERT_EQ(loaded->Count(), 2);
  EXPECT_EQ(loaded->Channels()[1].Name, "C");

  // A filter that matches no channel still writes a valid file with count 0.
  ASSERT_TRUE(db->SaveToFile(path, "235", false));
  EXPECT_EQ(testsupport::ReadFile(path), FileBytes(kChannelFileMagic, 0, {}, kChannelFileEndMagic));
}

// A 600-character name is written as its first 512 characters, so the saved length stays readable.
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
  // SIGXFSZ is ignored before the limit is lowered, so a write beyond the limit fails with an
  // error instead of ending the test process. The destructor restores the limit before the
  // handler, so the order holds in both directions.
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

// The 64-byte limit is below the 479 bytes of even a one-record file, so the save must fail. The
// file already on disk keeps its bytes, OnSaveFailed fires once and both channels stay in memory.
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

// With no channel file present, a failed save leaves the contents of TDVBS.bak at the channel
// file's path.
TEST_F(ChannelFileTest, FailedSaveWithoutAFileRestoresTheBackup) {
  testsupport::WriteFile(env.Root() + "/TDVBS.bak", "backup");
  db->AddChannel(Named("A"), false, false);
  {
    const TFileSizeLimit full(64);
    EXPECT_FALSE(db->SaveToFile(path, "", false));
  }
  EXPECT_EQ(testsupport::ReadFile(path), "backup");
}

// The record's layout pinned by bytes built here, one field at a time: every other byte is
// zero, so a field read from or written to another field's place shows at once.
TEST(ChannelRecordLayout, EachFieldSitsAtItsOffset) {
  struct TField {
    const char* name;
    size_t offset;
    // An int32 is written little-endian, so 0x11223344 appears as 0x44 0x33 0x22 0x11. A true
    // Bool32 is 1 in its first byte, followed by three zeros.
    char kind;  // 'i' int32 0x11223344, 'b' Bool32 true, 'y' byte 1
    std::function<void(TChannelRecord&)> set;
  };
  constexpr int32_t v = 0x11223344;
  // With empty texts each text costs only its four-byte length. Each audio track then takes 9
  // bytes: a 4-byte PID, a 1-byte kind and a 4-byte language length. Track 1 therefore starts at
  // 111 + 9 = 120 and track 31 at 111 + 31 × 9 = 390. The 16 Reserved5 values start at 399, so
  // [15] is at 459, SatelliteId at 463 and the record ends at 467.
  const std::vector<TField> fields = {
      {"Polarisation", 0, 'i', [](TChannelRecord& r) { r.Polarisation = v; }},
      {"LowOscillator", 4, 'i', [](TChannelRecord& r) { r.LowOscillator = v; }},
      {"HighOscillator", 8, 'i', [](TChannelRecord& r) { r.HighOscillator = v; }},
      {"SwitchFrequency", 12, 'i', [](TChannelRecord& r) { r.SwitchFrequency = v; }},
      {"Reserved1", 16, 'i', [](TChannelRecord& r) { r.Reserved1 = v; }},
      {"SymbolRate", 20, 'i', [](TChannelRecord& r) { r.SymbolRate = v; }},
      {"Reserved2[0]", 24, 'i', [](TChannelRecord& r) { r.Reserved2[0] = v; }},
      {"Reserved2[2]", 32, 'i', [](TChannelRecord& r) { r.Reserved2[2] = v; }},
      {"Frequency", 36, 'i', [](TChannelRecord& r) { r.Frequency = v; }},
      {"PmtPid", 40, 'i', [](TChannelRecord& r) { r.PmtPid = v; }},
      {"Reserved3", 44, 'i', [](TChannelRecord& r) { r.Reserved3 = v; }},
      {"AudioPid", 48, 'i', [](TChannelRecord& r) { r.AudioPid = v; }},
      {"VideoPid", 52, 'i', [](TChannelRecord& r) { r.VideoPid = v; }},
      {"ReservedFlag", 56, 'b', [](TChannelRecord& r) { r.ReservedFlag = true; }},
      // 60: the name's length, 64: the provider's length (empty here).
      {"ServiceId", 68, 'i', [](TChannelRecord& r) { r.ServiceId = v; }},
      {"ReservedByte1", 72, 'y', [](TChannelRecord& r) { r.ReservedByte1 = 1; }},
      {"ReservedFlags[0]", 73, 'b', [](TChannelRecord& r) { r.ReservedFlags[0] = true; }},
      {"ReservedFlags[1]", 77, 'b', [](TChannelRecord& r) { r.ReservedFlags[1] = true; }},
      {"Scrambled", 81, 'b', [](TChannelRecord& r) { r.Scrambled = true; }},
      {"ReservedByte2", 85, 'y', [](TChannelRecord& r) { r.ReservedByte2 = 1; }},
      {"ServiceType", 86, 'y', [](TChannelRecord& r) { r.ServiceType = 1; }},
      {"AudioCount", 87, 'i', [](TChannelRecord& r) { r.AudioCount = v; }},
      {"CurrentAudio", 91, 'i', [](TChannelRecord& r) { r.CurrentAudio = v; }},
      {"Reserved4", 95, 'i', [](TChannelRecord& r) { r.Reserved4 = v; }},
      {"TeletextPid", 99, 'i', [](TChannelRecord& r) { r.TeletextPid = v; }},
      {"SubtitlePid", 103, 'i', [](TChannelRecord& r) { r.SubtitlePid = v; }},
      {"Ac3Pid", 107, 'i', [](TChannelRecord& r) { r.Ac3Pid = v; }},
      {"Audio[0].Pid", 111, 'i', [](TChannelRecord& r) { r.Audio[0].Pid = v; }},
      {"Audio[0].Kind", 115, 'y', [](TChannelRecord& r) { r.Audio[0].Kind = 1; }},
      {"Audio[1].Pid", 120, 'i', [](TChannelRecord& r) { r.Audio[1].Pid = v; }},
      {"Audio[31].Pid", 390, 'i', [](TChannelRecord& r) { r.Audio[31].Pid = v; }},
      {"Audio[31].Kind", 394, 'y', [](TChannelRecord& r) { r.Audio[31].Kind = 1; }},
      {"Reserved5[0]", 399, 'i', [](TChannelRecord& r) { r.Reserved5[0] = v; }},
      {"Reserved5[15]", 459, 'i', [](TChannelRecord& r) { r.Reserved5[15] = v; }},
      {"SatelliteId", 463, 'i', [](TChannelRecord& r) { r.SatelliteId = v; }},
  };
  // For each field, bytes that are zero except at that field's offset must read as a record with
  // only that field set, and writing that record must give the same bytes back.
  for (const TField& f : fields) {
    std::vector<uint8_t> bytes(467, 0);
    if (f.kind == 'i') {
      bytes[f.offset] = 0x44, bytes[f.offset + 1] = 0x33, bytes[f.offset + 2] = 0x22, bytes[f.offset + 3] = 0x11;
    } else {
      bytes[f.offset] = 1;
    }
    TChannelRecord expected;
    f.set(expected);
    TStreamReader reader(bytes);
    EXPECT_EQ(ReadChannelRecord(reader), expected) << f.name << " read from " << f.offset;
    TStreamWriter writer;
    WriteChannelRecord(writer, expected);
    EXPECT_EQ(writer.Bytes(), bytes) << f.name << " written at " << f.offset;
  }

  // The texts: the name's length at 60 and its characters, then the provider's; every
  // later field moves by their lengths (the first track's language at 123).
  std::vector<uint8_t> bytes(467 + 5 + 2 + 3, 0);
  // The name length 5 is at 60 and "Alpha" fills 64 to 68. The provider length therefore moves
  // from 64 to 69, and "Pr" starts at 73. Every later field moves by the 7 text bytes, so the
  // first track's language length goes from 116 to 123, with "deu" at 127.
  bytes[60] = 5;
  std::memcpy(&bytes[64], "Alpha", 5);
  bytes[69] = 2;
  std::memcpy(&bytes[73], "Pr", 2);
  bytes[123] = 3;
  std::memcpy(&bytes[127], "deu", 3);
  TChannelRecord texts;
  texts.Name = "Alpha";
  texts.Provider = "Pr";
  texts.Audio[0].LanguageCode = "deu";
  TStreamReader reader(bytes);
  EXPECT_EQ(ReadChannelRecord(reader), texts);
  TStreamWriter writer;
  WriteChannelRecord(writer, texts);
  EXPECT_EQ(writer.Bytes(), bytes);
}
