// Feeds arbitrary bytes to the video stream check, cut into pieces at the sizes the first
// byte gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/VideoStreamCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = (data[0] % 16) + 1;
  platform::media::TVideoStreamCheck check;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  for (size_t at = 0; at < bytes.size(); at += step) check.Feed(bytes.subspan(at, std::min(step, bytes.size() - at)));
  return 0;
}
