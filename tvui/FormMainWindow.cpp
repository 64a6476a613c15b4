#include "FormMainWindow.h"

#include "InstanceActivation.h"
#include "LauncherLink.h"
#include "OEMInfo.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {
TFormMainWindow* TheMainForm = nullptr;
}  // namespace

TFormMainWindow* MainForm() { return TheMainForm; }

TFormMainWindow::TFormMainWindow(QWidget* parent) : QWidget(parent) {
  TheMainForm = this;
  window_ = std::make_unique<platform::TWindowHandle>(
      GetProductClassName(),
      [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
      });
  msgActivateInstance_ = InstallMainWindowProc(*window_, GetProductMutexName(), [] { return MainForm(); });
}

TFormMainWindow::~TFormMainWindow() {
  window_.reset();
  if (TheMainForm == this) TheMainForm = nullptr;
}

platform::LRESULT TFormMainWindow::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  // Closing: the window message, and the launcher's command 1 (exit).
  if (message == platform::WM_CLOSE || (message == MsgRemoteCommand && wParam == 1)) close();
  return 0;
}

void TFormMainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing the main form ends the program, hidden or not.
  QCoreApplication::quit();
}
