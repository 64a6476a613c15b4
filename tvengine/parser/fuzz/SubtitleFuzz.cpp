// Subtitle decoding and composition of arbitrary PES packets.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "SubtitleDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSubtitleDecoder decoder([](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) {
    const uint16_t last = static_cast<uint16_t>(page[TSubtitleDecoder::kLastBandOffset] |
                                                (page[TSubtitleDecoder::kLastBandOffset + 1] << 8));
    if (last > 4) std::abort();
  });
  decoder.DecodePes({data, size});

  // Behind a valid header and the subtitle data identifier the fuzzer reaches the segments.
  std::vector<uint8_t> pes = {0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x80, 0x00, 0x00, 0x20, 0x00};
  pes.insert(pes.end(), data, data + size);
  const size_t length = std::min<size_t>(pes.size() - 6, 0xFFFF);
  pes[4] = static_cast<uint8_t>(length >> 8);
  pes[5] = static_cast<uint8_t>(length);
  decoder.DecodePes(pes);
  decoder.DecodePes(pes);  // the same set again, now over the regions it made
  return 0;
}
