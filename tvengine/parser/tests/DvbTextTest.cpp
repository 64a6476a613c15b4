// Broadcast text to Windows-1252.
#include <gtest/gtest.h>

#include "DvbText.h"
#include "DvbTime.h"

namespace {

// Reinterprets the string's chars as unsigned bytes without copying, so inputs can be written as
// literals with hex escapes. The span covers the whole size(), so zero bytes inside a std::string
// built with an explicit length reach the converter.
std::string Convert(std::string_view bytes) {
  return DvbTextToCp1252({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// One table row: what labels a failing expectation, input holds the raw broadcast bytes and
// expected holds the Windows-1252 result byte for byte.
struct TCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(ParserDvbText, ConvertsEveryCharacterTable) {
  // Rows holding a zero byte use std::string(pointer, length), since a plain literal would end at
  // its first zero. Literals are split as in "\xC2" "e" because a hex escape would otherwise also
  // take the following hex letter.
  const TCase cases[] = {
      {"plain", "News at Ten", "News at Ten"},
      {"empty", "", ""},
      {"default table marks", "\xC2" "e\xC3" "o\xCB" "c\xCF" "s", "\xE9\xF4\xE7\x9A"},
      {"mark without a Windows-1252 form", "\xCF" "c", "c"},
      {"mark at the end", "x\xC8", "x"},
      {"default table symbols", "\xA4 \xD3 \xD4 \xE9 \xFB", "\x80 \xA9 \x99 \xD8 \xDF"},
      {"ISO 8859-5 (Cyrillic is not in the code page)", "\x01\xB0\xB1 ok", "?? ok"},
      {"ISO 8859-9", "\x05\xDD\xFD", "Ii"},
      {"ISO 8859-2 through 0x10", std::string("\x10\x00\x02\xA9\xE8", 5), "\x8A" "c"},
      {"ISO 8859-15", "\x0B\xA4\xBC", "\x80\x8C"},
      {"two-byte Unicode", std::string("\x11\x00\x41\x20\xAC\x04\x10", 7), "A\x80?"},
      {"UTF-8", "\x15" "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xF0\x9F\x98\x80", "Gr\xFC\xDF" "e \x96 ?"},
      {"broken UTF-8", "\x15" "a\xC3" "b\x80", "a?b?"},
      {"East Asian table", "\x13" "AB\xB0\xA1" "C", "AB?C"},
      {"compressed text is not read", "\x1F\x01\x02\x03", ""},
      {"truncated 0x10 selector", "\x10\x00", ""},
  };
  // EXPECT_EQ does not stop the test, so every row runs even after one fails, and the label names
  // the row.
  for (const auto& c : cases) EXPECT_EQ(Convert(c.input), c.expected) << c.what;
}

TEST(ParserDvbText, ControlCodesGoAndLineBreaksBecomeSpaces) {
  const TCase cases[] = {
      {"emphasis", "\x86" "Big\x87" " day", "Big day"},
      {"broadcast line break", "one\x8Atwo", "one two"},
      {"CR LF", "one\r\ntwo", "one  two"},
      {"C0 controls", "a\x01\x1F" "b\x7F" "c", "abc"},
      {"line break in two-byte text", std::string("\x11\x00" "a\xE0\x8A\x00" "b\xE0\x86", 9), "a b"},
      {"line break in UTF-8", "\x15" "a\xEE\x82\x8A" "b", "a b"},
  };
  for (const auto& c : cases) {
    const std::string out = Convert(c.input);
    EXPECT_EQ(out, c.expected) << c.what;
    // Checks separately that no carriage return or line feed is left, so a row whose expected text
    // were mistyped still could not let a line break through.
    EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos) << c.what;
  }
}

TEST(ParserDvbTime, ModifiedJulianDatesAndBcdTimes) {
  const struct {
    uint16_t mjd;
    int32_t year, month, day;
  } dates[] = {{0xEFCB, 2026, 12, 13}, {0xC079, 1993, 10, 13}, {40587, 1970, 1, 1}, {51603, 2000, 2, 29}, {0, 1858, 11, 17}};
  // Each row pairs a 16-bit Modified Julian Date with the civil date it must give; 0 checks the
  // first day of the count and 51603 a leap day.
  for (const auto& d : dates) {
    const TCivilDate date = MjdToDate(d.mjd);
    EXPECT_EQ(date.Year, d.year) << d.mjd;
    EXPECT_EQ(date.Month, d.month) << d.mjd;
    EXPECT_EQ(date.Day, d.day) << d.mjd;
  }
  // Each byte holds two BCD digits, so 0x20, 0x15 and 0x09 read as 20:15:09.
  const auto t = DecodeBcdTime(0x20, 0x15, 0x09);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Hours, 20);
  EXPECT_EQ(t->Minutes, 15);
  EXPECT_EQ(t->Seconds, 9);
  // A byte whose low digit is above 9, minutes of 60 and all-ones bytes each give no value.
  EXPECT_FALSE(DecodeBcdTime(0x1A, 0x00, 0x00));
  EXPECT_FALSE(DecodeBcdTime(0x10, 0x60, 0x00));
  EXPECT_FALSE(DecodeBcdTime(0xFF, 0xFF, 0xFF));
}

}  // namespace
