/*
 * Turns events from the activity state, the channel database, the satellite catalogue, the capture
 * engine and the OSD into launcher notices and window updates. Each handler reaches the window
 * through CommandSide() or a form's global pointer and skips any target that is absent.
 * InstallEngineNotifications and InstallOSDNotifications assign the capture and OSD handlers when
 * those objects exist; the other handlers are attached elsewhere.
 */
#include "EngineNotifications.h"

#include "CaptureInfo.h"
#include "CaptureRecording.h"
#include "ChannelInfo.h"
#include "CommandDispatcher.h"
#include "EditSatelliteForm.h"
#include "LauncherLink.h"
#include "OSDText.h"
#include "SatelliteInfo.h"
#include "SettingsFiles.h"
#include "TeletextViewLogic.h"
#include "WarningInfo.h"

#include <cstdio>

// The window's displays (mode name, channel information, teletext view, play button),
// the channel panel and the mixer are reached from here as they are built.

void ModeChangedEvent(TMainInfo&, TActivityMode mode) {
  // The launcher hears of the new mode before the window shows the mode name and the life cycle
  // reacts to it.
  NotifyLauncher(MsgTVStatus, lsActivityChanged, static_cast<int32_t>(mode));
  CommandSide().ShowModeName(mode);
  CommandSide().ActivityChanged(mode);
}

void ChannelChangedEvent(TChannelInfo&, int32_t number, bool, const TChannelRecord& record) {
  NotifyLauncher(MsgTVStatus, lsChannelChanged, number);
  ICommandSide& side = CommandSide();
  // The launcher is told of every channel change; the window updates below run only while a main
  // window exists.
  if (!side.MainWindowExists()) return;
  side.ShowChannelInfo(number, record);
  side.SelectPanelChannel(number);
  // A new service starts in stereo.
  if (IAudioMixer* mixer = side.Mixer()) {
    mixer->SetChannelMode(0);
    NotifyAudioChannelMode(0);
  }
  // A teletext view or subtitle overlay that is running is restarted so it follows the new
  // service.
  if (IsTeletextViewerOpen()) side.TeletextRestart();
  if (IsSubtitleOverlayShown()) side.SubtitleRestart();
}

void ChannelTextEvent(TChannelInfo&, int32_t, const std::string& text) {
  if (CommandSide().MainWindowExists()) CommandSide().ShowEngineText(text);
}

void DamagedChannelFileEvent(const std::string& keptAs) {
  // The path of the kept file goes to standard error only when a file was kept; the warning is
  // shown in both cases.
  if (!keptAs.empty()) std::fprintf(stderr, "Norvale: a damaged channel list is kept as %s\n", keptAs.c_str());
  ShowWarning(kChannelConfigWarning);
}

void SatelliteListChangedEvent(TSatelliteInfo&) {
  if (FormSatelliteSetup) FormSatelliteSetup->RefreshSatelliteList();
}

void CaptureProgressEvent(TCaptureInfo& sender) {
  // Elapsed seconds and bytes used are cast to 32 bits for the launcher message, before the
  // capture-stop handling runs.
  NotifyLauncher(MsgRecordingProgress, static_cast<int32_t>(sender.ElapsedSeconds),
                 static_cast<int32_t>(sender.BytesUsed));
  HandleCaptureStop(sender);
}

void TimeShiftPlayableEvent(TCaptureInfo& sender) {
  if (CommandSide().MainWindowExists()) CommandSide().SetPlayAvailable(sender.TimeShiftPlayable);
}

void TeletextStartedEvent(TCaptureInfo&, int32_t frequency, int32_t teletextPid) {
  if (TTeletextViewLogic* view = TeletextView()) view->ShowTeletext(frequency, teletextPid);
}

void TeletextStoppedEvent(TCaptureInfo&) {
  if (TTeletextViewLogic* view = TeletextView()) view->HideTeletext();
}

void OSDShowTextEvent(TOSDText&, const std::string& text, uint8_t kind) {
  if (TheCaptureInfo) TheCaptureInfo->ShowOSDText(text, kind);
}

void OSDHideTextEvent(TOSDText&) {
  if (TheCaptureInfo) TheCaptureInfo->HideOSDText();
}

void InstallEngineNotifications() {
  if (!TheCaptureInfo) return;
  // Each assignment replaces whatever handler the capture object had before.
  TheCaptureInfo->OnCaptureProgress = CaptureProgressEvent;
  TheCaptureInfo->OnTimeShiftPlayable = TimeShiftPlayableEvent;
  TheCaptureInfo->OnTeletextStarted = TeletextStartedEvent;
  TheCaptureInfo->OnTeletextStopped = TeletextStoppedEvent;
}

void InstallOSDNotifications() {
  if (!TheOSDText) return;
  TheOSDText->OnShowText = OSDShowTextEvent;
  TheOSDText->OnHideText = OSDHideTextEvent;
}
