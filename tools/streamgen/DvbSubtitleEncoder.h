#pragma once
// DVB subtitles (EN 300 743): display sets of 4-bit regions holding white text on a
// half-transparent black background, each region coded as one object of 4-bit pixel
// strings.
#include "SiTables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace streamgen {

struct TSubtitleRegion {
  uint16_t X = 0;
  uint16_t Y = 0;
  std::vector<std::string> Lines;  // up to two lines of text
};

class TDvbSubtitleEncoder {
 public:
  static constexpr uint16_t kRegionWidth = 600;
  static constexpr uint16_t kRegionHeight = 40;
  // The object sits 4 pixels inside the region's left and right edges (the region's fill
  // shows there): some decoders refuse an end-of-line code at the region's right edge.
  static constexpr uint16_t kObjectX = 4;
  static constexpr uint16_t kObjectWidth = kRegionWidth - 2 * kObjectX;
  // Pixel codes of the CLUT.
  static constexpr uint8_t kTransparent = 0, kText = 1, kBackground = 2;

  // The PES data of one display set: data_identifier 0x20, stream id 0, page composition,
  // then for each region its region composition, the CLUT (once), its object data, and the
  // end of display set; closed by 0xFF. No regions gives an empty page.
  static TBytes BuildDisplaySet(uint16_t pageId, uint8_t version, uint8_t pageState, uint8_t timeoutSeconds,
                                const std::vector<TSubtitleRegion>& regions);

  // One line of pixel codes as a 4-bit pixel-data sub-block (data type 0x11 ... end of
  // string, byte aligned); exposed for tests.
  static TBytes EncodeLine4Bit(const std::vector<uint8_t>& pixels);
  // Pixel codes of a region as drawn: rows of kRegionWidth.
  static std::vector<std::vector<uint8_t>> RenderRegion(const TSubtitleRegion& region);
};

}  // namespace streamgen
