#pragma once
// The sky the virtual DVB-S tuner looks at: the satellites of "VirtualSatellites.ini" in
// the program folder (its format is described at the top of that file), each on one
// DiSEqC port, with transponders that play transport-stream files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::tuners {

struct TSkyTransponder {
  int32_t FrequencyMHz = 0;
  char Polarisation = 'H';  // 'H' or 'V'
  int32_t SymbolRate = 0;   // ksymbols per second
  std::string StreamFile;   // relative to the definition file's folder
};

struct TSkySatellite {
  std::string Name;
  int32_t Position = 0;  // tenths of a degree east
  int32_t Port = 1;      // DiSEqC port 1 to 4
  std::vector<TSkyTransponder> Transponders;
};

struct TVirtualSky {
  std::vector<TSkySatellite> Satellites;
  std::vector<std::string> Problems;  // entries that were left out, and why
};

// Reads the definition text. Entries that break the format are left out and named in
// Problems; everything else is kept.
TVirtualSky ParseVirtualSky(std::string_view text);

// Relative, "/" separated and inside the folder: no leading "/", no "." or ".." parts,
// no backslashes, no empty parts.
bool IsSafeStreamPath(std::string_view path);

// "VirtualSatellites.ini" in the program folder.
std::string DefaultVirtualSkyFile();

// The stream files of the sky that are not found relative to the folder.
std::vector<std::string> MissingStreams(const TVirtualSky& sky, const std::string& folder);
// What the user is told when the virtual satellites' streams are missing from the folder.
std::string MissingStreamsText(const std::string& folder);

}  // namespace platform::tuners
