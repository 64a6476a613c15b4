/*
 * Draws the 1-bit glyph atlas that the teletext renderer samples. G0 characters, translated per
 * set by CharacterOf, are painted with a monospaced font into their 10 x 12 cells. Mosaic cells
 * are filled from their sixel bits by DrawMosaic. The colour picture is then thresholded into a
 * black-and-white one.
 */
#include "TeletextGlyphs.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <array>

namespace {

// Characters of the national and Cyrillic sets that differ from ASCII, as Unicode.
char16_t LatinCharacter(int32_t code) {
  switch (code) {
    case 0x23: return u'\u00A3';  // pound sign
    case 0x5B: return u'\u2190';
    case 0x5C: return u'\u00BD';
    case 0x5D: return u'\u2192';
    case 0x5E: return u'\u2191';
    case 0x5F: return u'#';
    case 0x60: return u'\u2014';
    case 0x7B: return u'\u00BC';
    case 0x7C: return u'\u2016';
    case 0x7D: return u'\u00BE';
    case 0x7E: return u'\u00F7';
    case 0x7F: return u'\u25A0';
    // Every code without a case, letters and digits included, stays its ASCII value.
    default: return static_cast<char16_t>(code);
  }
}

char16_t CyrillicCharacter(int32_t code) {
  // 0x40-0x5F capitals and 0x60-0x7E small letters, in the set's order.
  static constexpr std::array<char16_t, 32> kLetters = {
      u'\u042E', u'\u0410', u'\u0411', u'\u0426', u'\u0414', u'\u0415', u'\u0424', u'\u0413',
      u'\u0425', u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E',
      u'\u041F', u'\u042F', u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0416', u'\u0412',
      u'\u042C', u'\u042B', u'\u0417', u'\u0428', u'\u042D', u'\u0429', u'\u0427', u'\u042A'};
  if (code == 0x26) return u'\u044B';
  if (code >= 0x40 && code <= 0x5F) return kLetters[static_cast<size_t>(code - 0x40)];
  // Small letters reuse the capitals and add 0x20, which moves Unicode U+0410-U+042F to their
  // lower-case forms U+0430-U+044F.
  if (code >= 0x60 && code <= 0x7E) return static_cast<char16_t>(kLetters[static_cast<size_t>(code - 0x60)] + 0x20);
  if (code == 0x7F) return u'\u044A';
  return static_cast<char16_t>(code);
}

char16_t CharacterOf(TTeletextGlyphSet set, int32_t code) {
  switch (set) {
    case TTeletextGlyphSet::Latin: return LatinCharacter(code);
    case TTeletextGlyphSet::Cyrillic2: return CyrillicCharacter(code);
    case TTeletextGlyphSet::BuiltIn: break;
  }
  // BuiltIn keeps plain ASCII, except that 0x7F becomes a filled block.
  return code == 0x7F ? u'\u25A0' : static_cast<char16_t>(code);
}

// Sixels of a mosaic character: bits 0-4 and 6 for left/right of the top, middle and bottom.
void DrawMosaic(QPainter& painter, int32_t x, int32_t y, int32_t character) {
  static constexpr std::array<int32_t, 6> kBits = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40};
  static constexpr std::array<int32_t, 3> kRowTop = {0, 4, 8};
  // Sixel i lies in column i mod 2 and in band i div 2 of three 4-pixel bands. For example,
  // character 0x41 has bits 0x01 and 0x40, so it fills the 5 x 4 blocks at (x, y) and (x + 5, y +
  // 8).
  for (size_t i = 0; i < kBits.size(); ++i) {
    if ((character & kBits[i]) == 0) continue;
    const int32_t left = x + static_cast<int32_t>(i % 2) * 5;
    const int32_t top = y + kRowTop[i / 2];
    painter.fillRect(left, top, 5, 4, Qt::black);
  }
}

}  // namespace

QImage DrawTeletextAtlas(TTeletextGlyphSet set) {
  QImage atlas(kAtlasWidth, kAtlasHeight, QImage::Format_RGB32);
  atlas.fill(Qt::white);
  {
    QPainter painter(&atlas);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int32_t code = 32; code < 192; ++code) {
      const int32_t x = code % 32 * kGlyphWidth, y = code / 32 * kGlyphHeight;
      if (code >= 128) {
        // Without this, the clip rectangle left by the last text cell would hide the mosaic.
        painter.setClipping(false);
        // Codes 128-159 draw mosaics 32-63 and codes 160-191 draw 96-127; code 150, for example,
        // draws mosaic 54.
        DrawMosaic(painter, x, y, code < 160 ? code - 96 : code - 64);
        continue;
      }
      const QString text(QChar(CharacterOf(set, code)));
      if (text == QStringLiteral(" ")) continue;
      painter.setClipRect(x, y, kGlyphWidth, kGlyphHeight);
      // The box ends one pixel above the cell bottom, so bottom-aligned glyphs leave the last
      // pixel row blank; the clip keeps overhang out of the neighbouring cells.
      painter.drawText(QRect(x, y, kGlyphWidth, kGlyphHeight - 1), Qt::AlignHCenter | Qt::AlignBottom, text);
    }
  }
  QImage mono(kAtlasWidth, kAtlasHeight, QImage::Format_Mono);
  // Palette 0 is black ink and palette 1 white paper; grey below 128 counts as ink.
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int32_t y = 0; y < kAtlasHeight; ++y)
    for (int32_t x = 0; x < kAtlasWidth; ++x) mono.setPixel(x, y, qGray(atlas.pixel(x, y)) < 128 ? 0 : 1);
  return mono;
}
