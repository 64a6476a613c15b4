/*
 * Checks how TMainInfo switches activity modes, using a recorder that acts as both engine and
 * window. The recorder logs each step's name and whether Ready was set while that step ran. A
 * table of "leave/enter" cells, expanded through two maps, gives the expected step sequence for
 * every pair of modes. Further cases cover failure and rollback, Ready being cleared during steps,
 * a repeat of the current mode, a missing engine or window, tuner family detection through
 * TMediaHooks, and the renderer switches that follow the VMR9 probe.
 */
#include "IsolatedEnvironment.h"
#include "MainInfo.h"
#include "OEMInfo.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using testsupport::TIsolatedEnvironment;
using enum TActivityMode;

namespace {

// Records every step it is asked for, with the ready flag seen at that moment; the steps
// named in failing answer false.
class TRecordingSteps : public IActivityEngine, public IActivityWindow {
 public:
  // Holds a reference, so each step reads the live Ready flag; the referenced TMainInfo must
  // outlive the recorder.
  explicit TRecordingSteps(const TMainInfo& info) : info_(info) {}

  std::vector<std::string> calls;
  std::set<std::string> failing;
  // Once set, it stays set, so it reports whether Ready was true in any step since the last reset.
  bool readySeen = false;

  bool StartLiveView(bool full) override { return Step(full ? "StartLiveView(full)" : "StartLiveView(restart)"); }
  bool StopLiveView() override { return Step("StopLiveView"); }
  bool StartCaptureRecording() override { return Step("StartCaptureRecording"); }
  bool StopCaptureRecording() override { return Step("StopCaptureRecording"); }
  bool StartScheduledRecording() override { return Step("StartScheduledRecording"); }
  bool StopScheduledRecording() override { return Step("StopScheduledRecording"); }
  bool StartTimeShift() override { return Step("StartTimeShift"); }
  bool StopTimeShift() override { return Step("StopTimeShift"); }
  bool StartTimeShiftPlayback() override { return Step("StartTimeShiftPlayback"); }
  bool EnterTeletextMode() override { return Step("EnterTeletextMode"); }
  bool LeaveTeletextMode() override { return Step("LeaveTeletextMode"); }
  bool EnterChannelPreview() override { return Step("EnterChannelPreview"); }
  bool LeaveChannelPreview() override { return Step("LeaveChannelPreview"); }
  // The panel steps return nothing, so listing one in failing still records it but cannot stop a
  // change.
  void HideChannelPanel() override { Step("HideChannelPanel"); }
  void ShowChannelPanel() override { Step("ShowChannelPanel"); }

 private:
  // The name is recorded before the failure check, so a failed step still shows in calls. Matching
  // is exact: "StartLiveView(full)" and "StartLiveView(restart)" fail separately.
  bool Step(const std::string& name) {
    calls.push_back(name);
    readySeen = readySeen || info_.Ready;
    return !failing.count(name);
  }
  const TMainInfo& info_;
};

// Each name is followed by a space, so {"A", "B"} gives "A B ", which is why the expected strings
// end in a space.
std::string Join(const std::vector<std::string>& calls) {
  std::ostringstream out;
  for (const auto& c : calls) out << c << ' ';
  return out.str();
}

// The activity table as the design gives it: leave / enter by current (row) and new mode.
const char* const kTable[8][8] = {
    // Live, ChannelPreview, Capture, ScheduledCapture, TimeShift, TimeShiftPlayback, Teletext, Idle
    {"", "keep/preview", "stop live/record", "stop live/scheduled", "stop live/time shift", "stop live/playback",
     "keep/teletext", "stop live/none"},
    {"leave preview/keep", "", "leave preview/record", "leave preview/scheduled", "leave preview/time shift",
     "leave preview/playback", "leave preview/teletext", "leave preview/none"},
    {"stop recording/restart", "stop recording/preview", "", "stop recording/scheduled", "stop recording/time shift",
     "stop recording/playback", "stop recording/teletext", "stop recording/none"},
    {"stop scheduled/restart", "stop scheduled/preview", "stop scheduled/record", "", "stop scheduled/time shift",
     "stop scheduled/playback", "stop scheduled/teletext", "stop scheduled/none"},
    {"stop time shift/restart", "stop time shift/preview", "stop time shift/record", "stop time shift/scheduled", "",
     "keep/playback", "stop time shift/teletext", "stop time shift/none"},
    {"stop time shift/restart", "stop time shift/preview", "stop time shift/record", "stop time shift/scheduled",
     "stop time shift/time shift", "", "stop time shift/teletext", "stop time shift/none"},
    {"leave teletext/keep", "leave teletext/preview", "leave teletext/record", "leave teletext/scheduled",
     "leave teletext/time shift", "leave teletext/playback", "", "leave teletext/none"},
    {"none/full", "none/preview", "none/record", "none/scheduled", "none/time shift", "none/playback",
     "none/teletext", ""},
};

// The leave half of a cell; "keep" and "none" expect no call.
const std::map<std::string, std::vector<std::string>> kLeaveCalls = {
    {"keep", {}},
    {"none", {}},
    {"stop live", {"StopLiveView"}},
    {"leave preview", {"LeaveChannelPreview"}},
    {"stop recording", {"StopCaptureRecording"}},
    {"stop scheduled", {"StopScheduledRecording"}},
    {"stop time shift", {"StopTimeShift"}},
    {"leave teletext", {"LeaveTeletextMode"}},
};

// The enter half. The panel is hidden before preview, recordings, time shift and playback, but not
// before live view or teletext.
const std::map<std::string, std::vector<std::string>> kEnterCalls = {
    {"keep", {}},
    {"none", {}},
    {"full", {"StartLiveView(full)"}},
    {"restart", {"StartLiveView(restart)"}},
    {"preview", {"HideChannelPanel", "EnterChannelPreview"}},
    {"record", {"HideChannelPanel", "StartCaptureRecording"}},
    {"scheduled", {"HideChannelPanel", "StartScheduledRecording"}},
    {"time shift", {"HideChannelPanel", "StartTimeShift"}},
    {"playback", {"HideChannelPanel", "StartTimeShiftPlayback"}},
    {"teletext", {"EnterTeletextMode"}},
};

// Splits at the first '/'; "stop live/record" gives StopLiveView, HideChannelPanel,
// StartCaptureRecording. An unknown half makes at() throw, and the empty diagonal cells are never
// looked up.
std::vector<std::string> ExpectedCalls(const std::string& cell) {
  const size_t slash = cell.find('/');
  std::vector<std::string> calls = kLeaveCalls.at(cell.substr(0, slash));
  for (const auto& c : kEnterCalls.at(cell.substr(slash + 1))) calls.push_back(c);
  return calls;
}

}  // namespace

class MainInfoTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  // Declared before steps, so it exists when steps takes its reference.
  TMainInfo info;
  TRecordingSteps steps{info};
  std::vector<TActivityMode> notified;

  void SetUp() override {
    info.SetActivityEngine(&steps);
    info.SetActivityWindow(&steps);
    info.OnModeChanged = [this](TMainInfo&, TActivityMode mode) { notified.push_back(mode); };
  }
  // Brings the state to mode with every step succeeding, then forgets what it saw.
  void StartIn(TActivityMode mode) {
    // Reaches the mode with no step failing. An ASSERT failure here ends only this helper, not the
    // calling test.
    info.SetMode(mode);
    ASSERT_EQ(info.Mode(), mode);
    steps.calls.clear();
    notified.clear();
  }
};

TEST_F(MainInfoTest, EveryTransitionRunsTheStepsOfTheTable) {
  // Rows and columns are indexed by the enum's integer values, so the table's order must follow
  // the enum.
  for (int from = 0; from < kActivityModeCount; ++from) {
    for (int to = 0; to < kActivityModeCount; ++to) {
      if (from == to) continue;
      // A new TMainInfo and recorder for each pair, so no mode or recorded call carries over
      // between pairs.
      TMainInfo fresh;
      TRecordingSteps recorder(fresh);
      fresh.SetActivityEngine(&recorder);
      fresh.SetActivityWindow(&recorder);
      std::vector<TActivityMode> changes;
      fresh.OnModeChanged = [&](TMainInfo&, TActivityMode mode) { changes.push_back(mode); };
      fresh.SetMode(static_cast<TActivityMode>(from));
      ASSERT_EQ(fresh.Mode(), static_cast<TActivityMode>(from));
      recorder.calls.clear();
      changes.clear();

      fresh.SetMode(static_cast<TActivityMode>(to));
      const std::string cell = kTable[from][to];
      EXPECT_EQ(Join(recorder.calls), Join(ExpectedCalls(cell))) << from << " -> " << to << " (" << cell << ")";
      EXPECT_EQ(fresh.Mode(), static_cast<TActivityMode>(to)) << from << " -> " << to;
      // Exactly one notification, carrying the new mode.
      EXPECT_EQ(changes, std::vector<TActivityMode>{static_cast<TActivityMode>(to)}) << from << " -> " << to;
    }
  }
}

// The cells are "keep/teletext" and "leave teletext/keep", so live view is neither stopped nor
// restarted on the round trip.
TEST_F(MainInfoTest, TeletextAndBackLeavesLiveViewRunning) {
  StartIn(Live);
  info.SetMode(Teletext);
  info.SetMode(Live);
  EXPECT_EQ(Join(steps.calls), "EnterTeletextMode LeaveTeletextMode ");
  EXPECT_EQ(notified, (std::vector<TActivityMode>{Teletext, Live}));
}

// Ready is set before the change yet readySeen stays false, so SetMode clears Ready while the
// steps run and restores it afterwards.
TEST_F(MainInfoTest, ReadyIsClearedOnlyWhileTheStepsRun) {
  info.Ready = true;
  info.SetMode(Live);
  EXPECT_FALSE(steps.readySeen);
  EXPECT_TRUE(info.Ready);

  bool readyInNotification = true;
  info.OnModeChanged = [&](TMainInfo& sender, TActivityMode) { readyInNotification = sender.Ready; };
  // Live to Capture then fails at its enter step; Ready must still come back true.
  steps.failing = {"StartCaptureRecording"};
  info.SetMode(Capture);
  EXPECT_TRUE(info.Ready);  // restored after a failed change too
  info.SetMode(Idle);
  // The notification for Idle saw Ready false, so it runs before Ready is restored.
  EXPECT_FALSE(readyInNotification);
  EXPECT_TRUE(info.Ready);
}

// Repeating the current mode runs no step, sends no notification, and leaves Ready false instead
// of restoring it.
TEST_F(MainInfoTest, TheModeInForceDoesNothing) {
  StartIn(Live);
  info.Ready = false;
  info.SetMode(Live);
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(notified.empty());
  EXPECT_FALSE(info.Ready);
}

TEST_F(MainInfoTest, FailedStepsKeepTheModeAndNotifyNothing) {
  struct Case {
    TActivityMode from, to;
    std::string failing;
    std::string calls;
  };
  const Case cases[] = {
      // A recording that does not start: Live was left, the mode still reads Live, and the
      // channel panel comes back.
      {Live, Capture, "StartCaptureRecording",
       "StopLiveView HideChannelPanel StartCaptureRecording ShowChannelPanel "},
      {Live, TimeShift, "StartTimeShift", "StopLiveView HideChannelPanel StartTimeShift ShowChannelPanel "},
      {Live, ChannelPreview, "EnterChannelPreview", "HideChannelPanel EnterChannelPreview ShowChannelPanel "},
      // Playback that does not start leaves the time shift running, without the panel.
      {TimeShift, TimeShiftPlayback, "StartTimeShiftPlayback", "HideChannelPanel StartTimeShiftPlayback "},
      // A leave step that fails ends the change before any enter step.
      {Capture, Live, "StopCaptureRecording", "StopCaptureRecording "},
      {ChannelPreview, Live, "LeaveChannelPreview", "LeaveChannelPreview "},
      // A scheduled recording that does not start falls back to live view.
      {Live, ScheduledCapture, "StartScheduledRecording",
       "StopLiveView HideChannelPanel StartScheduledRecording StartLiveView(restart) ShowChannelPanel "},
      {Idle, Live, "StartLiveView(full)", "StartLiveView(full) "},
  };
  // A new pair per case. The handler is attached only after reaching c.from, so only the failing
  // change could set changed.
  for (const Case& c : cases) {
    TMainInfo fresh;
    TRecordingSteps recorder(fresh);
    fresh.SetActivityEngine(&recorder);
    fresh.SetActivityWindow(&recorder);
    bool changed = false;
    fresh.SetMode(c.from);
    fresh.OnModeChanged = [&](TMainInfo&, TActivityMode) { changed = true; };
    recorder.calls.clear();
    // Failures are armed after the start mode is reached, so reaching it is not affected.
    recorder.failing = {c.failing};
    fresh.SetMode(c.to);
    EXPECT_EQ(fresh.Mode(), c.from) << c.failing;
    EXPECT_FALSE(changed) << c.failing;
    EXPECT_EQ(Join(recorder.calls), c.calls) << c.failing;
  }
}

TEST_F(MainInfoTest, WithoutEngineOrWindowTheirStepsFail) {
  TMainInfo bare;
  // With no engine, StartLiveView(full) cannot run, and the mode stays Idle.
  bare.SetMode(Live);
  EXPECT_EQ(bare.Mode(), Idle);
  // From here on, the engine steps succeed but every window step is missing.
  bare.SetActivityEngine(&steps);
  bare.SetMode(Live);
  bare.SetMode(ChannelPreview);  // no window: the mosaic cannot start
  EXPECT_EQ(bare.Mode(), Live);
  bare.SetMode(Capture);  // no channel panel to hide; the recording starts
  EXPECT_EQ(bare.Mode(), Capture);
}

TEST_F(MainInfoTest, TunerFamilyComesFromTheDeviceIdentifier) {
  // Product 2 is given a tuner name; per the assertion below, the device-identifier hook is asked
  // with that name for product 2 and with an empty string otherwise.
  TheOEMInfo = std::make_unique<TOEMInfo>();
  TheOEMInfo->Products[2].TunerName = "Satellite Tuner";
  struct Case {
    int32_t productIndex;
    std::optional<std::string> id;
    TTunerFamily family;
    int32_t deviceNumber;
    std::string prefix;
  };
  // Product 2 gives device number 3 and prefix "DVBS_", product 0 gives 1 and "DVB_", and product
  // -1 gives 0, "DVB_" and Default whatever the identifier. The second and third rows show the
  // identifier match ignores case, and a missing identifier gives Default.
  const Case cases[] = {
      {2, "7A01A7E0", TTunerFamily::Usb, 3, "DVBS_"},
      {2, "7a0ba7e0", TTunerFamily::Usb, 3, "DVBS_"},
      {2, "5C04A7E1", TTunerFamily::Pci, 3, "DVBS_"},
      {2, "12345678", TTunerFamily::Default, 3, "DVBS_"},
      {2, std::nullopt, TTunerFamily::Default, 3, "DVBS_"},
      {0, "7A01A7E0", TTunerFamily::Usb, 1, "DVB_"},
      {-1, "7A01A7E0", TTunerFamily::Default, 0, "DVB_"},
  };
  for (const Case& c : cases) {
    SetProductIdentity(c.productIndex, "TaveloDVBS");
    std::string askedFor;
    TMediaHooks media;
    // Captures c by reference, so each case's identifier is returned to the TMainInfo built in
    // that round.
    media.GetDeviceID = [&](std::string_view tunerName) {
      askedFor = tunerName;
      return c.id;
    };
    // Detection happens in the constructor, from the hooks it is given.
    const TMainInfo detected(media);
    EXPECT_EQ(detected.TunerFamily, c.family) << c.productIndex << " " << c.id.value_or("-");
    EXPECT_EQ(detected.DeviceNumber, c.deviceNumber);
    EXPECT_EQ(detected.DevicePrefix, c.prefix);
    EXPECT_EQ(askedFor, c.productIndex == 2 ? "Satellite Tuner" : "");
    EXPECT_TRUE(detected.HasTunerFamily());
    EXPECT_EQ(detected.DeviceKind, 1);
  }
  // Restores the process-wide product identity and drops the OEM info, so later tests do not see
  // this case's settings.
  SetProductIdentity(-1, "OBR_ClassName");
  TheOEMInfo.reset();
}

TEST_F(MainInfoTest, RendererSwitchesFollowTheVmr9Probe) {
  std::vector<std::string> writes;
  TMediaHooks media;
  bool vmr9 = false;
  // vmr9 stays false for the whole test.
  media.ProbeVMR9 = [&] { return vmr9; };
  media.SetDecoderVMR = [&](bool on) { writes.push_back(on ? "vmr on" : "vmr off"); return true; };
  media.SetDecoderHVA = [&](bool on) { writes.push_back(on ? "hva on" : "hva off"); return true; };
  TMainInfo probed(media);
  // The constructor writes "vmr on, hva off" before any probe result is used.
  EXPECT_EQ(Join(writes), "vmr on hva off ");  // the defaults assume VMR9
  EXPECT_EQ(probed.CapturePrefix, "Scapture");

  writes.clear();
  probed.ProbeVMR9();
  EXPECT_FALSE(probed.VMR9Available);
  probed.SetUseVMR(true);
  // With VMR9 unavailable, asking for VMR writes "vmr off", while UseVMR itself reads true.
  EXPECT_EQ(Join(writes), "vmr off ");
  EXPECT_TRUE(probed.UseVMR);
}
