#pragma once
// The recording agent's window: the schedule, today's items, the log of failed recordings
// and the settings on four tabs, behind an icon in the notification area.
#include "AgentController.h"
#include "DesktopMessages.h"
#include "TrayIcon.h"
#include "WarningInfo.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class TBoxStacking;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

inline constexpr const char* kAgentCaption = "Scheduled Recording Agent";
inline constexpr const char* kAgentTitle = "Scheduled Agent";

// What the window is made with: the outside services, so tests and the program choose them.
struct TAgentServices {
  std::unique_ptr<platform::IWakeTimer> Wake;
  std::unique_ptr<platform::IPowerControl> Power;
  std::unique_ptr<ITrayBackend> Tray;
  // The root of the device tree searched for encoder devices.
  std::string SysfsRoot = "/sys";
  // The programme-guide web page of the tray menu's "iEPG" item.
  std::string GuidePageAddress;
};

class TFormMainWindow : public QMainWindow, public IAgentView {
  Q_OBJECT

 public:
  TFormMainWindow(TAgentServices services, const std::vector<std::string>& arguments);
  ~TFormMainWindow() override;

  // IAgentView.
  bool RunItemDialog(TItemEditorModel::TMode mode, TScheduleRecord& record) override;
  bool ItemDialogOpen() const override;
  void CancelDialogs(bool all) override;
  bool RunGuideChannelDialog() override;
  int32_t SelectedRow() const override;
  void RefreshViews() override { RefreshAll(); }
  void ShowTodayList() override;
  void ApplySettingsAndMinimize() override { OKClick(); }
  void Minimize() override;
  // The window's captions, then those of an open item, date or weekday dialog.
  void ApplyLanguage() override;
  void BringToFront() override { OpenClick(); }
  void Terminate() override;

  void RefreshAll();
  void UpdateScheduledList();
  void UpdateTodayToDoList();
  void UpdateLog();
  void PowerOffSettingChanged();
  void ApplyAgentLanguage();
  void OKClick();
  void OpenClick();
  void ExitClick();
  bool TerminateRequested() const { return terminate_; }
  TAgentController& Controller() { return *controller_; }
  TTrayIcon& Tray() { return *tray_; }
  platform::HWND Handle() const { return window_->Handle(); }

  QTabWidget* PageControlSetup = nullptr;
  QTableWidget* StringGridScheduledList = nullptr;
  QPushButton *BitBtnInsert = nullptr, *BitBtnEdit = nullptr, *BitBtnDelete = nullptr, *BitBtnDeleteAll = nullptr;
  QListWidget* ListBoxTodayToDo = nullptr;
  QPushButton* BitBtnToDoListRefresh = nullptr;
  QPlainTextEdit* MemoLog = nullptr;
  QPushButton* BitBtnLogClear = nullptr;
  QGroupBox* GroupBoxOutputFolder = nullptr;
  QLineEdit* EditOutputFolder = nullptr;
  QPushButton* SBtnSelectFolder = nullptr;
  QCheckBox* CheckBoxAutoExecuting = nullptr;
  QCheckBox* CheckBoxPowerOffSchedule = nullptr;
  QComboBox* ComboBoxMultiLanguageOption = nullptr;
  QLabel* LabelMultiLanguage = nullptr;
  QPushButton *BitBtnExecuteMERV = nullptr, *BitBtnShutdown = nullptr, *BitBtnOK = nullptr, *BitBtnClose = nullptr;
  QMenu* PopupMenuTrayIcon = nullptr;
  QAction *itemOpen = nullptr, *itemInsert = nullptr, *itemToDoList = nullptr, *itemLog = nullptr,
          *itemIEPG = nullptr, *itemExecuteMERV = nullptr, *itemAbout = nullptr, *itemExit = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildWindow();
  void BuildTrayMenu();
  // The output folder of the Setup tab, when it exists or can be made.
  void TakeOutputFolder();
  void ExecuteMERVClick();
  void ItemAboutClick();
  void TimerFlashIconTimer();
  QIcon TrayImage(bool flash) const;

  // What the user is told while the agent starts waits until the schedule is loaded and
  // runs: a box waiting for the user must not hold up a recording.
  TWarningHold startWarnings_;
  TAgentServices services_;
  std::unique_ptr<platform::TWindowHandle> window_;
  // The end of the desktop session arrives as WM_QUERYENDSESSION.
  std::unique_ptr<platform::TDesktopMessages> desktop_;
  std::unique_ptr<TTrayIcon> tray_;
  std::unique_ptr<TAgentController> controller_;
  std::unique_ptr<TBoxStacking> boxes_;
  QTimer* timerFlashIcon_ = nullptr;
  bool flash_ = false;
  bool terminate_ = false;
  bool closing_ = false;
};
