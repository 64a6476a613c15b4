#include "TimeShiftInfo.h"

#include <QWidget>
#include <filesystem>
#include <sys/stat.h>

#include "AppControl.h"
#include "CaptureInfo.h"
#include "CommandDispatcher.h"
#include "EngineLinks.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "WarningInfo.h"

std::unique_ptr<TTimeShiftPlaybackProject> TheTimeShiftPlayback;
std::function<bool()> SaveTimeShiftDialog;
std::function<void(int32_t, int32_t, int32_t)> TimeShiftPositionHook;

namespace {

int32_t DeviceNumber() { return TheMainInfo ? TheMainInfo->DeviceNumber : 0; }

void ShowVideoWindowIfHidden() {
  if (EngineHooks.IsVideoWindowHidden && EngineHooks.IsVideoWindowHidden() && EngineHooks.ShowVideoWindow)
    EngineHooks.ShowVideoWindow();
}

void PositionEvent(TTimeShiftPlaybackProject&, int32_t percent, int32_t position, int32_t duration) {
  if (TimeShiftPositionHook) TimeShiftPositionHook(percent, position, duration);
  NotifyLauncher(MsgTimeShiftPosition, position, duration);
}

// The live graph keeps recording the buffer during playback, but its picture lies under
// the player's: decoding it too would cost as much again for nothing seen. So the live
// video is decoded only while no player shows its picture, and the live sound (off during
// a time shift) not while a player plays, unless the user switches it on.
void FollowPlayerPicture() {
  if (!TheCaptureInfo) return;
  TheCaptureInfo->HoldLiveVideo(TheTimeShiftPlayback && !TheTimeShiftPlayback->IsVideoHidden());
  TheCaptureInfo->HoldLiveAudio(TheTimeShiftPlayback != nullptr);
}

// The player is freed in every case, so no graph of it reads the buffer any longer.
void FreePlayer() {
  if (!TheTimeShiftPlayback) return;
  if (TheCaptureInfo) {
    TheCaptureInfo->HoldLiveVideo(false);
    TheCaptureInfo->HoldLiveAudio(false);
  }
  TheTimeShiftPlayback->Stop();
  TheTimeShiftPlayback.reset();
}

}  // namespace

bool TimeShiftNameTaken(const std::string& buffer, const std::string& name) {
  struct stat info {};
  return name != buffer && ::lstat(name.c_str(), &info) == 0;
}

std::string TimeShiftTypedPath(std::string_view typed, std::string_view recordFolder) {
  if (typed.find_first_not_of(" \t") == std::string_view::npos) return {};
  if (typed.front() == '/' || recordFolder.empty()) return std::string(typed);
  return platform::IncludeTrailingSlash(recordFolder) + std::string(typed);
}

std::string TimeShiftNotSavedText(const std::string& name, const std::string& buffer) {
  return "The time-shift file could not be saved as \"" + name + "\". It is kept as \"" + buffer + "\".";
}

std::string TimeShiftPlayItemPath() { return platform::ProgramFolder() + "PLAYITEM3.LST"; }

bool StartTimeShift() {
  TCaptureInfo* engine = TheCaptureInfo;
  if (!engine) return false;
  engine->SaveCaptureSettings();
  engine->TimeShift = true;
  CaptureInfoRecord.TransportStream = false;  // the buffer is always a program stream
  LivePathUntouched = false;
  ShowVideoWindowIfHidden();
  if (!engine->StartTimeShift()) {
    // Undone as a failed recording is: settings back, the registry value gone, live again.
    engine->StopTimeShift();
    engine->RestoreCaptureSettings();
    engine->TimeShift = false;
    engine->RestartLive();
    return false;
  }
  TPlaybackItem item;
  item.Flags[3] = 1;
  item.FileName = engine->OutputPath;
  WritePlayItemFile(TimeShiftPlayItemPath(), item);
  NotifyLauncher(MsgTimeShiftStarted, DeviceNumber(), 0);
  return true;
}

bool StopTimeShift() {
  TCaptureInfo* engine = TheCaptureInfo;
  StopTimeShiftPlayback();
  FreePlayer();
  if (!engine) return true;
  const bool stopped = engine->StopTimeShift();
  const std::string buffer = engine->OutputPath;
  // The program's end (the launcher's close, the end of the session, a suspend) asks
  // nothing: nobody may be there to answer, and the end must not wait. The buffer stays
  // under its name, as when the dialog is closed without OK.
  if (engine->GetTimeShiftNamedFile() && SaveTimeShiftDialog && !ShutDownDone()) {
    const bool wasReady = TheMainInfo && TheMainInfo->Ready;
    if (TheMainInfo) TheMainInfo->Ready = false;
    SaveTimeShiftDialog();
    if (TheMainInfo) TheMainInfo->Ready = wasReady;
  }
  std::error_code error;
  if (engine->GetTimeShiftNamedFile()) {
    if (engine->OutputPath != buffer && !platform::MoveFile(buffer, engine->OutputPath)) {
      // The buffer keeps its built name, and the user learns where it is.
      const std::string chosen = engine->OutputPath;
      engine->OutputPath = buffer;
      ShowWarningText(QString::fromLocal8Bit(TimeShiftNotSavedText(chosen, buffer)));
    }
  } else {
    // The buffer that was recorded, never a file named by what was typed in the dialog.
    std::filesystem::remove(buffer, error);
  }
  engine->RestoreCaptureSettings();
  engine->TimeShiftPlayable = false;
  NotifyLauncher(MsgTimeShiftStopped, DeviceNumber(), 0);
  return stopped;
}

bool StartTimeShiftPlayback() {
  TCaptureInfo* engine = TheCaptureInfo;
  if (!engine) return false;
  FreePlayer();
  QWidget* mainWindow = qobject_cast<QWidget*>(engine->Owner);
  TheTimeShiftPlayback =
      std::make_unique<TTimeShiftPlaybackProject>(mainWindow, true, TheMainInfo && TheMainInfo->UseVMR);
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  player.Live = engine->Recording;
  player.OnPosition = PositionEvent;
  player.OnVideoWindow = [](TTimeShiftPlaybackProject&, TVideoWindow&, bool) {};
  player.FileName = engine->OutputPath;
  if (!player.Open()) {
    FreePlayer();
    return false;
  }
  const bool playing = player.Play();
  FollowPlayerPicture();
  return playing;
}

bool PauseTimeShiftPlayback() {
  return TheTimeShiftPlayback && TheTimeShiftPlayback->Playing && TheTimeShiftPlayback->Pause();
}

bool ResumeTimeShiftPlayback() {
  return TheTimeShiftPlayback && !TheTimeShiftPlayback->Playing && TheTimeShiftPlayback->Play();
}

bool StopTimeShiftPlayback() {
  if (!TheTimeShiftPlayback || !TheTimeShiftPlayback->Stop()) return false;
  TheTimeShiftPlayback->WaitForCompletion();
  TheTimeShiftPlayback.reset();
  FollowPlayerPicture();
  return true;
}

void SetTimeShiftVideoHidden(bool hidden) {
  if (!TheTimeShiftPlayback) return;
  TheTimeShiftPlayback->SetVideoHidden(hidden);
  FollowPlayerPicture();
}

bool TimeShiftForward() {
  if (TheTimeShiftPlayback) TheTimeShiftPlayback->Forward();
  return true;
}

bool TimeShiftBackward() {
  if (TheTimeShiftPlayback) TheTimeShiftPlayback->Backward();
  return true;
}

bool TimeShiftToStart() {
  if (TheTimeShiftPlayback) TheTimeShiftPlayback->ToStart();
  return true;
}

bool TimeShiftToEnd() {
  if (TheTimeShiftPlayback) TheTimeShiftPlayback->ToEnd();
  return true;
}

bool TimeShiftReservedCommand1() { return true; }
bool TimeShiftReservedCommand2() { return true; }

bool TimeShiftSeekPercent(int32_t percent) {
  if (TheTimeShiftPlayback) TheTimeShiftPlayback->SeekPercent(percent);
  return true;
}

void InstallTimeShiftLinks(TEngineLinks& links) {
  links.OnStartTimeShift = StartTimeShift;
  links.OnStopTimeShift = StopTimeShift;
  links.OnStartTimeShiftPlayback = StartTimeShiftPlayback;
}
