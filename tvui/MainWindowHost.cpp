/*
 * Connects the main form to the program-wide objects: it creates and frees the engine info and the
 * OSD, routes their hooks to the form and the OSD functions, and passes settings reads and writes
 * through to TheOSDText, ThePreviewInfo, the channel panel and the form. When a global object is
 * absent, the getters return fixed defaults and the setters do nothing.
 */
#include "MainWindowHost.h"

#include "CaptureInfo.h"
#include "ChannelPanel.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "EngineNotifications.h"
#include "FormMainWindow.h"
#include "OSDText.h"
#include "PreviewInfo.h"
#include "SnapShotForm.h"
#include "WizardForm.h"
#include "TeletextUtility.h"
#include "TeletextViewLogic.h"

bool TMainWindowHost::CreateEngine() {
  // The engine info is installed globally first, because the lines below reach it through
  // TheDVBSInfo.
  SetTheDVBSInfo(std::make_unique<TDVBSInfo>(&form_));
  InstallEngineNotifications();
  EngineHooks.ShowOSDText = [](std::string_view text, uint8_t kind) { ShowOSDText(text, kind); };
  EngineHooks.HideOSDText = [] { HideOSDText(); };
  // The dish switch is pointed at the engine here and detached in FreeEngine before the engine is
  // replaced with null.
  if (TheDishInfo) TheDishInfo->SetSwitch(TheDVBSInfo.get());
  if (TheDVBSInfo)
    TheDVBSInfo->OnShowDescription = [this](std::string_view date, std::string_view start, std::string_view duration,
                                            std::string_view title, std::string_view text) {
      form_.ShowDescription(date, start, duration, title, text);
    };
  // Success means the global engine object is present.
  return TheDVBSInfo != nullptr;
}

bool TMainWindowHost::EngineDeviceReady() { return TheDVBSInfo && TheDVBSInfo->IsDeviceReady(); }

void TMainWindowHost::FreeEngine() {
  if (TheDishInfo) TheDishInfo->SetSwitch(nullptr);
  SetTheDVBSInfo(nullptr);
}

void TMainWindowHost::CreateOSD() {
  TheOSDText = std::make_unique<TOSDText>();
  InstallOSDNotifications();
}

void TMainWindowHost::FreeOSD() { TheOSDText.reset(); }
bool TMainWindowHost::ExecuteTVSetupWizard() { return ::ExecuteTVSetupWizard(&form_, true); }
void TMainWindowHost::LnbPowerOn() { ::LnbPowerOn(); }
void TMainWindowHost::StopTeletext() { TeletextStop(); }
bool TMainWindowHost::TeletextShown() { return TeletextView() && TeletextView()->TeletextShown(); }
void TMainWindowHost::DeleteTeletextCache() { ::DeleteTeletextCache(); }

// Without an OSD object the OSD reports itself enabled with the default colour.
bool TMainWindowHost::GetOSDEnabled() const { return TheOSDText ? TheOSDText->Enabled : true; }
void TMainWindowHost::SetOSDEnabled(bool enabled) {
  if (TheOSDText) TheOSDText->SetEnabled(enabled);
}
int32_t TMainWindowHost::GetOSDColor() const { return TheOSDText ? TheOSDText->Color : kOSDDefaultColor; }
void TMainWindowHost::SetOSDColor(int32_t color) {
  if (TheOSDText) TheOSDText->Color = color;
}
void TMainWindowHost::ResetOSD() {
  if (TheOSDText) TheOSDText->Reset();
}

int32_t TMainWindowHost::GetAspectMode() const { return form_.GetAspectMode(); }
void TMainWindowHost::SetAspectMode(int32_t aspect) { form_.SetAspectMode(aspect); }

// Without preview info the defaults are: skip scrambled on, a grid of 3, 8 seconds per cell. The
// grid size goes through SetGridSize, while the dwell time is written directly.
bool TMainWindowHost::GetPreviewSkipScrambled() const { return ThePreviewInfo ? ThePreviewInfo->SkipScrambled : true; }
void TMainWindowHost::SetPreviewSkipScrambled(bool skip) {
  if (ThePreviewInfo) ThePreviewInfo->SkipScrambled = skip;
}
int32_t TMainWindowHost::GetPreviewGridSize() const { return ThePreviewInfo ? ThePreviewInfo->GridSize : 3; }
void TMainWindowHost::SetPreviewGridSize(int32_t n) {
  if (ThePreviewInfo) ThePreviewInfo->SetGridSize(n);
}
int32_t TMainWindowHost::GetPreviewDwellSeconds() const { return ThePreviewInfo ? ThePreviewInfo->DwellSeconds : 8; }
void TMainWindowHost::SetPreviewDwellSeconds(int32_t seconds) {
  if (ThePreviewInfo) ThePreviewInfo->DwellSeconds = seconds;
}
void TMainWindowHost::SetPreviewDefaults() {
  if (ThePreviewInfo) ThePreviewInfo->SetDefaults();
}

void TMainWindowHost::FreeSnapshotList() { ::FreeSnapshotList(); }

void TMainWindowHost::ShowChannelPanel() { ::ShowChannelPanel(&form_); }

// Without the channel panel form it returns false and leaves both outputs untouched.
bool TMainWindowHost::GetChannelPanelChoice(std::string& selectedSatellite, std::string& importedFileName) {
  if (!FormChannelPanel) return false;
  selectedSatellite = FormChannelPanel->Model().SelectedSatellite;
  importedFileName = FormChannelPanel->Model().ImportedFileName;
  return true;
}
