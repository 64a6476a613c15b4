/*
 * Works out data folders from registry values and the system's application-data folder. The
 * application mode, either held for the session by HoldSessionAppMode or read from the registry,
 * chooses a product key, and GetDataFolder reads that key's install folder and product name. The
 * agent's folder always uses the mode-2 key instead, with kInstalledProducts filling in missing
 * values. Two mutexes keep this apart: one guards the held mode, and the other serialises registry
 * reads of the current mode.
 */
#include "DataFolder.h"

#include "Folders.h"
#include "Registry.h"

#include <QFileDialog>
#include <QWidget>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>
#include <sys/stat.h>

using platform::Registry;
using platform::RootKey;

namespace {
// A function-local static, so the mutex exists before its first use from any thread.
std::mutex& AppModeRegistryLock() {
  static std::mutex lock;
  return lock;
}

std::mutex HeldAppModeLock;
std::optional<int32_t> HeldAppMode;
}  // namespace

void HoldSessionAppMode(std::optional<int32_t> appMode) {
  const std::lock_guard guard(HeldAppModeLock);
  HeldAppMode = appMode;
}

int32_t SessionAppMode() {
  {
    const std::lock_guard guard(HeldAppModeLock);
    if (HeldAppMode) return *HeldAppMode;
  }
  return ReadCurrentAppMode();
}

int32_t ReadCurrentAppMode() {
  const std::lock_guard guard(AppModeRegistryLock());
  const auto value = Registry::ReadInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode");
  if (!value) return 5;
  // Only the low byte counts: a stored 0x102 gives 2, and -1 gives 255, which maps to the "CVC"
  // key.
  return static_cast<int32_t>(static_cast<uint32_t>(*value) & 0xFFu);
}

std::string ProductKeyOfAppMode(int32_t appMode) {
  const char* product = appMode == 1 ? "CV1.1" : appMode == 2 ? "CV" : "CVC";
  return std::string("\\Software\\Tavelo Multimedia\\") + product;
}

std::string GetDataFolder() {
  const std::string programFolder = platform::ProgramFolder();
  const std::string appData = platform::AppDataFolder();
  if (appData.empty()) return programFolder;

  const std::string key = ProductKeyOfAppMode(SessionAppMode());
  std::string installFolder;
  std::string productName;
  if (Registry::KeyExists(RootKey::LocalMachine, key)) {
    installFolder = Registry::ReadString(RootKey::LocalMachine, key, "InstallFolder").value_or("");
    productName = Registry::ReadString(RootKey::LocalMachine, key, "ProductName").value_or("");
    // When the key is present, both values are required; an empty install folder or product name
    // sends the data to the program folder.
    if (installFolder.empty() || productName.empty()) return programFolder;
  }
  std::string folder = platform::IncludeTrailingSlash(appData);
  if (!installFolder.empty()) folder += installFolder + "/" + productName + "/";
  if (platform::DirectoryExists(folder) || platform::ForceDirectories(folder)) return folder;
  return programFolder;
}

namespace {

constexpr int32_t kAgentAppMode = 2;

// A mode not in the table falls back to the last entry, mode 3.
const TInstalledProduct& InstalledProductOfAppMode(int32_t appMode) {
  for (const TInstalledProduct& product : kInstalledProducts)
    if (product.AppMode == appMode) return product;
  return kInstalledProducts[std::size(kInstalledProducts) - 1];
}

// The agent's folder below the application-data folder, one entry per level.
std::vector<std::string> AgentFolderLevels() {
  const std::string key = ProductKeyOfAppMode(kAgentAppMode);
  const TInstalledProduct& installed = InstalledProductOfAppMode(kAgentAppMode);
  std::vector<std::string> levels;
  for (const auto& [value, fallback] : {std::pair{"InstallFolder", installed.InstallFolder},
                                        std::pair{"ProductName", installed.ProductName}}) {
    // value_or applies only when a value is absent; a value that is present but empty is kept here
    // and then skipped below.
    const std::string name = Registry::ReadString(RootKey::LocalMachine, key, value).value_or(fallback);
    if (!name.empty()) levels.push_back(name);
  }
  return levels;
}

// The application-data folder and the levels, each made when missing when create is set.
std::string AgentFolder(bool create) {
  const std::string appData = platform::AppDataFolder();
  if (appData.empty()) return platform::ProgramFolder();
  std::string folder = platform::IncludeTrailingSlash(appData);
  for (const std::string& level : AgentFolderLevels()) {
    folder += level + "/";
    if (create && !platform::DirectoryExists(folder) && !platform::ForceDirectories(folder))
      throw std::runtime_error("Cannot create folder " + folder);
  }
  return folder;
}

}  // namespace

std::string AgentDataFolderPath() { return AgentFolder(false); }

std::string FindAgentDataFolder() { return AgentFolder(true); }

bool EnsureFolder(std::string_view path) {
  if (platform::IsCdRomPath(path)) return false;
  if (platform::DirectoryExists(path)) return true;
  std::string folder(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // mkdir makes one level only. Trailing slashes are stripped first, keeping a lone "/". A failed
  // mkdir still counts as success when the folder exists by then.
  return ::mkdir(folder.c_str(), 0755) == 0 || platform::DirectoryExists(folder);
}

std::string AddFolderSlash(std::string_view folder) {
  if (folder.empty()) return {};
  return platform::IncludeTrailingSlash(folder);
}

std::string BrowseForFolder(QWidget* owner) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return {};
  // Converted with the local 8-bit encoding before the slash is added.
  return AddFolderSlash(chosen.toLocal8Bit().toStdString());
}

std::string GetMyDocumentsFolder() {
  const std::string documents = platform::DocumentsFolder();
  if (documents.empty()) return platform::FallbackRoot();
  return platform::IncludeTrailingSlash(documents);
}
