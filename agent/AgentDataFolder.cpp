/*
 * Moves the agent's list and log from the bare application-data folder into the agent's data
 * folder. Each file is moved, kept aside beside an existing one, or left in place. Only the last
 * two cases produce a note for the user.
 */
#include "AgentDataFolder.h"

#include "Folders.h"

#include <QtGlobal>
#include <cerrno>

std::string AgentDataFolder;

namespace {

constexpr const char* kEarlierAgentFiles[] = {"TAgent.cfg", "slog.txt"};

}  // namespace

std::vector<std::string> TakeOverEarlierAgentFiles(const std::string& folder) {
  std::vector<std::string> notes;
  const std::string appData = platform::AppDataFolder();
  // With no application-data folder, or when it is the target itself, there is nothing to move.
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
    // The failure reason is read from errno. Any reason other than an existing target leaves the
    // file in place with a note.
    if (errno != EEXIST) {
      notes.push_back(earlier + " of an earlier start could not be moved to " + target + "; it stays where it is.");
      continue;
    }
    // An empty name from KeepAside means the earlier file could not be moved aside and stays where
    // it was.
    const std::string kept = platform::KeepAside(earlier, target + ".earlier");
    notes.push_back(kept.empty() ? earlier + " of an earlier start stays where it is beside " + target + "."
                                 : earlier + " of an earlier start is kept as " + kept + " beside " + target + ".");
  }
  return notes;
}
