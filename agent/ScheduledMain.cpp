// The recording agent's entry: one instance per user; a second start brings the first one
// to the front and ends.
#include "AgentController.h"
#include "MainForm.h"
#include "Messaging.h"
#include "PowerControl.h"
#include "ProgramVariant.h"
#include "Registry.h"
#include "RuntimeFolderWarning.h"
#include "WakeTimer.h"

#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// With TAVELO_POWER_LOG set (test runs), power requests and wake alarms are written to that
// file instead of reaching the computer.
class TLoggedPower : public platform::IPowerControl {
 public:
  // Stands in for the computer's power control: requests are written to the file rather than
  // carried out.
  explicit TLoggedPower(std::string file) : file_(std::move(file)) {}
  // Reports hibernation as always available, so hibernate requests reach the log too.
  bool CanHibernate() override { return true; }
  bool PowerOff() override { return Log("PowerOff"); }
  bool Hibernate() override { return Log("Hibernate"); }
  // Opens the file for appending on each call, so lines from both logger objects land in the one
  // file in call order; it always returns true.
  bool Log(const std::string& line) {
    std::ofstream(file_, std::ios::app) << line << '\n';
    return true;
  }

 private:
  std::string file_;
};

class TLoggedWake : public platform::TFakeWakeTimer {
 public:
  // Keeps a reference to the logger: that logger has to stay alive as long as this timer is used.
  explicit TLoggedWake(TLoggedPower& log) : log_(log) {}
  bool Arm(platform::TWakeTime when) override {
    platform::TFakeWakeTimer::Arm(when);
    // Records the armed time as whole seconds since the clock's epoch, after the fake base timer
    // has taken it.
    return log_.Log("Wake " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count()));
  }
  void Cancel() override {
    platform::TFakeWakeTimer::Cancel();
    log_.Log("WakeCancel");
  }

 private:
  TLoggedPower& log_;
};

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name when there is one, keeping only the user's arguments.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  SetProgramVariant(TProgramVariant::Agent);

  // A missing or unusable runtime folder ends the program with status 1 before anything else
  // starts.
  if (!RequireRuntimeFolder("Scheduled", argc, argv)) return 1;
  bool alreadyExists = false;
  const auto mutex = platform::TNamedMutex::Create(kAgentMutexName, alreadyExists);
  // If the named mutex cannot be created at all, the program ends without starting.
  if (!mutex) return 0;
  if (alreadyExists) {
    // Only a core application is created on this path; no window is shown before the message is
    // broadcast and the program ends.
    QCoreApplication app(argc, argv);
    platform::SendMessage(platform::HWND_BROADCAST, platform::RegisterWindowMessage(kAgentMutexName), 0, 0);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral("2.5.0.0"));
  QApplication::setQuitOnLastWindowClosed(false);  // the window hides to the tray

  TAgentServices services;
  // Owns the logger the wake timer refers to; the power service gets its own logger object writing
  // to the same file.
  std::unique_ptr<TLoggedPower> logged;
  // The variable must be set and non-empty; otherwise the real wake timer and power control are
  // used.
  if (const char* log = std::getenv("TAVELO_POWER_LOG"); log && *log) {
    logged = std::make_unique<TLoggedPower>(log);
    services.Wake = std::make_unique<TLoggedWake>(*logged);
    services.Power = std::make_unique<TLoggedPower>(log);
  } else {
    services.Wake = platform::CreateWakeTimer();
    services.Power = std::make_unique<platform::TLogindPowerControl>();
  }
  services.Tray = CreateSystemTrayBackend();
  services.GuidePageAddress =
      platform::Registry::ReadString(platform::RootKey::CurrentUser, kAgentLanguageKey, "GuidePage").value_or("");

  TFormMainWindow mainWindow(std::move(services), arguments);
  // The event loop is skipped if the window asked to end while it was being built.
  if (!mainWindow.TerminateRequested()) app.exec();
  return 0;
}
