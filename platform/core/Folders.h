#pragma once
// Where things live on this machine: the program folder, the per-user folders,
// drive-like queries (CD-ROM, free space) that the system asks of paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Folder of the running executable, ending with "/". TAVELO_PROGRAM_DIR overrides it
// (tests run from their own folder but read the build's program folder).
std::string ProgramFolder();

// File name of the running executable as the system compares it: "Norvale.exe".
std::string ExecutableName();

// Per-user application-data folder ($XDG_DATA_HOME, default ~/.local/share), no trailing "/".
// Empty when neither the variable nor a home folder is known.
std::string AppDataFolder();

// Per-user configuration folder ($XDG_CONFIG_HOME, default ~/.config), no trailing "/".
std::string ConfigFolder();

// The user's documents folder: the variable XDG_DOCUMENTS_DIR, else that entry of
// user-dirs.dirs, else the home folder.
// No trailing "/"; empty when nothing is known.
std::string DocumentsFolder();

// The user's home folder, the stand-in for a designed "C:\" fallback. Ends with "/".
std::string FallbackRoot();

// Per-user runtime folder for sockets and lock files: $XDG_RUNTIME_DIR/tavelo, else
// /tmp/tavelo-<uid>; created with mode 0700 and its owner checked. Ends with "/".
// Empty when the folder cannot be made safe.
std::string RuntimeFolder();
// Why RuntimeFolder() is empty, in a sentence for the user that names the folder; empty
// when the folder can be used.
std::string RuntimeFolderProblem();

// True when the path lies on an iso9660 or udf file system (a "CD-ROM drive").
bool IsCdRomPath(std::string_view path);

// Free bytes for the user on the file system of the nearest existing folder of path;
// -1 only when that cannot be found.
int64_t DiskFreeBytes(std::string_view path);

bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

// Creates the folder and every missing parent.
bool ForceDirectories(std::string_view path);

// The mode a file made now gets: read and write for all, less what the user's umask
// withholds (0644 under umask 022, 0600 under 077).
mode_t NewFileMode();

// Writes bytes to a temporary file beside path, flushes it to the disk, then renames it
// over path, so a failed or interrupted save leaves the old file whole. The file gets
// NewFileMode(). Temporaries that an ended program left of the same file are removed first.
bool WriteFileAtomically(std::string_view path, std::string_view bytes);
// The same rename over path for files that are soon written again (pages shown while they
// arrive): readers never see a half-written file, but nothing waits for the disk and the
// folder is not searched for temporaries (the writer clears them once, with
// RemoveStaleTemporaries, before it starts).
bool ReplaceFile(std::string_view path, std::string_view bytes);

// Removes the temporaries that saves of ended programs left in the folder.
void RemoveStaleTemporaries(std::string_view folder);

// Gives a file a new name as MoveFile does: never over an existing file or folder (false,
// errno EEXIST); to another file system by copying it and removing the original. False with
// errno set when the file stays where it was (a missing folder, no right to write there).
bool MoveFile(std::string_view from, std::string_view to);

// Moves the file at path to name, or to name + "." + n for the first free n from 2 when
// that name is taken, never over another file. The new name; empty when the file stays
// where it was.
std::string KeepAside(std::string_view path, std::string_view name);

// Keeps a file that is no longer used beside it: KeepAside(path, path + ".damaged").
std::string KeepDamagedFile(std::string_view path);

// Reads a whole file. False when it cannot be opened or read (a folder, an I/O error).
bool ReadWholeFile(std::string_view path, std::string& bytes);
// Reads a file that the programs keep or hand over: only a regular file (a FIFO or a
// device in its place, also behind a symbolic link, is neither waited for nor read) of at
// most maxBytes. False otherwise.
bool ReadSmallRegularFile(std::string_view path, std::string& bytes, size_t maxBytes);

// Appends text in one write to a log file, creating it (mode 0600) when missing. A symbolic
// link in the file's place is never followed. False when the text could not be written.
bool AppendToLog(std::string_view path, std::string_view text);

// Adds "/" unless the text already ends with one.
std::string IncludeTrailingSlash(std::string_view path);

}  // namespace platform
