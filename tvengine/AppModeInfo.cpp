/*
 * Holds the one TAppModeInfo and the registered main window, and turns a mode number into window
 * styles through a fixed table. EnsureAppModeInfo makes the object and applies the session's mode,
 * then SetAppMode applies a table row to the window and reports the mode to the launcher.
 * HandleSetAppModeMessage and CurrentAppMode do nothing, or answer 0, until the object exists.
 */
#include "AppModeInfo.h"

#include "DataFolder.h"
#include "LauncherLink.h"

#include <mutex>

std::unique_ptr<TAppModeInfo> TheAppModeInfo;

namespace {
IAppModeWindow* MainWindow = nullptr;

// Both locks are taken again by the same thread when the window, applying a mode, asks for
// the application mode in turn.
std::recursive_mutex& ModeLock() {
  static std::recursive_mutex lock;
  return lock;
}
std::recursive_mutex& CreationLock() {
  static std::recursive_mutex lock;
  return lock;
}

struct TModeStyle {
  bool Resizable;
  bool ToolWindow;
  bool DragMove;
  bool SkinFrame;
};
// Row n-1 holds mode n as resizable frame, tool window, drag-move and skin frame. For example,
// mode 2 is resizable with the skin frame, and mode 5 is a fixed tool window without drag-move.
constexpr TModeStyle kModeStyles[5] = {
    {true, false, true, false},   // 1
    {true, false, true, true},    // 2
    {true, false, true, true},    // 3
    {true, false, true, false},   // 4
    {false, true, false, false},  // 5
};
}  // namespace

void SetAppModeWindow(IAppModeWindow* window) { MainWindow = window; }
IAppModeWindow* AppModeWindow() { return MainWindow; }

bool TAppModeInfo::SetResizableFrame(bool flag) {
  if (!MainWindow) return false;
  try {
    return MainWindow->SetResizableFrame(flag);
  } catch (...) {
    return false;
  }
}

bool TAppModeInfo::SetToolWindow(bool flag) {
  if (!MainWindow) return false;
  try {
    return MainWindow->SetToolWindow(flag);
  } catch (...) {
    return false;
  }
}

void TAppModeInfo::SetAppMode(int32_t mode) {
  if (mode == AppMode) return;
  const std::lock_guard guard(ModeLock());
  if (mode >= 1 && mode <= 5) {
    const TModeStyle& style = kModeStyles[mode - 1];
    // The frame change gates the rest. When it fails, or there is no window, the styles, AppMode
    // and menu stay as they were, yet the unchanged mode is still reported below.
    if (SetResizableFrame(style.Resizable)) {
      SetToolWindow(style.ToolWindow);
      DragMove = style.DragMove;
      SkinFrame = style.SkinFrame;
      if (MainWindow) MainWindow->SetSkinFrameVisible(SkinFrame);
      AppMode = static_cast<uint8_t>(mode);
      if (MainWindow) MainWindow->ApplyAppModeMenu();
    }
  }
  NotifyLauncher(MsgSetAppMode, AppMode, 0);
}

bool EnsureAppModeInfo() {
  if (TheAppModeInfo) return true;
  const std::lock_guard guard(CreationLock());
  // This is checked again under the lock because another thread may have made the object between
  // the first test and taking the lock.
  if (TheAppModeInfo) return true;
  try {
    const int32_t mode = SessionAppMode();
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->SetAppMode(mode);
  } catch (...) {
    // When reading or applying the session mode throws and no object was made yet, one is made
    // with mode 5.
    if (!TheAppModeInfo) {
      TheAppModeInfo = std::make_unique<TAppModeInfo>();
      TheAppModeInfo->SetAppMode(5);
    }
  }
  return true;
}

void FreeAppModeInfo() {
  const std::lock_guard guard(CreationLock());
  TheAppModeInfo.reset();
}

void HandleSetAppModeMessage(int32_t wParam) {
  if (TheAppModeInfo && wParam >= 1 && wParam <= 5) TheAppModeInfo->SetAppMode(wParam);
}

int32_t CurrentAppMode() { return TheAppModeInfo ? TheAppModeInfo->AppMode : 0; }
