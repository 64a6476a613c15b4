#pragma once
// Windows, window messages, timers and named objects on the Qt event loop.
//
// A window is a handle with an optional class name and a message procedure. Posted
// messages are queued FIFO on the UI thread; sent messages wait for the procedure's
// result. A window with a class name listens on a Unix-domain socket named after the class
// in the per-user runtime folder, so other processes of the same user find it by class and
// post or send to it. wParam and lParam are 32-bit everywhere.
//
// Needs a QCoreApplication (or QApplication) for windows, posting and timers.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

using UINT = uint32_t;
using WPARAM = int32_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using HWND = uint64_t;  // 0 = no window

inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr WPARAM PBT_APMSUSPEND = 4;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

using TWindowProc = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

// A window owned by the UI thread. Exceptions thrown by its procedure are caught and
// dropped where the message is delivered.
class TWindowHandle {
 public:
  // An empty class name makes a window that only this process can reach (by handle).
  TWindowHandle(std::string className, TWindowProc proc);
  ~TWindowHandle();
  TWindowHandle(const TWindowHandle&) = delete;
  TWindowHandle& operator=(const TWindowHandle&) = delete;

  HWND Handle() const { return handle_; }
  const std::string& ClassName() const { return className_; }
  // True when the window is reachable from other processes through its socket.
  bool Listening() const;
  // Installs another procedure and returns the one it replaces, so the new one can pass
  // the messages it does not handle on.
  TWindowProc SetProc(TWindowProc proc);

 private:
  HWND handle_ = 0;
  std::string className_;
};

// This process's windows first, then another process's window through its socket; 0 when
// none answers.
HWND FindWindow(std::string_view className);
bool IsWindow(HWND window);
// The process that owns the window (GetWindowThreadProcessId); 0 when it is not there.
uint32_t GetWindowProcessId(HWND window);
// Queues the message for the window; false when the window is not there. Thread-safe.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure and returns its result (0 when the window is not there or
// goes away meanwhile). While waiting for another process, sent messages that arrive for
// this process's windows are served, so a procedure that sends back to the caller does not
// deadlock; posted ones stay queued. From a worker thread the call waits until the UI
// thread runs the procedure from its event loop.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A window's place on the screen, as SetWindowPos gives it.
struct TWindowPos {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TWindowPos&) const = default;
};
// Places a window of this or another process and shows it when asked (SetWindowPos with
// SWP_SHOWWINDOW). The window's procedure gets WM_WINDOWPOSCHANGING with the place in
// 16-bit halves (wParam: Top low, Left high; lParam: Height low, Width high; read them with
// UnpackWindowPos), then, with show, WM_SHOWWINDOW with wParam 1. Both are posted, in
// that order; false when the window is not there.
bool SetWindowPos(HWND window, const TWindowPos& pos, bool show);
TWindowPos UnpackWindowPos(WPARAM wParam, LPARAM lParam);
// One number in 0xC000-0xFFFF per name (compared without regard to case), the same in
// every process.
UINT RegisterWindowMessage(std::string_view name);
// Posts the message to every window with a class name: this process's and every socket in
// the runtime folder.
void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
// One pass of the event loop: delivers what is queued, then returns.
void ProcessMessages();
// WM_TIMER with wParam id every ms milliseconds; setting an existing id restarts it.
// Only for this process's windows.
bool SetTimer(HWND window, uint32_t id, uint32_t ms);
bool KillTimer(HWND window, uint32_t id);

// An flock-held lock file in the runtime folder, held until the object goes or the
// process ends.
class TNamedMutex {
 public:
  // alreadyExists is true when another holder has the lock; the object returned then
  // holds nothing. nullptr when the lock file cannot be made.
  static std::unique_ptr<TNamedMutex> Create(std::string_view name, bool& alreadyExists);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;
  bool Owned() const { return owned_; }

 private:
  TNamedMutex(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_ = -1;
  bool owned_ = false;
};

// An in-process auto-reset event found by name. Thread-safe: Set may come from any thread.
class TNamedEvent {
  struct TPrivate {};

 public:
  // The existing event of that name, else a new one (not signalled). The name lives as
  // long as someone holds the event.
  static std::shared_ptr<TNamedEvent> Create(std::string_view name);
  // The existing event of that name; nullptr when none is alive.
  static std::shared_ptr<TNamedEvent> Open(std::string_view name);
  void Set();
  void Reset();
  // True when the event was signalled within ms (kInfinite waits forever); a successful
  // wait resets it.
  bool Wait(uint32_t ms);

  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  explicit TNamedEvent(TPrivate) {}

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool signalled_ = false;
};

}  // namespace platform
