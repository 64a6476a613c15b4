#pragma once
// The main window's life: the first start-up stage inside its creation, the second on its
// own message 5025, the scheduled recording on 3025, and the end on close, end of session
// or suspend. The window itself is reached through IMainWindowSide, so the sequence runs
// headless in tests.
//
// The end runs the shut-down at once when the request comes from a handler of the outer
// message loop. A request from inside a nested loop (a modal dialog, a scan pumping
// messages) only ends the loops; the shut-down then runs once, from the outer level, after
// the nested code has unwound (FinishAfterLoop).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CaptureRecording.h"
#include "MainInfo.h"
#include "Messaging.h"

inline constexpr platform::UINT MsgStartupStage2 = 5025;
inline constexpr platform::UINT MsgStartScheduledRecording = 3025;
inline constexpr platform::WPARAM kAgentRecorderFailed = 3;
// A job handed over while the scheduled recording before it has at most this many seconds
// left waits for its end instead of being refused.
inline constexpr int64_t kScheduledJobWaitSeconds = 30;
inline constexpr const char* kScheduledStartArgument = "srec_tv";
inline constexpr const char* kCenterLanguageKey = "\\SOFTWARE\\Tavelo Multimedia\\CVC";
inline constexpr const char* kLanguageKey = "\\SOFTWARE\\Tavelo Multimedia\\CV";

class IMainWindowSide {
 public:
  virtual ~IMainWindowSide() = default;
  virtual void PostToSelf(platform::UINT message) = 0;
  virtual void ShowWindow() = 0;
  // The centre modes: hidden at 0,0 with size 0 by 0, not activated; the panel places it.
  virtual void HideForLauncher() = 0;
  virtual void StartInformationTimer() = 0;
  virtual void ApplyLanguage() = 0;
  // Closing the main form, which ends the program.
  virtual void CloseWindow() = 0;
  // True inside a nested message loop or a handler that runs inside another.
  virtual bool InsideNestedHandler() = 0;
  // Makes every running message loop return.
  virtual void QuitMessageLoops() = 0;
  // Before the shut-down stores the settings: the window's own choices go back into them.
  virtual void KeepSettingsForShutDown() {}
};

class TMainWindowLifeCycle {
 public:
  TMainWindowLifeCycle(IMainWindowSide& window, std::string firstArgument);

  // The first stage; on success 5025 is posted to the window. On failure the program is to
  // end without entering its message loop.
  bool RunFirstStage();
  void WMStartupStage2();
  void WMStartScheduledRecording();
  // The activity changed: a job that waits for the scheduled recording before it starts
  // when the program is back in Live, and is refused when another activity came instead.
  void ActivityChanged(TActivityMode mode);
  platform::LRESULT WMQueryEndSession();
  void WMPowerBroadcast(platform::WPARAM event);
  void FormClose();
  // A close asked for by a message (WM_CLOSE, command 1, suspend): the shut-down runs
  // before the window closes when the request comes from the outer loop, so it is done
  // when the handler returns (a suspend waits only for that).
  void CloseRequested();
  // After the message loop returned: the shut-down, once.
  void FinishAfterLoop();
  bool TerminateRequested() const { return terminateRequested_; }
  // Selects the language stored for the application mode (the launcher's language change).
  void SelectStoredLanguage();

  // Reads the job handed over by the scheduler and prepares the recording (the recording
  // unit's LoadRelayRecording; tests put in their own).
  std::function<bool()> LoadRelayRecording = ::LoadRelayRecording;
  // The seconds the running scheduled recording has still to record (the recording unit's
  // ScheduledSecondsLeft; tests put in their own).
  std::function<std::optional<int64_t>()> ScheduledSecondsLeft = ::ScheduledSecondsLeft;

 private:
  void EndProgram();
  void AnnounceCurrentChannel();
  void RunShutDown();

  IMainWindowSide& window_;
  std::string firstArgument_;
  bool terminateRequested_ = false;
  bool scheduledJobWaiting_ = false;
};
