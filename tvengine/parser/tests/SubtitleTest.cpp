// Subtitle display sets composed into the 144002-byte band page.
#include <algorithm>

#include "ParserFixture.h"
#include "SubtitleDecoder.h"

namespace {

using B = TStreamBuilder;
// The only PID the fixture registers for subtitles and sends on. Send also adds one packet on PID
// 0x101, which carries no subtitle data.
constexpr uint16_t kPid = 0x106;
// These values serve both as the pixel codes Line writes and as the entry numbers of the colour
// table in DisplaySet. Code 0 is left as the background.
constexpr uint8_t kWhite = 1, kBlack = 2;  // entries of the colour table below

// A text line: white glyph blocks with a black outline on a transparent background.
std::vector<std::vector<uint8_t>> Line(uint16_t width, uint16_t height) {
  // Every pixel starts as 0, so the gaps between glyphs stay background.
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width, 0));
  for (uint16_t y = 0; y < height; ++y)
    for (uint16_t x = 0; x < width; ++x) {
      // Glyphs repeat every 20 columns. Columns 0 to 11 of each period are glyph and 12 to 19 are
      // gap. Columns 0 and 11 and the first and last rows form the outline. For example, x=5, y=10
      // is white, x=11 is black and x=15 is background.
      const bool edge = y == 0 || y == height - 1 || x % 20 == 0 || x % 20 == 11;
      const bool glyph = x % 20 <= 11;
      if (glyph) rows[y][x] = edge ? kBlack : kWhite;
    }
  return rows;
}

// One display set: a region per line at the given heights, each with its own object.
TBytes DisplaySet(const std::vector<uint16_t>& tops, uint16_t lineHeight, int32_t bits, uint8_t state = 2,
                  uint16_t left = 100) {
  // Region i goes at (left, tops[i]) on the page. It is 400 wide and lineHeight tall, and holds
  // object i at offset (10, 0). With left=100, object column 0 lands on page column 110, so page
  // column 111 is x=1.
  std::vector<B::TSegment> segments;
  std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> placed;
  for (size_t i = 0; i < tops.size(); ++i) placed.emplace_back(static_cast<uint8_t>(i), left, tops[i]);
  segments.push_back(B::PageComposition(0, state, placed));
  for (size_t i = 0; i < tops.size(); ++i)
    segments.push_back(B::RegionComposition(static_cast<uint8_t>(i), 400, lineHeight, bits == 2 ? 1 : 3, 0, 0,
                                            {{static_cast<uint16_t>(i), 10, 0}}));
  // All regions share colour table 0, which defines only the two entries Line uses.
  segments.push_back(B::ClutDefinition(0, {{kWhite, 235, 128, 128, 0}, {kBlack, 16, 128, 128, 0}}));
  for (size_t i = 0; i < tops.size(); ++i)
    segments.push_back(B::ObjectData(static_cast<uint16_t>(i), Line(300, lineHeight), bits));
  segments.push_back(B::EndOfDisplaySet());
  return B::SubtitlePes(1, segments);
}

// Collects a copy of every page the parser delivers, in order. Send feeds one PES as transport
// packets.
struct TSubtitles {
  TTransportStreamParser parser;
  TStreamBuilder stream;
  std::vector<std::vector<uint8_t>> pages;

  TSubtitles() {
    // The callback must be registered before StartSubtitles; a fresh parser refuses to start
    // without it.
    EXPECT_TRUE(parser.SetSubtitleCallback(
        [this](std::span<const uint8_t, kSubtitlePageSize> page) { pages.emplace_back(page.begin(), page.end()); },
        11778, kPid));
    EXPECT_TRUE(parser.StartSubtitles());
  }
  void Send(const TBytes& pes) {
    // Clearing first means each Send feeds only this PES and never repeats an earlier one.
    stream.Clear();
    stream.AddPes(kPid, pes);
    stream.AddFiller(0x101, 1);
    parser.Receive(stream.Bytes());
  }
};

// The two bytes after the five bands hold the index of the last band in use, low byte first. Bytes
// {1, 0} give band 1.
uint16_t LastBand(const std::vector<uint8_t>& page) { return static_cast<uint16_t>(page[144000] | (page[144001] << 8)); }

// Each band is 40 rows of 720 columns, 28800 bytes, and five bands fill bytes 0 to 143999. Band 1,
// row 20, column 115 is byte 28800 + 14400 + 115 = 43315.
uint8_t Pixel(const std::vector<uint8_t>& page, size_t band, size_t row, size_t column) {
  return page[band * 28800 + row * 720 + column];
}

// The page holds codes of its own, not the colour table's entry numbers, so text and outline
// pixels are checked by range only.
bool IsText(uint8_t code) { return code >= 243 && code <= 248; }
bool IsOutline(uint8_t code) { return code >= 250; }

// Tops 460 and 500 are 40 rows apart, and each 30-row line gets its own band, so the last band is
// 1.
TEST(ParserSubtitles, TwoLinesFillTwoBands) {
  TSubtitles s;
  s.Send(DisplaySet({460, 500}, 30, 2));
  ASSERT_EQ(s.pages.size(), 1u);
  const auto& page = s.pages[0];
  EXPECT_EQ(page.size(), 144002u);
  EXPECT_EQ(LastBand(page), 1);
  // Each 30-row line is centred in its 40-row band: rows 5 to 34.
  EXPECT_TRUE(IsOutline(Pixel(page, 0, 5, 111)));     // top edge of the first glyph
  EXPECT_TRUE(IsText(Pixel(page, 0, 10, 115)));       // inside it
  EXPECT_EQ(Pixel(page, 0, 10, 125), 0);              // between glyphs
  EXPECT_EQ(Pixel(page, 0, 4, 115), 0);               // above the line
  EXPECT_EQ(Pixel(page, 0, 10, 105), 0);              // the region's background
  EXPECT_TRUE(IsText(Pixel(page, 1, 20, 115)));
  // Bands 2 to 4 must stay entirely background.
  EXPECT_TRUE(std::all_of(page.begin() + 2 * 28800, page.begin() + 144000, [](uint8_t c) { return c == 0; }));
}

// Six lines would need six bands, but the page has five, so the last band is 4 and it still shows
// text.
TEST(ParserSubtitles, SixLinesAreClampedToTheFifthBand) {
  TSubtitles s;
  s.Send(DisplaySet({300, 340, 380, 420, 460, 500}, 30, 2));
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_EQ(LastBand(s.pages[0]), 4);
  EXPECT_TRUE(IsText(Pixel(s.pages[0], 4, 10, 115)));
}

// A single 100-row line spans three bands.
TEST(ParserSubtitles, TallLineTakesSeveralBands) {
  TSubtitles s;
  s.Send(DisplaySet({400}, 100, 8));
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_EQ(LastBand(s.pages[0]), 2);  // 40 + 40 + 20 rows
  EXPECT_TRUE(IsText(Pixel(s.pages[0], 2, 15, 115)));
}

// The two sets differ in both pixel coding and region depth argument, yet must give byte-identical
// pages.
TEST(ParserSubtitles, TwoAndEightBitStringsDrawTheSamePicture) {
  TSubtitles two, eight;
  two.Send(DisplaySet({460}, 30, 2));
  eight.Send(DisplaySet({460}, 30, 8));
  ASSERT_EQ(two.pages.size(), 1u);
  ASSERT_EQ(eight.pages.size(), 1u);
  EXPECT_EQ(two.pages[0], eight.pages[0]);
}

// A composition with no regions delivers no page. A set with state 0 still delivers one. After
// StopSubtitles nothing is delivered. A fresh parser refuses to start without a callback and
// rejects PID 0.
TEST(ParserSubtitles, EmptySetsAndStoppedOutputDeliverNothing) {
  TSubtitles s;
  s.Send(B::SubtitlePes(1, {B::PageComposition(0, 2, {}), B::EndOfDisplaySet()}));
  EXPECT_TRUE(s.pages.empty());
  s.Send(DisplaySet({460}, 30, 2, 0));
  EXPECT_EQ(s.pages.size(), 1u);
  s.parser.StopSubtitles();
  s.Send(DisplaySet({460}, 30, 2));
  EXPECT_EQ(s.pages.size(), 1u);

  TTransportStreamParser parser;
  EXPECT_FALSE(parser.StartSubtitles());
  EXPECT_FALSE(parser.SetSubtitleCallback([](auto) {}, 11778, 0));
}

// The decoder is driven directly, without the transport stream parser.
TEST(ParserSubtitles, RegionsAndObjectsOutsideTheDisplayAreClipped) {
  std::vector<std::vector<uint8_t>> pages;
  TSubtitleDecoder decoder([&](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) {
    pages.emplace_back(page.begin(), page.end());
  });
  decoder.DecodePes(B::SubtitlePes(
      1, {B::PageComposition(0, 2, {{0, 700, 560}}), B::RegionComposition(0, 100, 50, 1, 0, 0, {{0, 0, 0}}),
          B::ObjectData(0, Line(300, 30), 2), B::EndOfDisplaySet()}));
  ASSERT_EQ(pages.size(), 1u);
  // The region starts at row 560, so it fits in one band.
  EXPECT_EQ(LastBand(pages[0]), 0);
  // Only the region's visible corner (columns 700-719, rows 560-575) could show.
  for (size_t row = 0; row < 40; ++row)
    for (size_t column = 0; column < 700; ++column) ASSERT_EQ(Pixel(pages[0], 0, row, column), 0);
}

TEST(ParserSubtitles, HighDefinitionDisplayIsScaledTo720Columns) {
  std::vector<std::vector<uint8_t>> pages;
  TSubtitleDecoder decoder([&](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) {
    pages.emplace_back(page.begin(), page.end());
  });
  TBytes display = {0x00, 0x07, 0x7F, 0x04, 0x37};  // 1920 x 1080
  // The display segment precedes the page composition in the same set.
  decoder.DecodePes(B::SubtitlePes(
      1, {{0x14, display}, B::PageComposition(0, 2, {{0, 1600, 900}}), B::RegionComposition(0, 200, 60, 1, 0, 0, {{0, 0, 0}}),
          B::ObjectData(0, Line(200, 60), 2), B::EndOfDisplaySet()}));
  ASSERT_EQ(pages.size(), 1u);
  // Columns 1600-1799 of 1920 become 600-674 of 720.
  size_t first = 720, last = 0;
  for (size_t column = 0; column < 720; ++column)
    for (size_t row = 0; row < 40; ++row)
      if (Pixel(pages[0], 0, row, column) != 0) first = std::min(first, column), last = std::max(last, column);
  EXPECT_EQ(first, 600u);
  EXPECT_LE(last, 675u);
  EXPECT_GE(last, 665u);
}

// Each set of a stream is composed as if it were the first: nothing of an earlier set,
// whatever its display size or number of lines, shows through.
TEST(ParserSubtitles, EachSetComposesAsIfItWereTheFirst) {
  const TBytes hdDisplay = {0x00, 0x07, 0x7F, 0x04, 0x37};  // 1920 x 1080
  const TBytes hd = B::SubtitlePes(
      1, {{0x14, hdDisplay}, B::PageComposition(0, 2, {{0, 1600, 900}}), B::RegionComposition(0, 200, 60, 1, 0, 0, {{0, 0, 0}}),
          B::ObjectData(0, Line(200, 60), 2), B::EndOfDisplaySet()});
  const TBytes sets[] = {DisplaySet({300, 340, 380, 420, 460, 500}, 30, 2), DisplaySet({460}, 30, 2, 2, 300), hd,
                         DisplaySet({400}, 100, 8), DisplaySet({420}, 30, 8, 2, 250), DisplaySet({460, 500}, 30, 2)};
  std::vector<std::vector<uint8_t>> pages;
  TSubtitleDecoder decoder([&](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) {
    pages.emplace_back(page.begin(), page.end());
  });
  for (size_t i = 0; i < std::size(sets); ++i) {
    SCOPED_TRACE(i);
    decoder.DecodePes(sets[i]);
    std::vector<std::vector<uint8_t>> alone;
    TSubtitleDecoder fresh([&](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) {
      alone.emplace_back(page.begin(), page.end());
    });
    fresh.DecodePes(sets[i]);
    // Exactly one page per set keeps pages.back() aligned with set i.
    ASSERT_EQ(pages.size(), i + 1);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(pages.back() == alone[0]);
  }
}

}  // namespace
