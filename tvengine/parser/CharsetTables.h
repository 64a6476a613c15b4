#pragma once
// Fixed code tables for turning broadcast text into Windows-1252 (generated into
// CharsetTables.cpp by GenerateCharsetTables.py).
#include <cstddef>
#include <cstdint>

namespace charset_tables {

// Bytes 0xA0-0xFF of ISO/IEC 8859 part n (index n, 1 to 16) as Windows-1252 bytes;
// characters the code page lacks become their base letter or '?'.
extern const uint8_t kIso8859UpperHalf[17][96];

// U+0100-U+024F as Windows-1252 bytes, the same way.
extern const uint8_t kLatinExtended[0x150];

// The code points of Windows-1252 bytes 0x80-0x9F; 0 where the byte is unassigned.
extern const uint16_t kCp1252High[32];

// A letter with one of the default table's diacritical marks (0xC1-0xCF) that
// Windows-1252 holds as one character.
struct TComposedLetter {
  uint8_t Mark;
  char Base;
  uint8_t Composed;
};
extern const TComposedLetter kComposedLetters[];
extern const size_t kComposedLetterCount;

}  // namespace charset_tables
