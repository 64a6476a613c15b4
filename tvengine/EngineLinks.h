#pragma once
// Ties the activity state and the channel database to the engine: live view through the
// engine's façade, the channel change through the DVB-S engine. The recording, time-shift
// and teletext activities are reached through the functions below, which their units set;
// until then entering them fails and leaving them succeeds.
#include <functional>

#include "ChannelInfo.h"
#include "MainInfo.h"

class TEngineLinks : public IActivityEngine, public IChannelTuning {
 public:
  bool StartLiveView(bool full) override;
  bool StopLiveView() override;
  bool StartCaptureRecording() override { return Call(OnStartCaptureRecording, false); }
  bool StopCaptureRecording() override { return Call(OnStopCaptureRecording, true); }
  bool StartScheduledRecording() override { return Call(OnStartScheduledRecording, false); }
  bool StopScheduledRecording() override { return Call(OnStopScheduledRecording, true); }
  bool StartTimeShift() override { return Call(OnStartTimeShift, false); }
  bool StopTimeShift() override { return Call(OnStopTimeShift, true); }
  bool StartTimeShiftPlayback() override { return Call(OnStartTimeShiftPlayback, false); }
  bool EnterTeletextMode() override { return Call(OnEnterTeletextMode, false); }
  bool LeaveTeletextMode() override { return Call(OnLeaveTeletextMode, true); }

  bool ChangeChannel(const TChannelRecord& record) override;
  void StopSnapshotBurst() override;
  // The guide gatherer (TheEPGDataGatherer), paused around a tune.
  bool IsGuideGathering() override;
  bool StopGuideGathering() override;
  void StartGuideGathering() override;

  std::function<bool()> OnStartCaptureRecording;
  std::function<bool()> OnStopCaptureRecording;
  std::function<bool()> OnStartScheduledRecording;
  std::function<bool()> OnStopScheduledRecording;
  std::function<bool()> OnStartTimeShift;
  std::function<bool()> OnStopTimeShift;
  std::function<bool()> OnStartTimeShiftPlayback;
  std::function<bool()> OnEnterTeletextMode;
  std::function<bool()> OnLeaveTeletextMode;

 private:
  static bool Call(const std::function<bool()>& step, bool absent) { return step ? step() : absent; }
};

// The links of the process, set on the activity state and the channel database by the
// program's start.
TEngineLinks& EngineLinks();
