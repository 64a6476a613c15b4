/*
 * Runs the program's start and shut-down sequence and keeps its state in file-level variables: the
 * host, the screen-saver inhibitor, the writability flag and the table event. The host provides
 * the engine, on-screen display and channel panel. InitializeAppControlUnit sets the flag that
 * StartUp needs. StartUp checks prerequisites and creates the engine and display; AfterStart goes
 * live, loads channel lists and tunes. ShutDown saves and frees, once per run. Registry helpers
 * read DirectX, scheduler and satellite-port values.
 */
#include "AppControl.h"

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "CountryInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "MessageBoxes.h"
#include "Messaging.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "SatelliteInfo.h"
#include "SettingsFiles.h"
#include "StartTrace.h"
#include "WarningInfo.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Not owned. Every use checks for null, so the sequence runs without a host but fails at StartUp's
// device check.
IAppControlHost* Host = nullptr;
std::unique_ptr<platform::IScreenSaverInhibitor> Inhibitor;
bool WriteFlag = false;
// Set only when AfterStart reaches its end; ShutDown saves settings only when it is set.
bool StartDone = false;
bool ShutDownRan = false;
std::shared_ptr<platform::TNamedEvent> PatEvent;

constexpr const char* kInhibitApplication = "Norvale";
constexpr const char* kInhibitReason = "Watching TV";

std::string DirectXText(int32_t version) {
  return "Your DirectX Version is V" + std::to_string(version) +
         ".0. Sorry, we need DirectX 9.0 above. \rPlease Insatll DirectX 9.0 on CD to get the best capability.";
}

// The list of all channels by the satellite choice of the channel panel's registry.
std::string AllChannelsFileAtStart() {
  const std::string folder = GetDataFolder();
  // With one port and satellite id 192, the list is folder + "(192)" + the all-channels name. Two
  // or more ports use the plain name, and no ports or an unrecognised name load nothing.
  if (!TheAppModeInfo || TheAppModeInfo->AppMode == 5) return folder + kAllChannelsFileName;
  const int32_t ports = ReadSatellitePortCount();
  if (ports == 1) {
    const auto id = SatelliteIdOfText(ReadSatelliteName(1));
    if (!id) return {};
    return folder + "(" + std::to_string(*id) + ")" + kAllChannelsFileName;
  }
  if (ports >= 2) return folder + kAllChannelsFileName;
  return {};
}

void SaveAllChannelsAtEnd() {
  if (!TheAppModeInfo) return;
  const std::string folder = GetDataFolder();
  if (TheAppModeInfo->AppMode == 5) {
    SaveChannelList(folder + kAllChannelsFileName, {}, false);
    return;
  }
  std::string selected;
  std::string imported;
  // The panel's choice decides which list is written: the imported file, the plain list, or the
  // per-satellite list filtered by the satellite's id.
  if (!Host || !Host->GetChannelPanelChoice(selected, imported)) return;
  if (selected == "My Satellite") {
    SaveChannelList(imported, {}, false);
  } else if (selected == "All Satellites") {
    SaveChannelList(folder + kAllChannelsFileName, {}, false);
  } else if (selected != "No Satellite") {
    if (const auto id = SatelliteIdOfText(selected)) {
      const std::string filter = std::to_string(*id);
      SaveChannelList(folder + "(" + filter + ")" + kAllChannelsFileName, filter, false);
    }
  }
}

}  // namespace

void SetAppControlHost(IAppControlHost* host) { Host = host; }
IAppControlHost* AppControlHost() { return Host; }

void SetScreenSaverInhibitor(std::unique_ptr<platform::IScreenSaverInhibitor> inhibitor) {
  Inhibitor = std::move(inhibitor);
}

platform::IScreenSaverInhibitor& ScreenSaverInhibitor() {
  if (!Inhibitor) Inhibitor = platform::CreateScreenSaverInhibitor();
  return *Inhibitor;
}

// Must run before StartUp, which otherwise sees false and stops with the administrator warning.
void InitializeAppControlUnit() { WriteFlag = ProgramFolderWritable(); }
bool ProgramFolderWriteFlag() { return WriteFlag; }
bool ShutDownDone() { return ShutDownRan; }
bool StartCompleted() { return StartDone; }
std::shared_ptr<platform::TNamedEvent> ParsePatEvent() { return PatEvent; }

// Lets the sequence run again; the writability flag and the inhibitor are kept.
void ResetAppControlState() {
  StartDone = false;
  ShutDownRan = false;
  PatEvent.reset();
}

bool StartUp() {
  EnsureAppModeInfo();
  if (!TheCountryInfo) TheCountryInfo = std::make_unique<TCountryInfo>();
  if (!TheMultiLangInfo) TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  WarnOfDamagedRegistry();
  // Write access is checked before any device, engine or display is created.
  if (!WriteFlag) {
    ShowWarningText(kAdministratorText);
    return false;
  }
  SelectCountryLanguage();
  if (!TheMainInfo || !TheMainInfo->HasTunerFamily()) {
    ShowWarning(kDeviceWarning);
    return false;
  }
  const int32_t directX = GetDirectXMajorVersion();
  if (directX < 9) {
    platform::ShowMessageBox(DirectXText(directX));
    return false;
  }
  TheMainInfo->ProbeVMR9();
  const bool dvb = IsDvbDeviceKind(TheMainInfo->DeviceKind);
  // The engine is created only for DVB device kinds; ShutDown frees it under the same test.
  if (dvb && Host) Host->CreateEngine();
  if (Host) Host->CreateOSD();
  // Saves that an ended run left unfinished leave temporaries beside the settings files.
  platform::RemoveStaleTemporaries(GetDataFolder());
  platform::RemoveStaleTemporaries(platform::ProgramFolder());
  LoadMainConfig();
  // After this failure the engine and display already exist; ShutDown frees them whether or not
  // start completed.
  if (!dvb || !Host || !Host->EngineDeviceReady()) {
    ShowWarning(kDeviceWarning);
    return false;
  }
  return true;
}

bool AfterStart() {
  if (!TheMainInfo) return false;
  TheMainInfo->SetMode(TActivityMode::Live);
  // Setting live mode can leave the mode idle, which is taken as failure.
  if (TheMainInfo->Mode() == TActivityMode::Idle) {
    ShowWarning(kLiveViewWarning);
    return false;
  }
  platform::MarkStartStage("live view started");
  // If the channel configuration fails to load, the setup wizard is needed; it runs after tuning,
  // except in mode 5.
  const bool wizardNeeded = !LoadChannelConfig();
  // Without channel info the start returns true but StartDone stays false, so ShutDown will not
  // save.
  if (!TheChannelInfo) return true;

  const std::string allChannels = AllChannelsFileAtStart();
  if (!allChannels.empty()) LoadChannelList(allChannels, false);
  LoadChannelList(GetDataFolder() + kFavouritesFileName, true);
  const bool mode5 = CurrentAppMode() == 5;
  if (!mode5 && Host) Host->ShowChannelPanel();
  if (Host) Host->LnbPowerOn();
  const bool fav = TheChannelInfo->UseFavourites();
  platform::MarkStartStage("stored channel tune begins");
  // Tunes the stored entry of whichever list was in use, favourites or all channels.
  TuneChannelQuiet(fav ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll(), fav);
  platform::MarkStartStage("stored channel tuned");

  // A table event left from before is dropped and made afresh, not signalled.
  PatEvent.reset();
  PatEvent = platform::TNamedEvent::Create(kParsePatEventName);
  PatEvent->Reset();

  // The desktop keeps the screen on while we hold the inhibit; the user's own screen-saver
  // and power settings are never touched.
  ScreenSaverInhibitor().Inhibit(kInhibitApplication, kInhibitReason);
  NotifyLauncher(MsgTVStatus, lsStarted, 0);

  if (wizardNeeded && !mode5) {
    if (!Host || !Host->ExecuteTVSetupWizard()) {
      ShowWarning(kWizardWarning);
      return false;
    }
  }
  TheMainInfo->Ready = true;
  StartDone = true;
  return true;
}

void ShutDown() {
  // Repeated calls do nothing until ResetAppControlState runs.
  if (ShutDownRan) return;
  ShutDownRan = true;
  if (TheMainInfo) TheMainInfo->Ready = false;
  if (Host) {
    if (Host->TeletextShown()) Host->StopTeletext();
    Host->DeleteTeletextCache();
  }
  // AC3 mode is taken from the current channel before going idle and is then saved with the main
  // config.
  if (TheMainInfo && TheChannelInfo) TheMainInfo->AC3Mode = TheChannelInfo->IsCurrentAC3Only(false);
  if (TheMainInfo) TheMainInfo->SetMode(TActivityMode::Idle);
  if (StartDone) {
    SaveMainConfig();
    SaveChannelConfig();
    SaveAllChannelsAtEnd();
    if (TheChannelInfo) SaveChannelList(GetDataFolder() + kFavouritesFileName, {}, true);
  }
  if (Host) {
    Host->FreeSnapshotList();
    Host->FreeOSD();
    if (TheMainInfo && IsDvbDeviceKind(TheMainInfo->DeviceKind)) Host->FreeEngine();
  }
  TheCountryInfo.reset();
  TheMultiLangInfo.reset();
  PatEvent.reset();
  // Releases the inhibit only if an inhibitor exists; none is created here.
  if (Inhibitor) Inhibitor->UnInhibit();
  NotifyLauncher(MsgTVStatus, lsClosing, 0);
}

bool ProgramFolderWritable() {
  const std::string path = platform::ProgramFolder() + kWriteTestFileName;
  // Only a file of our own making is tested: never through a link planted in its place.
  // Starts from one folder may test at the same moment and remove each other's file: a
  // file gone before our delete still proves the folder writable, and a file standing
  // is deleted and the open tried again (bounded, against one recreated without end).
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // Counts as success if the file was deleted or is already gone; any other unlink error means the
  // folder is not writable.
  const auto removed = [&] { return ::unlink(path.c_str()) == 0 || errno == ENOENT; };
  constexpr int kAttempts = 1000;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), kFlags, 0644);
    // An existing file is deleted and the open retried. A failure other than EEXIST, or a file
    // that cannot be deleted, means the folder is not writable.
    if (fd < 0 && (errno != EEXIST || !removed())) return false;
  }
  if (fd < 0) return false;
  ::close(fd);
  // The folder counts as writable only if the test file can also be removed.
  return removed();
}

int32_t GetDirectXMajorVersion() {
  if (!platform::Registry::KeyExists(platform::RootKey::LocalMachine, kDirectXKey)) return 0;
  const std::string version =
      platform::Registry::ReadString(platform::RootKey::LocalMachine, kDirectXKey, "Version").value_or("");
  // Characters 2 and 3 of the version text form the major version, so "4.09.00.0904" gives 9. A
  // missing key, short text or non-digits give 0, which StartUp rejects as below 9.
  if (version.size() < 4) return 0;
  const char high = version[2];
  const char low = version[3];
  if (!std::isdigit(static_cast<unsigned char>(high)) || !std::isdigit(static_cast<unsigned char>(low))) return 0;
  return (high - '0') * 10 + (low - '0');
}

std::string GetAgentStoredDir(int32_t n) {
  const auto value = platform::Registry::ReadString(platform::RootKey::CurrentUser, kScheduleAgentKey,
                                                    "StoredDir" + std::to_string(n));
  // A missing or empty value falls back to the documents folder; a stored value gets a trailing
  // slash.
  if (!value || value->empty()) return GetMyDocumentsFolder();
  return platform::IncludeTrailingSlash(*value);
}

void SetAgentLastError(std::string_view text) { StoreLastErrMessage(text); }

int32_t ReadSatellitePortCount() {
  // No stored value counts as zero ports, which AllChannelsFileAtStart maps to no list.
  return platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kSatellitePortKey, "Port").value_or(0);
}

std::string ReadSatelliteName(int32_t n) {
  // Value names are "Satellite0" plus n, so port 1 reads Satellite01; a missing value gives empty
  // text.
  return platform::Registry::ReadString(platform::RootKey::CurrentUser, kSatellitePortKey,
                                        "Satellite0" + std::to_string(n))
      .value_or("");
}
