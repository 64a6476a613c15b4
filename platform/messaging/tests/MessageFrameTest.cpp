/*
 * Checks that EncodeFrame and DecodeFrame agree on every field and on the little-endian header,
 * and that damaged or short input is refused. Also checks that TFrameReader cuts a stream into
 * frames however it is chunked, fails for good on bad input or a flood, and still takes a burst of
 * whole frames larger than its limit.
 */
#include "MessageFrame.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(MessageFrame, RoundTripKeepsEveryFieldWithItsWidth) {
  // Edge values (all bits set, INT32_MIN, INT32_MAX, -1) show that no field is narrowed or changes
  // sign on the way through.
  const TMessageFrame frames[] = {
      {TFrameKind::Post, 0, 30424, 3000, 0},
      {TFrameKind::Send, 0xFFFFFFFF, 0xC123, -1, INT32_MIN},
      {TFrameKind::Reply, 7, 10426, INT32_MAX, 26214700},
  };
  for (const auto& frame : frames) {
    const auto bytes = EncodeFrame(frame);
    EXPECT_EQ(DecodeFrame(bytes), frame);
  }
  // Little-endian on the wire: magic, length 24, kind.
  const auto bytes = EncodeFrame({TFrameKind::Send, 1, 0x01020304, 0, 0});
  // Bytes 8-11 hold the second field, 1, and bytes 12-15 hold 0x01020304 written low byte first.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16)),
            (std::vector<uint8_t>{0x54, 0x56, 0x57, 0x4D, 24, 0, 2, 0, 1, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(MessageFrame, DamagedHeadersAreRefused) {
  struct TCase {
    const char* name;
    size_t offset;
    uint8_t value;
  };
  // Each case overwrites one header byte with a value the decoder must reject: length 25, a
  // nonzero high length byte, kind 0 or 4, or a nonzero high kind byte.
  const TCase cases[] = {{"magic", 0, 0}, {"length", 4, 25}, {"length high byte", 5, 1},
                         {"kind 0", 6, 0}, {"kind 4", 6, 4},   {"kind high byte", 7, 1}};
  for (const auto& c : cases) {
    auto bytes = EncodeFrame({TFrameKind::Post, 0, 1, 2, 3});
    bytes[c.offset] = c.value;
    EXPECT_FALSE(DecodeFrame(bytes)) << c.name;
  }
  const auto bytes = EncodeFrame({TFrameKind::Post, 0, 1, 2, 3});
  EXPECT_FALSE(DecodeFrame(std::span<const uint8_t>(bytes).first(kFrameSize - 1)));
}

TEST(FrameReader, CutsAStreamIntoFramesWhateverTheChunks) {
  std::vector<uint8_t> stream;
  for (int32_t i = 0; i < 5; ++i) {
    const auto bytes = EncodeFrame({TFrameKind::Post, 0, 100, i, -i});
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  // A chunk of 1, 7, 24, 50 or the whole stream splits frames at different boundaries; nothing may
  // stay buffered afterwards.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{24}, size_t{50}, stream.size()}) {
    TFrameReader reader;
    std::vector<int32_t> seen;
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
      ASSERT_TRUE(reader.Append(std::span<const uint8_t>(stream).subspan(pos, std::min(chunk, stream.size() - pos))));
      while (const auto frame = reader.Next()) seen.push_back(frame->WParam);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4})) << "chunk " << chunk;
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(FrameReader, StaysFailedAfterAMalformedFrameOrAFlood) {
  TFrameReader reader;
  auto bad = EncodeFrame({TFrameKind::Post, 0, 1, 2, 3});
  bad[0] ^= 0xFF;
  const auto good = EncodeFrame({TFrameKind::Post, 0, 1, 2, 3});
  // The good frame after the bad one must never come out. Once failed, the reader refuses both
  // further appends and reads.
  ASSERT_TRUE(reader.Append(bad));
  ASSERT_TRUE(reader.Append(good));
  EXPECT_FALSE(reader.Next());
  EXPECT_TRUE(reader.Failed());
  EXPECT_FALSE(reader.Append(good));
  EXPECT_FALSE(reader.Next());

  TFrameReader flooded;
  const std::vector<uint8_t> partial(TFrameReader::kMaxBuffered, 0);
  // Ten pending bytes plus kMaxBuffered more push the buffered total past the limit.
  EXPECT_TRUE(flooded.Append(std::span<const uint8_t>(partial).first(10)));
  EXPECT_FALSE(flooded.Append(partial));
  EXPECT_TRUE(flooded.Failed());
}

}  // namespace

namespace {
TEST(FrameReader, TakesABurstOfWholeFramesBeyondTheLimitInOneAppend) {
  // One more frame than fits in 100 KiB, plus five stray bytes. Only those five stay buffered, so
  // the limit bounds what is pending, not the size of one append.
  constexpr int32_t kFrames = 100 * 1024 / kFrameSize + 1;
  std::vector<uint8_t> stream;
  for (int32_t i = 0; i < kFrames; ++i) {
    const auto bytes = EncodeFrame({TFrameKind::Post, 0, 100, i, 0});
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  stream.resize(stream.size() + 5);  // and the start of one more
  TFrameReader reader;
  ASSERT_TRUE(reader.Append(stream));
  EXPECT_EQ(reader.Buffered(), 5u);
  int32_t seen = 0;
  while (const auto frame = reader.Next()) EXPECT_EQ(frame->WParam, seen++);
  EXPECT_EQ(seen, kFrames);
  EXPECT_FALSE(reader.Failed());

  // Frames before a malformed one are still given out, then the reader fails.
  TFrameReader mixed;
  auto bad = EncodeFrame({TFrameKind::Post, 0, 1, 2, 3});
  // Kind 9 makes the third frame malformed; the two good frames before it are still handed out.
  bad[6] = 9;
  std::vector<uint8_t> bytes(stream.begin(), stream.begin() + 2 * kFrameSize);
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  ASSERT_TRUE(mixed.Append(bytes));
  EXPECT_TRUE(mixed.Next());
  EXPECT_TRUE(mixed.Next());
  EXPECT_FALSE(mixed.Next());
  EXPECT_TRUE(mixed.Failed());
}
}  // namespace
