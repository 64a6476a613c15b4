/*
 * Tests the little-endian stream writer and reader, and the framed schedule record file built on
 * them. Primitives are checked against exact byte images. Strings are checked against a length
 * rule under which a bad length consumes only its prefix, and short input against EStreamError.
 * JobFileTest writes a sample record to an isolated path and checks its offsets and its round
 * trip, and that refused files are neither altered nor removed.
 */
#include "IsolatedEnvironment.h"
#include "ScheduleRecord.h"
#include "StreamIO.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using testsupport::TIsolatedEnvironment;

namespace {
// Builds a byte vector from int literals, so cases can list bytes such as 0xFF without casts.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}
}  // namespace

TEST(StreamIO, PrimitivesEncodeLittleEndian) {
  struct Case {
    const char* what;
    std::function<void(TStreamWriter&)> write;
    std::vector<uint8_t> bytes;
  };
  // Expected images: 4500 is 0x1194 stored low byte first, a bool is a full int32 0 or 1, and the
  // date-time is an IEEE double (1.5 has high bytes 0xF8 0x3F). A string is an int32 length
  // followed by raw bytes with no terminator.
  const Case cases[] = {
      {"int32 4500", [](auto& s) { WriteInt32(s, 4500); }, Bytes({0x94, 0x11, 0x00, 0x00})},
      {"int32 -1", [](auto& s) { WriteInt32(s, -1); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"byte", [](auto& s) { WriteByte(s, 0xAB); }, Bytes({0xAB})},
      {"bool true", [](auto& s) { WriteBool32(s, true); }, Bytes({1, 0, 0, 0})},
      {"bool false", [](auto& s) { WriteBool32(s, false); }, Bytes({0, 0, 0, 0})},
      {"date-time 1.5", [](auto& s) { WriteDateTime(s, 1.5); }, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"string", [](auto& s) { WriteString(s, "ab"); }, Bytes({2, 0, 0, 0, 'a', 'b'})},
      {"empty string", [](auto& s) { WriteString(s, ""); }, Bytes({0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    TStreamWriter w;
    c.write(w);
    EXPECT_EQ(w.Bytes(), c.bytes) << c.what;
  }
}

// Any non-zero int32 reads as true; the next four zero bytes read as false.
TEST(StreamIO, BoolReadsAnyNonZeroAsTrue) {
  const auto bytes = Bytes({7, 0, 0, 0, 0, 0, 0, 0});
  TStreamReader r(bytes);
  EXPECT_TRUE(ReadBool32(r));
  EXPECT_FALSE(ReadBool32(r));
}

TEST(StreamIO, StringLengthRule) {
  struct Case {
    int32_t length;
    bool readsText;
  };
  // Only lengths 1 to 512 read text. Lengths 0, negative and 513 give an empty string and leave
  // the reader just after the 4-byte length.
  for (const Case c : {Case{0, false}, Case{-1, false}, Case{1, true}, Case{512, true}, Case{513, false}}) {
    TStreamWriter w;
    WriteInt32(w, c.length);
    const std::string body(c.length > 0 ? c.length : 0, 'x');
    w.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    TStreamReader r(w.Bytes());
    EXPECT_EQ(ReadString(r), c.readsText ? body : "") << c.length;
    EXPECT_EQ(r.Position(), c.readsText ? 4u + body.size() : 4u) << c.length;
  }
}

TEST(StreamIO, LongStringIsReadAsTheFieldsThatFollow) {
  TStreamWriter w;
  // 600 exceeds the 512 limit, so ReadString returns an empty string without skipping the body.
  // The next int32 is then made of four 'A' bytes, 0x41414141.
  WriteString(w, std::string(600, 'A'));
  WriteInt32(w, 42);
  TStreamReader r(w.Bytes());
  EXPECT_EQ(ReadString(r), "");
  EXPECT_EQ(ReadInt32(r), 0x41414141);
}

TEST(StreamIO, ReadingPastTheEndFails) {
  // Three bytes cannot hold an int32, and a string claiming 5 bytes has only 2. Both throw rather
  // than return a partial value.
  const auto bytes = Bytes({1, 2, 3});
  TStreamReader r(bytes);
  EXPECT_THROW(ReadInt32(r), EStreamError);
  const auto str = Bytes({5, 0, 0, 0, 'a', 'b'});
  TStreamReader s(str);
  EXPECT_THROW(ReadString(s), EStreamError);
}

class JobFileTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  std::string file = env.Root() + "/Relay.rec";

  // Gives the fields distinct non-zero values, so a field read from the wrong offset shows up in
  // the comparisons.
  static TScheduleRecord Sample() {
    TScheduleRecord r;
    r.DeviceIndex = 1;
    r.StartTime = 46000.5;
    r.EndTime = 46000.75;
    r.Duration = 3600;
    r.CaptureSource = 8;
    r.Channel = 12;
    r.CaptureFormat = 1;
    r.Width = 640;
    r.Height = 480;
    r.Quality = 3;
    r.BitRate = 4000;
    r.FrameRateIndex = 3;
    r.AudioOption = 101;
    r.WeekdayMask = 62;
    r.Naming = 1;
    r.SetPath("/home/user/Videos/DVBS_20261214_201500");
    return r;
  }
};

TEST_F(JobFileTest, WritesTheFramedRecordAtItsOffsets) {
  const TScheduleRecord r = Sample();
  ASSERT_TRUE(WriteScheduleRecord(file, r));
  const std::string bytes = testsupport::ReadFile(file);
  // 336 bytes: a 4-byte magic (4500), the 328-byte record, and the same magic again at 332.
  ASSERT_EQ(bytes.size(), 336u);
  auto at32 = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  auto at64 = [&](size_t off) {
    double v;
    std::memcpy(&v, bytes.data() + off, 8);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x94\x11\x00\x00", 4));
  EXPECT_EQ(bytes.substr(332, 4), std::string("\x94\x11\x00\x00", 4));
  const size_t b = 4;  // the record starts after the leading magic
  EXPECT_EQ(at32(b + 0), 1);
  EXPECT_EQ(at64(b + 8), 46000.5);
  EXPECT_EQ(at64(b + 16), 46000.75);
  EXPECT_EQ(at32(b + 24), 3600);
  EXPECT_EQ(at32(b + 28), 8);
  EXPECT_EQ(at32(b + 32), 12);
  EXPECT_EQ(at32(b + 36), 1);
  EXPECT_EQ(at32(b + 52), 4000);
  EXPECT_EQ(at32(b + 60), 101);
  EXPECT_EQ(at32(b + 64), 62);
  EXPECT_EQ(bytes[b + 68], 1);
  // The path is NUL-terminated text from record offset 69. With the trailing magic at 332 that
  // leaves 259 bytes, room for 258 characters and the terminator.
  EXPECT_EQ(std::string(bytes.data() + b + 69), "/home/user/Videos/DVBS_20261214_201500");
  TScheduleRecord back;
  // Reading back gives a record equal to the sample, so every field survives the round trip.
  ASSERT_TRUE(ReadScheduleRecord(file, back));
  EXPECT_EQ(back, r);
}

TEST_F(JobFileTest, WrongTrailingMagicFailsButTheRecordIsRead) {
  ASSERT_TRUE(WriteScheduleRecord(file, Sample()));
  std::string bytes = testsupport::ReadFile(file);
  bytes[332] = static_cast<char>(0x95);  // 4501
  testsupport::WriteFile(file, bytes);
  TScheduleRecord back;
  // A bad trailing magic makes the read fail, yet the record has already been filled and the file
  // is not deleted.
  EXPECT_FALSE(ReadScheduleRecord(file, back));
  EXPECT_EQ(back, Sample());
  EXPECT_EQ(testsupport::ReadFile(file), bytes);  // left in place, unchanged
}

TEST_F(JobFileTest, RefusedFilesAreLeftAlone) {
  TScheduleRecord back;
  // A missing file fails without being created.
  EXPECT_FALSE(ReadScheduleRecord(file, back));
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(WriteScheduleRecord(file, Sample()));
  std::string bytes = testsupport::ReadFile(file);
  // The file cut inside the record, cut before the trailing magic, and given a wrong leading
  // magic: each is refused and kept byte for byte.
  for (const std::string& damaged : {bytes.substr(0, 200), bytes.substr(0, 332), std::string("\x95\x11\0\0", 4) + bytes.substr(4)}) {
    testsupport::WriteFile(file, damaged);
    EXPECT_FALSE(ReadScheduleRecord(file, back));
    EXPECT_EQ(testsupport::ReadFile(file), damaged);
  }
}

// A job file is read only as a small regular file: a FIFO in its place is not waited for
// and a large file is not read into memory.
TEST_F(JobFileTest, OnlySmallRegularFilesAreRead) {
  TScheduleRecord back;
  // ReadOfFifo places a FIFO at the path and gives up after 3000; an empty optional means the read
  // blocked waiting for a writer.
  const auto fifo = testsupport::ReadOfFifo(file, [&] { return ReadScheduleRecord(file, back); }, 3000);
  ASSERT_TRUE(fifo.has_value()) << "the read waited for a writer of the FIFO";
  EXPECT_FALSE(*fifo);
  std::filesystem::remove(file);

  ASSERT_TRUE(WriteScheduleRecord(file, Sample()));
  const std::string bytes = testsupport::ReadFile(file);
  // A file padded to exactly kJobFileMaxBytes is still read, so bytes after the frame are ignored.
  // One byte more, or a megabyte more, is refused.
  testsupport::WriteFile(file, bytes + std::string(kJobFileMaxBytes - bytes.size(), 'x'));
  EXPECT_TRUE(ReadScheduleRecord(file, back));
  EXPECT_EQ(back, Sample());
  testsupport::WriteFile(file, bytes + std::string(kJobFileMaxBytes - bytes.size() + 1, 'x'));
  EXPECT_FALSE(ReadScheduleRecord(file, back));
  testsupport::WriteFile(file, bytes + std::string(1 << 20, 'x'));
  EXPECT_FALSE(ReadScheduleRecord(file, back));
}

// A 400-character path is cut to 258 characters, and Path still ends in a terminator.
TEST(ScheduleRecord, PathIsCutTo258Characters) {
  TScheduleRecord r;
  r.SetPath(std::string(400, 'p'));
  EXPECT_EQ(r.PathText().size(), 258u);
  EXPECT_EQ(r.Path.back(), '\0');
}
