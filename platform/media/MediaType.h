#pragma once
// The media type of a pin or a connection: major type, subtype and a format block.

#include <cstdint>
#include <span>
#include <vector>

#include "media/Guids.h"

namespace platform::media {

struct AM_MEDIA_TYPE {
  TGUID majortype;
  TGUID subtype;
  bool bFixedSizeSamples = true;
  bool bTemporalCompression = false;
  uint32_t lSampleSize = 0;
  TGUID formattype;
  std::vector<uint8_t> pbFormat;  // the format block (cbFormat is its size)

  uint32_t cbFormat() const { return static_cast<uint32_t>(pbFormat.size()); }
  friend bool operator==(const AM_MEDIA_TYPE&, const AM_MEDIA_TYPE&) = default;
};

// A type with only the major type and subtype set (GUID_NULL in either is a wildcard when
// matching).
AM_MEDIA_TYPE MakeMediaType(const TGUID& major, const TGUID& sub = GUID_NULL,
                            const TGUID& format = GUID_NULL, std::vector<uint8_t> formatBlock = {});

// True when `pattern` matches `type`: equal major types and subtypes, where GUID_NULL in the
// pattern matches anything; a pattern's format type, when set, must also be equal.
bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& type);

// A type fully specified enough to connect with (major type and subtype not GUID_NULL).
bool IsFullMediaType(const AM_MEDIA_TYPE& type);

// Little-endian format-block helpers, bounds-checked (out-of-range reads give 0 and writes
// are dropped).
uint32_t ReadFormatU32(std::span<const uint8_t> block, size_t offset);
uint16_t ReadFormatU16(std::span<const uint8_t> block, size_t offset);
int32_t ReadFormatI32(std::span<const uint8_t> block, size_t offset);
void WriteFormatU32(std::vector<uint8_t>& block, size_t offset, uint32_t value);
void WriteFormatU16(std::vector<uint8_t>& block, size_t offset, uint16_t value);

// Format blocks the demultiplexer and decoders describe their pins with.
// WAVEFORMATEX (18 bytes + cbSize extra bytes, zero).
std::vector<uint8_t> MakeWaveFormatEx(uint16_t formatTag, uint16_t channels, uint32_t samplesPerSec,
                                      uint32_t avgBytesPerSec, uint16_t blockAlign,
                                      uint16_t bitsPerSample, uint16_t cbSize);
// VIDEOINFOHEADER2 (112 bytes) with rcSource = rcTarget = (0, 0, width, height) and the
// bitmap header's biWidth/biHeight; biCompression is the subtype's FOURCC (Data1).
std::vector<uint8_t> MakeVideoInfo2(int32_t width, int32_t height, uint32_t fourcc, uint16_t bitCount);
// MPEG2VIDEOINFO: a VIDEOINFOHEADER2 followed by the MPEG-2 fields (no sequence header).
std::vector<uint8_t> MakeMpeg2VideoInfo(int32_t width, int32_t height);

// Offsets inside VIDEOINFOHEADER2 / MPEG2VIDEOINFO.
inline constexpr size_t kVih2RcTarget = 16;   // RECT: left, top, right, bottom (int32 each)
inline constexpr size_t kVih2BmiHeader = 72;  // BITMAPINFOHEADER
inline constexpr size_t kBmiWidth = 4;
inline constexpr size_t kBmiHeight = 8;

}  // namespace platform::media
