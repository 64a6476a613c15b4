#pragma once
// A private session bus for tests: its own dbus-daemon, and a thread that serves stand-ins
// for system services on it, so no test talks to the real desktop or logind.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// The one QCoreApplication of a test program, made on first use; the name is the program's.
QCoreApplication& TestCoreApplication(const char* programName);

class TPrivateBus {
 public:
  using TServerStep = std::function<void(QDBusConnection&)>;

  TPrivateBus() = default;
  ~TPrivateBus() { Stop(); }
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  // Starts the daemon; false if it did not start or named no address.
  bool Start();
  // Serves on a thread of its own through the connection `serverName`: `open` makes and
  // registers the stand-ins there (so the bus delivers their calls on that thread), `close`
  // unregisters them before the thread ends. False if it was not serving within 5 s.
  bool Serve(const QString& serverName, TServerStep open, TServerStep close);
  // Ends the serving thread and the daemon.
  void Stop();

  const QString& Address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
  std::thread server_;
  std::atomic<bool> serving_{false};
  std::atomic<QEventLoop*> loop_{nullptr};
};

}  // namespace testsupport
