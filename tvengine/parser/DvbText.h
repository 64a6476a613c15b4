#pragma once
// Text fields of broadcast service information (names, titles, descriptions) as
// single-byte Windows-1252 text. The first bytes of a field may select its character
// table: the default Latin table with non-spacing diacritical marks, a part of
// ISO/IEC 8859, two-byte Unicode, UTF-8, or one of the East Asian tables.
#include <cstdint>
#include <span>
#include <string>

// Converts one text field. Characters that Windows-1252 lacks become their base letter
// where there is one, else '?'. Control codes are removed; the broadcast line break
// (and a stray CR or LF) becomes one space, so the result never holds CR or LF.
// A field in a compressed encoding gives the empty string.
std::string DvbTextToCp1252(std::span<const uint8_t> text);
