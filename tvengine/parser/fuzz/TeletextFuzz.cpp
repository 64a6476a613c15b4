// Teletext decoding of arbitrary PES packets, with and without a well-formed PES header.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

#include "TeletextDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A page said to be repeated must be the very bytes last delivered for it.
  std::map<int32_t, TTeletextDecoder::TPage> delivered;
  TTeletextDecoder decoder([&](int32_t page, int32_t subpage, const TTeletextDecoder::TPage& bytes, bool repeated) {
    if (page < 100 || page > 899 || subpage < 0 || subpage > 255 || bytes.size() != 972) std::abort();
    auto& last = delivered[page * 100 + subpage];
    if (repeated && last != bytes) std::abort();
    last = bytes;
  });
  decoder.DecodePes({data, size});

  // Behind a valid header the fuzzer reaches the data units at once.
  std::vector<uint8_t> pes = {0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x80, 0x00, 0x00};
  pes.insert(pes.end(), data, data + size);
  const size_t length = std::min<size_t>(pes.size() - 6, 0xFFFF);
  pes[4] = static_cast<uint8_t>(length >> 8);
  pes[5] = static_cast<uint8_t>(length);
  decoder.DecodePes(pes);
  decoder.DecodePes(pes);
  return 0;
}
