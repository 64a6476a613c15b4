#pragma once
// The desktop's session events, delivered to a window as the Windows messages its design
// handles: the end of the session (the session manager asks the application to save) is
// sent as WM_QUERYENDSESSION, a suspend (logind's PrepareForSleep(true)) as
// WM_POWERBROADCAST with PBT_APMSUSPEND, and the resume as PBT_APMRESUMESUSPEND.
//
// While it waits for a suspend, the object holds a logind "delay" lock on sleep, so the
// window's handler runs before the machine sleeps; the lock goes after the handler
// returned, or with the process.
#include <QObject>
#include <memory>

#include "Messaging.h"

class QDBusConnection;
class QSessionManager;

namespace platform {

inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManagerInterface = "org.freedesktop.login1.Manager";

class TDesktopMessages : public QObject {
  Q_OBJECT

 public:
  // logind on the system bus; the session manager of the running QGuiApplication.
  explicit TDesktopMessages(HWND window);
  // logind on the given connection (tests use a private bus).
  TDesktopMessages(HWND window, const QDBusConnection& logindBus);
  ~TDesktopMessages() override;
  TDesktopMessages(const TDesktopMessages&) = delete;
  TDesktopMessages& operator=(const TDesktopMessages&) = delete;

  bool HoldsSleepDelay() const { return sleepDelay_ >= 0; }

 private slots:
  void PrepareForSleep(bool start);
  void CommitDataRequest(QSessionManager& manager);

 private:
  void TakeSleepDelay();
  void ReleaseSleepDelay();

  HWND window_;
  std::unique_ptr<QDBusConnection> bus_;
  int sleepDelay_ = -1;
};

}  // namespace platform
