#pragma once
// The application mode 1 to 5: how the main window is framed and whether the program runs
// in one of the centre modes (3 to 5) that the launcher panel hosts. Read from the registry
// at start-up; the launcher may switch it at run time.
#include <cstdint>
#include <memory>

// What the application mode changes on the main window.
class IAppModeWindow {
 public:
  virtual ~IAppModeWindow() = default;
  // A resizable frame or a fixed one; false when the frame could not be changed.
  virtual bool SetResizableFrame(bool resizable) = 0;
  // A tool window has no taskbar button; false when the style could not be set.
  virtual bool SetToolWindow(bool tool) = 0;
  virtual void SetSkinFrameVisible(bool visible) = 0;
  // The per-mode menu and dialogs.
  virtual void ApplyAppModeMenu() = 0;
};

// The main window registers itself at the start of its construction (a window being built
// counts as existing) and unregisters when it goes. nullptr: no main window.
void SetAppModeWindow(IAppModeWindow* window);
IAppModeWindow* AppModeWindow();

class TAppModeInfo {
 public:
  TAppModeInfo() = default;
  TAppModeInfo(const TAppModeInfo&) = delete;
  TAppModeInfo& operator=(const TAppModeInfo&) = delete;

  // Applies modes 1 to 5 to the main window and reports the resulting mode to the launcher
  // panel (notice 10356). The mode in force does nothing and reports nothing; another
  // value, or no main window, changes nothing and reports the unchanged mode.
  void SetAppMode(int32_t mode);
  bool SetResizableFrame(bool flag);
  bool SetToolWindow(bool flag);
  bool IsCenterMode() const { return AppMode >= 3 && AppMode <= 5; }

  uint8_t AppMode = 0;  // 0 until the first change succeeds
  bool DragMove = false;
  bool SkinFrame = false;
};

// Made on first use by EnsureAppModeInfo, kept until the process ends.
extern std::unique_ptr<TAppModeInfo> TheAppModeInfo;

// Makes TheAppModeInfo from the session's mode (SessionAppMode: the registry's
// "CurrentAppMode" as the program found it at its start) when it does not exist yet.
bool EnsureAppModeInfo();
// For the end of the process and for tests.
void FreeAppModeInfo();
// The launcher's message 10356: modes 1 to 5 are applied when the object exists; other
// values are ignored.
void HandleSetAppModeMessage(int32_t wParam);
// The application mode in force; 0 without the object.
int32_t CurrentAppMode();
