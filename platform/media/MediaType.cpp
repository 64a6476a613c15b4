/*
 * Builds media types and their little-endian format blocks, and matches a type against a pattern
 * whose null GUIDs act as wildcards. Each block builder fills a zeroed vector of the structure's
 * size at fixed offsets through the bounds-checked writers, which drop any out-of-range write.
 */
#include "media/MediaType.h"

namespace platform::media {

AM_MEDIA_TYPE MakeMediaType(const TGUID& major, const TGUID& sub, const TGUID& format,
                            std::vector<uint8_t> formatBlock) {
  AM_MEDIA_TYPE mt;
  mt.majortype = major;
  mt.subtype = sub;
  mt.formattype = format;
  mt.pbFormat = std::move(formatBlock);
  return mt;
}

bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& type) {
  if (!pattern.majortype.IsNull() && pattern.majortype != type.majortype) return false;
  if (!pattern.subtype.IsNull() && pattern.subtype != type.subtype) return false;
  // A format type is compared only when both sides set it, so a type without a format type still
  // matches a pattern that names one.
  if (!pattern.formattype.IsNull() && !type.formattype.IsNull() && pattern.formattype != type.formattype)
    return false;
  return true;
}

bool IsFullMediaType(const AM_MEDIA_TYPE& type) {
  return !type.majortype.IsNull() && !type.subtype.IsNull();
}

uint32_t ReadFormatU32(std::span<const uint8_t> block, size_t offset) {
  // The checks are ordered so the subtraction cannot wrap: with a 10-byte block, offset 8 leaves 2
  // bytes and reads 0, and offset 12 fails the first test.
  if (offset > block.size() || block.size() - offset < 4) return 0;
  return uint32_t{block[offset]} | uint32_t{block[offset + 1]} << 8 | uint32_t{block[offset + 2]} << 16 |
         uint32_t{block[offset + 3]} << 24;
}

uint16_t ReadFormatU16(std::span<const uint8_t> block, size_t offset) {
  if (offset > block.size() || block.size() - offset < 2) return 0;
  return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

int32_t ReadFormatI32(std::span<const uint8_t> block, size_t offset) {
  return static_cast<int32_t>(ReadFormatU32(block, offset));
}

void WriteFormatU32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  if (offset > block.size() || block.size() - offset < 4) return;
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteFormatU16(std::vector<uint8_t>& block, size_t offset, uint16_t value) {
  if (offset > block.size() || block.size() - offset < 2) return;
  block[offset] = static_cast<uint8_t>(value);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> MakeWaveFormatEx(uint16_t formatTag, uint16_t channels, uint32_t samplesPerSec,
                                      uint32_t avgBytesPerSec, uint16_t blockAlign,
                                      uint16_t bitsPerSample, uint16_t cbSize) {
  // The 18-byte header is followed by cbSize zeroed extra bytes; cbSize 22 gives a 40-byte block.
  std::vector<uint8_t> b(18u + cbSize, 0);
  WriteFormatU16(b, 0, formatTag);
  WriteFormatU16(b, 2, channels);
  WriteFormatU32(b, 4, samplesPerSec);
  WriteFormatU32(b, 8, avgBytesPerSec);
  WriteFormatU16(b, 12, blockAlign);
  WriteFormatU16(b, 14, bitsPerSample);
  WriteFormatU16(b, 16, cbSize);
  return b;
}

std::vector<uint8_t> MakeVideoInfo2(int32_t width, int32_t height, uint32_t fourcc, uint16_t bitCount) {
  std::vector<uint8_t> b(112, 0);
  // Writes right and bottom of rcSource (offset 0) and of rcTarget, leaving left and top at zero;
  // width sits at rect + 8 and height at rect + 12.
  for (size_t rect : {size_t{0}, kVih2RcTarget}) {
    WriteFormatU32(b, rect + 8, static_cast<uint32_t>(width));
    WriteFormatU32(b, rect + 12, static_cast<uint32_t>(height));
  }
  // 40 goes in the header's size field; planes at +12 is set to 1 and the FOURCC goes to +16.
  WriteFormatU32(b, kVih2BmiHeader, 40);
  WriteFormatU32(b, kVih2BmiHeader + kBmiWidth, static_cast<uint32_t>(width));
  WriteFormatU32(b, kVih2BmiHeader + kBmiHeight, static_cast<uint32_t>(height));
  WriteFormatU16(b, kVih2BmiHeader + 12, 1);
  WriteFormatU16(b, kVih2BmiHeader + 14, bitCount);
  WriteFormatU32(b, kVih2BmiHeader + 16, fourcc);
  return b;
}

std::vector<uint8_t> MakeMpeg2VideoInfo(int32_t width, int32_t height) {
  std::vector<uint8_t> b = MakeVideoInfo2(width, height, 0, 0);
  b.resize(112 + 20, 0);  // dwStartTimeCode, cbSequenceHeader, dwProfile, dwLevel, dwFlags
  return b;
}

}  // namespace platform::media
