#pragma once
// Reader of the virtual satellites' definition file "VirtualSatellites.ini" (its format is
// described at the top of the file in data/). The table converter puts these satellites
// first into the shipped catalogue and transponder tables; the tests check the streams
// they name.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sattables {

struct TVirtualTransponder {
  int32_t FrequencyMHz = 0;
  char Polarisation = 'H';  // 'H' or 'V'
  int32_t SymbolRate = 0;   // ksymbols per second
  std::string StreamFile;   // relative to the program folder, "/" separated
};

struct TVirtualSatellite {
  std::string Name;
  int32_t Position = 0;    // tenths of a degree east, 0 to 3599
  int32_t DiseqcPort = 1;  // 1 to 4
  std::vector<TVirtualTransponder> Transponders;

  // Four digits of the position and "E", as the satellite catalogue spells it.
  std::string PositionText() const;
};

class EVirtualSatelliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws EVirtualSatelliteError naming the section and key of the first fault.
std::vector<TVirtualSatellite> ParseVirtualSatellites(std::string_view text);

// A stream path is accepted when it is relative and stays inside the program folder.
bool IsSafeRelativePath(std::string_view path);

}  // namespace sattables
