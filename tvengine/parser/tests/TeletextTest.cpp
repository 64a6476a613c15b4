// Teletext pages as files: names, size, content, when a page is finished.
#include <sys/stat.h>

#include <filesystem>

#include "ParserFixture.h"
#include "TeletextDecoder.h"

namespace {

using B = TStreamBuilder;
namespace fs = std::filesystem;

// With kFrequency this decides the folder name in TTeletext: frequency 11778 padded to six digits,
// and PID 0x105 = 261 in decimal, padded to four.
constexpr uint16_t kPid = 0x105;
constexpr int32_t kFrequency = 11778;

// The parser is rooted at a temporary data folder. The constructor sets the service before
// starting output, the order the parser requires.
struct TTeletext {
  TTempFolder data;
  TTransportStreamParser parser{data.Path()};
  TStreamBuilder stream;
  std::string folder = data.Path() + "Teletext/011778_0261/";

  TTeletext() {
    EXPECT_TRUE(parser.SetTeletextService(kFrequency, kPid));
    EXPECT_TRUE(parser.StartTeletextOutput());
  }
  void Send(const std::vector<TBytes>& packets) {
    stream.Clear();
    stream.AddPes(kPid, B::TeletextPes(packets));
    stream.AddFiller(0x101, 1);
    parser.Receive(stream.Bytes());
  }
  std::string Read(const std::string& name) {
    std::string bytes;
    platform::ReadWholeFile(folder + name, bytes);
    return bytes;
  }
};

// A page file is 12 header bytes plus 24 rows of 40 cells: 12 + 960 = 972. The first two bytes are
// the page number, low byte first. Row 1 is the header, so packet row n lands in file row n + 1,
// at offset 12 + n × 40.
TEST(ParserTeletext, PageLandsInItsFolderAsA972ByteFile) {
  TTeletext t;
  EXPECT_TRUE(fs::is_directory(t.folder));
  t.Send({B::TeletextHeader(1, 0, 0, 0, "Tavelo  100  Mon 13 Dec 20:15:00"), B::TeletextRow(1, 1, "Headlines"),
          B::TeletextRow(1, 23, "Index 200")});
  EXPECT_FALSE(fs::exists(t.folder + "100_000.dtx")) << "a page is finished by the next header";
  // This header for page 101 of the same magazine is what finishes page 100.
  t.Send({B::TeletextHeader(1, 0, 1, 0, "Tavelo  101")});

  const std::string page = t.Read("100_000.dtx");
  ASSERT_EQ(page.size(), 972u);
  EXPECT_EQ(static_cast<uint8_t>(page[0]) | (static_cast<uint8_t>(page[1]) << 8), 100);
  const auto cell = [&](int32_t row, int32_t column) { return page[12 + (row - 1) * 40 + (column - 1)] & 0x7F; };
  // The header text lands from column 9 on, and columns 1 to 8 are spaces.
  for (int32_t c = 1; c <= 8; ++c) EXPECT_EQ(cell(1, c), ' ');
  EXPECT_EQ(cell(1, 9), 'T');
  EXPECT_EQ(page.substr(12 + 40 + 0, 1)[0] & 0x7F, 'H');
  EXPECT_EQ(cell(2, 5), 'l');
  EXPECT_EQ(cell(3, 1), ' ') << "rows not sent are spaces";
  EXPECT_EQ(cell(24, 7), '2');
  EXPECT_EQ(static_cast<uint8_t>(page[12 + 40]), B::OddParity('H')) << "bytes keep their parity bit";
  // Only finished files are in the folder: no temporary names left behind.
  size_t files = 0;
  // Counts every entry in the page folder.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(t.folder)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(ParserTeletext, RowsStayUntilThePageIsErased) {
  TTeletext t;
  // Reads the first 8 cells of file row r with the parity bit masked off. Row 2 is packet 1.
  const auto row = [&](int32_t r) {
    const std::string page = t.Read("100_000.dtx");
    std::string text;
    for (int32_t c = 0; c < 8; ++c) text += static_cast<char>(page.at(12 + (r - 1) * 40 + c) & 0x7F);
    return text;
  };
  struct TStep {
    bool erase;
    std::vector<std::pair<int32_t, std::string>> rows;  // packet number, text
    std::string row2, row3;                              // what the finished page shows
  };
  // An erase flag in the header clears rows that are not sent again. Without it, earlier rows
  // stay. In the last step only packet 2 arrives after an erase, so row 2 is blank and row 3 is
  // "Erased" padded with spaces.
  const TStep steps[] = {
      {true, {{1, "Old one"}, {2, "Old two"}}, "Old one ", "Old two "},
      {false, {{2, "New two"}}, "Old one ", "New two "},  // row 1 is not sent again: it stays
      {true, {{2, "Erased"}}, "        ", "Erased  "},
  };
  for (const auto& step : steps) {
    std::vector<TBytes> packets{B::TeletextHeader(1, 0, 0, 0, "Tavelo  100", false, step.erase)};
    for (const auto& [r, text] : step.rows) packets.push_back(B::TeletextRow(1, r, text));
    packets.push_back(B::TeletextHeader(1, 0, 1, 0, "Tavelo  101", false, true));  // ends page 100
    t.Send(packets);
    EXPECT_EQ(row(2), step.row2) << step.row3;
    EXPECT_EQ(row(3), step.row3);
  }
}

TEST(ParserTeletext, PageNumbersSubpagesAndMagazines) {
  TTeletext t;
  // Magazine 8 (address 0), subpage 3, a page with a hex digit (not written), parallel
  // magazines that finish independently.
  t.Send({B::TeletextHeader(0, 9, 9, 0x0003, "eight"), B::TeletextHeader(2, 0xF, 0xF, 0, "filler"),
          B::TeletextHeader(3, 1, 0, 0x0012, "three")});
  // Each magazine's page ends only at that magazine's next header: 899 ends here, and 310 ends at
  // 311.
  t.Send({B::TeletextHeader(0, 0, 0, 0, "next"), B::TeletextHeader(2, 0, 0, 0, "next"),
          B::TeletextHeader(3, 1, 1, 0x3F7F, "next")});
  EXPECT_EQ(t.Read("899_003.dtx").size(), 972u);
  EXPECT_EQ(t.Read("310_012.dtx").size(), 972u);
  EXPECT_FALSE(fs::exists(t.folder + "2FF_000.dtx"));
  // 311 carried subcode 0x3F7F and is finished by this magazine 3 header.
  t.Send({B::TeletextHeader(3, 2, 0, 0, "next")});
  EXPECT_EQ(t.Read("311_000.dtx").size(), 972u) << "a subcode that is not decimal is subpage 0";
}

TEST(ParserTeletext, SerialTransmissionFinishesOnAnyHeader) {
  TTeletext t;
  // In serial mode, the magazine 2 header finishes magazine 1's page. Packet row 5 lands at offset
  // 12 + 5 × 40.
  t.Send({B::TeletextHeader(1, 0, 0, 0, "one", true), B::TeletextRow(1, 5, "row five"),
          B::TeletextHeader(2, 0, 0, 0, "two", true)});
  const std::string page = t.Read("100_000.dtx");
  ASSERT_EQ(page.size(), 972u);
  EXPECT_EQ(page[12 + 5 * 40] & 0x7F, 'r');
}

TEST(ParserTeletext, FolderDeletedWhileRunningIsMadeAgain) {
  TTeletext t;
  // Removes the whole Teletext tree after output started; the next finished page makes the folder
  // again.
  fs::remove_all(t.data.Path() + "Teletext");
  t.Send({B::TeletextHeader(1, 0, 0, 0, "x"), B::TeletextHeader(1, 0, 1, 0, "y")});
  EXPECT_EQ(t.Read("100_000.dtx").size(), 972u);
}

// A carousel sends the same page again and again: its file is rewritten only when the page
// changed or the file is gone, and a reader finds the same bytes either way.
TEST(ParserTeletext, RepeatedPagesLeaveTheirFileAsItIs) {
  TTeletext t;
  // Returns 0 when the file is missing. A rewrite gives the file a new inode, while an unchanged
  // page keeps it.
  const auto inode = [&]() -> ino_t {
    struct stat st {};
    return ::stat((t.folder + "100_000.dtx").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  struct TStep {
    const char* row;
    bool deleteCache;  // the user deletes the page cache before this transmission
    bool restart;      // teletext output is stopped and started before it
    bool rewritten;
  };
  // A repeat is written again after the cache is deleted or output restarts, even with the same
  // content.
  const TStep steps[] = {
      {"First", false, false, true},  {"First", false, false, false}, {"Second", false, false, true},
      {"Second", true, false, true},  {"Second", false, false, false}, {"Second", false, true, true},
  };
  std::string expected;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const TStep& step = steps[i];
    SCOPED_TRACE(i);
    if (step.deleteCache) fs::remove_all(t.data.Path() + "Teletext");
    if (step.restart) {
      t.parser.StopTeletextOutput();
      ASSERT_TRUE(t.parser.StartTeletextOutput());
    }
    const ino_t before = inode();
    const auto statistics = t.parser.Statistics();
    t.Send({B::TeletextHeader(1, 0, 0, 0, "Tavelo  100", false, true), B::TeletextRow(1, 1, step.row),
            B::TeletextHeader(1, 0, 1, 0, "Tavelo  101", false, true)});
    const std::string page = t.Read("100_000.dtx");
    ASSERT_EQ(page.size(), 972u);
    EXPECT_EQ(page.substr(12 + 40, 8).front() & 0x7F, step.row[0]);
    // expected changes only on rewrites, so an unchanged step must match the bytes of the last
    // write.
    if (step.rewritten || expected.empty()) expected = page;
    EXPECT_EQ(page, expected) << "the reader sees the page as last sent";
    EXPECT_EQ(inode() != before, step.rewritten);
    const auto now = t.parser.Statistics();
    // Each step normally finishes two pages: 101 from the previous step at this step's first
    // header, then 100. The first step and the step after a restart have no pending 101, so only
    // one.
    EXPECT_EQ(now.TeletextPagesUnchanged - statistics.TeletextPagesUnchanged + now.TeletextPagesWritten -
                  statistics.TeletextPagesWritten,
              i == 0 || step.restart ? 1u : 2u)
        << "every finished page is counted once (page 101 ends at the next header, unless output restarted)";
  }
}

TEST(ParserTeletext, NothingIsWrittenAfterStopOrForOtherPids) {
  TTeletext t;
  // Output is stopped before anything is sent, so no page may appear.
  t.parser.StopTeletextOutput();
  t.Send({B::TeletextHeader(1, 0, 0, 0, "x"), B::TeletextHeader(1, 0, 1, 0, "y")});
  EXPECT_FALSE(fs::exists(t.folder + "100_000.dtx"));

  TTempFolder data;
  TTransportStreamParser parser(data.Path());
  EXPECT_FALSE(parser.StartTeletextOutput()) << "no service set";
  EXPECT_FALSE(parser.SetTeletextService(kFrequency, 0));
  // 0x2000 is one above the largest 13-bit PID, and 0 is refused too.
  EXPECT_FALSE(parser.SetTeletextService(kFrequency, 0x2000));
  TTransportStreamParser noFolder;
  EXPECT_TRUE(noFolder.SetTeletextService(kFrequency, kPid));
  // A service can be set without a data folder, but output cannot start.
  EXPECT_FALSE(noFolder.StartTeletextOutput()) << "no data folder";
}

TEST(ParserTeletext, HammingCorrectsOneBitAndRejectsTwo) {
  // Every 4-bit value must survive encoding, any single flipped bit must decode to it, and
  // flipping bits 0 and 1 together must give -1.
  for (uint8_t v = 0; v < 16; ++v) {
    const uint8_t code = B::Hamming84(v);
    EXPECT_EQ(TTeletextDecoder::DecodeHamming84(code), v);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(TTeletextDecoder::DecodeHamming84(code ^ (1 << bit)), v);
    EXPECT_EQ(TTeletextDecoder::DecodeHamming84(code ^ 0x03), -1);
  }
}

TEST(ParserTeletext, MalformedDataUnitsAreSkipped) {
  std::vector<std::tuple<int32_t, int32_t>> pages;
  // Only page 100 is finished in the intact PES, because page 101 waits for a following header.
  TTeletextDecoder decoder([&](int32_t page, int32_t subpage, const TTeletextDecoder::TPage&, bool) {
    pages.emplace_back(page, subpage);
  });
  TBytes pes = B::TeletextPes({B::TeletextHeader(1, 0, 0, 0, "x"), B::TeletextHeader(1, 0, 1, 0, "y")});
  TBytes shortUnit = pes;
  // A wrong length in the first unit makes both units unusable, so no page is finished.
  shortUnit[47] = 0x2B;  // the first unit's length
  decoder.DecodePes(shortUnit);
  EXPECT_TRUE(pages.empty());
  // Keeps 60 bytes and sets the PES length field to 60 − 6 = 54, so the PES is well formed but its
  // units are cut short.
  TBytes cut(pes.begin(), pes.begin() + 60);
  cut[4] = 0;
  cut[5] = 54;
  decoder.DecodePes(cut);
  EXPECT_TRUE(pages.empty());
  decoder.DecodePes(pes);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(std::get<0>(pages[0]), 100);
}

}  // namespace
