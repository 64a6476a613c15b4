// The sample grabber's buffer conversion with any buffer, size and colour mode.
#include <cstddef>
#include <cstdint>
#include <span>

#include "SampleGrabberEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t mode = data[0] % 3;
  const int32_t width = static_cast<int8_t>(data[1]) * 4 + data[2] % 4;
  const int32_t height = static_cast<int8_t>(data[3]) * 2 + data[4] % 2;
  QImage picture;
  TSampleGrabberEx::BufferToBitmap(mode, std::span(data + 5, size - 5), width, height, picture);
  return 0;
}
