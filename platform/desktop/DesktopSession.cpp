/*
 * Decides from argv and the environment alone, before any Qt object exists, whether Qt will find
 * somewhere to draw, and settles the session bus address. HasGraphicalSession splits the chosen
 * platform list at ';' and accepts the first plugin that needs no window system; otherwise it
 * falls back to DISPLAY or WAYLAND_DISPLAY. PrepareSessionBus keeps an address already set,
 * otherwise names the runtime folder's bus socket or an address with no transport. It writes that
 * address into the environment, so every later connection in the process sees it.
 */
#include "DesktopSession.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// A bus address without a known transport: a connection attempt fails at once.
constexpr const char* kNoBusAddress = "disabled:";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset.
  return value && *value;
}

// The platform plugin chosen by "-platform name" or QT_QPA_PLATFORM; empty when none is.
std::string ChosenPlatform(int argc, char** argv) {
  // The command line comes before QT_QPA_PLATFORM; i + 1 < argc keeps a trailing "-platform" with
  // no name from being read past argv's end.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform") return argv[i + 1];
  const char* env = std::getenv("QT_QPA_PLATFORM");
  return env ? env : "";
}

bool NeedsWindowSystem(std::string_view plugin) {
  // Empty means Qt's default plugin, which needs a display.
  return plugin.empty() || plugin == "xcb" || plugin.starts_with("wayland");
}

}  // namespace

bool HasGraphicalSession(int argc, char** argv) {
  // "xcb;offscreen" names fallbacks: one that needs no window system is enough.
  const std::string chosen = ChosenPlatform(argc, argv);
  size_t start = 0;
  // With <= the segment after the last ';' is visited too: for "xcb;offscreen", "xcb" (0..3) needs
  // a display, start becomes 4, and "offscreen" returns true. An empty choice gives one empty
  // plugin, which is skipped, and then start = 1 ends the loop.
  while (start <= chosen.size()) {
    const size_t end = std::min(chosen.find(';', start), chosen.size());
    std::string_view plugin(chosen.data() + start, end - start);
    // Without a ':', find gives npos and substr keeps the whole name.
    plugin = plugin.substr(0, plugin.find(':'));  // "vnc:size=..." carries options
    if (!plugin.empty() && !NeedsWindowSystem(plugin)) return true;
    start = end + 1;
  }
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool RequireGraphicalSession(std::string_view program, int argc, char** argv) {
  if (HasGraphicalSession(argc, argv)) return true;
  std::fprintf(stderr, "%.*s: needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)\n",
               static_cast<int>(program.size()), program.data());
  return false;
}

bool PrepareSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An address already set is used as it stands; kNoBusAddress itself answers false, so a second
  // call gives the same answer as the first.
  if (address && *address) return std::string_view(address) != kNoBusAddress;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // Only a socket counts; any other file named "bus" is passed over.
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
      return true;
    }
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
  return false;
}

}  // namespace platform
