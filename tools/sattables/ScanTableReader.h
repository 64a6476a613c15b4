#pragma once
// Reader of the public DVB-S transponder lists (dtv-scan-tables, dvbv5 format): one file
// per satellite, named "<name>-<degrees><E|W>", holding blocks that each open with a
// "[...]" header line (usually "[CHANNEL]") followed by "KEY = VALUE" lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sattables {

struct TScanTableEntry {
  std::string DeliverySystem;  // "DVBS", "DVBS2", ...
  int64_t FrequencyKHz = 0;
  std::string Polarization;    // "HORIZONTAL", "VERTICAL", "LEFT", "RIGHT"
  int64_t SymbolRate = 0;      // symbols per second
};

// Blocks missing a frequency, a polarisation or a symbol rate, or holding a value that is
// not a number, are left out.
std::vector<TScanTableEntry> ParseScanTable(std::string_view text);

struct TScanTableName {
  std::string Satellite;     // the file name without its position
  int32_t EastPosition = 0;  // tenths of a degree east, 0 to 3599
};

// "Astra-19.2E" -> ("Astra", 192). A west position w becomes 3600 - w tenths east, so
// "AMC-11-131.0W" -> ("AMC-11", 2290) and 0.0W is 0. Nothing for a name without a
// position or with one beyond 180 degrees.
std::optional<TScanTableName> ParseScanTableName(std::string_view fileName);

}  // namespace sattables
