/*
 * Turns stored teletext page files into a picture. Each navigation call refreshes PageFiles from
 * the service's folder, picks a file by its zero-padded "ppp_sss.dtx" name and passes its 972
 * bytes to BuildPage, which decodes each row's spacing attributes into Cells. RenderPage then
 * draws every cell from ink_, a byte-per-pixel copy of the atlas, into PageBitmap, and Show copies
 * that to TargetImage for onShow_. Flash redraws only the flashing cells. An empty TextLines means
 * no page, and Show then paints a placeholder.
 */
#include "TeletextInfo.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DataFolder.h"
#include "Folders.h"
#include "TeletextGlyphs.h"

namespace {

// Indices 0-7 are the teletext colours; 8-15 are the substitutes SetForeground uses when ink
// equals paper, e.g. red (1) on red gives index 9, yellow.
constexpr std::array<TColor, 16> kColors = {
    kTeletextBlack, kTeletextRed,  kTeletextGreen,  kTeletextYellow, kTeletextBlue,   kTeletextMagenta,
    kTeletextCyan,  kTeletextWhite, kTeletextCyan,  kTeletextYellow, kTeletextRed,    kTeletextRed,
    kTeletextCyan,  kTeletextYellow, kTeletextDesktopColor, kTeletextDesktopColor};

constexpr uint8_t kSpace = 32;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsPageFileName(std::string_view name) {
  return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".dtx";
}

// The subpage in characters 5 to 7 of a page file's name; 0 when they are not a number.
int32_t SubPageOfName(std::string_view name) {
  if (name.size() < 7) return 0;
  int32_t value = 0;
  for (const char c : name.substr(4, 3)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

TColor TeletextColor(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(kColors.size()) ? kColors[static_cast<size_t>(index)]
                                                                     : kTeletextBlack;
}

int32_t TeletextColorIndex(TColor color) {
  // Only indices 1-7 are searched, so black gives 0 and no substitute index is ever returned; cyan
  // finds 6 before its copies at 8 and 12.
  for (int32_t i = 1; i <= 7; ++i)
    if (kColors[static_cast<size_t>(i)] == color) return i;
  return 0;
}

// Rounds up for positive a: DivCeil(15, 10) and DivCeil(20, 10) are both 2, and DivCeil(0, 10) is
// 0.
int32_t DivCeil(int32_t a, int32_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// TColor keeps red in the low byte, so kTeletextRed 0x000000FF becomes qRgb(255, 0, 0).
QRgb ToQRgb(TColor color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TTeletextInfo::TTeletextInfo(TShowHandler onShow, std::string dataFolder, QImage glyphAtlas)
    : onShow_(std::move(onShow)), dataFolder_(std::move(dataFolder)) {
  TargetImage = QImage(kTeletextPageWidth, kTeletextPageHeight, QImage::Format_RGB32);
  TargetImage.fill(Qt::black);
  PageBitmap = TargetImage.copy();
  // DrawCell indexes ink_ by the 320 x 96 layout, so any atlas of another size, a null one
  // included, is replaced by the drawn built-in atlas.
  if (glyphAtlas.size() != QSize(kAtlasWidth, kAtlasHeight)) glyphAtlas = DrawTeletextAtlas(TTeletextGlyphSet::BuiltIn);
  SetGlyphAtlas(glyphAtlas);
  // The default pause blocks the calling thread; tests replace Wait.
  Wait = [](int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  ClearCells();
}

std::string TTeletextInfo::PageFolderOf(std::string_view dataFolder, int32_t frequency, int32_t pid) {
  char name[40];
  // The precision pads with zeros, so frequency 12345 and pid 7 give "012345_0007/".
  std::snprintf(name, sizeof name, "%.6d_%.4d/", frequency, pid);
  return platform::IncludeTrailingSlash(dataFolder) + "Teletext/" + name;
}

std::string TTeletextInfo::PageFileName(int32_t page, int32_t subpage) {
  char name[40];
  // Both values are clamped: page 5 with subpage -1 gives "100_000.dtx".
  std::snprintf(name, sizeof name, "%.3d_%.3d.dtx", std::max(page, 100), std::max(subpage, 0));
  return name;
}

void TTeletextInfo::SetGlyphAtlas(const QImage& atlas) {
  GlyphAtlas = atlas;
  // Grey below 128 becomes 1, the same threshold the atlas drawing uses.
  ink_.assign(static_cast<size_t>(kAtlasWidth * kAtlasHeight), 0);
  for (int32_t y = 0; y < kAtlasHeight; ++y)
    for (int32_t x = 0; x < kAtlasWidth; ++x)
      ink_[static_cast<size_t>(y * kAtlasWidth + x)] = qGray(atlas.pixel(x, y)) < 128 ? 1 : 0;
}

void TTeletextInfo::LoadGlyphs(int32_t code) {
  // A zero or negative code keeps the current atlas.
  if (code <= 0) return;
  // Codes 7 and 359 pick the Cyrillic file; any other positive code picks the Latin one.
  const char* name = (code == 7 || code == 359) ? "CyrillicG0_2.bmp" : "LatinG0.bmp";
  QImage atlas;
  // A missing or unreadable file, or a picture of another size, keeps the current atlas.
  if (!atlas.load(QString::fromStdString(platform::ProgramFolder() + name))) return;
  if (atlas.size() != QSize(kAtlasWidth, kAtlasHeight)) return;
  SetGlyphAtlas(atlas);
}

bool TTeletextInfo::SetCharacterSet(int32_t code) {
  LoadGlyphs(code);
  // The shown page is not redrawn with the new atlas, and the result is always false.
  return false;
}

void TTeletextInfo::ClearCells() { Cells.fill(TTeletextCell{}); }

void TTeletextInfo::Start(int32_t frequency, int32_t pid) {
  LoadGlyphs(ReadCountryCode ? ReadCountryCode() : 0);
  Page = 100;
  SubPage = 0;
  ClearCells();
  // A fresh black bitmap keeps the previous service's page from showing through.
  PageBitmap = QImage(kTeletextPageWidth, kTeletextPageHeight, QImage::Format_RGB32);
  PageBitmap.fill(Qt::black);
  SetFolder(frequency, pid);
}

void TTeletextInfo::SetFolder(int32_t frequency, int32_t pid) {
  const std::string folder = PageFolderOf(dataFolder_.empty() ? GetDataFolder() : dataFolder_, frequency, pid);
  // Lines are dropped only on a real change of folder, so HasPage turns false for a new service,
  // while re-selecting the same one keeps its page.
  if (!PageFolder.empty() && folder != PageFolder) TextLines.clear();
  PageFolder = folder;
  if (Wait) Wait(500);
  Home();
  // A service without pages yet shows the no-page picture instead of the last service's page.
  if (!HasPage()) Show();
}

void TTeletextInfo::RefreshFileList() {
  PageFiles.clear();
  std::error_code error;
  // The error_code form never throws; a missing or unreadable folder leaves the list empty or
  // partial.
  for (std::filesystem::directory_iterator it(PageFolder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (IsPageFileName(name)) PageFiles.push_back(std::move(name));
  }
  // The case-blind order of zero-padded names is page order, then subpage order: "100_001.dtx"
  // comes before "101_000.dtx".
  std::sort(PageFiles.begin(), PageFiles.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
}

bool TTeletextInfo::LoadPageFile(const std::string& path) {
  // Held through the read and the rebuild, so two loads never interleave their changes to
  // PageData, Cells and PageBitmap.
  const std::lock_guard guard(lock_);
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // One byte more than a page tells a longer file apart without reading it whole.
  std::array<char, kTeletextPageFileSize + 1> buffer{};
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // A short file, a longer one (gcount 973) or a read error fails before PageData or LastPageFile
  // change.
  if (file.bad() || file.gcount() != static_cast<std::streamsize>(kTeletextPageFileSize)) return false;
  std::array<uint8_t, kTeletextPageFileSize> data{};
  std::copy_n(buffer.begin(), kTeletextPageFileSize, reinterpret_cast<char*>(data.data()));
  PageData = data;
  BuildPage(PageData);
  LastPageFile = path;
  return true;
}

bool TTeletextInfo::LoadPage(int32_t page, int32_t subpage) {
  const std::string path = PageFolder + PageFileName(page, subpage);
  std::error_code error;
  // With no folder yet, or no such file, it returns false and leaves the current page as it is.
  if (PageFolder.empty() || !std::filesystem::exists(path, error)) return false;
  return LoadPageFile(path);
}

bool TTeletextInfo::LoadFirstSubPage(int32_t page) {
  char pattern[16];
  std::snprintf(pattern, sizeof pattern, "%.3d_", page);
  const std::string wanted = Lower(pattern);
  for (const std::string& name : PageFiles) {
    // The first sorted name that contains "ppp_" wins, normally the lowest subpage; page 7
    // searches for "007_".
    if (Lower(name).find(wanted) == std::string::npos) continue;
    // If that file fails to load, the search ends there rather than trying a later subpage.
    if (!LoadPageFile(PageFolder + name)) return false;
    Page = page;
    SubPage = SubPageOfName(name);
    return true;
  }
  return false;
}

bool TTeletextInfo::LoadSubPage(int32_t subpage) {
  if (!LoadPage(Page, subpage)) return false;
  SubPage = subpage;
  return true;
}

void TTeletextInfo::Refresh() {
  RefreshFileList();
  // If the current subpage has gone, the same page's first remaining subpage is loaded instead.
  if (!LoadPage(Page, SubPage)) LoadFirstSubPage(Page);
}

void TTeletextInfo::GotoPage(int32_t page) {
  // Numbers outside 100-999 are ignored before the folder is read.
  if (page < 100 || page > 999) return;
  RefreshFileList();
  LoadFirstSubPage(page);
}

void TTeletextInfo::Home() {
  RefreshFileList();
  LoadFirstSubPage(100);
}

void TTeletextInfo::PreviousPage() {
  RefreshFileList();
  // Steps one number at a time; if no page below loads, the current page stays.
  for (int32_t page = Page - 1; page >= 100; --page)
    if (LoadFirstSubPage(page)) return;
}

void TTeletextInfo::NextPage() {
  RefreshFileList();
  for (int32_t page = Page + 1; page <= 999; ++page)
    if (LoadFirstSubPage(page)) return;
}

void TTeletextInfo::PreviousSubPage() {
  RefreshFileList();
  for (int32_t subpage = SubPage - 1; subpage >= 0; --subpage)
    if (LoadSubPage(subpage)) return;
}

void TTeletextInfo::NextSubPage() {
  RefreshFileList();
  // Subpages are limited to 0-255.
  for (int32_t subpage = SubPage + 1; subpage <= 255; ++subpage)
    if (LoadSubPage(subpage)) return;
}

void TTeletextInfo::SetForeground(TColor color) {
  Foreground = color;
  // Ink equal to paper would be invisible, so the colour 8 places on is used: white on white gives
  // the desktop colour, and black (index 0) gives cyan.
  if (Foreground == Background) Foreground = TeletextColor(TeletextColorIndex(color) + 8);
}

void TTeletextInfo::BuildPage(std::span<const uint8_t, kTeletextPageFileSize> data) {
  ClearCells();
  Foreground = kTeletextWhite;
  Background = kTeletextBlack;
  HasFlash = false;
  // Rows are decoded bottom-up so that codes 12 and 13 copy backgrounds into a row that is already
  // finished; otherwise that row's own setCell calls would overwrite them.
  for (int32_t row = kTeletextRows; row >= 1; --row) {
    bool mosaic = false, hold = false, separated = false, doubleHeight = false, flash = false;
    uint8_t lastMosaic = kSpace;
    // Spacing attributes last only to the end of a row, so every row starts white on black.
    Background = kTeletextBlack;
    Foreground = kTeletextWhite;
    (void)separated;  // separated mosaics are drawn as contiguous ones

    auto setCell = [&](int32_t column, uint8_t character) {
      TTeletextCell& cell = CellAt(column, row);
      // In mosaic mode, characters up to 64 move up by 96 and higher ones by 64 into the atlas's
      // mosaic range, e.g. 0x35 becomes 149 and 0x70 becomes 176.
      cell.Glyph = mosaic ? static_cast<uint8_t>(character <= 64 ? character + 96 : character + 64) : character;
      if (column == 1) {
        cell.CellForeground = kTeletextWhite;
        cell.CellBackground = kTeletextBlack;
      } else {
        // Ink equal to paper falls back to yellow.
        cell.CellForeground = Foreground == Background ? kTeletextYellow : Foreground;
        cell.CellBackground = Background;
      }
      cell.CellFlash = flash;
      cell.CellDoubleHeight = doubleHeight;
    };
    // The character a control code leaves in its cell.
    auto held = [&] { return hold ? lastMosaic : kSpace; };

    for (int32_t column = 1; column <= kTeletextColumns; ++column) {
      // The 12-byte header comes first, then 40 bytes a row; row 2, column 1 is byte 52.
      const size_t offset = kTeletextHeaderSize + static_cast<size_t>((row - 1) * kTeletextColumns + (column - 1));
      // Bit 7 is masked off, and the first eight cells of row 1 are always blank.
      const uint8_t c = (row == 1 && column <= 8) ? kSpace : static_cast<uint8_t>(data[offset] & 0x7F);
      if (c <= 7) {
        // The control cell is drawn before the change, so the new colour starts in the next cell.
        setCell(column, held());
        mosaic = false;
        SetForeground(TeletextColor(c));
      } else if (c == 8) {
        setCell(column, held());
        flash = true;
        HasFlash = true;
      } else if (c == 9) {
        // Steady is applied before its own cell, while flash (8) takes effect only after its cell.
        flash = false;
        setCell(column, held());
      } else if (c == 10 || c == 11 || c == 24) {
        setCell(column, held());
      } else if (c == 12) {
        doubleHeight = false;
        setCell(column, kSpace);
        if (row < kTeletextRows) {
          const TColor background = CellAt(column, row).CellBackground;
          // From this column rightwards, cells below that are still black take this cell's
          // background.
          for (int32_t col = column; col <= kTeletextColumns; ++col) {
            TTeletextCell& below = CellAt(col, row + 1);
            if (below.CellBackground == kTeletextBlack) below.CellBackground = background;
          }
        }
      } else if (c == 13) {
        if (row < kTeletextRows) {
          // From this column back to column 1, cells below that are still black take the
          // background of the cell above.
          for (int32_t col = column; col >= 1; --col) {
            TTeletextCell& below = CellAt(col, row + 1);
            if (below.CellBackground == kTeletextBlack) below.CellBackground = CellAt(col, row).CellBackground;
          }
        }
        doubleHeight = true;
        setCell(column, kSpace);
      } else if (c == 14 || c == 15 || c == 27) {
        // the cell stays empty
      } else if (c <= 23) {
        setCell(column, held());
        mosaic = true;
        // Codes 16-23 pick mosaic colours 0-7; 16 gives black, which SetForeground replaces with
        // cyan on a black background.
        SetForeground(TeletextColor(c - 16));
      } else if (c == 25 || c == 26) {
        separated = c == 26;
        setCell(column, held());
      } else if (c == 28) {
        // Unlike the colour codes, this takes effect in its own cell.
        Background = kTeletextBlack;
        setCell(column, held());
      } else if (c == 29) {
        std::swap(Foreground, Background);
        setCell(column, held());
      } else if (c == 30) {
        hold = true;
        // Hold is set before its cell and released (31) after its cell, so both control cells show
        // the held mosaic.
        setCell(column, held());
      } else if (c == 31) {
        setCell(column, held());
        hold = false;
      } else {
        if (mosaic) lastMosaic = c;
        setCell(column, c);
      }
    }
  }
  // Going top-down, each double-height cell clears the flag below it; with rows 1-3 all double
  // height, rows 1 and 3 keep it and row 2 is covered by row 1's lower half.
  for (int32_t row = 1; row < kTeletextRows; ++row)
    for (int32_t column = 1; column <= kTeletextColumns; ++column)
      if (CellAt(column, row).CellDoubleHeight) CellAt(column, row + 1).CellDoubleHeight = false;
  RenderPage();
}

void TTeletextInfo::RenderPage() {
  TextLines.clear();
  PageBitmap.fill(Qt::black);
  std::vector<std::string> lines;
  // Drawn bottom-up so a double-height cell's lower half overwrites the row below instead of being
  // overwritten by it.
  for (int32_t row = kTeletextRows; row >= 1; --row) {
    std::string text;
    for (int32_t column = 1; column <= kTeletextColumns; ++column) {
      DrawCell(column, row, false);
      const uint8_t glyph = CellAt(column, row).Glyph;
      text.push_back(glyph == kSpace ? ' ' : static_cast<char>(glyph));
    }
    lines.push_back(std::move(text));
  }
  // The lines were gathered from row 24 upwards, so reversing them puts row 1 at TextLines[0].
  TextLines.assign(lines.rbegin(), lines.rend());
  Show();
}

void TTeletextInfo::DrawCell(int32_t column, int32_t row, bool hidden) {
  const TTeletextCell& cell = CellAt(column, row);
  const int32_t left = (column - 1) * kGlyphWidth, top = (row - 1) * kGlyphHeight;
  // A double-height cell is 24 pixels high but is cut at the page bottom; in row 24 (top 276) it
  // gets 12.
  const int32_t height = std::min(cell.CellDoubleHeight ? 2 * kGlyphHeight : kGlyphHeight, kTeletextPageHeight - top);
  QRgb ink = ToQRgb(cell.CellForeground), paper = ToQRgb(cell.CellBackground);
  // White paper stays pure white; otherwise black ink stays black and white ink becomes the
  // near-white kTeletextInkWhite.
  if (cell.CellBackground == kTeletextWhite) {
    paper = ToQRgb(kTeletextWhite);
  } else if (cell.CellForeground == kTeletextBlack) {
    ink = ToQRgb(kTeletextBlack);
  } else if (cell.CellForeground == kTeletextWhite) {
    ink = ToQRgb(kTeletextInkWhite);
  }
  // Uses the atlas layout: glyph 149 starts at column 21, row 4, which is pixel (210, 48).
  const int32_t glyphLeft = cell.Glyph % 32 * kGlyphWidth, glyphTop = cell.Glyph / 32 * kGlyphHeight;
  for (int32_t y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(PageBitmap.scanLine(top + y)) + left;
    const int32_t glyphRow = glyphTop + (cell.CellDoubleHeight ? y / 2 : y);
    const uint8_t* source = ink_.data() + static_cast<size_t>(glyphRow * kAtlasWidth + glyphLeft);
    // A hidden cell is painted in its background colour, which is how flashing text disappears;
    // double height reads each glyph row twice via y / 2.
    for (int32_t x = 0; x < kGlyphWidth; ++x) line[x] = hidden ? ToQRgb(cell.CellBackground) : source[x] ? ink : paper;
  }
}

void TTeletextInfo::Flash() {
  // Pages without flashing cells skip the redraw and the onShow_ call.
  if (!HasFlash) return;
  // While FlashPhase is true the flashing cells are drawn hidden, so successive calls toggle them.
  FlashPhase = !FlashPhase;
  for (int32_t row = kTeletextRows; row >= 1; --row)
    for (int32_t column = 1; column <= kTeletextColumns; ++column)
      if (CellAt(column, row).CellFlash) DrawCell(column, row, FlashPhase);
  Show();
}

void TTeletextInfo::Show() {
  if (!HasPage()) {
    PageBitmap.fill(ToQRgb(kTeletextNoPageColor));
    QPainter painter(&PageBitmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(16);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(ToQRgb(OSDColor)));
    painter.drawText(QRect(20, 33, kTeletextPageWidth - 20, kTeletextPageHeight - 33), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Signal detecting..."));
  }
  // A deep copy, so later drawing into PageBitmap leaves the image already handed out unchanged.
  TargetImage = PageBitmap.copy();
  if (onShow_) onShow_(TargetImage);
}

bool TTeletextInfo::IsDigitCell(int32_t column, int32_t row) const {
  // Cells outside the grid count as no digit, so checks past column 1 or 40 simply fail.
  if (column < 1 || column > kTeletextColumns || row < 1 || row > kTeletextRows) return false;
  const uint8_t glyph = Cell(column, row).Glyph;
  return glyph >= '0' && glyph <= '9';
}

void TTeletextInfo::ClickPage(int32_t x, int32_t y, int32_t width, int32_t height) {
  // An image without width or height has no cells (and would divide by zero).
  if (width < 1 || height < 1) return;
  // Cell size rounds up: for a 400 x 288 image, a click at x = 15, y = 30 gives column 2, row 3.
  const int32_t cellWidth = DivCeil(width, kTeletextColumns), cellHeight = DivCeil(height, kTeletextRows);
  const int32_t c = DivCeil(x, cellWidth), row = DivCeil(y, cellHeight);
  if (c < 1 || c > kTeletextColumns || row < 1 || row > kTeletextRows || !IsDigitCell(c, row)) return;
  auto digit = [&](int32_t col) { return IsDigitCell(col, row); };
  int32_t first = 0;
  // The clicked digit must belong to a run of exactly three digits; in the edge columns it can
  // only be the first or the last digit of that run.
  if (c == 1) {
    if (digit(2) && digit(3) && !digit(4)) first = 1;
  } else if (c == kTeletextColumns) {
    if (digit(38) && digit(39) && !digit(37)) first = 38;
  } else if (digit(c - 1) && digit(c - 2) && !digit(c - 3) && !digit(c + 1)) {
    first = c - 2;
  } else if (digit(c - 1) && digit(c + 1) && !digit(c - 2) && !digit(c + 2)) {
    first = c - 1;
  } else if (digit(c + 1) && digit(c + 2) && !digit(c + 3) && !digit(c - 1)) {
    first = c;
  }
  if (first == 0) return;
  int32_t number = 0;
  for (int32_t col = first; col < first + 3; ++col) number = number * 10 + (Cell(col, row).Glyph - '0');
  // Runs with a leading 0, such as "099", give numbers below 100 and are ignored.
  if (number < 100 || number > 999) return;
  RefreshFileList();
  LoadFirstSubPage(number);
}
