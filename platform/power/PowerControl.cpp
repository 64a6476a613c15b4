/*
 * Asks systemd-logind's manager over D-Bus whether the computer can hibernate, and requests
 * power-off or hibernation. CanHibernate blocks only for the very first question. After that it
 * returns the stored answer. Once the refresh period has passed and no question is outstanding, it
 * sends one asynchronous question, and the reply replaces the answer when the caller's event loop
 * delivers it. PowerOff and Hibernate are blocking calls that count as done only when a reply
 * message comes back. Without a connected bus, every method returns false at once.
 */
#include "PowerControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace platform {

namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
}  // namespace

// Delegates with the default refresh period of kCanHibernateRefresh.
TLogindPowerControl::TLogindPowerControl() : TLogindPowerControl(QDBusConnection::systemBus()) {}

TLogindPowerControl::TLogindPowerControl(const QDBusConnection& bus, std::chrono::milliseconds canHibernateRefresh)
    : bus_(std::make_unique<QDBusConnection>(bus)), canHibernateRefresh_(canHibernateRefresh) {}

TLogindPowerControl::~TLogindPowerControl() = default;

namespace {

// One bound for the blocking calls and the asynchronous question alike.
constexpr int kCallTimeoutMs = 5000;

// A plain method call, no introspection round trip.
QDBusMessage ManagerCall(const char* method, const QVariantList& arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
  call.setArguments(arguments);
  return call;
}

QDBusMessage CallManager(QDBusConnection& bus, const char* method, const QVariantList& arguments = {}) {
  // A default-constructed message is not a ReplyMessage, so every caller reads it as failure
  // without touching the bus.
  if (!bus.isConnected()) return {};
  return bus.call(ManagerCall(method, arguments), QDBus::Block, kCallTimeoutMs);
}

// Only a reply whose first argument is exactly "yes" counts; an error reply, an empty reply or
// another string such as "na" gives false.
bool CanHibernateAnswer(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toString() == QStringLiteral("yes");
}

}  // namespace

// With a 60 s period, the first call at t=0 blocks and stores the answer. Calls before t=60 return
// it with no bus traffic. The first call at or after t=60 sends one question and still returns the
// old answer. pending_ keeps later calls from asking again until the reply comes.
bool TLogindPowerControl::CanHibernate() {
  if (!canHibernate_) {
    canHibernate_ = CanHibernateAnswer(CallManager(*bus_, "CanHibernate"));
    // Taken after the blocking call returns, so the period is counted from the answer, not from
    // the question.
    answeredAt_ = std::chrono::steady_clock::now();
  } else if (!pending_ && std::chrono::steady_clock::now() - answeredAt_ >= canHibernateRefresh_) {
    AskCanHibernateWithoutWaiting();
  }
  return *canHibernate_;
}

void TLogindPowerControl::AskCanHibernateWithoutWaiting() {
  if (!bus_->isConnected()) return;
  // A non-null pending_ marks a question in flight; nothing else sets it.
  pending_ = std::make_unique<QDBusPendingCallWatcher>(bus_->asyncCall(ManagerCall("CanHibernate"), kCallTimeoutMs));
  // The watcher is the context object, so the lambda is disconnected when the watcher goes away
  // and runs in the thread that owns the watcher.
  QObject::connect(pending_.get(), &QDBusPendingCallWatcher::finished, pending_.get(),
                   [this](QDBusPendingCallWatcher* watcher) {
                     // The same answer a waiting call would have given, a failure included.
                     canHibernate_ = CanHibernateAnswer(watcher->reply());
                     // Restarts the period, so the next question goes out no sooner than one full
                     // period after this answer.
                     answeredAt_ = std::chrono::steady_clock::now();
                     // Deleting the watcher directly would destroy it while it is still emitting
                     // finished. Release empties pending_ so the next period may ask again.
                     pending_.release()->deleteLater();
                   });
}

// The single argument is logind's interactive flag. Any error reply, including a refusal, makes
// the result false.
bool TLogindPowerControl::Call(const char* method) {
  // false: no interactive authorisation; the user is not there to answer.
  return CallManager(*bus_, method, {false}).type() == QDBusMessage::ReplyMessage;
}

bool TLogindPowerControl::PowerOff() { return Call("PowerOff"); }
bool TLogindPowerControl::Hibernate() { return Call("Hibernate"); }

}  // namespace platform
