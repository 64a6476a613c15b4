/*
 * Cuts encoder output into access units by locating start codes or sync words. SplitMpegVideo
 * first copies the first sequence header with its extensions. It then walks the start codes and
 * closes a picture whenever a sequence header, GOP header or picture start follows it, so each
 * picture's Data carries the headers gathered before it. The audio splitters read each frame's
 * length from its header and step from frame to frame. They skip bytes only before the first
 * frame, throw if sync is lost after it, and drop a cut last frame.
 */
#include "ElementaryStream.h"

#include <array>
#include <optional>

namespace streamgen {
namespace {

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGopHeader = 0xB8;

struct TStartCode {
  size_t Offset;
  uint8_t Code;
};

// A match needs the code byte inside the data. After a match the scan resumes at the code byte, so
// the 00 00 01 prefix is not counted twice.
std::vector<TStartCode> FindStartCodes(std::span<const uint8_t> data) {
  std::vector<TStartCode> codes;
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      codes.push_back({i, data[i + 3]});
      i += 2;
    }
  }
  return codes;
}

}  // namespace

std::vector<TVideoPicture> SplitMpegVideo(std::span<const uint8_t> stream) {
  const auto codes = FindStartCodes(stream);
  // The first sequence header with its extensions: up to the first GOP header or picture.
  std::optional<TBytes> sequenceHeader;
  // Only the first sequence header is used: the outer loop stops after it, and if no GOP or
  // picture follows it the check below throws.
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].Code != kSequenceHeader) continue;
    for (size_t j = i + 1; j < codes.size(); ++j) {
      if (codes[j].Code == kGopHeader || codes[j].Code == kPictureStart) {
        sequenceHeader = TBytes(stream.begin() + static_cast<std::ptrdiff_t>(codes[i].Offset),
                                stream.begin() + static_cast<std::ptrdiff_t>(codes[j].Offset));
        break;
      }
    }
    break;
  }
  if (!sequenceHeader) throw EElementaryStreamError("video stream without a sequence header");

  std::vector<TVideoPicture> pictures;
  TVideoPicture current;
  bool pendingSequence = false;  // the bytes gathered so far begin with a sequence header
  bool havePicture = false;      // `current` holds a picture start code
  // Each start code's bytes run up to the next start code or the end of the stream.
  for (size_t i = 0; i < codes.size(); ++i) {
    const size_t begin = codes[i].Offset;
    const size_t end = i + 1 < codes.size() ? codes[i + 1].Offset : stream.size();
    const uint8_t code = codes[i].Code;
    const bool opensUnit = code == kSequenceHeader || code == kGopHeader || code == kPictureStart;
    // Closing on the next unit means headers between two pictures are attached to the later one.
    if (opensUnit && havePicture) {
      pictures.push_back(std::move(current));
      current = TVideoPicture{};
      havePicture = false;
      pendingSequence = false;
    }
    // A sequence end neither closes a picture nor has its bytes copied.
    if (code == kSequenceEnd) continue;
    if (code == kSequenceHeader) pendingSequence = true;
    if (code == kGopHeader) {
      current.StartsGop = true;
      // The copy is made only when nothing has been gathered yet for this unit; a GOP directly
      // after the stream's own sequence header gets none, since pendingSequence is already set.
      if (!pendingSequence && current.Data.empty()) {
        current.Data = *sequenceHeader;
        pendingSequence = true;
      }
    }
    if (code == kPictureStart) {
      // The picture start code takes 4 bytes and the 10-bit temporal reference comes next, so
      // picture_coding_type sits in bits 5 to 3 of byte 5.
      if (end - begin < 6) throw EElementaryStreamError("truncated picture header");
      current.CodingType = static_cast<uint8_t>((stream[begin + 5] >> 3) & 0x07);
      havePicture = true;
    }
    current.Data.insert(current.Data.end(), stream.begin() + static_cast<std::ptrdiff_t>(begin),
                        stream.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // Headers that follow the last picture are never pushed.
  if (havePicture) pictures.push_back(std::move(current));
  return pictures;
}

std::vector<TBytes> SplitMpegAudio(std::span<const uint8_t> stream) {
  // Bitrates in kbit/s by layer and bitrate index; index 0 and index 15 are 0 and rejected below.
  static constexpr std::array<std::array<int, 16>, 3> kBitrates{{
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // layer III
  }};
  static constexpr std::array<int, 4> kRates{44100, 48000, 32000, 0};
  std::vector<TBytes> frames;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    // A sync needs the first 11 bits set.
    if (stream[at] != 0xFF || (stream[at + 1] & 0xE0) != 0xE0) {
      if (!frames.empty()) throw EElementaryStreamError("lost MPEG audio sync");
      ++at;
      continue;
    }
    const int version = (stream[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2
    const int layerBits = (stream[at + 1] >> 1) & 3;
    const int bitrateIndex = stream[at + 2] >> 4;
    const int rateIndex = (stream[at + 2] >> 2) & 3;
    const int padding = (stream[at + 2] >> 1) & 1;
    // Accepts MPEG-1 only, and rejects a reserved layer, a reserved sample rate, and a free or
    // invalid bitrate. Layer bits 3 mean layer I, which is row 0.
    if (version != 3 || layerBits == 0 || kRates[rateIndex] == 0 || kBitrates[3 - layerBits][bitrateIndex] == 0) {
      throw EElementaryStreamError("unsupported MPEG audio header");
    }
    const int layer = 4 - layerBits;
    const int bitrate = kBitrates[layer - 1][bitrateIndex] * 1000;
    const size_t length = layer == 1 ? static_cast<size_t>((12 * bitrate / kRates[rateIndex] + padding) * 4)
                                     : static_cast<size_t>(144 * bitrate / kRates[rateIndex] + padding);
    if (at + length > stream.size()) break;  // a cut last frame is dropped
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return frames;
}

std::vector<TBytes> SplitAc3(std::span<const uint8_t> stream) {
  // Frame sizes in 16-bit words for 48 kHz by frmsizecod / 2.
  static constexpr std::array<int, 19> kWords48{64, 80, 96, 112, 128, 160, 192, 224, 256, 320,
                                                384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
  std::vector<TBytes> frames;
  size_t at = 0;
  // Byte 4 of the header is needed for the sample-rate and frame-size codes.
  while (at + 5 <= stream.size()) {
    if (stream[at] != 0x0B || stream[at + 1] != 0x77) {
      if (!frames.empty()) throw EElementaryStreamError("lost AC-3 sync");
      ++at;
      continue;
    }
    const int fscod = stream[at + 4] >> 6;
    const int frmsizecod = stream[at + 4] & 0x3F;
    // Only fscod 0 (48 kHz) passes, and frmsizecod 0 to 37, so that half of it indexes the table.
    if (fscod != 0 || frmsizecod / 2 >= static_cast<int>(kWords48.size())) {
      throw EElementaryStreamError("AC-3 stream is not 48 kHz or has a bad frame size code");
    }
    // Words become bytes: frmsizecod 20 gives 384 words, which is 768 bytes, one 192 kbit/s frame.
    const size_t length = static_cast<size_t>(kWords48[frmsizecod / 2]) * 2;
    if (at + length > stream.size()) break;
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return frames;
}

}  // namespace streamgen
