/*
 * Tests the window-messaging layer inside a Qt event loop with an isolated runtime folder. Each
 * window listens on a socket file named after its lower-cased class. Posted messages wait for the
 * loop, while sent ones return the handler's result. PeerTest starts the peer program as a second
 * process for the cross-process cases. Raw sockets play clients that send another user's
 * credentials, malformed or unfinished frames, large bursts, crowds of idle connections, or that
 * meet a listener with no free descriptors.
 */
#include "Messaging.h"

#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "MessageFrame.h"
#include "PeerCredentials.h"
#include "PeerMessages.h"
#include "TestApp.h"
#include "WaitScale.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <atomic>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using messagingtest::App;
using messagingtest::PumpUntil;

namespace {

// One handler call as recorded by a test; the defaulted == lets EXPECT_EQ compare whole calls.
struct TReceived {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TReceived&) const = default;
};

class MessagingTest : public ::testing::Test {
 protected:
  QCoreApplication& app_ = App();  // before any window: windows listen through the loop
  testsupport::TIsolatedEnvironment env_;
};

TEST_F(MessagingTest, PostedMessagesWaitForTheLoopAndKeepTheirOrder) {
  std::vector<TReceived> received;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM l) {
    received.push_back({m, w, l});
    return 0;
  });
  for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(PostMessage(window.Handle(), WM_USER, i, -i));
  // PostMessage only queues; the handler runs once PumpUntil spins the loop.
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 50; }));
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(received[i], (TReceived{WM_USER, i, -i}));
}

// Another program places a window: the place arrives in halves, a negative one included,
// and the request to show comes after it.
TEST_F(MessagingTest, SetWindowPosPostsThePlaceAndThenTheShow) {
  std::vector<TReceived> received;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM l) {
    received.push_back({m, w, l});
    return 0;
  });
  // With true, a WM_SHOWWINDOW with wParam 1 follows the place; with false only the place is
  // posted, hence three messages in all.
  ASSERT_TRUE(SetWindowPos(window.Handle(), {-4, 300, 640, 480}, true));
  ASSERT_TRUE(SetWindowPos(window.Handle(), {10, 20, 30, 40}, false));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received[0].Message, WM_WINDOWPOSCHANGING);
  EXPECT_EQ(UnpackWindowPos(received[0].WParam, received[0].LParam), (TWindowPos{-4, 300, 640, 480}));
  EXPECT_EQ(received[1], (TReceived{WM_SHOWWINDOW, 1, 0}));
  EXPECT_EQ(UnpackWindowPos(received[2].WParam, received[2].LParam), (TWindowPos{10, 20, 30, 40}));
  // Handle 0 names no window, so nothing is posted.
  EXPECT_FALSE(SetWindowPos(0, {}, true));
}

TEST_F(MessagingTest, SentMessagesReturnTheResultAndExceptionsStopAtTheLoop) {
  int calls = 0;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
    ++calls;
    if (m == peer::kThrow) throw std::runtime_error("handler failed");
    return w * 10 + l;
  });
  // 4 * 10 + 2 = 42 comes back from the handler through SendMessage.
  EXPECT_EQ(SendMessage(window.Handle(), WM_USER, 4, 2), 42);
  // The throwing handler yields 0 to the sender. The posted throw is dropped by the loop as well,
  // and the later 1 * 10 + 1 = 11 shows the window still answers.
  EXPECT_EQ(SendMessage(window.Handle(), peer::kThrow, 0, 0), 0);
  ASSERT_TRUE(PostMessage(window.Handle(), peer::kThrow, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return calls == 3; }));
  EXPECT_EQ(SendMessage(window.Handle(), WM_USER, 1, 1), 11);
}

TEST_F(MessagingTest, AnInstalledProcedurePassesOtherMessagesToThePreviousOne) {
  TWindowHandle window("", [](UINT m, WPARAM, LPARAM) -> LRESULT { return m == 1 ? 100 : 0; });
  // SetProc returns the procedure it replaces, so installing an empty one reads the old one back.
  // The chained procedure then answers 2 itself and passes 1 on to it.
  const TWindowProc previous = window.SetProc({});
  window.SetProc([previous](UINT m, WPARAM w, LPARAM l) -> LRESULT { return m == 2 ? 200 : previous(m, w, l); });
  EXPECT_EQ(SendMessage(window.Handle(), 1, 0, 0), 100);
  EXPECT_EQ(SendMessage(window.Handle(), 2, 0, 0), 200);
}

TEST_F(MessagingTest, TimersDeliverWmTimerWithTheirIdUntilKilled) {
  std::vector<WPARAM> ticks;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM) {
    if (m == WM_TIMER) ticks.push_back(w);
    return 0;
  });
  // A 5 ms timer with id 7: every tick carries 7 in WPARAM.
  ASSERT_TRUE(SetTimer(window.Handle(), 7, 5));
  ASSERT_TRUE(PumpUntil([&] { return ticks.size() >= 3; }));
  EXPECT_EQ(ticks, std::vector<WPARAM>(ticks.size(), 7));
  EXPECT_TRUE(KillTimer(window.Handle(), 7));
  const size_t count = ticks.size();
  // 50 ms of pumping after KillTimer must add no tick; a second kill of the same id fails, and so
  // does a timer on an unknown handle.
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(ticks.size(), count);
  EXPECT_FALSE(KillTimer(window.Handle(), 7));
  EXPECT_FALSE(SetTimer(0x7777777, 1, 5));
}

TEST_F(MessagingTest, TimerMayBeKilledFromItsOwnTick) {
  int ticks = 0;
  HWND self = 0;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM) {
    // Killing from inside the handler must end the timer; with a 2 ms period, 40 more ms would
    // otherwise bring many more ticks.
    if (m == WM_TIMER && ++ticks == 1) KillTimer(self, static_cast<uint32_t>(w));
    return 0;
  });
  // The handler reads self by reference, so it is set before the timer that could call it starts.
  self = window.Handle();
  ASSERT_TRUE(SetTimer(self, 1, 2));
  ASSERT_TRUE(PumpUntil([&] { return ticks == 1; }));
  PumpUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, 1);
}

TEST_F(MessagingTest, WindowsAreFoundByClassWithoutRegardToCaseUntilDestroyed) {
  HWND handle = 0;
  std::string socket;
  {
    TWindowHandle window("Test_Class", [](UINT, WPARAM, LPARAM) { return 0; });
    handle = window.Handle();
    EXPECT_TRUE(window.Listening());
    // Lookup ignores case, while the socket file is named with the lower-cased class plus ".wnd".
    EXPECT_EQ(FindWindow("TEST_CLASS"), handle);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(GetWindowProcessId(handle), static_cast<uint32_t>(::getpid()));
    socket = RuntimeFolder() + "test_class.wnd";
    EXPECT_TRUE(::access(socket.c_str(), F_OK) == 0);
  }
  // After destruction the class is not found, posts fail, sends return 0 and the socket file is
  // gone. An empty class name is never found.
  EXPECT_EQ(FindWindow("Test_Class"), 0u);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(handle, WM_USER, 0, 0), 0);
  EXPECT_FALSE(::access(socket.c_str(), F_OK) == 0);
  EXPECT_EQ(FindWindow(""), 0u);
}

TEST_F(MessagingTest, WorkerThreadsPostAndSendToTheUiThread) {
  const auto uiThread = std::this_thread::get_id();
  std::vector<WPARAM> posted;
  bool sentOnUiThread = false;
  TWindowHandle window("", [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == WM_USER) posted.push_back(w);
    if (m == WM_USER + 1) sentOnUiThread = std::this_thread::get_id() == uiThread;
    return w + 1;
  });
  std::atomic<LRESULT> result = 0;
  std::atomic<bool> done = false;
  // The worker posts and then sends from its own thread; SendMessage blocks it until the UI
  // thread's handler answers 41 + 1.
  std::thread worker([&] {
    for (int32_t i = 0; i < 10; ++i) PostMessage(window.Handle(), WM_USER, i, 0);
    result = SendMessage(window.Handle(), WM_USER + 1, 41, 0);
    done = true;
  });
  // The UI thread must keep pumping, or the worker's send would never be answered; join waits for
  // done.
  ASSERT_TRUE(PumpUntil([&] { return done.load() && posted.size() == 10; }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(sentOnUiThread);
  EXPECT_EQ(posted, (std::vector<WPARAM>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(MessagingTest, AStaleSocketIsReplacedButALiveOneIsNotTaken) {
  const std::string path = RuntimeFolder() + "stale_class.wnd";
  {
    // Bound but never listening, then closed: a socket file that nobody answers. The first window
    // must replace it, and the second must find a live listener and not take it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);  // the file stays behind, nobody listens
  }
  TWindowHandle first("Stale_Class", [](UINT, WPARAM, LPARAM) { return 0; });
  EXPECT_TRUE(first.Listening());
  TWindowHandle second("Stale_Class", [](UINT, WPARAM, LPARAM) { return 0; });
  EXPECT_FALSE(second.Listening());
}

TEST(RegisteredMessage, OneNumberPerNameInEveryProcess) {
  // Numbers lie in 0xC000..0xFFFF, ignore case and differ per name. The peer process must get the
  // same number for the same name.
  const UINT number = RegisterWindowMessage("TaveloDVBS_ClassMutex");
  EXPECT_GE(number, 0xC000u);
  EXPECT_LE(number, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("tavelodvbs_classmutex"), number);
  EXPECT_NE(RegisterWindowMessage("TaveloSchedule_Mutex"), number);

  QProcess peer;
  peer.start(QString::fromStdString(messagingtest::PeerProgram()), {"register", "TaveloDVBS_ClassMutex"});
  ASSERT_TRUE(peer.waitForFinished(testsupport::Scaled(10000)));
  EXPECT_EQ(peer.readAllStandardOutput().trimmed().toUInt(), number);
}

// Another process with a window of class "Peer_Class"; the test's own window
// "Caller_Class" doubles what the peer sends back to it.
class PeerTest : public MessagingTest {
 protected:
  // The peer prints "ready" only once its window listens, so the lookup after it can succeed.
  void SetUp() override {
    peer_.start(QString::fromStdString(messagingtest::PeerProgram()), {"serve", "Peer_Class", "Caller_Class"});
    ASSERT_TRUE(peer_.waitForReadyRead(testsupport::Scaled(10000)));
    ASSERT_EQ(peer_.readLine().trimmed(), "ready");
    window_ = FindWindow("Peer_Class");
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    // Asks the peer to close through its window and kills it only if it has not exited in time.
    if (peer_.state() != QProcess::NotRunning) {
      PostMessage(window_, WM_CLOSE, 0, 0);
      if (!peer_.waitForFinished(testsupport::Scaled(5000))) peer_.kill();
    }
  }
  QProcess peer_;
  HWND window_ = 0;
  int32_t doubled_ = 0;
  int32_t broadcasts_ = 0;
  // This test's own window, so the peer's handler can send kDouble back; it counts kDouble and
  // kBroadcast calls.
  TWindowHandle caller_{"Caller_Class", [this](UINT m, WPARAM w, LPARAM) -> LRESULT {
                          if (m == peer::kDouble) ++doubled_;
                          if (m == peer::kBroadcast) ++broadcasts_;
                          return m == peer::kDouble ? w * 2 : 0;
                        }};
};

TEST_F(PeerTest, SentMessagesCarry32BitValuesAndReturnTheResult) {
  // The peer returns w + l: a negative sum crosses the wire intact, and 0x7FFFFFFF + -0x7FFFFFFF
  // gives 0.
  EXPECT_EQ(SendMessage(window_, peer::kAdd, 40, 2), 42);
  EXPECT_EQ(SendMessage(window_, peer::kAdd, -70000, 5), -69995);
  EXPECT_EQ(SendMessage(window_, peer::kAdd, 0x7FFFFFFF, -0x7FFFFFFF), 0);
  EXPECT_EQ(GetWindowProcessId(window_), static_cast<uint32_t>(peer_.processId()));
}

TEST_F(PeerTest, PostedMessagesKeepTheirOrder) {
  // 500 posts, each checked by the peer against its running count; one out of order would leave
  // the count at -1.
  for (int32_t i = 0; i < 500; ++i) ASSERT_TRUE(PostMessage(window_, peer::kSequence, i, 0));
  // Sent messages overtake posted ones, as they do on Windows; ask until all arrived.
  EXPECT_TRUE(PumpUntil([&] { return SendMessage(window_, peer::kSequenceCount, 0, 0) == 500; }));
}

TEST_F(PeerTest, AHandlerThatSendsBackToTheCallerDoesNotDeadlock) {
  // The peer sends kDouble back while this process waits in SendMessage. 21 * 2 + 1 = 43 only
  // returns if the nested call is served during the wait.
  EXPECT_EQ(SendMessage(window_, peer::kCallBack, 21, 0), 43);
  EXPECT_EQ(doubled_, 1);
  // Again, over the connections that are now open in both directions.
  EXPECT_EQ(SendMessage(window_, peer::kCallBack, 5, 0), 11);
}

TEST_F(PeerTest, AnExceptionInThePeerLeavesItRunning) {
  // Both a sent and a posted kThrow are dropped by the peer's loop; 1 + 2 = 3 afterwards proves it
  // still runs.
  EXPECT_EQ(SendMessage(window_, peer::kThrow, 0, 0), 0);
  ASSERT_TRUE(PostMessage(window_, peer::kThrow, 0, 0));
  EXPECT_EQ(SendMessage(window_, peer::kAdd, 1, 2), 3);
}

TEST_F(PeerTest, BroadcastReachesEveryWindowOnce) {
  // The caller's window here and the peer's window must each get the broadcast; 50 ms more pumping
  // checks that no second copy arrives.
  BroadcastMessage(peer::kBroadcast, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return broadcasts_ == 1 && SendMessage(window_, peer::kBroadcastCount, 0, 0) == 1; }));
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(broadcasts_, 1);
}

TEST_F(PeerTest, AClosedPeerIsGoneWithItsSocket) {
  const std::string socket = RuntimeFolder() + "peer_class.wnd";
  // WM_CLOSE quits the peer's loop with exit code 0 and must take its socket file along.
  ASSERT_TRUE(PostMessage(window_, WM_CLOSE, 0, 0));
  ASSERT_TRUE(peer_.waitForFinished(testsupport::Scaled(5000)));
  EXPECT_EQ(peer_.exitCode(), 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(FindWindow("Peer_Class"), 0u);
  EXPECT_FALSE(PostMessage(window_, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(window_, peer::kAdd, 1, 1), 0);
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);
}

TEST_F(PeerTest, AClassThatAnotherProgramHasIsNotTaken) {
  // The peer's live listener keeps the class: this window does not listen, and the peer still
  // answers 1 + 1.
  TWindowHandle second("Peer_Class", [](UINT, WPARAM, LPARAM) { return 0; });
  EXPECT_FALSE(second.Listening());
  EXPECT_EQ(SendMessage(window_, peer::kAdd, 1, 1), 2);
}

// A raw connection to a window of this process, as another program would make it.
int RawConnect(const std::string& className) {
  // Same path scheme as the windows use; callers pass the class already in lower case.
  const std::string path = RuntimeFolder() + className + ".wnd";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// recv returning 0 means end of stream, that is, the window closed the connection; MSG_DONTWAIT
// keeps each poll from blocking the pump.
bool ClosedByPeer(int fd, int ms = 5000) {
  return PumpUntil(
      [fd] {
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
      },
      ms);
}

// Reports the real peer with uid plus one, so the check meets another user without a second
// account.
std::optional<ucred> OtherUser(int fd) {
  auto cred = PeerCredentials(fd);
  if (cred) cred->uid += 1;
  return cred;
}

TEST_F(MessagingTest, ConnectionsOfAnotherUserAreRefused) {
  int received = 0;
  TWindowHandle window("guarded_class", [&](UINT, WPARAM, LPARAM) { return ++received; });
  const auto frame = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});

  // With OtherUser installed the window must close the connection and deliver nothing. After the
  // kernel source is restored, the same frame on a new connection arrives.
  SetCredentialSource(&OtherUser);
  const int refused = RawConnect("guarded_class");
  ASSERT_GE(refused, 0);
  ::send(refused, frame.data(), frame.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedByPeer(refused));
  ::close(refused);
  SetCredentialSource(nullptr);
  EXPECT_EQ(received, 0);

  const int accepted = RawConnect("guarded_class");
  ::send(accepted, frame.data(), frame.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(PumpUntil([&] { return received == 1; }));
  ::close(accepted);
}

TEST_F(MessagingTest, AMalformedFrameDropsOnlyItsConnection) {
  int received = 0;
  TWindowHandle window("framed_class", [&](UINT, WPARAM, LPARAM) { return ++received; });
  auto bad = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});
  // Bytes 4-5 hold the frame length, so 99 makes the header malformed.
  bad[4] = 99;  // wrong length
  const int fd = RawConnect("framed_class");
  ::send(fd, bad.data(), bad.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedByPeer(fd));
  ::close(fd);
  EXPECT_EQ(received, 0);

  const auto good = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});
  const int next = RawConnect("framed_class");
  // Split across two writes: the reader waits for the whole frame.
  ::send(next, good.data(), 10, MSG_NOSIGNAL);
  PumpUntil([] { return false; }, 20);
  // 20 ms with only 10 bytes sent must not deliver anything.
  EXPECT_EQ(received, 0);
  ::send(next, good.data() + 10, good.size() - 10, MSG_NOSIGNAL);
  EXPECT_TRUE(PumpUntil([&] { return received == 1; }));
  ::close(next);
}

// Connects without blocking, pumping this process's loop while the listener's backlog is
// full; -1 when the connection cannot be made.
int ConnectPumping(const std::string& className) {
  const std::string path = RuntimeFolder() + className + ".wnd";
  // Non-blocking, so a full backlog makes connect fail at once instead of blocking the only thread
  // that could accept; EISCONN on a retry means an earlier attempt finished.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const bool connected = PumpUntil([&] {
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 || errno == EISCONN;
  });
  if (!connected) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendWhole(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  // Writes whatever the socket takes on each pass and pumps in between, so this process's window
  // can drain the other end.
  return PumpUntil([&] {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) done += static_cast<size_t>(n);
    return done == bytes.size();
  });
}

// Runs the real event loop (not single passes) for ms and returns the CPU time the process
// used meanwhile, in ms.
double CpuMsOfRunningLoop(int ms) {
  // User plus system CPU time of the whole process, in milliseconds.
  const auto cpuMs = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  };
  const double before = cpuMs();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // exec rather than PumpUntil's single passes, so a listener that kept firing would show as CPU
  // time.
  loop.exec();
  return cpuMs() - before;
}

// The lowest descriptor number that the next open would get.
int LowestFreeDescriptor() {
  // dup takes the lowest free number, and closing it at once leaves that number free again.
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

class TDescriptorLimit {
 public:
  // Saves the limit so the destructor restores it whatever the test set.
  TDescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
  ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool SetSoft(rlim_t soft) {
    rlimit limit = saved_;
    // The soft limit cannot exceed the hard one; a clamped request is reported as failure by the
    // comparison.
    limit.rlim_cur = std::min(soft, saved_.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == soft;
  }

 private:
  rlimit saved_{};
};

TEST_F(MessagingTest, ABurstOfWholeFramesIsDeliveredWhateverItsSize) {
  std::vector<int32_t> received;
  TWindowHandle window("burst_class", [&](UINT, WPARAM w, LPARAM) {
    received.push_back(w);
    return 0;
  });
  // 100 KiB divided by the frame size, plus one, so the whole frames just exceed 100 KiB.
  constexpr int32_t kFrames = 100 * 1024 / kFrameSize + 1;  // more than 100 KiB at once
  std::vector<uint8_t> burst;
  for (int32_t i = 0; i < kFrames; ++i) {
    const auto bytes = EncodeFrame({TFrameKind::Post, 0, WM_USER, i, 0});
    burst.insert(burst.end(), bytes.begin(), bytes.end());
  }
  const int fd = RawConnect("burst_class");
  ASSERT_GE(fd, 0);
  // Everything is written before this process reads any of it.
  ASSERT_EQ(::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL), static_cast<ssize_t>(burst.size()));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == static_cast<size_t>(kFrames); }, 20000))
      << received.size() << " of " << kFrames;
  // Every frame arrives in the order sent, none lost or repeated.
  for (int32_t i = 0; i < kFrames; ++i) ASSERT_EQ(received[i], i);
  // The connection is still served.
  const auto one = EncodeFrame({TFrameKind::Post, 0, WM_USER, -1, 0});
  ::send(fd, one.data(), one.size(), MSG_NOSIGNAL);
  // WPARAM -1 marks the frame sent after the burst.
  EXPECT_TRUE(PumpUntil([&] { return received.back() == -1; }));
  ::close(fd);
}

TEST_F(MessagingTest, APeerThatLeavesAFrameUnfinishedIsDropped) {
  int received = 0;
  TWindowHandle window("slow_class", [&](UINT, WPARAM, LPARAM) { return ++received; });
  const auto frame = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});
  // idle sends nothing; stuck sends 10 of the frame's bytes and must be closed by the window
  // within 15 s.
  const int idle = RawConnect("slow_class");
  const int stuck = RawConnect("slow_class");
  ::send(stuck, frame.data(), 10, MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedByPeer(stuck, 15000));
  ::close(stuck);
  // A connection without a partial frame stays however long it idles.
  ::send(idle, frame.data(), frame.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(PumpUntil([&] { return received == 1; }));
  ::close(idle);
}

TEST_F(MessagingTest, ThousandsOfIdleConnectionsLeaveTheWindowReachable) {
  TDescriptorLimit limit;
  // Client ends and accepted ends both live in this process, so 1100 connections need more than
  // 2200 descriptors.
  ASSERT_TRUE(limit.SetSoft(4096)) << "the test needs 4096 descriptors";
  int received = 0;
  TWindowHandle window("crowded_class", [&](UINT, WPARAM, LPARAM) { return ++received; });
  std::vector<int> idle;
  for (int i = 0; i < 1100; ++i) {
    // ConnectPumping, because a blocking connect on a full backlog would wait for an accept that
    // only this thread could make.
    const int fd = ConnectPumping("crowded_class");
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  PumpUntil([] { return false; }, 200);
  // A program that connects now is served.
  const int fd = ConnectPumping("crowded_class");
  ASSERT_GE(fd, 0);
  const auto frame = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});
  ASSERT_TRUE(SendWhole(fd, frame));
  EXPECT_TRUE(PumpUntil([&] { return received == 1; }));
  // The window keeps a bounded number of them: the longest idle were let go.
  int closed = 0;
  for (const int c : idle) {
    char byte;
    if (::recv(c, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  // At least 844 closed means the window held at most 256 of them open.
  EXPECT_GE(closed, 1100 - 256);
  for (const int c : idle) ::close(c);
  ::close(fd);
}

TEST_F(MessagingTest, AListenerOutOfDescriptorsRestsAndAcceptsLater) {
  int received = 0;
  TWindowHandle window("starved_class", [&](UINT, WPARAM, LPARAM) { return ++received; });
  const std::string path = RuntimeFolder() + "starved_class.wnd";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  {
    TDescriptorLimit limit;
    // The soft limit equals the lowest free number, so accept can open no new descriptor and fails
    // with EMFILE.
    ASSERT_TRUE(limit.SetSoft(static_cast<rlim_t>(LowestFreeDescriptor())));
    // Queued, but accept fails with EMFILE while the limit holds.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const auto frame = EncodeFrame({TFrameKind::Post, 0, WM_USER, 1, 2});
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    constexpr int kRunMs = 1000;
    const double cpuMs = CpuMsOfRunningLoop(kRunMs);
    // A listener that retried accept on every loop pass would burn close to the whole second.
    EXPECT_LT(cpuMs, kRunMs * 0.3) << "the event loop spins on the listener";
    EXPECT_EQ(received, 0);
  }
  // With descriptors again, the waiting connection is taken and served.
  EXPECT_TRUE(PumpUntil([&] { return received == 1; }));
  ::close(fd);
}

TEST(PeerCredentialCheck, OnlyTheSameUserPasses) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Both ends of a socketpair belong to this process, so uid and pid are its own.
  const auto cred = PeerCredentials(pair[0]);
  ASSERT_TRUE(cred);
  EXPECT_EQ(cred->uid, ::getuid());
  EXPECT_EQ(cred->pid, ::getpid());
  EXPECT_TRUE(PeerAllowed(pair[0]));
  ucred other = *cred;
  other.uid = ::getuid() + 1;
  EXPECT_FALSE(IsSameUser(other, ::getuid()));
  // Reset to nullptr afterwards, because the source is process-wide and other tests expect the
  // kernel's answer.
  SetCredentialSource(&OtherUser);
  EXPECT_FALSE(PeerAllowed(pair[0]));
  SetCredentialSource(nullptr);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
