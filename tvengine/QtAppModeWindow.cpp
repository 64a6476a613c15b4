/*
 * Adapts a Qt top-level widget to the app-mode window interface and forwards the skin frame and
 * menu calls to the functions given. The widget is held by a QPointer, so once it is destroyed the
 * frame setters return false.
 */
#include "QtAppModeWindow.h"

TQtAppModeWindow::TQtAppModeWindow(QWidget& window, std::function<void(bool)> setSkinFrameVisible,
                                   std::function<void()> applyAppModeMenu)
    : window_(&window),
      setSkinFrameVisible_(std::move(setSkinFrameVisible)),
      applyAppModeMenu_(std::move(applyAppModeMenu)) {}

bool TQtAppModeWindow::SetResizableFrame(bool resizable) {
  if (!window_) return false;
  // Limits are saved only on the first fixed call, so repeated calls don't overwrite them with the
  // fixed size.
  if (!resizable && !fixed_) {
    minimum_ = window_->minimumSize();
    maximum_ = window_->maximumSize();
    window_->setFixedSize(window_->size());
    fixed_ = true;
  } else if (resizable && fixed_) {
    window_->setMinimumSize(minimum_);
    window_->setMaximumSize(maximum_);
    fixed_ = false;
  }
  return true;
}

bool TQtAppModeWindow::SetToolWindow(bool tool) {
  if (!window_) return false;
  const bool visible = window_->isVisible();
  const Qt::WindowFlags flags = window_->windowFlags();
  // Tool and Window share the window-type bits: replace the type, keep the hints.
  window_->setWindowFlags((flags & ~Qt::WindowType_Mask) | (tool ? Qt::Tool : Qt::Window));
  // setWindowFlags hides a visible widget, so it is shown again.
  if (visible) window_->show();
  return (window_->windowType() == Qt::Tool) == tool;
}

void TQtAppModeWindow::SetSkinFrameVisible(bool visible) {
  if (setSkinFrameVisible_) setSkinFrameVisible_(visible);
}

void TQtAppModeWindow::ApplyAppModeMenu() {
  if (applyAppModeMenu_) applyAppModeMenu_();
}
