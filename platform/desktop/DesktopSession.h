#pragma once
// What a program needs from the desktop session before it makes its Qt application: a
// display to show its windows on, and a session bus it may talk to but never starts.
#include <string_view>

namespace platform {

// True when Qt will find somewhere to draw: a platform that needs no window system
// (offscreen, minimal, ...) chosen by QT_QPA_PLATFORM or "-platform", or else DISPLAY or
// WAYLAND_DISPLAY set.
bool HasGraphicalSession(int argc, char** argv);

// Without a graphical session prints one line saying so, prefixed with the program's name,
// and returns false; the program then ends with a non-zero code.
bool RequireGraphicalSession(std::string_view program, int argc, char** argv);

// True when a session bus is there: DBUS_SESSION_BUS_ADDRESS, or the user's bus socket in
// XDG_RUNTIME_DIR (then named in DBUS_SESSION_BUS_ADDRESS). Without one the address is set
// to one that names no transport, so that no connection of this process (ours or Qt's)
// starts a bus daemon through the D-Bus autolaunch.
bool PrepareSessionBus();

}  // namespace platform
