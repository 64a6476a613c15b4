#pragma once
// A built-in 5 x 7 pixel font for captions in test pictures and subtitles, so that the
// generated streams depend on no installed font. Covers A-Z (lower case is drawn as
// upper case), 0-9, space and . , : ; - + / # ( ) ! ?; other characters draw as "?".
#include <functional>
#include <string_view>

namespace streamgen {

class TBitmapFont {
 public:
  static constexpr int kGlyphWidth = 5;
  static constexpr int kGlyphHeight = 7;
  static constexpr int kAdvance = 6;  // glyph width plus one column of spacing

  // Width in pixels of `text` drawn at `scale` (no trailing spacing).
  static int TextWidth(std::string_view text, int scale);
  // Calls `fill` (x, y, width, height) for every set glyph pixel, each a scale x scale
  // square, with the text's top-left corner at (x, y).
  static void Render(std::string_view text, int x, int y, int scale, const std::function<void(int, int, int, int)>& fill);
};

}  // namespace streamgen
