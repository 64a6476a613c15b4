/*
 * Reads DVB scan-table text into entries: blocks are opened by "[...]" headers and followed by KEY
 * = VALUE lines, with "#" comments. It also derives a satellite name and east position from a file
 * name. ParseScanTable keeps at most one open TBlock; each header and the end of text hand it to
 * Finish, which keeps it only when it is valid and complete.
 */
#include "ScanTableReader.h"

#include "IniDocument.h"

#include <cctype>
#include <charconv>

namespace sattables {
namespace {

std::optional<int64_t> ParseNumber(std::string_view text) {
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a non-negative decimal integer: "27500000" passes, while "", "27.5",
  // "1x" and "-1" give nullopt.
  if (ec != std::errc{} || ptr != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

struct TBlock {
  TScanTableEntry Entry;
  // Once Valid is cleared it stays cleared, so a bad FREQUENCY is not rescued by a later good one.
  bool HasFrequency = false, HasSymbolRate = false, Valid = true;
};

void Finish(std::optional<TBlock>& block, std::vector<TScanTableEntry>& out) {
  // DeliverySystem is not required here; an entry without one is kept and left for the caller to
  // filter.
  if (block && block->Valid && block->HasFrequency && block->HasSymbolRate && !block->Entry.Polarization.empty()) {
    out.push_back(block->Entry);
  }
  block.reset();
}

}  // namespace

std::vector<TScanTableEntry> ParseScanTable(std::string_view text) {
  std::vector<TScanTableEntry> entries;
  std::optional<TBlock> block;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Every "[...]" header opens a transponder, whatever it is named.
      Finish(block, entries);
      block.emplace();
      continue;
    }
    const size_t eq = line.find('=');
    if (!block || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    // Keys are compared exactly, unlike in TIniDocument, and a repeated key overwrites the earlier
    // value.
    if (key == "DELIVERY_SYSTEM") {
      block->Entry.DeliverySystem = std::string(value);
    } else if (key == "POLARIZATION") {
      block->Entry.Polarization = std::string(value);
    } else if (key == "FREQUENCY" || key == "SYMBOL_RATE") {
      const auto number = ParseNumber(value);
      if (!number) {
        block->Valid = false;
      } else if (key == "FREQUENCY") {
        block->Entry.FrequencyKHz = *number;
        block->HasFrequency = true;
      } else {
        block->Entry.SymbolRate = *number;
        block->HasSymbolRate = true;
      }
    }
  }
  Finish(block, entries);
  return entries;
}

std::optional<TScanTableName> ParseScanTableName(std::string_view fileName) {
  if (fileName.size() < 2) return std::nullopt;
  const char side = fileName.back();
  if (side != 'E' && side != 'W') return std::nullopt;
  // Walk back over "<digits>[.<digits>]".
  size_t start = fileName.size() - 1;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(fileName[start - 1])) || fileName[start - 1] == '.')) --start;
  std::string_view number = fileName.substr(start, fileName.size() - 1 - start);
  // The number must start with a digit, so "Sat-.5E" is rejected.
  if (number.empty() || !std::isdigit(static_cast<unsigned char>(number.front()))) return std::nullopt;
  const size_t dot = number.find('.');
  if (dot != std::string_view::npos && number.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  if (whole.empty() || whole.size() > 3) return std::nullopt;
  int32_t tenths = 0;
  for (char c : whole) tenths = tenths * 10 + (c - '0');
  tenths *= 10;
  // Tenths from the first decimal, rounded half up by the second.
  if (!fraction.empty()) tenths += fraction[0] - '0';
  // For "Sat-30.05W": whole 30 gives 300, the first decimal adds 0, and the second decimal 5 adds
  // 1, giving 301; digits past the second are ignored.
  if (fraction.size() > 1 && fraction[1] >= '5') tenths += 1;
  if (tenths > 1800) return std::nullopt;

  std::string_view satellite = fileName.substr(0, start);
  if (!satellite.empty() && (satellite.back() == '-' || satellite.back() == '_')) satellite.remove_suffix(1);
  // A name that is only a number, such as "19.2E" or "-19.2E", has no satellite part and is
  // rejected.
  if (satellite.empty()) return std::nullopt;
  TScanTableName name;
  name.Satellite = std::string(satellite);
  // West becomes 3600 - tenths, so "Sat-30.05W" gives 3299; the modulo makes 0W come out as 0, not
  // 3600.
  name.EastPosition = side == 'E' ? tenths % 3600 : (3600 - tenths) % 3600;
  return name;
}

}  // namespace sattables
