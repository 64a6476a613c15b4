#pragma once
// Keeps the screen saver and the monitor's power saving from starting while the TV plays.
//
// The desktop's own inhibit service (org.freedesktop.ScreenSaver on the session bus) holds
// the request; the user's settings are never changed, so releasing the inhibit, or the
// process ending, leaves exactly what the user had before.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDBusConnection;

namespace platform {

class IScreenSaverInhibitor {
 public:
  virtual ~IScreenSaverInhibitor() = default;
  // True when the desktop took the request (a second call while held keeps the first).
  virtual bool Inhibit(std::string_view application, std::string_view reason) = 0;
  // Releases a held request; nothing when none is held.
  virtual void UnInhibit() = 0;
  virtual bool Inhibited() const = 0;
};

inline constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
inline constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
inline constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// Through org.freedesktop.ScreenSaver Inhibit/UnInhibit. Without a session bus or the
// service, Inhibit answers false and nothing else happens. The request is released when
// the object goes.
class TDBusScreenSaverInhibitor : public IScreenSaverInhibitor {
 public:
  // The session bus.
  TDBusScreenSaverInhibitor();
  // The named connection (tests use a private bus).
  explicit TDBusScreenSaverInhibitor(const QDBusConnection& connection);
  ~TDBusScreenSaverInhibitor() override;
  TDBusScreenSaverInhibitor(const TDBusScreenSaverInhibitor&) = delete;
  TDBusScreenSaverInhibitor& operator=(const TDBusScreenSaverInhibitor&) = delete;

  bool Inhibit(std::string_view application, std::string_view reason) override;
  void UnInhibit() override;
  bool Inhibited() const override { return cookie_.has_value(); }

 private:
  std::unique_ptr<QDBusConnection> connection_;
  std::optional<uint32_t> cookie_;
};

std::unique_ptr<IScreenSaverInhibitor> CreateScreenSaverInhibitor();

}  // namespace platform
