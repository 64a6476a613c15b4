/*
 * Reads the virtual sky's INI-style text into satellites and transponders, and checks that stream
 * paths stay inside the definition folder. ParseIni splits the text into named sections of
 * key/value pairs. ParseVirtualSky reads the [Satellites] Count, then each [SatelliteN] section's
 * Position, DiSEqCPort, Count and P1..PN entries. It notes each rejected entry in Problems and
 * goes on. The missing-stream helpers check the parsed file names against a folder and give the
 * text the user is shown.
 */
#include "VirtualSky.h"

#include <charconv>
#include <optional>
#include <utility>

#include "Folders.h"

namespace platform::tuners {

namespace {

// Carriage returns are stripped along with spaces and tabs, so files with CRLF line ends parse
// like LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Compares ASCII letters without regard to case. Section names and keys both go through it, so
// "[satellite1]" and "dISEqCPort" match.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Only a whole, trimmed decimal passes: " 42 " gives 42, while "12x", "", "+5" or a value beyond
// int32 give nullopt. from_chars does accept a leading '-', so callers check ranges themselves.
std::optional<int32_t> Number(std::string_view text) {
  text = Trim(text);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

struct TSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;
  // With duplicate keys, the first one in the section wins and later ones are ignored.
  std::optional<std::string> Get(std::string_view key) const {
    for (const auto& [k, v] : Values)
      if (SameText(k, key)) return v;
    return std::nullopt;
  }
};

// A line starting with ';' is a comment. A '[' line without a closing ']' is dropped, so the keys
// after it still land in the previous section. Key lines before any section, and lines without
// '=', are ignored.
std::vector<TSection> ParseIni(std::string_view text) {
  std::vector<TSection> sections;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() == ']') sections.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || sections.empty()) continue;
    sections.back().Values.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
  }
  return sections;
}

// With duplicate section names, only the first is ever found.
const TSection* Find(const std::vector<TSection>& sections, std::string_view name) {
  for (const auto& s : sections)
    if (SameText(s.Name, name)) return &s;
  return nullptr;
}

// Keeps the file's own limit on counts, so a damaged count cannot make the reader spin.
constexpr int32_t kMaxCount = 1000;

}  // namespace

// "a/b.ts" passes. "/x", "a\\b", "../x", "a/./b", "a//b" and "a/" (the empty part left after the
// trailing slash) all fail.
bool IsSafeStreamPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) return false;
  }
  return true;
}

TVirtualSky ParseVirtualSky(std::string_view text) {
  TVirtualSky sky;
  const auto sections = ParseIni(text);
  const TSection* head = Find(sections, "Satellites");
  const auto count = head ? Number(head->Get("Count").value_or("")) : std::nullopt;
  // A count of 0 is accepted and gives an empty sky with no problem noted.
  if (!count || *count < 0 || *count > kMaxCount) {
    sky.Problems.push_back("[Satellites] Count missing or out of range");
    return sky;
  }
  // Satellites are numbered from 1. A missing section is noted and skipped, and the later numbers
  // are still read.
  for (int32_t n = 1; n <= *count; ++n) {
    const std::string name = "Satellite" + std::to_string(n);
    const TSection* section = Find(sections, name);
    if (!section) {
      sky.Problems.push_back("[" + name + "] missing");
      continue;
    }
    TSkySatellite satellite;
    satellite.Name = section->Get("Name").value_or("");
    const auto position = Number(section->Get("Position").value_or(""));
    const auto port = Number(section->Get("DiSEqCPort").value_or(""));
    const auto transponders = Number(section->Get("Count").value_or(""));
    if (!position || *position < 0 || *position > 3599 || !port || *port < 1 || *port > 4 || !transponders ||
        *transponders < 0 || *transponders > kMaxCount) {
      sky.Problems.push_back("[" + name + "] Position, DiSEqCPort or Count missing or out of range");
      continue;
    }
    satellite.Position = *position;
    satellite.Port = *port;
    for (int32_t i = 1; i <= *transponders; ++i) {
      const std::string key = "P" + std::to_string(i);
      const auto value = section->Get(key);
      std::vector<std::string_view> fields;
      if (value) {
        std::string_view rest = *value;
        // The value is split on every comma, so a stream file name containing a comma gives more
        // than four fields and the entry is rejected.
        for (;;) {
          const size_t comma = rest.find(',');
          fields.push_back(Trim(rest.substr(0, comma)));
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
      }
      const auto frequency = fields.size() == 4 ? Number(fields[0]) : std::nullopt;
      const auto symbolRate = fields.size() == 4 ? Number(fields[2]) : std::nullopt;
      const bool polarisationOk = fields.size() == 4 && fields[1].size() == 1 &&
                                  (fields[1][0] == 'H' || fields[1][0] == 'V' || fields[1][0] == 'h' || fields[1][0] == 'v');
      if (!frequency || *frequency <= 0 || !symbolRate || *symbolRate <= 0 || !polarisationOk ||
          !IsSafeStreamPath(fields[3])) {
        sky.Problems.push_back("[" + name + "] " + key + " is not frequency,H|V,symbol rate,stream file");
        continue;
      }
      // Clearing bit 0x20 upper-cases an ASCII letter, so 'h' and 'v' are stored as 'H' and 'V'.
      satellite.Transponders.push_back(
          {*frequency, static_cast<char>(fields[1][0] & ~0x20), *symbolRate, std::string(fields[3])});
    }
    // A satellite is kept even when all its transponders were rejected.
    sky.Satellites.push_back(std::move(satellite));
  }
  return sky;
}

std::string DefaultVirtualSkyFile() { return platform::ProgramFolder() + "VirtualSatellites.ini"; }

// A file is listed once for each transponder that names it, so a shared missing file appears more
// than once.
std::vector<std::string> MissingStreams(const TVirtualSky& sky, const std::string& folder) {
  std::vector<std::string> missing;
  const std::string base = platform::IncludeTrailingSlash(folder);
  for (const auto& satellite : sky.Satellites)
    for (const auto& transponder : satellite.Transponders)
      if (!platform::FileExists(base + transponder.StreamFile)) missing.push_back(transponder.StreamFile);
  return missing;
}

std::string MissingStreamsText(const std::string& folder) {
  return "The virtual satellites' streams are missing from the folder " + folder +
         ". Build the program again or reinstall it.";
}

}  // namespace platform::tuners
