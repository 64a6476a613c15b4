#pragma once
// The desktop's side of the agent's auto-start: the Run value "CV3 Agent" names the agent's
// executable while auto-start is on, and the desktop session starts what the XDG autostart
// folder lists. The entry "$XDG_CONFIG_HOME/autostart/tavelo-scheduled.desktop" follows the
// value: present, starting the named executable, while the value exists, gone otherwise.
// The agent keeps the two in step whenever it changes the value and when it starts (the
// value may have been edited meanwhile).
#include <optional>
#include <string>
#include <string_view>

class TAutoStartEntry {
 public:
  static std::string Path();
  // The entry's text for an executable; nothing for a path the entry cannot carry (control
  // characters).
  static std::optional<std::string> Text(std::string_view executable);
  // Writes or removes the entry after the Run value. False when the entry could not be
  // brought in step (logged).
  static bool SyncWithRunValue();
};
