#pragma once
// The place of a test picture in its cycle: the test pictures carry a white square along
// their bottom (rows 470 to 518 of 576) that moves from x 40 to x 632 of 720 once per cycle
// of 48 pictures, so a row through the square tells which picture of the cycle it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace picturesequence {

inline constexpr int32_t kCycle = 48;

// The row through the square of a picture of that height.
inline int32_t SquareRow(int32_t height) { return height * 494 / 576; }

// The place in the cycle from a row through the square of a picture of that width, 4 bytes
// a pixel (B, G, R, X) or 3 (R, G, B); -1 when the row holds no square of the square's width.
inline int32_t PlaceInRow(const uint8_t* row, int32_t width, int32_t bytesPerPixel = 4) {
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = row + static_cast<ptrdiff_t>(bytesPerPixel) * x;
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0) return -1;
  const double scale = width / 720.0;
  const double squareWidth = (last - first + 1) / scale;
  if (squareWidth < 40 || squareWidth > 56) return -1;
  const double left = first / scale;
  return std::clamp(static_cast<int32_t>((left - 40) * (kCycle - 1) / 592 + 0.5), 0, kCycle - 1);
}

// The pictures of a run, from their places in turn: the pictures of the stream skipped
// between two, and the pictures damaged (no square where it belongs, or the picture before
// again, as a picture cut off in the middle is concealed from the one before it).
struct TPlaceCount {
  int64_t Pictures = 0;
  int64_t Skipped = 0;
  int64_t Damaged = 0;

  void Add(int32_t place) {
    ++Pictures;
    if (place < 0) {
      ++Damaged;
      return;
    }
    if (last_ >= 0) {
      const int32_t step = (place - last_ + kCycle) % kCycle;
      if (step == 0) ++Damaged;
      else Skipped += step - 1;
    }
    last_ = place;
  }

 private:
  int32_t last_ = -1;
};

// Adds what a later watch found to what the ones before it found (the results of either
// sequence class): the losses and the watched time add up, the longest still is the longest.
template <class TResult>
void AddLossesAndStills(TResult& total, const TResult& later) {
  total.Skipped += later.Skipped;
  total.Damaged += later.Damaged;
  total.LongestStillMs = std::max(total.LongestStillMs, later.LongestStillMs);
  total.Seconds += later.Seconds;
}

}  // namespace picturesequence
