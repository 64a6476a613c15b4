#pragma once
// The windows the TV window opens stand above it, as windows it owns would. A window shown
// modally without an owner of its own (a warning, a message box) becomes a transient of the
// TV window. A window without an owner that works beside the TV window (the snapshot list,
// the channel panel) is kept above other windows while the TV window is, and so are the
// dialogs it opens in turn: none of them ends up under an always-on-top TV window.
#include <QObject>

class QWidget;

class TWindowStacking : public QObject {
 public:
  // Watches every window of the application from here on.
  explicit TWindowStacking(QWidget& tvWindow);
  ~TWindowStacking() override;
  TWindowStacking(const TWindowStacking&) = delete;
  TWindowStacking& operator=(const TWindowStacking&) = delete;

  // The TV window is kept above other windows, or no longer. Called after the TV window
  // was put on top (the windows beside it are raised above it) and before it is taken off
  // (it is raised above them as it goes).
  void TVWindowOnTop(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A top-level window of ours without an owner, other than the TV window, popups and tips.
  bool Unowned(const QWidget& window) const;

  QWidget& tv_;
  bool onTop_ = false;
};
