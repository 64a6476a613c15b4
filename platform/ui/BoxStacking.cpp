/*
 * Keeps modal windows, the boxes, above the TV program's window. A filter installed on the whole
 * application sets each box's keep-above state when it is shown. Update changes the state of the
 * boxes showing when tvRunning flips. Raise and RaiseOverNewTVWindows lift the boxes after a TV
 * window appears. above_ holds the state applied last.
 */
#include "BoxStacking.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "X11WindowState.h"

TBoxStacking::TBoxStacking(std::function<bool()> tvRunning) : tvRunning_(std::move(tvRunning)) {
  qApp->installEventFilter(this);
}

TBoxStacking::~TBoxStacking() {
  // qApp may already be gone when this object is destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

// A box is a window shown modally: the warning dialog and the message boxes.
bool TBoxStacking::IsBox(const QWidget& window) { return window.isWindow() && window.isModal(); }

std::vector<QWidget*> TBoxStacking::ShownBoxes() {
  std::vector<QWidget*> boxes;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (IsBox(*window) && window->isVisible()) boxes.push_back(window);
  return boxes;
}

void TBoxStacking::Update() {
  const std::vector<QWidget*> boxes = ShownBoxes();
  // With no box showing, above_ is left as it is; the next box shown sets it afresh in
  // eventFilter.
  if (boxes.empty()) return;
  const bool above = tvRunning_();
  if (above == above_) return;
  above_ = above;
  for (QWidget* box : boxes) platform::SetKeepAbove(*box, above, above);
}

void TBoxStacking::Raise() {
  for (QWidget* box : ShownBoxes()) box->raise();
}

void TBoxStacking::RaiseOverNewTVWindows(const std::function<uint32_t()>& tvProcess) {
  if (ShownBoxes().empty()) {
    // Forgetting the windows makes any TV window already present count as new at the first look
    // with a box.
    tvWindows_.clear();
    return;
  }
  std::vector<uint32_t> windows = platform::ManagedMainWindows(tvProcess());
  std::sort(windows.begin(), windows.end());
  // Both lists are sorted, as std::includes needs. For example, an old {5, 9} with a new {5, 9,
  // 12} raises the boxes; a new {5} does not.
  const bool come = !std::includes(tvWindows_.begin(), tvWindows_.end(), windows.begin(), windows.end());
  tvWindows_ = std::move(windows);
  if (come) Raise();
}

bool TBoxStacking::eventFilter(QObject* watched, QEvent* event) {
  // The show event comes before the window is mapped: what the window manager reads then
  // holds from the start.
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!IsBox(*window)) return false;
  above_ = tvRunning_();
  platform::SetKeepAbove(*window, above_, false);
  // Always false, so the show itself goes on.
  return false;
}
