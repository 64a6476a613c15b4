// Subtitle pages as the overlay reads them: the input's first two bytes are the last-band
// index, its first four the text colour, and the rest fills the page's pixel codes from the
// start (the page is 144002 bytes whatever the input's length; a second call passes the
// input itself as a page of its own length).
#include <cstdint>
#include <cstring>
#include <vector>

#include "OverlayDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> page(kSubtitlePageBytes, 0);
  uint32_t colour = 0;
  std::memcpy(&colour, data, std::min<size_t>(size, 4));
  if (size >= 2) {
    page[kSubtitlePageBytes - 2] = data[0];
    page[kSubtitlePageBytes - 1] = static_cast<uint8_t>(data[1] & 0x03);  // mostly small indices
  }
  std::memcpy(page.data(), data, std::min(size, kSubtitlePageBytes - 2));
  for (const auto bytes : {std::span<const uint8_t>(page), std::span<const uint8_t>(data, size)}) {
    const auto scratch = RenderSubtitlePage(bytes, colour);
    if (!scratch || !scratch->Painted) continue;
    const QRect source = SubtitleSource(*scratch);
    const QRect destination = SubtitleDestination(720, 576, *scratch);
    if (!scratch->Picture.rect().contains(source) || destination.left() < 0 || destination.right() >= 720 ||
        destination.top() < 0 || destination.bottom() >= 576)
      __builtin_trap();
  }
  return 0;
}
