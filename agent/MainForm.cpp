/*
 * The recording agent's main window builds its four tabs and tray menu, then ties every button and
 * menu item to the controller or to the shared schedule objects. The constructor's order carries
 * the dependencies: widgets first, then the message window, the data folder, the tray icon, the
 * language, the two schedule info objects, the controller built on them, the callbacks they fire
 * back into the window, and finally the schedule is started. TheScheduledInfo,
 * TheScheduleTypeInfo, TheCountryInfo and TheMultiLangInfo are shared globals that this window
 * creates and, for the first two, destroys. A user's close goes through the controller, which may
 * refuse it, while Terminate sets closing_ so that closeEvent accepts at once.
 */
#include "MainForm.h"

#include "AgentCaptions.h"
#include "AgentDataFolder.h"
#include "BoxStacking.h"
#include "CalendarForm.h"
#include "CountryInfo.h"
#include "DataFolder.h"
#include "EPGSetChannelForm.h"
#include "Folders.h"
#include "InstanceActivation.h"
#include "LauncherLink.h"
#include "MessageBoxes.h"
#include "MultiLangInfo.h"
#include "OEMInfo.h"
#include "Processes.h"
#include "Registry.h"
#include "RuleForm.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"
#include "SetScheduledRecordForm.h"
#include "WarningInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The tray menu's guide item is visible only when TheCountryInfo->Code equals this value (checked
// once in the constructor).
constexpr int kCountryWithGuidePage = 81;
// Period of the poll that keeps the agent's boxes above the TV window.
constexpr int kTVWatchMs = 1000;
// Language keys of the schedule grid's seven column headers, in column order; the count matches
// the seven columns the table is built with.
constexpr const char* kGridKeys[] = {"StartingTime", "Duration", "MapSource", "Channel",
                                     "Format",       "RecordingRule", "Filename"};

// Buttons start with this English text; ApplyAgentLanguage later puts a translated caption in its
// place.
QPushButton* Button(const char* text, QWidget* parent) { return new QPushButton(QString::fromLatin1(text), parent); }

}  // namespace

TFormMainWindow::TFormMainWindow(TAgentServices services, const std::vector<std::string>& arguments)
    : services_(std::move(services)) {
  // Every box the agent shows stands above the TV window while the TV program runs. The
  // agent hears nothing of the TV program's start and end, nor of its window's mapping, so
  // it looks every second.
  boxes_ = std::make_unique<TBoxStacking>([] { return platform::FindWindow(kTVWindowClass) != 0; });
  // The timer is parented to the window, so Qt deletes it with the window; each tick refreshes the
  // stacking, then raises boxes over a TV window whose process is new.
  auto* tvWatch = new QTimer(this);
  connect(tvWatch, &QTimer::timeout, this, [this] {
    boxes_->Update();
    boxes_->RaiseOverNewTVWindows([] { return platform::GetWindowProcessId(platform::FindWindow(kTVWindowClass)); });
  });
  tvWatch->start(kTVWatchMs);
  setObjectName(QStringLiteral("FormMainWindow"));
  setWindowTitle(QString::fromLatin1(kAgentCaption));
  // The widgets and tray menu must exist before the rest of the constructor, which fills the
  // language combo box, sets the check boxes and hands PopupMenuTrayIcon and itemIEPG to the tray.
  BuildWindow();
  BuildTrayMenu();

  // The window other programs find by its class; it also answers a second instance.
  window_ = std::make_unique<platform::TWindowHandle>(
      kAgentWindowClass, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
        // A message that arrives before controller_ is made further down is answered with 0.
        platform::LRESULT result = 0;
        if (controller_) controller_->HandleMessage(m, w, l, result);
        return result;
      });
  // When a second instance calls, a hidden window is first restored from the tray, then this
  // window is handed back to be brought forward.
  InstallMainWindowProc(*window_, kAgentMutexName, [this]() -> QWidget* {
    if (!isVisible()) tray_->Restore();
    return this;
  });

  // Needs window_'s handle, so it must follow the message window's creation.
  desktop_ = std::make_unique<platform::TDesktopMessages>(window_->Handle());

  // The folder must be known before the earlier files are taken over and before the two info
  // objects, which are built on it.
  AgentDataFolder = FindAgentDataFolder();
  // The notes this returns are shown only after the language has been chosen, so they appear in
  // the selected language.
  const std::vector<std::string> earlierFiles = TakeOverEarlierAgentFiles(AgentDataFolder);
  InitAgentProductConfig(arguments, AgentDataFolder);

  // The backend is moved out of services_, so services_.Tray is empty from here on.
  tray_ = std::make_unique<TTrayIcon>(std::move(services_.Tray), [this] { return static_cast<QWidget*>(this); });
  const std::string normalIcon = platform::ProgramFolder() + "Normal3.ico";
  if (platform::FileExists(normalIcon)) QApplication::setWindowIcon(QIcon(QString::fromLocal8Bit(normalIcon)));
  // The icon file in the program folder is used when present; otherwise the drawn picture of
  // TrayImage(false), and the tray takes the same icon.
  setWindowIcon(platform::FileExists(normalIcon) ? QApplication::windowIcon() : TrayImage(false));
  tray_->SetIcon(windowIcon());
  tray_->PopupMenu = PopupMenuTrayIcon;
  tray_->OnClick = [this] { OpenClick(); };
  tray_->SetAlwaysShowIcon(true);

  // Existing country and language objects are kept; they are only created when missing.
  if (!TheCountryInfo) TheCountryInfo = std::make_unique<TCountryInfo>();
  if (!TheMultiLangInfo) TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  // The language is chosen from the country first; a saved language name, when not empty,
  // overrides it.
  SelectCountryLanguage();
  if (const std::string name = ReadLanguageSetting(); !name.empty()) TheMultiLangInfo->SelectLanguage(name);
  for (const std::string& name : TheMultiLangInfo->Languages)
    ComboBoxMultiLanguageOption->addItem(QString::fromStdString(name));
  ComboBoxMultiLanguageOption->setCurrentText(QString::fromStdString(TheMultiLangInfo->CurrentName));
  // Uses tray_ for the hint, so it must follow the tray's creation.
  ApplyAgentLanguage();
  WarnOfDamagedRegistry();
  for (const std::string& note : earlierFiles) ShowWarningText(QString::fromLocal8Bit(note));

  // The source list is built before the controller, which holds this object by reference.
  TheScheduleTypeInfo = std::make_unique<TScheduleTypeInfo>(AgentDataFolder);
  TheScheduleTypeInfo->BuildSourceList();

  TheScheduledInfo = std::make_unique<TScheduledInfo>(AgentDataFolder);
  TheScheduledInfo->ExecutablePath = QCoreApplication::applicationFilePath().toStdString();
  TheScheduledInfo->LoadSettings();
  TheScheduledInfo->LoadLog();

  // Services for the controller: timers, finding or starting the launcher, posting to windows and
  // to this window, and deferring a call.
  TAgentController::TServices s;
  s.Wake = services_.Wake.get();
  s.Power = services_.Power.get();
  s.MakeTimer = [] { return platform::CreateTimer(); };
  s.Launcher.FindLauncher = [] { return FindLauncherWindow(); };
  s.Launcher.RunLauncher = [] { return RunLauncher(); };
  s.Launcher.Post = &platform::PostMessage;
  s.PostToSelf = [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
    platform::PostMessage(window_->Handle(), m, w, l);
  };
  s.FindWindow = [](std::string_view name) { return platform::FindWindow(name); };
  // A zero-delay single shot runs the call after the current event is handled; with this window as
  // context it is dropped if the window is gone first.
  s.Defer = [this](std::function<void()> call) { QTimer::singleShot(0, this, std::move(call)); };
  s.Post = &platform::PostMessage;
  controller_ = std::make_unique<TAgentController>(*TheScheduledInfo, *TheScheduleTypeInfo, AgentDataFolder,
                                                   std::move(s), *this);

  // The power-off schedule is offered only when the power service can hibernate, and it is always
  // off at start, whatever was set before.
  platform::IPowerControl* power = services_.Power.get();
  // Asks the power service again at each call instead of keeping the answer from start.
  TheScheduledInfo->IsHibernated = [power] { return power->CanHibernate(); };
  TheScheduledInfo->SupportPowerOffSchedule = power->CanHibernate();
  TheScheduledInfo->EnablePowerOffSchedule = false;
  CheckBoxPowerOffSchedule->setVisible(TheScheduledInfo->SupportPowerOffSchedule);
  CheckBoxPowerOffSchedule->setChecked(false);
  EditOutputFolder->setText(QString::fromLocal8Bit(TheScheduledInfo->OutputFolder));
  CheckBoxAutoExecuting->setChecked(TheScheduledInfo->AutoExecuteAtStartup());

  // Preparing a recording starts the flash timer at 250 ms; the start of the recording stops it,
  // refreshes the views and, while the window is hidden, puts back the normal tray icon.
  TheScheduledInfo->OnPrepareRecording = [this] {
    flash_ = false;
    timerFlashIcon_->start(250);
  };
  TheScheduledInfo->OnStartRecording = [this](bool) {
    flash_ = false;
    timerFlashIcon_->stop();
    RefreshAll();
    if (!isVisible()) tray_->SetIcon(TrayImage(false));
  };
  TheScheduledInfo->OnLogIsChanged = [this] { UpdateLog(); };
  // The to-do list is refreshed every time; the whole view only when RefreshChangedItems reports a
  // change.
  TheScheduledInfo->OnRefreshAllItem = [this] {
    UpdateTodayToDoList();
    if (TheScheduledInfo->RefreshChangedItems()) RefreshAll();
  };
  TheScheduledInfo->OnPowerOffSettingIsChanged = [this] { PowerOffSettingChanged(); };

  itemIEPG->setVisible(TheCountryInfo->Code == kCountryWithGuidePage);

  // Started with arguments the new-item dialog opens at once; otherwise to the tray.
  if (!arguments.empty())
    platform::PostMessage(window_->Handle(), MsgAgentInsert, 0, 0);
  else
    platform::PostMessage(window_->Handle(), MsgAgentMinimize, 0, 0);

  // The schedule starts only after every callback above is set, so its first events reach the
  // window.
  TheScheduledInfo->Start();
  // The controller exists by now, so this first refresh also saves the schedule.
  RefreshAll();
  UpdateLog();
  // Decides whether the item editor offers the short format list; the device tree is searched
  // under SysfsRoot.
  EncoderDeviceFound = DetectEncoderDevice(services_.SysfsRoot);
  // Warnings collected while starting are shown only from the event loop, after the schedule is
  // running.
  QTimer::singleShot(0, this, [this] { startWarnings_.Show(); });
}

TFormMainWindow::~TFormMainWindow() {
  // The controller saves and lets go before the two info objects it holds by reference are
  // destroyed.
  if (controller_) controller_->SaveAndRelease();
  controller_.reset();
  TheScheduledInfo.reset();
  TheScheduleTypeInfo.reset();
}

void TFormMainWindow::BuildWindow() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  PageControlSetup = new QTabWidget(central);
  layout->addWidget(PageControlSetup);

  // Tab indices are used elsewhere: 0 schedule, 1 today, 2 log, 3 setup (OpenClick, ShowTodayList,
  // the Log menu item and ApplyAgentLanguage).
  auto* scheduled = new QWidget;
  auto* sl = new QVBoxLayout(scheduled);
  StringGridScheduledList = new QTableWidget(1, 7, scheduled);
  StringGridScheduledList->setObjectName(QStringLiteral("StringGridScheduledList"));
  StringGridScheduledList->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridScheduledList->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridScheduledList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridScheduledList->verticalHeader()->hide();
  StringGridScheduledList->horizontalHeader()->setStretchLastSection(true);
  sl->addWidget(StringGridScheduledList);
  auto* sb = new QHBoxLayout;
  BitBtnInsert = Button("Insert", scheduled);
  BitBtnEdit = Button("Edit", scheduled);
  BitBtnDelete = Button("Delete", scheduled);
  BitBtnDeleteAll = Button("Delete all", scheduled);
  for (QPushButton* b : {BitBtnInsert, BitBtnEdit, BitBtnDelete, BitBtnDeleteAll}) sb->addWidget(b);
  sl->addLayout(sb);
  PageControlSetup->addTab(scheduled, QStringLiteral("Scheduled record"));

  auto* today = new QWidget;
  auto* tl = new QVBoxLayout(today);
  ListBoxTodayToDo = new QListWidget(today);
  tl->addWidget(ListBoxTodayToDo);
  BitBtnToDoListRefresh = Button("Refresh", today);
  tl->addWidget(BitBtnToDoListRefresh, 0, Qt::AlignRight);
  PageControlSetup->addTab(today, QStringLiteral("Today To-do List"));

  auto* log = new QWidget;
  auto* ll = new QVBoxLayout(log);
  MemoLog = new QPlainTextEdit(log);
  MemoLog->setReadOnly(true);
  ll->addWidget(MemoLog);
  BitBtnLogClear = Button("Clear", log);
  ll->addWidget(BitBtnLogClear, 0, Qt::AlignRight);
  PageControlSetup->addTab(log, QStringLiteral("Log"));

  auto* setup = new QWidget;
  auto* ul = new QVBoxLayout(setup);
  GroupBoxOutputFolder = new QGroupBox(QStringLiteral("Output Folder"), setup);
  auto* gl = new QHBoxLayout(GroupBoxOutputFolder);
  EditOutputFolder = new QLineEdit(GroupBoxOutputFolder);
  SBtnSelectFolder = Button("...", GroupBoxOutputFolder);
  gl->addWidget(EditOutputFolder);
  gl->addWidget(SBtnSelectFolder);
  ul->addWidget(GroupBoxOutputFolder);
  CheckBoxAutoExecuting = new QCheckBox(QStringLiteral("Auto-execute at start up"), setup);
  CheckBoxPowerOffSchedule =
      new QCheckBox(QStringLiteral("Enable Power-off when schedule recording is finished"), setup);
  ul->addWidget(CheckBoxAutoExecuting);
  ul->addWidget(CheckBoxPowerOffSchedule);
  LabelMultiLanguage = new QLabel(QStringLiteral("Multi language option"), setup);
  ComboBoxMultiLanguageOption = new QComboBox(setup);
  // The language picker stays hidden but is still filled and still listened to.
  LabelMultiLanguage->hide();
  ComboBoxMultiLanguageOption->hide();
  ul->addWidget(LabelMultiLanguage);
  ul->addWidget(ComboBoxMultiLanguageOption);
  ul->addStretch();
  PageControlSetup->addTab(setup, QStringLiteral("Setup"));

  auto* bar = new QHBoxLayout;
  BitBtnExecuteMERV = Button("Execute Pellox", central);
  BitBtnShutdown = Button("Start Power-off Schedule", central);
  BitBtnOK = Button("OK", central);
  BitBtnClose = Button("Close", central);
  // The Close button is hidden; the tray menu's Exit item does the same thing through ExitClick.
  BitBtnClose->hide();
  bar->addWidget(BitBtnExecuteMERV);
  bar->addWidget(BitBtnShutdown);
  bar->addStretch();
  bar->addWidget(BitBtnOK);
  bar->addWidget(BitBtnClose);
  layout->addLayout(bar);
  setCentralWidget(central);
  resize(720, 420);

  connect(BitBtnInsert, &QPushButton::clicked, this, [this] { controller_->Insert(); });
  connect(BitBtnEdit, &QPushButton::clicked, this, [this] { controller_->Edit(); });
  connect(StringGridScheduledList, &QTableWidget::cellDoubleClicked, this, [this] { controller_->Edit(); });
  connect(BitBtnDelete, &QPushButton::clicked, this, [this] { controller_->Delete(); });
  connect(BitBtnDeleteAll, &QPushButton::clicked, this, [this] { controller_->DeleteAll(); });
  connect(BitBtnToDoListRefresh, &QPushButton::clicked, this, [this] { UpdateTodayToDoList(); });
  // Empties both the box and the stored log.
  connect(BitBtnLogClear, &QPushButton::clicked, this, [this] {
    MemoLog->clear();
    TheScheduledInfo->ClearLog();
  });
  connect(SBtnSelectFolder, &QPushButton::clicked, this, [this] {
    const std::string folder = BrowseForFolder(this);
    // A cancelled browse returns an empty name and leaves the box unchanged; the folder is taken
    // only on a tab change or OK.
    if (!folder.empty()) EditOutputFolder->setText(QString::fromLocal8Bit(folder));
  });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(BitBtnClose, &QPushButton::clicked, this, [this] { ExitClick(); });
  connect(BitBtnExecuteMERV, &QPushButton::clicked, this, [this] { ExecuteMERVClick(); });
  connect(BitBtnShutdown, &QPushButton::clicked, this, [this] {
    // The controller asks yes or no through this callback, which is true only for IDYES.
    controller_->PowerOffButton([](const QString& text) {
      return platform::ShowMessageBox(text.toLocal8Bit().toStdString(), kAgentTitle,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
    });
  });
  // The box writes straight into the shared setting, which is reset to off at each start.
  connect(CheckBoxPowerOffSchedule, &QCheckBox::toggled, this,
          [](bool on) { TheScheduledInfo->EnablePowerOffSchedule = on; });
  // Any tab change commits the typed folder, so it takes effect without OK.
  connect(PageControlSetup, &QTabWidget::currentChanged, this, [this] { TakeOutputFolder(); });
  // Picking the language that is already current does nothing, so setting the box to it does not
  // apply captions again.
  connect(ComboBoxMultiLanguageOption, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (!TheMultiLangInfo || name.toStdString() == TheMultiLangInfo->CurrentName) return;
    TheMultiLangInfo->SelectLanguage(name.toStdString());
    ApplyAgentLanguage();
  });

  timerFlashIcon_ = new QTimer(this);
  connect(timerFlashIcon_, &QTimer::timeout, this, [this] { TimerFlashIconTimer(); });
}

void TFormMainWindow::BuildTrayMenu() {
  PopupMenuTrayIcon = new QMenu(this);
  itemOpen = PopupMenuTrayIcon->addAction(QStringLiteral("Open"), this, [this] { OpenClick(); });
  // The window opens first so that the item dialog has a visible parent.
  itemInsert = PopupMenuTrayIcon->addAction(QStringLiteral("Insert"), this, [this] {
    OpenClick();
    controller_->Insert();
  });
  PopupMenuTrayIcon->addSeparator();
  itemToDoList = PopupMenuTrayIcon->addAction(QStringLiteral("Today to-do List"), this, [this] { ShowTodayList(); });
  itemLog = PopupMenuTrayIcon->addAction(QStringLiteral("Log"), this, [this] {
    OpenClick();
    PageControlSetup->setCurrentIndex(2);
  });
  itemIEPG = PopupMenuTrayIcon->addAction(QStringLiteral("iEPG"), this, [this] {
    // Only web pages are opened from here.
    const QUrl url(QString::fromStdString(services_.GuidePageAddress));
    // An empty or non-web address has no http or https scheme and does nothing.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
      platform::OpenWithDesktop(services_.GuidePageAddress);
  });
  itemExecuteMERV = PopupMenuTrayIcon->addAction(QStringLiteral("Execute MERV"), this, [this] { ExecuteMERVClick(); });
  PopupMenuTrayIcon->addSeparator();
  itemAbout = PopupMenuTrayIcon->addAction(QStringLiteral("About"), this, [this] { ItemAboutClick(); });
  itemExit = PopupMenuTrayIcon->addAction(QStringLiteral("Exit"), this, [this] { ExitClick(); });
}

QIcon TFormMainWindow::TrayImage(bool flash) const {
  // Picture files in the program folder win; the drawn icon is used only when the file is missing.
  const std::string file = platform::ProgramFolder() + (flash ? "Flash3.ico" : "Normal3.ico");
  if (platform::FileExists(file)) return QIcon(QString::fromLocal8Bit(file));
  // The built-in pictures: a recording dot, red while a recording is about to start.
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(flash ? QColor(230, 40, 40) : QColor(40, 90, 200));
  painter.setPen(QPen(Qt::white, 2));
  painter.drawEllipse(3, 3, 26, 26);
  return QIcon(picture);
}

// The record goes in and the edited item comes back out; the result tells whether the dialog was
// confirmed, and it is given the current output folder.
bool TFormMainWindow::RunItemDialog(TItemEditorModel::TMode mode, TScheduleRecord& record) {
  return ShowScheduleItemDialog(this, mode, record, *TheScheduleTypeInfo, TheScheduledInfo->OutputFolder);
}

bool TFormMainWindow::ItemDialogOpen() const { return !FormSetScheduledRecord.isNull(); }

// With all false only the item dialog is cancelled; with all true the date and rule dialogs are
// cancelled first.
void TFormMainWindow::CancelDialogs(bool all) {
  if (all) {
    if (FormCalander) FormCalander->reject();
    if (FormRule) FormRule->reject();
  }
  if (FormSetScheduledRecord) FormSetScheduledRecord->reject();
}

bool TFormMainWindow::RunGuideChannelDialog() { return ShowEPGChannelDialog(this, AgentDataFolder); }

int32_t TFormMainWindow::SelectedRow() const {
  const int row = StringGridScheduledList->currentRow();
  // No selection gives -1; the third table row (index 2) gives item 3.
  return row < 0 ? -1 : row + 1;  // the header is row 0
}

void TFormMainWindow::RefreshAll() {
  // Every refresh also writes the schedule; before the controller exists nothing is saved.
  if (controller_) controller_->SaveSchedule();
  UpdateScheduledList();
  UpdateTodayToDoList();
  PowerOffSettingChanged();
  // Edit, Delete and Delete all are usable only while the schedule has items.
  const bool items = TheScheduledInfo->GetItemCount() > 0;
  BitBtnEdit->setEnabled(items);
  BitBtnDelete->setEnabled(items);
  BitBtnDeleteAll->setEnabled(items);
}

void TFormMainWindow::UpdateScheduledList() {
  const auto rows = controller_->ScheduleRows();
  StringGridScheduledList->clearContents();
  // An empty schedule still shows one blank row; two items give two rows.
  StringGridScheduledList->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c)
      StringGridScheduledList->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
  controller_->ScheduleViewRebuilt();
}

void TFormMainWindow::UpdateTodayToDoList() {
  // The list scrolls sideways by itself when a line is wider than the box.
  ListBoxTodayToDo->clear();
  for (const QString& line : TheScheduledInfo->TodayList()) ListBoxTodayToDo->addItem(line);
}

void TFormMainWindow::UpdateLog() {
  QStringList lines;
  for (const QString& line : TheScheduledInfo->LogLines()) lines << line;
  MemoLog->setPlainText(lines.join(QLatin1Char('\n')));
  try {
    // The text is already shown when saving is tried; a failed save is ignored so that the callers
    // of this update never see the error.
    TheScheduledInfo->SaveLog();
  } catch (const std::exception&) {
  }
}

void TFormMainWindow::PowerOffSettingChanged() {
  // The button needs both a scheduled item and hibernation support.
  BitBtnShutdown->setEnabled(TheScheduledInfo->GetItemCount() > 0 && TheScheduledInfo->SupportPowerOffSchedule);
}

void TFormMainWindow::ApplyAgentLanguage() {
  const QString caption = GetLangCaption("AgentAP");
  // Without an "AgentAP" caption the title stays as it is and the tray hint takes it.
  if (!caption.isEmpty()) {
    setWindowTitle(caption);
    tray_->SetHint(caption);
  } else {
    tray_->SetHint(windowTitle());
  }
  SetCaption(BitBtnOK, "OK", true);
  SetCaption(BitBtnClose, "Close", true);
  SetCaption(itemExit, "Close");
  SetCaption(BitBtnExecuteMERV, "ExecuteMERV", true);
  SetCaption(itemExecuteMERV, "ExecuteMERV");
  SetCaption(itemOpen, "Open");
  SetCaption(itemIEPG, "EPG");
  SetCaption(itemAbout, "About");
  SetCaption(BitBtnInsert, "Insert", true);
  SetCaption(itemInsert, "Insert");
  SetCaption(BitBtnEdit, "Edit", true);
  SetCaption(BitBtnDelete, "Delete", true);
  SetCaption(BitBtnDeleteAll, "DeleteAll", true);
  SetCaption(BitBtnToDoListRefresh, "Refresh", true);
  SetCaption(BitBtnLogClear, "Clear", true);
  SetCaption(GroupBoxOutputFolder, "OutputFolder");
  SetCaption(CheckBoxAutoExecuting, "AutoExecuting");
  SetCaption(BitBtnShutdown, "EnablePowerOff", true);
  SetCaption(CheckBoxPowerOffSchedule, "EnablePowerOff2");
  SetCaption(LabelMultiLanguage, "MultiLanguage");
  SetCaption(itemToDoList, "ToDoList");
  SetCaption(itemLog, "Log");
  const std::pair<int, const char*> tabs[] = {{0, "ScheduledRecord"}, {1, "ToDoList"}, {2, "Log"}, {3, "Setup"}};
  for (const auto& [index, key] : tabs)
    if (const QString text = GetLangCaption(key); !text.isEmpty()) PageControlSetup->setTabText(index, text);
  QStringList headers;
  // Unlike the tabs, headers take the caption as it comes back, even when it is empty.
  for (const char* key : kGridKeys) headers << GetLangCaption(key);
  StringGridScheduledList->setHorizontalHeaderLabels(headers);
  ApplyLangFont(*this);
}

void TFormMainWindow::ApplyLanguage() {
  ApplyAgentLanguage();
  if (FormSetScheduledRecord) FormSetScheduledRecord->ApplyLanguage();
  if (FormCalander) FormCalander->ApplyLanguage();
  if (FormRule) FormRule->ApplyLanguage();
}

void TFormMainWindow::TakeOutputFolder() {
  // Names are appended to the folder, so it always ends with "/".
  const std::string folder = AddFolderSlash(EditOutputFolder->text().toLocal8Bit().toStdString());
  // A folder too long for the schedule file is refused; the box shows the folder kept.
  if (EditOutputFolder->text().isEmpty() || !TScheduledInfo::IsStorableFolder(folder) || !EnsureFolder(folder) ||
      !TheScheduledInfo->SetOutputFolder(folder))
    EditOutputFolder->setText(QString::fromLocal8Bit(TheScheduledInfo->OutputFolder));
}

void TFormMainWindow::OKClick() {
  TakeOutputFolder();
  // OK commits the folder and the auto-execute choice before hiding the window.
  TheScheduledInfo->SetAutoExecuteAtStartup(CheckBoxAutoExecuting->isChecked());
  Minimize();
}

void TFormMainWindow::Minimize() {
  // Without a notification area the window stays reachable: shown at start, minimised later.
  if (!tray_->Available() && !isVisible())
    show();
  else
    tray_->Minimize();
}

void TFormMainWindow::OpenClick() {
  tray_->Restore();
  // Opening always lands on the schedule tab, in front of other windows.
  ForceForegroundWindow(this);
  PageControlSetup->setCurrentIndex(0);
}

void TFormMainWindow::ShowTodayList() {
  OpenClick();
  PageControlSetup->setCurrentIndex(1);
}

void TFormMainWindow::ExitClick() {
  // Exit commits the settings like OK; close() then passes through closeEvent, which may still
  // refuse.
  OKClick();
  close();
}

void TFormMainWindow::ExecuteMERVClick() {
  if (!RunLauncher()) ShowWarningText("Cannot execute PVR...");
}

void TFormMainWindow::ItemAboutClick() {
  const QString text = QStringLiteral("Corvantide 2.5 ") + windowTitle() + QLatin1Char('\n') +
                       QStringLiteral("Version = ") + QCoreApplication::applicationVersion();
  platform::ShowMessageBox(text.toLocal8Bit().toStdString(), kAgentTitle, platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TFormMainWindow::TimerFlashIconTimer() {
  // Each 250 ms tick toggles flash_: a visible window is alerted on every other tick, while a
  // hidden one's tray icon alternates between the two pictures, so a whole cycle takes 500 ms.
  flash_ = !flash_;
  if (isVisible()) {
    if (flash_) QApplication::alert(this, 250);
  } else {
    tray_->SetIcon(TrayImage(flash_));
  }
}

void TFormMainWindow::Terminate() {
  // closing_ lets closeEvent accept without asking the controller; terminate_ is read back through
  // TerminateRequested.
  terminate_ = true;
  closing_ = true;
  close();
  QCoreApplication::quit();
}

void TFormMainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // A user's close asks the controller, which may put a yes or no question through this callback.
  const bool close = controller_->MayClose([](const QString& text) {
    return platform::ShowMessageBox(text.toLocal8Bit().toStdString(), kAgentTitle,
                                    platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
  });
  if (!close) {
    event->ignore();
    return;
  }
  // Set before quitting so that any later close event is accepted without asking again.
  closing_ = true;
  event->accept();
  QCoreApplication::quit();
}

void TFormMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // With a tray, minimising hands the window to the tray once this state change has finished;
  // without one it stays minimised.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_ && tray_->Available())
    QTimer::singleShot(0, this, [this] { tray_->Minimize(); });
}
