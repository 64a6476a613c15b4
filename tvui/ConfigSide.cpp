/*
 * Gives the Setup dialog its reads and writes of the running program, through the IConfigSide
 * interface. Each method works on one place: the global main, capture and mode info objects, the
 * main form or its settings window, the registry's snapshot key, or a function stored in
 * ConfigHooks. Where the object or hook is missing, most getters return a fixed fallback and most
 * setters do nothing, so the dialog can open before these exist.
 */
#include "ConfigSide.h"

#include "SnapshotInfo.h"

#include <stdlib.h>
#include <unistd.h>

#include "AppControl.h"
#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "DataFolder.h"
#include "FormMainWindow.h"
#include "MainInfo.h"
#include "Messaging.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "VideoColorControl.h"
#include "WarningInfo.h"

using platform::Registry;
using platform::RootKey;

// Functions filled in elsewhere; while one is empty, its getter below returns the fallback given
// to Call and its setter skips the call.
TConfigHooks ConfigHooks;

namespace {

// Null both when there is no capture info and when it holds no colour control.
TVideoColorControl* Colors() { return TheCaptureInfo ? TheCaptureInfo->ColorControl.get() : nullptr; }

// The order fixes the colour index used throughout: 0 brightness, 1 contrast, 2 saturation, 3 hue,
// 4 second hue, matching SetColor's switch and ColorValues.
std::array<TVideoColorProperty*, 5> Properties(TVideoColorControl& c) {
  return {&c.Brightness, &c.Contrast, &c.Saturation, &c.Hue, &c.Hue2};
}

// Returns f() when the function is set, otherwise the fallback; TeletextCountryCode thus yields 44
// with no hook.
template <typename T>
T Call(const std::function<T()>& f, T otherwise) {
  return f ? f() : otherwise;
}

}  // namespace

int32_t TEngineConfigSide::AppMode() { return TheAppModeInfo ? TheAppModeInfo->AppMode : 0; }
bool TEngineConfigSide::TransportStreamAllowed() { return TheMainInfo && TheMainInfo->TransportStreamAllowed; }
bool TEngineConfigSide::VMR9Available() { return TheMainInfo && TheMainInfo->VMR9Available; }
bool TEngineConfigSide::UseVMR() { return TheMainInfo && TheMainInfo->UseVMR; }
bool TEngineConfigSide::UseHardwareAcceleration() { return TheMainInfo && TheMainInfo->UseHardwareAcceleration; }
bool TEngineConfigSide::CaptureOneChannelForTS() { return TheMainInfo && TheMainInfo->CaptureOneChannelForTS; }

// Without main info none of the three settings is stored; the first two go through setters, the
// one-channel flag is assigned directly.
void TEngineConfigSide::SetRenderer(bool useVMR, bool hardwareAcceleration, bool oneChannelForTS) {
  if (!TheMainInfo) return;
  TheMainInfo->SetUseVMR(useVMR);
  TheMainInfo->SetUseHardwareAcceleration(hardwareAcceleration);
  TheMainInfo->CaptureOneChannelForTS = oneChannelForTS;
}

std::string TEngineConfigSide::RecordFolder() { return TheMainInfo ? TheMainInfo->RecordFolder : std::string(); }

void TEngineConfigSide::SetRecordFolder(const std::string& folder) {
  if (TheMainInfo) TheMainInfo->RecordFolder = folder;
}

// An empty name or a folder that EnsureFolder cannot provide is rejected before any probe is made.
bool TEngineConfigSide::AcceptFolder(const std::string& folder) {
  if (folder.empty() || !EnsureFolder(folder)) return false;
  // Whether a file can be made there, by making one: permission bits say yes to everything
  // for the superuser, also in folders such as "/proc/" that take no file.
  std::string probe = folder;
  // A separator is added only when missing, so "/rec" and "/rec/" both give the probe
  // "/rec/.recording-folder-XXXXXX".
  if (probe.empty() || probe.back() != '/') probe += '/';
  probe += ".recording-folder-XXXXXX";
  // mkstemp replaces the six X's in the buffer and creates the file, so the path must be writable;
  // the file is then closed and removed, leaving nothing behind.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// The leading :: reaches the global function rather than calling this member again.
void TEngineConfigSide::ShowWarningText(const std::string& text) { ::ShowWarningText(std::string_view(text)); }

void TEngineConfigSide::SetMpegType(uint8_t type) {
  if (TheCaptureInfo) TheCaptureInfo->MpegType = type;
}

// All five values are zero when there is no colour control.
std::array<int32_t, 5> TEngineConfigSide::ColorValues() {
  TVideoColorControl* c = Colors();
  if (!c) return {};
  return {c->GetBrightness(), c->GetContrast(), c->GetSaturation(), c->GetHue(), c->GetHue2()};
}

// Each entry is the property's {Min, Max}; with no colour control every pair stays {0, 0}.
std::array<std::pair<int32_t, int32_t>, 5> TEngineConfigSide::ColorRanges() {
  std::array<std::pair<int32_t, int32_t>, 5> ranges{};
  if (TVideoColorControl* c = Colors()) {
    const auto p = Properties(*c);
    for (size_t i = 0; i < p.size(); ++i) ranges[i] = {p[i]->Min, p[i]->Max};
  }
  return ranges;
}

std::array<int32_t, 5> TEngineConfigSide::ColorDefaults() {
  std::array<int32_t, 5> values{};
  if (TVideoColorControl* c = Colors()) {
    const auto p = Properties(*c);
    for (size_t i = 0; i < p.size(); ++i) values[i] = p[i]->Default;
  }
  return values;
}

// An index outside 0 to 4 is ignored.
void TEngineConfigSide::SetColor(int32_t index, int32_t value) {
  TVideoColorControl* c = Colors();
  if (!c) return;
  switch (index) {
    case 0: c->SetBrightness(value); break;
    case 1: c->SetContrast(value); break;
    case 2: c->SetSaturation(value); break;
    case 3: c->SetHue(value); break;
    case 4: c->SetHue2(value); break;
    default: break;
  }
}

void TEngineConfigSide::SaveColors() {
  if (TVideoColorControl* c = Colors()) c->SaveSettings();
}

// Asks the colour control to load its stored settings; SaveColors stores the current ones.
void TEngineConfigSide::ReloadColors() {
  if (TVideoColorControl* c = Colors()) c->LoadSettings();
}

bool TEngineConfigSide::IsFullScreen() { return MainForm() && MainForm()->IsFullScreen(); }

// Read from the settings window but written to the main form.
int32_t TEngineConfigSide::AspectMode() { return SettingsWindow() ? SettingsWindow()->GetAspectMode() : 0; }

void TEngineConfigSide::SetAspectMode(int32_t aspect) {
  if (MainForm()) MainForm()->SetAspectMode(aspect);
}

// With no settings window the OSD reads as enabled and its colour is the interface's own default.
bool TEngineConfigSide::OSDEnabled() { return !SettingsWindow() || SettingsWindow()->GetOSDEnabled(); }
int32_t TEngineConfigSide::OSDColor() {
  return SettingsWindow() ? SettingsWindow()->GetOSDColor() : IConfigSide::OSDColor();
}

void TEngineConfigSide::SetOSD(bool enabled, int32_t color) {
  if (ISettingsWindow* w = SettingsWindow()) {
    w->SetOSDEnabled(enabled);
    w->SetOSDColor(color);
  }
}

// Without a settings window: skip scrambled channels, a grid size of 3 and 8 seconds.
bool TEngineConfigSide::PreviewSkipScrambled() { return !SettingsWindow() || SettingsWindow()->GetPreviewSkipScrambled(); }
int32_t TEngineConfigSide::PreviewGridSize() { return SettingsWindow() ? SettingsWindow()->GetPreviewGridSize() : 3; }
int32_t TEngineConfigSide::PreviewDwellSeconds() {
  return SettingsWindow() ? SettingsWindow()->GetPreviewDwellSeconds() : 8;
}

void TEngineConfigSide::SetPreview(bool skipScrambled, int32_t gridSize, int32_t dwellSeconds) {
  if (ISettingsWindow* w = SettingsWindow()) {
    w->SetPreviewSkipScrambled(skipScrambled);
    w->SetPreviewGridSize(gridSize);
    w->SetPreviewDwellSeconds(dwellSeconds);
  }
}

// Nothing is read when the snapshot key does not exist, so the dialog keeps its own defaults.
std::optional<std::pair<int32_t, int32_t>> TEngineConfigSide::ReadShootSettings() {
  if (!ShootSettingKeyExists()) return std::nullopt;
  return std::pair{ReadShootSetting(kShootCountName), ReadShootSetting("shootinterval")};
}

// Both values are written even with no main form; the main form's snapshot hook, when set, is told
// afterwards.
void TEngineConfigSide::WriteShootSettings(int32_t count, int32_t intervalMs) {
  Registry::WriteInteger(RootKey::CurrentUser, kShootSettingKey, "shootcount", count);
  Registry::WriteInteger(RootKey::CurrentUser, kShootSettingKey, "shootinterval", intervalMs);
  if (MainForm() && MainForm()->Hooks.SnapshotSettings) MainForm()->Hooks.SnapshotSettings(count, intervalMs);
}

int32_t TEngineConfigSide::TeletextCountryCode() { return Call(ConfigHooks.ReadTeletextCountryCode, 44); }

void TEngineConfigSide::SetTeletextCountryCode(int32_t code) {
  if (ConfigHooks.SetTeletextCountryCode) ConfigHooks.SetTeletextCountryCode(code);
}

bool TEngineConfigSide::RestartEngine() { return ::RestartEngine(); }

// Posted, not sent: the channel changes after the dialog's handler returns, and only when a main
// form exists.
void TEngineConfigSide::PostSelectChannel(int32_t channel) {
  if (MainForm()) platform::PostMessage(MainForm()->Handle(), MsgSelectChannel, channel, 0);
}

bool TEngineConfigSide::PanelExists() { return Call(ConfigHooks.PanelExists, false); }
bool TEngineConfigSide::PanelVisible() { return Call(ConfigHooks.PanelVisible, false); }

void TEngineConfigSide::RefreshPanelLists() {
  if (ConfigHooks.RefreshPanelLists) ConfigHooks.RefreshPanelLists();
}

bool TEngineConfigSide::PanelImportedList() { return Call(ConfigHooks.PanelImportedList, false); }

void TEngineConfigSide::SetPanelImported(const std::string& fileName) {
  if (ConfigHooks.SetPanelImported) ConfigHooks.SetPanelImported(fileName);
}

std::string TEngineConfigSide::PanelSelectedSatellite() {
  return Call(ConfigHooks.PanelSelectedSatellite, std::string());
}

void TEngineConfigSide::SetPanelSatelliteBox(const std::vector<std::string>& items, const std::string& selected) {
  if (ConfigHooks.SetPanelSatelliteBox) ConfigHooks.SetPanelSatelliteBox(items, selected);
}

// Read directly, not through ConfigHooks, so these need no panel.
int32_t TEngineConfigSide::SatellitePortCount() { return ReadSatellitePortCount(); }
std::string TEngineConfigSide::SatelliteName(int32_t position) { return ReadSatelliteName(position); }
