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

#include "PicturePlace.h"
#include "VideoWindow.h"
#include "media/VideoRenderer.h"

namespace picturesequence {

class TPictureSequence {
 public:
  using TClock = std::chrono::steady_clock;

  struct TResult {
    int64_t Frames = 0;
    int64_t Skipped = 0;  // pictures of the stream never shown between two frames
    int64_t Damaged = 0;  // frames without a readable square, or showing the picture before
    double LongestStillMs = 0;
    double Seconds = 0;  // from the first frame to the last
    // Adds another watch's run, as if it followed this one.
    void Add(const TResult& other) {
      Frames += other.Frames;
      AddLossesAndStills(*this, other);
    }
  };

  // The picture's place in the cycle (PicturePlace.h); -1 when it shows no square.
  static int32_t PlaceInCycle(const platform::media::TVideoFrame& frame) {
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Pixels.size() < static_cast<size_t>(frame.Stride) * frame.Height)
      return -1;
    return PlaceInRow(frame.Pixels.data() + static_cast<size_t>(SquareRow(frame.Height)) * frame.Stride, frame.Width);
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
    TPlaceCount Places;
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
      Places.Add(place);
      Result.Skipped = Places.Skipped;
      Result.Damaged = Places.Damaged;
    }
  };
  std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

}  // namespace picturesequence
