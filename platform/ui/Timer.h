#pragma once
// A one-purpose timer on the UI thread (the form library's TTimer). Logic classes take an
// ITimer so tests can drive time by hand; programs use the Qt-backed one.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class ITimer {
 public:
  virtual ~ITimer() = default;
  // (Re)starts the period: OnTimer runs every ms milliseconds until Stop.
  virtual void Start(uint32_t ms) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  virtual uint32_t Interval() const = 0;
  std::function<void()> OnTimer;
};

// A QTimer on the calling thread's event loop.
std::unique_ptr<ITimer> CreateTimer();

// A timer driven by tests: Advance(ms) moves its clock and fires when a period ends.
class TManualTimer : public ITimer {
 public:
  void Start(uint32_t ms) override {
    interval_ = ms;
    active_ = true;
    due_ = now_ + ms;
  }
  void Stop() override { active_ = false; }
  bool Active() const override { return active_; }
  uint32_t Interval() const override { return interval_; }
  uint64_t Now() const { return now_; }
  void Advance(uint64_t ms) {
    const uint64_t end = now_ + ms;
    while (active_ && due_ <= end) {
      now_ = due_;
      due_ += interval_ ? interval_ : 1;
      if (OnTimer) OnTimer();
    }
    now_ = end;
  }

 private:
  bool active_ = false;
  uint32_t interval_ = 0;
  uint64_t now_ = 0;
  uint64_t due_ = 0;
};

}  // namespace platform
