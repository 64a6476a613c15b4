#include "AbruptExit.h"

#include <atomic>
#include <cstdlib>

#include "CaptureInfo.h"

namespace abruptexit {
namespace {

std::atomic<bool> armed{false};

// Registered once the program's units are made, so it runs before the static objects made
// until then are destroyed.
void OnExit() {
  if (!armed.exchange(false)) return;
  if (TheCaptureInfo) TheCaptureInfo->StopGraph();
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void Arm() {
  static const bool registered = std::atexit(&OnExit) == 0;
  armed = registered;
}

void Disarm() { armed = false; }

}  // namespace abruptexit
