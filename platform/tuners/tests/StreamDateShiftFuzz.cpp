#include <cstddef>
#include <cstdint>
#include <vector>

#include "StreamDateShift.h"

// Any bytes as a stream: the first byte chooses the shift; a stream rewritten forth and
// back is the stream again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t days = static_cast<int32_t>(data[0]) - 128;
  std::vector<uint8_t> stream(data + 1, data + size);
  const std::vector<uint8_t> original = stream;
  platform::tuners::TStreamDateShift::StreamMjd(stream);
  const size_t forth = platform::tuners::TStreamDateShift(days).Apply(stream);
  const size_t back = platform::tuners::TStreamDateShift(-days).Apply(stream);
  if (forth == back && stream != original) __builtin_trap();
  return 0;
}
