// The inhibit and the session messages against a private message bus with stand-ins for
// the desktop's screen-saver service and logind, each served on its own thread.
#include "DesktopMessages.h"
#include "IsolatedEnvironment.h"
#include "PrivateBus.h"
#include "ScreenSaverInhibitor.h"
#include "WaitScale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Checks the condition, and between checks runs ProcessMessages so queued D-Bus signals and window
// messages are delivered. The limit passes through testsupport::Scaled; the result is false once
// it has passed.
bool PumpUntil(const std::function<bool()>& condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Scaled(ms));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ProcessMessages();
    // The short sleep keeps the loop from spinning on a busy core.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// The desktop's screen-saver service: hands out cookies and records what it was asked.
class TFakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // Guards Held and Calls, which the server thread writes and the test thread reads.
  std::mutex Lock;
  std::vector<uint32_t> Held;
  std::vector<std::string> Calls;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    const std::lock_guard guard(Lock);
    // Counts every call so far, releases included: the first Inhibit gets 100, and after one
    // UnInhibit the next Inhibit sees Calls.size() == 2 and gets 102, as the first test expects.
    const uint32_t cookie = 100 + static_cast<uint32_t>(Calls.size());
    Calls.push_back("Inhibit " + application.toStdString() + " " + reason.toStdString());
    Held.push_back(cookie);
    return cookie;
  }
  void UnInhibit(uint cookie) {
    const std::lock_guard guard(Lock);
    Calls.push_back("UnInhibit " + std::to_string(cookie));
    std::erase(Held, cookie);
  }
};

// logind's manager: the sleep lock is one end of a pipe, whose other end tells the test
// when the holder let it go.
class TFakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  int ReadEnd = -1;
  std::mutex Lock;

  // The read end is non-blocking: read returns 0 (end of file) only once every write end is
  // closed; an open writer with no data gives -1, so false.
  bool LockReleased() {
    const std::lock_guard guard(Lock);
    if (ReadEnd < 0) return false;
    char byte = 0;
    return ::read(ReadEnd, &byte, 1) == 0;  // end of file: no writer left
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode) {
    const std::lock_guard guard(Lock);
    // Any other kind or mode gets an empty descriptor, which TakeSleepDelay treats as no lock.
    if (what != "sleep" || mode != "delay") return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // A new lock replaces the old read end, so LockReleased always follows the latest lock.
    if (ReadEnd >= 0) ::close(ReadEnd);
    ReadEnd = fds[0];
    ::fcntl(ReadEnd, F_SETFL, O_NONBLOCK);
    // The returned object keeps its own duplicate of the write end, so the local one is closed;
    // after the reply is sent, only the client's copy keeps the pipe open.
    QDBusUnixFileDescriptor fd(fds[1]);
    ::close(fds[1]);
    return fd;
  }
};

namespace {

// A private bus, and a thread that serves the two stand-ins on it.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestCoreApplication("platform_desktop_tests");
    ASSERT_TRUE(bus_.Start());
    ASSERT_TRUE(bus_.Serve(
        "desktop-test-server",
        [this](QDBusConnection& bus) {
          screenSaver_ = std::make_unique<TFakeScreenSaver>();
          logind_ = std::make_unique<TFakeLogind>();
          bus.registerObject(kScreenSaverPath, screenSaver_.get(), QDBusConnection::ExportAllSlots);
          bus.registerService(kScreenSaverService);
          bus.registerObject(kLogindPath, logind_.get(), QDBusConnection::ExportAllSlots);
          bus.registerService(kLogindService);
        },
        [this](QDBusConnection& bus) {
          bus.unregisterObject(kScreenSaverPath);
          bus.unregisterObject(kLogindPath);
          screenSaver_.reset();
          logind_.reset();
        }));
    // A named client connection, handed to the code under test in place of the session and system
    // buses.
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.Address(), "desktop-test-client"));
    ASSERT_TRUE(client_->isConnected());
  }

  void TearDown() override {
    // This copy is dropped before the named connection is closed, and both happen before the bus
    // stops.
    client_.reset();
    QDBusConnection::disconnectFromBus("desktop-test-client");
    bus_.Stop();
  }

  std::vector<std::string> ScreenSaverCalls() {
    const std::lock_guard guard(screenSaver_->Lock);
    return screenSaver_->Calls;
  }
  size_t HeldCount() {
    const std::lock_guard guard(screenSaver_->Lock);
    return screenSaver_->Held.size();
  }

  // From the connection that owns logind's name, as the real signal comes.
  void EmitPrepareForSleep(bool start) {
    // Connecting under the server's existing name returns that same connection, so the signal
    // comes from the owner of logind's name, which the subscription in TDesktopMessages matches
    // on.
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.Address(), "desktop-test-server");
    QDBusMessage signal = QDBusMessage::createSignal(kLogindPath, kLogindManagerInterface, "PrepareForSleep");
    signal << start;
    ASSERT_TRUE(bus.send(signal));
  }

  testsupport::TPrivateBus bus_;
  std::unique_ptr<TFakeScreenSaver> screenSaver_;
  std::unique_ptr<TFakeLogind> logind_;
  std::unique_ptr<QDBusConnection> client_;
};

TEST_F(DesktopTest, AnInhibitIsHeldOnceAndReleasedOnceAlsoWhenTheObjectGoes) {
  {
    TDBusScreenSaverInhibitor inhibitor(*client_);
    EXPECT_FALSE(inhibitor.Inhibited());
    EXPECT_TRUE(inhibitor.Inhibit("Norvale", "Watching TV"));
    // Answered from the held cookie: nothing is sent, and HeldCount stays at 1.
    EXPECT_TRUE(inhibitor.Inhibit("Norvale", "Watching TV"));
    EXPECT_TRUE(inhibitor.Inhibited());
    EXPECT_EQ(HeldCount(), 1u);
    inhibitor.UnInhibit();
    // With no cookie left, nothing is sent; the call log shows a single "UnInhibit 100".
    inhibitor.UnInhibit();
    EXPECT_FALSE(inhibitor.Inhibited());
    EXPECT_EQ(HeldCount(), 0u);
    // Left held so that the destructor has to release it, which gives "UnInhibit 102".
    EXPECT_TRUE(inhibitor.Inhibit("Norvale", "Watching TV"));
  }
  EXPECT_EQ(ScreenSaverCalls(), (std::vector<std::string>{"Inhibit Norvale Watching TV", "UnInhibit 100",
                                                          "Inhibit Norvale Watching TV", "UnInhibit 102"}));
  EXPECT_EQ(HeldCount(), 0u);
}

TEST_F(DesktopTest, WithoutTheServiceNothingIsInhibited) {
  // No bus listens at this path, so the connection never connects and Inhibit fails before sending
  // anything.
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere");
  TDBusScreenSaverInhibitor inhibitor(none);
  EXPECT_FALSE(inhibitor.Inhibit("Norvale", "Watching TV"));
  EXPECT_FALSE(inhibitor.Inhibited());
  // With no cookie this sends nothing.
  inhibitor.UnInhibit();
  QDBusConnection::disconnectFromBus("nowhere");
}

TEST_F(DesktopTest, SuspendAndResumeReachTheWindowWhileTheSleepLockWaitsForTheHandler) {
  std::vector<std::pair<UINT, WPARAM>> received;
  bool lockHeldInHandler = false;
  TFakeLogind* logind = logind_.get();
  // Records each message; on a suspend it checks that the pipe still has a writer, that is, the
  // client still holds its lock while the handler runs.
  TWindowHandle window("", [&](UINT message, WPARAM wParam, LPARAM) {
    received.emplace_back(message, wParam);
    if (wParam == PBT_APMSUSPEND) lockHeldInHandler = !logind->LockReleased();
    return 1;
  });
  TDesktopMessages messages(window.Handle(), *client_);
  // The constructor already took a lock.
  EXPECT_TRUE(messages.HoldsSleepDelay());

  EmitPrepareForSleep(true);
  // The signal arrives asynchronously; pumping delivers it to the slot and the slot's message to
  // the window.
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_TRUE(lockHeldInHandler);
  EXPECT_FALSE(messages.HoldsSleepDelay());
  // Once the handler has returned, the client has closed its descriptor, so the read end sees end
  // of file.
  EXPECT_TRUE(logind_->LockReleased());

  EmitPrepareForSleep(false);
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  // The resume took a fresh lock.
  EXPECT_TRUE(messages.HoldsSleepDelay());
  EXPECT_EQ(received, (std::vector<std::pair<UINT, WPARAM>>{{WM_POWERBROADCAST, PBT_APMSUSPEND},
                                                            {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND}}));
}

}  // namespace

#include "DesktopTest.moc"
