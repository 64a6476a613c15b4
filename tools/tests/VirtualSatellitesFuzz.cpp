/*
 * Feeds arbitrary text to the virtual-satellite parser. Parse errors are expected, but every
 * transponder it accepts must name a stream file that passes the relative-path check, or the run
 * traps.
 */
#include "VirtualSatellites.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& satellite : sattables::ParseVirtualSatellites(text)) {
      for (const auto& transponder : satellite.Transponders) {
        if (!sattables::IsSafeRelativePath(transponder.StreamFile)) __builtin_trap();
      }
    }
  } catch (const sattables::EVirtualSatelliteError&) {
  }
  return 0;
}
