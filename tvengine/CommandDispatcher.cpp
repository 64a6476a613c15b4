/*
 * Turns keyboard keys and remote-control codes into numeric commands and runs them against the
 * engine globals and an ICommandSide. KeyToCommand asks KeyAction for an action and then calls
 * ExecuteCommand or a window member. RemoteCommand first filters on quitting, dialogs, readiness
 * and scanning. Each command checks the activity mode and the globals when it runs, and a null
 * global makes the check fail instead of crashing. The side is whatever SetCommandSide installed,
 * or a static default whose engine members forward to the globals.
 */
#include "CommandDispatcher.h"

#include "AppModeInfo.h"
#include "AudioAdjustMixer.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "SettingsFiles.h"
#include "TeletextUtility.h"
#include "TimeShiftInfo.h"
#include "WarningInfo.h"

#include <algorithm>
#include <array>

// --- The engine members of the side ------------------------------------------------------

void ICommandSide::ShowWarningText(std::string_view text) { ::ShowWarningText(text); }
void ICommandSide::ShowWarning(int32_t number) { ::ShowWarning(number); }
// Like the members around it, this returns false or does nothing when its global is null, so the
// default side works before the engine exists.
bool ICommandSide::EngineExists() { return TheCaptureInfo != nullptr; }
bool ICommandSide::AudioOn() { return TheCaptureInfo && TheCaptureInfo->AudioOn; }
void ICommandSide::SetAudioOn(bool on) {
  if (TheCaptureInfo) TheCaptureInfo->SetAudioOn(on);
}
void ICommandSide::RequestNowNext() {
  if (TheDVBSInfo) TheDVBSInfo->RequestNowNext();
}
bool ICommandSide::TeletextStart() { return ::TeletextStart(); }
bool ICommandSide::IsTeletextViewerRunning() { return ::IsTeletextViewerRunning(); }
bool ICommandSide::RunTeletextViewer() { return ::RunTeletextViewer(); }
bool ICommandSide::TimeShiftPlaybackPossible() { return TheCaptureInfo && TheCaptureInfo->TimeShiftPlayable; }
void ICommandSide::UpdateVideoWindowEx(int32_t aspect, bool fullScreen) {
  if (TheCaptureInfo) TheCaptureInfo->UpdateVideoWindowEx(aspect, fullScreen);
}
// A single static mixer adapter serves every call. It is handed out only while TheAudioAdjustInfo
// exists, so callers must handle nullptr.
IAudioMixer* ICommandSide::Mixer() {
  static TAudioAdjustMixer audioAdjust;
  return TheAudioAdjustInfo ? &audioAdjust : nullptr;
}
bool ICommandSide::TeletextRestart() { return ::TeletextRestart(); }
bool ICommandSide::SubtitleRestart() { return ::SubtitleRestart(); }
bool ICommandSide::RecordingRuns() { return TheCaptureInfo && TheCaptureInfo->Recording; }
bool ICommandSide::TsRecording() { return TheCaptureInfo && TheCaptureInfo->GetTsRecording(); }
bool ICommandSide::RecordingPaused() { return TheCaptureInfo && TheCaptureInfo->Paused; }
bool ICommandSide::PauseRecording() { return TheCaptureInfo && TheCaptureInfo->PauseRecording(); }
bool ICommandSide::ResumeRecording() { return TheCaptureInfo && TheCaptureInfo->ResumeRecording(); }
bool ICommandSide::PlayerExists() { return TheTimeShiftPlayback != nullptr; }
bool ICommandSide::PauseTimeShiftPlayback() { return ::PauseTimeShiftPlayback(); }
bool ICommandSide::ResumeTimeShiftPlayback() { return ::ResumeTimeShiftPlayback(); }
bool ICommandSide::TimeShiftForward() { return ::TimeShiftForward(); }
bool ICommandSide::TimeShiftBackward() { return ::TimeShiftBackward(); }
bool ICommandSide::TimeShiftToStart() { return ::TimeShiftToStart(); }
bool ICommandSide::TimeShiftToEnd() { return ::TimeShiftToEnd(); }
bool ICommandSide::IsVideoHidden() { return TheTimeShiftPlayback && TheTimeShiftPlayback->IsVideoHidden(); }
void ICommandSide::SetVideoHidden(bool hidden) {
  ::SetTimeShiftVideoHidden(hidden);
}
bool ICommandSide::TimeShiftNamedFile() { return TheCaptureInfo && TheCaptureInfo->GetTimeShiftNamedFile(); }
void ICommandSide::SetTimeShiftNamedFile(bool on) {
  if (TheCaptureInfo) TheCaptureInfo->SetTimeShiftNamedFile(on);
}

namespace {

// Not owned. Null until SetCommandSide is called, and CommandSide falls back to its default side
// meanwhile.
ICommandSide* TheSide = nullptr;

// Reports Idle when there is no main info, so every mode test below fails.
TActivityMode Activity() { return TheMainInfo ? TheMainInfo->Mode() : TActivityMode::Idle; }
bool Scanning() { return TheChannelInfo && TheChannelInfo->Scanning; }
// Live only counts while no channel scan is running.
bool LiveReady() { return TheMainInfo && Activity() == TActivityMode::Live && !Scanning(); }
bool LiveOrTeletext() { return LiveReady() || (TheMainInfo && Activity() == TActivityMode::Teletext); }
bool Playback() { return TheMainInfo && Activity() == TActivityMode::TimeShiftPlayback; }
bool Preview() { return TheMainInfo && Activity() == TActivityMode::ChannelPreview; }
// Digits are also accepted while the teletext view is shown in app mode 2 or 3.
bool TeletextDigits() {
  return TheAppModeInfo && CommandSide().TeletextViewShown() &&
         (TheAppModeInfo->AppMode == 2 || TheAppModeInfo->AppMode == 3);
}

void SetMode(TActivityMode mode) {
  if (TheMainInfo) TheMainInfo->SetMode(mode);
}

bool UseFavourites() { return TheChannelInfo && TheChannelInfo->UseFavourites(); }
// Gives the position in the favourites list or in the full list, whichever is in use, or 0 without
// channel info.
int32_t CurrentEntry() {
  if (!TheChannelInfo) return 0;
  return TheChannelInfo->UseFavourites() ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll();
}

// The caption of a language key, or the key itself when the language has none.
std::string CaptionOr(std::string_view key) {
  // An empty caption also falls back to the key, so the on-screen text is never blank.
  const QString caption = TheMultiLangInfo ? GetLangCaption(key) : QString();
  return caption.isEmpty() ? std::string(key) : caption.toStdString();
}

// Does nothing when no burst runs. A caption is shown only when stopping the burst returned one.
void StopBurstWithCaption() {
  ICommandSide& side = CommandSide();
  if (!side.SnapshotBurstRunning()) return;
  const std::string caption = side.StopSnapshotBurst();
  if (!caption.empty()) side.ShowOSDText(caption, 1);
}

// The requested volume goes to the mixer unclamped, and the percentage shown is computed from the
// request, not read back from the mixer.
void ChangeVolume(bool up) {
  IAudioMixer* mixer = CommandSide().Mixer();
  if (!mixer) return;
  const int32_t requested = mixer->MasterVolume() + (up ? kVolumeStep : -kVolumeStep);
  mixer->SetVolume(requested);
  // 64-bit so that a mixer reporting an odd volume cannot overflow the product.
  int64_t percent = static_cast<int64_t>(requested) * 100 / kVolumeMaximum;
  // Only the limit on the side of the change is applied. Going up past kVolumeMaximum shows 100%,
  // and going down below zero shows 0%.
  percent = up ? std::min<int64_t>(percent, 100) : std::max<int64_t>(percent, 0);
  CommandSide().ShowOSDText(CaptionOr("Volume") + " " + std::to_string(percent) + "%", 0);
}

void ToggleMute() {
  IAudioMixer* mixer = CommandSide().Mixer();
  if (!mixer) return;
  mixer->SetMute(!mixer->Muted());
  // The suffix reflects the state after the toggle: a muted mixer shows " OFF".
  CommandSide().ShowOSDText(CaptionOr("Mute") + (mixer->Muted() ? " OFF" : " ON"), 0);
}

// Stores the next audio track in the current entry and then re-selects that entry in the list it
// came from.
void NextAudioTrack() {
  if (!TheChannelInfo) return;
  const bool fav = UseFavourites();
  const int32_t n = CurrentEntry();
  TChannelRecord record;
  // The AC-3 stream of a service with MPEG audio tracks is the track after them.
  const auto trackCount = [](const TChannelRecord& r) {
    // Capping at kAudioTrackCount keeps a bad AudioCount from claiming tracks that have no
    // descriptor.
    const int32_t mpeg = std::min(r.AudioCount, kAudioTrackCount);
    return mpeg + (mpeg >= 1 && r.Ac3Pid != 0 ? 1 : 0);
  };
  if (TheChannelInfo->GetChannel(n, record, fav) && trackCount(record) > 1) {
    const int32_t count = trackCount(record);
    // With AudioCount 2 and an AC-3 PID there are 3 tracks: 1 goes to 2, 3 wraps to 1, and 0 or
    // anything over 3 becomes 1.
    record.CurrentAudio = record.CurrentAudio >= count || record.CurrentAudio < 1 ? 1 : record.CurrentAudio + 1;
    TheChannelInfo->PutChannel(n, record, fav);
    if (fav)
      TheChannelInfo->SelectFavourite(n);
    else
      TheChannelInfo->Select(n);
  } else {
    // Also reached when the channel cannot be fetched, or when it has a single track, as with
    // AudioCount 1 and no AC-3.
    CommandSide().ShowOSDText(kNoSapText, 1);
  }
}

// The burst is stopped without showing its caption.
void ChannelPreviewCommand() {
  ICommandSide& side = CommandSide();
  side.StopSnapshotBurst();
  if (TheChannelInfo && side.PreviewSkipsScrambled() && TheChannelInfo->IsScrambled(TheChannelInfo->CurrentAll())) {
    // Through all channels whichever list is in use, and at most once around.
    const int32_t count = TheChannelInfo->Count();
    const int32_t start = TheChannelInfo->CurrentAll();
    int32_t n = start;
    for (int32_t step = 0; step < count; ++step) {
      // Channels are numbered from 1, and after count the walk wraps to 1. With count 3 and start
      // 2, where 3 and 1 are scrambled, it visits 3, then 1, then 2 and stops there.
      n = n < count ? n + 1 : 1;
      if (n == start || !TheChannelInfo->IsScrambled(n)) break;
    }
    TheChannelInfo->Select(n);
  }
  // The first request enters preview. Once preview is active, a request acts like a double click
  // on the main window.
  if (Activity() != TActivityMode::ChannelPreview)
    SetMode(TActivityMode::ChannelPreview);
  else
    side.MainWindowDoubleClick();
}

void TeletextViewerCommand() {
  ICommandSide& side = CommandSide();
  if (side.IsTeletextViewerRunning()) {
    side.TeletextStart();
  } else if (!side.RunTeletextViewer()) {
    side.ShowWarningText(kCannotExecuteTeletextText);
  }
}

// With the shoot setting key present, this starts or stops a burst. Otherwise center mode saves to
// a file, and any other mode takes a snapshot and refocuses the main window on success.
void SnapshotCommand() {
  if (!TheAppModeInfo) return;
  ICommandSide& side = CommandSide();
  if (side.ShootSettingKeyExists()) {
    if (side.SnapshotBurstRunning())
      StopBurstWithCaption();
    else
      side.StartSnapshotBurst();
  } else if (TheAppModeInfo->IsCenterMode()) {
    side.SaveSnapshotToFile();
  } else if (side.TakeSnapshot()) {
    side.FocusMainWindow();
  }
}

// During playback this pauses the player. While a TS recording runs it toggles between pause and
// resume, and CheckPause runs only if that succeeded.
void PauseCommand() {
  ICommandSide& side = CommandSide();
  if (Playback()) {
    if (side.PauseTimeShiftPlayback()) side.ShowPlayButton();
  } else if (IsRecordingTS()) {
    const bool done = side.RecordingPaused() ? side.ResumeRecording() : side.PauseRecording();
    if (done) side.CheckPause();
  }
}

// Without a player, playback can only start from TimeShift mode. With one, a successful resume
// swaps in the pause button.
void PlayCommand() {
  ICommandSide& side = CommandSide();
  if (!side.PlayerExists()) {
    if (Activity() == TActivityMode::TimeShift) SetMode(TActivityMode::TimeShiftPlayback);
  } else if (side.ResumeTimeShiftPlayback()) {
    side.ShowPauseButton();
  }
}

// Preview takes precedence, then the channel panel, then the channel list itself.
void StepChannel(bool next) {
  ICommandSide& side = CommandSide();
  if (Preview()) {
    side.PreviewKey(next ? kKeyUp : kKeyDown);
  } else if (side.ChannelPanelExists()) {
    next ? side.SelectNextPanelChannel() : side.SelectPreviousPanelChannel();
  } else if (TheChannelInfo) {
    next ? TheChannelInfo->SelectNext() : TheChannelInfo->SelectPrevious();
  }
}

// Sets the scan abort flag unless app mode is 5, re-selects the current full-list entry, and saves
// both configs and the channel names each time.
void AbortScanOrRetune() {
  if (!TheChannelInfo) return;
  const int32_t n = TheChannelInfo->CurrentAll();
  if (TheChannelInfo->Scanning && !(TheAppModeInfo && TheAppModeInfo->AppMode == 5)) TheChannelInfo->AbortScan = true;
  TheChannelInfo->Select(n);
  SaveMainConfig();
  SaveChannelConfig();
  ExportChannelNames();
}

void CycleAudioChannelMode() {
  IAudioMixer* mixer = CommandSide().Mixer();
  if (!mixer) return;
  // stereo -> left -> right -> stereo
  const int32_t mode = mixer->ChannelMode();
  // Any mode other than 0 or 1 goes back to 0.
  const int32_t next = mode == 0 ? 1 : mode == 1 ? 2 : 0;
  mixer->SetChannelMode(next);
  NotifyAudioChannelMode(next);
}

}  // namespace

void SetCommandSide(ICommandSide* side) { TheSide = side; }

// Callers never get null. An installed side must stay alive while installed, because a reference
// to it is returned.
ICommandSide& CommandSide() {
  static ICommandSide plain;
  return TheSide ? *TheSide : plain;
}

// Mode flags are taken once on entry, so a command that changes the mode does not change the tests
// made later in the same call. Unknown codes do nothing.
void ExecuteCommand(int32_t code) {
  ICommandSide& side = CommandSide();
  const TActivityMode activity = Activity();
  const bool preview = Preview();
  const bool playback = Playback();
  const bool teletext = TheMainInfo && activity == TActivityMode::Teletext;
  const bool notPreviewOrPlayback = !preview && !playback;

  if (code >= 10000 && code <= 10009) {
    // 10007 enters '7'.
    if (LiveReady() || TeletextDigits()) EnterDigit(static_cast<char>('0' + (code - 10000)));
    return;
  }
  switch (code) {
    case 1:
      // A running scan is told to abort before the window closes.
      if (TheChannelInfo && TheChannelInfo->Scanning) TheChannelInfo->AbortScan = true;
      side.CloseMainWindow();
      break;
    case 2: side.MinimiseApplication(); break;
    case 3: side.SetFullScreen(!side.IsFullScreen()); break;
    case 5:
      if (side.IsMinimised())
        side.RestoreApplication();
      else
        side.MinimiseApplication();
      break;
    case 7:
      if (LiveOrTeletext()) OpenSetupDialog();
      break;
    case 8:
      // Allowed from live to enter preview, and from preview to step within it.
      if (LiveReady() || preview) ChannelPreviewCommand();
      break;
    case 14: side.ShowEPGForm(); break;
    case 15: TeletextViewerCommand(); break;
    case 16: break;
    case 21:
      if (notPreviewOrPlayback && !side.EPGFormVisible()) side.ShowEPGForm();
      break;
    case 22:
      if (notPreviewOrPlayback) ShowChannelOsd();
      break;
    case 50:
      // Toggles between teletext and live.
      if (LiveOrTeletext()) SetMode(teletext ? TActivityMode::Live : TActivityMode::Teletext);
      break;
    case 51:
      if (LiveOrTeletext()) side.SetSubtitles(!IsSubtitleOverlayShown());
      break;
    case 52:
      if (LiveOrTeletext() && side.EngineExists()) side.RequestNowNext();
      break;
    case 300:
      if (LiveReady()) NextAudioTrack();
      break;
    case 401:
      // In preview the volume codes move the preview cursor instead.
      if (preview)
        side.PreviewKey(kKeyRight);
      else
        ChangeVolume(true);
      break;
    case 402:
      if (preview)
        side.PreviewKey(kKeyLeft);
      else
        ChangeVolume(false);
      break;
    case 403: ToggleMute(); break;
    case 404:
      if (side.EngineExists()) side.SetAudioOn(!side.AudioOn());
      break;
    case 1000:
      if (LiveReady() && !IsCurrentChannelRadio()) SnapshotCommand();
      break;
    case 1001:
      if (LiveReady()) SetMode(TActivityMode::Capture);
      break;
    case 1002:
      // Returns to live from any mode except live and preview.
      if (TheMainInfo && activity != TActivityMode::Live && !preview) StopToLive();
      break;
    case 1003: PauseCommand(); break;
    case 1004:
      if (playback) side.TimeShiftForward();
      break;
    case 1005:
      if (playback) side.TimeShiftBackward();
      break;
    case 1006:
    case 1007: break;  // reserved player commands: accepted, nothing to do
    case 1008:
      if (playback) side.TimeShiftToStart();
      break;
    case 1009:
      if (playback) side.TimeShiftToEnd();
      break;
    case 2000:
      if (LiveReady() && !IsCurrentChannelRadio()) SetMode(TActivityMode::TimeShift);
      break;
    case 2001:
      if (playback && side.PlayerExists()) side.SetVideoHidden(!side.IsVideoHidden());
      break;
    case 3000:
      // Play is offered from TimeShift only when the capture info reports it playable, and from
      // playback to resume.
      if ((activity == TActivityMode::TimeShift && TheMainInfo && side.TimeShiftPlaybackPossible()) || playback)
        PlayCommand();
      break;
    case 4001:
    case 4002:
      // 4001 steps to the next channel, 4002 to the previous one.
      if (preview || LiveOrTeletext()) StepChannel(code == 4001);
      break;
    case 4003:
      if (LiveOrTeletext() && TheChannelInfo) TheChannelInfo->SelectRecall();
      break;
    case 4004:
      // Allowed while scanning. RemoteCommand lets 4004 through during a scan for this reason.
      if (LiveReady() || Scanning()) AbortScanOrRetune();
      break;
    case 5001:
    case 5002:
    case 5003:
      if (preview) {
        // The index is code - 5001, so 5002 sends Left.
        static constexpr std::array<uint16_t, 3> kKeys{kKeyReturn, kKeyLeft, kKeyRight};
        side.MainWindowKeyUp(kKeys[static_cast<size_t>(code - 5001)]);
      }
      break;
    case 7000:
      if (LiveReady()) CycleAudioChannelMode();
      break;
    case 8000:
      if (teletext) side.TeletextHomePage();
      break;
    case 8001:
      if (teletext) side.TeletextPreviousPage();
      break;
    case 8002:
      if (teletext) side.TeletextNextPage();
      break;
    case 8003:
      if (teletext) side.TeletextPreviousSubPage();
      break;
    case 8004:
      if (teletext) side.TeletextNextSubPage();
      break;
    case 10010:
    case 10011:
    case 10012:
      if (LiveReady()) {
        // 10011 types "1", then "1", then Return. EnterDigit checks the mode again for each key.
        EnterDigit('1');
        EnterDigit(static_cast<char>('0' + (code - 10010)));
        EnterDigit(static_cast<char>(kKeyReturn));
      }
      break;
    case 10020:
      if (preview)
        side.PreviewKey(kKeyReturn);
      else if (LiveReady() || TeletextDigits())
        EnterDigit(static_cast<char>(kKeyReturn));
      break;
    // EnterDigit still drops Escape unless live or teletext digits are active.
    case 10021: EnterDigit(static_cast<char>(kKeyEscape)); break;
    case 10100:
      if (LiveReady()) EnterDigit('.');
      break;
    default: break;
  }
}

// Depends only on its arguments and no global. Shift is tested before Ctrl, and Ctrl+Add yields
// 1006, which ExecuteCommand accepts and ignores.
TKeyAction KeyAction(uint16_t key, TShiftState shift, bool centerMode, bool fullScreen, bool preview) {
  const auto command = [](int32_t code) { return TKeyAction{TKeyAction::Command, code}; };
  // In center mode the arrows are mapped only in full screen, and every key outside the two
  // switches yields no action.
  if (centerMode) {
    if (fullScreen) {
      switch (key) {
        case kKeyLeft: return command(402);
        case kKeyUp: return command(4001);
        case kKeyRight: return command(401);
        case kKeyDown: return command(4002);
        default: break;
      }
    }
    switch (key) {
      case kKeyPageUp: return command(4002);
      case kKeyPageDown: return command(4001);
      case kKeyAdd: return command(401);
      case kKeySubtract: return command(402);
      default: return {};
    }
  }
  const bool hasShift = (shift & ssShift) != 0;
  const bool hasCtrl = (shift & ssCtrl) != 0;
  switch (key) {
    case kKeyBack: return command(4003);
    case kKeyEscape:
      if (fullScreen) return {TKeyAction::LeaveFullScreen};
      if (preview) return {TKeyAction::ChoosePreviewCell};
      return {};
    case kKeyLeft: return command(402);
    case kKeyUp: return command(4001);
    case kKeyRight: return command(401);
    case kKeyDown: return command(4002);
    case kKeyInsert: return command(4005);
    case kKeyF:
      if (hasCtrl && !fullScreen) return {TKeyAction::EnterFullScreen};
      return {};
    case kKeyI: return hasCtrl ? command(22) : TKeyAction{};
    case kKeyAdd:
      if (hasShift) return command(401);
      if (hasCtrl) return command(1006);
      return command(4001);
    case kKeySubtract:
      if (hasShift) return command(402);
      if (hasCtrl) return command(1007);
      return command(4002);
    case kKeyF12: return {TKeyAction::PopupMenu};
    default: break;
  }
  // Only F1 to F11 with no modifier at all are mapped here, because F12 was handled above. F4
  // gives 1000.
  if (key >= kKeyF1 && key < kKeyF12 && shift == 0) {
    static constexpr std::array<int32_t, 11> kFunctionKeys{11, 6000, 403, 1000, 2, 1001, 3000, 2000, 7, 12, 10};
    return command(kFunctionKeys[static_cast<size_t>(key - kKeyF1)]);
  }
  return {};
}

void KeyToCommand(uint16_t key, TShiftState shift) {
  ICommandSide& side = CommandSide();
  const bool centerMode = TheAppModeInfo && TheAppModeInfo->IsCenterMode();
  // Full screen and preview are read as they stand at the moment of the key press.
  const TKeyAction action = KeyAction(key, shift, centerMode, side.IsFullScreen(), Preview());
  switch (action.Action) {
    case TKeyAction::Command: ExecuteCommand(action.Code); break;
    case TKeyAction::EnterFullScreen: side.SetFullScreen(true); break;
    case TKeyAction::LeaveFullScreen: side.SetFullScreen(false); break;
    case TKeyAction::ChoosePreviewCell: side.ChoosePreviewCell(); break;
    case TKeyAction::PopupMenu: side.PopupAtFormCorner(); break;
    case TKeyAction::None: break;
  }
}

// Code 1 always closes every dialog and quits. Otherwise an open warning is dismissed and the
// command is consumed.
void RemoteCommand(int32_t code, int32_t argument) {
  ICommandSide& side = CommandSide();
  if (code == 1) {
    CloseAllDialogs();
    ExecuteCommand(1);
    return;
  }
  if (side.DialogExists(TDialogKind::Warning)) {
    side.CloseDialog(TDialogKind::Warning);
    return;
  }
  // Commands are dropped while Ready is cleared, for instance while the setup dialog runs. During
  // a scan only 4004 passes, and nothing passes while any listed dialog is open.
  if (!TheMainInfo || !TheMainInfo->Ready) return;
  if (Scanning() && code != 4004) return;
  if (AnyDialogOpen()) return;
  // Only when named-file time shift is already on does the argument decide whether it stays on.
  if (code == 2000 && side.TimeShiftNamedFile()) side.SetTimeShiftNamedFile(argument != 0);
  if (code == 20) {
    const QString sleep = TheMultiLangInfo ? GetLangCaption("SleepTimer") : QString();
    const QString minute = TheMultiLangInfo ? GetLangCaption("Minute") : QString();
    const std::string minutes = std::to_string(argument);
    // Falls back to fixed English text unless both captions exist.
    side.ShowOSDText(!sleep.isEmpty() && !minute.isEmpty()
                         ? sleep.toStdString() + ": " + minutes + " " + minute.toStdString()
                         : "SleepTimer: " + minutes + " minute.",
                     1);
  }
  ExecuteCommand(code);
}

void EnterDigit(char c) {
  // Rechecks the mode, since callers such as the 10010 codes only check LiveReady.
  if (LiveReady() || TeletextDigits()) CommandSide().DigitKeyPress(c);
}

void OpenSetupDialog() {
  ICommandSide& side = CommandSide();
  // The open dialog's modal loop runs the request; a second dialog would also set the
  // ready flag again when it closed, while the first one stays open.
  if (side.DialogExists(TDialogKind::Setup)) {
    side.BringSetupDialogToFront();
    return;
  }
  StopBurstWithCaption();
  if (TheMainInfo) TheMainInfo->Ready = false;
  // The destructor runs when ShowSetupDialog returns or throws, so Ready and the channel panel are
  // always restored. The panel is skipped in app mode 5, as in RestoreChannelPanel.
  struct TReadyAgain {
    ICommandSide& Side;
    ~TReadyAgain() {
      if (TheAppModeInfo && TheAppModeInfo->AppMode != 5) Side.ShowChannelPanel();
      if (TheMainInfo) TheMainInfo->Ready = true;
    }
  } readyAgain{side};
  side.HideChannelPanel();
  side.ShowSetupDialog(TheAppModeInfo && TheAppModeInfo->AppMode == 5);
}

// Returns true when no setup dialog existed before. Opening goes through command 7, so it only
// happens in live or teletext.
bool OpenSetupOnRequest() {
  const bool open = CommandSide().DialogExists(TDialogKind::Setup);
  ExecuteCommand(7);
  return !open;
}

void ShowChannelOsd() {
  ICommandSide& side = CommandSide();
  // The old text is hidden even when nothing new can be shown.
  side.HideOSDText();
  if (!TheChannelInfo) return;
  const int32_t n = CurrentEntry();
  TChannelRecord record;
  if (!TheChannelInfo->GetChannel(n, record, UseFavourites())) return;
  // Entry 4 named News shows "CH=4 News".
  side.ShowOSDText("CH=" + std::to_string(n) + " " + record.Name, 1);
}

void StopToLive() {
  SetMode(TActivityMode::Live);
  RestoreChannelPanel();
}

void RestoreChannelPanel() {
  if (TheAppModeInfo && TheAppModeInfo->AppMode != 5) CommandSide().ShowChannelPanel();
}

void NotifyAudioChannelMode(int32_t mode) { CommandSide().AudioChannelModeChanged(mode); }

void SetVideoAspect(int32_t aspect, bool fullScreen) {
  if (CommandSide().EngineExists()) CommandSide().UpdateVideoWindowEx(aspect, fullScreen);
}

namespace {
// The dialogs that AnyDialogOpen checks and that CloseAllDialogs closes, in this order.
constexpr std::array<TDialogKind, 6> kDialogs{TDialogKind::SetupWizard, TDialogKind::Warning,
                                              TDialogKind::Setup,       TDialogKind::Guide,
                                              TDialogKind::ChannelEditor, TDialogKind::SaveTimeShift};
}

bool AnyDialogOpen() {
  ICommandSide& side = CommandSide();
  return std::any_of(kDialogs.begin(), kDialogs.end(), [&side](TDialogKind d) { return side.DialogExists(d); });
}

void CloseAllDialogs() {
  ICommandSide& side = CommandSide();
  for (const TDialogKind d : kDialogs)
    if (side.DialogExists(d)) side.CloseDialog(d);
}

// Always true.
bool IsDigitalDevice() { return true; }
bool IsCurrentChannelRadio() { return TheChannelInfo && TheChannelInfo->IsCurrentRadio(UseFavourites()); }
// All five conditions must hold. The global checks come first, so a missing engine is never asked
// about recording.
bool IsRecordingTS() {
  ICommandSide& side = CommandSide();
  return TheMainInfo && TheMainInfo->TransportStreamAllowed && side.EngineExists() && side.RecordingRuns() &&
         side.TsRecording();
}
bool IsTimeShiftPlaybackActive() { return CommandSide().PlayerExists(); }
// Any aspect mode other than 0 counts as set.
bool IsAspectModeSet() { return CommandSide().AspectMode() != 0; }
bool IsTeletextViewerOpen() { return CommandSide().IsTeletextViewerRunning(); }
bool IsSubtitleOverlayShown() { return CommandSide().SubtitlesShown(); }
