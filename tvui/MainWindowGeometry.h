#pragma once
// The main window's geometry state: the aspect and the aspect parked while full screen,
// full screen itself, always on top (the user's choice kept across full screen and the
// launcher's lock), the lock, dragging and the single click that waits to see whether a
// double click follows. The window is reached through IGeometryWindow, so the rules run
// without a display.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>

#include "MainWindowControls.h"

class IGeometryWindow {
 public:
  virtual ~IGeometryWindow() = default;
  virtual QRect Bounds() = 0;
  virtual void SetBounds(const QRect& bounds) = 0;
  virtual QSize ScreenSize() = 0;
  // Topmost or normal level, without moving or sizing the window.
  virtual void SetTopMost(bool on) = 0;
  // The frame widgets (borders and button panels).
  virtual void ShowSkinFrame(bool visible) = 0;
  // Applies the height rule to the present size at once.
  virtual void ReapplyAspect() = 0;
  // The engine's (and in time-shift playback the player's) video layout.
  virtual void SetVideoAspect(int32_t aspect, bool fullScreen) = 0;
  virtual void ShowOSDText(const std::string& text) = 0;
  // A launcher notice (the product offset is added on the way).
  virtual void Notify(uint32_t message, int32_t wParam, int32_t lParam) = 0;
  // Sleeps and then handles pending messages (double clicks among them).
  virtual void SleepAndProcessMessages(int32_t ms) = 0;
  virtual int32_t DoubleClickTime() = 0;
  virtual bool PreviewShown() = 0;
  virtual void ClickPreviewLiveCell() = 0;
  virtual void ChoosePreviewLiveCellAndShowPanel() = 0;
  // The menu items and buttons changed.
  virtual void ControlsChanged() = 0;
  // The program is shutting down (a wait stops at once).
  virtual bool Closing() { return false; }
};

class TMainWindowGeometry {
 public:
  TMainWindowGeometry(IGeometryWindow& window, TMainWindowControls& controls) : window_(window), controls_(controls) {}

  int32_t AspectMode = 0;
  int32_t SavedAspectMode = 0;
  bool FullScreen = false;
  QRect SavedBounds;
  bool SavedAlwaysOnTop = false;
  bool Locked = false;
  QPoint DragOrigin;
  bool SingleClickArmed = true;

  // The aspect in effect: the parked one while full screen.
  int32_t GetAspectMode() const { return FullScreen ? SavedAspectMode : AspectMode; }
  void SetAspectMode(int32_t mode);
  // The display-ratio button: the next aspect, with its name on the OSD.
  void CycleAspect();
  // The launcher's aspect message.
  void AspectMessage(int32_t wParam);
  void SetFullScreen(bool on);
  bool IsAlwaysOnTop() const;
  void SetAlwaysOnTop(bool on);
  void ToggleAlwaysOnTop() { SetAlwaysOnTop(!IsAlwaysOnTop()); }
  // The launcher's always-on-top message (centre modes only).
  void AlwaysOnTopMessage(int32_t wParam);
  // Before the settings are stored: the user's always-on-top choice goes back into the
  // stored flag where full screen or the launcher's lock holds it aside.
  void KeepAlwaysOnTopChoice();
  // The launcher's lock message.
  void LockMessage(int32_t wParam, int32_t lParam);
  // Mouse on the window's surface.
  void Click();
  void DoubleClick();
  // The left button as the desktop reports it: a press and its release make a click; a
  // double click comes as press, release, the second press as a double click, and a second
  // release that is no click of its own.
  void LeftButtonReleased();
  void LeftButtonDoubleClicked();
  // Presses (any button) and moves with exactly the left button; true when the window moved.
  void MousePress(QPoint at, bool leftOnly);
  bool MouseMove(QPoint at, bool leftOnly);
  // The notice with the window's bounds.
  void NotifyBounds(uint32_t message);
  // The frame's borders and panels; showing them needs the application mode's skin frame.
  void SetSkinFrameVisible(bool visible);

 private:
  void UpdateFullScreenItems();

  // Set while the lock holds the user's always-on-top choice in SavedAlwaysOnTop.
  bool lockHoldsAlwaysOnTop_ = false;
  // The next release ends a double click.
  bool releaseEndsDoubleClick_ = false;

  IGeometryWindow& window_;
  TMainWindowControls& controls_;
};
