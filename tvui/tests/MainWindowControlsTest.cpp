// The main window's control matrix, its teletext and subtitle switches, the captions, the
// mode names and the channel captions, without a window.
#include "MainWindowControls.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using C = TControl;
using M = TActivityMode;

// The menu items the matrix decides about.
constexpr C kMatrixItems[] = {C::itemViewingOption, C::itemFullScreen, C::itemPreviousChannel, C::itemNextChannel,
                              C::itemRecallChannel, C::itemChannelPreview, C::itemSnapshot, C::itemCapture,
                              C::itemTimeShifting, C::itemPlay, C::itemPause, C::itemStop, C::itemForward,
                              C::itemBackward, C::itemRealScreen, C::itemConfig, C::itemIEPG, C::itemTeletext};

// Collects the items from kMatrixItems whose Visible flag is set, so buttons and every control
// outside that list never reach the compared set.
std::set<C> VisibleItems(const TMainWindowControls& c) {
  std::set<C> out;
  for (C item : kMatrixItems)
    if (c[item].Visible) out.insert(item);
  return out;
}

// std::set walks its members in enum order, so two sets with the same members give identical
// strings. A failing EXPECT_EQ then prints both sets as readable control names rather than
// numbers.
std::string Names(const std::set<C>& set) {
  std::string s;
  for (C c : set) s += std::string(ControlName(c)) + " ";
  return s;
}

// Visible items per activity for a TV channel, subtitles off, time shift allowed.
const std::map<M, std::set<C>> kBaseItems = {
    {M::Live, {C::itemViewingOption, C::itemFullScreen, C::itemPreviousChannel, C::itemNextChannel,
               C::itemRecallChannel, C::itemChannelPreview, C::itemSnapshot, C::itemCapture, C::itemTimeShifting,
               C::itemConfig, C::itemIEPG, C::itemTeletext}},
    {M::ChannelPreview, {C::itemChannelPreview}},
    {M::Capture, {C::itemViewingOption, C::itemFullScreen, C::itemStop}},
    {M::ScheduledCapture, {C::itemViewingOption, C::itemFullScreen, C::itemStop}},
    {M::TimeShift, {C::itemViewingOption, C::itemFullScreen, C::itemStop}},
    {M::TimeShiftPlayback, {C::itemViewingOption, C::itemFullScreen, C::itemPause, C::itemStop, C::itemForward,
                            C::itemBackward, C::itemRealScreen}},
    {M::Teletext, {C::itemViewingOption, C::itemFullScreen, C::itemPreviousChannel, C::itemNextChannel,
                   C::itemRecallChannel, C::itemIEPG, C::itemTeletext}},
};

// Each of the 7 activities runs under all 8 combinations of radio, subtitles and time-shift
// permission, 56 runs in all. Each run starts from the activity's base set and removes items. For
// example, Live on a radio channel with subtitles loses Snapshot, TimeShifting, IEPG and Teletext,
// leaving 8 of its 12 items.
TEST(MainWindowControlsTest, MatrixAtEveryActivityRadioSubtitlesAndTimeShiftAllowed) {
  for (const auto& [mode, base] : kBaseItems)
    for (bool radio : {false, true})
      for (bool subtitles : {false, true})
        for (bool allowed : {true, false}) {
          // A fresh controls object per combination, so no visibility left by an earlier run can
          // hide a wrong result.
          TMainWindowControls c;
          c.SubtitlesOn = subtitles;
          c.TimeShiftAllowed = allowed;
          // Only Radio is changed on the inputs; every other field keeps its default, FullScreen
          // among them, so the viewing-option item stays in the live set.
          TMatrixInputs in;
          in.Radio = radio;
          c.UpdateControlsForMode(mode, in);
          std::set<C> expected = base;
          // The comma operator runs both erases under the one condition. Erasing TimeShifting
          // again on the next line is harmless, because std::set::erase of a missing key does
          // nothing.
          if (radio) expected.erase(C::itemSnapshot), expected.erase(C::itemTimeShifting);
          if (!allowed) expected.erase(C::itemTimeShifting);
          // Subtitles hide the guide item in every activity but hide the teletext item only in
          // Live, so Teletext mode keeps its own item.
          if (subtitles) {
            expected.erase(C::itemIEPG);
            if (mode == M::Live) expected.erase(C::itemTeletext);
          }
          // A label printed with each failure, such as "mode N radio subtitles no-timeshift",
          // naming the combination that went wrong.
          const std::string where = "mode " + std::to_string(int(mode)) + (radio ? " radio" : " tv") +
                                    (subtitles ? " subtitles" : "") + (allowed ? "" : " no-timeshift");
          EXPECT_EQ(Names(VisibleItems(c)), Names(expected)) << where;

          // The buttons follow their items; Stop, Backward and Forward stand in for the
          // recording buttons outside live, preview and teletext.
          const bool recordButtons = mode == M::Live || mode == M::ChannelPreview || mode == M::Teletext;
          // The Capture button is shown only in Live, ChannelPreview and Teletext. Stop and
          // Forward take its place in the other four activities.
          EXPECT_EQ(c[C::ImageBtnCapture].Visible, recordButtons) << where;
          EXPECT_EQ(c[C::ImageBtnStop].Visible, !recordButtons) << where;
          EXPECT_EQ(c[C::ImageBtnForward].Visible, !recordButtons) << where;
          // These buttons are enabled exactly when their menu items are visible, so radio,
          // subtitles and time-shift permission reach the buttons through the items.
          EXPECT_EQ(c[C::ImageBtnChannelUP].Enabled, c[C::itemNextChannel].Visible) << where;
          EXPECT_EQ(c[C::ImageBtnTimeShift].Enabled, c[C::itemTimeShifting].Visible) << where;
          EXPECT_EQ(c[C::ImageBtnEPG].Enabled, c[C::itemIEPG].Visible) << where;
          // Minimize is disabled only in channel preview, whatever the other inputs are.
          EXPECT_EQ(c[C::ImageBtnMinimizeWindow].Enabled, mode != M::ChannelPreview) << where;
          // Both subtitle buttons are enabled only while live, even when subtitles are already on.
          EXPECT_EQ(c[C::ImageBtnSubtitle].Enabled, mode == M::Live) << where;
          EXPECT_EQ(c[C::ImageBtnSubtitleOff].Enabled, mode == M::Live) << where;
          // The teletext home button and page entry exist only in Teletext mode.
          EXPECT_EQ(c[C::ImageBtnTeletextHomePage].Visible, mode == M::Teletext) << where;
          EXPECT_EQ(c[C::ImageTeletextGotoPage].Enabled, mode == M::Teletext) << where;
          // Checked is compared only when the teletext item is visible; where it is hidden, its
          // check state is left unspecified.
          if (c[C::itemTeletext].Visible) {
            EXPECT_EQ(c[C::itemTeletext].Checked, mode == M::Teletext) << where;
          }
        }
}

// A table of inputs and the expected visibility of Play, Pause, the Pause item and the two audio
// buttons after one update.
TEST(MainWindowControlsTest, PlayPauseAndAudioButtonsByState) {
  struct TCase {
    M Mode;
    bool PlaybackPossible;
    bool RecordingTS;
    // nullopt stands for no player yet. The cases show PlaybackPossible choosing between Play and
    // Pause until a player exists, and the player's state choosing after that.
    std::optional<bool> PlayerPlaying;
    bool SoundOff;
    bool Play, Pause, ItemPause, AudioOpen, AudioClose;
  };
  // In the time-shift activities, both audio buttons stay hidden. Elsewhere SoundOff picks which
  // one shows: true shows AudioOpen in Live, false shows AudioClose in Capture and Teletext.
  const TCase cases[] = {
      // Time shift before playback is possible: Pause is shown although its item is hidden.
      {M::TimeShift, false, false, std::nullopt, false, false, true, false, false, false},
      {M::TimeShift, true, false, std::nullopt, false, true, false, false, false, false},
      {M::TimeShiftPlayback, false, false, std::nullopt, false, false, true, true, false, false},
      // The player decides once it exists.
      {M::TimeShiftPlayback, false, false, false, false, true, false, false, false, false},
      {M::TimeShiftPlayback, false, false, true, false, false, true, true, false, false},
      // A transport-stream recording offers Pause.
      {M::Capture, false, true, std::nullopt, false, false, true, true, false, true},
      {M::Live, false, false, std::nullopt, true, false, false, false, true, false},
      {M::Teletext, false, false, std::nullopt, false, false, false, false, false, true},
  };
  for (const TCase& t : cases) {
    TMainWindowControls c;
    TMatrixInputs in;
    in.PlaybackPossible = t.PlaybackPossible;
    in.RecordingTS = t.RecordingTS;
    in.PlayerPlaying = t.PlayerPlaying;
    in.SoundOff = t.SoundOff;
    c.UpdateControlsForMode(t.Mode, in);
    const std::string where = "mode " + std::to_string(int(t.Mode));
    EXPECT_EQ(c[C::ImageBtnPlay].Visible, t.Play) << where;
    EXPECT_EQ(c[C::ImageBtnPause].Visible, t.Pause) << where;
    EXPECT_EQ(c[C::itemPause].Visible, t.ItemPause) << where;
    EXPECT_EQ(c[C::ImageBtnAudioOpen].Visible, t.AudioOpen) << where;
    EXPECT_EQ(c[C::ImageBtnAudioClose].Visible, t.AudioClose) << where;
    // Whatever their visibility, both audio buttons stay enabled in every case.
    EXPECT_TRUE(c[C::ImageBtnAudioOpen].Enabled && c[C::ImageBtnAudioClose].Enabled) << where;
  }
}

// Idle keeps the visibility Live left. A full-screen update hides the viewing-option (aspect) menu
// but keeps the full-screen item.
TEST(MainWindowControlsTest, IdleChangesNothingAndFullScreenHidesTheAspectMenu) {
  TMainWindowControls c;
  // Empty braces give default inputs, so this is the plain live matrix.
  c.UpdateControlsForMode(M::Live, {});
  const std::set<C> before = VisibleItems(c);
  c.UpdateControlsForMode(M::Idle, {});
  EXPECT_EQ(VisibleItems(c), before);
  TMatrixInputs full;
  full.FullScreen = true;
  c.UpdateControlsForMode(M::Live, full);
  EXPECT_FALSE(c[C::itemViewingOption].Visible);
  EXPECT_TRUE(c[C::itemFullScreen].Visible);
}

// The page-entry close callback fires only when the mode leaves Teletext. It does not fire on
// entering Teletext, fires once on going to Live, and does not fire again when Live repeats.
TEST(MainWindowControlsTest, LeavingTeletextClosesThePageEntry) {
  TMainWindowControls c;
  int closed = 0;
  c.UpdateControlsForMode(M::Teletext, {}, [&] { ++closed; });
  EXPECT_EQ(closed, 0);
  c.UpdateControlsForMode(M::Live, {}, [&] { ++closed; });
  EXPECT_EQ(closed, 1);
  c.UpdateControlsForMode(M::Live, {}, [&] { ++closed; });
  EXPECT_EQ(closed, 1);
}

// A scripted engine and guide gatherer that logs its calls.
struct TFakeEngine {
  // By default the gatherer exists and is running, and every scripted call succeeds.
  bool Gatherer = true, Gathering = true, StartOk = true, StopOk = true, StartGatherOk = true;
  // The value AppMode reports; 2 keeps SetSubtitles away from the gatherer, as the failed-start
  // case below shows.
  int32_t Mode = 2;
  // Calls are appended in order, so a test can check that subtitles start before gathering stops.
  std::string Log;
  // The callbacks capture this, so the fake must outlive every engine bundle built from it.
  TControlsEngine Engine() {
    TControlsEngine e;
    e.SubtitleStart = [this] { Log += "sstart "; return StartOk; };
    e.SubtitleStop = [this] { Log += "sstop "; return StopOk; };
    e.GathererExists = [this] { return Gatherer; };
    e.Gathering = [this] { return Gathering; };
    // Start and stop also flip Gathering, so a later Gathering() query sees the change just made.
    e.StartGathering = [this] { Log += "gstart "; Gathering = true; return StartGatherOk; };
    e.StopGathering = [this] { Log += "gstop "; Gathering = false; return true; };
    e.AppMode = [this] { return Mode; };
    return e;
  }
};

TEST(MainWindowControlsTest, SubtitleSwitchShowsItsButtonsAndFollowsTheResult) {
  TFakeEngine f;
  // Mode 5 is the one in which subtitles pause and resume the guide gatherer.
  f.Mode = 5;
  TMainWindowControls c;
  // SetSubtitles returns true here, where the state changed; repeating the same request returns
  // false.
  EXPECT_TRUE(c.SetSubtitles(true, f.Engine()));
  EXPECT_TRUE(c.SubtitlesOn);
  EXPECT_FALSE(c[C::ImageBtnSubtitle].Visible);
  EXPECT_TRUE(c[C::ImageBtnSubtitleOff].Visible);
  // Because the gatherer was running, starting subtitles stopped it and marked it paused. The log
  // shows subtitles starting first.
  EXPECT_TRUE(c.GuideGatheringPaused());
  EXPECT_EQ(f.Log, "sstart gstop ");
  EXPECT_FALSE(c.SetSubtitles(true, f.Engine()));
  f.Log.clear();
  // Turning subtitles off resumes the gatherer it paused and clears the paused mark.
  EXPECT_TRUE(c.SetSubtitles(false, f.Engine()));
  EXPECT_FALSE(c.SubtitlesOn);
  EXPECT_TRUE(c[C::ImageBtnSubtitle].Visible);
  EXPECT_EQ(f.Log, "sstop gstart ");
  EXPECT_FALSE(c.GuideGatheringPaused());

  // A failed start leaves subtitles off; outside mode 5 the gatherer is not touched.
  TFakeEngine g;
  // Only the subtitle start fails, and the fake's Mode stays at 2.
  g.StartOk = false;
  TMainWindowControls d;
  d.SetSubtitles(true, g.Engine());
  // After a failed start, SubtitlesOn stays false and the subtitle button stays visible. The log
  // holds only the start attempt.
  EXPECT_FALSE(d.SubtitlesOn);
  EXPECT_TRUE(d[C::ImageBtnSubtitle].Visible);
  EXPECT_EQ(g.Log, "sstart ");
}

TEST(MainWindowControlsTest, ModeNamesFromCaptions) {
  TMainWindowControls c;
  // TModeName fields not written out keep their defaults; Idle has no name at all.
  const std::pair<M, std::optional<TModeName>> cases[] = {
      {M::Live, TModeName{"Live"}},
      {M::ChannelPreview, TModeName{"Channel Preview", false}},
      {M::Capture, TModeName{"Capture"}},
      {M::ScheduledCapture, TModeName{"Capture(Schedule)"}},
      {M::TimeShift, TModeName{"Time Shifting"}},
      // Playback also tells the launcher's player (notice 10428 with 1005, 0).
      {M::TimeShiftPlayback, TModeName{"Time Shifting Play", true, true}},
      {M::Teletext, TModeName{"Teletext", false}},
      {M::Idle, std::nullopt},
  };
  for (const auto& [mode, name] : cases) EXPECT_EQ(ModeName(mode, c), name) << int(mode);
  // The scheduled-capture name is built from the capture item's caption plus "(Schedule)", so a
  // translated caption carries into it.
  c[C::itemCapture].Caption = "Aufnahme";
  EXPECT_EQ(ModeName(M::ScheduledCapture, c)->Text, "Aufnahme(Schedule)");
}

TEST(MainWindowControlsTest, ChannelCaptions) {
  TChannelRecord bbc;
  bbc.Name = "BBC";
  bbc.AudioCount = 2;
  bbc.CurrentAudio = 1;
  bbc.Audio[0].LanguageCode = "eng";
  bbc.Audio[1].LanguageCode = "deu";
  // The caption is the number, " -  (", the name, ")" and the current track's language.
  // CurrentAudio counts from 1, so 1 picks Audio[0] ("eng") and 2 picks Audio[1] ("deu").
  EXPECT_EQ(ChannelCaptionText(7, bbc, false), "7 -  (BBC) eng");
  bbc.CurrentAudio = 2;
  EXPECT_EQ(ChannelCaptionText(7, bbc, false), "7 -  (BBC) deu");
  // With a single audio track, no language is appended.
  bbc.AudioCount = 1;
  EXPECT_EQ(ChannelCaptionText(7, bbc, false), "7 -  (BBC)");
  // A damaged track number shows no language instead of reading beyond the tracks.
  bbc.AudioCount = 2;
  // 0 lies outside the range 1..AudioCount, so the caption ends after the name.
  bbc.CurrentAudio = 0;
  EXPECT_EQ(ChannelCaptionText(7, bbc, false), "7 -  (BBC)");
  TChannelRecord r1;
  r1.Name = "R1";
  // The radio flag adds " - Radio " inside the parentheses.
  EXPECT_EQ(ChannelCaptionText(7, r1, true), "7 -  (R1 - Radio )");
}

TEST(MainWindowControlsTest, LanguageCaptionsAndHints) {
  const std::map<std::string, std::pair<std::string, std::string>> language = {
      {"Capture", {"Aufnahme", "Jetzt aufnehmen"}},
      {"Minimize", {"Min", "Verkleinern"}},
      {"Mute", {"Ton", ""}},
      {"Sap", {"Zweikanal", "ignored"}},
      {"Stop", {"", "no caption"}},
  };
  TMainWindowControls c;
  // The lookup fills caption and hint for a key and returns whether a caption was found. Unknown
  // keys give two empty strings and false.
  c.ApplyLanguage([&](std::string_view key, std::string& caption, std::string& hint) {
    const auto it = language.find(std::string(key));
    caption = it == language.end() ? "" : it->second.first;
    hint = it == language.end() ? "" : it->second.second;
    return !caption.empty();
  });
  EXPECT_EQ(c[C::itemCapture].Caption, "Aufnahme");
  EXPECT_EQ(c[C::ImageBtnCapture].Hint, "Jetzt aufnehmen");
  EXPECT_EQ(c[C::ImageBtnMinimizeWindow].Hint, "Verkleinern");
  // The mute entry has an empty hint, so the open button's hint becomes the caption plus " off"
  // and the close button's hint is the caption alone.
  EXPECT_EQ(c[C::ImageBtnAudioOpen].Hint, "Ton off");
  EXPECT_EQ(c[C::ImageBtnAudioClose].Hint, "Ton");
  // The dual-audio button's hint comes from the caption; the lookup's hint "ignored" is not used.
  EXPECT_EQ(c[C::ImageBtnSwitchTVAudio].Hint, "Zweikanal");
  // A key without a caption keeps the built-in caption and hint.
  EXPECT_EQ(c[C::itemStop].Caption, "Stop");
  // The Stop key returns false, so its button keeps an empty hint. EPG is absent from the map and
  // keeps its built-in "EPG".
  EXPECT_EQ(c[C::ImageBtnStop].Hint, "");
  EXPECT_EQ(c[C::ImageBtnEPG].Hint, "EPG");
}

TEST(MainWindowControlsTest, TimeShiftHooksAndLauncherPermission) {
  TMainWindowControls c;
  // ShowPauseButton hides the Play item and shows and enables Pause, while the Play button becomes
  // both hidden and disabled. ShowPlayButton below does the reverse.
  c.ShowPauseButton();
  EXPECT_FALSE(c[C::itemPlay].Visible);
  EXPECT_TRUE(c[C::ImageBtnPause].Visible && c[C::ImageBtnPause].Enabled);
  EXPECT_FALSE(c[C::ImageBtnPlay].Visible || c[C::ImageBtnPlay].Enabled);
  c.ShowPlayButton();
  EXPECT_TRUE(c[C::itemPlay].Visible);
  EXPECT_TRUE(c[C::ImageBtnPlay].Visible && c[C::ImageBtnPlay].Enabled);
  EXPECT_FALSE(c[C::itemPause].Visible);

  // A refusal hides the time-shift item and disables its button.
  c.ApplyTimeShiftAllowed(false, M::Live);
  EXPECT_FALSE(c[C::itemTimeShifting].Visible);
  EXPECT_FALSE(c[C::ImageBtnTimeShift].Enabled);
  // Permission alone does not show the item outside Live; it stays hidden in Capture.
  c.ApplyTimeShiftAllowed(true, M::Capture);
  EXPECT_FALSE(c[C::itemTimeShifting].Visible);
  c.ApplyTimeShiftAllowed(true, M::Live);
  EXPECT_TRUE(c[C::ImageBtnTimeShift].Enabled);
  // A radio channel hides the snapshot and time-shift items and disables the snapshot button.
  c.ApplyChannelKind(true);
  EXPECT_FALSE(c[C::itemSnapshot].Visible || c[C::ImageBtnSnapshot].Enabled || c[C::itemTimeShifting].Visible);
  // Always-on-top checks the menu item and swaps which of the two top buttons is shown.
  c.ShowAlwaysOnTop(true);
  EXPECT_TRUE(c[C::itemAlwaysontop].Checked && c[C::ImageBtnUnAlwaysOnTop].Visible);
  EXPECT_FALSE(c[C::ImageBtnAlwaysOnTop].Visible);
}

}  // namespace
