#pragma once
// Window states that Qt cannot change on a mapped window without hiding it: "keep above"
// (always on top) through the window manager's state message on X11; and what Qt does not
// tell: which windows another program has on the screen. Without X11 (a Wayland-only
// session, the offscreen platform) nothing is changed and false is returned.
#include <cstdint>
#include <vector>

class QWidget;

namespace platform {

bool X11Available();
// Asks the window manager to keep the window above others, or not; raises it unless told
// not to. Before the window is mapped (also while its show event is handled) the state is
// set as its initial state.
bool SetKeepAbove(QWidget& window, bool on, bool raise = true);
// The main windows (those transient for no other) of another program that the window
// manager has taken in, as X window ids in no set order; empty without X11.
std::vector<uint32_t> ManagedMainWindows(uint32_t processId);

}  // namespace platform
