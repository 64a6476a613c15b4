#pragma once
// What the start-up, the shut-down and the settings files reach through the main window:
// the engine and the OSD (made with the main window as owner), the channel panel, the
// setup wizard, the teletext view, the OSD settings, the aspect and the preview settings.
#include "AppControl.h"
#include "SettingsFiles.h"

class TFormMainWindow;

class TMainWindowHost : public IAppControlHost, public ISettingsWindow {
 public:
  explicit TMainWindowHost(TFormMainWindow& form) : form_(form) {}

  // IAppControlHost
  bool CreateEngine() override;
  bool EngineDeviceReady() override;
  void FreeEngine() override;
  void CreateOSD() override;
  void FreeOSD() override;
  void FreeSnapshotList() override;
  void ShowChannelPanel() override;
  void LnbPowerOn() override;
  bool GetChannelPanelChoice(std::string& selectedSatellite, std::string& importedFileName) override;
  bool ExecuteTVSetupWizard() override;
  bool TeletextShown() override;
  void StopTeletext() override;
  void DeleteTeletextCache() override;

  // ISettingsWindow
  bool GetOSDEnabled() const override;
  void SetOSDEnabled(bool enabled) override;
  int32_t GetOSDColor() const override;
  void SetOSDColor(int32_t color) override;
  void ResetOSD() override;
  int32_t GetAspectMode() const override;
  void SetAspectMode(int32_t aspect) override;
  bool GetPreviewSkipScrambled() const override;
  void SetPreviewSkipScrambled(bool skip) override;
  int32_t GetPreviewGridSize() const override;
  void SetPreviewGridSize(int32_t n) override;
  int32_t GetPreviewDwellSeconds() const override;
  void SetPreviewDwellSeconds(int32_t seconds) override;
  void SetPreviewDefaults() override;

 private:
  TFormMainWindow& form_;
};
