#pragma once
// The messages the panel may send the TV program's main window, and the command line
// form "--send <number> <wParam> <lParam>".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Messaging.h"

struct TPanelCommand {
  platform::UINT Message;
  const char* Name;
  const char* Parameters;  // what wParam and lParam mean
};

// In message order; 4024 first.
std::span<const TPanelCommand> PanelCommands();

struct TSendRequest {
  platform::UINT Message = 0;
  platform::WPARAM WParam = 0;
  platform::LPARAM LParam = 0;
};
// Parses the three numbers after "--send" (decimal, optionally signed; wParam and lParam
// may be left out and are then 0). nullopt when a number is malformed or out of range.
std::optional<TSendRequest> ParseSendRequest(std::span<const std::string> values);

struct TPanelOptions {
  bool Help = false;                   // --help or -h: the options are listed, nothing else is done
  bool StartTV = true;                 // false with --no-start
  bool LayPreset = true;               // false with --no-preset: a fresh installation runs the setup wizard
  std::optional<TSendRequest> Send;    // --send
  bool Valid = true;
  std::string Error;
};
TPanelOptions ParsePanelOptions(std::span<const std::string> arguments);
// What --help prints: the options and how the application mode is chosen.
std::string PanelUsage();
