/*
 * Keeps a table of display state per control (visibility, enabling, check mark, caption and hint),
 * indexed by TControl, for the menu items and image buttons. The constructor sets the defaults,
 * UpdateControlsForMode recomputes the table for an activity mode, and the smaller Show and Apply
 * methods change single groups afterwards. Button states are derived from item states set earlier
 * in the same call, so the order of assignments matters. ApplyLanguage replaces captions and hints
 * by key. ModeName and ChannelCaptionText build display text.
 */
#include "MainWindowControls.h"

namespace {

using C = TControl;

// Entry i is the name of control i; ControlName relies on this order matching TControl.
constexpr std::array<std::string_view, kControlCount> kNames{
    "itemAlwaysontop", "itemViewingOption", "itemNoScale", "item4_3", "item16_9", "item16_10", "itemFullScreen",
    "itemPreviousChannel", "itemNextChannel", "itemRecallChannel", "itemChannelPreview", "itemCapture", "itemPlay",
    "itemTimeShifting", "itemPause", "itemStop", "itemForward", "itemBackward", "itemRealScreen", "itemSnapshot",
    "itemConfig", "itemTeletext", "itemIEPG", "itemDescription",
    "ImageBtnMinimizeWindow", "ImageBtnMaximizeWindow", "ImageBtnCloseProgram", "ImageBtnDisplayRatio",
    "ImageBtnAlwaysOnTop", "ImageBtnUnAlwaysOnTop", "ImageBtnAppModeSwitch", "ImageBtnChannelUP",
    "ImageBtnChannelDown", "ImageBtnChannelPreview", "ImageBtnPlay", "ImageBtnPause", "ImageBtnAudioOpen",
    "ImageBtnAudioClose", "ImageBtnBackward", "ImageBtnCapture", "ImageBtnForward", "ImageBtnTimeShift",
    "ImageBtnStop", "ImageBtnSnapshot", "ImageBtnPanel1", "ImageBtnPanel2", "ImageBtnConfiguration",
    "ImageBtnEPG", "ImageBtnSwitchTVAudio", "ImageBtnSubtitle", "ImageBtnSubtitleOff", "ImageBtnTeletext",
    "ImageBtnTeletextHomePage", "ImageBtnTeletextNextPage", "ImageBtnTeletextPreviousPage",
    "ImageBtnTeletextNextSubPage", "ImageBtnTeletextPreviousSubPage", "ImageTeletextGotoPage",
};

struct TBuiltinCaption {
  C Control;
  const char* Caption;
};
// These captions are used until ApplyLanguage supplies others.
constexpr TBuiltinCaption kCaptions[] = {
    {C::itemAlwaysontop, "Always on top"}, {C::itemViewingOption, "Display Aspect Ration"},
    {C::itemNoScale, "Free"}, {C::item4_3, "4:3"}, {C::item16_9, "16:9"}, {C::item16_10, "16:10"},
    {C::itemFullScreen, "Full Screen"}, {C::itemPreviousChannel, "Previous Channel"},
    {C::itemNextChannel, "Next Channel"}, {C::itemRecallChannel, "Recall Channel"},
    {C::itemChannelPreview, "Channel Preview"}, {C::itemCapture, "Capture"}, {C::itemPlay, "Play"},
    {C::itemTimeShifting, "Time Shifting"}, {C::itemPause, "Pause"}, {C::itemStop, "Stop"},
    {C::itemForward, "Forward"}, {C::itemBackward, "Backward"}, {C::itemRealScreen, "Real Screen"},
    {C::itemSnapshot, "Snapshot"}, {C::itemConfig, "Setup"}, {C::itemTeletext, "Teletext"},
    {C::itemIEPG, "iEPG"}, {C::itemDescription, "Description"},
};

struct TBuiltinHint {
  C Control;
  const char* Hint;
};
constexpr TBuiltinHint kHints[] = {
    {C::ImageBtnEPG, "EPG"}, {C::ImageBtnSwitchTVAudio, "SAP"}, {C::ImageBtnSubtitle, "Subtitle"},
    {C::ImageBtnSubtitleOff, "Subtitle off"}, {C::ImageBtnTeletext, "Teletext"},
};

// Language keys: where the caption part and the hint part go (Count: nowhere).
struct TLanguageKey {
  const char* Key;
  C Item;
  C Button;
};
// Keys with Item Count still need a non-empty caption part, since ApplyLanguage skips any key
// whose caption is empty.
constexpr TLanguageKey kLanguageKeys[] = {
    {"AlwaysOnTop", C::itemAlwaysontop, C::ImageBtnAlwaysOnTop},
    {"AspectRatio", C::itemViewingOption, C::ImageBtnDisplayRatio},
    {"Free", C::itemNoScale, C::Count},
    {"FullScreen", C::itemFullScreen, C::ImageBtnMaximizeWindow},
    {"PreChannel", C::itemPreviousChannel, C::ImageBtnChannelDown},
    {"NextChannel", C::itemNextChannel, C::ImageBtnChannelUP},
    {"RecallChannel", C::itemRecallChannel, C::Count},
    {"ChannelPreview", C::itemChannelPreview, C::ImageBtnChannelPreview},
    {"Capture", C::itemCapture, C::ImageBtnCapture},
    {"Play", C::itemPlay, C::ImageBtnPlay},
    {"TimeShifting", C::itemTimeShifting, C::ImageBtnTimeShift},
    {"Pause", C::itemPause, C::ImageBtnPause},
    {"Stop", C::itemStop, C::ImageBtnStop},
    {"Backward", C::itemBackward, C::ImageBtnBackward},
    {"Forward", C::itemForward, C::ImageBtnForward},
    {"RealScreen", C::itemRealScreen, C::Count},
    {"Snapshot", C::itemSnapshot, C::ImageBtnSnapshot},
    {"Setup", C::itemConfig, C::ImageBtnConfiguration},
    {"Teletext", C::itemTeletext, C::Count},
    {"EPG", C::itemIEPG, C::ImageBtnEPG},
    // Buttons whose hint is the hint part.
    {"Minimize", C::Count, C::ImageBtnMinimizeWindow},
    {"Exit", C::Count, C::ImageBtnCloseProgram},
    {"HomePage", C::Count, C::ImageBtnTeletextHomePage},
    {"NextPage", C::Count, C::ImageBtnTeletextNextPage},
    {"PrePage1", C::Count, C::ImageBtnTeletextPreviousPage},
    {"NextSubPage", C::Count, C::ImageBtnTeletextNextSubPage},
    {"PreSubPage", C::Count, C::ImageBtnTeletextPreviousSubPage},
};

// Linear membership test over a short mode list.
bool In(TActivityMode m, std::initializer_list<TActivityMode> modes) {
  for (TActivityMode x : modes)
    if (x == m) return true;
  return false;
}

}  // namespace

std::string_view ControlName(TControl control) {
  const auto i = static_cast<size_t>(control);
  // Values past the table give "?" rather than reading beyond it.
  return i < kControlCount ? kNames[i] : std::string_view("?");
}

TMainWindowControls::TMainWindowControls() {
  // Defaults: captions and hints come from the tables, aspect Free is checked, and the playback,
  // teletext-page, subtitle-off and mode-switch buttons are hidden.
  for (const TBuiltinCaption& c : kCaptions) (*this)[c.Control].Caption = c.Caption;
  for (const TBuiltinHint& h : kHints) (*this)[h.Control].Hint = h.Hint;
  (*this)[C::itemNoScale].Checked = true;
  (*this)[C::itemTimeShifting].Visible = false;
  (*this)[C::itemDescription].Visible = false;
  (*this)[C::ImageBtnUnAlwaysOnTop].Visible = false;
  for (C c : {C::ImageBtnAppModeSwitch, C::ImageBtnPlay, C::ImageBtnPause, C::ImageBtnAudioClose, C::ImageBtnForward,
              C::ImageBtnStop, C::ImageBtnBackward, C::ImageBtnSubtitleOff, C::ImageBtnTeletextHomePage,
              C::ImageBtnTeletextNextPage, C::ImageBtnTeletextPreviousPage, C::ImageBtnTeletextNextSubPage,
              C::ImageBtnTeletextPreviousSubPage, C::ImageTeletextGotoPage}) {
    (*this)[c].Visible = false;
    // ImageBtnSubtitleOff is hidden but stays enabled, the only one of this list to do so.
    if (c != C::ImageBtnSubtitleOff) (*this)[c].Enabled = false;
  }
}

void TMainWindowControls::UpdateControlsForMode(TActivityMode m, const TMatrixInputs& in,
                                                const std::function<void()>& onGotoPageHidden) {
  using M = TActivityMode;
  // Idle and values past the mode count leave the whole table as it is.
  if (m == M::Idle || static_cast<int>(m) >= kActivityModeCount) return;
  auto& s = *this;
  // visible reads the table as already changed in this call, so later lines see the values just
  // set.
  const auto visible = [&](C c) { return s[c].Visible; };

  s[C::itemViewingOption].Visible = m != M::ChannelPreview && !in.FullScreen;
  s[C::itemFullScreen].Visible = m != M::ChannelPreview;
  for (C c : {C::itemPreviousChannel, C::itemNextChannel, C::itemRecallChannel}) s[c].Visible = In(m, {M::Live, M::Teletext});
  s[C::itemChannelPreview].Visible = In(m, {M::Live, M::ChannelPreview});
  s[C::itemSnapshot].Visible = m == M::Live && !in.Radio;
  s[C::itemCapture].Visible = m == M::Live;
  s[C::itemTimeShifting].Visible = TimeShiftAllowed && m == M::Live && !in.Radio;
  // Play shows only in TimeShift with playback possible, and Pause only in playback or while
  // time-shift recording. A known player state overrides both: PlayerPlaying false shows Play and
  // hides Pause.
  s[C::itemPlay].Visible = m == M::TimeShift && in.PlaybackPossible;
  s[C::itemPause].Visible = m == M::TimeShiftPlayback || in.RecordingTS;
  if (in.PlayerPlaying) {
    s[C::itemPlay].Visible = !*in.PlayerPlaying;
    s[C::itemPause].Visible = *in.PlayerPlaying;
  }
  // Stop shows in every mode except Live, ChannelPreview and Teletext.
  s[C::itemStop].Visible = !In(m, {M::Live, M::ChannelPreview, M::Teletext});
  for (C c : {C::itemForward, C::itemBackward, C::itemRealScreen}) s[c].Visible = m == M::TimeShiftPlayback;
  s[C::itemConfig].Visible = m == M::Live;
  s[C::itemIEPG].Visible = In(m, {M::Live, M::Teletext}) && !SubtitlesOn;
  s[C::itemTeletext].Visible = (m == M::Live && !SubtitlesOn) || m == M::Teletext;

  const bool windowButtons = m != M::ChannelPreview;
  for (C c : {C::ImageBtnMinimizeWindow, C::ImageBtnMaximizeWindow, C::ImageBtnAlwaysOnTop, C::ImageBtnUnAlwaysOnTop,
              C::ImageBtnDisplayRatio})
    s[c].Enabled = windowButtons;
  const bool recordButtons = In(m, {M::Live, M::ChannelPreview, M::Teletext});
  // The Capture, TimeShift and Snapshot buttons show in Live, ChannelPreview and Teletext; their
  // enabling follows the menu items below.
  for (C c : {C::ImageBtnCapture, C::ImageBtnTimeShift, C::ImageBtnSnapshot}) s[c].Visible = recordButtons;
  if (In(m, {M::Live, M::ChannelPreview, M::Capture, M::ScheduledCapture, M::Teletext})) {
    // In these modes the mute pair shows the button that matches the sound state; in the others
    // both are hidden, yet both stay enabled.
    s[C::ImageBtnAudioOpen].Visible = in.SoundOff;
    s[C::ImageBtnAudioClose].Visible = !in.SoundOff;
  } else {
    s[C::ImageBtnAudioOpen].Visible = s[C::ImageBtnAudioClose].Visible = false;
  }
  s[C::ImageBtnAudioOpen].Enabled = s[C::ImageBtnAudioClose].Enabled = true;
  // The Stop button is the opposite of the capture button set just above, so it shows outside
  // Live, ChannelPreview and Teletext, and Backward and Forward follow it.
  s[C::ImageBtnStop].Visible = !visible(C::ImageBtnCapture);
  s[C::ImageBtnPlay].Visible = visible(C::itemPlay);
  s[C::ImageBtnPause].Visible = visible(C::itemPause);
  s[C::ImageBtnBackward].Visible = s[C::ImageBtnForward].Visible = visible(C::ImageBtnStop);

  constexpr std::pair<C, C> kFollow[] = {
      {C::ImageBtnChannelPreview, C::itemChannelPreview}, {C::ImageBtnChannelUP, C::itemNextChannel},
      {C::ImageBtnChannelDown, C::itemPreviousChannel},   {C::ImageBtnCapture, C::itemCapture},
      {C::ImageBtnTimeShift, C::itemTimeShifting},        {C::ImageBtnSnapshot, C::itemSnapshot},
      {C::ImageBtnConfiguration, C::itemConfig},          {C::ImageBtnEPG, C::itemIEPG},
      {C::ImageBtnTeletext, C::itemTeletext},             {C::ImageBtnPlay, C::itemPlay},
      {C::ImageBtnStop, C::itemStop},                     {C::ImageBtnPause, C::itemPause},
      {C::ImageBtnBackward, C::itemBackward},             {C::ImageBtnForward, C::itemForward},
  };
  // Each button is enabled exactly when its menu item is visible; for example, ImageBtnChannelUP
  // follows itemNextChannel, which is visible in Live and Teletext.
  for (const auto& [button, item] : kFollow) s[button].Enabled = visible(item);

  s[C::ImageBtnSwitchTVAudio].Enabled = s[C::ImageBtnSubtitle].Enabled = m == M::Live;
  s[C::ImageBtnSubtitleOff].Enabled = s[C::ImageBtnSubtitle].Enabled;
  // In TimeShift with neither button visible, the Pause button is shown, but its Enabled stays as
  // kFollow set it from itemPause.
  if (m == M::TimeShift && !visible(C::ImageBtnPlay) && !visible(C::ImageBtnPause)) s[C::ImageBtnPause].Visible = true;
  // The teletext check mark changes only while the item is visible.
  if (visible(C::itemTeletext)) s[C::itemTeletext].Checked = m == M::Teletext;

  const bool pages = m == M::Teletext;
  // This is read before the loop below, so the callback runs only when the page buttons go from
  // shown to hidden.
  const bool gotoWasVisible = visible(C::ImageTeletextGotoPage);
  for (C c : {C::ImageBtnTeletextHomePage, C::ImageBtnTeletextNextPage, C::ImageBtnTeletextPreviousPage,
              C::ImageBtnTeletextNextSubPage, C::ImageBtnTeletextPreviousSubPage, C::ImageTeletextGotoPage})
    s[c].Visible = s[c].Enabled = pages;
  if (gotoWasVisible && !pages && onGotoPageHidden) onGotoPageHidden();
  s[C::ImageBtnAppModeSwitch].Enabled = m != M::ChannelPreview;
}

bool TMainWindowControls::SetSubtitles(bool on, const TControlsEngine& e) {
  // Returns false with nothing changed when the state already matches.
  if (on == SubtitlesOn) return false;
  const auto call = [](const std::function<bool()>& f) { return f ? f() : false; };
  // A missing engine function counts as false: a failed or missing start leaves subtitles off, and
  // a failed or missing stop leaves them on.
  SubtitlesOn = on ? call(e.SubtitleStart) : !call(e.SubtitleStop);
  (*this)[C::ImageBtnSubtitle].Visible = !SubtitlesOn;
  (*this)[C::ImageBtnSubtitleOff].Visible = SubtitlesOn;
  // In app mode 5 with a gatherer, subtitles and gathering are kept apart. Turning subtitles on
  // stops gathering and sets *GuidePause; turning them off restarts gathering and clears it.
  // GuidePause must point to a flag in this branch.
  if (e.AppMode && e.AppMode() == 5 && call(e.GathererExists)) {
    const bool gathering = call(e.Gathering);
    if (SubtitlesOn && gathering) {
      call(e.StopGathering);
      *GuidePause = true;
    } else if (!SubtitlesOn && !gathering) {
      call(e.StartGathering);
      *GuidePause = false;
    }
  }
  // True means a change was attempted, even if the engine refused it.
  return true;
}

void TMainWindowControls::ShowAudioState(bool soundOff) {
  (*this)[C::ImageBtnAudioOpen].Visible = soundOff;
  (*this)[C::ImageBtnAudioClose].Visible = !soundOff;
}

void TMainWindowControls::ShowAlwaysOnTop(bool on) {
  (*this)[C::itemAlwaysontop].Checked = on;
  (*this)[C::ImageBtnUnAlwaysOnTop].Visible = on;
  (*this)[C::ImageBtnAlwaysOnTop].Visible = !on;
}

// Aspect 0 to 3 checks Free, 4:3, 16:9 or 16:10; any other value unchecks all four.
void TMainWindowControls::ShowAspect(int32_t aspect) {
  (*this)[C::itemNoScale].Checked = aspect == 0;
  (*this)[C::item4_3].Checked = aspect == 1;
  (*this)[C::item16_9].Checked = aspect == 2;
  (*this)[C::item16_10].Checked = aspect == 3;
}

// The menu item and button pair swap together, and the hidden button is also disabled.
void TMainWindowControls::ShowPauseButton() {
  (*this)[C::itemPlay].Visible = false;
  (*this)[C::itemPause].Visible = true;
  (*this)[C::ImageBtnPlay].Visible = (*this)[C::ImageBtnPlay].Enabled = false;
  (*this)[C::ImageBtnPause].Visible = (*this)[C::ImageBtnPause].Enabled = true;
}

void TMainWindowControls::ShowPlayButton() {
  (*this)[C::itemPlay].Visible = true;
  (*this)[C::itemPause].Visible = false;
  (*this)[C::ImageBtnPlay].Visible = (*this)[C::ImageBtnPlay].Enabled = true;
  (*this)[C::ImageBtnPause].Visible = (*this)[C::ImageBtnPause].Enabled = false;
}

void TMainWindowControls::ApplyTimeShiftAllowed(bool allowed, TActivityMode m) {
  // The time-shift item shows only in Live with time shift allowed, and its button's enabling
  // follows the item.
  TimeShiftAllowed = allowed;
  (*this)[C::itemTimeShifting].Visible = TimeShiftAllowed && m == TActivityMode::Live;
  (*this)[C::ImageBtnTimeShift].Enabled = (*this)[C::itemTimeShifting].Visible;
}

// Radio hides the time-shifting and snapshot items and disables their buttons; for TV, snapshot
// shows, and time shifting shows when allowed.
void TMainWindowControls::ApplyChannelKind(bool radio) {
  (*this)[C::itemTimeShifting].Visible = TimeShiftAllowed && !radio;
  (*this)[C::ImageBtnTimeShift].Enabled = (*this)[C::itemTimeShifting].Visible;
  (*this)[C::itemSnapshot].Visible = !radio;
  (*this)[C::ImageBtnSnapshot].Enabled = (*this)[C::itemSnapshot].Visible;
}

void TMainWindowControls::ApplyLanguage(
    const std::function<bool(std::string_view key, std::string& caption, std::string& hint)>& text) {
  std::string caption, hint;
  for (const TLanguageKey& k : kLanguageKeys) {
    // A failed lookup or an empty caption part skips the key entirely; an empty hint part is still
    // copied to the button.
    if (!text(k.Key, caption, hint) || caption.empty()) continue;
    if (k.Item != C::Count) (*this)[k.Item].Caption = caption;
    if (k.Button != C::Count) (*this)[k.Button].Hint = hint;
  }
  // Mute's caption names both audio buttons: the open one gets the caption plus " off".
  if (text("Mute", caption, hint) && !caption.empty()) {
    (*this)[C::ImageBtnAudioOpen].Hint = caption + " off";
    (*this)[C::ImageBtnAudioClose].Hint = caption;
  }
  // For Sap and SwitchMode, the caption part, not the hint part, becomes the hint.
  if (text("Sap", caption, hint) && !caption.empty()) (*this)[C::ImageBtnSwitchTVAudio].Hint = caption;
  if (text("SwitchMode", caption, hint) && !caption.empty()) (*this)[C::ImageBtnAppModeSwitch].Hint = caption;
}

std::optional<TModeName> ModeName(TActivityMode mode, const TMainWindowControls& c) {
  // Live has a fixed name, while the others take the captions in effect, so they follow
  // ApplyLanguage; modes not listed give nullopt.
  switch (mode) {
    case TActivityMode::Live: return TModeName{"Live"};
    case TActivityMode::ChannelPreview: return TModeName{c[C::itemChannelPreview].Caption, false};
    case TActivityMode::Capture: return TModeName{c[C::itemCapture].Caption};
    case TActivityMode::ScheduledCapture: return TModeName{c[C::itemCapture].Caption + "(Schedule)"};
    case TActivityMode::TimeShift: return TModeName{c[C::itemTimeShifting].Caption};
    case TActivityMode::TimeShiftPlayback:
      // Playback joins two captions, giving "Time Shifting Play" with the built-in texts.
      return TModeName{c[C::itemTimeShifting].Caption + " " + c[C::itemPlay].Caption, true, true};
    case TActivityMode::Teletext: return TModeName{c[C::itemTeletext].Caption, false};
    default: return std::nullopt;
  }
}

std::string ChannelCaptionText(int32_t number, const TChannelRecord& record, bool radio) {
  // Channel 7 named News gives "7 -  (News)", or "7 -  (News - Radio )" for radio, which never
  // gets a language.
  std::string text = std::to_string(number) + " -  (" + record.Name;
  if (radio) return text + " - Radio )";
  text += ")";
  // The current track's language code is added only with more than one track and a 1-based
  // CurrentAudio within both AudioCount and the Audio array; CurrentAudio 2 appends
  // Audio[1].LanguageCode.
  if (record.AudioCount > 1 && record.CurrentAudio >= 1 && record.CurrentAudio <= record.AudioCount &&
      static_cast<size_t>(record.CurrentAudio) <= std::size(record.Audio))
    text += " " + record.Audio[record.CurrentAudio - 1].LanguageCode;
  return text;
}
