/*
 * Starts and finds the separate teletext viewer program, and deletes the page folders the teletext
 * reader uses, through the platform layer and std::filesystem.
 */
#include "TeletextUtility.h"

#include <filesystem>
#include <string>

#include "DataFolder.h"
#include "Folders.h"
#include "Processes.h"

namespace {
constexpr const char* kViewerProgram = "Pagewright.exe";
constexpr const char* kViewerWindowClass = "TAVELOTELETEXT_VIEWER";
}  // namespace

bool RunTeletextViewer() {
  // Returns false without trying to start it when the file is absent.
  if (!platform::FileExists(platform::ResolveProgramPath(kViewerProgram))) return false;
  return platform::StartProgram(kViewerProgram);
}

platform::HWND FindTeletextViewerWindow() { return platform::FindWindow(kViewerWindowClass); }

bool IsTeletextViewerRunning() { return FindTeletextViewerWindow() != 0; }

bool DeleteFolder(std::string_view path) {
  if (path.empty()) return false;
  std::error_code error;
  // The error_code overload reports failure through error instead of throwing.
  std::filesystem::remove_all(std::filesystem::path(path), error);
  return !error;
}

bool DeleteTeletextCache(std::string_view dataFolder) {
  // An empty folder is refused before any path is built.
  if (dataFolder.empty()) return false;
  return DeleteFolder(platform::IncludeTrailingSlash(dataFolder) + "Teletext");
}

bool DeleteTeletextCache() { return DeleteTeletextCache(GetDataFolder()); }
