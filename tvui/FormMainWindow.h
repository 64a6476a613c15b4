#pragma once
// The TV program's main window. Its window class is the product's class name, so the
// launcher panel and a second instance find it; the activation procedure stands in front
// of its own window procedure.
#include <QWidget>
#include <memory>

#include "Messaging.h"

class TFormMainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TFormMainWindow(QWidget* parent = nullptr);
  ~TFormMainWindow() override;

  platform::HWND Handle() const { return window_->Handle(); }
  platform::UINT MsgActivateInstance() const { return msgActivateInstance_; }

 protected:
  // The window's own procedure; messages it does not handle return 0.
  virtual platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<platform::TWindowHandle> window_;
  platform::UINT msgActivateInstance_ = 0;
};

// The main form of the running program (the application's main form), or nullptr.
TFormMainWindow* MainForm();
