#pragma once
// One callback slot of the parser: set from any thread, invoked on the feeding thread.
// Stop waits for a call in progress, so the callback is never entered after Stop returns.
// The lock is recursive: a callback may call back into its own slot.
#include <atomic>
#include <mutex>
#include <utility>

template <typename Fn>
class TCallbackSlot {
 public:
  void Set(Fn fn) {
    const std::lock_guard guard(lock_);
    fn_ = std::move(fn);
  }
  // False when no callback is set.
  bool Start() {
    const std::lock_guard guard(lock_);
    if (!fn_) return false;
    running_ = true;
    return true;
  }
  void Stop() {
    const std::lock_guard guard(lock_);
    running_ = false;
  }
  // A cheap look without the lock; Invoke decides under it.
  bool Running() const { return running_.load(std::memory_order_relaxed); }

  template <typename... Args>
  void Invoke(Args&&... args) {
    const std::lock_guard guard(lock_);
    if (running_ && fn_) fn_(std::forward<Args>(args)...);
  }

 private:
  std::recursive_mutex lock_;
  Fn fn_;
  std::atomic<bool> running_{false};
};
