#pragma once
// The wake-up alarm before the next recording, and the power-off or hibernation that
// follows a finished recording when the user asked for it.
#include "AgentDateTime.h"
#include "LocalTime.h"
#include "Messaging.h"
#include "PowerControl.h"
#include "Timer.h"
#include "WakeTimer.h"

#include <functional>
#include <memory>

class TScheduledInfo;

// Message the agent posts to itself to power the computer off.
inline constexpr platform::UINT MsgAgentPowerOff = 3035;

// The computer's absolute time of a local agent date-time, by the zone rules in force on
// that date.
inline platform::TWakeTime LocalDateTimeToWakeTime(double localDateTime) { return LocalDateTimeToInstant(localDateTime); }

class TAgentPowerSchedule {
 public:
  struct THost {
    std::function<platform::HWND()> FindLauncher;
    std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> Post;
    // Posts 3035 to the agent's own window.
    std::function<void()> PostPowerOffToSelf;
    // Takes the settings of the main window as its OK button does.
    std::function<void()> ApplySettings;
  };
  static constexpr uint32_t kCloseProgramsMs = 10000;
  static constexpr int64_t kWakeAheadSeconds = 120;

  TAgentPowerSchedule(TScheduledInfo& schedule, platform::IWakeTimer& wake, platform::IPowerControl& power,
                      THost host, std::unique_ptr<platform::ITimer> wait,
                      const IAgentClock& clock = SystemAgentClock());

  // Arms the alarm two minutes before the start; a start in the past arms nothing.
  void SetWakeUpTimer(double start);
  // The alarm for the earliest next start of the list; an empty list cancels it.
  void RearmWakeUpTimer();
  // After a status from the TV program: with power-off enabled and nothing recording, posts
  // 3035 when the list is empty or the next start is more than 300 s away.
  void StatusReceived();
  // 3035: tells the launcher to close the capture programs, waits 10 s, then powers off
  // (empty list) or hibernates (a start later on).
  void PowerOffRequested();
  bool Waiting() const { return wait_->Active(); }

 private:
  void AfterWait();

  TScheduledInfo& schedule_;
  platform::IWakeTimer& wake_;
  platform::IPowerControl& power_;
  THost host_;
  std::unique_ptr<platform::ITimer> wait_;
  const IAgentClock& clock_;
  bool hibernate_ = false;
};
