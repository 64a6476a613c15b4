#pragma once
// Tells from the first bytes of a video elementary stream whether the MPEG-2 decoders can
// take it: an MPEG-2 sequence header (00 00 01 B3) says yes; an H.264 sequence parameter
// set (00 00 01 67 or 47 and a known profile) or an HEVC video or sequence parameter set
// (00 00 01 40 01 or 42 01) before any sequence header says no. None of these can be an
// MPEG-2 slice: rows 71 and 103 lie below the tallest broadcast picture, and a slice never
// starts with quantiser 0. Start codes split between two pieces are found.
#include <cstdint>
#include <span>

namespace platform::media {

enum class TVideoStreamKind : uint8_t { Unknown, Mpeg2, Foreign };

class TVideoStreamCheck {
 public:
  // The verdict so far; once it is not Unknown, further pieces change nothing.
  TVideoStreamKind Feed(std::span<const uint8_t> piece);
  TVideoStreamKind Kind() const { return kind_; }
  void Reset() { *this = TVideoStreamCheck(); }

 private:
  TVideoStreamKind Look(uint8_t code, uint8_t next);

  TVideoStreamKind kind_ = TVideoStreamKind::Unknown;
  uint64_t seen_ = 0;
  uint8_t tail_[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // the last four bytes before this piece
};

// Whether a piece of MPEG-2 video begins with a picture that needs an earlier one (a P or
// B picture without a sequence header before it). Anything else, including streams of
// other kinds, counts as a place to start.
bool StartsWithDependentPicture(std::span<const uint8_t> es);

}  // namespace platform::media
