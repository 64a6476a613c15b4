// Feeds arbitrary bytes, in arbitrary chunks, to the message frame reader.
#include "MessageFrame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  std::span<const uint8_t> rest(data + 1, size - 1);
  platform::TFrameReader reader;
  while (!rest.empty()) {
    const size_t n = rest.size() < chunk ? rest.size() : chunk;
    if (!reader.Append(rest.first(n))) break;
    rest = rest.subspan(n);
    while (const auto frame = reader.Next()) {
      // A frame that was read must encode back to the bytes it came from.
      const auto again = platform::DecodeFrame(platform::EncodeFrame(*frame));
      if (!again || !(*again == *frame)) __builtin_trap();
    }
  }
  (void)platform::DecodeFrame(std::span<const uint8_t>(data, size));
  return 0;
}
