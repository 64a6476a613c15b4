#pragma once
// Builds the shipped satellite catalogue "TDVBS.sat" and transponder tables "TSat.ini"
// from the virtual satellites and the public DVB-S transponder lists.
//
// Rules:
// - The virtual satellites come first, in the order of their definition file; the public
//   satellites follow in ascending order of position.
// - Only DVB-S entries are taken (DELIVERY_SYSTEM = DVBS); DVB-S2 and every other system
//   are left out, as are entries whose polarisation is not HORIZONTAL, VERTICAL, LEFT or
//   RIGHT and entries of frequency or symbol rate 0.
// - Frequencies are rounded to whole MHz and symbol rates to whole kS/s, halves up.
// - A west position w becomes 3600 - w tenths of a degree east (13.0W is 3470E).
// - Files that name the same position are merged into one satellite: its name is the
//   files' satellite names in sorted order joined by "/", its transponders the union of
//   theirs without repeats, sorted by frequency, then polarisation, then symbol rate.
// - A public position that a virtual satellite occupies is left out, so every satellite
//   id in the catalogue is unique; so is a position left without DVB-S transponders.
#include "ScanTableReader.h"
#include "VirtualSatellites.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sattables {

struct TTableTransponder {
  int32_t FrequencyMHz = 0;
  char Polarisation = 'H';  // H, V, L, R
  int32_t SymbolRate = 0;   // kS/s
  auto operator<=>(const TTableTransponder&) const = default;
};

struct TSatelliteTable {
  int32_t Position = 0;  // tenths of a degree east
  std::string Name;
  std::vector<TTableTransponder> Transponders;

  std::string PositionText() const;  // "0192E"
  std::string SectionName() const;   // "(0192E)Name", the catalogue's list text
};

struct TScanTableFile {
  std::string FileName;  // e.g. "Astra-19.2E"
  std::string Text;
};

class TSatTableConverter {
 public:
  // Every regular file of the folder, sorted by name; none when the folder is missing.
  static std::vector<TScanTableFile> ReadScanTableFolder(const std::string& folder);

  // Entries that no DVB-S tuner can take (below kMinFrequencyMHz, or a symbol rate outside
  // kMinSymbolRate..kMaxSymbolRate) are left out; with leftOut each one is listed there as
  // "file: frequency MHz,letter,symbol rate kS/s".
  static std::vector<TSatelliteTable> Convert(const std::vector<TVirtualSatellite>& virtualSatellites,
                                              const std::vector<TScanTableFile>& scanTables,
                                              std::vector<std::string>* leftOut = nullptr);
  static constexpr int32_t kMinFrequencyMHz = 2500;
  static constexpr int32_t kMinSymbolRate = 1000;
  static constexpr int32_t kMaxSymbolRate = 45000;

  // "TDVBS.sat": position + "#" + name per satellite, CR LF line ends.
  static std::string FormatCatalogue(const std::vector<TSatelliteTable>& tables);
  // "TSat.ini": one section per satellite with "Count" and "P1".."Pn" = MHz,letter,kS/s.
  static std::string FormatTransponderTables(const std::vector<TSatelliteTable>& tables);
};

}  // namespace sattables
