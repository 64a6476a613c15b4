#pragma once
// Starting programs: always by argument vector, never through a shell.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Maps a designed executable name to the file to run: a bare "X.exe" (or "X") is "X" in
// the program folder; a path keeps its folder and loses a trailing ".exe" unless a file of
// the full name exists.
std::string ResolveProgramPath(std::string_view exeName);

// Starts the program detached with the arguments (argv[0] is the program's path). True when
// the program was started (a WinExec result above 31); false when it does not exist, is not
// executable or cannot be started.
bool StartProgram(std::string_view exeName, const std::vector<std::string>& args = {});

// Opens a document or web address with the desktop's handler (ShellExecute "open"), by
// argument vector. True when the handler was started.
bool OpenWithDesktop(std::string_view target);

}  // namespace platform
