#pragma once
// The arguments of the X server (Xvfb) a test starts for itself.
#include <string>
#include <vector>

namespace testsupport {

// The server picks a free display itself and writes its number to the descriptor, so tests
// starting at the same time never race for one. It never resets: by default an X server
// resets when its last client leaves, which drops a program whose connection is still
// waiting to be set up then ("could not connect to display", seen while a test polled the
// screen with short-lived tools as a program started), and restores the keyboard mapping a
// test gave it before the programs started.
inline std::vector<std::string> XvfbArguments(const std::string& displayFd) {
  return {"-displayfd", displayFd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
}

}  // namespace testsupport
