/*
 * Feeds arbitrary bytes to the stream-layout parser; layout errors are expected, but any accepted
 * stream with an empty file name traps.
 */
#include "StreamLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto layout = streamgen::ParseStreamLayout(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& stream : layout.Streams) {
      if (stream.File.empty()) __builtin_trap();
    }
  } catch (const streamgen::ELayoutError&) {
  }
  return 0;
}
