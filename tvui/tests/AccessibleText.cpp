#include "AccessibleText.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <memory>
#include <utility>
#include <vector>

namespace tvuitest {

namespace {

constexpr const char* kA11yBusService = "org.a11y.Bus";
constexpr const char* kA11yBusPath = "/org/a11y/bus";
constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr int kCallMs = 5000;
// Far more objects than any window of the programs holds; a bound against a cycle.
constexpr int kMostObjects = 20000;

// org.a11y.Bus.GetAddress: the bus the programs find their accessibility bus on is it.
class TA11yBusStandIn : public QDBusVirtualObject {
 public:
  explicit TA11yBusStandIn(QString address) : address_(std::move(address)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Every other member returns false, which leaves it to the connection as unhandled.
    if (message.member() != QLatin1String("GetAddress")) return false;
    connection.send(message.createReply(address_));
    return true;
  }

 private:
  QString address_;
};

using TObject = std::pair<QString, QString>;  // bus name, object path

std::vector<TObject> Children(QDBusConnection& bus, const TObject& object) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(object.first, object.second, kAccessibleInterface, QStringLiteral("GetChildren"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallMs);
  std::vector<TObject> children;
  // An error, a timeout or an empty reply gives no children, so only this object's subtree is
  // skipped and the walk goes on.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return children;
  // GetChildren answers with an array of (bus name, object path) structures, read one structure at
  // a time.
  const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString service;
    QDBusObjectPath path;
    list.beginStructure();
    list >> service >> path;
    list.endStructure();
    // The null path stands for no object, so querying it would only cost a call.
    if (path.path() != QLatin1String(kNullPath)) children.emplace_back(service, path.path());
  }
  list.endArray();
  return children;
}

QString Text(QDBusConnection& bus, const TObject& object, const QString& member) {
  const QDBusMessage reply = bus.call(
      QDBusMessage::createMethodCall(object.first, object.second, kAccessibleInterface, member), QDBus::Block, kCallMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             ? reply.arguments().front().toString()
             : QString();
}

QString Name(QDBusConnection& bus, const TObject& object) {
  QDBusMessage call = QDBusMessage::createMethodCall(object.first, object.second,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  // Properties.Get takes the interface and the property name; the reply wraps the value in a
  // variant, unwrapped below.
  call << QString::fromLatin1(kAccessibleInterface) << QStringLiteral("Name");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().front().value<QDBusVariant>().variant().toString();
}

// What the object's text interface holds, from its first character to its last.
QString WholeText(QDBusConnection& bus, const TObject& object) {
  QDBusMessage call = QDBusMessage::createMethodCall(object.first, object.second, QStringLiteral("org.a11y.atspi.Text"),
                                                     QStringLiteral("GetText"));
  // Offsets 0 and -1 ask for the text from its start through its end.
  call << 0 << -1;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             ? reply.arguments().front().toString()
             : QString();
}

}  // namespace

TAccessibleText::~TAccessibleText() {
  // The reader connection is closed before the bus it is connected to is stopped.
  if (!reader_.isEmpty()) QDBusConnection::disconnectFromBus(reader_);
  bus_.Stop();
}

bool TAccessibleText::Start() {
  if (!bus_.Start()) return false;
  const QString address = bus_.Address();
  // Made and ended on the serving thread, which the bus delivers its calls on.
  auto standIn = std::make_shared<std::unique_ptr<TA11yBusStandIn>>();
  const bool serving = bus_.Serve(
      QStringLiteral("a11y-bus-stand-in"),
      [standIn, address](QDBusConnection& bus) {
        *standIn = std::make_unique<TA11yBusStandIn>(address);
        bus.registerVirtualObject(kA11yBusPath, standIn->get());
        bus.registerService(kA11yBusService);
      },
      [standIn](QDBusConnection& bus) {
        bus.unregisterService(kA11yBusService);
        // The path is unregistered before the object is destroyed, so the bus never holds a
        // pointer to a deleted object.
        bus.unregisterObject(kA11yBusPath);
        standIn->reset();
      });
  if (!serving) return false;
  reader_ = QStringLiteral("a11y-reader");
  // A failed connection still leaves reader_ set; Collect then finds it not connected and returns
  // nothing.
  return QDBusConnection::connectToBus(address, reader_).isConnected();
}

std::map<std::string, std::string> TAccessibleText::EnvironmentOfPrograms() const {
  // Without a screen reader's "enabled" switch on the bus, Qt is told to serve regardless.
  return {{"DBUS_SESSION_BUS_ADDRESS", bus_.Address().toStdString()}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

QStringList TAccessibleText::Names(const QString& roleName) { return Collect(roleName, &Name); }

QStringList TAccessibleText::Texts(const QString& roleName) { return Collect(roleName, &WholeText); }

QStringList TAccessibleText::Collect(const QString& roleName, QString (*read)(QDBusConnection&, const TObject&)) {
  QDBusConnection bus(reader_);
  QStringList found;
  if (!bus.isConnected()) return found;
  const QString self = bus.baseService();
  int visited = 0;
  for (const QString& program : bus.interface()->registeredServiceNames().value()) {
    // Only unique names (":1.5") are walked: a well-known name aliases one of them and would visit
    // the same program twice, and the reader's own name has no tree.
    if (!program.startsWith(QLatin1Char(':')) || program == self) continue;
    std::vector<TObject> pending{{program, QString::fromLatin1(kRootPath)}};
    // The count runs across all programs, so once 20000 objects are visited every later program
    // yields nothing.
    while (!pending.empty() && visited++ < kMostObjects) {
      const TObject object = pending.back();
      pending.pop_back();
      if (Text(bus, object, QStringLiteral("GetRoleName")) == roleName) found << read(bus, object);
      std::vector<TObject> children = Children(bus, object);
      // Children go on the stack in reverse: for A, B, C, A is popped next, keeping the order
      // depth first in child order.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return found;
}

}  // namespace tvuitest
