/*
 * Chains a procedure in front of a window's own. The registered activation message is counted and
 * restores and raises the main form, while every other message passes to the previous procedure.
 */
#include "InstanceActivation.h"

#include "Folders.h"

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<int32_t> Activations = 0;

void RecordActivation() {
  ++Activations;
  // When the variable names a non-empty path, each activation also appends the executable name and
  // the process id there as one line.
  if (const char* log = std::getenv("TAVELO_ACTIVATION_LOG"); log && *log) {
    platform::AppendToLog(log, platform::ExecutableName() + ' ' + std::to_string(::getpid()) + '\n');
  }
}

}  // namespace

bool ForceForegroundWindow(QWidget* window) {
  if (!window || !window->isVisible()) return false;
  window->raise();
  window->activateWindow();
  return true;
}

platform::TWindowProc MainWindowProc(platform::UINT activationMessage, std::function<QWidget*()> mainForm,
                                     platform::TWindowProc previous) {
  return [activationMessage, mainForm = std::move(mainForm), previous = std::move(previous)](
             platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) -> platform::LRESULT {
    // With no previous procedure, other messages return 0.
    if (message != activationMessage) return previous ? previous(message, wParam, lParam) : 0;
    RecordActivation();
    QWidget* form = mainForm ? mainForm() : nullptr;
    if (form && form->isMinimized()) {
      form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
      form->showNormal();
    }
    if (form) ForceForegroundWindow(form);
    return 0;
  };
}

platform::UINT InstallMainWindowProc(platform::TWindowHandle& window, std::string_view messageName,
                                     std::function<QWidget*()> mainForm) {
  const platform::UINT message = platform::RegisterWindowMessage(messageName);
  // The procedure being replaced is taken first, so the new one can pass other messages on to it.
  platform::TWindowProc previous = window.SetProc({});
  window.SetProc(MainWindowProc(message, std::move(mainForm), std::move(previous)));
  return message;
}

int32_t ActivationCount() { return Activations.load(); }
