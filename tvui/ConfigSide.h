/*
 * Declares the program's implementation of the Setup dialog's IConfigSide interface, along with
 * the table of hooks through which the channel panel and the teletext view join in.
 * TEngineConfigSide answers each query the dialog makes and carries out each change it asks for.
 * Its changes cover the renderer, the record folder, colours, aspect, OSD, preview, shoot settings
 * and satellite ports. ConfigHooks holds one std::function per panel or teletext action. Calling
 * an empty one throws std::bad_function_call, so each member has to be checked before it is
 * called.
 */
#pragma once
// The Setup dialog's side in the running program: the engine's settings, the colour control
// of the live decoder, the OSD, the preview, the main window and the registry.
#include <functional>
#include <string>
#include <vector>

#include "ConfigDialogLogic.h"

inline constexpr const char* kShootSettingKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";
inline constexpr const char* kCentreShootSettingKey = "\\Software\\Tavelo Multimedia\\CVC";

// What the channel panel and the teletext view plug in; an empty member means the part is
// not there.
struct TConfigHooks {
  // Three separate yes-or-no queries about the channel panel, each of which may be empty on its
  // own.
  std::function<bool()> PanelExists, PanelVisible, PanelImportedList;
  std::function<void()> RefreshPanelLists;
  std::function<void(const std::string& fileName)> SetPanelImported;
  std::function<std::string()> PanelSelectedSatellite;
  // Replaces the satellite box's entries with items and marks selected among them.
  std::function<void(const std::vector<std::string>& items, const std::string& selected)> SetPanelSatelliteBox;
  // The teletext view's country code is read and written as a plain int32_t.
  std::function<int32_t()> ReadTeletextCountryCode;
  std::function<void(int32_t code)> SetTeletextCountryCode;
};
// A single program-wide instance. A std::function stored here stays callable until it is reset, so
// a part that goes away has to clear its members.
extern TConfigHooks ConfigHooks;

class TEngineConfigSide : public IConfigSide {
 public:
  int32_t AppMode() override;
  bool TransportStreamAllowed() override;
  bool VMR9Available() override;
  bool UseVMR() override;
  bool UseHardwareAcceleration() override;
  bool CaptureOneChannelForTS() override;
  // All three renderer choices are handed over together in one call rather than one at a time.
  void SetRenderer(bool useVMR, bool hardwareAcceleration, bool oneChannelForTS) override;
  std::string RecordFolder() override;
  void SetRecordFolder(const std::string& folder) override;
  bool AcceptFolder(const std::string& folder) override;
  void SetMpegType(uint8_t type) override;
  void ShowWarningText(const std::string& text) override;
  // ColorValues, ColorRanges and ColorDefaults each return five entries. SetColor takes an index
  // among five.
  std::array<int32_t, 5> ColorValues() override;
  std::array<std::pair<int32_t, int32_t>, 5> ColorRanges() override;
  std::array<int32_t, 5> ColorDefaults() override;
  void SetColor(int32_t index, int32_t value) override;
  void SaveColors() override;
  void ReloadColors() override;
  bool IsFullScreen() override;
  int32_t AspectMode() override;
  void SetAspectMode(int32_t aspect) override;
  bool OSDEnabled() override;
  int32_t OSDColor() override;
  void SetOSD(bool enabled, int32_t color) override;
  bool PreviewSkipScrambled() override;
  int32_t PreviewGridSize() override;
  int32_t PreviewDwellSeconds() override;
  void SetPreview(bool skipScrambled, int32_t gridSize, int32_t dwellSeconds) override;
  std::optional<std::pair<int32_t, int32_t>> ReadShootSettings() override;
  void WriteShootSettings(int32_t count, int32_t intervalMs) override;
  int32_t TeletextCountryCode() override;
  void SetTeletextCountryCode(int32_t code) override;
  bool RestartEngine() override;
  void PostSelectChannel(int32_t channel) override;
  bool PanelExists() override;
  bool PanelVisible() override;
  void RefreshPanelLists() override;
  bool PanelImportedList() override;
  void SetPanelImported(const std::string& fileName) override;
  std::string PanelSelectedSatellite() override;
  void SetPanelSatelliteBox(const std::vector<std::string>& items, const std::string& selected) override;
  int32_t SatellitePortCount() override;
  std::string SatelliteName(int32_t position) override;
};

