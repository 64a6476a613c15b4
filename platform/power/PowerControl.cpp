#include "PowerControl.h"

#include <QDBusConnection>
#include <QDBusMessage>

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

namespace {
// A plain method call: the scheduler asks every second, so no introspection round trip.
QDBusMessage CallManager(QDBusConnection& bus, const char* method, const QVariantList& arguments = {}) {
  if (!bus.isConnected()) return {};
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
  call.setArguments(arguments);
  return bus.call(call, QDBus::Block, 5000);
}
}  // namespace

bool TLogindPowerControl::CanHibernate() {
  const QDBusMessage reply = CallManager(*bus_, "CanHibernate");
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toString() == QStringLiteral("yes");
}

bool TLogindPowerControl::Call(const char* method) {
  // false: no interactive authorisation; the user is not there to answer.
  return CallManager(*bus_, method, {false}).type() == QDBusMessage::ReplyMessage;
}

bool TLogindPowerControl::PowerOff() { return Call("PowerOff"); }
bool TLogindPowerControl::Hibernate() { return Call("Hibernate"); }

}  // namespace platform
