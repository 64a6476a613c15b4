/*
 * Layout and drawing helpers for the video window's overlays: colour conversion, aspect-fitted
 * full-screen rectangles, OSD panel sizes, the programme banner and subtitle pages. DrawBanner
 * maps fixed item positions, given in the banner picture's pixels, onto the banner rectangle and
 * fills the description through DescriptionLines. RenderSubtitlePage turns a page of pixel codes
 * into a scratch picture and records the painted column range. SubtitleSource and
 * SubtitleDestination widen that range by a margin to choose what is copied and where it lands.
 */
#include "OverlayDrawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "TextCodec.h"

TAspectMode AspectModeOf(int32_t value) {
  return value >= 0 && value <= 3 ? static_cast<TAspectMode>(value) : TAspectMode::Free;
}

QColor ColorOf(uint32_t value) {
  // Red sits in the low byte, so 0x0000FF gives QColor(255, 0, 0).
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

uint32_t ContrastColor(uint32_t color) {
  // Inverting white would give black, so white takes green instead; otherwise 0x123456 gives
  // 0xEDCBA9.
  if (color == 0xFFFFFF) return 0x008000;
  return ~color & 0xFFFFFF;
}

TFullScreenLayout FullScreenLayout(QSize screen, TAspectMode aspect, bool splitTeletext) {
  TFullScreenLayout layout;
  if (aspect == TAspectMode::Free) return layout;
  const int32_t screenHeight = screen.height();
  int32_t w = screen.width();
  int32_t num = 3, den = 4;
  if (aspect == TAspectMode::Ratio16x9) num = 9, den = 16;
  else if (aspect == TAspectMode::Ratio16x10) num = 10, den = 16;
  // Fits the ratio to the screen width first and falls back to full height when that is too tall:
  // 1920x1080 at 4:3 gives h = 1440, so h = 1080, w = 1440, left = 240.
  int32_t h = w * num / den;
  if (h >= screenHeight) {
    h = screenHeight;
    w = h * den / num;
  }
  const int32_t left = (screen.width() - w) / 2;
  const int32_t top = (screenHeight - h) / 2;
  // Splitting halves the fitted width: in that example the video becomes (240, 0, 720, 1080) and
  // the teletext (960, 0, 720, 1080).
  if (splitTeletext) {
    w /= 2;
    layout.Teletext = QRect(left + w, top, w, h);
  }
  layout.ClientAligned = false;
  layout.Video = QRect(left, top, w, h);
  return layout;
}

QSize OsdPanelSize(size_t textLength, int32_t fontSize) {
  // The 64-bit product avoids overflow for long texts; 10 characters at size 18 give 140 x 27.
  const int64_t width = static_cast<int64_t>(textLength) * fontSize * 7 / 9;
  return QSize(static_cast<int>(std::clamp<int64_t>(width, 0, 1 << 20)), fontSize * 3 / 2);
}

QFont OverlayFont(int32_t pointSize) {
  QFont font;
  font.setPointSize(std::max(pointSize, 1));
  font.setBold(true);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void TextOut(QPainter& painter, int32_t x, int32_t y, const QString& text, const QColor& brush) {
  const QFontMetrics metrics(painter.font());
  // The cell is exactly as wide as the text's advance and one line tall, so the brush shows only
  // behind the text.
  const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
  painter.fillRect(cell, brush);
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// --- Banner. ----------------------------------------------------------------------------

QRect BannerRect(int32_t width, int32_t height) {
  const int32_t left = width / 20, top = height * 15 / 20, right = width * 19 / 20, bottom = height * 19 / 20;
  // QRect's point constructor is inclusive, so subtracting one makes right and bottom exclusive:
  // 800x600 gives left 40, top 450, width 720, height 120.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::vector<std::string> DescriptionLines(std::string_view text, int32_t charsPerLine, int32_t lines) {
  std::vector<std::string> result;
  if (charsPerLine < 1) return result;
  const auto per = static_cast<size_t>(charsPerLine);
  // Stops at the line limit or when the text runs out, and keeps a short last piece: "ABCDEFG"
  // with 3 per line and 2 lines gives "ABC" and "DEF".
  for (int32_t i = 0; i < lines && !text.empty(); ++i) {
    const size_t n = std::min(per, text.size());
    result.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return result;
}

namespace {

struct TScale {
  double Sx = 0, Sy = 0;
  int32_t X(int32_t x) const { return static_cast<int32_t>(std::floor(Sx * x)); }
  int32_t Y(int32_t y) const { return static_cast<int32_t>(std::floor(Sy * y)); }
};

// The picture with its pure red replaced.
QImage ReplaceRed(const QImage& picture, uint32_t replacement) {
  QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QRgb red = qRgb(255, 0, 0);
  const QRgb with = ColorOf(replacement).rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x] == red) row[x] = with;
  }
  return image;
}

}  // namespace

void DrawBanner(QPainter& painter, const QRect& banner, const QImage& picture, const TBannerTexts& texts,
                uint32_t brush, std::optional<uint32_t> redReplacement) {
  if (banner.isEmpty()) return;
  if (!picture.isNull())
    painter.drawImage(banner, redReplacement ? ReplaceRed(picture, *redReplacement) : picture);
  // Without a picture the scale is 1, so item positions are taken as banner pixels.
  const int32_t pictureWidth = picture.isNull() ? banner.width() : picture.width();
  const int32_t pictureHeight = picture.isNull() ? banner.height() : picture.height();
  const TScale scale{static_cast<double>(banner.width()) / pictureWidth,
                     static_cast<double>(banner.height()) / pictureHeight};
  const QColor brushColor = ColorOf(brush);
  painter.save();
  painter.translate(banner.topLeft());
  painter.setFont(OverlayFont(scale.Y(12)));
  painter.setPen(QColor(255, 255, 255));
  const auto item = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::string& text) {
    // Item corners are picture coordinates; subtracting one keeps the right and bottom edges
    // exclusive after scaling.
    const QRect rect(QPoint(scale.X(x1), scale.Y(y1)), QPoint(scale.X(x2) - 1, scale.Y(y2) - 1));
    if (rect.isEmpty()) return;
    // Saved and restored per item so that each clip rectangle applies only to its own text.
    painter.save();
    painter.fillRect(rect, brushColor);
    painter.setClipRect(rect);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, platform::FromSingleByte(text));
    painter.restore();
  };
  item(17, 10, 56, 30, texts.Channel);
  item(82, 10, 382, 30, texts.Headline);
  item(408, 10, 522, 30, texts.Clock);

  // The description in lines of a fixed number of characters.
  const QFontMetrics metrics(painter.font());
  const int32_t gap = scale.Y(4);
  const int32_t charWidth = metrics.horizontalAdvance(QStringLiteral("A"));
  const int32_t charHeight = metrics.height();
  if (charWidth > 0 && charHeight + gap > 0) {
    // Characters per line and the line count come from the advance of "A" and from the line height
    // plus gap, over picture x 17..522 and y 39..99.
    const int32_t perLine = (scale.X(522) - scale.X(17)) / charWidth;
    const int32_t lineCount = (scale.Y(99) - scale.Y(39)) / (charHeight + gap);
    int32_t y = scale.Y(39);
    for (const std::string& line : DescriptionLines(texts.Description, perLine, lineCount)) {
      // Each line is preceded by a gap, so the first line starts one gap below y 39.
      y += gap;
      TextOut(painter, scale.X(17), y, platform::FromSingleByte(line), brushColor);
      y += charHeight;
    }
  }
  painter.restore();
}

// --- Subtitles. -------------------------------------------------------------------------

std::optional<TSubtitleScratch> RenderSubtitlePage(std::span<const uint8_t> page, uint32_t textColor) {
  if (page.size() < kSubtitlePageBytes) return std::nullopt;
  // The last band index is the little-endian 16-bit word after the five bands: bytes 02 00 give
  // band 2 and a 720 x 120 picture.
  const uint32_t last = page[kSubtitlePageBytes - 2] | (uint32_t{page[kSubtitlePageBytes - 1]} << 8);
  // A last band beyond the fifth would name rows outside the page.
  if (last >= kSubtitleBands) return std::nullopt;
  TSubtitleScratch scratch;
  scratch.LastBand = static_cast<int32_t>(last);
  const int rows = static_cast<int>((last + 1) * kSubtitleBandRows);
  scratch.Picture = QImage(static_cast<int>(kSubtitleColumns), rows, QImage::Format_RGB32);
  scratch.Picture.fill(Qt::black);
  const QRgb text = ColorOf(textColor).rgb();
  const QRgb outline = ColorOf(ContrastColor(textColor)).rgb();
  for (size_t band = 0; band <= last; ++band)
    for (size_t row = 0; row < kSubtitleBandRows; ++row) {
      // Pages are stored band by band and row by row, 720 codes per row; bands above LastBand are
      // never read.
      const uint8_t* codes = page.data() + band * kSubtitleBandBytes + row * kSubtitleColumns;
      auto* pixels = reinterpret_cast<QRgb*>(scratch.Picture.scanLine(static_cast<int>(band * kSubtitleBandRows + row)));
      for (size_t column = 0; column < kSubtitleColumns; ++column) {
        const uint8_t code = codes[column];
        // Codes 249 and those below 243 stay black and do not widen the painted range.
        if (code >= 243 && code <= 248) pixels[column] = text;
        else if (code >= 250) pixels[column] = outline;
        else continue;
        scratch.Painted = true;
        scratch.Smallest = std::min(scratch.Smallest, static_cast<int32_t>(column));
        scratch.Largest = std::max(scratch.Largest, static_cast<int32_t>(column));
      }
    }
  return scratch;
}

namespace {

std::pair<int32_t, int32_t> WithMargins(const TSubtitleScratch& scratch) {
  // Widens the painted range by ten columns inside 0..719: columns 100..300 become 90..310.
  return {std::max(scratch.Smallest - 10, 0), std::min(scratch.Largest + 10, 719)};
}

}  // namespace

QRect SubtitleSource(const TSubtitleScratch& scratch) {
  const auto [smallest, largest] = WithMargins(scratch);
  // The width is largest minus smallest, so the column at largest itself is not copied.
  return QRect(smallest, 0, largest - smallest, scratch.Picture.height());
}

QRect SubtitleDestination(int32_t width, int32_t height, const TSubtitleScratch& scratch) {
  const auto [smallest, largest] = WithMargins(scratch);
  const int32_t left0 = width / 20;
  // Higher last bands start higher: band 0 at 17/20 of the height, band 4 at 13/20, while the
  // bottom stays at 19/20.
  const int32_t top = std::max(height * (17 - scratch.LastBand) / 20, 0);
  const int32_t right0 = width * 19 / 20;
  const int32_t bottom = height * 19 / 20;
  const int32_t span = right0 - left0;
  // Maps columns 0..719 onto the span between 1/20 and 19/20 of the width: at 800x600 with
  // LastBand 1 and margins 90..310, left = 720*90/719 + 40 = 130, right = 350, top = 480, bottom =
  // 570.
  const int32_t left = span * smallest / 719 + left0;
  const int32_t right = span * largest / 719 + left0;
  return QRect(left, top, right - left, bottom - top);
}
