#pragma once
// Asking the launcher panel to run the capture program of a due job: message 10044 with
// the program selector, and, when the panel is not running, starting it and waiting for its
// window before asking. Requests made while the panel starts are queued in order, each
// with its own selector and FM flag.
#include "Messaging.h"
#include "Timer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// The launcher's selector for a capture source and device index: 6 for DVB-S; 3 for ATSC
// and DVB-T of the first device; 2 for the analogue sources and FM of the second device,
// 0 of the first. Any other device index stays as it is.
int32_t LauncherSelector(int32_t source, int32_t deviceIndex);

struct TLaunchRequest {
  int32_t Selector = 0;
  int32_t FMFlag = 0;  // 1 for the FM source
  bool operator==(const TLaunchRequest&) const = default;
};

class TAgentLauncher {
 public:
  struct THost {
    std::function<platform::HWND()> FindLauncher;
    // Starts the launcher program; false when it is missing or cannot be started.
    std::function<bool()> RunLauncher;
    std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> Post;
  };
  static constexpr uint32_t kPollMs = 4000;
  static constexpr uint32_t kSettleMs = 3000;

  // poll checks for the launcher's window; settle is the wait after it appeared.
  TAgentLauncher(THost host, std::unique_ptr<platform::ITimer> poll, std::unique_ptr<platform::ITimer> settle);

  // Sets CurrentDeviceIndex to the selector. True when the request went to the launcher or
  // waits for it; false when the launcher is missing and cannot be started.
  bool LaunchForCaptureSource(int32_t source);
  bool Waiting() const { return !pending_.empty(); }
  const std::deque<TLaunchRequest>& Pending() const { return pending_; }

 private:
  void Poll();
  void Settled();

  THost host_;
  std::unique_ptr<platform::ITimer> poll_;
  std::unique_ptr<platform::ITimer> settle_;
  std::deque<TLaunchRequest> pending_;
};

// The launcher program "Deckhouse.exe" of the agent's program folder, started when it
// exists; true when it was started.
bool RunLauncher();
