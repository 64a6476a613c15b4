#pragma once
// Watches a set of poll descriptors on the Qt event loop and calls back whenever one of
// them is ready, so a library that announces its events through descriptors (the sound
// card's control device) is served without a thread of its own. Made and used on the
// thread of the event loop; it watches nothing when there is no application object.
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

struct TPolledDescriptor {
  int Fd = -1;
  bool Read = true;  // else write
};

class TPollWatcher {
 public:
  TPollWatcher(const std::vector<TPolledDescriptor>& descriptors, std::function<void()> onReady);
  ~TPollWatcher();
  TPollWatcher(const TPollWatcher&) = delete;
  TPollWatcher& operator=(const TPollWatcher&) = delete;

  // True when at least one descriptor is watched.
  bool Active() const { return !notifiers_.empty(); }

 private:
  std::function<void()> onReady_;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

}  // namespace platform
