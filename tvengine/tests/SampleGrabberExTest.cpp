// The sample-grabber source's picture conversions: the colour values of packed 4:2:2 pixels,
// the byte orders of YUY2 and UYVY, the bottom-up rows and the size checks; and that the
// source reports a system without the grabber filter.
#include <gtest/gtest.h>

#include <array>

#include "SampleGrabberEx.h"

namespace {

struct TColourCase {
  const char* Name;
  uint8_t Y, U, V;
  std::array<uint8_t, 3> Bgr;
};

const TColourCase kColours[] = {
    {"black", 16, 128, 128, {0, 0, 0}},
    {"white", 235, 128, 128, {255, 255, 255}},
    {"grey", 126, 128, 128, {128, 128, 128}},
    {"red, green clamped from -0.5", 81, 90, 240, {0, 0, 254}},
    {"green, clamped from 255.6", 145, 54, 34, {1, 255, 0}},
    {"blue", 41, 240, 110, {255, 0, 0}},
};

TEST(SampleGrabberEx, PackedPixelsConvertToRoundedClampedBgr) {
  for (const TColourCase& c : kColours) {
    const uint8_t yuy2[4] = {c.Y, c.U, c.Y, c.V};
    const uint8_t uyvy[4] = {c.U, c.Y, c.V, c.Y};
    for (bool isYuy2 : {true, false}) {
      std::array<uint8_t, 6> out{};
      ASSERT_TRUE(isYuy2 ? YUY2ToRGB24(yuy2, 2, 1, out) : UYVYToRGB24(uyvy, 2, 1, out)) << c.Name;
      for (int px = 0; px < 2; ++px)
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(out[static_cast<size_t>(3 * px + k)], c.Bgr[static_cast<size_t>(k)])
              << c.Name << (isYuy2 ? " YUY2" : " UYVY") << " pixel " << px << " byte " << k;
    }
  }
}

TEST(SampleGrabberEx, EachPixelKeepsItsOwnLumaAndRowsTurnBottomUp) {
  // Row 0: a black and a white pixel sharing grey chroma; row 1: two white pixels.
  const uint8_t yuy2[8] = {16, 128, 235, 128, 235, 128, 235, 128};
  std::array<uint8_t, 12> out{};
  ASSERT_TRUE(YUY2ToRGB24(yuy2, 2, 2, out));
  const std::array<uint8_t, 12> expected{255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255};
  EXPECT_EQ(out, expected);

  QImage picture;
  ASSERT_TRUE(TSampleGrabberEx::BufferToBitmap(TSampleGrabberEx::YUY2, yuy2, 2, 2, picture));
  EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::black)) << "the top row of the picture is the first source row";
  EXPECT_EQ(picture.pixelColor(1, 0), QColor(Qt::white));
}

TEST(SampleGrabberEx, ShortBuffersAndOddSizesAreRefused) {
  const std::array<uint8_t, 8> source{};
  std::array<uint8_t, 12> out{};
  EXPECT_FALSE(YUY2ToRGB24(std::span(source).first(7), 2, 2, out));
  EXPECT_FALSE(UYVYToRGB24(source, 2, 2, std::span(out).first(11)));
  EXPECT_FALSE(YUY2ToRGB24(source, 3, 1, out));
  EXPECT_FALSE(YUY2ToRGB24(source, 0, 2, out));
  QImage picture;
  EXPECT_FALSE(TSampleGrabberEx::BufferToBitmap(TSampleGrabberEx::RGB24, source, 2, 2, picture));
  EXPECT_FALSE(TSampleGrabberEx::BufferToBitmap(TSampleGrabberEx::UYVY, source, -2, 2, picture));
  EXPECT_TRUE(picture.isNull());
  // RGB24 rows are padded to four bytes: 2 x 2 needs 16 bytes.
  const std::array<uint8_t, 16> rgb{};
  EXPECT_TRUE(TSampleGrabberEx::BufferToBitmap(TSampleGrabberEx::RGB24, rgb, 2, 2, picture));
}

TEST(SampleGrabberEx, WithoutTheSystemFilterCreationFailsWithItsMessage) {
  try {
    TSampleGrabberEx grabber(TSampleGrabberEx::YUY2);
    EXPECT_NE(grabber.Filter(), nullptr);  // a system that has one
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The SampleGrabberEx Filter is not available on this system.");
  }
}

}  // namespace
