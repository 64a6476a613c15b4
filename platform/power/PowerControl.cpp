#include "PowerControl.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {

namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
}  // namespace

TLogindPowerControl::TLogindPowerControl()
    : bus_(std::make_unique<QDBusConnection>(QDBusConnection::systemBus())) {}

TLogindPowerControl::TLogindPowerControl(const QDBusConnection& bus) : bus_(std::make_unique<QDBusConnection>(bus)) {}

TLogindPowerControl::~TLogindPowerControl() = default;

bool TLogindPowerControl::CanHibernate() {
  if (!bus_->isConnected()) return false;
  QDBusInterface manager(kService, kPath, kInterface, *bus_);
  if (!manager.isValid()) return false;
  const QDBusReply<QString> reply = manager.call(QStringLiteral("CanHibernate"));
  return reply.isValid() && reply.value() == QStringLiteral("yes");
}

bool TLogindPowerControl::Call(const char* method) {
  if (!bus_->isConnected()) return false;
  QDBusInterface manager(kService, kPath, kInterface, *bus_);
  if (!manager.isValid()) return false;
  // false: no interactive authorisation; the user is not there to answer.
  const QDBusMessage reply = manager.call(QString::fromLatin1(method), false);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool TLogindPowerControl::PowerOff() { return Call("PowerOff"); }
bool TLogindPowerControl::Hibernate() { return Call("Hibernate"); }

}  // namespace platform
