/*
 * Tests for TGUID and the media-type helpers. They check that a GUID parses from text with or
 * without braces and in either letter case, that it formats back in upper case, and that it
 * compares and orders by value. They also check that a media-type pattern matches with GUID_NULL
 * fields acting as wildcards. The last test shows that the format-block readers and writers never
 * step past the end of their byte vector.
 */
#include <gtest/gtest.h>

#include "media/GUID.h"
#include "media/Guids.h"
#include "media/MediaType.h"

namespace platform::media {
namespace {

TEST(GuidTest, ParsesAndFormatsBothCases) {
  // Lower-case text parses, but ToString always writes upper case inside braces.
  const auto g = TGUID::Parse("{79376820-07d0-11cf-a24d-0020afd79767}");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, CLSID_DSoundRender);
  EXPECT_EQ(g->ToString(), "{79376820-07D0-11CF-A24D-0020AFD79767}");
  EXPECT_EQ(TGUID::Parse("79376820-07D0-11CF-A24D-0020AFD79767"), CLSID_DSoundRender);
  EXPECT_EQ(g->Data1, 0x79376820u);
  EXPECT_EQ(g->Data4[7], 0x67);
}

TEST(GuidTest, RejectsMalformedText) {
  // Rejected in turn: empty text, empty braces, one hex digit short, one hex digit too many, a
  // wrong separator, a non-hex digit, and parentheses in place of braces.
  for (const char* text : {"", "{}", "{79376820-07D0-11CF-A24D-0020AFD7976}", "{79376820-07D0-11CF-A24D-0020AFD797670}",
                           "{79376820+07D0-11CF-A24D-0020AFD79767}", "{7937682G-07D0-11CF-A24D-0020AFD79767}",
                           "(79376820-07D0-11CF-A24D-0020AFD79767)"})
    EXPECT_FALSE(TGUID::Parse(text)) << text;
  // FromString returns a null GUID on failure where Parse returns an empty result.
  EXPECT_TRUE(TGUID::FromString("nonsense").IsNull());
}

TEST(GuidTest, OrdersAndCompares) {
  EXPECT_LT(TGUID::FromString("{00000001-0000-0000-0000-000000000000}"),
            TGUID::FromString("{00000002-0000-0000-0000-000000000000}"));
  EXPECT_NE(MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG2_AUDIO);
  EXPECT_TRUE(GUID_NULL.IsNull());
}

TEST(MediaTypeTest, PatternsMatchWithWildcards) {
  const AM_MEDIA_TYPE video = MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video);
  EXPECT_TRUE(MediaTypeMatches(MakeMediaType(MEDIATYPE_Video), video));
  EXPECT_TRUE(MediaTypeMatches(MakeMediaType(GUID_NULL), video));
  EXPECT_FALSE(MediaTypeMatches(MakeMediaType(MEDIATYPE_Audio), video));
  EXPECT_FALSE(MediaTypeMatches(MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_AUDIO), video));
  // A null subtype is still a wildcard, but the format type that is set must equal the video's
  // FORMAT_MPEG2Video.
  EXPECT_FALSE(MediaTypeMatches(MakeMediaType(MEDIATYPE_Video, GUID_NULL, FORMAT_VideoInfo2), video));
}

TEST(MediaTypeTest, FormatBlockHelpersCheckBounds) {
  // The 40 bytes are an 18-byte header plus the 22 extra bytes counted at offset 16.
  std::vector<uint8_t> wave = MakeWaveFormatEx(0x0092, 6, 48000, 0, 0, 16, 22);
  ASSERT_EQ(wave.size(), 40u);
  EXPECT_EQ(ReadFormatU16(wave, 0), 0x0092);
  EXPECT_EQ(ReadFormatU16(wave, 2), 6);
  EXPECT_EQ(ReadFormatU32(wave, 4), 48000u);
  EXPECT_EQ(ReadFormatU16(wave, 16), 22);
  // A 4-byte read at 38 needs 42 bytes, so it yields 0.
  EXPECT_EQ(ReadFormatU32(wave, 38), 0u);  // past the end
  // A write at 39 would need 43 bytes, so it is dropped and the vector does not grow.
  WriteFormatU32(wave, 39, 7);             // dropped
  EXPECT_EQ(wave.size(), 40u);
  const auto vih2 = MakeVideoInfo2(720, 576, 0x32595559, 16);
  // The target rectangle's right and bottom edges sit at offsets 8 and 12.
  EXPECT_EQ(ReadFormatI32(vih2, kVih2RcTarget + 8), 720);
  EXPECT_EQ(ReadFormatI32(vih2, kVih2RcTarget + 12), 576);
  EXPECT_EQ(ReadFormatI32(vih2, kVih2BmiHeader + kBmiWidth), 720);
}

}  // namespace
}  // namespace platform::media
