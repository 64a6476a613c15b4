#pragma once
// Reads the teletext page files that the parser filter writes per service, interprets the
// level-1 spacing attributes of their 24 rows and draws the 40 x 24 cells into a 400 x 288
// picture. Page navigation, the refresh and flash driven by the main window's timers, and
// the jump to a page number clicked on the page.
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using TColor = int32_t;  // 0x00BBGGRR

inline constexpr TColor kTeletextBlack = 0x00000000;
inline constexpr TColor kTeletextRed = 0x000000FF;
inline constexpr TColor kTeletextGreen = 0x0000FF00;
inline constexpr TColor kTeletextYellow = 0x0000FFFF;
inline constexpr TColor kTeletextBlue = 0x00FF0000;
inline constexpr TColor kTeletextMagenta = 0x00FF00FF;
inline constexpr TColor kTeletextCyan = 0x00FFFF00;
inline constexpr TColor kTeletextWhite = 0x00FFFFFF;
// System colour 1, the desktop colour, which the contrast colours 14 and 15 give.
inline constexpr TColor kTeletextDesktopColor = 0x00808000;
// White glyphs on a coloured background are drawn in this near-white.
inline constexpr TColor kTeletextInkWhite = 0x00F0FBFF;
inline constexpr TColor kTeletextNoPageColor = 0x00010101;

inline constexpr size_t kTeletextPageFileSize = 972;
inline constexpr size_t kTeletextHeaderSize = 12;
inline constexpr int32_t kTeletextColumns = 40;
inline constexpr int32_t kTeletextRows = 24;
inline constexpr int32_t kTeletextPageWidth = 400;
inline constexpr int32_t kTeletextPageHeight = 288;

// Index to colour; indices above 15 (and below 0) give black.
TColor TeletextColor(int32_t index);
// The reverse for red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7; else 0.
int32_t TeletextColorIndex(TColor color);
// a div b, plus 1 when a mod b > 0.
int32_t DivCeil(int32_t a, int32_t b);
QRgb ToQRgb(TColor color);

struct TTeletextCell {
  uint8_t Glyph = 0;
  TColor CellForeground = kTeletextBlack;
  TColor CellBackground = kTeletextBlack;
  bool CellFlash = false;
  bool CellDoubleHeight = false;
};

class TTeletextInfo {
 public:
  using TShowHandler = std::function<void(const QImage& page)>;

  // onShow receives the picture every time it is put into the target image. dataFolder:
  // where the "Teletext/" page folders are; empty for the program's data folder.
  // glyphAtlas: the built-in atlas (drawn when null).
  explicit TTeletextInfo(TShowHandler onShow = {}, std::string dataFolder = {}, QImage glyphAtlas = {});
  TTeletextInfo(const TTeletextInfo&) = delete;
  TTeletextInfo& operator=(const TTeletextInfo&) = delete;

  void Start(int32_t frequency, int32_t pid);
  void SetFolder(int32_t frequency, int32_t pid);
  void Refresh();
  void Flash();
  void GotoPage(int32_t page);
  void Home();
  void PreviousPage();
  void NextPage();
  void PreviousSubPage();
  void NextSubPage();
  void ClickPage(int32_t x, int32_t y, int32_t width, int32_t height);
  bool SetCharacterSet(int32_t code);
  bool HasPage() const { return !TextLines.empty(); }
  void Show();

  // Builds the page from 972 bytes of a page file (the reader and the fuzz target use it).
  void BuildPage(std::span<const uint8_t, kTeletextPageFileSize> data);
  // Reads a page file; false (nothing changed) unless it is exactly 972 bytes.
  bool LoadPageFile(const std::string& path);
  // The page folder of a service below a data folder (ending with "/").
  static std::string PageFolderOf(std::string_view dataFolder, int32_t frequency, int32_t pid);
  static std::string PageFileName(int32_t page, int32_t subpage);

  const TTeletextCell& Cell(int32_t column, int32_t row) const { return Cells[CellIndex(column, row)]; }

  // Hooks the main window sets: the stored teletext country code, the OSD colour and the
  // pause after a change of folder (tests make it instant).
  std::function<int32_t()> ReadCountryCode = [] { return 0; };
  TColor OSDColor = kTeletextYellow;
  std::function<void(int32_t milliseconds)> Wait;

  std::array<uint8_t, kTeletextPageFileSize> PageData{};
  std::vector<std::string> TextLines;
  std::string PageFolder;
  std::string LastPageFile;
  std::vector<std::string> PageFiles;
  int32_t Page = 0;
  int32_t SubPage = 0;
  bool FlashPhase = false;
  bool HasFlash = false;
  TColor Foreground = kTeletextWhite;
  TColor Background = kTeletextBlack;
  QImage TargetImage;
  QImage GlyphAtlas;
  QImage PageBitmap;
  std::array<TTeletextCell, kTeletextColumns * kTeletextRows> Cells{};

 private:
  static size_t CellIndex(int32_t column, int32_t row) {
    return static_cast<size_t>((row - 1) * kTeletextColumns + (column - 1));
  }
  TTeletextCell& CellAt(int32_t column, int32_t row) { return Cells[CellIndex(column, row)]; }

  void LoadGlyphs(int32_t code);
  void SetGlyphAtlas(const QImage& atlas);
  bool LoadPage(int32_t page, int32_t subpage);
  bool LoadFirstSubPage(int32_t page);
  bool LoadSubPage(int32_t subpage);
  void RefreshFileList();
  void ClearCells();
  void SetForeground(TColor color);
  void RenderPage();
  void DrawCell(int32_t column, int32_t row, bool hidden);
  bool IsDigitCell(int32_t column, int32_t row) const;

  TShowHandler onShow_;
  std::string dataFolder_;
  std::vector<uint8_t> ink_;  // the atlas as one byte a pixel: 1 where a glyph is drawn
  std::mutex lock_;           // serialises page loading
};
