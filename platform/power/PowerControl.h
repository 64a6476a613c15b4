#pragma once
// Powering the computer off and hibernating it. The real backend asks systemd-logind on the
// system bus; without logind the computer can neither hibernate nor be powered off from
// here, which the agent treats like a missing power library. Tests use the fake.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;
class QDBusPendingCallWatcher;

namespace platform {

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  // Whether the computer can hibernate now.
  virtual bool CanHibernate() = 0;
  // Asks for the power-off or the hibernation; false when it was refused.
  virtual bool PowerOff() = 0;
  virtual bool Hibernate() = 0;
};

// org.freedesktop.login1.Manager: CanHibernate ("yes"), PowerOff(false), Hibernate(false).
// The scheduler asks CanHibernate every second: logind is asked once and waited for, then
// the answer is kept, and after each refresh period one question goes out without waiting,
// its answer taken when it arrives (on the caller's thread, which runs an event loop), so a
// slow logind never holds the caller up.
class TLogindPowerControl : public IPowerControl {
 public:
  static constexpr std::chrono::milliseconds kCanHibernateRefresh{60000};

  // The system bus.
  TLogindPowerControl();
  // The named connection (tests use a private bus).
  explicit TLogindPowerControl(const QDBusConnection& bus,
                               std::chrono::milliseconds canHibernateRefresh = kCanHibernateRefresh);
  ~TLogindPowerControl() override;
  TLogindPowerControl(const TLogindPowerControl&) = delete;
  TLogindPowerControl& operator=(const TLogindPowerControl&) = delete;

  bool CanHibernate() override;
  bool PowerOff() override;
  bool Hibernate() override;

 private:
  bool Call(const char* method);
  void AskCanHibernateWithoutWaiting();
  std::unique_ptr<QDBusConnection> bus_;
  std::chrono::milliseconds canHibernateRefresh_;
  std::optional<bool> canHibernate_;
  std::chrono::steady_clock::time_point answeredAt_;
  std::unique_ptr<QDBusPendingCallWatcher> pending_;
};

// Records the requests and does nothing.
class TFakePowerControl : public IPowerControl {
 public:
  bool CanHibernate() override { return Hibernatable; }
  bool PowerOff() override {
    Calls.push_back("PowerOff");
    return true;
  }
  bool Hibernate() override {
    Calls.push_back("Hibernate");
    return true;
  }
  bool Hibernatable = true;
  std::vector<std::string> Calls;
};

}  // namespace platform
