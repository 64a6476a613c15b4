#pragma once
// The glyph atlases of the teletext page renderer: 1-bit pictures of 320 x 96 pixels with
// 256 glyphs of 10 x 12 pixels, 32 to a row; glyph g at column g mod 32, row g div 32.
// Glyph pixels are black (palette 0) on white (palette 1). Codes 32-127 are the G0
// characters, 128-159 the mosaic characters 32-63 and 160-191 the mosaic characters 96-127;
// every other code is blank.
#include <QImage>
#include <cstdint>

inline constexpr int32_t kGlyphWidth = 10;
inline constexpr int32_t kGlyphHeight = 12;
inline constexpr int32_t kAtlasWidth = 320;
inline constexpr int32_t kAtlasHeight = 96;

enum class TTeletextGlyphSet : uint8_t {
  BuiltIn,     // plain ASCII, the picture the program has built in
  Latin,       // "LatinG0.bmp": the English national option of the Latin G0 set
  Cyrillic2,   // "CyrillicG0_2.bmp": the Cyrillic G0 set, Russian/Bulgarian option
};

// Draws an atlas. The characters are drawn with the system's monospaced font (a Qt GUI
// application must exist); the mosaics are drawn from their sixel bits.
QImage DrawTeletextAtlas(TTeletextGlyphSet set);
