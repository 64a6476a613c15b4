#include "ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>

namespace platform {

namespace {
// The desktop answers at once; a bus that does not should not hold up the TV.
constexpr int kCallTimeoutMs = 2000;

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
  if (cookie_) return true;
  if (!connection_->isConnected()) return false;
  QDBusMessage call = ScreenSaverCall("Inhibit");
  call << QString::fromUtf8(application.data(), static_cast<qsizetype>(application.size()))
       << QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  const QDBusReply<uint32_t> reply = connection_->call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) return false;
  cookie_ = reply.value();
  return true;
}

void TDBusScreenSaverInhibitor::UnInhibit() {
  if (!cookie_) return;
  const uint32_t cookie = *cookie_;
  cookie_.reset();
  if (!connection_->isConnected()) return;
  QDBusMessage call = ScreenSaverCall("UnInhibit");
  call << cookie;
  connection_->call(call, QDBus::Block, kCallTimeoutMs);
}

std::unique_ptr<IScreenSaverInhibitor> CreateScreenSaverInhibitor() {
  return std::make_unique<TDBusScreenSaverInhibitor>();
}

}  // namespace platform
