/*
 * Connects the application window to an icon in the notification area through an ITrayBackend.
 * TSystemTrayBackend turns QSystemTrayIcon activations into OnClicked or OnDoubleClicked, and the
 * TTrayIcon constructor installs handlers on both. TTrayIcon then raises its own mouse and click
 * events, and a right click pops up PopupMenu. Minimize hides the window and shows the icon, while
 * Restore undoes this. The window is fetched through a callback at each use and may be null.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

class TSystemTrayBackend : public ITrayBackend {
 public:
  TSystemTrayBackend() {
    // Reasons other than these four, such as Unknown, are dropped.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
      switch (reason) {
        case QSystemTrayIcon::Trigger:
          if (OnClicked) OnClicked(TTrayButton::Left);
          break;
        case QSystemTrayIcon::Context:
          if (OnClicked) OnClicked(TTrayButton::Right);
          break;
        case QSystemTrayIcon::MiddleClick:
          if (OnClicked) OnClicked(TTrayButton::Middle);
          break;
        case QSystemTrayIcon::DoubleClick:
          if (OnDoubleClicked) OnDoubleClicked();
          break;
        default:
          break;
      }
    });
  }
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  void SetVisible(bool visible) override { icon_.setVisible(visible); }
  bool Visible() const override { return icon_.isVisible(); }
  void SetToolTip(const QString& tip) override { icon_.setToolTip(tip); }
  void SetIcon(const QIcon& icon) override { icon_.setIcon(icon); }
  void PopupMenu(QMenu& menu, const QPoint& at) override { menu.popup(at); }

 private:
  QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<ITrayBackend> CreateSystemTrayBackend() { return std::make_unique<TSystemTrayBackend>(); }

TTrayIcon::TTrayIcon(std::unique_ptr<ITrayBackend> backend, std::function<QWidget*()> window)
    : backend_(std::move(backend)), window_(std::move(window)) {
  backend_->SetIcon(QApplication::windowIcon());
  SetHint(QApplication::applicationDisplayName());
  backend_->OnClicked = [this](TTrayButton button) { Clicked(button); };
  backend_->OnDoubleClicked = [this] {
    if (OnDblClick) OnDblClick();
  };
}

void TTrayIcon::SetHint(const QString& hint) {
  // A null tip_ means SetHint has not run yet, so the first call always reaches the backend, even
  // when hint equals the initial hint_.
  if (hint == hint_ && !tip_.isNull()) return;
  hint_ = hint;
  // A 100-character hint gives a 63-character tip, while hint_ keeps all 100 characters.
  tip_ = hint.left(kTrayTipLength);
  backend_->SetToolTip(tip_);
}

void TTrayIcon::SetIcon(const QIcon& icon) { backend_->SetIcon(icon); }

void TTrayIcon::ShowIcon(bool show) {
  backend_->SetVisible(show && backend_->Available());
  // This records the request even without a notification area, so Minimize and Restore follow what
  // was asked rather than what is visible.
  iconShown_ = show;
}

void TTrayIcon::SetAlwaysShowIcon(bool value) {
  alwaysShowIcon_ = value;
  if (value) ShowIcon(true);
}

void TTrayIcon::Minimize() {
  QWidget* window = window_();
  if (window) {
    if (backend_->Available())
      window->hide();
    else
      window->showMinimized();  // no notification area to come back from
  }
  // With alwaysShowIcon_ set, the icon is already up from SetAlwaysShowIcon, and Restore will not
  // hide it.
  if (!alwaysShowIcon_ && !iconShown_) ShowIcon(true);
  if (OnMinimize) OnMinimize();
}

void TTrayIcon::Restore() {
  if (!alwaysShowIcon_ && iconShown_) ShowIcon(false);
  QWidget* window = window_();
  if (window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
  if (OnRestore) OnRestore();
}

void TTrayIcon::Clicked(TTrayButton button) {
  // Order of events: mouse down, then the click or the menu, then mouse up.
  if (OnMouseDown) OnMouseDown(button);
  if (button == TTrayButton::Left && OnClick) OnClick();
  if (button == TTrayButton::Right) PopupAtCursor();
  if (OnMouseUp) OnMouseUp(button);
}

void TTrayIcon::PopupAtCursor() {
  QWidget* window = window_();
  // The menu appears only while the window is hidden or missing.
  if (!PopupMenu || (window && window->isVisible())) return;
  PopupMenu->activateWindow();
  backend_->PopupMenu(*PopupMenu, QCursor::pos());
}
