#pragma once
// The runtime folder holds the programs' window addresses and locks: without one of the
// user's own they reach neither each other nor their running instance. A program that
// meets a folder it refuses says on the screen why, and which folder, before it ends.
#include <string>
#include <string_view>

// What the user reads: the problem with the folder (RuntimeFolderProblem) and what to do.
std::string RuntimeFolderWarningText(std::string_view program, std::string_view problem);

// True when the runtime folder can be used. Otherwise writes why on stderr and shows it in
// an error box captioned with the program's name, made with an application of its own when
// the program has none yet; false, and the program ends.
bool RequireRuntimeFolder(std::string_view program, int& argc, char** argv);
