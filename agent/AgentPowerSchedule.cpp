#include "AgentPowerSchedule.h"

#include "LauncherLink.h"
#include "ScheduledInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <optional>

namespace {

constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as an agent date

// The offset from UTC, in seconds, in force at an instant.
int64_t OffsetAt(int64_t instant) {
  const auto t = static_cast<time_t>(instant);
  tm parts{};
  if (!::localtime_r(&t, &parts)) return 0;
  return parts.tm_gmtoff;
}

// The instant, in seconds since the epoch, at which the local clock reads `reading` (the
// reading counted as seconds since the epoch as if it were UTC). A reading the clock shows
// twice, in the hour repeated when the clocks go back, is its first occurrence; a reading
// it skips, in the hour lost when they go forward, is the instant of the jump, the first
// one whose reading is not earlier.
int64_t LocalReadingToInstant(int64_t reading) {
  std::array<int64_t, 3> offsets{OffsetAt(reading - 86400), OffsetAt(reading), OffsetAt(reading + 86400)};
  std::optional<int64_t> first;
  for (const int64_t offset : offsets) {
    const int64_t instant = reading - offset;
    if (OffsetAt(instant) == offset && (!first || instant < *first)) first = instant;
  }
  if (first) return *first;
  // Skipped: the jump lies between the instants of the largest and the smallest offset.
  const auto [smallest, largest] = std::minmax_element(offsets.begin(), offsets.end());
  int64_t before = reading - *largest;
  int64_t after = reading - *smallest;
  const int64_t offsetBefore = OffsetAt(before);
  while (after - before > 1) {
    const int64_t middle = before + (after - before) / 2;
    (OffsetAt(middle) == offsetBefore ? before : after) = middle;
  }
  return after;
}

}  // namespace

platform::TWakeTime LocalDateTimeToWakeTime(double localDateTime) {
  if (!std::isfinite(localDateTime)) return {};
  // The reading by its date and time of day, not through a local QDateTime, which would
  // move a skipped reading before it is looked at. Far beyond any schedule's dates, a
  // damaged value is held where the arithmetic stays defined.
  const double value = std::clamp(localDateTime, -3.0e6, 3.0e6);
  const double day = DateOf(value);
  const int64_t msOfDay = std::llround(std::fabs(value - day) * 86400000.0);
  const int64_t ms = (static_cast<int64_t>(day) - kUnixEpochDay) * 86400000 + msOfDay;
  const int64_t reading = ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
  return platform::TWakeTime(std::chrono::seconds(LocalReadingToInstant(reading)) +
                             std::chrono::milliseconds(ms - reading * 1000));
}

TAgentPowerSchedule::TAgentPowerSchedule(TScheduledInfo& schedule, platform::IWakeTimer& wake,
                                         platform::IPowerControl& power, THost host,
                                         std::unique_ptr<platform::ITimer> wait, const IAgentClock& clock)
    : schedule_(schedule), wake_(wake), power_(power), host_(std::move(host)), wait_(std::move(wait)), clock_(clock) {
  wait_->OnTimer = [this] { AfterWait(); };
}

void TAgentPowerSchedule::SetWakeUpTimer(double start) {
  if (start < clock_.Now()) return;
  // Two minutes of real time, also when the clocks change in between.
  wake_.Arm(LocalDateTimeToWakeTime(start) - std::chrono::seconds(kWakeAheadSeconds));
}

void TAgentPowerSchedule::RearmWakeUpTimer() {
  if (schedule_.GetItemCount() == 0) {
    wake_.Cancel();
    return;
  }
  const double start = schedule_.GetNextStartTime();
  if (start < clock_.Now())
    wake_.Cancel();  // an old alarm would wake the computer for nothing
  else
    SetWakeUpTimer(start);
}

void TAgentPowerSchedule::StatusReceived() {
  if (!schedule_.EnablePowerOffSchedule || schedule_.CurrentCapturingCount > 0) return;
  if (schedule_.GetItemCount() == 0 || schedule_.NextTimeToPowerOnInterval() > 120) host_.PostPowerOffToSelf();
}

void TAgentPowerSchedule::PowerOffRequested() {
  if (host_.ApplySettings) host_.ApplySettings();
  const uint32_t interval = schedule_.NextTimeToPowerOnInterval();
  hibernate_ = interval > 0;
  if (const platform::HWND launcher = host_.FindLauncher()) host_.Post(launcher, MsgRemoteCommand, 1, 0);
  wait_->Start(kCloseProgramsMs);
}

void TAgentPowerSchedule::AfterWait() {
  wait_->Stop();
  if (hibernate_) {
    RearmWakeUpTimer();
    power_.Hibernate();
  } else if (schedule_.GetItemCount() == 0) {
    power_.PowerOff();
  }
}
