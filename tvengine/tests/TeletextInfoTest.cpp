// The teletext page reader and renderer: page files as the parser filter writes them,
// navigation over a folder of pages, the level-1 attributes on the cells and on the
// picture's pixels, the jump to a clicked page number and the deletion of the page folders.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <vector>

#include "EngineTestApplication.h"
#include "Folders.h"
#include "TeletextGlyphs.h"
#include "TeletextInfo.h"
#include "TeletextUtility.h"
#include "TransportStreamParser.h"

namespace {

namespace fs = std::filesystem;
using TPage = std::array<uint8_t, kTeletextPageFileSize>;

// Each folder is unique by process id and a counter, so parallel test processes and several
// folders in one test never collide. remove_all takes an error_code so the destructor cannot
// throw.
class TTempDir {
 public:
  TTempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / ("teletext_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TTempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  // The path ends in "/" because callers append file and folder names directly.
  std::string Path() const { return path_.string() + "/"; }

 private:
  fs::path path_;
};

// A page of spaces with the given rows (1-based; bytes below 32 are attributes).
TPage MakePage(const std::map<int, std::string>& rows) {
  // The header bytes stay zero. Row r starts at kTeletextHeaderSize + (r - 1) * 40, so row 2,
  // column 1 is at kTeletextHeaderSize + 40. Text past 40 characters is dropped.
  TPage page{};
  std::fill(page.begin() + kTeletextHeaderSize, page.end(), uint8_t{' '});
  for (const auto& [row, text] : rows)
    for (size_t i = 0; i < text.size() && i < 40; ++i)
      page[kTeletextHeaderSize + static_cast<size_t>(row - 1) * 40 + i] = static_cast<uint8_t>(text[i]);
  return page;
}

void WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so the file is closed and complete when the statement ends, before
  // any read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Cells are 10 x 12 pixels in the 400 x 288 picture. Column 4, row 2, offset (1, 1) is the pixel
// (31, 13). The alpha byte is masked off so only RGB is compared.
QRgb PixelOfCell(const QImage& page, int column, int row, int dx, int dy) {
  return page.pixel((column - 1) * 10 + dx, (row - 1) * 12 + dy) & 0xFFFFFF;
}
QRgb Rgb(TColor color) { return ToQRgb(color) & 0xFFFFFF; }

class TeletextInfoTest : public testing::Test {
 protected:
  static constexpr int32_t kFrequency = 10744, kPid = 261;
  void SetUp() override {
    // Every drawn page is appended to shown_, so shown_.back() is the latest picture. Wait is
    // replaced by a no-op so navigation never sleeps.
    EngineTestApplication();
    info_ = std::make_unique<TTeletextInfo>([this](const QImage& page) { shown_.push_back(page); }, data_.Path());
    info_->Wait = [](int32_t) {};
  }
  std::string Folder() const { return TTeletextInfo::PageFolderOf(data_.Path(), kFrequency, kPid); }
  void WritePage(int page, int subpage, const TPage& bytes = MakePage({{2, "page"}})) {
    WriteBytes(Folder() + TTeletextInfo::PageFileName(page, subpage), bytes);
  }
  void Build(const std::map<int, std::string>& rows) { info_->BuildPage(MakePage(rows)); }
  const TTeletextCell& Cell(int column, int row) const { return info_->Cell(column, row); }

  TTempDir data_;
  std::vector<QImage> shown_;
  std::unique_ptr<TTeletextInfo> info_;
};

TEST_F(TeletextInfoTest, OnlyFilesOfExactly972BytesAreRead) {
  WritePage(100, 0, MakePage({{2, "first"}}));
  info_->Start(kFrequency, kPid);
  ASSERT_TRUE(info_->HasPage());
  ASSERT_EQ(info_->TextLines[1].substr(0, 5), "first");
  const std::string kept = info_->LastPageFile;

  struct TCase { size_t size; bool loads; };
  // Only 972 bytes loads. Every other size, empty or a byte off included, must leave the earlier
  // page's text and LastPageFile untouched.
  for (const TCase c : {TCase{0, false}, {11, false}, {971, false}, {973, false}, {4000, false}, {972, true}}) {
    std::vector<uint8_t> bytes(c.size, ' ');
    if (c.size >= 17) std::copy_n("other", 5, bytes.begin() + 52);
    const std::string path = Folder() + "sized.dtx";
    WriteBytes(path, bytes);
    EXPECT_EQ(info_->LoadPageFile(path), c.loads) << c.size;
    EXPECT_EQ(info_->TextLines[1].substr(0, 5), c.loads ? "other" : "first") << c.size << ": the previous page stays";
    EXPECT_EQ(info_->LastPageFile, c.loads ? path : kept) << c.size;
  }
  // A missing file and a folder named like a page file both fail to load.
  EXPECT_FALSE(info_->LoadPageFile(Folder() + "missing.dtx"));
  fs::create_directories(Folder() + "folder.dtx");
  EXPECT_FALSE(info_->LoadPageFile(Folder() + "folder.dtx"));
}

TEST_F(TeletextInfoTest, PageAndSubpageNavigation) {
  // The folder holds five good pages, a damaged 103_000.dtx and notes.txt. PageFiles counts six,
  // so the damaged page's name is listed and only the .txt file is left out.
  for (auto [page, subpage] : std::vector<std::pair<int, int>>{{100, 0}, {100, 1}, {102, 0}, {105, 3}, {110, 255}})
    WritePage(page, subpage, MakePage({{2, std::to_string(page) + "/" + std::to_string(subpage)}}));
  WriteBytes(Folder() + "103_000.dtx", std::vector<uint8_t>(100, ' '));  // damaged: skipped
  WriteBytes(Folder() + "notes.txt", MakePage({}));                        // not a page file
  info_->Start(kFrequency, kPid);
  EXPECT_EQ(info_->PageFiles.size(), 6u);

  // "page/subpage" matches the text written on row 2, so each step checks both the position and
  // the page that was really loaded.
  auto at = [&] { return std::to_string(info_->Page) + "/" + std::to_string(info_->SubPage); };
  struct TStep { const char* what; std::function<void(TTeletextInfo&)> step; const char* expected; };
  // Subpage steps stop at the ends (0 and 255). NextPage passes over the damaged 103. GotoPage
  // ignores 1000, 99 and the missing 500. Home returns to 100/0.
  const std::vector<TStep> steps = {
      {"start", [](TTeletextInfo&) {}, "100/0"},
      {"next subpage", [](TTeletextInfo& t) { t.NextSubPage(); }, "100/1"},
      {"next subpage at the last", [](TTeletextInfo& t) { t.NextSubPage(); }, "100/1"},
      {"previous subpage", [](TTeletextInfo& t) { t.PreviousSubPage(); }, "100/0"},
      {"previous subpage at 0", [](TTeletextInfo& t) { t.PreviousSubPage(); }, "100/0"},
      {"next page skips a damaged page", [](TTeletextInfo& t) { t.NextPage(); t.NextPage(); }, "105/3"},
      {"previous page", [](TTeletextInfo& t) { t.PreviousPage(); }, "102/0"},
      {"previous page to 100", [](TTeletextInfo& t) { t.PreviousPage(); }, "100/0"},
      {"previous page from 100", [](TTeletextInfo& t) { t.PreviousPage(); }, "100/0"},
      {"go to a page", [](TTeletextInfo& t) { t.GotoPage(110); }, "110/255"},
      {"next subpage from 255", [](TTeletextInfo& t) { t.NextSubPage(); }, "110/255"},
      {"next page after the last", [](TTeletextInfo& t) { t.NextPage(); }, "110/255"},
      {"go to a page out of range", [](TTeletextInfo& t) { t.GotoPage(1000); t.GotoPage(99); }, "110/255"},
      {"go to a missing page", [](TTeletextInfo& t) { t.GotoPage(500); }, "110/255"},
      {"home", [](TTeletextInfo& t) { t.Home(); }, "100/0"},
  };
  for (const auto& s : steps) {
    s.step(*info_);
    EXPECT_EQ(at(), s.expected) << s.what;
    EXPECT_EQ(info_->TextLines[1].substr(0, std::string(s.expected).size()), s.expected) << s.what;
  }

  // Refresh reloads the page shown, and falls back to the page's first subpage when the
  // subpage went away.
  info_->NextSubPage();
  WritePage(100, 1, MakePage({{2, "updated"}}));
  info_->Refresh();
  EXPECT_EQ(info_->TextLines[1].substr(0, 7), "updated");
  fs::remove(Folder() + "100_001.dtx");
  info_->Refresh();
  EXPECT_EQ(at(), "100/0");
}

TEST_F(TeletextInfoTest, AttributesSetTheCells) {
  Build({{1, "HEADER12Title"},
         {3, std::string("\x11\x61\x62", 3)},
         {4, std::string("\x1d" "A", 2)},
         {5, std::string("\x00" "Hi", 3)},
         {6, std::string("\x04\x1d\x00\x1cX", 5)},
         {7, std::string("\x11\x7f\x1e\x12\x7f\x1f\x14 A", 9)},
         {8, std::string("\x0e\x0f\x1b", 3)},
         {9, std::string("\x08" "ab\x09" "c", 5)}});
  // Header row: columns 1 to 8 are shown as spaces.
  EXPECT_EQ(info_->TextLines[0].substr(0, 13), "        Title");
  // Mosaic red, then the mosaic glyphs 161 and 162 in red; the code's own cell is empty.
  EXPECT_EQ(Cell(1, 3).Glyph, 32);
  // In mosaic mode lower-case codes become mosaic glyphs: 0x61 becomes 161, and in row 7 0x7F
  // becomes 191.
  EXPECT_EQ(Cell(2, 3).Glyph, 161);
  EXPECT_EQ(Cell(3, 3).Glyph, 162);
  EXPECT_EQ(Cell(3, 3).CellForeground, kTeletextRed);
  // Column 1 is white on black whatever the code; new background makes black on white.
  EXPECT_EQ(Cell(1, 4).CellForeground, kTeletextWhite);
  EXPECT_EQ(Cell(1, 4).CellBackground, kTeletextBlack);
  EXPECT_EQ(Cell(2, 4).CellForeground, kTeletextBlack);
  EXPECT_EQ(Cell(2, 4).CellBackground, kTeletextWhite);
  // Alpha black on the black background gives its contrast colour cyan.
  EXPECT_EQ(Cell(2, 5).CellForeground, kTeletextCyan);
  // Black text meeting a black background code is drawn in yellow.
  EXPECT_EQ(Cell(3, 6).CellForeground, kTeletextBlack);
  EXPECT_EQ(Cell(3, 6).CellBackground, kTeletextBlue);
  EXPECT_EQ(Cell(5, 6).CellForeground, kTeletextYellow);
  EXPECT_EQ(Cell(5, 6).CellBackground, kTeletextBlack);
  // Hold repeats the last mosaic in the control codes' cells until release; capitals in
  // mosaic mode show mosaic glyphs.
  const std::vector<uint8_t> held = {32, 191, 191, 191, 191, 191, 128, 128, 129};
  // Row 7 runs mosaic red, 0x7F, hold, green, 0x7F, release, then a code, space and "A". The cells
  // of the hold, colour and release codes repeat the held glyph.
  for (int column = 1; column <= 9; ++column) EXPECT_EQ(Cell(column, 7).Glyph, held[size_t(column - 1)]) << column;
  EXPECT_EQ(Cell(4, 7).CellForeground, kTeletextRed) << "set-after: the code's cell keeps the old colour";
  EXPECT_EQ(Cell(5, 7).CellForeground, kTeletextGreen);
  // 14, 15 and 27 leave the cell empty: glyph 0, black on black.
  for (int column = 1; column <= 3; ++column) {
    EXPECT_EQ(Cell(column, 8).Glyph, 0);
    EXPECT_EQ(Cell(column, 8).CellForeground, kTeletextBlack);
  }
  // Flash from the cell after its code to steady's cell (exclusive).
  EXPECT_TRUE(info_->HasFlash);
  // Column 1 holds the flash code and column 4 the steady code. Only columns 2 and 3 flash.
  EXPECT_FALSE(Cell(1, 9).CellFlash);
  EXPECT_TRUE(Cell(2, 9).CellFlash);
  EXPECT_TRUE(Cell(3, 9).CellFlash);
  EXPECT_FALSE(Cell(4, 9).CellFlash);
  EXPECT_FALSE(Cell(5, 9).CellFlash);
}

TEST_F(TeletextInfoTest, ColoursAndMosaicsOnThePicture) {
  Build({{2, std::string("\x04\x1d\x11\x35\x20", 5)},   // red left half on blue, then blue
         {3, std::string("\x04\x1d\x17\x7f", 4)},       // white block on blue: near-white
         {4, std::string("\x07\x1d\x11\x7f", 4)},       // red block on white
         {5, std::string("\x11\x18\x7f\x0a\x7f", 5)},   // conceal and box change nothing
         {6, std::string("\x11\x1a\x7f\x19\x7f", 5)}}); // separated drawn as contiguous
  // 40 columns of 10 pixels and 24 rows of 12 give 400 x 288.
  const QImage& page = shown_.back();
  ASSERT_EQ(page.size(), QSize(400, 288));
  // In row 2, the left half of the mosaic in column 4 is red and its right side shows the blue
  // background. Column 5 is a space drawn in the background blue.
  EXPECT_EQ(PixelOfCell(page, 4, 2, 1, 1), Rgb(kTeletextRed));
  EXPECT_EQ(PixelOfCell(page, 4, 2, 8, 10), Rgb(kTeletextBlue));
  EXPECT_EQ(PixelOfCell(page, 5, 2, 4, 6), Rgb(kTeletextBlue));
  EXPECT_EQ(PixelOfCell(page, 4, 3, 5, 5), Rgb(kTeletextInkWhite));
  EXPECT_EQ(PixelOfCell(page, 4, 4, 5, 5), Rgb(kTeletextRed));
  EXPECT_EQ(PixelOfCell(page, 3, 5, 5, 5), Rgb(kTeletextRed));
  EXPECT_EQ(PixelOfCell(page, 5, 5, 5, 5), Rgb(kTeletextRed));
  // Separated and contiguous mosaics give identical pixels, so the separated mode has no visible
  // effect.
  EXPECT_EQ(PixelOfCell(page, 3, 6, 0, 0), PixelOfCell(page, 5, 6, 0, 0));
  // The bottom-right pixel of the last cell, (399, 287), is still the black background.
  EXPECT_EQ(PixelOfCell(page, 40, 24, 9, 11), Rgb(kTeletextBlack));
}

TEST_F(TeletextInfoTest, DoubleHeightSpansTwoRows) {
  Build({{2, std::string("\x0d\x11\x7f\x0c\x7f", 5)},
         {3, std::string("\x0d\x11\x7f", 3)},
         {23, std::string("\x04\x1dxy\x0d", 5)},
         {24, std::string("\x0d\x13\x7f", 3)}});
  const QImage& page = shown_.back();
  // Only the row that holds the code is marked. Row 3 is drawn by stretching row 2 over it, which
  // the pixel at dy 10 in row 3 shows.
  EXPECT_TRUE(Cell(3, 2).CellDoubleHeight);
  EXPECT_FALSE(Cell(3, 3).CellDoubleHeight) << "a cell below a double-height cell is normal";
  EXPECT_FALSE(Cell(5, 2).CellDoubleHeight) << "normal size ends it";
  EXPECT_EQ(PixelOfCell(page, 3, 2, 5, 2), Rgb(kTeletextRed));
  EXPECT_EQ(PixelOfCell(page, 3, 3, 5, 10), Rgb(kTeletextRed)) << "the glyph stretched over the next row";
  EXPECT_EQ(PixelOfCell(page, 5, 3, 5, 10), Rgb(kTeletextBlack));
  // The row below a double-height code takes the background of the cells above it.
  EXPECT_EQ(Cell(2, 24).CellBackground, kTeletextBlue);
  EXPECT_EQ(Cell(4, 24).CellBackground, kTeletextBlue);
  EXPECT_EQ(Cell(6, 24).CellBackground, kTeletextBlack);
  // Double height on the last row stays inside the picture.
  EXPECT_EQ(PixelOfCell(page, 3, 24, 5, 11), Rgb(kTeletextYellow));
}

TEST_F(TeletextInfoTest, FlashHidesTheFlashingCellsInOnePhase) {
  Build({{2, std::string("\x08\x11\x7f\x09\x7f", 5)}});
  ASSERT_TRUE(info_->HasFlash);
  struct TPhase { QRgb flashing; };
  // Each Flash call redraws once and switches phase. The first hides the flashing cell (black),
  // the second shows it red, and the third hides it again.
  for (const TPhase p : {TPhase{Rgb(kTeletextBlack)}, {Rgb(kTeletextRed)}, {Rgb(kTeletextBlack)}}) {
    const size_t before = shown_.size();
    info_->Flash();
    ASSERT_EQ(shown_.size(), before + 1);
    EXPECT_EQ(PixelOfCell(shown_.back(), 3, 2, 5, 5), p.flashing);
    EXPECT_EQ(PixelOfCell(shown_.back(), 5, 2, 5, 5), Rgb(kTeletextRed)) << "steady cells stay";
  }
  Build({{2, "no flash"}});
  const size_t before = shown_.size();
  info_->Flash();
  EXPECT_EQ(shown_.size(), before) << "a page without flash is not redrawn";
}

TEST_F(TeletextInfoTest, ClickingAThreeDigitNumberOpensThatPage) {
  for (int page : {100, 123, 130, 199, 456, 789}) WritePage(page, 0, MakePage({{2, "page " + std::to_string(page)}}));
  std::string row(40, ' ');
  row.replace(0, 3, "199");
  row.replace(9, 3, "123");    // columns 10-12
  row.replace(19, 4, "1234");  // columns 20-23
  row.replace(29, 3, "456");   // columns 30-32
  row.replace(37, 3, "789");   // columns 38-40
  WritePage(130, 0, MakePage({{5, row}}));
  struct TCase { int column; int expected; };
  for (const TCase c : {TCase{1, 199}, {10, 123}, {11, 123}, {12, 123}, {20, 130}, {21, 130}, {23, 130},
                        {31, 456}, {40, 789}, {13, 130}}) {
    // A successful click moves away from 130, so each case restarts and goes back to it.
    info_->Start(kFrequency, kPid);
    info_->GotoPage(130);
    ASSERT_EQ(info_->Page, 130);
    // 800 x 576 image: cells of 20 x 24; the middle of the cell.
    info_->ClickPage((c.column - 1) * 20 + 10, 4 * 24 + 12, 800, 576);
    EXPECT_EQ(info_->Page, c.expected) << "column " << c.column;
  }
  // Zero or negative image sizes cannot be mapped to cells and are ignored.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 288}, {400, 0}, {-5, -5}}) {
    info_->ClickPage(105, 55, w, h);
    EXPECT_EQ(info_->Page, 130);
  }
  // A click left of the picture or below its 288 rows changes nothing.
  info_->ClickPage(-20, 55, 400, 288);
  info_->ClickPage(105, 400, 400, 288);
  EXPECT_EQ(info_->Page, 130);
}

TEST_F(TeletextInfoTest, AServiceWithoutPagesShowsSignalDetecting) {
  WritePage(100, 0);
  info_->Start(kFrequency, kPid);
  ASSERT_TRUE(info_->HasPage());
  info_->OSDColor = kTeletextGreen;
  // The second service's folder is empty, so no page exists. The picture is filled with the
  // no-page colour, and the message is drawn in OSDColor within the band scanned below.
  info_->Start(kFrequency, kPid + 1);
  EXPECT_FALSE(info_->HasPage());
  const QImage& picture = shown_.back();
  EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, Rgb(kTeletextNoPageColor));
  bool osdText = false;
  for (int y = 33; y < 70 && !osdText; ++y)
    for (int x = 20; x < 300 && !osdText; ++x) osdText = (picture.pixel(x, y) & 0xFFFFFF) == Rgb(kTeletextGreen);
  EXPECT_TRUE(osdText) << "the text in the OSD colour";
  // Refresh keeps looking in the same folder, so a page that arrives later is picked up.
  info_->Refresh();
  EXPECT_FALSE(info_->HasPage());
  WriteBytes(TTeletextInfo::PageFolderOf(data_.Path(), kFrequency, kPid + 1) + "100_000.dtx", MakePage({{2, "arrived"}}));
  info_->Refresh();
  ASSERT_TRUE(info_->HasPage());
  EXPECT_EQ(info_->TextLines[1].substr(0, 7), "arrived");
}

TEST_F(TeletextInfoTest, CharacterSetsComeFromTheProgramFolder) {
  TTempDir program;
  const char* previous = std::getenv("TAVELO_PROGRAM_DIR");
  const std::string saved = previous ? previous : "";
  // The program folder variable is switched to a temporary folder and restored at the end, so only
  // these two atlas files are seen.
  setenv("TAVELO_PROGRAM_DIR", program.Path().c_str(), 1);
  QImage latin(kAtlasWidth, kAtlasHeight, QImage::Format_Mono);
  latin.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // fill(0) selects colour-table entry 0, black, which is ink, so every glyph, even the space, is
  // solid.
  latin.fill(0);  // every glyph solid
  ASSERT_TRUE(latin.save(QString::fromStdString(program.Path() + "LatinG0.bmp"), "BMP"));
  QImage small(32, 32, QImage::Format_Mono);
  small.fill(0);
  ASSERT_TRUE(small.save(QString::fromStdString(program.Path() + "CyrillicG0_2.bmp"), "BMP"));

  auto spaceIsSolid = [&] {
    Build({{2, "  "}});
    return PixelOfCell(shown_.back(), 2, 2, 5, 5) == Rgb(kTeletextInkWhite) ||
           PixelOfCell(shown_.back(), 2, 2, 5, 5) == Rgb(kTeletextWhite);
  };
  struct TCase { int32_t code; bool solid; };
  // Wrong-sized Cyrillic file and codes of 0 or less keep the current atlas.
  for (const TCase c : {TCase{0, false}, {7, false}, {44, true}, {-1, true}, {359, true}}) {
    EXPECT_FALSE(info_->SetCharacterSet(c.code));
    EXPECT_EQ(spaceIsSolid(), c.solid) << c.code;
  }
  if (previous) setenv("TAVELO_PROGRAM_DIR", saved.c_str(), 1); else unsetenv("TAVELO_PROGRAM_DIR");
}

TEST(TeletextGlyphs, AtlasLayout) {
  EngineTestApplication();
  for (auto set : {TTeletextGlyphSet::BuiltIn, TTeletextGlyphSet::Latin, TTeletextGlyphSet::Cyrillic2}) {
    const QImage atlas = DrawTeletextAtlas(set);
    // 32 glyphs of 10 pixels per row and 8 rows of 12 give 320 x 96, room for 256 glyphs at one
    // bit per pixel.
    ASSERT_EQ(atlas.size(), QSize(320, 96));
    ASSERT_EQ(atlas.depth(), 1);
    // Glyph g sits at column g % 32 and row g / 32. For 191 the top-left pixel is (310, 60). A
    // grey level below 128 counts as ink.
    auto inkAt = [&](int glyph, int x, int y) { return qGray(atlas.pixel(glyph % 32 * 10 + x, glyph / 32 * 12 + y)) < 128; };
    // Mosaic 0x35 (sixels 1, 3, 5: the left column) is glyph 0x35 + 96.
    EXPECT_TRUE(inkAt(0x35 + 96, 2, 2));
    EXPECT_TRUE(inkAt(0x35 + 96, 2, 10));
    EXPECT_FALSE(inkAt(0x35 + 96, 7, 6));
    // Mosaic 0x7F fills the cell; space and control codes are blank.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 10; ++x) {
        EXPECT_TRUE(inkAt(191, x, y));
        EXPECT_FALSE(inkAt(32, x, y));
        EXPECT_FALSE(inkAt(5, x, y));
      }
  }
}

// The atlases the build draws into the program folder are the ones the renderer loads.
TEST(TeletextGlyphs, ProgramFolderAtlasesLoad) {
  EngineTestApplication();
  struct TCase { int32_t code; const char* file; TTeletextGlyphSet set; };
  for (const TCase c : {TCase{44, "LatinG0.bmp", TTeletextGlyphSet::Latin},
                        {7, "CyrillicG0_2.bmp", TTeletextGlyphSet::Cyrillic2}}) {
    // The check runs only once the files have been drawn. Every pixel's ink bit must match the
    // atlas drawn in memory.
    if (!platform::FileExists(platform::ProgramFolder() + c.file)) GTEST_SKIP() << c.file << " has not been drawn";
    TTeletextInfo info;
    info.SetCharacterSet(c.code);
    const QImage expected = DrawTeletextAtlas(c.set);
    ASSERT_EQ(info.GlyphAtlas.size(), expected.size()) << c.file;
    int32_t differences = 0;
    for (int y = 0; y < kAtlasHeight; ++y)
      for (int x = 0; x < kAtlasWidth; ++x)
        differences += (qGray(info.GlyphAtlas.pixel(x, y)) < 128) != (qGray(expected.pixel(x, y)) < 128);
    EXPECT_EQ(differences, 0) << c.file;
  }
}

TEST(TeletextCache, DeleteRemovesOnlyTheTeletextFolder) {
  TTempDir data, outside;
  WriteBytes(data.Path() + "Teletext/010744_0261/100_000.dtx", MakePage({}));
  WriteBytes(data.Path() + "TeletextOther/keep.dtx", MakePage({}));
  WriteBytes(data.Path() + "keep.cfg", MakePage({}));
  WriteBytes(outside.Path() + "target/keep.dtx", MakePage({}));
  // A link inside the folder points at a folder outside it, to prove the delete does not follow
  // links.
  fs::create_directory_symlink(outside.Path() + "target", data.Path() + "Teletext/link");

  EXPECT_TRUE(DeleteTeletextCache(data.Path()));
  EXPECT_FALSE(fs::exists(data.Path() + "Teletext"));
  // "TeletextOther" shares the prefix but is a sibling, so it survives. Only the folder named
  // exactly Teletext goes.
  EXPECT_TRUE(fs::exists(data.Path() + "TeletextOther/keep.dtx"));
  EXPECT_TRUE(fs::exists(data.Path() + "keep.cfg"));
  EXPECT_TRUE(fs::exists(outside.Path() + "target/keep.dtx")) << "a link is removed, not followed";
  EXPECT_TRUE(DeleteTeletextCache(data.Path())) << "nothing to delete is no failure";
  EXPECT_FALSE(DeleteTeletextCache(""));
}

TEST(TeletextViewer, StartsOnlyWhenThePagewrightProgramIsThere) {
  TTempDir program;
  const char* previous = std::getenv("TAVELO_PROGRAM_DIR");
  const std::string saved = previous ? previous : "";
  setenv("TAVELO_PROGRAM_DIR", program.Path().c_str(), 1);
  // The empty program folder has no viewer, so nothing starts.
  EXPECT_FALSE(RunTeletextViewer());
  const std::string viewer = program.Path() + "Pagewright";
  // /bin/true starts and exits at once, so the start succeeds while no viewer is found running
  // afterwards.
  fs::copy_file("/bin/true", viewer);
  EXPECT_TRUE(RunTeletextViewer());
  EXPECT_FALSE(IsTeletextViewerRunning()) << "no viewer window in this test";
  if (previous) setenv("TAVELO_PROGRAM_DIR", saved.c_str(), 1); else unsetenv("TAVELO_PROGRAM_DIR");
}

// The generated stream's teletext through the parser core into a data folder, then read
// and drawn as the main window does.
TEST(TeletextGeneratedStream, Pages100And101) {
  EngineTestApplication();
  const std::string stream = platform::ProgramFolder() + "streams/A1_10744H.ts";
  std::error_code error;
  // The stream is read whole into memory and fed to the parser in one Receive call. The test is
  // skipped if the stream file is missing.
  const auto size = fs::file_size(stream, error);
  if (error) GTEST_SKIP() << "the test streams have not been generated";
  std::vector<uint8_t> bytes(size);
  std::ifstream(stream, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));

  TTempDir data;
  {
    TTransportStreamParser parser(data.Path());
    ASSERT_TRUE(parser.SetTeletextService(10744, 261));
    ASSERT_TRUE(parser.StartTeletextOutput());
    parser.Receive(bytes);
  }
  std::vector<QImage> shown;
  TTeletextInfo info([&](const QImage& page) { shown.push_back(page); }, data.Path());
  info.Wait = [](int32_t) {};
  info.Start(10744, 261);
  ASSERT_TRUE(info.HasPage());
  EXPECT_EQ(info.Page, 100);
  EXPECT_NE(info.TextLines[0].find("TAVELO TEXT"), std::string::npos);
  EXPECT_NE(info.TextLines[1].find("TAVELO TELETEXT"), std::string::npos);
  EXPECT_TRUE(info.Cell(3, 2).CellDoubleHeight);
  EXPECT_EQ(info.Cell(3, 2).CellForeground, kTeletextYellow);
  EXPECT_TRUE(info.HasFlash);
  EXPECT_EQ(info.Cell(2, 8).Glyph, 191);
  EXPECT_EQ(PixelOfCell(shown.back(), 2, 8, 5, 5), Rgb(kTeletextRed));
  EXPECT_EQ(PixelOfCell(shown.back(), 4, 3, 5, 11), Rgb(kTeletextBlack)) << "under the double-height title";

  info.NextPage();
  EXPECT_EQ(info.Page, 101);
  EXPECT_EQ(info.SubPage, 1);
  EXPECT_NE(info.TextLines[4].find("First subpage"), std::string::npos);
  info.NextSubPage();
  EXPECT_EQ(info.SubPage, 2);
  EXPECT_NE(info.TextLines[4].find("Second subpage"), std::string::npos);

  // "100" at the start of the page's row 7 ("Back to the index: 100") is a link back.
  const size_t column = info.TextLines[6].find("100");
  ASSERT_NE(column, std::string::npos);
  info.ClickPage(int(column) * 10 + 15, 6 * 12 + 6, 400, 288);
  EXPECT_EQ(info.Page, 100);
}

}  // namespace
