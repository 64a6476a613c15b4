#pragma once
// The application mode's frame and tool-window changes on a Qt top-level widget. The skin
// frame and the per-mode menu are the main window's own, handed in as functions.
#include "AppModeInfo.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

class TQtAppModeWindow : public IAppModeWindow {
 public:
  TQtAppModeWindow(QWidget& window, std::function<void(bool)> setSkinFrameVisible,
                   std::function<void()> applyAppModeMenu);

  // A fixed frame pins the window to its present size; a resizable one gives back the
  // size limits the window had before.
  bool SetResizableFrame(bool resizable) override;
  // The window keeps its visibility across the change.
  bool SetToolWindow(bool tool) override;
  void SetSkinFrameVisible(bool visible) override;
  void ApplyAppModeMenu() override;

 private:
  QPointer<QWidget> window_;
  std::function<void(bool)> setSkinFrameVisible_;
  std::function<void()> applyAppModeMenu_;
  bool fixed_ = false;
  QSize minimum_;
  QSize maximum_;
};
