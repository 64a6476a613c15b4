#pragma once
// The sibling teletext viewer program and the page folders the parser filter leaves.
#include <string_view>

#include "Messaging.h"

// Starts "Pagewright.exe" from the program folder when it is there; true when it started.
bool RunTeletextViewer();
// The viewer's top-level window (class "TAVELOTELETEXT_VIEWER"), 0 when it does not run.
platform::HWND FindTeletextViewerWindow();
bool IsTeletextViewerRunning();

// Deletes the folder and everything in it, silently. A symbolic link is removed itself,
// never what it points to. False when something could not be deleted.
bool DeleteFolder(std::string_view path);
// Deletes the "Teletext" folder of the data folder (of the given one, for tests) with every
// service's pages; nothing outside it.
bool DeleteTeletextCache();
bool DeleteTeletextCache(std::string_view dataFolder);
