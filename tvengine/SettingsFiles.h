#pragma once
// The two binary settings files of the data folder, the channel-list entry points of the
// start-up and shut-down, and the channel-name export for the launcher panel.
//
// "TDVBS.cfg" keeps the window, display, OSD, language and recording settings and is read
// by the first start-up stage; "TDVBS2.cfg" keeps the dish, the channel-list state and the
// preview settings and is read by the second, where its absence asks for the setup
// wizard. Both are written at shut-down and by command 4004.
//
// Reading: a missing file gives the defaults and false; an empty file is deleted and gives
// the defaults; a damaged one (wrong magic, short, unreadable) is reported once by its
// warning, kept beside itself (platform::KeepDamagedFile) and replaced by the defaults. Writing goes through a temporary file, so
// a failed save keeps the previous file whole.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

inline constexpr const char* kMainConfigName = "TDVBS.cfg";
inline constexpr const char* kChannelConfigName = "TDVBS2.cfg";
// The longest settings file that is read; either takes well under 4 KB.
inline constexpr size_t kMaxSettingsFileBytes = 64 * 1024;
inline constexpr const char* kAllChannelsFileName = "TDVBS.Chl";
inline constexpr const char* kFavouritesFileName = "TDVBSF.Chl";
inline constexpr int32_t kSettingsMagic = 39047;
inline constexpr int32_t kSettingsEndMagic = 34951;
inline constexpr int32_t kMainConfigWarning = 1103;
inline constexpr int32_t kChannelConfigWarning = 1104;
inline constexpr const char* kMainConfigWriteError = "Cannot write config....";
inline constexpr const char* kChannelConfigWriteError = "Cannot write channel config....";
inline constexpr const char* kChannelListWriteError = "Cannot write channel list....";

// The window side of the settings: the OSD, the main window's aspect and the channel-
// preview settings. The TV program's user interface installs it; without it the OSD and
// preview values are written as their defaults and read values are dropped.
class ISettingsWindow {
 public:
  virtual ~ISettingsWindow() = default;
  // The OSD's switch and colour; a missing OSD reads as on and yellow and ignores writes.
  virtual bool GetOSDEnabled() const = 0;
  virtual void SetOSDEnabled(bool enabled) = 0;
  virtual int32_t GetOSDColor() const = 0;
  virtual void SetOSDColor(int32_t color) = 0;
  // Back to on and yellow, when the OSD exists.
  virtual void ResetOSD() = 0;
  // The aspect in effect outside full screen: 0 Free, 1 4:3, 2 16:9, 3 16:10.
  virtual int32_t GetAspectMode() const = 0;
  virtual void SetAspectMode(int32_t aspect) = 0;
  virtual bool GetPreviewSkipScrambled() const = 0;
  virtual void SetPreviewSkipScrambled(bool skip) = 0;
  virtual int32_t GetPreviewGridSize() const = 0;
  virtual void SetPreviewGridSize(int32_t n) = 0;
  virtual int32_t GetPreviewDwellSeconds() const = 0;
  virtual void SetPreviewDwellSeconds(int32_t seconds) = 0;
  virtual void SetPreviewDefaults() = 0;
};

void SetSettingsWindow(ISettingsWindow* window);
ISettingsWindow* SettingsWindow();

// Data folder + "TDVBS.cfg"; false for a missing, empty or damaged file (defaults in force).
bool LoadMainConfig();
bool SaveMainConfig();
// Data folder + "TDVBS2.cfg"; false means the setup wizard is needed.
bool LoadChannelConfig();
bool SaveChannelConfig();

// Defaults of each file, as a reader that fails applies them.
void SetMainConfigDefaults();
void SetChannelConfigDefaults();

// Applies the items of a settings file's bytes in file order; throws EStreamError at the
// first bad magic or short item (the items read before it stay in force). acceptFolder
// decides whether the recording folder is kept (EnsureFolder, which makes it when missing).
void ReadMainConfig(std::span<const uint8_t> bytes);
void ReadMainConfig(std::span<const uint8_t> bytes, const std::function<bool(std::string_view)>& acceptFolder);
void ReadChannelConfig(std::span<const uint8_t> bytes);
// The bytes that SaveMainConfig and SaveChannelConfig write.
std::string MainConfigBytes();
std::string ChannelConfigBytes();

// The channel database's files: all channels or the favourites (a bad file is deleted).
bool LoadChannelList(std::string_view file, bool favourites);
// satelliteFilter: a satellite id in decimal, or empty for every channel.
bool SaveChannelList(std::string_view file, std::string_view satelliteFilter, bool favourites);

// "[CableGrid]" with one "<entry>=<name>" line per channel (" (Radio)" after radio
// services), then "[FavGrid]" likewise when there are favourites.
std::string ChannelIniText();
bool ExportChannelIni(std::string_view file);
// Command 4004: rewrites data folder + "TV" + device number + ".INI" and tells the
// launcher panel (10330 with the device number).
bool ExportChannelNames();
std::string ChannelIniFileName();
