#pragma once
// Which pictures of a test stream reach a renderer, in order: the test pictures carry a
// white square along their bottom that moves once per cycle of 48 pictures, so each frame
// tells its place in the cycle. A run of frames then shows the pictures skipped between two
// frames, pictures shown damaged (no square where it belongs, or the picture before shown
// again, as a picture cut off in the middle is concealed from the one before it), and the
// longest time between two frames (the longest the picture stood still).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VideoWindow.h"
#include "media/VideoRenderer.h"

namespace picturesequence {

class TPictureSequence {
 public:
  static constexpr int32_t kCycle = 48;
  using TClock = std::chrono::steady_clock;

  struct TResult {
    int64_t Frames = 0;
    int64_t Skipped = 0;  // pictures of the stream never shown between two frames
    int64_t Damaged = 0;  // frames without a readable square, or showing the picture before
    double LongestStillMs = 0;
    double Seconds = 0;  // from the first frame to the last
  };

  // The picture's place in the cycle, from the square's middle on a row through it (the
  // test picture's square spans rows 470 to 518 and moves from x 40 to x 632 of 720); -1
  // when the row holds no square of the square's width.
  static int32_t PlaceInCycle(const platform::media::TVideoFrame& frame) {
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Pixels.size() < static_cast<size_t>(frame.Stride) * frame.Height)
      return -1;
    return PlaceInRow(frame.Pixels.data() + static_cast<size_t>(SquareRow(frame.Height)) * frame.Stride, frame.Width);
  }
  // The row through the square of a picture of that height.
  static int32_t SquareRow(int32_t height) { return height * 494 / 576; }
  // The same from a row of a picture of that width, 4 bytes a pixel (B, G, R, X).
  static int32_t PlaceInRow(const uint8_t* row, int32_t width) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + 4 * x;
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

  // A frame reached the renderer now (any thread).
  void Add(const platform::media::TVideoFrame& frame) { state_->Add(frame); }

  TResult Result() const {
    std::lock_guard lock(state_->Mutex);
    return state_->Result;
  }

  // Frames of the window's renderer pass here on their way to the window, from now on (the
  // window's end takes the renderer's callback away).
  void Watch(TVideoWindow& window) {
    auto renderer = std::dynamic_pointer_cast<platform::media::TVideoRenderer>(window.Renderer());
    if (!renderer) return;
    renderer->SetFrameCallback([state = state_, &window](const platform::media::TVideoFrame& frame) {
      state->Add(frame);
      window.PresentFrame(frame);
    });
  }

 private:
  struct TState {
    std::mutex Mutex;
    TResult Result;
    int32_t Place = -1;
    TClock::time_point First{}, Last{};

    void Add(const platform::media::TVideoFrame& frame) {
      const int32_t place = PlaceInCycle(frame);
      const auto now = TClock::now();
      std::lock_guard lock(Mutex);
      if (Result.Frames > 0) {
        Result.LongestStillMs =
            std::max(Result.LongestStillMs, std::chrono::duration<double, std::milli>(now - Last).count());
        Result.Seconds = std::chrono::duration<double>(now - First).count();
      } else {
        First = now;
      }
      ++Result.Frames;
      Last = now;
      if (place < 0) {
        ++Result.Damaged;
        return;
      }
      if (Place >= 0) {
        const int32_t step = (place - Place + kCycle) % kCycle;
        if (step == 0) ++Result.Damaged;
        else Result.Skipped += step - 1;
      }
      Place = place;
    }
  };
  std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

}  // namespace picturesequence
