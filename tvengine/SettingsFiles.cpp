/*
 * Reads and writes the two binary settings files and exports the channel names for the launcher.
 * Each file's items are written by a Write function into a memory stream and read back by a Read
 * function in exactly the same order, between a start magic and an end magic, so an item added to
 * one side must be added at the same place in the other. LoadSettingsFile and SaveSettingsFile
 * give both files the same handling of missing, empty, damaged and unwritable files. The engine
 * objects and the installed settings window are reached through globals that may be null: readers
 * still consume every item then, and writers put fixed values in its place.
 */
#include "SettingsFiles.h"

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "StreamIO.h"
#include "WarningInfo.h"

#include <cstdio>
#include <filesystem>
#include <vector>

// Declared ahead so MainConfigBytes and ChannelConfigBytes, whose bodies come before these
// definitions, can call them.
static void WriteMainConfig(TStreamWriter& s);
static void WriteChannelConfig(TStreamWriter& s);

namespace {

// Null until SetSettingsWindow installs one; every use below tests it, so it may also be set back
// to null.
ISettingsWindow* TheSettingsWindow = nullptr;

// A stored time limit at or below this is raised to it: 0 or 10 reads as 10, while 11 stays 11.
constexpr int32_t kMinTimeLimitSeconds = 10;
constexpr int32_t kDefaultGridSize = 3;
constexpr int32_t kDefaultDwellSeconds = 8;
// The highest aspect number the reader accepts; anything above it or below 0 is read as 0.
constexpr int32_t kMaxAspectMode = 3;

// The error_code overload of remove does not throw, so a missing file or a failed delete is
// ignored.
void DeleteFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Reads one 32-bit item and throws the given message when it differs, which the loader treats as a
// damaged file.
void ExpectMagic(TStreamReader& s, int32_t magic, const char* error) {
  if (ReadInt32(s) != magic) throw EStreamError(error);
}

// A damaged settings file holds what the user set: it is kept beside itself, so the next
// save writes a fresh one without losing it.
void KeepDamagedSettingsFile(const std::string& path) {
  const std::string kept = platform::KeepDamagedFile(path);
  if (kept.empty()) std::fprintf(stderr, "Norvale: a damaged settings file %s cannot be kept aside\n", path.c_str());
  else std::fprintf(stderr, "Norvale: a damaged settings file is kept as %s\n", kept.c_str());
}

// Reading either file: the rules for a missing, empty and damaged file around the items.
bool LoadSettingsFile(const std::string& path, void (*read)(std::span<const uint8_t>), void (*defaults)(),
                      int32_t warning) {
  // A missing file is the normal first run: defaults only, with no warning and no file kept aside.
  if (!platform::FileExists(path)) {
    defaults();
    return false;
  }
  std::vector<uint8_t> bytes;
  // The size cap is passed in, so a file beyond kMaxSettingsFileBytes fails here just as an
  // unreadable one does.
  if (!LoadFileBytes(path, bytes, kMaxSettingsFileBytes)) {
    // There, but not to be read (larger than any settings file): damaged.
    KeepDamagedSettingsFile(path);
    ShowWarning(warning);
    defaults();
    return false;
  }
  // An empty file has nothing worth keeping aside, so it is deleted without a warning and the next
  // save starts clean.
  if (bytes.empty()) {
    defaults();
    DeleteFile(path);
    return false;
  }
  // read may throw part way after applying some items; the defaults then run after it and replace
  // whatever they cover of those items.
  try {
    read(bytes);
    return true;
  } catch (...) {
    KeepDamagedSettingsFile(path);
    ShowWarning(warning);
    defaults();
    return false;
  }
}

// Writing either file: all items into memory, then a temporary file renamed over the old.
bool SaveSettingsFile(const std::string& path, void (*write)(TStreamWriter&), const char* error) {
  // Stays false if write throws (for instance without the activity state), so the same warning
  // covers an item that cannot be produced and a file that cannot be stored.
  bool saved = false;
  try {
    TStreamWriter writer;
    write(writer);
    saved = writer.SaveTo(path);
  } catch (...) {
    saved = false;
  }
  if (!saved) ShowWarningText(error);
  return saved;
}

}  // namespace

void SetSettingsWindow(ISettingsWindow* window) { TheSettingsWindow = window; }
ISettingsWindow* SettingsWindow() { return TheSettingsWindow; }

// --- "TDVBS.cfg" ---------------------------------------------------------------------

void SetMainConfigDefaults() {
  // Each engine object is reset only when it exists, but the language choice always runs.
  if (TheMainInfo) TheMainInfo->SetDefaults();
  SelectCountryLanguage();
  if (TheCaptureInfo) TheCaptureInfo->LoadDefaults();
  if (TheSettingsWindow) TheSettingsWindow->ResetOSD();
}

// The form the file loader uses, in which the recording folder is accepted through EnsureFolder.
void ReadMainConfig(std::span<const uint8_t> bytes) { ReadMainConfig(bytes, EnsureFolder); }

void ReadMainConfig(std::span<const uint8_t> bytes, const std::function<bool(std::string_view)>& acceptFolder) {
  // Thrown before any byte is read, so nothing at all is applied without the activity state.
  if (!TheMainInfo) throw EStreamError("no activity state");
  TMainInfo& info = *TheMainInfo;
  TStreamReader s(bytes);
  ExpectMagic(s, kSettingsMagic, "Error Message");
  info.AlwaysOnTop = ReadBool32(s);
  info.CarriedFlag = ReadBool32(s);
  const std::string folder = ReadString(s);
  // A rejected folder is replaced by the fallback root rather than failing the whole read.
  info.RecordFolder = acceptFolder(folder) ? folder : platform::FallbackRoot();
  info.CapturePrefix = ReadString(s);
  info.Brightness = ReadInt32(s);
  info.Contrast = ReadInt32(s);
  info.Saturation = ReadInt32(s);
  info.Hue = ReadInt32(s);
  info.SecondHue = ReadInt32(s);
  info.SetUseVMR(ReadBool32(s));
  info.SetUseHardwareAcceleration(ReadBool32(s));
  info.CaptureOneChannelForTS = ReadBool32(s);
  info.AC3OverSPDIF = ReadBool32(s);
  info.AC3Mode = ReadBool32(s);
  // Items whose owner may be absent are read into locals first, so the stream position moves on
  // even when the value is dropped.
  const bool osdEnabled = ReadBool32(s);
  if (TheSettingsWindow) TheSettingsWindow->SetOSDEnabled(osdEnabled);
  const int32_t osdColor = ReadInt32(s);
  if (TheSettingsWindow) TheSettingsWindow->SetOSDColor(osdColor);
  const std::string language = ReadString(s);
  // An empty name keeps the language already selected.
  if (!language.empty() && TheMultiLangInfo) TheMultiLangInfo->SelectLanguage(language);

  TCaptureInfoRecord& record = CaptureInfoRecord;
  record.AutoFileName = ReadBool32(s);
  record.FileBaseName = ReadString(s);
  // An empty stored base name is read as "capture".
  if (record.FileBaseName.empty()) record.FileBaseName = "capture";
  record.TimeLimitOn = ReadBool32(s);
  const int32_t limit = ReadInt32(s);
  record.TimeLimitSeconds = limit <= kMinTimeLimitSeconds ? kMinTimeLimitSeconds : limit;
  // Only the low byte is kept, so 0x105 becomes 0x05.
  record.CaptureFormat = static_cast<uint8_t>(ReadInt32(s) & 0xFF);
  record.TimeShiftNamedFile = ReadBool32(s);
  record.TransportStream = ReadBool32(s);
  // The MPEG type item exists only for DVB device kinds, and WriteMainConfig uses the same test,
  // so DeviceKind must already hold the device in use whenever a file is read or written.
  if (IsDvbDeviceKind(info.DeviceKind)) {
    const auto mpegType = static_cast<uint8_t>(ReadInt32(s) & 0xFF);
    if (TheCaptureInfo) TheCaptureInfo->MpegType = mpegType;
  }
  const int32_t aspect = ReadInt32(s);
  // Only the four aspects exist; anything else (negative included) is Free.
  if (TheSettingsWindow) TheSettingsWindow->SetAspectMode(aspect < 0 || aspect > kMaxAspectMode ? 0 : aspect);
  // The end magic catches a layout mismatch, such as a missing or extra item, that still left the
  // earlier items readable.
  ExpectMagic(s, kSettingsEndMagic, "Error Message");
}

// Throws like WriteMainConfig when there is no activity state; nothing here catches it.
std::string MainConfigBytes() {
  TStreamWriter s;
  WriteMainConfig(s);
  return std::string(s.View());
}

static void WriteMainConfig(TStreamWriter& s) {
  if (!TheMainInfo) throw EStreamError("no activity state");
  const TMainInfo& info = *TheMainInfo;
  WriteInt32(s, kSettingsMagic);
  WriteBool32(s, info.AlwaysOnTop);
  WriteBool32(s, info.CarriedFlag);
  WriteString(s, info.RecordFolder);
  WriteString(s, info.CapturePrefix);
  WriteInt32(s, info.Brightness);
  WriteInt32(s, info.Contrast);
  WriteInt32(s, info.Saturation);
  WriteInt32(s, info.Hue);
  WriteInt32(s, info.SecondHue);
  WriteBool32(s, info.UseVMR);
  WriteBool32(s, info.UseHardwareAcceleration);
  WriteBool32(s, info.CaptureOneChannelForTS);
  WriteBool32(s, info.AC3OverSPDIF);
  WriteBool32(s, info.AC3Mode);
  // Without a settings window fixed values are written; the reader then reads them and drops them.
  WriteBool32(s, TheSettingsWindow ? TheSettingsWindow->GetOSDEnabled() : true);
  WriteInt32(s, TheSettingsWindow ? TheSettingsWindow->GetOSDColor() : 0x0000FFFF);
  // Without the language object an empty name is written, which the reader takes as keeping the
  // current language.
  WriteString(s, TheMultiLangInfo ? TheMultiLangInfo->CurrentName : std::string());
  const TCaptureInfoRecord& record = CaptureInfoRecord;
  WriteBool32(s, record.AutoFileName);
  WriteString(s, record.FileBaseName);
  WriteBool32(s, record.TimeLimitOn);
  // Written as held; the reader raises anything at or below 10 seconds.
  WriteInt32(s, record.TimeLimitSeconds);
  WriteInt32(s, record.CaptureFormat);
  WriteBool32(s, record.TimeShiftNamedFile);
  WriteBool32(s, record.TransportStream);
  // Same condition as the reader; 1 is written when there is no capture object.
  if (IsDvbDeviceKind(info.DeviceKind)) WriteInt32(s, TheCaptureInfo ? TheCaptureInfo->MpegType : 1);
  WriteInt32(s, TheSettingsWindow ? TheSettingsWindow->GetAspectMode() : 0);
  WriteInt32(s, kSettingsEndMagic);
}

bool LoadMainConfig() {
  // The captureless lambda converts to the plain function pointer and calls the EnsureFolder form
  // of the reader.
  return LoadSettingsFile(GetDataFolder() + kMainConfigName, [](std::span<const uint8_t> b) { ReadMainConfig(b); }, SetMainConfigDefaults,
                          kMainConfigWarning);
}

bool SaveMainConfig() {
  return SaveSettingsFile(GetDataFolder() + kMainConfigName, WriteMainConfig, kMainConfigWriteError);
}

// --- "TDVBS2.cfg" --------------------------------------------------------------------

void SetChannelConfigDefaults() {
  if (TheChannelInfo) TheChannelInfo->ResetPositions();
  if (TheDishInfo) TheDishInfo->Reset();
  if (TheSettingsWindow) TheSettingsWindow->SetPreviewDefaults();
}

// Unlike ReadMainConfig it needs no engine object: every item is read whatever exists, and only
// storing the value is skipped.
void ReadChannelConfig(std::span<const uint8_t> bytes) {
  TStreamReader s(bytes);
  ExpectMagic(s, kSettingsMagic, "File reading error!");
  // Without a dish object the dish data is read into this throwaway object, so the items after it
  // stay in step.
  TDishInfo scratch;
  (TheDishInfo ? *TheDishInfo : scratch).LoadFromStream(s);
  const bool useFavourites = ReadBool32(s);
  if (TheChannelInfo) TheChannelInfo->SetUseFavourites(useFavourites);
  const int32_t current = ReadInt32(s);
  if (TheChannelInfo) TheChannelInfo->SetCurrent(current);
  const bool allowSameFrequency = ReadBool32(s);
  if (TheChannelInfo) TheChannelInfo->AllowSameFrequency = allowSameFrequency;
  const bool skipScrambled = ReadBool32(s);
  if (TheSettingsWindow) TheSettingsWindow->SetPreviewSkipScrambled(skipScrambled);
  const int32_t grid = ReadInt32(s);
  // A zero or negative size reads as kDefaultGridSize: -1 gives 3, while 4 stays 4.
  if (TheSettingsWindow) TheSettingsWindow->SetPreviewGridSize(grid <= 0 ? kDefaultGridSize : grid);
  const int32_t dwell = ReadInt32(s);
  // Likewise a dwell of 0 or less reads as kDefaultDwellSeconds, 8.
  if (TheSettingsWindow) TheSettingsWindow->SetPreviewDwellSeconds(dwell <= 0 ? kDefaultDwellSeconds : dwell);
  ExpectMagic(s, kSettingsEndMagic, "File reading error!");
}

std::string ChannelConfigBytes() {
  TStreamWriter s;
  WriteChannelConfig(s);
  return std::string(s.View());
}

static void WriteChannelConfig(TStreamWriter& s) {
  WriteInt32(s, kSettingsMagic);
  // The same scratch rule as the reader, so the dish block is written even without a dish object.
  TDishInfo scratch;
  (TheDishInfo ? *TheDishInfo : scratch).SaveToStream(s, CurrentAppMode());
  WriteBool32(s, TheChannelInfo ? TheChannelInfo->UseFavourites() : false);
  // CurrentAll is written, and the reader hands the value back through SetCurrent.
  WriteInt32(s, TheChannelInfo ? TheChannelInfo->CurrentAll() : 1);
  WriteBool32(s, TheChannelInfo ? TheChannelInfo->AllowSameFrequency : true);
  WriteBool32(s, TheSettingsWindow ? TheSettingsWindow->GetPreviewSkipScrambled() : true);
  WriteInt32(s, TheSettingsWindow ? TheSettingsWindow->GetPreviewGridSize() : kDefaultGridSize);
  WriteInt32(s, TheSettingsWindow ? TheSettingsWindow->GetPreviewDwellSeconds() : kDefaultDwellSeconds);
  WriteInt32(s, kSettingsEndMagic);
}

bool LoadChannelConfig() {
  return LoadSettingsFile(GetDataFolder() + kChannelConfigName, ReadChannelConfig, SetChannelConfigDefaults,
                          kChannelConfigWarning);
}

bool SaveChannelConfig() {
  return SaveSettingsFile(GetDataFolder() + kChannelConfigName, WriteChannelConfig, kChannelConfigWriteError);
}

// --- Channel lists and the export ----------------------------------------------------

bool LoadChannelList(std::string_view file, bool favourites) {
  // False without a channel database; otherwise the database's own result.
  return TheChannelInfo && TheChannelInfo->LoadFromFile(file, favourites, true);
}

bool SaveChannelList(std::string_view file, std::string_view satelliteFilter, bool favourites) {
  if (!TheChannelInfo) return false;
  // A list that cannot be written is reported as the other settings files are.
  const bool saved = TheChannelInfo->SaveToFile(file, satelliteFilter, favourites);
  // Only a failed save is reported, once, with the shared channel-list message.
  if (!saved) ShowWarningText(kChannelListWriteError);
  return saved;
}

std::string ChannelIniText() {
  std::string text;
  // No channel database gives empty text, with neither section header.
  if (!TheChannelInfo) return text;
  // Builds one INI section; fav says which list the radio check looks in.
  const auto section = [&text](const char* name, const std::vector<TChannelRecord>& list, bool fav) {
    text += "[";
    text += name;
    text += "]\n";
    for (size_t i = 0; i < list.size(); ++i) {
      // Entries are 1-based: the first channel is written as "1=...", and IsRadio is asked about
      // that same number.
      const auto entry = static_cast<int32_t>(i + 1);
      std::string value = list[i].Name;
      // A line break in a broadcast name would start a line of its own.
      for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
      if (TheChannelInfo->IsRadio(entry, fav)) value += " (Radio)";
      text += std::to_string(entry) + "=" + value + "\n";
    }
  };
  section("CableGrid", TheChannelInfo->Channels(), false);
  // An empty favourites list gives no [FavGrid] header at all.
  if (TheChannelInfo->FavouriteCount() > 0) section("FavGrid", TheChannelInfo->Favourites(), true);
  return text;
}

bool ExportChannelIni(std::string_view file) { return platform::WriteFileAtomically(file, ChannelIniText()); }

std::string ChannelIniFileName() {
  // The device number names the file, so device 2 gives the data folder + "TV2.INI"; 0 is used
  // without the activity state.
  return GetDataFolder() + "TV" + std::to_string(TheMainInfo ? TheMainInfo->DeviceNumber : 0) + ".INI";
}

bool ExportChannelNames() {
  const std::string file = ChannelIniFileName();
  // The old file goes first, so a failed write leaves no file from an earlier list behind.
  DeleteFile(file);
  const bool written = ExportChannelIni(file);
  // The launcher is told even when the write failed; only the return value tells the two cases
  // apart.
  NotifyLauncher(MsgChannelNamesExported, TheMainInfo ? TheMainInfo->DeviceNumber : 0, 0);
  return written;
}
