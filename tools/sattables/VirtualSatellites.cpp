/*
 * Parses the virtual-satellite INI text into satellites and their transponders, checking every
 * value and throwing EVirtualSatelliteError with "[section] key: reason" at the first fault.
 * TIniDocument supplies the lookups. RequireInt and ParseInt turn values into bounded integers,
 * SplitCommas breaks each "P<n>" transponder value into its four fields, and IsSafeRelativePath
 * vets the stream file names. Sections are read in a fixed order: "Satellites" first, then
 * "Satellite1" up to its Count. Each satellite is compared with the earlier ones for a reused
 * position or DiSEqC port.
 */
#include "VirtualSatellites.h"

#include "IniDocument.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace sattables {
namespace {

// Accepts only a whole trimmed decimal integer that fits int32, so "12x", "" and values out of
// range give nullopt; from_chars also takes a leading '-'.
std::optional<int32_t> ParseInt(std::string_view text) {
  text = Trim(text);
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Messages read "[Satellite2] Position: ..."; a missing section passes an empty key, giving
// "[Satellite2] : section missing".
[[noreturn]] void Fail(std::string_view section, std::string_view key, std::string_view what) {
  throw EVirtualSatelliteError("[" + std::string(section) + "] " + std::string(key) + ": " + std::string(what));
}

// Both bounds are inclusive, and a missing key fails before any parsing is tried.
int32_t RequireInt(const TIniDocument& doc, const std::string& section, std::string_view key, int32_t low, int32_t high) {
  const auto text = doc.Value(section, key);
  if (!text) Fail(section, key, "missing");
  const auto value = ParseInt(*text);
  if (!value || *value < low || *value > high) {
    Fail(section, key, "'" + *text + "' is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return *value;
}

// Always returns at least one part, even for empty text; "a,,b" gives three parts and a trailing
// comma gives an empty last part, each trimmed.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t comma = text.find(',');
    parts.push_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return parts;
}

}  // namespace

// Position 192 gives "0192E"; the 0 to 3599 range enforced by the parser keeps it to four digits,
// which with 'E' and the terminator fit the 8-byte buffer.
std::string TVirtualSatellite::PositionText() const {
  char text[8];
  std::snprintf(text, sizeof text, "%04dE", static_cast<int>(Position));
  return text;
}

// Rejects empty paths, a leading '/', any backslash, and any empty, "." or ".." component, so
// "streams/a.ts" passes while "a//b", "../x" and "a/" do not.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
    // A slash that ends the path leaves nothing after it, which is an empty last component.
    if (path.empty()) return false;
  }
  return true;
}

std::vector<TVirtualSatellite> ParseVirtualSatellites(std::string_view text) {
  const TIniDocument doc = TIniDocument::Parse(text);
  // A Count of 0 yields an empty list without reading any Satellite section.
  const int32_t count = RequireInt(doc, "Satellites", "Count", 0, 64);
  std::vector<TVirtualSatellite> satellites;
  for (int32_t s = 1; s <= count; ++s) {
    const std::string section = "Satellite" + std::to_string(s);
    // The section must exist even if every key would be missing, so the fault names the section
    // itself rather than its first key.
    if (doc.FindSection(section) == nullptr) Fail(section, "", "section missing");
    TVirtualSatellite satellite;
    // A missing Name becomes "" and is caught by the emptiness check below.
    satellite.Name = doc.Value(section, "Name").value_or("");
    if (satellite.Name.empty() || satellite.Name.find_first_of("#[]") != std::string::npos) {
      Fail(section, "Name", "must be non-empty and hold no '#', '[' or ']'");
    }
    satellite.Position = RequireInt(doc, section, "Position", 0, 3599);
    satellite.DiseqcPort = RequireInt(doc, section, "DiSEqCPort", 1, 4);
    // Only earlier satellites are compared, so a clash is reported at the later of the two
    // sections.
    for (const auto& other : satellites) {
      if (other.Position == satellite.Position) Fail(section, "Position", "used by an earlier satellite");
      if (other.DiseqcPort == satellite.DiseqcPort) Fail(section, "DiSEqCPort", "used by an earlier satellite");
    }
    // The same key name "Count" inside a Satellite section gives that satellite's number of "P<n>"
    // keys.
    const int32_t transponders = RequireInt(doc, section, "Count", 0, 999);
    for (int32_t t = 1; t <= transponders; ++t) {
      const std::string key = "P" + std::to_string(t);
      const auto value = doc.Value(section, key);
      if (!value) Fail(section, key, "missing");
      const auto parts = SplitCommas(*value);
      // Exactly four fields: an extra comma, for example inside the file name, fails here.
      if (parts.size() != 4) Fail(section, key, "expected frequency,polarisation,symbol rate,stream file");
      TVirtualTransponder transponder;
      const auto frequency = ParseInt(parts[0]);
      const auto symbolRate = ParseInt(parts[2]);
      if (!frequency || *frequency <= 0) Fail(section, key, "bad frequency");
      // Only the upper-case single letters pass, so front() below is always 'H' or 'V'.
      if (parts[1] != "H" && parts[1] != "V") Fail(section, key, "polarisation must be H or V");
      if (!symbolRate || *symbolRate <= 0) Fail(section, key, "bad symbol rate");
      if (!IsSafeRelativePath(parts[3])) Fail(section, key, "stream file must be a relative path inside the program folder");
      transponder.FrequencyMHz = *frequency;
      transponder.Polarisation = parts[1].front();
      transponder.SymbolRate = *symbolRate;
      transponder.StreamFile = std::string(parts[3]);
      satellite.Transponders.push_back(std::move(transponder));
    }
    satellites.push_back(std::move(satellite));
  }
  return satellites;
}

}  // namespace sattables
