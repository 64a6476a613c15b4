/*
 * Keeps in-process auto-reset events in one mutex-guarded table that maps each name to a weak
 * pointer, so the table never keeps an event alive. Create and Open look names up under that lock.
 * Each event's flag is guarded by its own mutex, and a successful Wait clears it, so one Set
 * releases at most one waiter.
 */
#include "Messaging.h"

#include <chrono>
#include <map>

namespace platform {
namespace {

struct TEventTable {
  std::mutex Mutex;
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::weak_ptr<TNamedEvent>, std::less<>> Events;
};

TEventTable& Table() {
  static TEventTable table;
  return table;
}

}  // namespace

std::shared_ptr<TNamedEvent> TNamedEvent::Create(std::string_view name) {
  TEventTable& table = Table();
  const std::lock_guard lock(table.Mutex);
  auto it = table.Events.find(name);
  if (it != table.Events.end())
    if (auto existing = it->second.lock()) return existing;
  auto event = std::make_shared<TNamedEvent>(TPrivate{});
  // An empty name gives an event that Open never finds, and a new event overwrites an expired
  // entry of the same name.
  if (!name.empty()) table.Events[std::string(name)] = event;
  return event;
}

std::shared_ptr<TNamedEvent> TNamedEvent::Open(std::string_view name) {
  TEventTable& table = Table();
  const std::lock_guard lock(table.Mutex);
  auto it = table.Events.find(name);
  return it == table.Events.end() ? nullptr : it->second.lock();
}

void TNamedEvent::Set() {
  {
    const std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  signal_.notify_one();
}

void TNamedEvent::Reset() {
  const std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool TNamedEvent::Wait(uint32_t ms) {
  std::unique_lock lock(mutex_);
  if (ms == kInfinite) {
    signal_.wait(lock, [this] { return signalled_; });
  } else if (!signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; })) {
    return false;
  }
  signalled_ = false;
  return true;
}

}  // namespace platform
