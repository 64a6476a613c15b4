#include "SatelliteInfo.h"

#include <cstdint>
#include <string_view>

// Catalogue text as read from "TDVBS.sat" or an imported "*.sat": lines, their split at
// "#" and the satellite id of the list text built from them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : SplitTextLines(text)) {
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    const TSatelliteRecord record = ParseSatelliteLine(line);
    if (record.Position.size() + record.SatelliteName.size() > line.size() + 5) __builtin_trap();
    const auto id = SatelliteIdOfText("(" + record.Position + ")" + record.SatelliteName);
    if (id && (*id > 9999 || *id < -999)) __builtin_trap();
  }
  return 0;
}
