/*
 * Creates one Qt socket notifier per valid descriptor, and each notifier's activation calls
 * onReady_. Notifiers are created only on the application's thread; otherwise none exist and
 * Active() reports false.
 */
#include "PollWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

namespace platform {

TPollWatcher::TPollWatcher(const std::vector<TPolledDescriptor>& descriptors, std::function<void()> onReady)
    : onReady_(std::move(onReady)) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  for (const TPolledDescriptor& d : descriptors) {
    if (d.Fd < 0) continue;
    auto notifier = std::make_unique<QSocketNotifier>(d.Fd, d.Read ? QSocketNotifier::Read : QSocketNotifier::Write);
    // The lambda captures this; the notifiers belong to the watcher and are destroyed with it.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
      try {
        if (onReady_) onReady_();
      } catch (...) {
        // Exceptions stop at the event loop.
      }
    });
    notifiers_.push_back(std::move(notifier));
  }
}

TPollWatcher::~TPollWatcher() {
  // Each notifier is disabled first so that no activation reaches the callback while the watcher
  // is torn down.
  for (auto& n : notifiers_) n->setEnabled(false);
}

}  // namespace platform
