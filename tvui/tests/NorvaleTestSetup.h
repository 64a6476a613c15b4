#pragma once
// What the end-to-end and on-screen tests of Norvale set up alike: the channels of the
// virtual 19.2E satellite, the dish and channel list they are stored with, and an X server
// of the test's own.
#include <QProcess>
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelInfo.h"

namespace tvuitest {

// The first TV service of the virtual 19.2E satellite.
TChannelRecord AlphaOne();
// The second TV service of the same transponder.
TChannelRecord AlphaTwo();

// One satellite on DiSEqC port 1 with a universal LNB, its channel list with these channels
// in the data folder and the channel settings that select the first of them. False when a
// setting or file could not be written.
bool SeedVirtualDish(const std::string& dataFolder, const std::vector<TChannelRecord>& channels);

// Runs xdotool on an X display and gives what it printed.
std::string RunXdotool(const std::string& display, const QStringList& args);

// The visible windows of Norvale on an X display (decimal X ids).
std::vector<std::string> VisibleNorvaleWindows(const std::string& display);

// The TV window on an X display: the largest visible window of Norvale (its channel panel
// is a window of the program too). Empty when there is none.
std::string TVWindowOnScreen(const std::string& display);

// Asks the window to close as its system menu's Close does (WM_DELETE_WINDOW); the X
// server of the display has no window manager that would offer one. False when the
// display cannot be reached.
bool CloseAsTheSystemMenu(const std::string& display, uint32_t window);
// Puts the key symbol on a free key code of the display's keyboard, unless a key has it
// already. xdotool types a symbol the keyboard lacks by remapping a key code for a moment,
// and a busy program can read the key after the mapping is gone.
bool GiveTheKeyboardSymbol(const std::string& display, uint32_t keysym);
// Whether a key of the display's keyboard has the symbol.
bool KeyboardHasSymbol(const std::string& display, uint32_t keysym);

// The X ids of the windows a window manager manages, from the bottom of the stack to the
// top; none without a window manager.
std::vector<uint32_t> StackingOrder(const std::string& display);

// A window manager (openbox) on a test's X server, for what only one gives: the keep-above
// state and the stacking of windows and their dialogs.
class TWindowManager {
 public:
  TWindowManager() = default;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;
  ~TWindowManager() { Stop(); }

  // Starts it on the display and waits until it manages the screen; what went wrong, or
  // nothing.
  std::string Start(const std::string& display);
  void Stop();

 private:
  QProcess process_;
};

// An Xvfb server for one test. The server picks a free display itself and writes its number,
// so tests running at the same time never race for one.
class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  ~TXvfb() { Stop(); }

  // Starts the server (1280 x 1024, 24 bits) and waits for its display; false on failure.
  bool Start();
  void Stop();
  // ":N" once started.
  const std::string& Display() const { return display_; }

 private:
  QProcess process_;
  std::string display_;
};

}  // namespace tvuitest
