/*
 * Runs a dbus-daemon of its own and a thread that serves on it until Stop. Start must come first,
 * because Serve connects to the address that Start read; Stop quits the serving loop, joins the
 * thread, then kills the daemon.
 */
#include "PrivateBus.h"
#include "WaitScale.h"

#include <QMetaObject>
#include <chrono>

namespace testsupport {

QCoreApplication& TestCoreApplication(const char* programName) {
  // The statics outlive the application, which keeps referring to argc and argv; only the first
  // call's programName is used.
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

bool TPrivateBus::Start() {
  daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!daemon_.waitForStarted(testsupport::Scaled(5000)) || !daemon_.waitForReadyRead(testsupport::Scaled(5000))) return false;
  // With --print-address=1 the daemon writes its address as one line to its standard output.
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  return !address_.isEmpty();
}

bool TPrivateBus::Serve(const QString& serverName, TServerStep open, TServerStep close) {
  server_ = std::thread([this, serverName, open = std::move(open), close = std::move(close)] {
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address_, serverName);
      open(bus);
      QEventLoop loop;
      loop_ = &loop;
      // serving_ is set only after loop_, so once Serve has seen it true, Stop finds the loop to
      // quit.
      serving_ = true;
      loop.exec();
      loop_ = nullptr;
      close(bus);
    }
    // The named connection is dropped only after the block has destroyed bus.
    QDBusConnection::disconnectFromBus(serverName);
  });
  const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(5));
  while (!serving_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return serving_;
}

void TPrivateBus::Stop() {
  if (QEventLoop* loop = loop_) QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
  if (server_.joinable()) server_.join();
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.kill();
    daemon_.waitForFinished(testsupport::Scaled(5000));
  }
}

}  // namespace testsupport
