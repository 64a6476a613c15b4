#include <gtest/gtest.h>

#include "TsLoopPlayer.h"
#include "TsTestPackets.h"

using namespace platform::tuners;
using namespace tunertest;

namespace {

struct TChunk {
  int64_t due;
  std::vector<uint8_t> bytes;
};

std::vector<TChunk> Take(TTsLoopPlayer& player, int n) {
  std::vector<TChunk> chunks;
  for (int i = 0; i < n; ++i) {
    TChunk c;
    c.due = player.NextChunk(c.bytes);
    chunks.push_back(std::move(c));
  }
  return chunks;
}

}  // namespace

TEST(TsLoopPlayer, PacesByPcrAndContinuesTheClockAcrossTheLoop) {
  // PCR packets at 0, 40 and 80 ms on PID 100, each followed by a data packet on PID 200.
  TTsLoopPlayer player(PacedStream(100, 200, 3));
  ASSERT_EQ(player.PacketCount(), 6u);
  EXPECT_EQ(player.LoopMicroseconds(), 120'000);  // last PCR plus one average interval

  const auto chunks = Take(player, 6);
  // A chunk runs up to and including the next PCR packet and is due at that PCR.
  EXPECT_EQ(chunks[0].due, 0);
  EXPECT_EQ(chunks[0].bytes.size(), 188u);
  EXPECT_EQ(chunks[1].due, 40'000);
  EXPECT_EQ(chunks[1].bytes.size(), 2 * 188u);
  EXPECT_EQ(chunks[2].due, 80'000);
  EXPECT_EQ(chunks[3].due, 120'000);  // the tail after the last PCR
  EXPECT_EQ(chunks[3].bytes.size(), 188u);
  // Second pass: the clock goes on.
  EXPECT_EQ(chunks[4].due, 120'000);
  EXPECT_EQ(chunks[5].due, 160'000);
}

// The tuner keeps the player of the locked transponder and rewinds it at the next lock.
TEST(TsLoopPlayer, RewoundPlayerPlaysAsANewOne) {
  const std::vector<uint8_t> stream = PacedStream(100, 200, 3);
  TTsLoopPlayer fresh(stream), rewound(stream);
  Take(rewound, 5);  // into the second pass: the clock went on, the wrap was marked
  rewound.Rewind();
  const auto expected = Take(fresh, 6);
  const auto chunks = Take(rewound, 6);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(chunks[i].due, expected[i].due) << "chunk " << i;
    EXPECT_EQ(chunks[i].bytes, expected[i].bytes) << "chunk " << i;
  }
}

TEST(TsLoopPlayer, MarksTheFirstPacketsAfterTheWrapAsDiscontinuous) {
  std::vector<uint8_t> file;
  Append(file, Packet(100, 0, 0));                   // PCR
  Append(file, Packet(200, 0, -1, true));            // adaptation field, no PCR
  Append(file, Packet(300, 0));                      // payload only
  Append(file, Packet(200, 1, -1, true));
  Append(file, Packet(100, 1, 27'000 * 40));         // PCR
  TTsLoopPlayer player(file);

  std::vector<uint8_t> firstPass, secondPass, thirdPass;
  while (firstPass.size() < file.size()) player.NextChunk(firstPass);
  ASSERT_EQ(firstPass.size(), file.size());
  for (size_t i = 0; i < firstPass.size(); i += 188)
    if (firstPass[i + 3] & 0x20) EXPECT_EQ(firstPass[i + 5] & 0x80, 0) << "no discontinuity before the first wrap";

  while (secondPass.size() < file.size()) player.NextChunk(secondPass);
  ASSERT_EQ(secondPass.size(), file.size());
  EXPECT_NE(secondPass[0 * 188 + 5] & 0x80, 0) << "first PCR of PID 100";
  EXPECT_NE(secondPass[1 * 188 + 5] & 0x80, 0) << "first packet of PID 200 has an adaptation field";
  EXPECT_EQ(secondPass[2 * 188 + 3] & 0x20, 0) << "PID 300 has no adaptation field to flag";
  EXPECT_EQ(std::vector<uint8_t>(secondPass.begin() + 2 * 188, secondPass.begin() + 3 * 188),
            std::vector<uint8_t>(file.begin() + 2 * 188, file.begin() + 3 * 188))
      << "a packet without adaptation field is passed unchanged";
  EXPECT_EQ(secondPass[3 * 188 + 5] & 0x80, 0) << "only the first packet of PID 200";
  EXPECT_EQ(secondPass[4 * 188 + 5] & 0x80, 0) << "only the first PCR of PID 100";

  while (thirdPass.size() < file.size()) player.NextChunk(thirdPass);
  EXPECT_NE(thirdPass[5] & 0x80, 0) << "every wrap is announced";
}

TEST(TsLoopPlayer, SkipsGarbageAndPartialPackets) {
  std::vector<uint8_t> file = {0x00, 0x12, 0x34};
  Append(file, Packet(100, 0, 0));
  std::vector<uint8_t> broken = Packet(200, 0);
  broken[0] = 0x00;  // lost sync
  Append(file, broken);
  Append(file, Packet(100, 1, 27'000 * 40));
  file.insert(file.end(), 100, 0x47);  // partial packet at the end
  TTsLoopPlayer player(file);
  EXPECT_EQ(player.PacketCount(), 2u);
}

TEST(TsLoopPlayer, PacesWithoutPcrAtAFixedRateAndHandlesPcrWrap) {
  std::vector<uint8_t> noPcr;
  for (int i = 0; i < 120; ++i) Append(noPcr, Packet(200, static_cast<uint8_t>(i)));
  TTsLoopPlayer plain(noPcr);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(plain.NextChunk(bytes), 0);
  const int64_t second = plain.NextChunk(bytes);
  EXPECT_GT(second, 0);
  EXPECT_LT(second, 100'000);

  // PCR that wraps past 2^33 * 300 still advances by 40 ms.
  const int64_t modulus = (int64_t{1} << 33) * 300;
  std::vector<uint8_t> wrapping;
  Append(wrapping, Packet(100, 0, modulus - 27'000 * 20));
  Append(wrapping, Packet(100, 1, 27'000 * 20));
  TTsLoopPlayer player(wrapping);
  bytes.clear();
  player.NextChunk(bytes);
  EXPECT_EQ(player.NextChunk(bytes), 40'000);
}

TEST(TsLoopPlayer, EmptyFileGivesNothing) {
  TTsLoopPlayer player(std::vector<uint8_t>(100, 0));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(player.Empty());
  EXPECT_EQ(player.NextChunk(bytes), 0);
  EXPECT_TRUE(bytes.empty());
}
