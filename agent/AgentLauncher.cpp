/*
 * Asks a launcher window to start capture programs. If the window is missing, it runs the launcher
 * and queues requests until the window appears. Two timers drive the wait: poll looks for the
 * window every 4 s, then settle waits 3 s more before the queue is sent in order.
 */
#include "AgentLauncher.h"

#include "Folders.h"
#include "LauncherLink.h"
#include "Processes.h"
#include "ScheduleTypeInfo.h"

int32_t LauncherSelector(int32_t source, int32_t deviceIndex) {
  switch (source) {
    case csDVBS:
      return 6;
    case csATSC:
    case csDVBT:
      // ATSC or DVB-T with device 0 gives 3. With device 1, 1 stays 1.
      return deviceIndex == 0 ? 3 : deviceIndex;
    default:
      return deviceIndex == 1 ? 2 : deviceIndex;
  }
}

TAgentLauncher::TAgentLauncher(THost host, std::unique_ptr<platform::ITimer> poll,
                               std::unique_ptr<platform::ITimer> settle)
    : host_(std::move(host)), poll_(std::move(poll)), settle_(std::move(settle)) {
  poll_->OnTimer = [this] { Poll(); };
  settle_->OnTimer = [this] { Settled(); };
}

bool TAgentLauncher::LaunchForCaptureSource(int32_t source) {
  CurrentDeviceIndex = LauncherSelector(source, CurrentDeviceIndex);
  const TLaunchRequest request{CurrentDeviceIndex, source == csFM ? 1 : 0};
  // A non-empty queue means a start is already under way, so the request joins it behind earlier
  // ones instead of being posted or starting the launcher again.
  if (pending_.empty()) {
    if (const platform::HWND launcher = host_.FindLauncher()) {
      host_.Post(launcher, MsgLaunchApplication, request.Selector, request.FMFlag);
      return true;
    }
    if (!host_.RunLauncher()) return false;
    poll_->Start(kPollMs);
  }
  // The launcher is starting: the request waits for its window with those before it.
  pending_.push_back(request);
  return true;
}

void TAgentLauncher::Poll() {
  if (!host_.FindLauncher()) return;  // looks again in 4 s
  poll_->Stop();
  settle_->Start(kSettleMs);
}

void TAgentLauncher::Settled() {
  settle_->Stop();
  const platform::HWND launcher = host_.FindLauncher();
  // A window that vanished during the settle wait sends the launcher back to polling with the
  // queue kept.
  if (!launcher) {
    poll_->Start(kPollMs);
    return;
  }
  while (!pending_.empty()) {
    const TLaunchRequest request = pending_.front();
    pending_.pop_front();
    host_.Post(launcher, MsgLaunchApplication, request.Selector, request.FMFlag);
  }
}

bool RunLauncher() {
  const std::string path = platform::ProgramFolder() + "Deckhouse.exe";
  // The resolved path must exist before a start is tried; otherwise false is returned without
  // starting anything.
  if (!platform::FileExists(platform::ResolveProgramPath(path))) return false;
  return platform::StartProgram(path);
}
