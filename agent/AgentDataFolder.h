#pragma once
// The recording agent's data folder. Unlike the TV program's, it always follows the
// product key of application mode 2.
#include <string>

// HKEY_LOCAL_MACHINE key whose "InstallFolder" and "ProductName" name the agent's folder.
inline constexpr const char* kAgentProductKey = "Software\\Tavelo MultiMedia\\CV";

// The application-data folder + "/"; when kAgentProductKey exists, + "InstallFolder" + "/"
// + "ProductName" + "/", each level created when missing (a missing or empty value adds no
// level). The program folder when the system names no application-data folder. Throws
// std::runtime_error when a folder cannot be created.
std::string FindAgentDataFolder();

// The folder in force, with a trailing "/": set by the agent's start-up.
extern std::string AgentDataFolder;
