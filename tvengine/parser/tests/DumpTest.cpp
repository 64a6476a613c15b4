// The transport-stream dump: whole packets, starting with the association and map tables.
#include <filesystem>

#include "ParserFixture.h"

namespace {

uint16_t PidOf(const std::string& file, size_t packet) {
  return static_cast<uint16_t>(((file[packet * 188 + 1] & 0x1F) << 8) | static_cast<uint8_t>(file[packet * 188 + 2]));
}
uint8_t CounterOf(const std::string& file, size_t packet) { return file[packet * 188 + 3] & 0x0F; }

std::string ReadFile(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

TEST(ParserDump, StartsWithTheCurrentTablesAndHoldsWholePackets) {
  TTempFolder folder;
  const std::string path = folder.Path() + "capture.ts";
  TTransportStreamParser parser;
  TStreamBuilder b;
  transponder::AddTables(b);
  const TBytes& tables = b.Bytes();
  parser.Receive(std::span(tables).first(tables.size() - 100));  // stop inside a packet

  int32_t result = -1;
  ASSERT_TRUE(parser.StartDump(path, result));
  EXPECT_EQ(result, 0);
  parser.Receive(std::span(tables).subspan(tables.size() - 100));
  b.Clear();
  b.AddSection(0, transponder::Pat());
  b.AddFiller(0x101, 5);
  parser.Receive(b.Bytes());
  EXPECT_TRUE(parser.StopDump());

  const std::string file = ReadFile(path);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.size() % 188, 0u);
  for (size_t p = 0; p < file.size() / 188; ++p) ASSERT_EQ(file[p * 188], 0x47) << p;
  EXPECT_EQ(PidOf(file, 0), 0);
  EXPECT_NE(file[1] & 0x40, 0) << "the association table starts in the first packet";
  const uint16_t expectedMaps[] = {0x100, 0x200, 0x300, 0x400, 0x500};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(PidOf(file, 1 + i), expectedMaps[i]);
  // The packet that was half received when the dump started is written whole.
  EXPECT_EQ(PidOf(file, 6), 0x101);
  // The written tables continue the stream's counters: the next PAT follows on.
  size_t nextPat = 7;
  while (PidOf(file, nextPat) != 0) ++nextPat;
  EXPECT_EQ(CounterOf(file, nextPat), (CounterOf(file, 0) + 1) & 0x0F);

  // The file reads back as a stream with the same services.
  TTransportStreamParser reader;
  reader.Receive(TBytes(file.begin(), file.end()));
  EXPECT_EQ(ServiceTableEntry::Get16(reader.SnapshotServiceTable(), ServiceTableEntry::kProgramNumber), 101);
  EXPECT_EQ(reader.Statistics().ContinuityErrors, 0u);
}

TEST(ParserDump, WithoutTablesYetTheFileStartsAtTheNextAssociationTable) {
  TTempFolder folder;
  const std::string path = folder.Path() + "capture.ts";
  TTransportStreamParser parser;
  int32_t result = -1;
  ASSERT_TRUE(parser.StartDump(path, result));
  TStreamBuilder b;
  b.AddFiller(0x101, 4);
  transponder::AddTables(b);
  parser.Receive(b.Bytes());
  parser.StopDump();
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.size() % 188, 0u);
  ASSERT_GT(file.size(), 0u);
  EXPECT_EQ(PidOf(file, 0), 0);
  EXPECT_EQ(file.size() / 188, b.PacketCount() - 4);
}

TEST(ParserDump, PausedPacketsAreLeftOut) {
  TTempFolder folder;
  const std::string path = folder.Path() + "capture.ts";
  TTransportStreamParser parser;
  EXPECT_FALSE(parser.PauseDump(1)) << "no dump running";
  TStreamBuilder b;
  transponder::AddTables(b);
  parser.Receive(b.Bytes());
  int32_t result = -1;
  ASSERT_TRUE(parser.StartDump(path, result));
  const size_t header = 6;
  b.Clear();
  b.AddFiller(0x101, 3);
  parser.Receive(b.Bytes());
  EXPECT_TRUE(parser.PauseDump(1));
  parser.Receive(b.Bytes());
  EXPECT_TRUE(parser.PauseDump(0));
  parser.Receive(b.Bytes());
  parser.Stop();  // stopping the graph closes the file too
  EXPECT_EQ(ReadFile(path).size(), (header + 6) * 188);
}

// The packets of one buffer reach the file together: the file must not depend on how the
// stream was cut, nor lose or reorder packets across a lost sync.
TEST(ParserDump, TheFileDoesNotDependOnTheChunking) {
  TStreamBuilder b;
  b.AddFiller(0x101, 4);
  transponder::AddTables(b);
  b.AddFiller(0x102, 30);
  TBytes stream = b.Bytes();
  stream.insert(stream.end(), {0x12, 0x34, 0x47, 0x00});  // garbage: the sync is lost and found again
  b.Clear();
  b.AddFiller(0x103, 30);
  stream.insert(stream.end(), b.Bytes().begin(), b.Bytes().end());

  TTempFolder folder;
  std::string expected;
  for (const size_t chunk : {stream.size(), size_t{1}, size_t{100}, size_t{188}, size_t{189}, size_t{1000}}) {
    SCOPED_TRACE(chunk);
    const std::string path = folder.Path() + std::to_string(chunk) + ".ts";
    TTransportStreamParser parser;
    int32_t result = -1;
    ASSERT_TRUE(parser.StartDump(path, result));
    for (size_t pos = 0; pos < stream.size(); pos += chunk)
      parser.Receive(std::span(stream).subspan(pos, std::min(chunk, stream.size() - pos)));
    parser.StopDump();
    const std::string file = ReadFile(path);
    if (expected.empty()) {
      expected = file;
      EXPECT_EQ(file.size() / 188, b.PacketCount() + (stream.size() - b.Bytes().size() - 4) / 188 - 4);
      EXPECT_EQ(PidOf(file, file.size() / 188 - 1), 0x103);
    }
    EXPECT_EQ(file, expected);
  }
}

// A receiver may stop, pause or move the dump from a callback in the middle of a buffer:
// the file ends with the packet that raised the callback.
TEST(ParserDump, ControlFromACallbackTakesEffectAtThatPacket) {
  enum class TAction { Stop, Pause, MoveToAnotherFile };
  for (const TAction action : {TAction::Stop, TAction::Pause, TAction::MoveToAnotherFile}) {
    SCOPED_TRACE(static_cast<int>(action));
    TTempFolder folder;
    const std::string first = folder.Path() + "first.ts", second = folder.Path() + "second.ts";
    TStreamBuilder b;
    b.AddFiller(0x101, 4);
    transponder::AddTables(b);
    b.AddFiller(0x102, 20);
    TTransportStreamParser parser;
    int32_t result = -1;
    ASSERT_TRUE(parser.StartDump(first, result));
    uint64_t packetsAtHook = 0;
    const uint8_t* table = nullptr;
    parser.GetServiceTable(
        [&] {
          packetsAtHook = parser.Statistics().Packets;
          if (action == TAction::Stop) {
            EXPECT_TRUE(parser.StopDump());
          } else if (action == TAction::Pause) {
            EXPECT_TRUE(parser.PauseDump(1));
          } else {
            EXPECT_TRUE(parser.StartDump(second, result));
          }
        },
        table);
    parser.Receive(b.Bytes());
    ASSERT_GT(packetsAtHook, 0u);
    parser.Stop();
    EXPECT_EQ(ReadFile(first).size(), (packetsAtHook - 4) * 188) << "the file starts at the association table";
    if (action == TAction::MoveToAnotherFile) {
      EXPECT_EQ(ReadFile(second).size(), (6 + b.PacketCount() - packetsAtHook) * 188) << "tables, then the rest";
    }
  }
}

TEST(ParserDump, UnwritablePathFails) {
  TTransportStreamParser parser;
  int32_t result = 0;
  EXPECT_FALSE(parser.StartDump("/nonexistent-folder/capture.ts", result));
  EXPECT_NE(result, 0);
  EXPECT_FALSE(parser.StartDump("", result));
}

}  // namespace
