#pragma once
// Fakes of what the start-up stages and the shut-down reach: the window side (host), the
// engine's activity steps, the channel tuning, the screen-saver inhibit, the application-
// mode window, and a launcher panel window in this process that records the notices.
#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "Messaging.h"
#include "Registry.h"
#include "ScreenSaverInhibitor.h"
#include "SettingsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace apptest {

class TFakeHost : public IAppControlHost {
 public:
  bool CreateEngine() override { return Log("CreateEngine"), EngineMade = EngineCanBeMade; }
  bool EngineDeviceReady() override { return EngineMade && DeviceReady; }
  void FreeEngine() override { Log("FreeEngine"), EngineMade = false; }
  void CreateOSD() override { Log("CreateOSD"); }
  void FreeOSD() override { Log("FreeOSD"); }
  void FreeSnapshotList() override { Log("FreeSnapshotList"); }
  void ShowChannelPanel() override { Log("ShowChannelPanel"); }
  void LnbPowerOn() override { Log("LnbPowerOn"); }
  bool GetChannelPanelChoice(std::string& selected, std::string& imported) override {
    if (!PanelExists) return false;
    selected = SelectedSatellite;
    imported = ImportedFileName;
    return true;
  }
  bool ExecuteTVSetupWizard() override { return Log("ExecuteTVSetupWizard"), WizardFinishes; }
  bool TeletextShown() override { return Teletext; }
  void StopTeletext() override { Log("StopTeletext"); }
  void DeleteTeletextCache() override { Log("DeleteTeletextCache"); }

  void Log(const std::string& call) { Calls.push_back(call); }
  int Count(const std::string& call) const { return static_cast<int>(std::count(Calls.begin(), Calls.end(), call)); }

  std::vector<std::string> Calls;
  bool EngineCanBeMade = true;
  bool EngineMade = false;
  bool DeviceReady = true;
  bool WizardFinishes = true;
  bool Teletext = false;
  bool PanelExists = false;
  std::string SelectedSatellite;
  std::string ImportedFileName;
};

// The engine's side of the activity changes: live view starts when LiveStarts is set.
class TFakeActivity : public IActivityEngine {
 public:
  bool StartLiveView(bool) override { return ++Starts, LiveStarts; }
  bool StopLiveView() override { return ++Stops, true; }
  bool StartCaptureRecording() override { return false; }
  bool StopCaptureRecording() override { return true; }
  bool StartScheduledRecording() override { return ScheduledStarts; }
  bool StopScheduledRecording() override { return true; }
  bool StartTimeShift() override { return false; }
  bool StopTimeShift() override { return true; }
  bool StartTimeShiftPlayback() override { return false; }
  bool EnterTeletextMode() override { return false; }
  bool LeaveTeletextMode() override { return true; }
  bool LiveStarts = true;
  bool ScheduledStarts = false;
  int Starts = 0;
  int Stops = 0;
};

class TFakeTuning : public IChannelTuning {
 public:
  bool ChangeChannel(const TChannelRecord& record) override {
    Tuned.push_back(record.Name);
    return true;
  }
  std::vector<std::string> Tuned;
};

// Holds at most one inhibit, like the desktop's service; Available false plays a desktop
// without the service.
class TFakeInhibitor : public platform::IScreenSaverInhibitor {
 public:
  bool Inhibit(std::string_view, std::string_view) override {
    ++InhibitCalls;
    if (!Available) return false;
    Held = true;
    return true;
  }
  void UnInhibit() override {
    ++UnInhibitCalls;
    Held = false;
  }
  bool Inhibited() const override { return Held; }
  bool Available = true;
  bool Held = false;
  int InhibitCalls = 0;
  int UnInhibitCalls = 0;
};

class TFakeModeWindow : public IAppModeWindow {
 public:
  bool SetResizableFrame(bool) override { return true; }
  bool SetToolWindow(bool) override { return true; }
  void SetSkinFrameVisible(bool) override {}
  void ApplyAppModeMenu() override {}
};

// The launcher panel's window: the TV status notices it received, as "status lParam".
class TFakePanel {
 public:
  TFakePanel()
      : window_(kLauncherWindowClass, [this](platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
          if (message == MsgTVStatus) Notices.push_back(std::to_string(w) + " " + std::to_string(l));
          return 0;
        }) {}
  // Delivers what was posted so far.
  const std::vector<std::string>& Delivered() {
    for (int i = 0; i < 20; ++i) platform::ProcessMessages();
    return Notices;
  }
  std::vector<std::string> Notices;

 private:
  platform::TWindowHandle window_;
};

}  // namespace apptest
