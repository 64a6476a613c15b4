/*
 * Carries window messages between processes. Each window with a class name listens on a Unix
 * socket in the runtime folder, and other programs find it by that name, connect, and exchange
 * TMessageFrames. THub, a single instance, holds the local windows under mutex_, the accepted
 * connections on the UI thread only, and the outgoing connections per socket path under outMutex_.
 * Posted messages reach local windows as Qt events on the UI thread. Sent messages are dispatched
 * directly, or from other threads by a blocking queued call. A remote send from the UI thread
 * serves incoming messages while it waits for its reply.
 */
#include "Messaging.h"

#include "Folders.h"
#include "MessageFrame.h"
#include "PeerCredentials.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Local handles count up from here. Remote handles have kRemoteHandleBit set, so IsRemote needs
// only one bit test.
constexpr HWND kFirstLocalHandle = 0x10000;
constexpr HWND kRemoteHandleBit = HWND{1} << 62;
// The longest WriteAll waits for room on a full socket before it gives up on the write.
constexpr int kWriteTimeoutMs = 5000;
// SocketsInFolder keeps only names that end in this suffix and have at least one character before
// it.
constexpr std::string_view kSocketSuffix = ".wnd";
// Connections this process keeps from other programs; past it the longest idle goes (a
// program whose connection went simply connects again).
constexpr size_t kMaxIncoming = 256;
// A peer that has sent part of a frame and nothing more for this long is dropped.
constexpr auto kPartialFrameTimeout = std::chrono::seconds(3);
// The sweep looks every second, so a peer holding part of a frame is dropped once its partial
// frame is at least three seconds old, between three and about four seconds after it began.
constexpr int kSweepIntervalMs = 1000;
// A listener whose accept fails for want of descriptors or memory rests this long.
constexpr int kAcceptBackoffMs = 250;
// What one read takes from a socket before the frames are handled and others have a turn.
constexpr size_t kMaxReadPerCall = 64 * 1024;

// ---------------------------------------------------------------------------------------
// Sockets

std::string Lower(std::string_view text) {
  // Each char is cast to unsigned char before tolower, because a negative char value is undefined
  // for it.
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Class names compare without regard to case, so the file name is the lower-case name;
// characters outside a safe set are written as %XX.
std::string SocketFileName(std::string_view className) {
  // For example, "My Class" becomes "my%20class.wnd": the name is lowered, and the space falls
  // outside the kept set.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : Lower(className)) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_' || c == '-' || c == '.') {
      name += c;
    } else {
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 0xF];
    }
  }
  return name + std::string(kSocketSuffix);
}

// Empty when there is no safe runtime folder or the path does not fit a socket address.
std::string SocketPath(std::string_view className) {
  if (className.empty()) return {};
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  std::string path = folder + SocketFileName(className);
  // The path must be shorter than sun_path so the terminating NUL still fits.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
  return path;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  // Zeroing the address first leaves the copied path NUL-terminated.
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  return true;
}

// Owns one descriptor and closes it when destroyed or reset; -1 means empty. A move leaves the
// source at -1, so each descriptor is closed once.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Connects without blocking on a full backlog and checks that the listener is our user.
TFd ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return {};
  // Being non-blocking, the connect does not wait when the listener's queue is full. Every failure
  // returns an empty TFd, so callers test Get() < 0.
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Get() < 0) return {};
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
  if (!PeerAllowed(fd.Get())) return {};
  return fd;
}

// Loops over partial sends. EINTR retries at once. A full socket waits for POLLOUT for up to
// kWriteTimeoutMs, and a timeout or poll error gives false. MSG_NOSIGNAL makes a vanished peer an
// error return instead of SIGPIPE.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kWriteTimeoutMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool WriteFrame(int fd, const TMessageFrame& frame) {
  const auto bytes = EncodeFrame(frame);
  return WriteAll(fd, bytes);
}

enum class TReadResult { Data, Empty, Closed };

// Reads what the socket holds without blocking into the reader, at most kMaxReadPerCall
// bytes (Data then; the rest waits for the next call).
TReadResult ReadAvailable(int fd, TFrameReader& reader) {
  // Reads in 4096-byte chunks, so sixteen full reads reach the 64 KiB cap and return Data. A
  // reader that refuses bytes (failed or over its limit) ends as Closed, like end of stream, and
  // an empty socket with nothing read gives Empty.
  bool any = false;
  uint8_t buffer[4096];
  for (size_t taken = 0; taken < kMaxReadPerCall;) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
      if (!reader.Append(std::span<const uint8_t>(buffer, static_cast<size_t>(n)))) return TReadResult::Closed;
      any = true;
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return any ? TReadResult::Data : TReadResult::Empty;
    return TReadResult::Closed;  // end of stream or error
  }
  return TReadResult::Data;
}

// Without an application object every thread counts as the UI thread, so sends are then dispatched
// directly on the calling thread.
bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

LRESULT CallProc(const TWindowProc& proc, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window without a procedure answers 0.
  if (!proc) return 0;
  try {
    return proc(message, wParam, lParam);
  } catch (...) {
    // Exceptions stop here, as the application's empty exception handler would drop them.
    return 0;
  }
}

// ---------------------------------------------------------------------------------------
// The hub: this process's windows, its connections and the posted-message queue.

// Qt objects go through the event loop, so one may be dropped from inside its own signal.
// A notifier is disabled first, as its descriptor is closed at once; a timer is stopped.
struct TDeleteLater {
  void operator()(QObject* object) const {
    if (!object) return;
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object)) notifier->setEnabled(false);
    if (auto* timer = qobject_cast<QTimer*>(object)) timer->stop();
    object->deleteLater();
  }
};
// Owning pointer for Qt objects that are released through TDeleteLater instead of delete.
template <class T>
using TQtPtr = std::unique_ptr<T, TDeleteLater>;

// Held by shared_ptr, so code that got the record from Find keeps it alive after RemoveWindow
// erases it. Timers maps each timer id to its QTimer.
struct TWindowRecord {
  HWND Handle = 0;
  std::string ClassName;
  TWindowProc Proc;
  TFd ListenFd;
  std::string SocketPath;
  TQtPtr<QSocketNotifier> Notifier;
  bool AcceptPaused = false;  // resting after accept failed for want of resources
  std::map<uint32_t, TQtPtr<QTimer>> Timers;
};

// An accepted connection to one local window. LastActive moves on each read that brought data and
// decides which connection CloseLongestIdle drops. Closed lets code that still holds the pointer
// see that CloseIncoming already ran.
struct TIncoming {
  TFd Fd;
  HWND Target = 0;
  TFrameReader Reader;
  TQtPtr<QSocketNotifier> Notifier;
  bool Closed = false;
  std::chrono::steady_clock::time_point LastActive = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> PartialSince;  // holds part of a frame
};

// Replies holds results by sequence until WaitForReply takes them. Broken marks a connection that
// must not be written or read again; all of it is guarded by outMutex_.
struct TOutgoing {
  TFd Fd;
  TFrameReader Reader;
  std::map<uint32_t, LRESULT> Replies;
  bool Broken = false;
};

class TMessageEvent : public QEvent {
 public:
  TMessageEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(EventType()), Window(window), Message(message), WParam(wParam), LParam(lParam) {}
  static QEvent::Type EventType() {
    // The event type is registered once, on first use, and the same value is shared by posting and
    // by TEventTarget::event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

class TEventTarget : public QObject {
 public:
  bool event(QEvent* e) override;
};

class THub {
 public:
  static THub& Instance() {
    static THub hub;
    return hub;
  }

  // Windows -------------------------------------------------------------------------
  HWND AddWindow(std::string className, TWindowProc proc) {
    auto record = std::make_shared<TWindowRecord>();
    // The atomic counter gives each window a distinct handle even when windows are created on
    // several threads.
    record->Handle = nextHandle_.fetch_add(1);
    record->ClassName = std::move(className);
    record->Proc = std::move(proc);
    {
      const std::lock_guard lock(mutex_);
      windows_[record->Handle] = record;
    }
    // Only named windows listen. If Listen fails, ListenFd stays -1, so Listening reports false
    // while the window still works inside this process.
    if (!record->ClassName.empty()) Listen(*record);
    return record->Handle;
  }

  // The record leaves windows_ under the lock first, so Find and Dispatch stop seeing it before
  // its timers, notifier and socket are torn down. The socket file is unlinked so that no later
  // program finds a dead name.
  void RemoveWindow(HWND handle) {
    std::shared_ptr<TWindowRecord> record;
    {
      const std::lock_guard lock(mutex_);
      auto it = windows_.find(handle);
      if (it == windows_.end()) return;
      record = it->second;
      windows_.erase(it);
    }
    record->Timers.clear();
    record->Notifier.reset();
    if (record->ListenFd.Get() >= 0) {
      record->ListenFd.Reset();
      ::unlink(record->SocketPath.c_str());
    }
    // The loop runs over a copy because CloseIncoming erases from incoming_.
    for (const auto& conn : std::vector(incoming_))
      if (conn->Target == handle) CloseIncoming(conn);
  }

  bool Listening(HWND handle) {
    const auto record = Find(handle);
    return record && record->ListenFd.Get() >= 0;
  }

  TWindowProc SetProc(HWND handle, TWindowProc proc) {
    const std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) return {};
    // Returns the previous procedure, or an empty one for an unknown handle.
    return std::exchange(it->second->Proc, std::move(proc));
  }

  std::shared_ptr<TWindowRecord> Find(HWND handle) {
    const std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second;
  }

  // The procedure is copied under the lock and called outside it, so a procedure can call SetProc,
  // RemoveWindow or send messages without deadlocking on mutex_. An unknown handle answers 0.
  LRESULT Dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowProc proc;
    {
      const std::lock_guard lock(mutex_);
      auto it = windows_.find(handle);
      if (it == windows_.end()) return 0;
      proc = it->second->Proc;
    }
    return CallProc(proc, message, wParam, lParam);
  }

  // Case-insensitive. windows_ is ordered by handle and handles only grow, so the earliest created
  // match wins.
  HWND FindLocal(std::string_view className) {
    const std::string wanted = Lower(className);
    const std::lock_guard lock(mutex_);
    for (const auto& [handle, record] : windows_)
      if (!record->ClassName.empty() && Lower(record->ClassName) == wanted) return handle;
    return 0;
  }

  std::vector<HWND> NamedLocalWindows() {
    std::vector<HWND> out;
    const std::lock_guard lock(mutex_);
    for (const auto& [handle, record] : windows_)
      if (!record->ClassName.empty()) out.push_back(handle);
    return out;
  }

  std::vector<std::string> OwnSocketPaths() {
    std::vector<std::string> out;
    const std::lock_guard lock(mutex_);
    for (const auto& [handle, record] : windows_)
      if (record->ListenFd.Get() >= 0) out.push_back(record->SocketPath);
    return out;
  }

  // Remote handles ------------------------------------------------------------------
  HWND RemoteHandle(const std::string& path) {
    const std::lock_guard lock(mutex_);
    auto it = remoteByPath_.find(path);
    if (it != remoteByPath_.end()) return it->second;
    const HWND handle = kRemoteHandleBit | static_cast<HWND>(remotePaths_.size() + 1);
    remotePaths_[handle] = path;
    remoteByPath_[path] = handle;
    return handle;
  }

  std::string RemotePath(HWND handle) {
    const std::lock_guard lock(mutex_);
    auto it = remotePaths_.find(handle);
    return it == remotePaths_.end() ? std::string() : it->second;
  }

  // Posting -------------------------------------------------------------------------
  bool PostLocal(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // Qt owns the event once postEvent has it. At delivery, Dispatch looks the window up again, so
    // a window removed in between gets nothing.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !Find(handle)) return false;
    QCoreApplication::postEvent(Target(), std::make_unique<TMessageEvent>(handle, message, wParam, lParam).release());
    return true;
  }

  bool PostRemote(const std::string& path, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posts carry sequence 0, since no reply pairs with them.
    TMessageFrame frame{TFrameKind::Post, 0, message, wParam, lParam};
    // Holding outMutex_ across the write keeps frames from different threads from interleaving on
    // one connection.
    const std::lock_guard lock(outMutex_);
    // A cached connection may belong to a listener that has gone. The first failed write drops it,
    // and the second attempt connects again by path.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto conn = OutgoingLocked(path);
      if (!conn) return false;
      if (WriteFrame(conn->Fd.Get(), frame)) return true;
      DropOutgoingLocked(path);  // the listener went; a new one may have the name now
    }
    return false;
  }

  // Sending -------------------------------------------------------------------------
  LRESULT SendLocal(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // From another thread the call blocks until the UI thread has run Dispatch, which is why
    // capturing result and the arguments by reference is sound.
    if (OnUiThread()) return Dispatch(handle, message, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        Target(), [&] { result = Dispatch(handle, message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
  }

  LRESULT SendRemote(const std::string& path, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!OnUiThread()) return SendFromWorker(path, message, wParam, lParam);
    const uint32_t sequence = nextSequence_.fetch_add(1);
    const TMessageFrame frame{TFrameKind::Send, sequence, message, wParam, lParam};
    std::shared_ptr<TOutgoing> conn;
    {
      const std::lock_guard lock(outMutex_);
      // Same two attempts as PostRemote. The lock is released before waiting, so other threads can
      // use outgoing connections during the wait.
      for (int attempt = 0; attempt < 2 && !conn; ++attempt) {
        conn = OutgoingLocked(path);
        if (!conn) return 0;
        if (!WriteFrame(conn->Fd.Get(), frame)) {
          DropOutgoingLocked(path);
          conn.reset();
        }
      }
    }
    if (!conn) return 0;
    // A failed connect, write or wait also yields 0, which a caller cannot tell from a procedure
    // that answered 0.
    return WaitForReply(path, conn, sequence);
  }

  // Timers --------------------------------------------------------------------------
  bool SetTimer(HWND handle, uint32_t id, uint32_t ms) {
    const auto record = Find(handle);
    // Timers work only on the UI thread. Setting an existing id again restarts it with the new
    // interval.
    if (!record || !QCoreApplication::instance() || !OnUiThread()) return false;
    auto& timer = record->Timers[id];
    if (!timer) {
      timer.reset(new QTimer);
      QObject::connect(timer.get(), &QTimer::timeout, [handle, id] {
        THub::Instance().Dispatch(handle, WM_TIMER, static_cast<WPARAM>(id), 0);
      });
    }
    // Intervals above INT_MAX are clamped, because QTimer takes an int.
    timer->start(static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)));
    return true;
  }

  bool KillTimer(HWND handle, uint32_t id) {
    const auto record = Find(handle);
    if (!record) return false;
    auto it = record->Timers.find(id);
    if (it == record->Timers.end()) return false;
    // Erasing the entry hands the QTimer to TDeleteLater; stopping it first keeps a queued timeout
    // from reaching the window.
    it->second->stop();
    record->Timers.erase(it);
    return true;
  }

  TEventTarget* Target() {
    std::call_once(targetOnce_, [this] {
      target_ = std::make_unique<TEventTarget>();
      // Moved to the application's thread, so posted message events and blocking invokes run there
      // even when a worker created the target.
      if (QCoreApplication* app = QCoreApplication::instance()) target_->moveToThread(app->thread());
    });
    return target_.get();
  }

 private:
  THub() = default;

  void Listen(TWindowRecord& record) {
    const std::string path = SocketPath(record.ClassName);
    sockaddr_un address;
    if (!FillAddress(path, address)) {
      qWarning("messaging: window class \"%s\" cannot be reached from other programs", record.ClassName.c_str());
      return;
    }
    struct stat st {};
    // An existing file that still accepts a connection belongs to a live owner, so this window
    // stays local. Otherwise the file is stale and is removed so bind can succeed.
    if (::lstat(path.c_str(), &st) == 0) {
      if (ConnectTo(path).Get() >= 0) {
        qWarning("messaging: another program already has a window of class \"%s\"", record.ClassName.c_str());
        return;
      }
      ::unlink(path.c_str());  // left behind by a program that ended without cleaning up
    }
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0) return;
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd.Get(), 64) != 0) {
      qWarning("messaging: cannot listen for window class \"%s\"", record.ClassName.c_str());
      return;
    }
    ::chmod(path.c_str(), 0600);
    record.SocketPath = path;
    record.ListenFd = std::move(fd);
    if (QCoreApplication::instance()) {
      const HWND handle = record.Handle;
      record.Notifier.reset(new QSocketNotifier(record.ListenFd.Get(), QSocketNotifier::Read));
      QObject::connect(record.Notifier.get(), &QSocketNotifier::activated, [handle] {
        try {
          THub::Instance().AcceptAll(handle);
        } catch (...) {
        }
      });
    }
  }

  // Accepts until the queue is empty. EINTR and ECONNABORTED retry, and other errors except EAGAIN
  // pause the listener. Each accepted connection is read at once, because its first frames may
  // already be waiting.
  void AcceptAll(HWND handle) {
    const auto record = Find(handle);
    if (!record || record->ListenFd.Get() < 0) return;
    if (record->AcceptPaused) return;
    for (;;) {
      TFd fd(::accept4(record->ListenFd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (fd.Get() < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) PauseAccepting(*record, errno);
        return;
      }
      // A refused peer's descriptor closes when fd goes out of scope at the loop's next turn.
      if (!PeerAllowed(fd.Get())) continue;  // closed as fd goes
      // At the limit the longest idle connection goes before the new one is added, so incoming_
      // never grows past kMaxIncoming.
      if (incoming_.size() >= kMaxIncoming) CloseLongestIdle();
      auto conn = std::make_shared<TIncoming>();
      conn->Fd = std::move(fd);
      conn->Target = handle;
      if (QCoreApplication::instance()) {
        conn->Notifier.reset(new QSocketNotifier(conn->Fd.Get(), QSocketNotifier::Read));
        std::weak_ptr<TIncoming> weak = conn;
        QObject::connect(conn->Notifier.get(), &QSocketNotifier::activated, [weak] {
          try {
            if (auto c = weak.lock()) THub::Instance().ReadIncoming(c);
          } catch (...) {
          }
        });
      }
      incoming_.push_back(conn);
      ReadIncoming(conn);
    }
  }

  // The connection stays queued when accept fails for want of descriptors or memory, so the
  // listener would fire again at once: it rests a while instead, and the longest idle
  // connection makes room.
  void PauseAccepting(TWindowRecord& record, int error) {
    qWarning("messaging: accepting a connection for \"%s\" failed (%s); trying again shortly",
             record.ClassName.c_str(), std::strerror(error));
    if (error == EMFILE || error == ENFILE) CloseLongestIdle();
    record.AcceptPaused = true;
    if (record.Notifier) record.Notifier->setEnabled(false);
    if (!QCoreApplication::instance()) return;
    const HWND handle = record.Handle;
    // After the rest the listener is enabled again, if the window still exists.
    QTimer::singleShot(kAcceptBackoffMs, Target(), [handle] {
      const auto r = THub::Instance().Find(handle);
      if (!r) return;
      r->AcceptPaused = false;
      if (r->Notifier) r->Notifier->setEnabled(true);
    });
  }

  void CloseLongestIdle() {
    if (incoming_.empty()) return;
    // Smallest LastActive means the longest time without data.
    const auto oldest = std::min_element(incoming_.begin(), incoming_.end(), [](const auto& a, const auto& b) {
      return a->LastActive < b->LastActive;
    });
    // A copy of the pointer is passed because CloseIncoming erases the vector element that *oldest
    // refers to.
    CloseIncoming(std::shared_ptr<TIncoming>(*oldest));
  }

  // Drops the peers that have held part of a frame for too long.
  void SweepPartialFrames() {
    const auto now = std::chrono::steady_clock::now();
    bool partial = false;
    // The loop runs over a copy, since CloseIncoming erases from incoming_. The timer stops once
    // no connection holds a partial frame.
    for (const auto& conn : std::vector(incoming_)) {
      if (!conn->PartialSince) continue;
      if (now - *conn->PartialSince >= kPartialFrameTimeout) {
        qWarning("messaging: a peer left a message frame unfinished; connection dropped");
        CloseIncoming(conn);
      } else {
        partial = true;
      }
    }
    if (!partial && sweep_) sweep_->stop();
  }

  void WatchPartialFrame(TIncoming& conn) {
    // Nothing pending clears the mark. Otherwise the first moment is kept while bytes stay
    // pending, so trickling more bytes does not restart the clock.
    if (conn.Reader.Buffered() == 0) {
      conn.PartialSince.reset();
      return;
    }
    if (!conn.PartialSince) conn.PartialSince = std::chrono::steady_clock::now();
    // The sweep timer lives on the UI thread, so without an application or on another thread only
    // the time is recorded.
    if (!QCoreApplication::instance() || !OnUiThread()) return;
    if (!sweep_) {
      sweep_.reset(new QTimer);
      QObject::connect(sweep_.get(), &QTimer::timeout, [] { THub::Instance().SweepPartialFrames(); });
    }
    if (!sweep_->isActive()) sweep_->start(kSweepIntervalMs);
  }

  // All complete frames are handled even when the stream ended. HandleIncoming may close the
  // connection, so Closed is checked after each frame and before the final step.
  void ReadIncoming(const std::shared_ptr<TIncoming>& conn) {
    if (conn->Closed) return;
    const TReadResult read = ReadAvailable(conn->Fd.Get(), conn->Reader);
    if (read == TReadResult::Data) conn->LastActive = std::chrono::steady_clock::now();
    // Frames that arrived before the end of the stream are still delivered.
    while (!conn->Closed) {
      const auto frame = conn->Reader.Next();
      if (!frame) break;
      HandleIncoming(conn, *frame);
    }
    if (conn->Closed) return;
    // Order matters: a malformed frame is reported and dropped first, a closed stream is dropped
    // quietly, and a healthy connection is watched for a frame left half sent.
    if (conn->Reader.Failed()) {
      qWarning("messaging: malformed message frame; connection dropped");
      CloseIncoming(conn);
    } else if (read == TReadResult::Closed) {
      CloseIncoming(conn);
    } else {
      WatchPartialFrame(*conn);
    }
  }

  void HandleIncoming(const std::shared_ptr<TIncoming>& conn, const TMessageFrame& frame) {
    switch (frame.Kind) {
      case TFrameKind::Post:
        // Without an application PostLocal fails and the message is dispatched at once instead.
        if (!PostLocal(conn->Target, frame.Message, frame.WParam, frame.LParam))
          Dispatch(conn->Target, frame.Message, frame.WParam, frame.LParam);
        break;
      case TFrameKind::Send: {
        // The result travels in the reply's WParam and is narrowed to 32 bits there.
        const LRESULT result = Dispatch(conn->Target, frame.Message, frame.WParam, frame.LParam);
        // The procedure may have closed this connection, for instance by removing its window, so
        // no reply is written then.
        if (!conn->Closed && !WriteFrame(conn->Fd.Get(), {TFrameKind::Reply, frame.Sequence, frame.Message, result, 0}))
          CloseIncoming(conn);
        break;
      }
      // Replies only belong on outgoing connections; one arriving here ends the connection.
      case TFrameKind::Reply:
        qWarning("messaging: reply on an incoming connection; connection dropped");
        CloseIncoming(conn);
        break;
    }
  }

  // Repeated calls do nothing. The caller's shared_ptr keeps the object alive after it leaves
  // incoming_.
  void CloseIncoming(const std::shared_ptr<TIncoming>& conn) {
    if (conn->Closed) return;
    conn->Closed = true;
    conn->Notifier.reset();
    conn->Fd.Reset();
    std::erase(incoming_, conn);
  }

  // Caller holds outMutex_. A healthy cached connection is reused; otherwise a new connection
  // replaces the entry, or nullptr is returned when the connect fails.
  std::shared_ptr<TOutgoing> OutgoingLocked(const std::string& path) {
    auto it = outgoing_.find(path);
    if (it != outgoing_.end() && !it->second->Broken) return it->second;
    TFd fd = ConnectTo(path);
    if (fd.Get() < 0) return nullptr;
    auto conn = std::make_shared<TOutgoing>();
    conn->Fd = std::move(fd);
    outgoing_[path] = conn;
    return conn;
  }

  void DropOutgoingLocked(const std::string& path) {
    auto it = outgoing_.find(path);
    if (it == outgoing_.end()) return;
    // Marking it Broken tells a WaitForReply still holding this connection to give up.
    it->second->Broken = true;
    outgoing_.erase(it);
  }

  // Reads replies of the connection into its table; false when the connection broke.
  bool ReadReplies(const std::string& path, const std::shared_ptr<TOutgoing>& conn) {
    const std::lock_guard lock(outMutex_);
    if (conn->Broken) return false;
    const TReadResult read = ReadAvailable(conn->Fd.Get(), conn->Reader);
    // Any frame other than a reply breaks the connection; replies received before it are kept.
    while (const auto frame = conn->Reader.Next()) {
      if (frame->Kind != TFrameKind::Reply) {
        qWarning("messaging: unexpected frame instead of a reply; connection dropped");
        conn->Broken = true;
        break;
      }
      conn->Replies[frame->Sequence] = frame->WParam;
    }
    if (conn->Reader.Failed() || read == TReadResult::Closed) conn->Broken = true;
    if (conn->Broken) {
      auto it = outgoing_.find(path);
      // Only this very connection is removed, since another thread may already have put a fresh
      // one under the same path.
      if (it != outgoing_.end() && it->second == conn) outgoing_.erase(it);
      return false;
    }
    return true;
  }

  // Waits for the reply to one sent message while serving the messages sent to this
  // process's windows meanwhile, so a peer that sends back during our call gets its answer.
  LRESULT WaitForReply(const std::string& path, const std::shared_ptr<TOutgoing>& conn, uint32_t sequence) {
    // Each turn first looks for the reply, then polls the outgoing socket, the listeners not
    // resting and the current incoming connections. With two listeners and three connections,
    // fds[1] to fds[2] are listeners and fds[3] to fds[5] connections. The one-second timeout
    // makes a Broken mark set elsewhere be seen.
    for (;;) {
      {
        const std::lock_guard lock(outMutex_);
        auto it = conn->Replies.find(sequence);
        if (it != conn->Replies.end()) {
          const LRESULT result = it->second;
          conn->Replies.erase(it);
          return result;
        }
        if (conn->Broken) return 0;
      }
      std::vector<pollfd> fds{{conn->Fd.Get(), POLLIN, 0}};
      std::vector<HWND> listeners;
      {
        const std::lock_guard lock(mutex_);
        for (const auto& [handle, record] : windows_)
          if (record->ListenFd.Get() >= 0 && !record->AcceptPaused) {
            fds.push_back({record->ListenFd.Get(), POLLIN, 0});
            listeners.push_back(handle);
          }
      }
      // The snapshot keeps the indexes stable while ReadIncoming closes connections and AcceptAll
      // adds them.
      const std::vector<std::shared_ptr<TIncoming>> incoming = incoming_;
      for (const auto& c : incoming) fds.push_back({c->Fd.Get(), POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), 1000);
      if (ready < 0 && errno != EINTR) return 0;
      if (ready <= 0) continue;
      // A broken connection goes back to the top, where the Broken check returns 0.
      if (fds[0].revents != 0 && !ReadReplies(path, conn)) continue;
      for (size_t i = 0; i < listeners.size(); ++i)
        if (fds[1 + i].revents != 0) AcceptAll(listeners[i]);
      for (size_t i = 0; i < incoming.size(); ++i)
        if (fds[1 + listeners.size() + i].revents != 0) ReadIncoming(incoming[i]);
    }
  }

  // A worker thread cannot serve this process's windows; it uses a connection of its own.
  LRESULT SendFromWorker(const std::string& path, UINT message, WPARAM wParam, LPARAM lParam) {
    // A new connection for each call, closed on return. The wait has no timeout, and frames other
    // than the matching reply are skipped.
    TFd fd = ConnectTo(path);
    if (fd.Get() < 0) return 0;
    const uint32_t sequence = nextSequence_.fetch_add(1);
    if (!WriteFrame(fd.Get(), {TFrameKind::Send, sequence, message, wParam, lParam})) return 0;
    TFrameReader reader;
    for (;;) {
      pollfd p{fd.Get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      const TReadResult read = ReadAvailable(fd.Get(), reader);
      while (const auto frame = reader.Next())
        if (frame->Kind == TFrameKind::Reply && frame->Sequence == sequence) return frame->WParam;
      if (reader.Failed() || read == TReadResult::Closed) return 0;
    }
  }

  std::mutex mutex_;  // windows_ and the remote handle tables
  std::map<HWND, std::shared_ptr<TWindowRecord>> windows_;
  std::map<HWND, std::string> remotePaths_;
  std::map<std::string, HWND> remoteByPath_;
  std::atomic<HWND> nextHandle_{kFirstLocalHandle};
  std::atomic<uint32_t> nextSequence_{1};

  std::vector<std::shared_ptr<TIncoming>> incoming_;  // UI thread only
  TQtPtr<QTimer> sweep_;                               // drops unfinished frames; UI thread only

  // Lock order where both are needed: WaitForReply never holds outMutex_ while taking mutex_.
  std::mutex outMutex_;  // outgoing_ and every outgoing connection's state
  std::map<std::string, std::shared_ptr<TOutgoing>> outgoing_;

  std::once_flag targetOnce_;
  std::unique_ptr<TEventTarget> target_;
};

// Other events go to the base class; message events are dispatched to their window by handle.
bool TEventTarget::event(QEvent* e) {
  if (e->type() != TMessageEvent::EventType()) return QObject::event(e);
  const auto* m = static_cast<TMessageEvent*>(e);
  THub::Instance().Dispatch(m->Window, m->Message, m->WParam, m->LParam);
  return true;
}

bool IsRemote(HWND window) { return (window & kRemoteHandleBit) != 0; }

// Sorted paths of socket files in the runtime folder owned by this user. lstat does not follow
// links, so a link to a socket is not taken.
std::vector<std::string> SocketsInFolder() {
  std::vector<std::string> paths;
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return paths;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return paths;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) continue;
    const std::string path = folder + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) paths.push_back(path);
  }
  ::closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

// -----------------------------------------------------------------------------------------

TWindowHandle::TWindowHandle(std::string className, TWindowProc proc) : className_(className) {
  // className_ is copied before className is moved into the hub.
  handle_ = THub::Instance().AddWindow(std::move(className), std::move(proc));
}

TWindowHandle::~TWindowHandle() { THub::Instance().RemoveWindow(handle_); }

bool TWindowHandle::Listening() const { return THub::Instance().Listening(handle_); }

TWindowProc TWindowHandle::SetProc(TWindowProc proc) { return THub::Instance().SetProc(handle_, std::move(proc)); }

HWND FindWindow(std::string_view className) {
  if (className.empty()) return 0;
  THub& hub = THub::Instance();
  // Local windows come first; a remote name is found only if its socket accepts a connection now.
  // The handle stays the same later, even after that peer ends.
  if (const HWND local = hub.FindLocal(className)) return local;
  const std::string path = SocketPath(className);
  if (path.empty() || ConnectTo(path).Get() < 0) return 0;
  return hub.RemoteHandle(path);
}

bool IsWindow(HWND window) {
  if (window == 0) return false;
  if (!IsRemote(window)) return THub::Instance().Find(window) != nullptr;
  const std::string path = THub::Instance().RemotePath(window);
  // A remote window counts as alive only while its socket accepts a new connection.
  return !path.empty() && ConnectTo(path).Get() >= 0;
}

uint32_t GetWindowProcessId(HWND window) {
  if (window == 0) return 0;
  if (!IsRemote(window)) return THub::Instance().Find(window) ? static_cast<uint32_t>(::getpid()) : 0;
  const std::string path = THub::Instance().RemotePath(window);
  const TFd fd = path.empty() ? TFd() : ConnectTo(path);
  if (fd.Get() < 0) return 0;
  // The process id comes from the connected peer's credentials; without them the answer is 0.
  const auto cred = PeerCredentials(fd.Get());
  return cred ? static_cast<uint32_t>(cred->pid) : 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // A broadcast reports true whatever each delivery did.
    BroadcastMessage(message, wParam, lParam);
    return true;
  }
  THub& hub = THub::Instance();
  if (!IsRemote(window)) return hub.PostLocal(window, message, wParam, lParam);
  const std::string path = hub.RemotePath(window);
  return !path.empty() && hub.PostRemote(path, message, wParam, lParam);
}

namespace {
// High goes in the upper 16 bits and low in the lower: PackHalves(10, 20) is 0x0014000A. Each half
// keeps only 16 bits.
WPARAM PackHalves(int32_t low, int32_t high) {
  return static_cast<WPARAM>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}
// Halves are read back sign-extended: 0xFFFF gives -1, and a value of 40000 comes back as -25536.
int32_t LowHalf(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFFu); }
int32_t HighHalf(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }
}  // namespace

bool SetWindowPos(HWND window, const TWindowPos& pos, bool show) {
  // WParam carries Left high and Top low, and LParam carries Width high and Height low, matching
  // UnpackWindowPos.
  if (!PostMessage(window, WM_WINDOWPOSCHANGING, PackHalves(pos.Top, pos.Left), PackHalves(pos.Height, pos.Width)))
    return false;
  return !show || PostMessage(window, WM_SHOWWINDOW, 1, 0);
}

TWindowPos UnpackWindowPos(WPARAM wParam, LPARAM lParam) {
  return {HighHalf(wParam), LowHalf(wParam), HighHalf(lParam), LowHalf(lParam)};
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  THub& hub = THub::Instance();
  if (window == HWND_BROADCAST) {
    // Each named local window and then each other program's socket gets the message in turn, each
    // send waiting for its answer. Sockets of this process are skipped, and the broadcast always
    // answers 0.
    for (const HWND local : hub.NamedLocalWindows()) hub.SendLocal(local, message, wParam, lParam);
    const auto own = hub.OwnSocketPaths();
    for (const auto& path : SocketsInFolder())
      if (std::find(own.begin(), own.end(), path) == own.end()) hub.SendRemote(path, message, wParam, lParam);
    return 0;
  }
  if (!IsRemote(window)) return hub.Find(window) ? hub.SendLocal(window, message, wParam, lParam) : 0;
  const std::string path = hub.RemotePath(window);
  return path.empty() ? 0 : hub.SendRemote(path, message, wParam, lParam);
}

UINT RegisterWindowMessage(std::string_view name) {
  // The value is computed from the lower-case name alone, so any process and any case give the
  // same number. It always lies from 0xC000 to 0xFFFF, and different names can share one.
  uint32_t hash = 2166136261u;  // FNV-1a of the lower-case name
  for (const char c : Lower(name)) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return 0xC000u + hash % 0x4000u;
}

void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  THub& hub = THub::Instance();
  for (const HWND local : hub.NamedLocalWindows()) hub.PostLocal(local, message, wParam, lParam);
  // This process's own sockets are skipped, since its windows were already reached through
  // PostLocal.
  const auto own = hub.OwnSocketPaths();
  for (const auto& path : SocketsInFolder())
    if (std::find(own.begin(), own.end(), path) == own.end()) hub.PostRemote(path, message, wParam, lParam);
}

void ProcessMessages() {
  // Runs pending Qt events, posted messages included, on the calling thread; without an
  // application nothing happens.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool SetTimer(HWND window, uint32_t id, uint32_t ms) { return THub::Instance().SetTimer(window, id, ms); }

bool KillTimer(HWND window, uint32_t id) { return THub::Instance().KillTimer(window, id); }

}  // namespace platform
