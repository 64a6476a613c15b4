#pragma once
// The TV program's commands: every user action that is not a pure window matter is a
// numeric code run by ExecuteCommand (popup menu, buttons, keys through KeyToCommand, the
// launcher's command message). Whether a command may run now follows from the activity
// and a few flags; the dispatcher keeps no state of its own.
//
// What a command reaches beyond the activity state and the channel database goes through
// ICommandSide: the main window, the dialogs, the mixer, the snapshots and the time-shift
// player. Its engine members use the running engine; every other member does nothing and
// reports failure until the window or unit that owns it overrides it.
#include <cstdint>
#include <string>
#include <string_view>

#include "ChannelRecord.h"
#include "MainInfo.h"

inline constexpr int32_t kVolumeStep = 6553;
inline constexpr int32_t kVolumeMaximum = 65536;
inline constexpr const char* kNoSapText = "No SAP.";
inline constexpr const char* kCannotExecuteTeletextText = "Cannot execute Teletext ";
inline constexpr int32_t kDiskFullWarning = 1101;

// Virtual keys the key table and the preview mosaic use.
inline constexpr uint16_t kKeyBack = 8;
inline constexpr uint16_t kKeyReturn = 13;
inline constexpr uint16_t kKeyEscape = 27;
inline constexpr uint16_t kKeyPageUp = 33;
inline constexpr uint16_t kKeyPageDown = 34;
inline constexpr uint16_t kKeyLeft = 37;
inline constexpr uint16_t kKeyUp = 38;
inline constexpr uint16_t kKeyRight = 39;
inline constexpr uint16_t kKeyDown = 40;
inline constexpr uint16_t kKeyInsert = 45;
inline constexpr uint16_t kKeyF = 70;
inline constexpr uint16_t kKeyI = 73;
inline constexpr uint16_t kKeyAdd = 107;
inline constexpr uint16_t kKeySubtract = 109;
inline constexpr uint16_t kKeyF1 = 112;
inline constexpr uint16_t kKeyF12 = 123;

// The shift state of a key event: Shift, Alt, Ctrl and the mouse buttons.
enum TShiftFlag : uint8_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};
using TShiftState = uint8_t;

// The windows that count as open dialogs, in the order CloseAllDialogs closes them.
enum class TDialogKind : uint8_t { SetupWizard, Warning, Setup, Guide, ChannelEditor, SaveTimeShift };

// The audio mixer: volume 0 to 65536, mute, channel mode 0 stereo, 1 left, 2 right.
class IAudioMixer {
 public:
  virtual ~IAudioMixer() = default;
  virtual int32_t MasterVolume() = 0;
  // Clamps to 0..65536.
  virtual void SetVolume(int32_t volume) = 0;
  virtual bool Muted() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual int32_t ChannelMode() = 0;
  virtual void SetChannelMode(int32_t mode) = 0;
};

class ICommandSide {
 public:
  virtual ~ICommandSide() = default;

  // --- Main window ---------------------------------------------------------------------
  virtual bool MainWindowExists() { return false; }
  // Closing the main window shuts the program down.
  virtual void CloseMainWindow() {}
  virtual bool IsMinimised() { return false; }
  virtual void MinimiseApplication() {}
  virtual void RestoreApplication() {}
  virtual bool IsFullScreen() { return false; }
  virtual void SetFullScreen(bool) {}
  virtual bool TeletextViewShown() { return false; }
  virtual bool SubtitlesShown() { return false; }
  virtual void SetSubtitles(bool) {}
  virtual int32_t AspectMode() { return 0; }
  virtual void TeletextHomePage() {}
  virtual void TeletextPreviousPage() {}
  virtual void TeletextNextPage() {}
  virtual void TeletextPreviousSubPage() {}
  virtual void TeletextNextSubPage() {}
  // The main window's key-up handling (commands 5001 to 5003).
  virtual void MainWindowKeyUp(uint16_t) {}
  // A key to the preview mosaic.
  virtual void PreviewKey(uint16_t) {}
  // As if the window had been double-clicked.
  virtual void MainWindowDoubleClick() {}
  virtual void ChoosePreviewCell() {}
  virtual void PopupAtFormCorner() {}
  virtual void FocusMainWindow() {}
  virtual void AudioChannelModeChanged(int32_t) {}
  virtual void ShowPlayButton() {}
  virtual void ShowPauseButton() {}
  // The engine can (or can no longer) play the time shift back.
  virtual void SetPlayAvailable(bool) {}
  virtual void CheckPause() {}
  virtual void ShowOSDText(const std::string&, uint8_t) {}
  virtual void HideOSDText() {}
  // The window's displays that the notification handlers update.
  virtual void ShowModeName(TActivityMode) {}
  // The activity changed; the main window's life takes a job that waited for it.
  virtual void ActivityChanged(TActivityMode) {}
  virtual void ShowChannelInfo(int32_t, const TChannelRecord&) {}
  virtual void ShowEngineText(const std::string&) {}

  // --- Channel panel -------------------------------------------------------------------
  virtual bool ChannelPanelExists() { return false; }
  virtual void SelectNextPanelChannel() {}
  virtual void SelectPreviousPanelChannel() {}
  virtual void ShowChannelPanel() {}
  virtual void HideChannelPanel() {}
  virtual void SelectPanelChannel(int32_t) {}

  // --- Dialogs and digit entry ---------------------------------------------------------
  virtual bool DialogExists(TDialogKind) { return false; }
  virtual void CloseDialog(TDialogKind) {}
  // The Setup dialog, modal; stayOnTop in application mode 5. False when it is not there.
  virtual bool ShowSetupDialog(bool) { return false; }
  // Raises the open Setup dialog and gives it the input focus.
  virtual void BringSetupDialogToFront() {}
  virtual void ShowEPGForm() {}
  virtual bool EPGFormVisible() { return false; }
  virtual void DigitKeyPress(char) {}
  // The preview's setting to pass over scrambled channels.
  virtual bool PreviewSkipsScrambled() { return false; }
  virtual void ShowWarningText(std::string_view text);
  virtual void ShowWarning(int32_t number);

  // --- Mixer ---------------------------------------------------------------------------
  // The engine's audio adjustment when it exists.
  virtual IAudioMixer* Mixer();

  // --- Snapshots -----------------------------------------------------------------------
  virtual bool SnapshotBurstRunning() { return false; }
  // Stops a running burst; its stop caption, empty when none ran.
  virtual std::string StopSnapshotBurst() { return {}; }
  virtual bool ShootSettingKeyExists() { return false; }
  virtual bool StartSnapshotBurst() { return false; }
  virtual bool SaveSnapshotToFile() { return false; }
  virtual bool TakeSnapshot() { return false; }

  // --- Time-shift player ---------------------------------------------------------------
  // By default the time-shift unit's player.
  virtual bool PlayerExists();
  // True when the player is now paused, or playing.
  virtual bool PauseTimeShiftPlayback();
  virtual bool ResumeTimeShiftPlayback();
  virtual bool TimeShiftForward();
  virtual bool TimeShiftBackward();
  virtual bool TimeShiftToStart();
  virtual bool TimeShiftToEnd();
  virtual bool IsVideoHidden();
  virtual void SetVideoHidden(bool hidden);

  // --- Engine (the running engine by default) ------------------------------------------
  virtual bool EngineExists();
  virtual bool AudioOn();
  virtual void SetAudioOn(bool on);
  virtual void RequestNowNext();
  virtual bool TeletextStart();
  virtual bool IsTeletextViewerRunning();
  virtual bool RunTeletextViewer();
  virtual bool TimeShiftPlaybackPossible();
  virtual void UpdateVideoWindowEx(int32_t aspect, bool fullScreen);
  virtual bool TimeShiftNamedFile();
  virtual bool TeletextRestart();
  virtual bool SubtitleRestart();
  virtual void SetTimeShiftNamedFile(bool on);
  // Recording operations of the engine.
  virtual bool RecordingRuns();
  virtual bool TsRecording();
  virtual bool RecordingPaused();
  virtual bool PauseRecording();
  virtual bool ResumeRecording();
};

// The side in force; a plain ICommandSide (engine only) when none was set.
void SetCommandSide(ICommandSide* side);
ICommandSide& CommandSide();

// Runs one command; codes that are not known or whose condition does not hold do nothing.
void ExecuteCommand(int32_t code);

// What a released key does.
struct TKeyAction {
  enum Kind : uint8_t { None, Command, EnterFullScreen, LeaveFullScreen, ChoosePreviewCell, PopupMenu };
  Kind Action = None;
  int32_t Code = 0;
  bool operator==(const TKeyAction&) const = default;
};
// The key table, given the state it depends on.
TKeyAction KeyAction(uint16_t key, TShiftState shift, bool centerMode, bool fullScreen, bool preview);
// Maps a released key by the key table and carries the action out.
void KeyToCommand(uint16_t key, TShiftState shift);

// The launcher's command message: wParam 1 closes every dialog and exits; otherwise a
// showing warning is closed instead, and the code is dropped before the ready flag, during
// a scan (except 4004) and while a dialog is open.
void RemoteCommand(int32_t code, int32_t argument);

void EnterDigit(char c);
// Command 7. There is one Setup dialog at a time: while it is open, a request brings it to
// the front instead of stacking a second one over it on the same settings.
void OpenSetupDialog();
// The launcher's request for the Setup dialog (10352): command 7. True when the request
// ran the dialog (then closed), false when it only brought the open one to the front, whose
// own close is what the launcher hears of.
bool OpenSetupOnRequest();
void ShowChannelOsd();
// Back to live view from an activity, with the channel panel shown again.
void StopToLive();
// Shows the channel panel, except in application mode 5, which has none.
void RestoreChannelPanel();
void NotifyAudioChannelMode(int32_t mode);
void SetVideoAspect(int32_t aspect, bool fullScreen);
bool AnyDialogOpen();
void CloseAllDialogs();

// State queries of the main window and the engine.
bool IsDigitalDevice();
bool IsCurrentChannelRadio();
bool IsRecordingTS();
bool IsTimeShiftPlaybackActive();
bool IsAspectModeSet();
bool IsTeletextViewerOpen();
bool IsSubtitleOverlayShown();

