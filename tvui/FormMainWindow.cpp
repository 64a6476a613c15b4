#include "FormMainWindow.h"

#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "CommandDispatcher.h"
#include "DataFolder.h"
#include "DesktopMessages.h"
#include "EPGForm.h"
#include "Folders.h"
#include "HotkeyControlInfo.h"
#include "InstanceActivation.h"
#include "LauncherLink.h"
#include "OEMInfo.h"
#include "OSDText.h"
#include "QtAppModeWindow.h"
#include "SettingsFiles.h"
#include "TVApplication.h"
#include "TeletextView.h"
#include "WarningInfo.h"

#include <QCloseEvent>
#include <QFile>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {
TFormMainWindow* TheMainForm = nullptr;

constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
constexpr uint32_t kDescriptionMilliseconds = 7000;
constexpr uint32_t kInformationMilliseconds = 1000;

// The window's part of the commands; what this window does not show yet stays with the
// dispatcher's empty defaults.
class TMainWindowCommands : public ICommandSide {
 public:
  TMainWindowCommands(QWidget& form, TMainWindowLifeCycle& life) : form_(form), life_(life) {}

  bool MainWindowExists() override { return true; }
  void CloseMainWindow() override { life_.CloseRequested(); }
  bool IsMinimised() override { return form_.isMinimized(); }
  void MinimiseApplication() override { form_.showMinimized(); }
  void RestoreApplication() override { form_.showNormal(); }
  void ShowOSDText(const std::string& text, uint8_t kind) override { ::ShowOSDText(text, kind); }
  void HideOSDText() override { ::HideOSDText(); }
  void DigitKeyPress(char c) override {
    if (TheHotkeyControlInfo) TheHotkeyControlInfo->KeyPress(c);
  }
  bool DialogExists(TDialogKind dialog) override {
    return (dialog == TDialogKind::Warning && WarningShowing()) || (dialog == TDialogKind::Guide && EPGForm());
  }
  void CloseDialog(TDialogKind dialog) override {
    if (dialog == TDialogKind::Warning) CloseWarning();
    if (dialog == TDialogKind::Guide && EPGForm()) EPGForm()->BitBtnFinishClick();
  }
  void ShowEPGForm() override { ::ShowEPGForm(); }
  bool EPGFormVisible() override { return IsEPGFormVisible(); }
  bool TeletextViewShown() override { return TeletextView() && TeletextView()->TeletextShown(); }
  void TeletextHomePage() override { Teletext(&TTeletextViewLogic::TeletextHomePage); }
  void TeletextPreviousPage() override { Teletext(&TTeletextViewLogic::TeletextPreviousPage); }
  void TeletextNextPage() override { Teletext(&TTeletextViewLogic::TeletextNextPage); }
  void TeletextPreviousSubPage() override { Teletext(&TTeletextViewLogic::TeletextPreviousSubPage); }
  void TeletextNextSubPage() override { Teletext(&TTeletextViewLogic::TeletextNextSubPage); }

 private:
  static void Teletext(void (TTeletextViewLogic::*operation)()) {
    if (TTeletextViewLogic* view = TeletextView()) (view->*operation)();
  }

  QWidget& form_;
  TMainWindowLifeCycle& life_;
};
}  // namespace

TFormMainWindow* MainForm() { return TheMainForm; }

bool PanelButton1Shown(int32_t productIndex, std::string_view executablePath) {
  if (productIndex <= 0) return true;
  std::string path(executablePath);
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
  return path.find("PELLOX2.EXE") != std::string::npos;
}

TFormMainWindow::TFormMainWindow(const std::vector<std::string>& arguments, QWidget* parent)
    : QWidget(parent), host_(*this), life_(*this, arguments.empty() ? std::string() : arguments.front()) {
  TheMainForm = this;
  // A window being built counts as existing for the application mode.
  appModeWindow_ = std::make_unique<TQtAppModeWindow>(*this, nullptr, nullptr);
  SetAppModeWindow(appModeWindow_.get());
  resize(kDesignWidth, kDesignHeight);

  window_ = std::make_unique<platform::TWindowHandle>(
      GetProductClassName(),
      [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
      });
  msgActivateInstance_ = InstallMainWindowProc(*window_, GetProductMutexName(), [] { return MainForm(); });
  msgGrabWindow_ = platform::RegisterWindowMessage(kGrabWindowMessageName);
  if (auto* app = dynamic_cast<TTVApplication*>(QCoreApplication::instance())) app->OnException = [] {};

  PanelButton1Visible = PanelButton1Shown(GetProductIndex(), platform::ProgramFolder() + platform::ExecutableName());
  DescriptionTimer = platform::CreateTimer();
  DescriptionTimer->Start(kDescriptionMilliseconds);
  DescriptionTimer->Stop();
  TimerUpdateTVInfo = platform::CreateTimer();
  const std::string logo = GetDataFolder() + "OBRLogo.bmp";
  if (platform::FileExists(logo)) ImageBorderLogo.load(QString::fromStdString(logo));

  OSDMainForm.Visible = [this] { return isVisible(); };
  OSDMainForm.ClientHeight = [this] { return height(); };
  SetAppControlHost(&host_);
  SetSettingsWindow(&host_);
  desktop_ = std::make_unique<platform::TDesktopMessages>(Handle());
  teletext_ = new TTeletextView(this);
  commands_ = std::make_unique<TMainWindowCommands>(*this, life_);
  SetCommandSide(commands_.get());

  life_.RunFirstStage();
}

TFormMainWindow::~TFormMainWindow() {
  desktop_.reset();
  SetCommandSide(nullptr);
  SetSettingsWindow(nullptr);
  SetAppControlHost(nullptr);
  OSDMainForm = {};
  window_.reset();
  SetAppModeWindow(nullptr);
  if (TheMainForm == this) TheMainForm = nullptr;
}

platform::LRESULT TFormMainWindow::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    case MsgStartupStage2:
      life_.WMStartupStage2();
      return 0;
    case MsgStartScheduledRecording:
      life_.WMStartScheduledRecording();
      return 0;
    case platform::WM_QUERYENDSESSION:
      return life_.WMQueryEndSession();
    case platform::WM_POWERBROADCAST:
      life_.WMPowerBroadcast(wParam);
      return 0;
    case platform::WM_CLOSE:
      life_.CloseRequested();
      return 0;
    case MsgRemoteCommand:
      RemoteCommand(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 0;
    default:
      if (message == msgGrabWindow_) SaveGrab();
      HandleTeletextMessage(message);
      return 0;
  }
}

void TFormMainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  life_.FormClose();
}

void TFormMainWindow::PostToSelf(platform::UINT message) { platform::PostMessage(Handle(), message, 0, 0); }

void TFormMainWindow::ShowWindow() { show(); }

void TFormMainWindow::HideForLauncher() {
  hide();
  setGeometry(0, 0, 0, 0);
}

void TFormMainWindow::StartInformationTimer() { TimerUpdateTVInfo->Start(kInformationMilliseconds); }

bool TFormMainWindow::InsideNestedHandler() {
  return TTVApplication::HandlerDepth() > 1 || QThread::currentThread()->loopLevel() > 1;
}

void TFormMainWindow::QuitMessageLoops() { QCoreApplication::exit(0); }

void TFormMainWindow::SaveGrab() const {
  const char* file = std::getenv(kGrabWindowFileVariable);
  if (!file || !*file) return;
  // Written whole under another name first, so a reader never sees half a picture.
  const QString target = QString::fromLocal8Bit(file);
  const QString temporary = target + ".part";
  if (const_cast<TFormMainWindow*>(this)->grab().save(temporary, "PNG")) {
    QFile::remove(target);
    QFile::rename(temporary, target);
  }
}
