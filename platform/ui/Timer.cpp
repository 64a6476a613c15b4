/*
 * CreateTimer hands out a TQtTimer, which forwards each timeout of its own QTimer to OnTimer;
 * while OnTimer is empty the timer still runs, but each period does nothing.
 */
#include "Timer.h"

#include <QTimer>

namespace platform {
namespace {

class TQtTimer : public ITimer {
 public:
  TQtTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void Start(uint32_t ms) override { timer_.start(static_cast<int>(ms)); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }
  uint32_t Interval() const override { return static_cast<uint32_t>(timer_.interval()); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<ITimer> CreateTimer() { return std::make_unique<TQtTimer>(); }

}  // namespace platform
