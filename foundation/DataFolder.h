#pragma once
// The TV program's data folder and the small folder routines both programs use.
// Folder results end with "/".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

inline constexpr const char* kSettingKey = "\\Software\\Tavelo Multimedia\\Setting";

// The application mode as stored: the low byte of the integer "CurrentAppMode" under
// HKEY_CURRENT_USER kSettingKey, read afresh at every call; 5 when the key or an integer
// value is missing.
int32_t ReadCurrentAppMode();

// HKEY_LOCAL_MACHINE product key of an application mode: "...\CV1.1" for 1, "...\CV" for 2,
// "...\CVC" for every other value.
std::string ProductKeyOfAppMode(int32_t appMode);

// The product of each kind of application mode (1, 2, and 3 for the centre modes): its
// install folder and product name under its product key (ProductKeyOfAppMode), which make
// the data folder of those modes a folder of its own below the application-data folder.
// The launcher panel lays these values down where they are missing.
struct TInstalledProduct {
  int32_t AppMode;
  const char* InstallFolder;
  const char* ProductName;
};
inline constexpr TInstalledProduct kInstalledProducts[] = {
    {1, "Tavelo Classic", "Norvale Classic"},
    {2, "Tavelo", "Norvale"},
    {3, "Tavelo Centre", "Norvale Centre"},
};

// The application-data folder + install folder + product name of the product key of
// SessionAppMode, created when missing; the program folder when a value is missing or
// empty or the folder cannot be made; the application-data folder itself when the key
// does not exist.
std::string GetDataFolder();

// The TV program keeps the mode it started in for its data folder through the whole
// session: a mode written to the registry while it runs holds from its next start, and the
// lists it saves at its close go back to the folder they were read from. From this call on
// SessionAppMode gives the mode held here; std::nullopt gives ReadCurrentAppMode back.
void HoldSessionAppMode(std::optional<int32_t> appMode);
// The mode held by HoldSessionAppMode, else ReadCurrentAppMode.
int32_t SessionAppMode();

// The recording agent's data folder, whatever the application mode: the application-data
// folder + "InstallFolder" + "/" + "ProductName" + "/" of the mode-2 product key. A value
// that is missing (the key included) stands for the one the launcher panel lays down
// (kInstalledProducts), so the folder is the same before and after the panel's first run;
// an empty value adds no level. The program folder when the system names no
// application-data folder. The job files between the agent and the TV program ("Relay.rec",
// "IEPG.rec") lie here in every application mode.
std::string AgentDataFolderPath();
// AgentDataFolderPath with every missing level created; throws std::runtime_error when a
// folder cannot be made.
std::string FindAgentDataFolder();

// False on a CD-ROM; otherwise true when the folder exists or could be created (one level).
bool EnsureFolder(std::string_view path);

// The folder picker; the chosen folder with "/" added (a root keeps its own), or "" when
// cancelled.
std::string BrowseForFolder(QWidget* owner);
// Adds the trailing "/" the way BrowseForFolder does; a root ("/") keeps its own.
std::string AddFolderSlash(std::string_view folder);

// The user's documents folder with "/" added; the fallback root when unknown.
std::string GetMyDocumentsFolder();

inline int32_t NonNegative(int32_t value) { return value < 0 ? 0 : value; }
