#pragma once
// Window states that Qt cannot change on a mapped window without hiding it: "keep above"
// (always on top) through the window manager's state message on X11. Without X11 (a
// Wayland-only session, the offscreen platform) nothing is changed and false is returned.
class QWidget;

namespace platform {

bool X11Available();
// Asks the window manager to keep the window above others, or not; raises it unless told
// not to. Before the window is mapped (also while its show event is handled) the state is
// set as its initial state.
bool SetKeepAbove(QWidget& window, bool on, bool raise = true);

}  // namespace platform
