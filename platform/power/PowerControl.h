#pragma once
// Powering the computer off and hibernating it. The real backend asks systemd-logind on the
// system bus; without logind the computer can neither hibernate nor be powered off from
// here, which the agent treats like a missing power library. Tests use the fake.
#include <memory>
#include <string>
#include <vector>

class QDBusConnection;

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
class TLogindPowerControl : public IPowerControl {
 public:
  // The system bus.
  TLogindPowerControl();
  // The named connection (tests use a private bus).
  explicit TLogindPowerControl(const QDBusConnection& bus);
  ~TLogindPowerControl() override;
  TLogindPowerControl(const TLogindPowerControl&) = delete;
  TLogindPowerControl& operator=(const TLogindPowerControl&) = delete;

  bool CanHibernate() override;
  bool PowerOff() override;
  bool Hibernate() override;

 private:
  bool Call(const char* method);
  std::unique_ptr<QDBusConnection> bus_;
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
