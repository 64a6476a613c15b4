#include "WindowStacking.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "X11WindowState.h"

TWindowStacking::TWindowStacking(QWidget& tvWindow) : tv_(tvWindow) { qApp->installEventFilter(this); }

TWindowStacking::~TWindowStacking() {
  if (qApp) qApp->removeEventFilter(this);
}

bool TWindowStacking::Unowned(const QWidget& window) const {
  if (&window == &tv_ || !window.isWindow() || window.parentWidget()) return false;
  const Qt::WindowType type = window.windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

void TWindowStacking::TVWindowOnTop(bool on) {
  onTop_ = on;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (Unowned(*window) && !window->isModal() && window->isVisible()) platform::SetKeepAbove(*window, on, on);
}

bool TWindowStacking::eventFilter(QObject* watched, QEvent* event) {
  // The show event comes before the window is mapped: what the window manager reads then
  // holds from the start.
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!Unowned(*window)) return false;
  if (!window->isModal()) {
    platform::SetKeepAbove(*window, onTop_, false);
  } else if (tv_.isVisible() && !tv_.isMinimized() && tv_.windowHandle() && window->windowHandle()) {
    // Not over a minimised or hidden TV window: a window manager hides the transients of
    // a window that is not shown.
    window->windowHandle()->setTransientParent(tv_.windowHandle());
  }
  return false;
}
