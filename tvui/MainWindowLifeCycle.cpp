/*
 * Runs the main window's start, its scheduled-recording hand-over and its end. RunFirstStage does
 * the start-up and posts 5025, and WMStartupStage2 then finishes the start and may post 3025 for
 * the scheduled-start argument. WMStartScheduledRecording starts the relayed job, parks it in
 * scheduledJobWaiting_ until ActivityChanged reports the next mode, or refuses it to the agent.
 * Every end goes through EndProgram or CloseRequested, which run the shut-down at once only
 * outside a nested handler and otherwise leave it to FinishAfterLoop.
 */
#include "MainWindowLifeCycle.h"

#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "SnapshotInfo.h"
#include "StartTrace.h"

#include <QString>
#include <algorithm>
#include <cctype>

TMainWindowLifeCycle::TMainWindowLifeCycle(IMainWindowSide& window, std::string firstArgument)
    : window_(window), firstArgument_(std::move(firstArgument)) {}

bool TMainWindowLifeCycle::RunFirstStage() {
  platform::MarkStartStage("first stage begins");
  if (StartUp()) {
    platform::MarkStartStage("first stage done");
    // Posting rather than calling lets the window finish its creation before the second stage
    // runs.
    window_.PostToSelf(MsgStartupStage2);
    return true;
  }
  // The launcher hears 3001 from the shut-down, which runs once the program ends.
  terminateRequested_ = true;
  return false;
}

void TMainWindowLifeCycle::WMStartupStage2() {
  platform::MarkStartStage("second stage begins");
  // A failed AfterStart skips the rest of this stage; EndProgram sets the terminate flag and quits
  // the loops.
  if (!AfterStart()) {
    EndProgram();
    return;
  }
  // Only Live shows the window and starts the information timer; other modes keep it hidden.
  if (TheMainInfo && TheMainInfo->Mode() == TActivityMode::Live) {
    window_.ShowWindow();
    platform::MarkStartStage("main window shown");
    AnnounceCurrentChannel();
    window_.StartInformationTimer();
  }
  if (TheAppModeInfo) SelectStoredLanguage();
  window_.ApplyLanguage();
  // The argument is lowered first, so any letter case of the scheduled-start argument posts 3025.
  std::string argument = firstArgument_;
  std::transform(argument.begin(), argument.end(), argument.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (argument == kScheduledStartArgument) window_.PostToSelf(MsgStartScheduledRecording);
  if (TheAppModeInfo && TheAppModeInfo->IsCenterMode()) window_.HideForLauncher();
  platform::MarkStartStage("second stage done");
}

// As a channel change announces it: the channel text, then the channel change.
void TMainWindowLifeCycle::AnnounceCurrentChannel() {
  if (!TheChannelInfo) return;
  TChannelInfo& channels = *TheChannelInfo;
  const bool fav = channels.UseFavourites();
  // The favourites flag picks both the current index and the list GetChannel reads it from.
  const int32_t n = fav ? channels.CurrentFavourite() : channels.CurrentAll();
  TChannelRecord record;
  if (!channels.GetChannel(n, record, fav)) return;
  if (channels.OnChannelText) channels.OnChannelText(channels, n, record.Name);
  if (channels.OnChannelChanged) channels.OnChannelChanged(channels, n, fav, record);
}

void TMainWindowLifeCycle::SelectStoredLanguage() {
  using platform::Registry;
  using platform::RootKey;
  // Centre mode reads its own key; a missing value leaves the selected language as it is.
  const char* key = TheAppModeInfo->IsCenterMode() ? kCenterLanguageKey : kLanguageKey;
  if (const auto language = Registry::ReadString(RootKey::CurrentUser, key, "Language")) {
    if (TheMultiLangInfo) TheMultiLangInfo->SelectLanguage(*language);
  }
  if (TheAppModeInfo->IsCenterMode() && TheSnapshotInfo) {
    // Only the low byte of the stored integer is kept, e.g. 0x102 gives 2.
    if (const auto format = Registry::ReadInteger(RootKey::CurrentUser, kCenterLanguageKey, "SnapshotFormat"))
      TheSnapshotInfo->Format = static_cast<uint8_t>(*format & 0xFF);
  }
}

namespace {

void RefuseScheduledJob() { platform::SendMessage(FindAgentWindow(), MsgAgentStatus, kAgentRecorderFailed, 0); }

}  // namespace

void TMainWindowLifeCycle::WMStartScheduledRecording() {
  if (!TheMainInfo || TheMainInfo->Mode() != TActivityMode::Live) {
    // "Relay.rec" already holds the new job; it is read when the recording before it ends.
    // The recording before it counts its seconds from when its program was ready, so it may
    // run a few seconds past the end the agent gave it, when the next job is already due.
    const std::optional<int64_t> left = ScheduledSecondsLeft ? ScheduledSecondsLeft() : std::nullopt;
    // Example: in ScheduledCapture with 20 seconds left, 20 <= 30 and the job waits; with 45 left,
    // no value, or any mode other than Live and ScheduledCapture, it is refused.
    if (TheMainInfo && TheMainInfo->Mode() == TActivityMode::ScheduledCapture && left &&
        *left <= kScheduledJobWaitSeconds)
      scheduledJobWaiting_ = true;
    else
      RefuseScheduledJob();
    return;
  }
  // A failed load leaves the mode at Live and sends the agent nothing.
  if (LoadRelayRecording && LoadRelayRecording()) TheMainInfo->SetMode(TActivityMode::ScheduledCapture);
}

void TMainWindowLifeCycle::ActivityChanged(TActivityMode mode) {
  // The waiting flag is consumed on the first change to any mode other than ScheduledCapture.
  if (!scheduledJobWaiting_ || mode == TActivityMode::ScheduledCapture) return;
  scheduledJobWaiting_ = false;
  // The job is posted again rather than started here, so the mode check and the relay read run
  // once more.
  if (mode == TActivityMode::Live)
    window_.PostToSelf(MsgStartScheduledRecording);
  else
    RefuseScheduledJob();
}

platform::LRESULT TMainWindowLifeCycle::WMQueryEndSession() {
  // The form lets itself be closed; the session may end.
  EndProgram();
  return 1;
}

void TMainWindowLifeCycle::WMPowerBroadcast(platform::WPARAM event) {
  if (event == platform::PBT_APMSUSPEND) CloseRequested();
}

void TMainWindowLifeCycle::CloseRequested() {
  if (!window_.InsideNestedHandler()) RunShutDown();
  window_.CloseWindow();
}

void TMainWindowLifeCycle::FormClose() { EndProgram(); }

void TMainWindowLifeCycle::EndProgram() {
  terminateRequested_ = true;
  // The flag is set first, so TerminateRequested already reports the end while the shut-down runs.
  if (!window_.InsideNestedHandler()) RunShutDown();
  window_.QuitMessageLoops();
}

void TMainWindowLifeCycle::FinishAfterLoop() { RunShutDown(); }

void TMainWindowLifeCycle::RunShutDown() {
  // The window's choices go into the settings before ShutDown stores them.
  window_.KeepSettingsForShutDown();
  ShutDown();
}
