// Packets to sections: sync, chunking, pointer fields, continuity and CRC checks.
#include <random>

#include "Crc32.h"
#include "ParserFixture.h"
#include "PsiTables.h"
#include "SectionAssembler.h"

namespace {

using E = ServiceTableEntry;

uint16_t FirstProgram(const TTransportStreamParser& parser) {
  return E::Get16(parser.SnapshotServiceTable(), E::kProgramNumber);
}

// Two filler packets behind what the parser was given (the builder keeps its continuity
// counters), then the first program of its service table.
uint16_t FirstProgramAfterFiller(TTransportStreamParser& parser, TStreamBuilder& b) {
  b.Clear();
  b.AddFiller(0x101, 2);
  parser.Receive(b.Bytes());
  return FirstProgram(parser);
}

TEST(ParserCrc32, WholeSectionChecksToZero) {
  const TBytes pat = TStreamBuilder::Pat(1, 0, {{1, 0x100}});
  EXPECT_EQ(MpegCrc32(pat), 0u);
  const uint8_t known[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(MpegCrc32(known), 0x0376E6E7u);  // CRC-32/MPEG-2 check value
}

// Many bytes are taken at a time: every length and start must give what the definition
// gives bit by bit.
TEST(ParserCrc32, AgreesWithTheBitwiseDefinitionForEveryLengthAndStart) {
  const auto bitwise = [](std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
      crc ^= uint32_t{b} << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
  };
  std::vector<uint8_t> data(80);
  uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (size_t start = 0; start < 8; ++start)
    for (size_t length = 0; start + length <= data.size(); ++length) {
      const std::span<const uint8_t> part(data.data() + start, length);
      ASSERT_EQ(MpegCrc32(part), bitwise(part)) << start << " " << length;
    }
}

struct TCollector {
  std::vector<TBytes> sections;
  void operator()(std::span<const uint8_t> s) { sections.emplace_back(s.begin(), s.end()); }
};

TEST(ParserSectionAssembler, SectionsAcrossPacketsAndSeveralInOnePacket) {
  TSectionAssembler a;
  TCollector out;
  const TBytes s1 = TStreamBuilder::Pat(1, 0, {{1, 0x100}});
  const TBytes s2 = TStreamBuilder::Pat(2, 0, {{2, 0x200}});
  // Pointer 0, two whole sections, stuffing.
  TBytes p = {0x00};
  p.insert(p.end(), s1.begin(), s1.end());
  p.insert(p.end(), s2.begin(), s2.end());
  p.resize(184, 0xFF);
  a.Feed(p, true, out);
  ASSERT_EQ(out.sections.size(), 2u);
  EXPECT_EQ(out.sections[1], s2);

  // A long section split over three payloads, the next one starting behind the pointer.
  std::vector<std::pair<uint16_t, uint16_t>> programs;
  for (uint16_t i = 1; i <= 100; ++i) programs.push_back({i, static_cast<uint16_t>(0x100 + i)});
  const TBytes big = TStreamBuilder::Pat(3, 0, programs);  // 412 bytes
  TBytes first = {0x00};
  first.insert(first.end(), big.begin(), big.begin() + 183);
  TBytes second(big.begin() + 183, big.begin() + 367);
  TBytes third = {static_cast<uint8_t>(big.size() - 367)};
  third.insert(third.end(), big.begin() + 367, big.end());
  third.insert(third.end(), s1.begin(), s1.end());
  out.sections.clear();
  a.Feed(first, true, out);
  a.Feed(second, false, out);
  EXPECT_TRUE(out.sections.empty());
  a.Feed(third, true, out);
  ASSERT_EQ(out.sections.size(), 2u);
  EXPECT_EQ(out.sections[0], big);
  EXPECT_EQ(out.sections[1], s1);
}

TEST(ParserSectionAssembler, DropsWhatDoesNotCheck) {
  TSectionAssembler a;
  TCollector out;
  TBytes bad = TStreamBuilder::Pat(1, 0, {{1, 0x100}});
  bad[9] ^= 0x01;  // one bit of a programme number
  TBytes p = {0x00};
  p.insert(p.end(), bad.begin(), bad.end());
  a.Feed(p, true, out);
  EXPECT_TRUE(out.sections.empty());
  EXPECT_EQ(a.CrcErrors(), 1u);

  const struct {
    const char* what;
    TBytes payload;
  } malformed[] = {
      {"pointer past the payload", {0xB7, 0x00, 0xB0}},
      {"length past the limit", {0x00, 0x00, 0xBF, 0xFF, 0x00}},
      {"empty payload", {}},
  };
  for (const auto& m : malformed) {
    a.Feed(m.payload, true, out);
    a.Feed(TBytes(184, 0x00), false, out);
    EXPECT_TRUE(out.sections.empty()) << m.what;
  }
}

TEST(ParserPackets, AnyChunkingGivesTheSameTable) {
  TStreamBuilder b;
  transponder::AddTables(b);
  const TBytes& stream = b.Bytes();
  std::mt19937 random(7);
  for (const size_t maxChunk : {size_t{1}, size_t{7}, size_t{187}, size_t{189}, size_t{1000}}) {
    TTransportStreamParser parser;
    int32_t raised = 0;
    const uint8_t* table = nullptr;
    parser.GetServiceTable([&] { ++raised; }, table);
    size_t pos = 0;
    while (pos < stream.size()) {
      const size_t n = std::min(stream.size() - pos, 1 + random() % maxChunk);
      parser.Receive(std::span(stream).subspan(pos, n));
      pos += n;
    }
    EXPECT_EQ(raised, 1) << maxChunk;
    EXPECT_EQ(FirstProgram(parser), 101) << maxChunk;
    EXPECT_EQ(parser.Statistics().SyncLosses, 0u) << maxChunk;
  }
}

TEST(ParserPackets, ResynchronisesAfterGarbage) {
  TStreamBuilder b;
  const uint8_t junk[] = {0x47, 0x12, 0x47, 0x00, 0x99, 0x47};
  b.AddRaw(junk);
  b.AddFiller(0x101, 2);
  b.AddRaw(junk);  // a hole inside the stream
  b.AddFiller(0x101, 1);
  transponder::AddTables(b);
  TTransportStreamParser parser;
  parser.Receive(b.Bytes());
  EXPECT_EQ(FirstProgram(parser), 101);
  EXPECT_EQ(parser.Statistics().SyncLosses, 1u);
}

TEST(ParserPackets, ContinuityGapDropsTheBrokenSection) {
  using B = TStreamBuilder;
  std::vector<std::pair<uint16_t, uint16_t>> programs;
  for (uint16_t i = 1; i <= 100; ++i) programs.push_back({i, static_cast<uint16_t>(0x100 + i)});
  TStreamBuilder b;
  b.AddSection(0, B::Pat(3, 0, programs));  // three packets
  TBytes stream = b.Bytes();
  stream.erase(stream.begin() + 188, stream.begin() + 376);  // lose the middle one
  TTransportStreamParser parser;
  parser.Receive(stream);
  EXPECT_EQ(FirstProgramAfterFiller(parser, b), 0);
  EXPECT_EQ(parser.Statistics().ContinuityErrors, 1u);

  // A repeated packet is passed over; the next complete table is taken.
  b.Clear();
  b.AddSection(0, B::Pat(3, 0, {{9, 0x900}}));
  TBytes twice = b.Bytes();
  twice.insert(twice.end(), b.Bytes().begin(), b.Bytes().end());
  parser.Receive(twice);
  EXPECT_EQ(FirstProgramAfterFiller(parser, b), 9);
  EXPECT_EQ(parser.Statistics().ContinuityErrors, 1u);
}

TEST(ParserPackets, CorruptedCrcIsRejected) {
  TBytes pat = transponder::Pat();
  pat[10] ^= 0x20;
  TStreamBuilder b;
  b.AddSection(0, pat);
  b.AddFiller(0x101, 2);
  TTransportStreamParser parser;
  parser.Receive(b.Bytes());
  EXPECT_EQ(FirstProgram(parser), 0);
  EXPECT_EQ(parser.Statistics().CrcErrors, 1u);
}

TEST(ParserPackets, PacketsFlaggedAsDamagedAreNotRead) {
  TStreamBuilder b;
  b.AddSection(0, transponder::Pat());
  TBytes stream = b.Bytes();
  stream[1] |= 0x80;  // transport error indicator
  TTransportStreamParser parser;
  parser.Receive(stream);
  EXPECT_EQ(FirstProgramAfterFiller(parser, b), 0);
}

TEST(ParserPsiTables, MalformedSectionsAreDroppedWhole) {
  using B = TStreamBuilder;
  // A descriptor loop that claims more than the section holds.
  TBytes body = {0xE1, 0x01, 0xF0, 0x10, 0x0A, 0x04};
  EXPECT_FALSE(ParsePmt(B::LongSection(0x02, 1, 0, 0, 0, body)));
  // A service whose descriptor length runs past its loop.
  TBytes sdt = {0x00, 0x01, 0xFF, 0x00, 0x01, 0xFC, 0x80, 0x03, 0x48, 0x05, 0x01};
  EXPECT_FALSE(ParseSdt(B::LongSection(0x42, 1, 0, 0, 0, sdt)));
  // A service descriptor whose name length runs past the descriptor.
  const TBytes descriptor = {0x48, 0x04, 0x01, 0x00, 0x09, 'A'};
  TBytes sdt2 = {0x00, 0x01, 0xFF, 0x00, 0x01, 0xFC, 0x80, static_cast<uint8_t>(descriptor.size())};
  sdt2.insert(sdt2.end(), descriptor.begin(), descriptor.end());
  EXPECT_FALSE(ParseSdt(B::LongSection(0x42, 1, 0, 0, 0, sdt2)));
  // An association table with half an entry, and a section number above the last.
  EXPECT_FALSE(ParsePat(B::LongSection(0x00, 1, 0, 0, 0, TBytes{0x00, 0x01})));
  EXPECT_FALSE(ParsePat(B::LongSection(0x00, 1, 0, 2, 1, TBytes{})));
  // An event cut short.
  TBytes eit = {0, 1, 0, 1, 0, 0x4E, 0x00, 0x01, 0xEF};
  EXPECT_FALSE(ParseEit(B::LongSection(0x4E, 1, 0, 0, 0, eit)));
}

}  // namespace
