/*
 * The main TV window: a frameless Qt widget framed by skin pictures, with three button panels and
 * a popup menu whose buttons and items all go through RunControl to command codes or to launcher
 * player commands. Controls holds each control's visible, enabled, checked, caption and hint
 * state, and ApplyControls copies that state onto the menu actions and buttons after every change.
 * The constructor builds the frame, menu and pictures and points the shared hook tables
 * (VideoWindowHost, OSDMainForm, ConfigHooks, Hooks) at this window. It also registers a
 * TMainWindowCommands as the dispatcher's command side; the destructor undoes these registrations.
 * Messages posted to the native handle arrive in WindowProc, keys are previewed through an
 * application-wide event filter, and presses near an edge resize the window by hand.
 */
#include "FormMainWindow.h"

#include "AppControl.h"
#include "AppModeInfo.h"
#include "BuiltinPictures.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "ChannelPanel.h"
#include "CommandDispatcher.h"
#include "DVBSInfo.h"
#include "DataFolder.h"
#include "DesktopMessages.h"
#include "EditChannelForm.h"
#include "EPGDataGatherer.h"
#include "EPGForm.h"
#include "Folders.h"
#include "HotkeyControlInfo.h"
#include "ImageBtn.h"
#include "InstanceActivation.h"
#include "LauncherLink.h"
#include "MultiLangInfo.h"
#include "OEMInfo.h"
#include "OSDText.h"
#include "PictureBox.h"
#include "PreviewMosaicView.h"
#include "QtAppModeWindow.h"
#include "Registry.h"
#include "SaveTimeShiftForm.h"
#include "SettingsFiles.h"
#include "SnapShotForm.h"
#include "SnapshotInfo.h"
#include "TVApplication.h"
#include "TeletextUtility.h"
#include "TeletextView.h"
#include "TextCodec.h"
#include "TimeShiftWindowLinks.h"
#include "VideoColorControl.h"
#include "ConfigForm.h"
#include "ConfigSide.h"
#include "VideoColorMessage.h"
#include "VideoWindow.h"
#include "VirtualKeys.h"
#include "WizardForm.h"
#include "WarningInfo.h"
#include "WindowStacking.h"
#include "X11WindowState.h"

#include <QActionGroup>
#include <QComboBox>
#include <QSignalBlocker>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {
// Set first in the constructor and cleared in the destructor only while it still names that
// window; MainForm() returns it, including to the instance-activation hook installed below.
TFormMainWindow* TheMainForm = nullptr;

using C = TControl;

// The window starts at 640 x 480, centred on the primary screen, and falls back to that size as
// its screen size when no screen is known.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
// The description banner is hidden 7000 ms after it is shown; the information tick runs every 1000
// ms once StartInformationTimer is called.
constexpr uint32_t kDescriptionMilliseconds = 7000;
constexpr uint32_t kInformationMilliseconds = 1000;
// How close to an edge a press starts resizing the frameless window.
constexpr int kResizeMargin = 5;

// Where each button sits in its panel (the teletext buttons sit in the window itself).
enum class TPanel : uint8_t { WindowControl, TVControl, TVControl2, Window };
// One built-in button: the control it serves, the base name of its pictures, the panel it is
// parented to, and its position within that panel.
struct TButtonPlace {
  C Control;
  std::string_view Picture;  // the built-in picture's and the skin's base name
  TPanel Panel;
  int X, Y;
};
// Buttons that share a position, such as Play, Pause, Audio_open and Audio_CLOSE at 102,7, or the
// two always-on-top buttons at 28,28, take turns there; the Visible state in Controls decides
// which one shows.
constexpr TButtonPlace kButtonPlaces[] = {
    {C::ImageBtnMinimizeWindow, "Minimize_window", TPanel::WindowControl, 3, 4},
    {C::ImageBtnMaximizeWindow, "Maximize_window", TPanel::WindowControl, 28, 4},
    {C::ImageBtnCloseProgram, "Close_program", TPanel::WindowControl, 53, 4},
    {C::ImageBtnDisplayRatio, "DisplayRatio", TPanel::WindowControl, 3, 28},
    {C::ImageBtnAlwaysOnTop, "AlwaysOnTop", TPanel::WindowControl, 28, 28},
    {C::ImageBtnUnAlwaysOnTop, "RE_AlwaysOnTop", TPanel::WindowControl, 28, 28},
    {C::ImageBtnAppModeSwitch, "ModeSwitch", TPanel::WindowControl, 53, 28},
    {C::ImageBtnPanel1, "panel_1", TPanel::TVControl, 0, 0},
    {C::ImageBtnChannelDown, "channelDown", TPanel::TVControl, 12, 7},
    {C::ImageBtnChannelUP, "channelUP", TPanel::TVControl, 42, 7},
    {C::ImageBtnChannelPreview, "channelPreview", TPanel::TVControl, 72, 7},
    {C::ImageBtnPlay, "PLAY", TPanel::TVControl, 102, 7},
    {C::ImageBtnPause, "pause", TPanel::TVControl, 102, 7},
    {C::ImageBtnAudioOpen, "Audio_open", TPanel::TVControl, 102, 7},
    {C::ImageBtnAudioClose, "Audio_CLOSE", TPanel::TVControl, 102, 7},
    {C::ImageBtnBackward, "backward", TPanel::TVControl, 132, 7},
    {C::ImageBtnCapture, "Capture", TPanel::TVControl, 162, 7},
    {C::ImageBtnForward, "forward", TPanel::TVControl, 192, 7},
    {C::ImageBtnTimeShift, "TimeShift", TPanel::TVControl, 192, 7},
    {C::ImageBtnStop, "STOP", TPanel::TVControl, 222, 7},
    {C::ImageBtnSnapshot, "Snapshot", TPanel::TVControl, 222, 7},
    {C::ImageBtnPanel2, "panel_2", TPanel::TVControl, 252, 0},
    {C::ImageBtnConfiguration, "configuration", TPanel::TVControl2, 2, 1},
    {C::ImageBtnEPG, "EPG", TPanel::TVControl2, 33, 1},
    {C::ImageBtnSwitchTVAudio, "bilingual", TPanel::TVControl2, 64, 1},
    {C::ImageBtnSubtitle, "subtitles", TPanel::TVControl2, 95, 1},
    {C::ImageBtnSubtitleOff, "subtitlesOFF", TPanel::TVControl2, 95, 1},
    {C::ImageBtnTeletext, "TX", TPanel::TVControl2, 126, 1},
    {C::ImageBtnTeletextHomePage, "T_homepage", TPanel::Window, 160, 50},
    {C::ImageBtnTeletextPreviousPage, "T_previouspage", TPanel::Window, 180, 50},
    {C::ImageBtnTeletextNextPage, "T_nextpage", TPanel::Window, 200, 50},
    {C::ImageBtnTeletextPreviousSubPage, "T_previoussubpage", TPanel::Window, 220, 50},
    {C::ImageBtnTeletextNextSubPage, "T_netsubpage", TPanel::Window, 240, 50},
};
constexpr QPoint kGotoPagePlace{261, 50};

// Relies on the TControl order: every control from the teletext home-page button up to the
// goto-page picture counts as a teletext page control.
bool IsTeletextPageControl(C c) {
  return c >= C::ImageBtnTeletextHomePage && c <= C::ImageTeletextGotoPage;
}

// The popup menu in its order; Count stands for a separator.
constexpr C kMenuOrder[] = {C::itemAlwaysontop, C::itemViewingOption, C::itemFullScreen, C::Count,
                            C::itemPreviousChannel, C::itemNextChannel, C::itemRecallChannel, C::itemChannelPreview,
                            C::Count, C::itemCapture, C::itemPlay, C::itemTimeShifting, C::itemPause, C::itemStop,
                            C::itemForward, C::itemBackward, C::itemRealScreen, C::itemSnapshot, C::Count,
                            C::itemConfig, C::itemTeletext, C::itemIEPG, C::itemDescription};
// These actions are made checkable. The four aspect items are also put in one QActionGroup, which
// is exclusive by default, so only one of them is checked at a time.
constexpr C kCheckItems[] = {C::itemAlwaysontop, C::itemFullScreen, C::itemChannelPreview, C::itemRealScreen,
                             C::itemTeletext, C::itemPause, C::itemNoScale, C::item4_3, C::item16_9, C::item16_10};

// Idle when there is no activity state.
TActivityMode Activity() { return TheMainInfo ? TheMainInfo->Mode() : TActivityMode::Idle; }

// The window's part of the commands; what this window does not show stays with the
// dispatcher's defaults.
class TMainWindowCommands : public ICommandSide {
 public:
  // The dispatcher reaches the window through this object, which is registered in the constructor
  // and unregistered in the destructor. MainWindowExists can therefore answer true
  // unconditionally.
  TMainWindowCommands(TFormMainWindow& form, TMainWindowLifeCycle& life) : form_(form), life_(life) {}

  bool MainWindowExists() override { return true; }
  void CloseMainWindow() override { life_.CloseRequested(); }
  bool IsMinimised() override { return form_.isMinimized(); }
  void MinimiseApplication() override { form_.showMinimized(); }
  void RestoreApplication() override { form_.showNormal(); }
  bool IsFullScreen() override { return form_.IsFullScreen(); }
  void SetFullScreen(bool on) override { form_.SetFullScreen(on); }
  bool SubtitlesShown() override { return form_.Controls.SubtitlesOn; }
  void SetSubtitles(bool on) override { form_.SetSubtitles(on); }
  int32_t AspectMode() override { return form_.GetAspectMode(); }
  // A key released in the main window is handed to the preview hook, the same as PreviewKey.
  void MainWindowKeyUp(uint16_t key) override { PreviewKey(key); }
  void PreviewKey(uint16_t key) override {
    if (form_.Hooks.PreviewKey) form_.Hooks.PreviewKey(key);
  }
  void MainWindowDoubleClick() override { form_.Geometry().DoubleClick(); }
  void ChoosePreviewCell() override { Run(form_.Hooks.PreviewChooseLiveCellAndShowPanel); }
  // Opens the current popup menu at the window's bottom-right corner, in screen coordinates;
  // nothing happens when there is no menu.
  void PopupAtFormCorner() override {
    if (form_.PopupMainMenu()) form_.PopupMainMenu()->popup(form_.mapToGlobal(QPoint(form_.width(), form_.height())));
  }
  void FocusMainWindow() override {
    form_.activateWindow();
    form_.setFocus();
  }
  void ShowPlayButton() override { form_.ShowPlayButton(); }
  void ShowPauseButton() override { form_.ShowPauseButton(); }
  void SetPlayAvailable(bool value) override { form_.SetPlayAvailable(value); }
  void CheckPause() override { form_.CheckPause(); }
  void ShowOSDText(const std::string& text, uint8_t kind) override { ::ShowOSDText(text, kind); }
  void HideOSDText() override { ::HideOSDText(); }
  void ShowModeName(TActivityMode mode) override { form_.ShowModeName(mode); }
  void ActivityChanged(TActivityMode mode) override { life_.ActivityChanged(mode); }
  void ShowChannelInfo(int32_t number, const TChannelRecord& record) override { form_.ShowChannelInfo(number, record); }
  void ShowEngineText(const std::string& text) override { form_.ShowEngineText(text); }
  void HideChannelPanel() override { Run(form_.Hooks.HideChannelPanel); }
  bool ChannelPanelExists() override { return FormChannelPanel != nullptr; }
  void SelectNextPanelChannel() override {
    if (FormChannelPanel) FormChannelPanel->SelectNextChannel();
  }
  void SelectPreviousPanelChannel() override {
    if (FormChannelPanel) FormChannelPanel->SelectPreviousChannel();
  }
  void ShowChannelPanel() override { ::ShowChannelPanel(&form_); }
  void SelectPanelChannel(int32_t number) override {
    // Selects the number in the list that is in use, the favourites or the all-channel list.
    if (FormChannelPanel && TheChannelInfo) FormChannelPanel->SelectChannel(number, TheChannelInfo->UseFavourites());
  }
  void DigitKeyPress(char c) override {
    if (TheHotkeyControlInfo) TheHotkeyControlInfo->KeyPress(c);
  }
  bool SnapshotBurstRunning() override { return TheSnapshotInfo && TheSnapshotInfo->IsContinuousRunning(); }
  std::string StopSnapshotBurst() override {
    // Returns an empty string when no burst runs; otherwise it stops the burst and returns the
    // snapshot object's stop caption.
    if (!SnapshotBurstRunning()) return {};
    TheSnapshotInfo->StopContinuous();
    return TheSnapshotInfo->StopCaption;
  }
  bool ShootSettingKeyExists() override { return ::ShootSettingKeyExists(); }
  bool StartSnapshotBurst() override { return ::StartSnapshotBurst(); }
  bool SaveSnapshotToFile() override {
    return TheSnapshotInfo && ::SaveSnapshotToFile(TheSnapshotInfo->MakeSnapshotFileName());
  }
  bool TakeSnapshot() override { return ::TakeSnapshot(); }
  // Each dialog kind is open exactly when its global form pointer (or the warning or guide state)
  // says so.
  bool DialogExists(TDialogKind dialog) override {
    switch (dialog) {
      case TDialogKind::SetupWizard: return FormTVSetupWizard != nullptr;
      case TDialogKind::Warning: return WarningShowing();
      case TDialogKind::Guide: return EPGForm() != nullptr;
      case TDialogKind::Setup: return FormConfig != nullptr;
      case TDialogKind::ChannelEditor: return FormEditChannel != nullptr;
      case TDialogKind::SaveTimeShift: return FormSaveTimeShift != nullptr;
    }
    return false;
  }
  void CloseDialog(TDialogKind dialog) override {
    switch (dialog) {
      case TDialogKind::SetupWizard: CloseSetupWizard(); break;
      case TDialogKind::Warning: CloseWarning(); break;
      case TDialogKind::Guide:
        if (EPGForm()) EPGForm()->BitBtnFinishClick();
        break;
      case TDialogKind::Setup: CancelSetupDialog(); break;
      case TDialogKind::ChannelEditor:
        if (FormEditChannel) FormEditChannel->BitBtnCancelClick();
        break;
      // Closed as by its system menu: neither setting changes.
      case TDialogKind::SaveTimeShift:
        if (FormSaveTimeShift) FormSaveTimeShift->reject();
        break;
    }
  }
  void ShowEPGForm() override { ::ShowEPGForm(); }
  bool EPGFormVisible() override { return IsEPGFormVisible(); }
  bool TeletextViewShown() override { return TeletextView() && TeletextView()->TeletextShown(); }
  void TeletextHomePage() override { Teletext(&TTeletextViewLogic::TeletextHomePage); }
  void TeletextPreviousPage() override { Teletext(&TTeletextViewLogic::TeletextPreviousPage); }
  void TeletextNextPage() override { Teletext(&TTeletextViewLogic::TeletextNextPage); }
  void TeletextPreviousSubPage() override { Teletext(&TTeletextViewLogic::TeletextPreviousSubPage); }
  void TeletextNextSubPage() override { Teletext(&TTeletextViewLogic::TeletextNextSubPage); }
  bool ShowSetupDialog(bool stayOnTop) override { return ::ShowSetupDialog(&form_, stayOnTop); }
  // Brings the open Setup dialog to the front.
  void BringSetupDialogToFront() override { ForceForegroundWindow(FormConfig); }

 private:
  // Unset hooks are skipped.
  static void Run(const std::function<void()>& f) {
    if (f) f();
  }
  static void Teletext(void (TTeletextViewLogic::*operation)()) {
    // Runs the chosen page operation only when a teletext view exists.
    if (TTeletextViewLogic* view = TeletextView()) (view->*operation)();
  }

  TFormMainWindow& form_;
  TMainWindowLifeCycle& life_;
};

// Which edges a point near the border of a rectangle of that size touches.
Qt::Edges EdgesAt(QPoint p, QSize size) {
  // A point near a corner touches two edges. With a 640 x 480 window, (2, 478) touches the left
  // and bottom edges.
  Qt::Edges edges;
  if (p.x() < kResizeMargin) edges |= Qt::LeftEdge;
  // For a width of 640, x from 635 to 639 is the right edge; each edge band is kResizeMargin
  // pixels deep.
  if (p.x() >= size.width() - kResizeMargin) edges |= Qt::RightEdge;
  if (p.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (p.y() >= size.height() - kResizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

Qt::CursorShape CursorFor(Qt::Edges e) {
  // Corners are tested first: top-left and bottom-right take the falling diagonal cursor,
  // top-right and bottom-left the rising one.
  if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge)) return Qt::SizeFDiagCursor;
  if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge)) return Qt::SizeBDiagCursor;
  if (e & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
  if (e & (Qt::TopEdge | Qt::BottomEdge)) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace

TFormMainWindow* MainForm() { return TheMainForm; }

bool PanelButton1Shown(int32_t productIndex, std::string_view executablePath) {
  // A product index of 0 or less always shows panel button 1. Otherwise the button shows only when
  // the upper-cased executable path contains the file name checked here.
  if (productIndex <= 0) return true;
  std::string path(executablePath);
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
  return path.find("PELLOX2.EXE") != std::string::npos;
}

TFormMainWindow::TFormMainWindow(const std::vector<std::string>& arguments, QWidget* parent)
    : QWidget(parent), host_(*this), life_(*this, arguments.empty() ? std::string() : arguments.front()) {
  TheMainForm = this;
  stacking_ = std::make_unique<TWindowStacking>(*this);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // The frameless window shows no caption; the task bar names it with the program's title.
  setWindowTitle(QStringLiteral("DVBS OBR"));
  // The background is auto-filled black, so any area not covered by the video or frame pictures
  // paints black.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  // Mouse tracking delivers moves without a pressed button, which mouseMoveEvent uses to set the
  // resize cursor near the edges.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // A window being built counts as existing for the application mode.
  appModeWindow_ = std::make_unique<TQtAppModeWindow>(
      *this, [this](bool visible) { geometry_.SetSkinFrameVisible(visible); }, [this] { ApplyAppModeMenu(); });
  // Registered while the window is still being built; the destructor unregisters it.
  SetAppModeWindow(appModeWindow_.get());
  resize(kDesignWidth, kDesignHeight);
  // Centres the design-sized window in the primary screen's available area.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));

  // Messages posted to this native handle, including those PostToSelf posts, are routed to
  // WindowProc.
  window_ = std::make_unique<platform::TWindowHandle>(
      GetProductClassName(),
      [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
      });
  // The instance-activation message number comes from installing the window procedure; the grab
  // message is registered by name, and WindowProc compares it in its default branch because its
  // number is known only at run time.
  msgActivateInstance_ = InstallMainWindowProc(*window_, GetProductMutexName(), [] { return MainForm(); });
  msgGrabWindow_ = platform::RegisterWindowMessage(kGrabWindowMessageName);
  // Replaces the application's exception handler with one that does nothing.
  if (auto* app = dynamic_cast<TTVApplication*>(QCoreApplication::instance())) app->OnException = [] {};

  PanelButton1Visible = PanelButton1Shown(GetProductIndex(), platform::ProgramFolder() + platform::ExecutableName());
  DescriptionTimer = platform::CreateTimer();
  // The handler stops the timer first, so the banner is hidden once per ShowDescription.
  DescriptionTimer->OnTimer = [this] {
    DescriptionTimer->Stop();
    if (TheCaptureInfo) TheCaptureInfo->HideInfoBanner();
  };
  DescriptionTimer->Start(kDescriptionMilliseconds);
  // The timer is left stopped; ShowDescription starts it.
  DescriptionTimer->Stop();
  TimerUpdateTVInfo = platform::CreateTimer();
  TimerUpdateTVInfo->OnTimer = [this] { InformationTick(); };

  // The order matters. BuildFrame creates the buttons and BuildMenu the actions before pictures
  // are loaded onto them and before ConnectControls and ApplyControls walk both tables.
  // LayoutFrame then places the frame at the initial size.
  BuildFrame();
  BuildMenu();
  LoadBuiltinPictures();
  // A logo file in the data folder replaces the built-in logo only when it exists and loads.
  const std::string logo = GetDataFolder() + "OBRLogo.bmp";
  if (platform::FileExists(logo) && ImageBorderLogo.load(QString::fromStdString(logo)))
    imageBorderLogo_->SetPicture(ImageBorderLogo.toImage());
  Controls[C::ImageBtnPanel1].Visible = PanelButton1Visible;
  ConnectControls();
  ApplyControls();
  LayoutFrame();
  InstallTimeShiftWindowLinks(Hooks, [this](int32_t percent, int32_t position, int32_t duration) {
    TimeShiftPlaybackPosition(percent, position, duration);
  });

  // These hooks capture this window; the destructor resets every one of them before the window
  // goes.
  OSDMainForm.Visible = [this] { return isVisible(); };
  OSDMainForm.ClientHeight = [this] { return height(); };
  VideoWindowHost.VideoArea = [this] { return VideoArea(); };
  VideoWindowHost.GetAspectMode = [this] { return GetAspectMode(); };
  VideoWindowHost.IsFullScreen = [this] { return IsFullScreen(); };
  VideoWindowHost.ScreenSize = [this] { return ScreenSize(); };
  VideoWindowHost.BindWindow = [this](TVideoWindow& video) { BindVideoWindow(video); };
  SetAppControlHost(&host_);
  SetSettingsWindow(&host_);
  desktop_ = std::make_unique<platform::TDesktopMessages>(Handle());
  // The snapshot hooks do nothing without a snapshot object. The folder hook adds a trailing slash
  // when it is missing, so "shots" becomes "shots/", and ignores an empty folder.
  Hooks.SnapshotSettings = [](int32_t count, int32_t intervalMs) {
    if (!TheSnapshotInfo) return;
    TheSnapshotInfo->SetShotCount(count);
    TheSnapshotInfo->SetShotInterval(intervalMs);
  };
  Hooks.SnapshotFolder = [](const std::string& folder) {
    if (TheSnapshotInfo && !folder.empty()) TheSnapshotInfo->SaveFolder = folder.back() == '/' ? folder : folder + '/';
  };
  Hooks.SnapshotFormat = [](uint8_t format) {
    if (TheSnapshotInfo) TheSnapshotInfo->Format = format;
  };
  // The preview mosaic draws on the radio picture box.
  preview_ = std::make_unique<TPreviewMosaicView>(*this, imageRadio_);
  // Entering the preview leaves full screen and switches to aspect mode 0, saving the previous
  // mode, which is restored on leaving. While the preview runs, the always-on-top item is disabled
  // and the preview item is checked.
  preview_->OnActiveChanged = [this](bool on) {
    if (on) {
      if (IsFullScreen()) SetFullScreen(false);
      preview_->SavedAspectMode = geometry_.AspectMode;
      geometry_.AspectMode = 0;
    } else {
      geometry_.AspectMode = preview_->SavedAspectMode;
    }
    if (QAction* item = Item(C::itemAlwaysontop)) item->setEnabled(!on);
    if (QAction* item = Item(C::itemChannelPreview)) item->setChecked(on);
  };
  Hooks.PreviewShown = [this] { return preview_->MosaicShown(); };
  Hooks.PreviewKey = [this](uint16_t key) { preview_->PreviewKeyUp(key); };
  Hooks.PreviewClickLiveCell = [this] { preview_->ClickLiveCell(); };
  Hooks.PreviewChooseLiveCellAndShowPanel = [this] { preview_->ChooseLiveCellAndShowPanel(); };
  Hooks.PreviewLayout = [this] { preview_->LayoutPreviewMosaic(); };
  // The preview view also serves as the activity state's window until the destructor clears it.
  if (TheMainInfo) TheMainInfo->SetActivityWindow(preview_.get());
  Hooks.HideChannelPanel = [] { ::HideChannelPanel(); };
  Hooks.ChannelPanelApplyLanguage = [] {
    if (FormChannelPanel) FormChannelPanel->ApplyLanguage();
  };
  // What the Setup dialog reaches of the channel panel and of teletext.
  ConfigHooks.PanelExists = [] { return FormChannelPanel != nullptr; };
  // Each panel hook returns false, empty or nothing when the channel panel is not open.
  ConfigHooks.PanelVisible = [] { return FormChannelPanel && FormChannelPanel->isVisible(); };
  ConfigHooks.RefreshPanelLists = [] {
    if (FormChannelPanel) FormChannelPanel->RefreshChannelLists();
  };
  ConfigHooks.PanelImportedList = [] { return FormChannelPanel && FormChannelPanel->Model().ImportedList; };
  // Marks the panel's list as imported from the named file.
  ConfigHooks.SetPanelImported = [](const std::string& fileName) {
    if (!FormChannelPanel) return;
    FormChannelPanel->Model().ImportedList = true;
    FormChannelPanel->Model().ImportedFileName = fileName;
  };
  ConfigHooks.PanelSelectedSatellite = [] {
    return FormChannelPanel ? FormChannelPanel->Model().SelectedSatellite : std::string();
  };
  ConfigHooks.SetPanelSatelliteBox = [](const std::vector<std::string>& items, const std::string& selected) {
    if (FormChannelPanel) FormChannelPanel->SetSatelliteBox(items, selected);
  };
  ConfigHooks.ReadTeletextCountryCode = [] { return ::ReadTeletextCountryCode(); };
  // Goes to the teletext view when one exists; otherwise the code is written directly.
  ConfigHooks.SetTeletextCountryCode = [](int32_t code) {
    if (TTeletextViewLogic* view = TeletextView()) view->SetTeletextCountryCode(code);
    else WriteTeletextCountryCode(code);
  };
  // The teletext view is a child of this window. It draws into the video area and offsets by the
  // left border only while the skin frame is shown.
  teletext_ = new TTeletextView(this);
  teletext_->ClientArea = [this] { return VideoArea(); };
  teletext_->LeftBorderWidth = [this] { return !TheAppModeInfo || TheAppModeInfo->SkinFrame ? frame_.Left : 0; };
  teletext_->SetGotoPicture(imageTeletextGotoPage_);
  // Starts with the initial menu; ApplyAppModeMenu swaps it when the application mode changes.
  teletext_->PopupMenu = popupMainMenu_;
  // Teletext and subtitles pause the guide gatherer through one flag.
  Controls.GuidePause = &teletext_->Logic().GuideGatheringPaused;
  commands_ = std::make_unique<TMainWindowCommands>(*this, life_);
  SetCommandSide(commands_.get());
  // Filters every event of the application so that keys typed in any child of this window reach
  // the key handling.
  qApp->installEventFilter(this);

  // The first start-up stage runs only after all hooks and the command side are in place; the
  // centre modes then load the skin.
  life_.RunFirstStage();
  LoadSkinInCentreModes();
}

TFormMainWindow::~TFormMainWindow() {
  // The event filter is removed first, so no key or deactivation event reaches the window while it
  // is being torn down.
  closing_ = true;
  qApp->removeEventFilter(this);
  RemoveTimeShiftWindowLinks(Hooks);
  desktop_.reset();
  if (TheMainInfo) TheMainInfo->SetActivityWindow(nullptr);
  // The preview hooks call into preview_, so they are cleared before it is destroyed.
  Hooks.PreviewShown = nullptr;
  Hooks.PreviewKey = nullptr;
  Hooks.PreviewClickLiveCell = Hooks.PreviewChooseLiveCellAndShowPanel = Hooks.PreviewLayout = nullptr;
  preview_.reset();
  ConfigHooks = {};
  FreeChannelPanel();
  SetCommandSide(nullptr);
  SetSettingsWindow(nullptr);
  SetAppControlHost(nullptr);
  OSDMainForm = {};
  VideoWindowHost.VideoArea = nullptr;
  VideoWindowHost.GetAspectMode = nullptr;
  VideoWindowHost.IsFullScreen = nullptr;
  VideoWindowHost.ScreenSize = nullptr;
  VideoWindowHost.BindWindow = nullptr;
  // The native handle goes before the application-mode window is unregistered; TheMainForm is
  // cleared last.
  window_.reset();
  SetAppModeWindow(nullptr);
  if (TheMainForm == this) TheMainForm = nullptr;
}

// --- Building ---------------------------------------------------------------------------

void TFormMainWindow::BuildFrame() {
  imageBorderTop_ = new TPictureBox(this);
  imageBorderLeft_ = new TPictureBox(this);
  imageBorderRight_ = new TPictureBox(this);
  panelBorderBottom_ = new QWidget(this);
  // The bottom border's pictures are children of their panel, so moving that panel moves them.
  imageBorderBottom_ = new TPictureBox(panelBorderBottom_);
  imageBorderLeftBottom_ = new TPictureBox(panelBorderBottom_);
  imageBorderLogo_ = new TPictureBox(panelBorderBottom_);
  panelWindowControl_ = new QWidget(this);
  imageBorderRightTop_ = new TPictureBox(panelWindowControl_);
  imageBottom_ = new TPictureBox(panelWindowControl_);
  panelTVControl_ = new QWidget(this);
  panelTVControl2_ = new QWidget(this);
  imageRadio_ = new TPictureBox(this);
  imageRadio_->hide();
  imageTeletextGotoPage_ = new TPictureBox(this, false);
  // The goto-page picture receives mouse clicks, unlike a transparent picture.
  imageTeletextGotoPage_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  imageTeletextGotoPage_->move(kGotoPagePlace);
  // Panel sizes come from the frame widths; the two TV control panels have fixed places at the top
  // left.
  panelBorderBottom_->setFixedHeight(frame_.Bottom);
  panelWindowControl_->setFixedSize(79, frame_.Top);
  panelTVControl_->setGeometry(0, 0, 282, 43);
  panelTVControl2_->setGeometry(0, 44, 158, 23);
  imageBorderRightTop_->setGeometry(0, 0, 79, frame_.Top);

  for (const TButtonPlace& place : kButtonPlaces) {
    // Each button is parented to its panel, so its X,Y are relative to that panel; the teletext
    // buttons are placed on the window itself.
    QWidget* parent = place.Panel == TPanel::WindowControl ? panelWindowControl_
                      : place.Panel == TPanel::TVControl   ? panelTVControl_
                      : place.Panel == TPanel::TVControl2  ? panelTVControl2_
                                                           : static_cast<QWidget*>(this);
    auto* button = new TImageBtn(parent);
    button->setObjectName(QString::fromLatin1(ControlName(place.Control).data(),
                                              static_cast<qsizetype>(ControlName(place.Control).size())));
    button->move(place.X, place.Y);
    // buttons_ is indexed by control number; controls without a place stay null.
    buttons_[static_cast<size_t>(place.Control)] = button;
  }
}

void TFormMainWindow::BuildMenu() {
  // BuildMenu fills only popupCV2_, which starts as the active menu; popupCVC_ becomes active in
  // application mode 5.
  popupCV2_ = new QMenu(this);
  popupCVC_ = new QMenu(this);
  popupMainMenu_ = popupCV2_;
  // Each item takes its caption from Controls, is checkable when listed in kCheckItems, and is
  // stored in items_ under its control number.
  const auto makeItem = [this](C c, QMenu* menu) {
    auto* action = menu->addAction(QString::fromStdString(Controls[c].Caption));
    action->setObjectName(QString::fromLatin1(ControlName(c).data(), static_cast<qsizetype>(ControlName(c).size())));
    if (std::find(std::begin(kCheckItems), std::end(kCheckItems), c) != std::end(kCheckItems)) action->setCheckable(true);
    items_[static_cast<size_t>(c)] = action;
    return action;
  };
  for (C c : kMenuOrder) {
    // Count entries in kMenuOrder become separators.
    if (c == C::Count) {
      popupCV2_->addSeparator();
      continue;
    }
    // The viewing option is a submenu. Its menu action is stored so ApplyControls can hide, enable
    // and caption the submenu; its four aspect items form one exclusive group.
    if (c == C::itemViewingOption) {
      viewingOption_ = popupCV2_->addMenu(QString::fromStdString(Controls[c].Caption));
      items_[static_cast<size_t>(c)] = viewingOption_->menuAction();
      auto* group = new QActionGroup(viewingOption_);
      for (C a : {C::itemNoScale, C::item4_3, C::item16_9, C::item16_10}) group->addAction(makeItem(a, viewingOption_));
      continue;
    }
    makeItem(c, popupCV2_);
  }
}

void TFormMainWindow::ConnectControls() {
  for (size_t i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<C>(i);
    // The viewing option's action only opens its submenu, so it runs no command.
    if (QAction* item = items_[i]; item && c != C::itemViewingOption)
      connect(item, &QAction::triggered, this, [this, c] { RunControl(c); });
    // Buttons run the same RunControl path as menu items, through their OnClick.
    if (TImageBtn* button = buttons_[i]) button->OnClick = [this, c] { RunControl(c); };
  }
}

void TFormMainWindow::LoadBuiltinPictures() {
  for (const TButtonPlace& place : kButtonPlaces)
    // The hot picture first: a button without it drops its other pictures.
    for (TButtonLook look : {TButtonLook::Hot, TButtonLook::Idle, TButtonLook::Disabled})
      SetButtonPicture(place.Control, look, BuiltinButtonPicture(place.Picture, look));
  // The skin images get their built-in pictures the same way, by base name.
  for (const TSkinImage& image : SkinImages()) SetImage(image.Image, BuiltinImage(image.Base));
}

void TFormMainWindow::SetButtonPicture(TControl control, TButtonLook look, const QImage& picture) {
  TImageBtn* button = Button(control);
  // Controls without a button are ignored.
  if (!button) return;
  switch (look) {
    case TButtonLook::Idle: button->SetIdleBitmap(picture); break;
    case TButtonLook::Disabled: button->SetDisableBitmap(picture); break;
    case TButtonLook::Hot: button->SetBitmap(picture); break;
  }
}

void TFormMainWindow::SetImage(std::string_view name, const QImage& picture) {
  const std::pair<std::string_view, TPictureBox*> boxes[] = {
      {"ImageBorderTop", imageBorderTop_},       {"ImageBorderLeft", imageBorderLeft_},
      {"ImageBorderRight", imageBorderRight_},   {"ImageBorderBottom", imageBorderBottom_},
      {"ImageBorderLeftBottom", imageBorderLeftBottom_}, {"ImageBorderLogo", imageBorderLogo_},
      {"ImageBorderRightTop", imageBorderRightTop_}, {"ImageBottom", imageBottom_},
      {"ImageRadio", imageRadio_},               {"ImageTeletextGotoPage", imageTeletextGotoPage_},
  };
  // The description border is kept as an image for the information banner rather than shown in a
  // box; names that match no box are ignored.
  if (name == "ImageDescrBorder") {
    ImageDescrBorder = picture;
    return;
  }
  for (const auto& [n, box] : boxes)
    if (n == name) box->SetPicture(picture);
}

void TFormMainWindow::LoadSkinInCentreModes() {
  // Only the centre modes load a skin, and only when the skin folder has all its files; otherwise
  // the built-in pictures stay.
  if (!TheAppModeInfo || !TheAppModeInfo->IsCenterMode()) return;
  const std::string folder = SkinFolder(platform::ProgramFolder());
  if (!SkinFilesComplete(folder)) return;
  LoadSkin(folder, *this);
  update();
}

// --- Layout -----------------------------------------------------------------------------

QRect TFormMainWindow::VideoArea() const {
  // Without the visible skin frame the video fills the whole window. With the frame, the area is
  // inset by the frame widths (Left, Top, w - Left - Right, h - Top - Bottom), clamped to zero
  // size.
  if (!imageBorderTop_ || !imageBorderTop_->isVisibleTo(this)) return rect();
  return QRect(frame_.Left, frame_.Top, std::max(0, width() - frame_.Left - frame_.Right),
               std::max(0, height() - frame_.Top - frame_.Bottom));
}

void TFormMainWindow::LayoutFrame() {
  const int w = width(), h = height();
  imageBorderTop_->setGeometry(0, 0, w, frame_.Top);
  imageBorderLeft_->setGeometry(0, frame_.Top, frame_.Left, std::max(0, h - frame_.Top - frame_.Bottom));
  imageBorderRight_->setGeometry(w - frame_.Right, frame_.Top, frame_.Right, std::max(0, h - frame_.Top - frame_.Bottom));
  panelBorderBottom_->setGeometry(0, h - frame_.Bottom, w, frame_.Bottom);
  imageBorderBottom_->setGeometry(0, 0, w, frame_.Bottom);
  imageBorderLeftBottom_->setGeometry(0, 0, frame_.Left, frame_.Bottom);
  // The logo is 428 pixels wide and aligned to the right end of the bottom border.
  imageBorderLogo_->setGeometry(w - 428, 0, 428, frame_.Bottom);
  // The window-control panel keeps the top-right corner, and imageBottom_ is a 4-pixel strip along
  // the bottom of the top border under it.
  panelWindowControl_->move(w - panelWindowControl_->width(), 0);
  imageBottom_->setGeometry(0, frame_.Top - 4, panelWindowControl_->width(), 4);
  imageRadio_->setGeometry(VideoArea());
  if (teletext_) teletext_->Relayout();
  // A shown radio caption follows the current OSD font size.
  if (radioCaption_ && radioCaption_->isVisible()) {
    QFont f = radioCaption_->font();
    f.setPointSize(std::max(1, GetOSDFontSize()));
    radioCaption_->setFont(f);
  }
  laidOut_ = true;
}

// Keys are previewed unless a teletext view exists and its logic turns the preview off.
bool TFormMainWindow::KeyPreview() const { return !teletext_ || teletext_->Logic().KeyPreview; }

bool TFormMainWindow::TeletextShown() const { return teletext_ && teletext_->Logic().TeletextShown(); }

void TFormMainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!imageBorderTop_) return;  // still being built
  // The height follows the width under a fixed aspect (also for a window manager's resize).
  if (!PreviewShown() && geometry_.AspectMode != 0 && !geometry_.FullScreen) {
    // The corrected height triggers another resizeEvent. The return leaves the layout to that
    // pass, and the new height never goes below the minimum height.
    const int wanted = KeepAspectHeight(width(), height(), geometry_.AspectMode, frame_, imageBorderTop_->isVisibleTo(this));
    if (wanted != height() && wanted > 0) {
      resize(width(), std::max(wanted, minimumHeight()));
      return;
    }
  }
  // The minimum size is recomputed only while no maximum size is set; in full screen the minimum
  // drops to zero.
  if (maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
    const bool skinFrame = !TheAppModeInfo || TheAppModeInfo->SkinFrame;
    setMinimumSize(geometry_.FullScreen ? QSize(0, 0)
                                        : MinimumWindowSize(geometry_.AspectMode, PreviewShown(), skinFrame, frame_,
                                                            imageBorderTop_->isVisibleTo(this)));
  }
  LayoutFrame();
  // While the preview shows, only the mosaic is laid out again; the launcher is not told of the
  // bounds and the video aspect is not set.
  if (PreviewShown()) {
    if (Hooks.PreviewLayout) Hooks.PreviewLayout();
    return;
  }
  // The launcher gets the new bounds before the video aspect is set for the new size.
  geometry_.NotifyBounds(MsgWindowBounds);
  SetVideoAspect(GetAspectMode(), geometry_.FullScreen);
}

void TFormMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  CheckWindowControl();
}

void TFormMainWindow::CheckWindowControl() {
  // The warning is given at most once, and not at all on the offscreen platform.
  if (warnedWindowControl_ || platform::X11Available()) return;
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  warnedWindowControl_ = true;
  // Positions, bounds and the topmost state need X11 (or XWayland).
  qWarning("Norvale runs without X11: window position, always on top and the launcher's lock are limited.");
}

// --- IGeometryWindow --------------------------------------------------------------------

void TFormMainWindow::SetBounds(const QRect& bounds) { setGeometry(bounds); }

QSize TFormMainWindow::ScreenSize() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  // Uses the window's screen, then the primary screen, then the design size.
  return s ? s->geometry().size() : QSize(kDesignWidth, kDesignHeight);
}

void TFormMainWindow::SetTopMost(bool on) {
  // Turning the flag off tells the stacking first, and turning it on tells it last. When
  // keep-above cannot be set, the window is only raised.
  if (!on) stacking_->TVWindowOnTop(false);
  if (!platform::SetKeepAbove(*this, on)) raise();
  if (on) stacking_->TVWindowOnTop(true);
}

void TFormMainWindow::ShowSkinFrame(bool visible) {
  // The frame parts and panels show or hide together. Controls are reapplied because the teletext
  // page buttons show only with the frame.
  for (QWidget* w : {static_cast<QWidget*>(imageBorderTop_), static_cast<QWidget*>(imageBorderLeft_),
                     static_cast<QWidget*>(imageBorderRight_), panelBorderBottom_, panelWindowControl_, panelTVControl_,
                     panelTVControl2_})
    w->setVisible(visible);
  ApplyControls();
  LayoutFrame();
}

void TFormMainWindow::ReapplyAspect() {
  // Aspect mode 0 leaves the size free.
  if (geometry_.AspectMode == 0) return;
  resize(width(), KeepAspectHeight(width(), height(), geometry_.AspectMode, frame_, imageBorderTop_->isVisibleTo(this)));
}

void TFormMainWindow::SetVideoAspect(int32_t aspect, bool fullScreen) {
  ::SetVideoAspect(aspect, fullScreen);
  // In time-shift playback the player gets the same display settings.
  if (Activity() == TActivityMode::TimeShiftPlayback && Hooks.PlayerSetDisplaySettings)
    Hooks.PlayerSetDisplaySettings(aspect, fullScreen);
}

void TFormMainWindow::ShowOSDText(const std::string& text) { ::ShowOSDText(text, 1); }

void TFormMainWindow::Notify(uint32_t message, int32_t wParam, int32_t lParam) { NotifyLauncher(message, wParam, lParam); }

void TFormMainWindow::SleepAndProcessMessages(int32_t ms) {
  // Blocks the user-interface thread for ms milliseconds, then handles the pending events once.
  QThread::msleep(static_cast<unsigned long>(ms));
  QCoreApplication::processEvents();
}

int32_t TFormMainWindow::DoubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// --- Controls ---------------------------------------------------------------------------

void TFormMainWindow::ApplyControls() {
  // Whether the skin frame is visible, which the teletext page controls need.
  const bool frameShown = imageBorderTop_ && imageBorderTop_->isVisibleTo(this);
  for (size_t i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<C>(i);
    const TControlState& s = Controls[c];
    if (QAction* item = items_[i]) {
      item->setVisible(s.Visible);
      item->setEnabled(s.Enabled);
      // Only checkable actions take the checked state.
      if (item->isCheckable()) item->setChecked(s.Checked);
      item->setText(QString::fromStdString(s.Caption));
    }
    QWidget* widget = buttons_[i];
    // The goto-page picture has no entry in buttons_, so it is mapped here to get its control's
    // state.
    if (c == C::ImageTeletextGotoPage) widget = imageTeletextGotoPage_;
    if (!widget) continue;
    // The page buttons sit on the window and hide with the frame and outside teletext.
    const bool visible = IsTeletextPageControl(c) ? s.Visible && frameShown && TeletextShown() : s.Visible;
    widget->setVisible(visible);
    widget->setEnabled(s.Enabled);
    // The control's hint becomes the button's tooltip.
    widget->setToolTip(QString::fromStdString(s.Hint));
  }
  update();
}

TMatrixInputs TFormMainWindow::MatrixInputs() const {
  TMatrixInputs in;
  in.Radio = IsCurrentChannelRadio();
  in.FullScreen = geometry_.FullScreen;
  in.PlaybackPossible = TheCaptureInfo && TheCaptureInfo->TimeShiftPlayable;
  in.RecordingTS = IsRecordingTS();
  // PlayerPlaying stays at its default when the player hook is unset.
  if (Hooks.PlayerPlaying) in.PlayerPlaying = Hooks.PlayerPlaying();
  in.SoundOff = TheCaptureInfo && !TheCaptureInfo->AudioOn;
  return in;
}

TControlsEngine TFormMainWindow::ControlsEngine() const {
  TControlsEngine e;
  e.SubtitleStart = [] { return ::SubtitleStart(); };
  e.SubtitleStop = [] { return ::SubtitleStop(); };
  // The gatherer callbacks answer false when there is no gatherer. AppMode is set only if the mode
  // information existed when the engine was built.
  e.GathererExists = [] { return TheEPGDataGatherer != nullptr; };
  e.Gathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->IsGathering(); };
  e.StartGathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StartGathering(); };
  e.StopGathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StopGathering(); };
  if (TheAppModeInfo) e.AppMode = [] { return TheAppModeInfo ? static_cast<int32_t>(TheAppModeInfo->AppMode) : 0; };
  return e;
}

void TFormMainWindow::RunControl(TControl c) {
  const TActivityMode m = Activity();
  // Player commands go to the launcher in time-shift playback, and for Play also in time shift.
  // Otherwise command 3000 runs: Pause in live time shift runs command 3000, not launcher command
  // 1003.
  const auto playerCommand = [&](int32_t code, bool inTimeShiftToo) {
    if (m == TActivityMode::TimeShiftPlayback || (inTimeShiftToo && m == TActivityMode::TimeShift))
      NotifyLauncher(MsgPlayerCommand, code, 0);
    else
      ExecuteCommand(3000);
  };
  switch (c) {
    case C::itemAlwaysontop:
    case C::ImageBtnAlwaysOnTop:
    // The menu item and both buttons toggle the same always-on-top state.
    case C::ImageBtnUnAlwaysOnTop: geometry_.ToggleAlwaysOnTop(); break;
    // Aspect items map to modes 0 (no scale), 1 (4:3), 2 (16:9) and 3 (16:10).
    case C::itemNoScale: SetAspectMode(0); break;
    case C::item4_3: SetAspectMode(1); break;
    case C::item16_9: SetAspectMode(2); break;
    case C::item16_10: SetAspectMode(3); break;
    case C::ImageBtnDisplayRatio: geometry_.CycleAspect(); break;
    case C::itemFullScreen:
    case C::ImageBtnMaximizeWindow: ExecuteCommand(3); break;
    case C::itemPreviousChannel:
    case C::ImageBtnChannelDown: ExecuteCommand(4002); break;
    case C::itemNextChannel:
    case C::ImageBtnChannelUP: ExecuteCommand(4001); break;
    case C::itemRecallChannel: ExecuteCommand(4003); break;
    case C::itemChannelPreview:
    case C::ImageBtnChannelPreview: ExecuteCommand(8); break;
    case C::itemCapture:
    case C::ImageBtnCapture: ExecuteCommand(1001); break;
    case C::itemTimeShifting:
    case C::ImageBtnTimeShift: ExecuteCommand(2000); break;
    case C::itemPlay:
    case C::ImageBtnPlay: playerCommand(3000, true); break;
    case C::itemPause:
    case C::ImageBtnPause: playerCommand(1003, false); break;
    case C::itemForward:
    case C::ImageBtnForward: playerCommand(1004, false); break;
    case C::itemBackward:
    case C::ImageBtnBackward: playerCommand(1005, false); break;
    case C::itemStop:
    case C::ImageBtnStop: ExecuteCommand(1002); break;
    case C::itemRealScreen:
      ExecuteCommand(2001);
      // The check mark of the real-screen item is toggled here after the command, not read back
      // from any state.
      Controls[C::itemRealScreen].Checked = !Controls[C::itemRealScreen].Checked;
      ApplyControls();
      break;
    case C::itemSnapshot:
    case C::ImageBtnSnapshot: ExecuteCommand(1000); break;
    case C::itemConfig:
    case C::ImageBtnConfiguration: ExecuteCommand(7); break;
    case C::itemIEPG:
    case C::ImageBtnEPG: ExecuteCommand(14); break;
    case C::itemTeletext:
    case C::ImageBtnTeletext: ExecuteCommand(50); break;
    case C::itemDescription: ExecuteCommand(52); break;
    case C::ImageBtnAudioOpen:
    case C::ImageBtnAudioClose:
      ExecuteCommand(404);
      // After the mute command the audio buttons are redrawn from the capture object's AudioOn.
      ShowAudioButtons();
      break;
    case C::ImageBtnSwitchTVAudio: ExecuteCommand(300); break;
    case C::ImageBtnSubtitle:
    case C::ImageBtnSubtitleOff: ExecuteCommand(51); break;
    case C::ImageBtnMinimizeWindow: ExecuteCommand(2); break;
    case C::ImageBtnCloseProgram: {
      // The button cannot be clicked again while the exit runs.
      TImageBtn* close = Button(C::ImageBtnCloseProgram);
      // The exit command can destroy the button; the QPointer becomes null then, and the saved
      // enabled state is restored only if the button still exists.
      const QPointer<TImageBtn> guard(close);
      const bool enabled = close->isEnabled();
      close->setEnabled(false);
      ExecuteCommand(1);
      if (guard) guard->setEnabled(enabled);
      break;
    }
    case C::ImageBtnAppModeSwitch:
      // Switches to application mode 5 and hides the channel panel.
      if (TheAppModeInfo) TheAppModeInfo->SetAppMode(5);
      if (Hooks.HideChannelPanel) Hooks.HideChannelPanel();
      break;
    case C::ImageBtnTeletextHomePage: teletext_->Logic().TeletextHomePage(); break;
    case C::ImageBtnTeletextNextPage: teletext_->Logic().TeletextNextPage(); break;
    case C::ImageBtnTeletextPreviousPage: teletext_->Logic().TeletextPreviousPage(); break;
    case C::ImageBtnTeletextNextSubPage: teletext_->Logic().TeletextNextSubPage(); break;
    case C::ImageBtnTeletextPreviousSubPage: teletext_->Logic().TeletextPreviousSubPage(); break;
    // Controls without a case, such as the panel images, do nothing.
    default: break;
  }
}

void TFormMainWindow::ShowAudioButtons() {
  // Passes true when the sound is off.
  Controls.ShowAudioState(TheCaptureInfo && !TheCaptureInfo->AudioOn);
  ApplyControls();
}

void TFormMainWindow::ShowModeName(TActivityMode mode) {
  const std::optional<TModeName> name = ModeName(mode, Controls);
  // Without a mode name nothing happens, not even the control update.
  if (!name) return;
  if (name->PlaybackNotice) NotifyLauncher(MsgPlayerCommand, kPlayerCommandPlayback, 0);
  if (name->OnOSD) ::ShowOSDText(name->Text, 1);
  UpdateControlsForMode(mode);
}

void TFormMainWindow::UpdateControlsForMode(TActivityMode mode) {
  // The callback lets the control update take teletext out of its edit state.
  Controls.UpdateControlsForMode(mode, MatrixInputs(), [this] { teletext_->Logic().LeaveEdit(); });
  ApplyControls();
}

void TFormMainWindow::SetSubtitles(bool on) {
  // The controls are updated only when the subtitle state changed.
  if (Controls.SetSubtitles(on, ControlsEngine())) UpdateControlsForMode(Activity());
}

void TFormMainWindow::ShowChannelInfo(int32_t number, const TChannelRecord& record) {
  // While teletext shows, a channel change only restarts teletext; the rest is skipped, including
  // the ticker.
  if (TeletextShown()) {
    ::TeletextRestart();
    return;
  }
  if (isVisible()) {
    const bool radio = IsCurrentChannelRadio();
    QWidget* video = TheCaptureInfo && TheCaptureInfo->VideoWindow ? TheCaptureInfo->VideoWindow.get() : nullptr;
    // A TV channel hides the radio picture and caption and shows the video, except in the preview;
    // its OSD caption is the TV form.
    if (!radio) {
      if (!PreviewShown()) {
        imageRadio_->hide();
        imageRadio_->lower();
        if (radioCaption_) radioCaption_->hide();
        if (video) video->show();
      }
      ::ShowOSDText(ChannelCaptionText(number, record, false), 1);
      InfoTicker.TVChannelShown();
    } else if (PreviewShown()) {
      ::ShowOSDText(ChannelCaptionText(number, record, true), 1);
    } else {
      // A radio channel outside the preview hides the video and shows the radio picture with a
      // caption label over it.
      if (video) video->hide();
      imageRadio_->setGeometry(VideoArea());
      imageRadio_->show();
      imageRadio_->raise();
      if (!radioCaption_) {
        radioCaption_ = new QLabel(this);
        radioCaption_->setAttribute(Qt::WA_TranslucentBackground);
        radioCaption_->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
      // The colour is read as 0x00BBGGRR with red in the low byte: 0x0000FFFF gives
      // rgb(255,255,0).
      const int32_t bgr = TheOSDText ? TheOSDText->Color : kOSDDefaultColor;
      radioCaption_->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3); background: transparent;")
                                       .arg(bgr & 0xFF)
                                       .arg((bgr >> 8) & 0xFF)
                                       .arg((bgr >> 16) & 0xFF));
      QFont f = radioCaption_->font();
      f.setBold(true);
      f.setPointSize(std::max(1, GetOSDFontSize()));
      radioCaption_->setFont(f);
      // The caption starts at 40,100 and is one fifth of the radio picture's height.
      radioCaption_->setGeometry(40, 100, imageRadio_->width(), imageRadio_->height() / 5);
      radioCaption_->setText(platform::FromSingleByte(ChannelCaptionText(number, record, true)));
      radioCaption_->show();
      radioCaption_->raise();
    }
    Controls.ApplyChannelKind(radio);
    ApplyControls();
  }
  InfoTicker.ChannelShown();
}

void TFormMainWindow::ShowEngineText(const std::string& text) { ::ShowOSDText(text, 1); }

void TFormMainWindow::SetPlayAvailable(bool value) {
  Controls.SetPlayAvailable(value);
  ApplyControls();
  // When the OEM information asks for it, the launcher is also sent remote command 3000.
  if (TheOEMInfo && TheOEMInfo->PlayNotice) NotifyLauncher(MsgRemoteCommand, 3000, 0);
}

void TFormMainWindow::ShowPauseButton() {
  Controls.ShowPauseButton();
  ApplyControls();
}

void TFormMainWindow::ShowPlayButton() {
  Controls.ShowPlayButton();
  ApplyControls();
}

void TFormMainWindow::CheckPause() {
  // Only the check mark of the pause item is set.
  Controls[C::itemPause].Checked = true;
  ApplyControls();
}

void TFormMainWindow::ApplyAppModeMenu() {
  if (!TheAppModeInfo) return;
  // Guide gathering stops on every mode change and is restarted below only for mode 5.
  if (TheEPGDataGatherer && TheEPGDataGatherer->IsGathering()) TheEPGDataGatherer->StopGathering();
  // Modes 1, 2 and 4 use the initial menu without the mode-switch button; mode 3 shows and enables
  // that button; mode 5 uses the other menu. Any other mode returns here with the gatherer already
  // stopped.
  switch (TheAppModeInfo->AppMode) {
    case 1:
    case 2:
    case 4:
      popupMainMenu_ = popupCV2_;
      Controls[C::ImageBtnAppModeSwitch].Visible = false;
      break;
    case 3:
      popupMainMenu_ = popupCV2_;
      Controls[C::ImageBtnAppModeSwitch].Visible = Controls[C::ImageBtnAppModeSwitch].Enabled = true;
      break;
    case 5:
      popupMainMenu_ = popupCVC_;
      Controls[C::ImageBtnAppModeSwitch].Visible = false;
      break;
    default: return;
  }
  if (TheAppModeInfo->AppMode == 5) {
    ICommandSide& side = CommandSide();
    // Mode 5 closes every open dialog, then restarts gathering unless teletext or subtitles have
    // paused it.
    for (TDialogKind dialog : {TDialogKind::Setup, TDialogKind::ChannelEditor, TDialogKind::SaveTimeShift,
                               TDialogKind::Warning, TDialogKind::Guide})
      if (side.DialogExists(dialog)) side.CloseDialog(dialog);
    if (TheEPGDataGatherer && !TheEPGDataGatherer->IsGathering() && !Controls.GuideGatheringPaused())
      TheEPGDataGatherer->StartGathering();
  }
  if (TheCaptureInfo && TheCaptureInfo->VideoWindow)
    TheCaptureInfo->VideoWindow->PopupMenu = popupMainMenu_->isEmpty() ? nullptr : popupMainMenu_;
  teletext_->PopupMenu = popupMainMenu_->isEmpty() ? nullptr : popupMainMenu_;
  ApplyControls();
  // The mode's controls are updated only when the skin frame is in use.
  if (TheAppModeInfo->SkinFrame) UpdateControlsForMode(Activity());
}

void TFormMainWindow::ApplyLanguage() {
  if (TheMultiLangInfo) ApplyLangFont(*this);
  if (TheSnapshotInfo) TheSnapshotInfo->ApplyLanguage();
  if (TFormSnapshotList* list = SnapshotListForm()) list->ApplyLanguage();
  Controls.ApplyLanguage([](std::string_view key, std::string& caption, std::string& hint) {
    QString c, h;
    // Returns false, so the caller leaves the control's caption and hint alone, when there is no
    // language or the key has no entry.
    if (!TheMultiLangInfo || !GetLangCaptionHint(key, c, h)) return false;
    caption = c.toStdString();
    hint = h.toStdString();
    return true;
  });
  ApplyControls();
}

void TFormMainWindow::ShowDescription(std::string_view date, std::string_view start, std::string_view duration,
                                      std::string_view title, std::string_view description) {
  // The banner shows only in live mode and is hidden by the description timer after 7000 ms.
  if (Activity() != TActivityMode::Live || !TheCaptureInfo) return;
  TheCaptureInfo->ShowInfoBanner(ImageDescrBorder, date, start, duration, title, description);
  DescriptionTimer->Start(kDescriptionMilliseconds);
}

// --- Mouse and keys ---------------------------------------------------------------------

void TFormMainWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Only the left button with no modifiers starts a drag or an edge resize.
  const bool leftOnly = event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
  edgeResize_ = {};
  if (leftOnly && !geometry_.FullScreen && !PreviewShown()) {
    if (const Qt::Edges edges = EdgesAt(p, size()); edges) {
      // Remembers the edges, the press point in screen coordinates and the starting geometry, so
      // each move is computed from the start rather than added up.
      edgeResize_ = {edges, event->globalPosition().toPoint(), geometry()};
      return;
    }
  }
  geometry_.MousePress(p, leftOnly);
}

void TFormMainWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->buttons() == Qt::NoButton) {
    // With no button pressed, the cursor shows which edges would resize; in full screen it stays
    // an arrow.
    setCursor(geometry_.FullScreen ? Qt::ArrowCursor : CursorFor(EdgesAt(p, size())));
    return;
  }
  const bool leftOnly = event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
  if (edgeResize_.Edges && leftOnly) {
    const QPoint d = event->globalPosition().toPoint() - edgeResize_.PressGlobal;
    QRect r = edgeResize_.Start;
    const QSize minimum = minimumSize();
    if (edgeResize_.Edges & Qt::RightEdge) r.setWidth(std::max(minimum.width(), r.width() + d.x()));
    // Right and bottom edges grow from the start size but not below the minimum. Left and top
    // edges move but stop where the size would fall below the minimum. With left 100, width 640
    // (right 739) and a minimum width of 200, the left edge stops at 739 - 200 + 1 = 540.
    if (edgeResize_.Edges & Qt::LeftEdge) r.setLeft(std::min(r.right() - minimum.width() + 1, r.left() + d.x()));
    if (edgeResize_.Edges & Qt::BottomEdge) r.setHeight(std::max(minimum.height(), r.height() + d.y()));
    if (edgeResize_.Edges & Qt::TopEdge) r.setTop(std::min(r.bottom() - minimum.height() + 1, r.top() + d.y()));
    if (geometry_.AspectMode != 0)
      r.setHeight(KeepAspectHeight(r.width(), r.height(), geometry_.AspectMode, frame_, imageBorderTop_->isVisibleTo(this)));
    setGeometry(r);
    return;
  }
  geometry_.MouseMove(p, leftOnly);
}

void TFormMainWindow::mouseReleaseEvent(QMouseEvent* event) {
  const bool resized = static_cast<bool>(edgeResize_.Edges);
  edgeResize_ = {};
  // A release that ends an edge resize does not count as a click.
  if (event->button() == Qt::LeftButton && !resized) geometry_.LeftButtonReleased();
}

void TFormMainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) geometry_.LeftButtonDoubleClicked();
}

void TFormMainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // No popup opens when the active menu is empty.
  if (popupMainMenu_ && !popupMainMenu_->isEmpty()) popupMainMenu_->popup(event->globalPos());
}

bool TFormMainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // The window previews every key typed in it, once, at the widget that has the focus.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!KeyPreview() || !widget || widget->window() != this) break;
      QWidget* focus = QApplication::focusWidget();
      // A key event goes up the widget chain and passes the filter at each step. It is handled
      // only where it started: at the focus widget when there is one, otherwise at the window.
      if (focus ? widget != focus : widget != this) break;
      auto* key = static_cast<QKeyEvent*>(event);
      if (event->type() == QEvent::KeyPress)
        HandleKeyPress(key);
      else
        HandleKeyRelease(key);
      break;
    }
    // Keys let go while another window has the keyboard are not heard here.
    case QEvent::WindowDeactivate:
      // Forgets every held key, so a release heard later is not matched to a press made before the
      // window lost the keyboard.
      if (watched == this) heldKeys_.Clear();
      break;
    default: break;
  }
  // Events are never consumed here.
  return QWidget::eventFilter(watched, event);
}

void TFormMainWindow::BindVideoWindow(TVideoWindow& video) {
  // The video is part of the window's surface: its menu, clicks and dragging are the window's.
  video.PopupMenu = popupMainMenu_->isEmpty() ? nullptr : popupMainMenu_;
  // The handlers use the video only through this guard, so they do nothing once the video widget
  // is gone; points are mapped to window coordinates for geometry_.
  const QPointer<TVideoWindow> guard(&video);
  const auto leftOnly = [](const QMouseEvent& e) {
    return e.buttons() == Qt::LeftButton && e.modifiers() == Qt::NoModifier;
  };
  video.OnMouseDown = [this, guard, leftOnly](QMouseEvent& e) {
    if (guard) geometry_.MousePress(guard->mapTo(this, e.position().toPoint()), leftOnly(e));
  };
  video.OnMouseMove = [this, guard, leftOnly](QMouseEvent& e) {
    if (guard) geometry_.MouseMove(guard->mapTo(this, e.position().toPoint()), leftOnly(e));
  };
  video.OnClick = [this] { geometry_.LeftButtonReleased(); };
  video.OnDblClick = [this] { geometry_.LeftButtonDoubleClicked(); };
}

namespace {

// A key's identity from its press to its release: the X key code, which stays the same
// whatever the modifiers make of the key (Qt's key code for events that carry none).
uint32_t KeyIdentity(const QKeyEvent& event) {
  // The high bit keeps Qt key codes apart from scan codes: key code 0x41 without a scan code
  // becomes 0x80000041.
  return event.nativeScanCode() != 0 ? event.nativeScanCode() : 0x80000000u | static_cast<uint32_t>(event.key());
}

TKeyStroke StrokeOf(const QKeyEvent& event) {
  return {VirtualKeyOf(event.key(), event.modifiers()),
          ShiftStateOf(event.modifiers(), QGuiApplication::mouseButtons())};
}

}  // namespace

void TFormMainWindow::HandleKeyPress(QKeyEvent* event) {
  // Auto-repeated presses are not recorded, so one press is matched to one release.
  if (!event->isAutoRepeat()) heldKeys_.Pressed(KeyIdentity(*event), StrokeOf(*event));
  if (PreviewShown()) return;
  const QString text = event->text();
  // A single ASCII character with a code of 8 or more, such as a digit, goes to digit entry; the
  // preview takes no digits.
  if (text.size() == 1 && text[0].unicode() < 128 && text[0].unicode() >= 8) EnterDigit(text[0].toLatin1());
}

void TFormMainWindow::HandleKeyRelease(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  // The stroke is matched to its recorded press; a zero virtual key means there is nothing to run.
  const TKeyStroke stroke = heldKeys_.Released(KeyIdentity(*event), StrokeOf(*event));
  if (stroke.VirtualKey == 0) return;
  if (PreviewShown()) {
    if (Hooks.PreviewKey) Hooks.PreviewKey(stroke.VirtualKey);
    return;
  }
  KeyToCommand(stroke.VirtualKey, stroke.Shift);
}

// --- Messages ---------------------------------------------------------------------------

platform::LRESULT TFormMainWindow::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  // Both parameters are cut to 32 bits for the handlers.
  const auto w = static_cast<int32_t>(wParam);
  const auto l = static_cast<int32_t>(lParam);
  switch (message) {
    case MsgStartupStage2: life_.WMStartupStage2(); return 0;
    case MsgStartScheduledRecording: life_.WMStartScheduledRecording(); return 0;
    // Only the end-session query returns an answer other than 0.
    case platform::WM_QUERYENDSESSION: return life_.WMQueryEndSession();
    case platform::WM_POWERBROADCAST: life_.WMPowerBroadcast(wParam); return 0;
    case platform::WM_CLOSE: life_.CloseRequested(); return 0;
    // The launcher panel places the window (in the centre modes, where it hides itself at
    // size 0 after the start).
    case platform::WM_WINDOWPOSCHANGING: {
      const platform::TWindowPos pos = platform::UnpackWindowPos(wParam, lParam);
      setGeometry(pos.Left, pos.Top, pos.Width, pos.Height);
      return 0;
    }
    case platform::WM_SHOWWINDOW:
      // A non-zero wParam shows the window; zero hides it.
      setVisible(wParam != 0);
      return 0;
    case MsgRemoteCommand: RemoteCommand(w, l); return 0;
    case MsgRelayout:
      geometry_.DoubleClick();
      geometry_.DoubleClick();
      return 0;
    case MsgSelectChannel: WMSelectChannel(w); return 0;
    case MsgTeletextShow:
    case MsgTeletextShow2:
    case MsgTeletextHide:
    case MsgTeletextClose: HandleTeletextMessage(message); return 0;
    case MsgLockWindow: geometry_.LockMessage(w, l); return 0;
    case MsgTimeShiftAllowed:
      Controls.ApplyTimeShiftAllowed(w != 0, Activity());
      ApplyControls();
      return 0;
    case MsgTimeShiftSeek:
      if (Hooks.TimeShiftSeekPercent) Hooks.TimeShiftSeekPercent(w);
      return 0;
    case MsgSetMute: WMSetMute(w); return 0;
    // An open Setup dialog shows the channels of a scan run this way.
    case MsgScanControl: HandleSetupScanControl(this, w); return 0;
    case MsgVideoColor: WMVideoColor(w, l); return 0;
    case MsgRecordNow: WMRecordNow(w); return 0;
    case MsgStorageFoldersChanged: WMStorageFoldersChanged(); return 0;
    // Gatherer messages are handled only in the centre modes.
    case MsgEPGGatherer:
      if (TheAppModeInfo && TheAppModeInfo->IsCenterMode() && TheEPGDataGatherer)
        TheEPGDataGatherer->HandlePanelMessage(w, l);
      return 0;
    case MsgSetAspect: geometry_.AspectMessage(w); return 0;
    case MsgLanguageChanged: WMLanguageChanged(); return 0;
    case MsgOpenSetup: WMOpenSetup(); return 0;
    case MsgAudio: WMAudio(w, l); return 0;
    case MsgSnapshotFormatChanged: WMSnapshotFormatChanged(); return 0;
    case MsgSetAppMode: HandleSetAppModeMessage(w); return 0;
    case MsgSetAlwaysOnTop: geometry_.AlwaysOnTopMessage(w); return 0;
    case MsgSnapshotSettings:
      if (Hooks.SnapshotSettings) Hooks.SnapshotSettings(w, l);
      return 0;
    default:
      // Messages not handled above, other than the grab request, are ignored and answered with 0.
      if (message == msgGrabWindow_) SaveGrab();
      return 0;
  }
}

void TFormMainWindow::InformationTick() {
  // The launcher gets the bounds on every tick; the ticker decides which other reports are due.
  geometry_.NotifyBounds(MsgWindowBounds);
  const TInformationTicker::TReport report = InfoTicker.Tick(IsCurrentChannelRadio());
  if (report.Signal) {
    int32_t strength = 0;
    // The signal level is reported as 0 when there is no capture object or the query fails.
    if (TheCaptureInfo && !TheCaptureInfo->GetSignalStrength(strength)) strength = 0;
    NotifyLauncher(MsgTVStatus, lsSignalLevel, SignalLevel(strength));
  }
  if (report.VideoSize) {
    int32_t w = 0, h = 0;
    // The size is reported as 0 x 0 when there is no capture object or the query fails; the AC3
    // flag comes from the current channel of the list in use.
    if (TheCaptureInfo && !TheCaptureInfo->GetVideoSize(w, h)) w = h = 0;
    const bool ac3 = TheChannelInfo && TheChannelInfo->CurrentHasAC3(TheChannelInfo->UseFavourites());
    NotifyLauncher(MsgTVStatus, lsVideoSize, VideoSizeParam(w, h, ac3));
  }
}

void TFormMainWindow::WMVideoColor(int32_t wParam, int32_t lParam) {
  if (!TheCaptureInfo || !TheCaptureInfo->ColorControl) return;
  std::vector<TColorReply> replies;
  HandleVideoColorMessage(*TheCaptureInfo->ColorControl, wParam, lParam, replies);
  // Each reply from the colour handling goes back to the launcher as its own message.
  for (const TColorReply& r : replies) NotifyLauncher(MsgVideoColor, r.Property, r.LParam);
}

void TFormMainWindow::WMSelectChannel(int32_t wParam) {
  if (!TheChannelInfo) return;
  TChannelInfo& channels = *TheChannelInfo;
  const bool fav = channels.UseFavourites();
  // wParam -1 selects the current channel of the list in use again. Only an explicit number remaps
  // the PIDs afterwards.
  const int32_t n = wParam == -1 ? (fav ? channels.CurrentFavourite() : channels.CurrentAll()) : wParam;
  if (fav)
    channels.SelectFavourite(n);
  else
    channels.Select(n);
  if (wParam != -1 && TheDVBSInfo)
    TheDVBSInfo->MapPIDs(TheDVBSInfo->GetVideoPID(), TheDVBSInfo->GetAudioPID(), TheDVBSInfo->GetAC3PID());
}

void TFormMainWindow::WMSetMute(int32_t wParam) {
  // While the player plays, the message switches the player's stream rather than the capture
  // audio.
  if (Hooks.PlayerPlaying && Hooks.PlayerPlaying() && Hooks.PlayerSetStreamOn) {
    Hooks.PlayerSetStreamOn(wParam != 0);
    return;
  }
  if (!TheCaptureInfo) return;
  TheCaptureInfo->SetAudioOn(wParam != 0);
  ShowAudioButtons();
}

void TFormMainWindow::WMRecordNow(int32_t wParam) {
  // Only wParam 20 records. TS recording is forced on for the capture command and then set back to
  // its previous value.
  if (wParam != 20 || !TheCaptureInfo) return;
  const bool saved = TheCaptureInfo->GetTsRecording();
  TheCaptureInfo->SetTsRecording(true);
  ExecuteCommand(1001);
  if (TheCaptureInfo) TheCaptureInfo->SetTsRecording(saved);
}

void TFormMainWindow::WMStorageFoldersChanged() {
  // Agent folder 0 is the recording folder and folder 2 the snapshot folder.
  if (TheMainInfo) TheMainInfo->RecordFolder = GetAgentStoredDir(0);
  if (Hooks.SnapshotFolder) Hooks.SnapshotFolder(GetAgentStoredDir(2));
}

void TFormMainWindow::WMLanguageChanged() {
  if (TheAppModeInfo) life_.SelectStoredLanguage();
  ApplyLanguage();
  if (Hooks.ChannelPanelApplyLanguage) Hooks.ChannelPanelApplyLanguage();
}

void TFormMainWindow::WMSnapshotFormatChanged() {
  const auto format = platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kCenterLanguageKey, "SnapshotFormat");
  // The low byte of the stored value is the format; nothing changes when the value cannot be read.
  if (format && Hooks.SnapshotFormat) Hooks.SnapshotFormat(static_cast<uint8_t>(*format & 0xFF));
}

void TFormMainWindow::WMAudio(int32_t wParam, int32_t lParam) {
  IAudioMixer* mixer = CommandSide().Mixer();
  if (!mixer) return;
  // lParam 0 mutes, 1 unmutes, and any other value sets the volume to wParam.
  if (lParam == 0)
    mixer->SetMute(true);
  else if (lParam == 1)
    mixer->SetMute(false);
  else
    mixer->SetVolume(wParam);
}

void TFormMainWindow::WMOpenSetup() {
  // The launcher is told only when the request opened the Setup dialog.
  if (OpenSetupOnRequest()) NotifyLauncher(MsgOpenSetup, 0, 0);
}

// --- Life cycle -------------------------------------------------------------------------

void TFormMainWindow::closeEvent(QCloseEvent* event) {
  // The close is always accepted; the life cycle decides what closing does.
  event->accept();
  closing_ = true;
  life_.FormClose();
}

// The message is handled later in WindowProc rather than during this call.
void TFormMainWindow::PostToSelf(platform::UINT message) { platform::PostMessage(Handle(), message, 0, 0); }

void TFormMainWindow::ShowWindow() {
  // The stored choice goes with the window's first mapping, as its initial state.
  if (TheMainInfo) geometry_.SetAlwaysOnTop(TheMainInfo->AlwaysOnTop);
  show();
  // Laid out again after show, when the window has its mapped size.
  LayoutFrame();
  if (TheMainInfo) ShowModeName(TheMainInfo->Mode());
  ShowAudioButtons();
}

void TFormMainWindow::HideForLauncher() {
  hide();
  // The window is hidden and given zero size.
  setGeometry(0, 0, 0, 0);
}

void TFormMainWindow::StartInformationTimer() { TimerUpdateTVInfo->Start(kInformationMilliseconds); }

bool TFormMainWindow::InsideNestedHandler() {
  // True inside a nested application handler or a nested event loop.
  return TTVApplication::HandlerDepth() > 1 || QThread::currentThread()->loopLevel() > 1;
}

void TFormMainWindow::QuitMessageLoops() { QCoreApplication::exit(0); }

void TFormMainWindow::SaveGrab() const {
  const char* file = std::getenv(kGrabWindowFileVariable);
  // Without the environment variable, or with it empty, nothing is saved.
  if (!file || !*file) return;
  // Written whole under another name first, so a reader never sees half a picture.
  const QString target = QString::fromLocal8Bit(file);
  const QString temporary = target + ".part";
  if (const_cast<TFormMainWindow*>(this)->grab().save(temporary, "PNG")) {
    // The old file is removed first because QFile::rename does not replace an existing file; when
    // the save fails, the target is left untouched.
    QFile::remove(target);
    QFile::rename(temporary, target);
  }
}
