/*
 * Fuzz entry point that treats the first input line as a file name and the rest as its content,
 * runs the name parser and the converter on them, and then formats the tables. It traps when any
 * table has a position outside 0 to 3599, no transponders, or a name holding '#', '[' or ']'.
 */
#include "SatTableConverter.h"
#include "ScanTableReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line names the file, the rest is its content.
  const size_t newline = text.find('\n');
  const std::string name = text.substr(0, newline);
  const std::string body = newline == std::string::npos ? std::string{} : text.substr(newline + 1);
  sattables::ParseScanTableName(name);
  const auto tables = sattables::TSatTableConverter::Convert({}, {{name, body}});
  for (const auto& table : tables) {
    if (table.Position < 0 || table.Position > 3599 || table.Transponders.empty()) __builtin_trap();
    if (table.Name.find_first_of("#[]") != std::string::npos) __builtin_trap();
  }
  sattables::TSatTableConverter::FormatTransponderTables(tables);
  return 0;
}
