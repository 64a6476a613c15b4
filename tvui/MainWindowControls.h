#pragma once
// The main window's menu items and buttons as plain state: which are visible, enabled and
// ticked, and their captions and hints. The window applies this state to its widgets; the
// rules that change it (the control matrix per activity, the teletext and subtitle
// switches, the time-shift hooks, the captions from the language file, the mode name and
// the channel caption) live here and run without a display.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ChannelRecord.h"
#include "MainInfo.h"

enum class TControl : uint8_t {
  // Popup menu items.
  itemAlwaysontop, itemViewingOption, itemNoScale, item4_3, item16_9, item16_10, itemFullScreen,
  itemPreviousChannel, itemNextChannel, itemRecallChannel, itemChannelPreview, itemCapture, itemPlay,
  itemTimeShifting, itemPause, itemStop, itemForward, itemBackward, itemRealScreen, itemSnapshot, itemConfig,
  itemTeletext, itemIEPG, itemDescription,
  // Buttons.
  ImageBtnMinimizeWindow, ImageBtnMaximizeWindow, ImageBtnCloseProgram, ImageBtnDisplayRatio,
  ImageBtnAlwaysOnTop, ImageBtnUnAlwaysOnTop, ImageBtnAppModeSwitch, ImageBtnChannelUP, ImageBtnChannelDown,
  ImageBtnChannelPreview, ImageBtnPlay, ImageBtnPause, ImageBtnAudioOpen, ImageBtnAudioClose, ImageBtnBackward,
  ImageBtnCapture, ImageBtnForward, ImageBtnTimeShift, ImageBtnStop, ImageBtnSnapshot, ImageBtnPanel1,
  ImageBtnPanel2, ImageBtnConfiguration, ImageBtnEPG, ImageBtnSwitchTVAudio, ImageBtnSubtitle,
  ImageBtnSubtitleOff, ImageBtnTeletext, ImageBtnTeletextHomePage, ImageBtnTeletextNextPage,
  ImageBtnTeletextPreviousPage, ImageBtnTeletextNextSubPage, ImageBtnTeletextPreviousSubPage,
  // The page-entry picture.
  ImageTeletextGotoPage,
  Count
};
inline constexpr size_t kControlCount = static_cast<size_t>(TControl::Count);
inline constexpr size_t kFirstButton = static_cast<size_t>(TControl::ImageBtnMinimizeWindow);
std::string_view ControlName(TControl control);

struct TControlState {
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
  std::string Caption;  // menu items
  std::string Hint;     // buttons
};

// What the matrix reads beyond the activity.
struct TMatrixInputs {
  bool Radio = false;
  bool FullScreen = false;
  bool PlaybackPossible = false;  // the engine can play the time shift back
  bool RecordingTS = false;
  std::optional<bool> PlayerPlaying;  // set when the time-shift player exists
  bool SoundOff = false;              // the engine's sound is off
};

// The engine and guide-gatherer calls of the subtitle switch.
struct TControlsEngine {
  std::function<bool()> SubtitleStart, SubtitleStop;
  std::function<bool()> GathererExists, Gathering, StartGathering, StopGathering;
  std::function<int32_t()> AppMode;  // 0 without the application-mode object
};

// The player command the window posts to the launcher when time-shift playback begins.
inline constexpr int32_t kPlayerCommandPlayback = 1005;

class TMainWindowControls {
 public:
  TMainWindowControls();
  // GuidePause may point into this object.
  TMainWindowControls(const TMainWindowControls&) = delete;
  TMainWindowControls& operator=(const TMainWindowControls&) = delete;

  TControlState& operator[](TControl c) { return states_[static_cast<size_t>(c)]; }
  const TControlState& operator[](TControl c) const { return states_[static_cast<size_t>(c)]; }

  // Window state of the controls. Whether teletext shows is the teletext view's.
  bool SubtitlesOn = false;
  bool TimeShiftAllowed = true;
  // The guide gatherer's pause, one flag for teletext and subtitles: the window points it at
  // the teletext view's (a flag of its own until then).
  bool* GuidePause = &ownGuidePause_;
  bool GuideGatheringPaused() const { return *GuidePause; }

  // The control matrix for an activity (Idle changes nothing). onGotoPageHidden runs when
  // the page-entry picture goes from visible to hidden.
  void UpdateControlsForMode(TActivityMode m, const TMatrixInputs& in, const std::function<void()>& onGotoPageHidden = {});
  // Subtitles; does nothing when asked for the state they are in.
  // True when the switch changed the flag's request (the caller then reapplies the matrix).
  bool SetSubtitles(bool on, const TControlsEngine& engine);
  // The audio buttons after a sound change.
  void ShowAudioState(bool soundOff);
  // Always-on-top toggle display: the item's tick and which of the two buttons shows.
  void ShowAlwaysOnTop(bool on);
  // The aspect items' ticks.
  void ShowAspect(int32_t aspect);
  // Time-shift hooks.
  void SetPlayAvailable(bool value) { (*this)[TControl::itemPlay].Visible = value; }
  void ShowPauseButton();
  void ShowPlayButton();
  // Time shift offered by the launcher, applied to the item and its button.
  void ApplyTimeShiftAllowed(bool allowed, TActivityMode m);
  // After a channel change: snapshot and time shift by radio/TV.
  void ApplyChannelKind(bool radio);

  // Captions and hints from the language (caption, hint; empty caption = key missing).
  void ApplyLanguage(const std::function<bool(std::string_view key, std::string& caption, std::string& hint)>& text);

 private:
  std::array<TControlState, kControlCount> states_;
  bool ownGuidePause_ = false;
};

// What entering an activity shows: its name (on the OSD except for the preview mosaic and
// teletext) and, for time-shift playback, the player notice to the launcher.
struct TModeName {
  std::string Text;
  bool OnOSD = true;
  bool PlaybackNotice = false;  // notice 10428 with 1005, 0
  bool operator==(const TModeName&) const = default;
};
// Nothing for Idle and unknown values (neither a text nor a matrix update).
std::optional<TModeName> ModeName(TActivityMode mode, const TMainWindowControls& controls);
// The channel's OSD and radio caption: "7 -  (Name)" with " <language>" of the current audio
// track for a TV channel with more than one track; "7 -  (Name - Radio )" for radio.
std::string ChannelCaptionText(int32_t number, const TChannelRecord& record, bool radio);
