/*
 * Holds the Setup dialog's rules apart from its widgets. The constructor records the current
 * channel and backs up the channel lists. Initial gathers every control value from IConfigSide,
 * the global CaptureInfoRecord and the channel database. Ok writes the values back in a fixed
 * order, and Cancel restores the lists, the channel and the colours. FavouritesInUse decides every
 * list choice, so application mode 5 always works on the full channel list. The free helpers
 * handle export names, the teletext box and the satellite box.
 */
#include "ConfigDialogLogic.h"

#include <algorithm>
#include <cctype>

#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "ChannelRecord.h"
#include "DataFolder.h"

// The flag means the previous change landed exactly on 1000, so this change tells which way the
// user moved from there.
void TShootIntervalStepper::Changed(int32_t& value, int32_t& step) {
  if (intervalAtThousand_) {
    intervalAtThousand_ = false;
    // From 1000 with step 100 the up arrow gives 1100, which snaps to 1500 with step 500. With
    // step 500 the down arrow gives 500, which snaps to 900 with step 100.
    if (value > 1000) {
      value = 1500;
      step = 500;
    } else if (value < 1000) {
      value = 900;
      step = 100;
    }
  }
  if (value == 1000) intervalAtThousand_ = true;
}

// Only the last four characters are compared, lower-cased: "list.CHL" stays as it is, while "list"
// and names shorter than four characters become "list.chl" and so on.
std::string ExportFileName(std::string_view name) {
  std::string result(name);
  std::string tail = result.size() >= 4 ? result.substr(result.size() - 4) : std::string();
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  if (tail != ".chl") result += ".chl";
  return result;
}

int32_t TeletextCountryIndex(int32_t code) {
  if (code == 359) return 1;
  if (code == 7) return 2;
  return 0;
}

// This is not the inverse for every code: an unknown code maps to index 0, and index 0 maps back
// to 44. Ok writes only when the index changed, so an unknown stored code survives while the box
// stays on Default.
int32_t TeletextCountryCode(int32_t index) {
  if (index == 1) return 359;
  if (index == 2) return 7;
  return 44;
}

// The tab is hidden only when all three are true.
bool VideoTabShown(bool hardwareAcceleration, bool vmr9Available, bool useVMR) {
  return !(hardwareAcceleration && vmr9Available && useVMR);
}

// Example: n = 3 gives "All Satellites" and names 1..3, and the passed selection is kept. For n =
// 0 or 1 the selection is replaced. An imported list always appends "My Satellite" and selects it,
// overriding every case above.
TSatelliteBox BuildSatelliteBox(int32_t n, const std::function<std::string(int32_t)>& nameOf, bool importedList,
                                std::string selected) {
  TSatelliteBox box;
  if (n <= 0) {
    box.Items = {"** No Satellite **"};
    selected = "No Satellite";
  } else if (n == 1) {
    box.Items = {nameOf(1)};
    selected = box.Items.front();
  } else {
    box.Items.push_back("All Satellites");
    for (int32_t i = 1; i <= n; ++i) box.Items.push_back(nameOf(i));
  }
  if (importedList) {
    box.Items.push_back("My Satellite");
    selected = "My Satellite";
  }
  box.Selected = std::move(selected);
  return box;
}

TConfigDialogLogic::TConfigDialogLogic(TChannelInfo& channels, IConfigSide& side) : channels_(channels), side_(side) {
  // Taken before BackupLists so that Cancel can compare the current channel against the one in use
  // when the dialog opened.
  savedChannel_ = channels_.CurrentAll();
  channels_.BackupLists();
}

TConfigValues TConfigDialogLogic::Initial() {
  TConfigValues v;
  const bool hw = side_.UseHardwareAcceleration(), vmr9 = side_.VMR9Available(), useVMR = side_.UseVMR();
  v.VideoTabShown = VideoTabShown(hw, vmr9, useVMR);
  v.ColorRanges = side_.ColorRanges();
  v.ScaleShown = !side_.IsFullScreen();
  v.Favourites = channels_.UseFavourites();
  // TS is chosen only when it is both allowed and already in the capture record.
  v.CaptureFormatIndex = side_.TransportStreamAllowed() && CaptureInfoRecord.TransportStream ? 1 : 0;
  v.RecordFolder = side_.RecordFolder();
  v.DateTimeFileName = CaptureInfoRecord.AutoFileName;
  v.FileBaseName = CaptureInfoRecord.FileBaseName;
  v.TimeLimitOn = CaptureInfoRecord.TimeLimitOn;
  v.TimeLimit = CaptureInfoRecord.TimeLimitSeconds;
  v.Colors = side_.ColorValues();
  v.EnableVMR = useVMR;
  v.VMREnabled = vmr9;
  v.EnableDxVA = hw;
  v.CaptureOneChannelForTS = side_.CaptureOneChannelForTS();
  v.ScaleIndex = side_.AspectMode();
  v.OSDEnabled = side_.OSDEnabled();
  v.OSDColor = side_.OSDColor();
  v.PreviewSkipScrambled = side_.PreviewSkipScrambled();
  // The grid size is stored as a dimension index, so a 3 x 3 grid gives 1.
  v.PreviewDimensionIndex = side_.PreviewGridSize() - 2;
  v.PreviewInterval = side_.PreviewDwellSeconds();
  if (const auto shoot = side_.ReadShootSettings()) {
    v.ShootCount = shoot->first;
    v.ShootInterval = shoot->second;
  }
  v.TeletextCountryIndex = TeletextCountryIndex(side_.TeletextCountryCode());
  v.CentreMode = side_.CentreMode();
  // Centre mode overrides both visibility values that were derived above.
  if (v.CentreMode) {
    v.ScaleShown = false;
    v.VMREnabled = false;
  }
  // A current index past the end of the list falls back to row 1.
  if (FavouritesInUse(v.Favourites))
    v.SelectedRow = channels_.FavouriteCount() < channels_.CurrentFavourite() ? 1 : channels_.CurrentFavourite();
  else
    v.SelectedRow = channels_.Count() < channels_.CurrentAll() ? 1 : channels_.CurrentAll();
  return v;
}

bool TConfigDialogLogic::FavouritesInUse(bool favouritesChosen) { return side_.AppMode() != 5 && favouritesChosen; }

int32_t TConfigDialogLogic::ListCount(bool favouritesChosen) {
  return FavouritesInUse(favouritesChosen) ? channels_.FavouriteCount() : channels_.Count();
}

std::optional<std::vector<std::array<std::string, 7>>> TConfigDialogLogic::GridRows(bool favouritesChosen) {
  if (side_.AppMode() == 5) return std::nullopt;
  const bool fav = FavouritesInUse(favouritesChosen);
  const auto& list = fav ? channels_.Favourites() : channels_.Channels();
  std::vector<std::array<std::string, 7>> rows;
  rows.reserve(list.size());
  int32_t i = 0;
  for (const TChannelRecord& r : list) {
    rows.push_back({std::to_string(++i), r.Name, std::to_string(r.Frequency), std::to_string(r.SymbolRate),
                    std::to_string(r.VideoPid), std::to_string(r.AudioPid), std::string()});
  }
  return rows;
}

// The returned row keeps the selection on the list. Deleting row 5 of 5 returns 4, and emptying
// the list returns 0.
int32_t TConfigDialogLogic::DeleteChannel(int32_t row, bool favouritesChosen) {
  const int32_t n = ListCount(favouritesChosen);
  if (row < 1 || row > n) return row;
  channels_.DeleteChannel(row, FavouritesInUse(favouritesChosen), true);
  return std::min(row, ListCount(favouritesChosen));
}

void TConfigDialogLogic::UpdateChannel(int32_t row, bool favouritesChosen) {
  if (FavouritesInUse(favouritesChosen))
    channels_.SelectFavourite(row);
  else
    channels_.Select(row);
}

bool TConfigDialogLogic::Import(const std::string& file, bool favouritesChosen) {
  if (!channels_.ImportFromFile(file, FavouritesInUse(favouritesChosen))) {
    side_.ShowWarningText(kImportFailedText);
    return false;
  }
  if (side_.PanelExists()) side_.SetPanelImported(file);
  return true;
}

bool TConfigDialogLogic::Export(const std::string& typedName, bool favouritesChosen) {
  return channels_.SaveToFile(ExportFileName(typedName), "", FavouritesInUse(favouritesChosen));
}

// Order matters. The list choice and the selection are applied before the panel refresh, and the
// renderer comparison is taken before SetRenderer stores the new values.
bool TConfigDialogLogic::Ok(const TConfigValues& v) {
  const bool fav = FavouritesInUse(v.Favourites);
  channels_.SetUseFavourites(fav);
  UpdateChannel(v.SelectedRow, v.Favourites);
  if (side_.PanelExists()) side_.RefreshPanelLists();
  side_.SetMpegType(1);
  if (side_.TransportStreamAllowed()) CaptureInfoRecord.TransportStream = v.CaptureFormatIndex > 0;
  // A typed folder gets its separator, so file names are not glued to its last part.
  if (side_.AcceptFolder(v.RecordFolder)) side_.SetRecordFolder(AddFolderSlash(v.RecordFolder));
  CaptureInfoRecord.AutoFileName = v.DateTimeFileName;
  CaptureInfoRecord.FileBaseName = v.FileBaseName;
  CaptureInfoRecord.TimeLimitOn = v.TimeLimitOn;
  CaptureInfoRecord.TimeLimitSeconds = v.TimeLimit;
  side_.SaveColors();
  const bool rendererChange = v.EnableVMR != side_.UseVMR() || v.EnableDxVA != side_.UseHardwareAcceleration();
  side_.SetRenderer(v.EnableVMR, v.EnableDxVA, v.CaptureOneChannelForTS);
  if (v.ScaleShown) side_.SetAspectMode(v.ScaleIndex);
  side_.SetOSD(v.OSDEnabled, v.OSDColor);
  side_.SetPreview(v.PreviewSkipScrambled, v.PreviewDimensionIndex + 2, v.PreviewInterval);
  // The channel is tuned only when the selected row differs from the current one, so OK without a
  // change does not retune.
  if (channels_.CurrentAll() != v.SelectedRow) channels_.TuneEntry(v.SelectedRow, fav);
  // A restart drops the running channel, so the current one is posted again to be reselected.
  if (rendererChange) {
    side_.RestartEngine();
    side_.PostSelectChannel(channels_.CurrentAll());
  }
  side_.WriteShootSettings(v.ShootCount, v.ShootInterval);
  if (TeletextCountryIndex(side_.TeletextCountryCode()) != v.TeletextCountryIndex)
    side_.SetTeletextCountryCode(TeletextCountryCode(v.TeletextCountryIndex));
  if (side_.PanelExists()) {
    const TSatelliteBox box =
        BuildSatelliteBox(side_.SatellitePortCount(), [this](int32_t i) { return side_.SatelliteName(i); },
                          side_.PanelImportedList(), side_.PanelSelectedSatellite());
    side_.SetPanelSatelliteBox(box.Items, box.Selected);
  }
  return rendererChange;
}

// The lists are restored first, so that the saved channel number points into the restored list.
void TConfigDialogLogic::Cancel() {
  channels_.RestoreLists();
  if (channels_.CurrentAll() != savedChannel_) channels_.Select(savedChannel_);
  side_.ReloadColors();
  if (side_.PanelExists() && side_.PanelVisible()) side_.RefreshPanelLists();
}
