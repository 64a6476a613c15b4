/*
 * Turns the virtual satellites and the parsed scan-table files into one list of satellite tables,
 * and writes that list as catalogue lines and as INI transponder sections. Convert lists the
 * virtual satellites first and marks their positions as taken. Each scan-table file whose name
 * gives a free position adds its usable DVB-S entries to a per-position TMergedPosition, and the
 * ordered map then appends those positions in ascending order. Both Format functions walk the same
 * list, so catalogue line n and INI section n describe the same satellite.
 */
#include "SatTableConverter.h"

#include "IniDocument.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <set>

namespace sattables {
namespace {

std::optional<char> PolarisationLetter(std::string_view text) {
  if (text == "HORIZONTAL") return 'H';
  if (text == "VERTICAL") return 'V';
  if (text == "LEFT") return 'L';
  if (text == "RIGHT") return 'R';
  return std::nullopt;
}

// Converts kHz to MHz or S/s to kS/s, halves up, for the non-negative values ParseScanTable gives:
// 11778500 becomes 11779, and 11778499 becomes 11778.
int32_t RoundThousandths(int64_t value) { return static_cast<int32_t>((value + 500) / 1000); }

// Catalogue lines split at "#" and INI sections end at "]": keep names printable and
// free of both.
std::string CleanName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes, bytes above 0x7E and the three separators become '-', so "Sat#1" becomes
    // "Sat-1".
    out += (u < 0x20 || u > 0x7E || c == '#' || c == '[' || c == ']') ? '-' : c;
  }
  return out;
}

struct TMergedPosition {
  std::set<std::string> Names;
  std::set<TTableTransponder> Transponders;
};

}  // namespace

std::vector<TScanTableFile> TSatTableConverter::ReadScanTableFolder(const std::string& folder) {
  std::vector<TScanTableFile> files;
  std::error_code error;
  // The error_code overloads make a missing or unreadable folder give an empty list instead of
  // throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({entry.path().filename().string(), text.str()});
  }
  // Directory order is unspecified; sorting keeps the returned list, and with it the left-out
  // report, in the same order on every run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.FileName < b.FileName; });
  return files;
}

std::string TSatelliteTable::PositionText() const {
  char text[8];
  // Zero-padded to four digits, so 192 becomes "0192E"; the buffer holds those five characters and
  // the terminator.
  std::snprintf(text, sizeof text, "%04dE", static_cast<int>(Position));
  return text;
}

std::string TSatelliteTable::SectionName() const { return "(" + PositionText() + ")" + Name; }

std::vector<TSatelliteTable> TSatTableConverter::Convert(const std::vector<TVirtualSatellite>& virtualSatellites,
                                                         const std::vector<TScanTableFile>& scanTables,
                                                     std::vector<std::string>* leftOut) {
  std::vector<TSatelliteTable> tables;
  std::set<int32_t> taken;
  for (const auto& satellite : virtualSatellites) {
    TSatelliteTable table;
    table.Position = satellite.Position;
    table.Name = satellite.Name;
    // Virtual transponders are copied unchecked; the tuner limits below apply only to scan-table
    // entries.
    for (const auto& t : satellite.Transponders) table.Transponders.push_back({t.FrequencyMHz, t.Polarisation, t.SymbolRate});
    taken.insert(satellite.Position);
    tables.push_back(std::move(table));
  }

  std::map<int32_t, TMergedPosition> merged;  // ordered by position
  for (const auto& file : scanTables) {
    const auto name = ParseScanTableName(file.FileName);
    // The whole file is skipped when its name gives no position or a virtual satellite already
    // holds that position.
    if (!name || taken.contains(name->EastPosition)) continue;
    std::set<TTableTransponder> found;
    for (const auto& entry : ParseScanTable(file.Text)) {
      if (entry.DeliverySystem != "DVBS") continue;
      const auto letter = PolarisationLetter(entry.Polarization);
      const int32_t frequency = RoundThousandths(entry.FrequencyKHz);
      const int32_t symbolRate = RoundThousandths(entry.SymbolRate);
      if (!letter || frequency <= 0 || symbolRate <= 0) continue;
      // Entries that round to 0 were dropped silently above; these ones are reported, e.g. 1500
      // MHz horizontal at 27500 kS/s as "file: 1500,H,27500".
      if (frequency < kMinFrequencyMHz || symbolRate < kMinSymbolRate || symbolRate > kMaxSymbolRate) {
        if (leftOut)
          leftOut->push_back(file.FileName + ": " + std::to_string(frequency) + "," + *letter + "," +
                             std::to_string(symbolRate));
        continue;
      }
      found.insert({frequency, *letter, symbolRate});
    }
    // A file with no usable entry adds neither its name nor an empty position.
    if (found.empty()) continue;
    auto& position = merged[name->EastPosition];
    position.Names.insert(CleanName(name->Satellite));
    position.Transponders.insert(found.begin(), found.end());
  }
  for (const auto& [position, data] : merged) {
    TSatelliteTable table;
    table.Position = position;
    // Names come from a set, so "SatA" from two files appears once, and {"SatA", "SatB"} joins as
    // "SatA/SatB".
    for (const auto& name : data.Names) table.Name += (table.Name.empty() ? "" : "/") + name;
    // std::set orders by frequency, then letter, then symbol rate.
    table.Transponders.assign(data.Transponders.begin(), data.Transponders.end());
    tables.push_back(std::move(table));
  }
  return tables;
}

std::string TSatTableConverter::FormatCatalogue(const std::vector<TSatelliteTable>& tables) {
  std::string out;
  for (const auto& table : tables) out += table.PositionText() + "#" + table.Name + "\r\n";
  return out;
}

std::string TSatTableConverter::FormatTransponderTables(const std::vector<TSatelliteTable>& tables) {
  TIniDocument doc;
  for (const auto& table : tables) {
    auto& section = doc.AddSection(table.SectionName());
    // Count comes first, then P1..Pn numbered from 1, e.g. "P1=10714,H,22000".
    section.Values.emplace_back("Count", std::to_string(table.Transponders.size()));
    for (size_t i = 0; i < table.Transponders.size(); ++i) {
      const auto& t = table.Transponders[i];
      section.Values.emplace_back("P" + std::to_string(i + 1),
                                  std::to_string(t.FrequencyMHz) + "," + t.Polarisation + "," + std::to_string(t.SymbolRate));
    }
  }
  return doc.Format();
}

}  // namespace sattables
