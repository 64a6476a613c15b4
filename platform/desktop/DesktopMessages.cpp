/*
 * Turns logind's sleep signals and the Qt session manager's commit-data request into Windows-style
 * messages sent to one window. Construction subscribes to PrepareForSleep on the given bus and at
 * once takes a logind sleep "delay" lock, kept as a duplicated descriptor in sleepDelay_ (-1 when
 * none is held). A suspend sends the message first and releases the lock afterwards; a resume
 * sends its message and takes a fresh lock for the next suspend. Destruction closes any lock still
 * held.
 */
#include "DesktopMessages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QSessionManager>
#include <unistd.h>

namespace platform {

TDesktopMessages::TDesktopMessages(HWND window) : TDesktopMessages(window, QDBusConnection::systemBus()) {}

TDesktopMessages::TDesktopMessages(HWND window, const QDBusConnection& logindBus)
    : window_(window), bus_(std::make_unique<QDBusConnection>(logindBus)) {
  if (bus_->isConnected()) {
    bus_->connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                  QString::fromLatin1(kLogindManagerInterface), QStringLiteral("PrepareForSleep"), this,
                  SLOT(PrepareForSleep(bool)));
    // Taken before any signal can arrive, so the very first suspend already waits for the window's
    // handler.
    TakeSleepDelay();
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // A direct connection sends the message from within the emitting call, before the session
    // manager's request returns.
    connect(app, &QGuiApplication::commitDataRequest, this, &TDesktopMessages::CommitDataRequest,
            Qt::DirectConnection);
  }
}

TDesktopMessages::~TDesktopMessages() { ReleaseSleepDelay(); }

void TDesktopMessages::TakeSleepDelay() {
  // A lock already held is kept, so there is at most one per object; with no bus there is nothing
  // to ask.
  if (sleepDelay_ >= 0 || !bus_->isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                                     QString::fromLatin1(kLogindManagerInterface), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QCoreApplication::applicationName()
       << QStringLiteral("Saving the TV settings") << QStringLiteral("delay");
  // Blocks for at most 2000 ms; a timeout or an error gives an invalid reply, and then no lock is
  // held.
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus_->call(call, QDBus::Block, 2000);
  // The reply's descriptor object closes its own copy when it goes, so a duplicate is what keeps
  // logind's lock alive.
  if (reply.isValid() && reply.value().isValid()) sleepDelay_ = ::dup(reply.value().fileDescriptor());
}

void TDesktopMessages::ReleaseSleepDelay() {
  if (sleepDelay_ < 0) return;
  ::close(sleepDelay_);
  // -1 is what HoldsSleepDelay and TakeSleepDelay read as "none held".
  sleepDelay_ = -1;
}

void TDesktopMessages::PrepareForSleep(bool start) {
  if (start) {
    // The message goes out before the lock is dropped, so logind keeps waiting while the window
    // handles the suspend.
    SendMessage(window_, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    ReleaseSleepDelay();
  } else {
    SendMessage(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    // Re-armed for the next suspend.
    TakeSleepDelay();
  }
}

// The manager argument is not used; the window alone answers the end of the session.
void TDesktopMessages::CommitDataRequest(QSessionManager&) { SendMessage(window_, WM_QUERYENDSESSION, 0, 0); }

}  // namespace platform
