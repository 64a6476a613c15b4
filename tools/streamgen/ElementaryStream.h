#pragma once
// Splitting encoder output into access units: MPEG-2 video pictures, MPEG audio frames
// and AC-3 sync frames.
#include "SiTables.h"

#include <span>
#include <stdexcept>
#include <vector>

namespace streamgen {

class EElementaryStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TVideoPicture {
  TBytes Data;            // headers that precede the picture are included
  uint8_t CodingType = 0; // 1 I, 2 P, 3 B
  bool StartsGop = false;
};

// Pictures of an MPEG-2 video elementary stream. A sequence end code is dropped; every
// GOP that lacks one gets a copy of the stream's first sequence header (with its
// extensions), so a decoder can start at any GOP.
std::vector<TVideoPicture> SplitMpegVideo(std::span<const uint8_t> stream);

// MPEG-1/2 audio frames (layer I, II or III). Bytes before the first sync are skipped.
std::vector<TBytes> SplitMpegAudio(std::span<const uint8_t> stream);

// AC-3 sync frames.
std::vector<TBytes> SplitAc3(std::span<const uint8_t> stream);

}  // namespace streamgen
