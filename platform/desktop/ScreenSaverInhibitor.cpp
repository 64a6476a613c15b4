/*
 * Holds off the screen saver through org.freedesktop.ScreenSaver's Inhibit and UnInhibit on one
 * D-Bus connection. The cookie from Inhibit is kept in cookie_: while it is there, a further
 * Inhibit sends nothing, and UnInhibit hands that cookie back once. The factory first calls
 * PrepareSessionBus. Without a bus it prints a notice once per process and returns an inhibitor
 * that refuses every request, so no session-bus connection is ever made.
 */
#include "ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>
#include <cstdio>
#include <utility>

#include "DesktopSession.h"

namespace platform {

namespace {
// The desktop answers at once; a bus that does not should not hold up the TV.
constexpr int kCallTimeoutMs = 2000;

// Every call targets the same service, path and interface; only the method name differs.
QDBusMessage ScreenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService), QString::fromLatin1(kScreenSaverPath),
                                        QString::fromLatin1(kScreenSaverInterface), QString::fromLatin1(method));
}
}  // namespace

TDBusScreenSaverInhibitor::TDBusScreenSaverInhibitor()
    : connection_(std::make_unique<QDBusConnection>(QDBusConnection::sessionBus())) {}

TDBusScreenSaverInhibitor::TDBusScreenSaverInhibitor(const QDBusConnection& connection)
    : connection_(std::make_unique<QDBusConnection>(connection)) {}

TDBusScreenSaverInhibitor::~TDBusScreenSaverInhibitor() { UnInhibit(); }

bool TDBusScreenSaverInhibitor::Inhibit(std::string_view application, std::string_view reason) {
  // A held cookie answers true without a second request, so the desktop holds at most one request
  // from this object.
  if (cookie_) return true;
  if (!connection_->isConnected()) return false;
  QDBusMessage call = ScreenSaverCall("Inhibit");
  call << QString::fromUtf8(application.data(), static_cast<qsizetype>(application.size()))
       << QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  // Blocks for at most kCallTimeoutMs; a timeout or an error reply is invalid, so false is
  // returned and no cookie is stored.
  const QDBusReply<uint32_t> reply = connection_->call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) return false;
  cookie_ = reply.value();
  return true;
}

void TDBusScreenSaverInhibitor::UnInhibit() {
  if (!cookie_) return;
  const uint32_t cookie = *cookie_;
  // Cleared before the call: whatever the bus does, the object stops reporting Inhibited and never
  // sends the same cookie twice.
  cookie_.reset();
  if (!connection_->isConnected()) return;
  QDBusMessage call = ScreenSaverCall("UnInhibit");
  call << cookie;
  // The reply is not looked at; a refused release leaves nothing more to do here.
  connection_->call(call, QDBus::Block, kCallTimeoutMs);
}

namespace {
// Without a session bus there is nobody to ask: the screen saver keeps its own settings.
class TNoBusScreenSaverInhibitor : public IScreenSaverInhibitor {
 public:
  bool Inhibit(std::string_view, std::string_view) override { return false; }
  void UnInhibit() override {}
  bool Inhibited() const override { return false; }
};
}  // namespace

std::unique_ptr<IScreenSaverInhibitor> CreateScreenSaverInhibitor() {
  if (!PrepareSessionBus()) {
    // Static across all calls in the process; exchange returns the old value and sets true, so
    // only the first call prints.
    static bool told = false;
    if (!std::exchange(told, true))
      std::fprintf(stderr, "screen saver: no session bus, the screen saver is not held off\n");
    return std::make_unique<TNoBusScreenSaverInhibitor>();
  }
  // Its default constructor takes the session bus, whose address PrepareSessionBus has just
  // settled.
  return std::make_unique<TDBusScreenSaverInhibitor>();
}

}  // namespace platform
