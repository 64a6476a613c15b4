#pragma once
// An activity engine that allows every change, for tests of the mode and command logic
// that need no real graph behind it.
#include "MainInfo.h"

class TAllowingActivity : public IActivityEngine {
 public:
  bool StartLiveView(bool) override { return true; }
  bool StopLiveView() override { return true; }
  bool StartCaptureRecording() override { return true; }
  bool StopCaptureRecording() override { return true; }
  bool StartScheduledRecording() override { return true; }
  bool StopScheduledRecording() override { return true; }
  bool StartTimeShift() override { return true; }
  bool StopTimeShift() override { return true; }
  bool StartTimeShiftPlayback() override { return true; }
  bool EnterTeletextMode() override { return true; }
  bool LeaveTeletextMode() override { return true; }
};
