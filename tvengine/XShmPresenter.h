#pragma once
// Puts the frames of a video window straight onto the X window that shows them, through a
// shared-memory image and an X connection of its own, from the thread that has the frame:
// the picture reaches the screen without a wake-up of the user-interface thread and without
// a copy into the toolkit's backing store. Only where the program runs on an X server
// (never offscreen) that has the shared-memory extension and 32-bit true-colour pixels laid
// out as the frames are (B, G, R, X); elsewhere Open gives nothing and the window paints.
#include <QRect>
#include <QVector>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::media {
struct TVideoFrame;
}

// Where frames go: a rectangle of an X window, clipped to the parts of it that nothing
// covers (in the X window's coordinates). Declared outside the presenter so that it is
// default-constructible where the presenter's own declarations name std::optional of it.
struct TXShmTarget {
  unsigned long Window = 0;
  QRect Area;
  QVector<QRect> Visible;
  bool operator==(const TXShmTarget&) const = default;
};

class TXShmPresenter {
 public:
  using TTarget = TXShmTarget;

  // nullptr when the display cannot take frames this way.
  static std::unique_ptr<TXShmPresenter> Open();
  ~TXShmPresenter();
  TXShmPresenter(const TXShmPresenter&) = delete;
  TXShmPresenter& operator=(const TXShmPresenter&) = delete;

  // The target from now on; none stops the puts (the window paints again). Waits for a put
  // in progress, so the X window may go once this returns.
  void SetTarget(std::optional<TTarget> target);
  // Puts the frame onto the target and waits until the X server has taken it; false (and
  // nothing put) when there is no target, the frame's size is not the target's or the put
  // failed. Any thread.
  bool Put(const platform::media::TVideoFrame& frame);

 private:
  struct TDisplay;
  explicit TXShmPresenter(std::unique_ptr<TDisplay> display);
  bool EnsureImage(int32_t width, int32_t height);
  void ReleaseImage();
  bool ApplyTarget();

  std::mutex mutex_;
  std::unique_ptr<TDisplay> display_;
  std::optional<TTarget> target_;
  bool targetApplied_ = false;
  bool targetUsable_ = false;
};
