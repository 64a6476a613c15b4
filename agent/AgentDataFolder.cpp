#include "AgentDataFolder.h"

#include "Folders.h"
#include "Registry.h"

#include <stdexcept>

using platform::Registry;
using platform::RootKey;

std::string AgentDataFolder;

namespace {

void AddLevel(std::string& folder, const std::string& name) {
  if (name.empty()) return;
  folder += name + "/";
  if (!platform::DirectoryExists(folder) && !platform::ForceDirectories(folder))
    throw std::runtime_error("Cannot create folder " + folder);
}

}  // namespace

std::string FindAgentDataFolder() {
  const std::string appData = platform::AppDataFolder();
  if (appData.empty()) return platform::ProgramFolder();
  std::string folder = platform::IncludeTrailingSlash(appData);
  if (Registry::KeyExists(RootKey::LocalMachine, kAgentProductKey)) {
    AddLevel(folder, Registry::ReadString(RootKey::LocalMachine, kAgentProductKey, "InstallFolder").value_or(""));
    AddLevel(folder, Registry::ReadString(RootKey::LocalMachine, kAgentProductKey, "ProductName").value_or(""));
  }
  return folder;
}
