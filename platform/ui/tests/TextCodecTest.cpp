// Single-byte text at the Qt boundary: what a user types is stored as the bytes the display
// converts back into the same text.
#include <gtest/gtest.h>

#include "TextCodec.h"

namespace {

struct TTypedCase {
  const char* Title;
  const char16_t* Typed;
  std::string Stored;
};

class TypedText : public ::testing::TestWithParam<TTypedCase> {};

TEST_P(TypedText, IsStoredAsWindows1252) {
  const TTypedCase& c = GetParam();
  EXPECT_EQ(platform::ToSingleByte(QString::fromUtf16(c.Typed)), c.Stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedText,
    ::testing::Values(TTypedCase{"Precomposed", u"Alpha Tw\u00E9", "Alpha Tw\xE9"},
                      // An input method or a pasted text may give the letter and its accent apart.
                      TTypedCase{"LetterAndCombiningAccent", u"Alpha Twe\u0301", "Alpha Tw\xE9"},
                      TTypedCase{"EuroSign", u"\u20AC 5", "\x80 5"},
                      // What the code page lacks stays as a mark; the rest of the name is kept.
                      TTypedCase{"LetterTheCodePageLacks", u"Kos\u0151 TV", "Kos? TV"}),
    [](const auto& info) { return std::string(info.param.Title); });

TEST(SingleByteText, EveryByteShownIsStoredAgainAsItself) {
  for (int b = 1; b < 256; ++b) {
    const std::string stored(1, static_cast<char>(b));
    EXPECT_EQ(platform::ToSingleByte(platform::FromSingleByte(stored)), stored) << "byte " << b;
  }
}

}  // namespace
