/*
 * Parses and prints 128-bit identifiers in the "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form.
 * Parse strips optional braces, checks the dashes and reads each field with ReadHex, failing on
 * the first bad digit. FromString turns a failure into the null GUID, and ToString prints upper
 * case.
 */
#include "media/GUID.h"

#include <cstdio>

namespace platform::media {

namespace {

// Yields 0 to 15, or -1 for a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits from text at pos; false when any is not a hex digit.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint64_t& value) {
  // A text too short for the field fails here rather than being read past its end.
  if (pos + digits > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    // Each digit moves the value up four bits: "1A" gives 0x1, then 0x1A (26).
    value = value << 4 | static_cast<uint64_t>(v);
  }
  return true;
}

}  // namespace

std::optional<TGUID> TGUID::Parse(std::string_view text) {
  // Only a 38-character text must carry braces; after stripping, both forms are 36 long.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  TGUID g;
  uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  // Data4's first two bytes sit before the dash at 23, and the other six run on without dashes
  // from 24.
  const size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, bytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

// A malformed text cannot be told apart from a valid all-zero one.
TGUID TGUID::FromString(std::string_view text) { return Parse(text).value_or(TGUID{}); }

std::string TGUID::ToString() const {
  char buf[40];
  // The 38 characters and the terminator fit in the 40-byte buffer.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2,
                Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
  return buf;
}

}  // namespace platform::media
