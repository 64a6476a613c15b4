/*
 * Arms or cancels the computer's wake alarm from the schedule's next start, and runs the shutdown
 * that follows a finished recording. StatusReceived posts the power-off request to the agent
 * itself. PowerOffRequested then asks the launcher to close the capture programs and starts the
 * wait timer. When that timer expires, AfterWait hibernates, with the alarm set again first, or
 * powers the computer off. The hibernate_ flag carries the choice made at the request over to the
 * end of the wait.
 */
#include "AgentPowerSchedule.h"

#include "LauncherLink.h"
#include "ScheduledInfo.h"

TAgentPowerSchedule::TAgentPowerSchedule(TScheduledInfo& schedule, platform::IWakeTimer& wake,
                                         platform::IPowerControl& power, THost host,
                                         std::unique_ptr<platform::ITimer> wait, const IAgentClock& clock)
    : schedule_(schedule), wake_(wake), power_(power), host_(std::move(host)), wait_(std::move(wait)), clock_(clock) {
  // The wait timer's expiry finishes the sequence that PowerOffRequested starts.
  wait_->OnTimer = [this] { AfterWait(); };
}

void TAgentPowerSchedule::SetWakeUpTimer(double start) {
  // A start that has already passed leaves any earlier alarm as it was.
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
  // Nothing happens while any capture is still running, or while power-off is not enabled.
  if (!schedule_.EnablePowerOffSchedule || schedule_.CurrentCapturingCount > 0) return;
  // An empty list, or an interval to the next start above 120, posts the request; a nearer start
  // keeps the computer on.
  if (schedule_.GetItemCount() == 0 || schedule_.NextTimeToPowerOnInterval() > 120) host_.PostPowerOffToSelf();
}

void TAgentPowerSchedule::PowerOffRequested() {
  if (host_.ApplySettings) host_.ApplySettings();
  const uint32_t interval = schedule_.NextTimeToPowerOnInterval();
  // Any later start chooses hibernation. With no interval, AfterWait powers off only if the list
  // is empty, and otherwise does nothing.
  hibernate_ = interval > 0;
  // Without a launcher window, the wait still runs and the computer still goes down afterwards.
  if (const platform::HWND launcher = host_.FindLauncher()) host_.Post(launcher, MsgRemoteCommand, 1, 0);
  wait_->Start(kCloseProgramsMs);
}

void TAgentPowerSchedule::AfterWait() {
  // The timer is stopped first so that the expiry is handled once.
  wait_->Stop();
  if (hibernate_) {
    // The alarm is set before hibernating so that the next start can wake the computer.
    RearmWakeUpTimer();
    power_.Hibernate();
  } else if (schedule_.GetItemCount() == 0) {
    power_.PowerOff();
  }
}
