#include "AgentDataFolder.h"

#include "Folders.h"

#include <QtGlobal>
#include <cerrno>

std::string AgentDataFolder;

namespace {

constexpr const char* kEarlierAgentFiles[] = {"TAgent.cfg", "slog.txt"};
constexpr int kMaxEarlierNumber = 99;

// Moves the file beside target's name as target + ".earlier" (numbered from 2 when taken);
// the new name, empty when it stays where it was.
std::string KeepBeside(const std::string& file, const std::string& target) {
  const std::string base = target + ".earlier";
  for (int n = 1; n <= kMaxEarlierNumber; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    if (platform::MoveFile(file, name)) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

std::vector<std::string> TakeOverEarlierAgentFiles(const std::string& folder) {
  std::vector<std::string> notes;
  const std::string appData = platform::AppDataFolder();
  if (appData.empty()) return notes;
  const std::string earlierFolder = platform::IncludeTrailingSlash(appData);
  if (earlierFolder == folder) return notes;
  for (const char* name : kEarlierAgentFiles) {
    const std::string earlier = earlierFolder + name;
    if (!platform::FileExists(earlier)) continue;
    const std::string target = folder + name;
    if (platform::MoveFile(earlier, target)) {
      qInfo("%s of an earlier start taken over into %s", earlier.c_str(), folder.c_str());
      continue;
    }
    if (errno != EEXIST) {
      notes.push_back(earlier + " of an earlier start could not be moved to " + target + "; it stays where it is.");
      continue;
    }
    const std::string kept = KeepBeside(earlier, target);
    notes.push_back(kept.empty() ? earlier + " of an earlier start stays where it is beside " + target + "."
                                 : earlier + " of an earlier start is kept as " + kept + " beside " + target + ".");
  }
  return notes;
}
