#pragma once
// What the video window's overlays draw and where, as plain functions on pictures and
// rectangles, so that the layout is checked without a window: colours, the full-screen
// layout of the aspect modes, the OSD panel, the programme banner with its description
// lines, and subtitle pages (five bands of 40 rows of 720 pixel codes and the index of the
// last band in use).
//
// Colour values are 0x00BBGGRR (red in the low byte). Integer divisions truncate toward zero.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

enum class TAspectMode : int32_t { Free = 0, Ratio4x3 = 1, Ratio16x9 = 2, Ratio16x10 = 3 };
// 0..3 as stored and exchanged; anything else is Free.
TAspectMode AspectModeOf(int32_t value);

// --- Colours. ---------------------------------------------------------------------------
QColor ColorOf(uint32_t value);
// White gives green (0x008000); any other colour has its red, green and blue inverted.
uint32_t ContrastColor(uint32_t color);

// --- Full screen. -----------------------------------------------------------------------
struct TFullScreenLayout {
  bool ClientAligned = true;        // aspect Free: the window fills the client area
  QRect Video;                      // otherwise its bounds
  std::optional<QRect> Teletext;    // the split teletext view's bounds
};
TFullScreenLayout FullScreenLayout(QSize screen, TAspectMode aspect, bool splitTeletext);

// --- OSD text. --------------------------------------------------------------------------
inline constexpr int32_t kOsdLeft = 40;
inline constexpr int32_t kOsdTopText = 40;   // kind 1 in the mixing-renderer form
inline constexpr int32_t kOsdTopVolume = 100;  // kind 0, and the panel form
// The panel form's size for a text of that many single-byte characters.
QSize OsdPanelSize(size_t textLength, int32_t fontSize);
// A bold font of that size in points (at least 1) that draws without smoothing, so that
// colour keys stay exact.
QFont OverlayFont(int32_t pointSize);
// Draws text with its top left at (x, y), its cell filled with the brush colour.
void TextOut(QPainter& painter, int32_t x, int32_t y, const QString& text, const QColor& brush);

// --- Programme banner. ------------------------------------------------------------------
// The banner's rectangle in a W x H window.
QRect BannerRect(int32_t width, int32_t height);
struct TBannerTexts {
  std::string Channel;      // current position in decimal
  std::string Headline;     // start " - " duration ", " title
  std::string Clock;        // date " " hh:mm
  std::string Description;
};
// The description cut into at most `lines` pieces of charsPerLine characters (not at
// words); what does not fit is not shown. Nothing for counts below 1.
std::vector<std::string> DescriptionLines(std::string_view text, int32_t charsPerLine, int32_t lines);
// Draws the banner into `banner` (window coordinates): the picture stretched over it, its
// pure red (0x0000FF) replaced by redReplacement when given, then the items in white on
// the brush colour, scaled from the picture's size.
void DrawBanner(QPainter& painter, const QRect& banner, const QImage& picture, const TBannerTexts& texts,
                uint32_t brush, std::optional<uint32_t> redReplacement);

// --- Subtitle pages. --------------------------------------------------------------------
inline constexpr size_t kSubtitleColumns = 720;
inline constexpr size_t kSubtitleBandRows = 40;
inline constexpr size_t kSubtitleBands = 5;
inline constexpr size_t kSubtitleBandBytes = kSubtitleColumns * kSubtitleBandRows;  // 28800
inline constexpr size_t kSubtitlePageBytes = kSubtitleBands * kSubtitleBandBytes + 2;  // 144002

struct TSubtitleScratch {
  QImage Picture;          // 720 x (LastBand + 1) * 40, black where nothing is painted
  int32_t LastBand = 0;
  bool Painted = false;
  int32_t Smallest = 719;  // smallest and largest painted column
  int32_t Largest = 0;
};
// The page's scratch picture: codes 243..248 in the text colour, 250..255 in its contrast
// colour. Nothing for a page shorter than 144002 bytes or whose last band is above 4;
// bytes beyond the page are not read.
std::optional<TSubtitleScratch> RenderSubtitlePage(std::span<const uint8_t> page, uint32_t textColor);
// The columns taken from the scratch picture (10 columns of margin, within 0..719) as
// left..right (right exclusive), all rows.
QRect SubtitleSource(const TSubtitleScratch& scratch);
// Where the page goes in a W x H window.
QRect SubtitleDestination(int32_t width, int32_t height, const TSubtitleScratch& scratch);
