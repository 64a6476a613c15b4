#pragma once
// What the Setup dialog does, without a display: the values its controls start from, the
// channel grid of the list in use, OK handing every value to the subsystem that keeps it and
// Cancel putting the channel lists, the channel and the colours back. The form (ConfigForm)
// only shows these values and passes the user's changes on.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TChannelInfo;

// The dialog's window on the other subsystems: the engine's settings, the colour control,
// the OSD, the preview, the main window, the snapshot settings and the channel panel.
class IConfigSide {
 public:
  virtual ~IConfigSide() = default;
  virtual int32_t AppMode() { return 0; }
  bool CentreMode() { return AppMode() >= 3 && AppMode() <= 5; }

  virtual bool TransportStreamAllowed() { return true; }
  virtual bool VMR9Available() { return true; }
  virtual bool UseVMR() { return false; }
  virtual bool UseHardwareAcceleration() { return false; }
  virtual bool CaptureOneChannelForTS() { return false; }
  virtual void SetRenderer(bool useVMR, bool hardwareAcceleration, bool oneChannelForTS) {}
  virtual std::string RecordFolder() { return {}; }
  virtual void SetRecordFolder(const std::string&) {}
  // Whether a recording folder is taken: it exists or is made, and files can be written there.
  virtual bool AcceptFolder(const std::string&) { return true; }
  virtual void SetMpegType(uint8_t) {}
  // The warning dialog with a literal text.
  virtual void ShowWarningText(const std::string&) {}

  // Colours: brightness, contrast, saturation, hue (Cb), hue (Cr).
  virtual std::array<int32_t, 5> ColorValues() { return {}; }
  virtual std::array<std::pair<int32_t, int32_t>, 5> ColorRanges() { return {}; }
  virtual std::array<int32_t, 5> ColorDefaults() { return {}; }
  virtual void SetColor(int32_t index, int32_t value) {}
  virtual void SaveColors() {}
  virtual void ReloadColors() {}

  virtual bool IsFullScreen() { return false; }
  virtual int32_t AspectMode() { return 0; }
  virtual void SetAspectMode(int32_t) {}
  virtual bool OSDEnabled() { return true; }
  virtual int32_t OSDColor() { return 0x0000FFFF; }
  virtual void SetOSD(bool enabled, int32_t color) {}
  virtual bool PreviewSkipScrambled() { return true; }
  virtual int32_t PreviewGridSize() { return 3; }
  virtual int32_t PreviewDwellSeconds() { return 8; }
  virtual void SetPreview(bool skipScrambled, int32_t gridSize, int32_t dwellSeconds) {}

  // The burst settings as the snapshot code reads them; nullopt when their key does not open.
  virtual std::optional<std::pair<int32_t, int32_t>> ReadShootSettings() { return std::nullopt; }
  virtual void WriteShootSettings(int32_t count, int32_t intervalMs) {}

  virtual int32_t TeletextCountryCode() { return 44; }
  virtual void SetTeletextCountryCode(int32_t) {}

  virtual bool RestartEngine() { return false; }
  virtual void PostSelectChannel(int32_t channel) {}

  // The channel panel, when it exists.
  virtual bool PanelExists() { return false; }
  virtual bool PanelVisible() { return false; }
  virtual void RefreshPanelLists() {}
  virtual bool PanelImportedList() { return false; }
  virtual void SetPanelImported(const std::string& fileName) {}
  virtual std::string PanelSelectedSatellite() { return {}; }
  virtual void SetPanelSatelliteBox(const std::vector<std::string>& items, const std::string& selected) {}
  virtual int32_t SatellitePortCount() { return 0; }
  virtual std::string SatelliteName(int32_t position) { return {}; }
};

// The values the dialog's controls show and the user changes.
struct TConfigValues {
  bool Favourites = false;           // "My favorite" chosen
  int32_t SelectedRow = 0;           // the grid's selected row, 1-based
  int32_t CaptureFormatIndex = 0;    // 0 "MPEG2 PS", 1 "MPEG2 TS"
  std::string RecordFolder;
  bool DateTimeFileName = true;
  std::string FileBaseName = "capture";
  bool TimeLimitOn = false;
  int32_t TimeLimit = 10;
  bool VideoTabShown = true;
  std::array<std::pair<int32_t, int32_t>, 5> ColorRanges{};
  std::array<int32_t, 5> Colors{};
  bool ScaleShown = true;
  int32_t ScaleIndex = 0;
  bool EnableDxVA = false;
  bool EnableVMR = false;
  bool VMREnabled = true;            // whether the VMR box can be changed
  bool CaptureOneChannelForTS = false;
  bool OSDEnabled = true;
  int32_t OSDColor = 0x0000FFFF;
  bool PreviewSkipScrambled = true;
  int32_t PreviewDimensionIndex = 1;  // grid size - 2
  int32_t PreviewInterval = 8;
  int32_t ShootCount = 1;
  int32_t ShootInterval = 500;
  int32_t TeletextCountryIndex = 0;  // 0 Default, 1 Bulgaria, 2 Russian
  bool CentreMode = false;           // Capture and Video tabs and the launcher's settings hidden
};

// The snapshot interval's arrows: by 100 up to 1000 and by 500 from 1000 on.
class TShootIntervalStepper {
 public:
  // Called after each change of the value; may change the value and the step.
  void Changed(int32_t& value, int32_t& step);

 private:
  bool intervalAtThousand_ = false;
};

inline constexpr const char* kImportFailedText = "The channel file could not be read. The channel list is unchanged.";

// "Channel files" take ".chl": added unless the name already ends in it (any letter case).
std::string ExportFileName(std::string_view name);
// The teletext country box: 359 Bulgaria (1), 7 Russian (2), anything else Default (0); and back.
int32_t TeletextCountryIndex(int32_t code);
int32_t TeletextCountryCode(int32_t index);
// The colour tab is left out when the renderer does the colours itself.
bool VideoTabShown(bool hardwareAcceleration, bool vmr9Available, bool useVMR);
// The channel panel's satellite box for n LNB positions: the items and the selected text.
struct TSatelliteBox {
  std::vector<std::string> Items;
  std::string Selected;
};
TSatelliteBox BuildSatelliteBox(int32_t n, const std::function<std::string(int32_t)>& nameOf, bool importedList,
                                std::string selected);

class TConfigDialogLogic {
 public:
  // Backs up the channel lists and remembers the current channel for Cancel.
  TConfigDialogLogic(TChannelInfo& channels, IConfigSide& side);

  // The controls' values at creation.
  TConfigValues Initial();

  // The list shown: the favourites only outside application mode 5 with "My favorite" chosen.
  bool FavouritesInUse(bool favouritesChosen);
  int32_t ListCount(bool favouritesChosen);
  // The grid's rows 1..n (seven columns, the last empty); nullopt in application mode 5,
  // where the grid is left as it is.
  std::optional<std::vector<std::array<std::string, 7>>> GridRows(bool favouritesChosen);

  // Delete: the row selected afterwards (the same, or the new last one); row outside the
  // list does nothing and keeps it.
  int32_t DeleteChannel(int32_t row, bool favouritesChosen);
  // Update Channel: selects (and tunes) the row in the list in use.
  void UpdateChannel(int32_t row, bool favouritesChosen);
  // Import into the list in use; the panel learns of the imported list. A file that does
  // not load is kept and reported, and leaves the list and the panel as they were.
  bool Import(const std::string& file, bool favouritesChosen);
  bool Export(const std::string& typedName, bool favouritesChosen);

  // OK: everything goes to its subsystem; true when the renderer change restarted the engine.
  bool Ok(const TConfigValues& values);
  void Cancel();

  int32_t SavedChannel() const { return savedChannel_; }

 private:
  TChannelInfo& channels_;
  IConfigSide& side_;
  int32_t savedChannel_ = 0;
};
