#pragma once
// The TV program's life: the first start-up stage (inside the main window's creation), the
// second (on the window's own message 5025) and the shut-down sequence; the write test of
// the program folder, the DirectX check and the scheduler's registry values.
//
// Everything the stages reach beyond the engine's state objects (the engine and OSD
// objects with the main window as their owner, the channel panel, the setup wizard, the
// teletext view) goes through IAppControlHost, which the main window supplies and tests
// fake.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ScreenSaverInhibitor.h"

namespace platform {
class TNamedEvent;
}

inline constexpr const char* kWriteTestFileName = "ThisIsATestFile";
inline constexpr const char* kAdministratorText =
    "This application need to be run with an administrator privilige user....";
inline constexpr const char* kDirectXKey = "\\Software\\Microsoft\\DirectX";
inline constexpr const char* kParsePatEventName = "DVBS_PARSE_PAT_EVENT";
inline constexpr const char* kSatellitePortKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";
inline constexpr int32_t kDeviceWarning = 1000;
inline constexpr int32_t kLiveViewWarning = 1001;
inline constexpr int32_t kWizardWarning = 1030;

class IAppControlHost {
 public:
  virtual ~IAppControlHost() = default;
  // Makes the engine with the main window as owner and sets its notifications; false when
  // it cannot be made.
  virtual bool CreateEngine() = 0;
  virtual bool EngineDeviceReady() = 0;
  virtual void FreeEngine() = 0;
  // Makes the OSD with the main window as owner and sets its show and hide notifications.
  virtual void CreateOSD() = 0;
  virtual void FreeOSD() = 0;
  virtual void FreeSnapshotList() = 0;
  virtual void ShowChannelPanel() = 0;
  virtual void LnbPowerOn() = 0;
  // The channel panel's satellite choice and imported file; false when there is no panel.
  virtual bool GetChannelPanelChoice(std::string& selectedSatellite, std::string& importedFileName) = 0;
  // The setup wizard as a first run; true when the user finished it.
  virtual bool ExecuteTVSetupWizard() = 0;
  // The main window's teletext view, its output and its page folder.
  virtual bool TeletextShown() = 0;
  virtual void StopTeletext() = 0;
  virtual void DeleteTeletextCache() = 0;
};

// The host of the running program (the main window); nullptr when none.
void SetAppControlHost(IAppControlHost* host);
IAppControlHost* AppControlHost();

// The screen-saver inhibit in force (the desktop's by default); tests put in a fake.
void SetScreenSaverInhibitor(std::unique_ptr<platform::IScreenSaverInhibitor> inhibitor);
platform::IScreenSaverInhibitor& ScreenSaverInhibitor();

// The unit's initialisation: takes the program-folder write flag.
void InitializeAppControlUnit();
bool ProgramFolderWriteFlag();

// The first stage; false makes the main window tell the launcher and end the program.
bool StartUp();
// The second stage; false likewise.
bool AfterStart();
// The end sequence. It runs once: later calls in the same process do nothing, so a
// log-off followed by the window's close saves and frees once.
void ShutDown();
// True from the moment the end sequence starts.
bool ShutDownDone();
// True once AfterStart reached its end: only then does ShutDown write the settings files
// and channel lists (a failed start leaves the user's files as they were).
bool StartCompleted();
// For tests: forget that the stages and the shut-down ran.
void ResetAppControlState();

// Opens (creating) and deletes "ThisIsATestFile" in the program folder.
bool ProgramFolderWritable();
// Characters 3 and 4 of HKEY_LOCAL_MACHINE DirectX "Version" as a number ("4.09.00.0904"
// gives 9); 0 without the key or a number there.
int32_t GetDirectXMajorVersion();
// "StoredDir" + n with "/" added; the documents folder when it is empty or missing.
std::string GetAgentStoredDir(int32_t n);
void SetAgentLastError(std::string_view text);

// The channel panel's registry: "Port" (0 when missing) and "Satellite0" + n.
int32_t ReadSatellitePortCount();
std::string ReadSatelliteName(int32_t n);

// The table event the parser filter signals, made by the second stage.
std::shared_ptr<platform::TNamedEvent> ParsePatEvent();
