#pragma once
// The recording agent's data folder. Unlike the TV program's, it always follows the
// product key of application mode 2 (FindAgentDataFolder, shared with the TV program, which
// exchanges the job files with the agent there).
#include <string>
#include <vector>

#include "DataFolder.h"

// The folder in force, with a trailing "/": set by the agent's start-up.
extern std::string AgentDataFolder;

// An agent started before the launcher panel had laid the product key down kept its list
// and log ("TAgent.cfg", "slog.txt") in the application-data folder itself. Each such file
// moves into folder when folder has none; when folder has one too, neither is overwritten:
// the earlier file moves beside it as name + ".earlier" (".earlier.2" and on when taken),
// or stays where it is when it cannot be moved. Gives one text for each file that did not
// simply move, for the user.
std::vector<std::string> TakeOverEarlierAgentFiles(const std::string& folder);
