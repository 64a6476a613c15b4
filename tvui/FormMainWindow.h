#pragma once
// The TV program's main window. Its window class is the product's class name, so the
// launcher panel and a second instance find it; the activation procedure stands in front
// of its own window procedure. Its creation runs the first start-up stage, its own message
// 5025 the second, and closing it (also for the end of the session or a suspend) the
// shut-down.
//
// A frameless window: the video (or the radio picture) framed by border pictures and three
// panels of image buttons, a popup menu, the keys through the key table, and the messages
// with which the launcher panel remote-controls it. What the controls show follows
// TMainWindowControls, the geometry TMainWindowGeometry; both run without a display.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MainWindowControls.h"
#include "MainWindowGeometry.h"
#include "MainWindowHost.h"
#include "MainWindowLifeCycle.h"
#include "EPGDataGatherer.h"
#include "HeldKeys.h"
#include "Messaging.h"
#include "SkinLoader.h"
#include "Timer.h"
#include "WindowGeometry.h"

class QAction;
class QLabel;
class QMenu;
class TImageBtn;
class TPictureBox;
class TPreviewMosaicView;
class TQtAppModeWindow;
class TTeletextView;
class ICommandSide;
class TVideoWindow;
class TWindowStacking;

namespace platform {
class TDesktopMessages;
}

// A registered message that makes the window save a picture of itself as PNG to the file
// named by TAVELO_WINDOW_GRAB_FILE (end-to-end tests look at what the window shows).
inline constexpr const char* kGrabWindowMessageName = "TaveloGrabMainWindow";
inline constexpr const char* kGrabWindowFileVariable = "TAVELO_WINDOW_GRAB_FILE";

// Window messages the main window handles (numbers without the product offset).
inline constexpr platform::UINT MsgPreviewClosed = 5026;
inline constexpr platform::UINT MsgRelayout = 7026;
inline constexpr platform::UINT MsgSelectChannel = 7027;
inline constexpr platform::UINT MsgLockWindow = 10327;
inline constexpr platform::UINT MsgTimeShiftAllowed = 10331;
inline constexpr platform::UINT MsgTimeShiftSeek = 10333;
inline constexpr platform::UINT MsgSetMute = 10336;
inline constexpr platform::UINT MsgScanControl = 10337;
inline constexpr platform::UINT MsgRecordNow = 10339;
inline constexpr platform::UINT MsgStorageFoldersChanged = 10340;
inline constexpr platform::UINT MsgSetAspect = 10347;
inline constexpr platform::UINT MsgLanguageChanged = 10349;
inline constexpr platform::UINT MsgAudio = 10353;
inline constexpr platform::UINT MsgSnapshotFormatChanged = 10354;
inline constexpr platform::UINT MsgSetAlwaysOnTop = 10357;
inline constexpr platform::UINT MsgSnapshotSettings = 10362;

// What other windows and units plug into the main window. Each member may stay empty:
// the window then behaves as if that part did not exist.
struct TMainWindowHooks {
  // The channel-preview mosaic.
  std::function<bool()> PreviewShown;
  std::function<void(uint16_t key)> PreviewKey;
  std::function<void()> PreviewClickLiveCell;
  std::function<void()> PreviewChooseLiveCellAndShowPanel;
  std::function<void()> PreviewLayout;
  // The time-shift player: whether it exists and plays, its display and sound, seeking.
  std::function<std::optional<bool>()> PlayerPlaying;
  std::function<void(int32_t aspect, bool fullScreen)> PlayerSetDisplaySettings;
  std::function<void(bool on)> PlayerSetStreamOn;
  std::function<void(int32_t percent)> TimeShiftSeekPercent;
  // The snapshot settings of the launcher (shot count, interval; folder; format byte).
  std::function<void(int32_t count, int32_t intervalMs)> SnapshotSettings;
  std::function<void(const std::string& folder)> SnapshotFolder;
  std::function<void(uint8_t format)> SnapshotFormat;
  // The channel panel's language and visibility.
  std::function<void()> ChannelPanelApplyLanguage;
  std::function<void()> HideChannelPanel;
};

class TFormMainWindow : public QWidget, private IMainWindowSide, private IGeometryWindow, private ISkinTarget {
  Q_OBJECT

 public:
  // arguments: the command line without the program name.
  explicit TFormMainWindow(const std::vector<std::string>& arguments = {}, QWidget* parent = nullptr);
  ~TFormMainWindow() override;

  platform::HWND Handle() const { return window_->Handle(); }
  platform::UINT MsgActivateInstance() const { return msgActivateInstance_; }
  TMainWindowLifeCycle& LifeCycle() { return life_; }

  // The aspect in effect: 0 Free, 1 4:3, 2 16:9, 3 16:10.
  int32_t GetAspectMode() const { return geometry_.GetAspectMode(); }
  void SetAspectMode(int32_t aspect) { geometry_.SetAspectMode(aspect); }
  bool IsFullScreen() const { return geometry_.FullScreen; }
  void SetFullScreen(bool on) { geometry_.SetFullScreen(on); }
  bool IsAlwaysOnTop() const { return geometry_.IsAlwaysOnTop(); }
  void SetAlwaysOnTop(bool on) { geometry_.SetAlwaysOnTop(on); }
  TMainWindowGeometry& Geometry() { return geometry_; }

  // Displays the engine and the notification handlers reach.
  void ShowModeName(TActivityMode mode);
  void UpdateControlsForMode(TActivityMode mode);
  void SetSubtitles(bool on);
  void ShowChannelInfo(int32_t number, const TChannelRecord& record);
  void ShowEngineText(const std::string& text);
  void SetPlayAvailable(bool value);
  void ShowPauseButton();
  void ShowPlayButton();
  void CheckPause();
  // The player's position reports (percent, seconds, length); the window shows nothing of them.
  void TimeShiftPlaybackPosition(int32_t, int32_t, int32_t) {}
  void ApplyAppModeMenu();
  void ApplyLanguage() override;
  void ShowDescription(std::string_view date, std::string_view start, std::string_view duration,
                       std::string_view title, std::string_view description);
  // The audio buttons follow the engine's sound.
  void ShowAudioButtons();

  TMainWindowControls Controls;
  TMainWindowHooks Hooks;
  // Whether the window previews the keys typed in it (off while the teletext page entry
  // has the focus).
  bool KeyPreview() const;
  // The teletext page beside the video; its logic owns whether teletext is shown.
  TTeletextView* Teletext() const { return teletext_; }
  bool TeletextShown() const;
  // The pictures and widgets by name (tests and the skin).
  TImageBtn* Button(TControl control) const { return buttons_[static_cast<size_t>(control)]; }
  QAction* Item(TControl control) const { return items_[static_cast<size_t>(control)]; }
  QMenu* PopupMainMenu() const { return popupMainMenu_; }
  TPreviewMosaicView* Preview() const { return preview_.get(); }

  // Visible when the product index is 0 or less or the program is "Pellox2.EXE".
  bool PanelButton1Visible = true;
  QPixmap ImageBorderLogo;
  QImage ImageDescrBorder;
  std::unique_ptr<platform::ITimer> DescriptionTimer;
  std::unique_ptr<platform::ITimer> TimerUpdateTVInfo;
  TInformationTicker InfoTicker;

 protected:
  // The window's own procedure; messages it does not handle return 0.
  virtual platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // IMainWindowSide
  void PostToSelf(platform::UINT message) override;
  void ShowWindow() override;
  void HideForLauncher() override;
  void StartInformationTimer() override;
  void CloseWindow() override { close(); }
  bool InsideNestedHandler() override;
  void QuitMessageLoops() override;
  void KeepSettingsForShutDown() override { geometry_.KeepAlwaysOnTopChoice(); }

  // IGeometryWindow
  QRect Bounds() override { return geometry(); }
  void SetBounds(const QRect& bounds) override;
  QSize ScreenSize() override;
  void SetTopMost(bool on) override;
  void ShowSkinFrame(bool visible) override;
  void ReapplyAspect() override;
  void SetVideoAspect(int32_t aspect, bool fullScreen) override;
  void ShowOSDText(const std::string& text) override;
  void Notify(uint32_t message, int32_t wParam, int32_t lParam) override;
  void SleepAndProcessMessages(int32_t ms) override;
  int32_t DoubleClickTime() override;
  bool PreviewShown() override { return Hooks.PreviewShown && Hooks.PreviewShown(); }
  void ClickPreviewLiveCell() override {
    if (Hooks.PreviewClickLiveCell) Hooks.PreviewClickLiveCell();
  }
  void ChoosePreviewLiveCellAndShowPanel() override {
    if (Hooks.PreviewChooseLiveCellAndShowPanel) Hooks.PreviewChooseLiveCellAndShowPanel();
  }
  void ControlsChanged() override { ApplyControls(); }
  bool Closing() override { return life_.TerminateRequested() || closing_; }

  // ISkinTarget
  void SetButtonPicture(TControl button, TButtonLook look, const QImage& picture) override;
  void SetImage(std::string_view imageName, const QImage& picture) override;

  void BuildFrame();
  void BuildMenu();
  void ConnectControls();
  void LoadBuiltinPictures();
  void LoadSkinInCentreModes();
  // Places the borders, panels, radio picture and teletext view for the present size.
  void LayoutFrame();
  QRect VideoArea() const;
  // Copies the control state into the menu items and buttons.
  void ApplyControls();
  TMatrixInputs MatrixInputs() const;
  TControlsEngine ControlsEngine() const;
  void RunControl(TControl control);
  void BindVideoWindow(TVideoWindow& video);
  void HandleKeyPress(QKeyEvent* event);
  void HandleKeyRelease(QKeyEvent* event);
  // Launcher messages of the window.
  void InformationTick();
  void WMVideoColor(int32_t wParam, int32_t lParam);
  void WMSelectChannel(int32_t wParam);
  void WMSetMute(int32_t wParam);
  void WMRecordNow(int32_t wParam);
  void WMStorageFoldersChanged();
  void WMLanguageChanged();
  void WMSnapshotFormatChanged();
  void WMAudio(int32_t wParam, int32_t lParam);
  void WMOpenSetup();
  void SaveGrab() const;
  // Warns once that the session gives no control over window positions.
  void CheckWindowControl();

  std::unique_ptr<TQtAppModeWindow> appModeWindow_;
  std::unique_ptr<platform::TWindowHandle> window_;
  platform::UINT msgActivateInstance_ = 0;
  platform::UINT msgGrabWindow_ = 0;
  TMainWindowHost host_;
  TMainWindowLifeCycle life_;
  std::unique_ptr<platform::TDesktopMessages> desktop_;
  // What the command dispatcher reaches of this window.
  std::unique_ptr<ICommandSide> commands_;
  // The channel-preview mosaic on this window.
  std::unique_ptr<TPreviewMosaicView> preview_;
  TMainWindowGeometry geometry_{*this, Controls};
  TFrameMetrics frame_;
  // The windows this window opens stand above it.
  std::unique_ptr<TWindowStacking> stacking_;
  // The keys held down, for the key table on their release.
  THeldKeys heldKeys_;
  bool closing_ = false;
  bool laidOut_ = false;

  std::array<TImageBtn*, kControlCount> buttons_{};
  std::array<QAction*, kControlCount> items_{};
  QMenu* popupCV2_ = nullptr;
  QMenu* popupCVC_ = nullptr;
  QMenu* popupMainMenu_ = nullptr;
  QMenu* viewingOption_ = nullptr;

  TPictureBox* imageBorderTop_ = nullptr;
  TPictureBox* imageBorderLeft_ = nullptr;
  TPictureBox* imageBorderRight_ = nullptr;
  QWidget* panelBorderBottom_ = nullptr;
  TPictureBox* imageBorderBottom_ = nullptr;
  TPictureBox* imageBorderLeftBottom_ = nullptr;
  TPictureBox* imageBorderLogo_ = nullptr;
  QWidget* panelWindowControl_ = nullptr;
  TPictureBox* imageBorderRightTop_ = nullptr;
  TPictureBox* imageBottom_ = nullptr;
  QWidget* panelTVControl_ = nullptr;
  QWidget* panelTVControl2_ = nullptr;
  TPictureBox* imageRadio_ = nullptr;
  TPictureBox* imageTeletextGotoPage_ = nullptr;
  QLabel* radioCaption_ = nullptr;
  // The teletext page beside the video (a child widget).
  TTeletextView* teletext_ = nullptr;
  // The edge resize in progress: the edges held and the geometry at the press.
  struct TEdgeResize {
    Qt::Edges Edges;
    QPoint PressGlobal;
    QRect Start;
  } edgeResize_;
  bool warnedWindowControl_ = false;
};

// The main form of the running program (the application's main form), or nullptr.
TFormMainWindow* MainForm();

// Whether the first panel button shows: product index 0 or less, or an executable path
// that contains "Pellox2.EXE" in any letter case.
bool PanelButton1Shown(int32_t productIndex, std::string_view executablePath);
