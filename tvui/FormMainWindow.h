#pragma once
// The TV program's main window. Its window class is the product's class name, so the
// launcher panel and a second instance find it; the activation procedure stands in front
// of its own window procedure. Its creation runs the first start-up stage, its own message
// 5025 the second, and closing it (also for the end of the session or a suspend) the
// shut-down.
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>

#include "MainWindowHost.h"
#include "MainWindowLifeCycle.h"
#include "Messaging.h"
#include "Timer.h"

class TQtAppModeWindow;
class TTeletextView;
class ICommandSide;

namespace platform {
class TDesktopMessages;
}

// A registered message that makes the window save a picture of itself as PNG to the file
// named by TAVELO_WINDOW_GRAB_FILE (end-to-end tests look at what the window shows).
inline constexpr const char* kGrabWindowMessageName = "TaveloGrabMainWindow";
inline constexpr const char* kGrabWindowFileVariable = "TAVELO_WINDOW_GRAB_FILE";

class TFormMainWindow : public QWidget, private IMainWindowSide {
  Q_OBJECT

 public:
  // arguments: the command line without the program name.
  explicit TFormMainWindow(const std::vector<std::string>& arguments = {}, QWidget* parent = nullptr);
  ~TFormMainWindow() override;

  platform::HWND Handle() const { return window_->Handle(); }
  platform::UINT MsgActivateInstance() const { return msgActivateInstance_; }
  TMainWindowLifeCycle& LifeCycle() { return life_; }

  // The aspect in effect outside full screen: 0 Free, 1 4:3, 2 16:9, 3 16:10.
  int32_t GetAspectMode() const { return aspectMode_; }
  void SetAspectMode(int32_t aspect) { aspectMode_ = aspect; }

  // Visible when the product index is 0 or less or the program is "Pellox2.EXE".
  bool PanelButton1Visible = true;
  QPixmap ImageBorderLogo;
  std::unique_ptr<platform::ITimer> DescriptionTimer;
  std::unique_ptr<platform::ITimer> TimerUpdateTVInfo;

 protected:
  // The window's own procedure; messages it does not handle return 0.
  virtual platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void closeEvent(QCloseEvent* event) override;

 private:
  // IMainWindowSide
  void PostToSelf(platform::UINT message) override;
  void ShowWindow() override;
  void HideForLauncher() override;
  void StartInformationTimer() override;
  void ApplyLanguage() override {}
  void CloseWindow() override { close(); }
  bool InsideNestedHandler() override;
  void QuitMessageLoops() override;

  void SaveGrab() const;

  std::unique_ptr<TQtAppModeWindow> appModeWindow_;
  std::unique_ptr<platform::TWindowHandle> window_;
  platform::UINT msgActivateInstance_ = 0;
  platform::UINT msgGrabWindow_ = 0;
  TMainWindowHost host_;
  TMainWindowLifeCycle life_;
  std::unique_ptr<platform::TDesktopMessages> desktop_;
  // What the command dispatcher reaches of this window.
  std::unique_ptr<ICommandSide> commands_;
  // The teletext page in the right half (a child widget).
  TTeletextView* teletext_ = nullptr;
  int32_t aspectMode_ = 0;
};

// The main form of the running program (the application's main form), or nullptr.
TFormMainWindow* MainForm();

// Whether the first panel button shows: product index 0 or less, or an executable path
// that contains "Pellox2.EXE" in any letter case.
bool PanelButton1Shown(int32_t productIndex, std::string_view executablePath);
