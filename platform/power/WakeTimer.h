#pragma once
// The wake-up alarm that brings the computer out of standby or hibernation before a
// recording starts. Three backends: a timerfd on CLOCK_REALTIME_ALARM (needs the
// CAP_WAKE_ALARM capability), the RTC's wake alarm in sysfs (needs write access to
// "wakealarm"), and none. CreateWakeTimer picks the first that works and says once in the
// log which one is in use.
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using TWakeTime = std::chrono::system_clock::time_point;

class IWakeTimer {
 public:
  virtual ~IWakeTimer() = default;
  // Arms the alarm for the absolute time (re-arming replaces the previous time); false
  // when the backend refused it.
  virtual bool Arm(TWakeTime when) = 0;
  // Disarms a pending alarm.
  virtual void Cancel() = 0;
  // The time armed and not yet cancelled.
  virtual std::optional<TWakeTime> Armed() const = 0;
  virtual std::string Name() const = 0;
};

// A timerfd on the given clock. CLOCK_REALTIME_ALARM wakes the computer; tests use
// CLOCK_REALTIME, which arms the same way without the capability.
class TTimerFdWakeTimer : public IWakeTimer {
 public:
  // nullptr when the timer cannot be made on that clock (no capability, old kernel).
  static std::unique_ptr<TTimerFdWakeTimer> Create(clockid_t clock);
  ~TTimerFdWakeTimer() override;
  TTimerFdWakeTimer(const TTimerFdWakeTimer&) = delete;
  TTimerFdWakeTimer& operator=(const TTimerFdWakeTimer&) = delete;

  bool Arm(TWakeTime when) override;
  void Cancel() override;
  std::optional<TWakeTime> Armed() const override;
  std::string Name() const override;
  // What the kernel holds (timerfd_gettime): the time left until the alarm, none when
  // disarmed.
  std::optional<std::chrono::nanoseconds> KernelRemaining() const;

 private:
  TTimerFdWakeTimer(int fd, clockid_t clock) : fd_(fd), clock_(clock) {}
  int fd_;
  clockid_t clock_;
};

// The RTC wake alarm through its sysfs file ("/sys/class/rtc/rtc0/wakealarm"): seconds
// since the epoch; the alarm is cleared by writing 0 before a new time is set.
class TRtcWakeTimer : public IWakeTimer {
 public:
  explicit TRtcWakeTimer(std::string wakeAlarmFile) : file_(std::move(wakeAlarmFile)) {}
  bool Arm(TWakeTime when) override;
  void Cancel() override;
  std::optional<TWakeTime> Armed() const override { return armed_; }
  std::string Name() const override { return "RTC wake alarm " + file_; }
  // Whether the file can be written.
  bool Usable() const;

 private:
  bool Write(long long seconds) const;
  std::string file_;
  std::optional<TWakeTime> armed_;
};

// No way to wake the computer: remembers the time only.
class TNoWakeTimer : public IWakeTimer {
 public:
  bool Arm(TWakeTime when) override {
    armed_ = when;
    return false;
  }
  void Cancel() override { armed_.reset(); }
  std::optional<TWakeTime> Armed() const override { return armed_; }
  std::string Name() const override { return "none"; }

 private:
  std::optional<TWakeTime> armed_;
};

// Records every call; for tests.
class TFakeWakeTimer : public IWakeTimer {
 public:
  bool Arm(TWakeTime when) override {
    armed_ = when;
    Calls.push_back(when);
    return true;
  }
  void Cancel() override {
    armed_.reset();
    ++Cancels;
  }
  std::optional<TWakeTime> Armed() const override { return armed_; }
  std::string Name() const override { return "fake"; }
  std::vector<TWakeTime> Calls;
  int Cancels = 0;

 private:
  std::optional<TWakeTime> armed_;
};

// The best backend available on this computer: CLOCK_REALTIME_ALARM, else the RTC file,
// else none. rtcWakeAlarmFile is the sysfs file to try.
std::unique_ptr<IWakeTimer> CreateWakeTimer(const std::string& rtcWakeAlarmFile = "/sys/class/rtc/rtc0/wakealarm");

}  // namespace platform
