/*
 * Implements the wake-alarm backends and picks one of them. The timerfd backend leaves the alarm
 * in the kernel and rebuilds the wall-clock time from the time remaining. The RTC backend writes
 * seconds since the epoch to a file and remembers the time itself. CreateWakeTimer tries a timerfd
 * on CLOCK_REALTIME_ALARM, then the RTC file if it is writable, then the backend that cannot wake,
 * and logs which one it took.
 */
#include "WakeTimer.h"

#include <QDebug>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {

// Division truncates toward zero, so negative times are normalised. For example, -1.5 s gives
// ns=-1500000000, which becomes sec -1 and nsec -500000000, then sec -2 and nsec 500000000.
timespec ToTimespec(TWakeTime when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    --t.tv_sec;
  }
  return t;
}

}  // namespace

std::unique_ptr<TTimerFdWakeTimer> TTimerFdWakeTimer::Create(clockid_t clock) {
  // Fails when the clock is not supported or the process may not use it. Reads never block, and
  // the descriptor is not inherited across exec.
  const int fd = ::timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TTimerFdWakeTimer>(new TTimerFdWakeTimer(fd, clock));
}

TTimerFdWakeTimer::~TTimerFdWakeTimer() { ::close(fd_); }

bool TTimerFdWakeTimer::Arm(TWakeTime when) {
  itimerspec spec{};
  spec.it_value = ToTimespec(when);
  // Times at or before the epoch's first second are refused, and so is an all-zero it_value.
  if (spec.it_value.tv_sec <= 0) return false;  // 0 would disarm
  // TFD_TIMER_ABSTIME makes it_value an absolute time on the timer's clock. it_interval stays
  // zero, so the alarm fires once.
  return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

void TTimerFdWakeTimer::Cancel() {
  // An all-zero it_value disarms the timer; the result is not checked.
  const itimerspec spec{};
  ::timerfd_settime(fd_, 0, &spec, nullptr);
}

std::optional<std::chrono::nanoseconds> TTimerFdWakeTimer::KernelRemaining() const {
  itimerspec spec{};
  if (::timerfd_gettime(fd_, &spec) != 0) return std::nullopt;
  // timerfd_gettime reports zero for a disarmed timer, including a one-shot that has already
  // fired.
  if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) return std::nullopt;
  return std::chrono::seconds(spec.it_value.tv_sec) + std::chrono::nanoseconds(spec.it_value.tv_nsec);
}

std::optional<TWakeTime> TTimerFdWakeTimer::Armed() const {
  const auto left = KernelRemaining();
  if (!left) return std::nullopt;
  // Rebuilt as now plus the time remaining, so it can differ from the armed time by the gap
  // between the two clock reads.
  return std::chrono::time_point_cast<TWakeTime::duration>(std::chrono::system_clock::now() + *left);
}

std::string TTimerFdWakeTimer::Name() const {
  return clock_ == CLOCK_REALTIME_ALARM ? "timerfd CLOCK_REALTIME_ALARM" : "timerfd";
}

bool TRtcWakeTimer::Write(long long seconds) const {
  // Opening truncates the file, so each write leaves only its own number. The result is true only
  // if the open and the flush both succeed.
  std::ofstream out(file_);
  if (!out) return false;
  out << seconds << '\n';
  out.flush();
  return static_cast<bool>(out);
}

// Only checks write permission; it arms nothing.
bool TRtcWakeTimer::Usable() const { return ::access(file_.c_str(), W_OK) == 0; }

bool TRtcWakeTimer::Arm(TWakeTime when) {
  // The RTC refuses a new time while one is set.
  Write(0);
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  // On refusal, the earlier alarm has already been cleared by the write of 0, so armed_ is emptied
  // to match.
  if (seconds <= 0 || !Write(seconds)) {
    armed_.reset();
    return false;
  }
  armed_ = when;
  return true;
}

void TRtcWakeTimer::Cancel() {
  // Writes 0 only when an alarm was recorded; an unarmed timer leaves the file untouched.
  if (armed_) Write(0);
  armed_.reset();
}

std::unique_ptr<IWakeTimer> CreateWakeTimer(const std::string& rtcWakeAlarmFile) {
  std::unique_ptr<IWakeTimer> timer;
  if (auto alarm = TTimerFdWakeTimer::Create(CLOCK_REALTIME_ALARM)) {
    timer = std::move(alarm);
  } else if (auto rtc = std::make_unique<TRtcWakeTimer>(rtcWakeAlarmFile); rtc->Usable()) {
    timer = std::move(rtc);
  } else {
    timer = std::make_unique<TNoWakeTimer>();
  }
  qInfo().noquote() << "Wake-up timer:" << QString::fromStdString(timer->Name())
                    << (timer->Name() == "none" ? "(the computer will not wake for recordings)" : "");
  return timer;
}

}  // namespace platform
