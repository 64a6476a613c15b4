#pragma once
// The Qt application object that windows and timers need, and a wait that keeps the event
// loop turning.
#include "Messaging.h"
#include "WaitScale.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <string>
#include <functional>
#include <thread>

namespace messagingtest {

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_messaging_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Pumps messages until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Scaled(ms));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The helper program built beside the test.
inline std::string PeerProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "messaging_peer").string();
}

}  // namespace messagingtest
