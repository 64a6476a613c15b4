/*
 * Feeds arbitrary bytes to ParseVirtualSky and traps if a transponder it keeps has a stream file
 * that fails IsSafeStreamPath.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VirtualSky.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto sky = platform::tuners::ParseVirtualSky(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& satellite : sky.Satellites)
    for (const auto& tp : satellite.Transponders)
      if (!platform::tuners::IsSafeStreamPath(tp.StreamFile)) __builtin_trap();
  return 0;
}
