#include "PanelLogic.h"

#include "DataFolder.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "Processes.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t kRecentLines = 200;
constexpr platform::UINT kEPGGathererMessage = 10344;  // to the TV program: (0, 0) = the guide files were read
constexpr platform::UINT kStartScheduledRecording = 3025;  // to the TV program: record the job in "Relay.rec"
}  // namespace

bool TPlatformPanelHost::StartProgram(const std::string& exeName, const std::vector<std::string>& args) {
  return platform::StartProgram(exeName, args);
}

platform::HWND TPlatformPanelHost::FindWindow(const std::string& className) { return platform::FindWindow(className); }

bool TPlatformPanelHost::PostMessage(platform::HWND window, platform::UINT message, platform::WPARAM w,
                                     platform::LPARAM l) {
  return platform::PostMessage(window, message, w, l);
}

platform::LRESULT TPlatformPanelHost::SendMessage(platform::HWND window, platform::UINT message, platform::WPARAM w,
                                                  platform::LPARAM l) {
  return platform::SendMessage(window, message, w, l);
}

bool TPlatformPanelHost::PlaceWindow(platform::HWND window, const platform::TWindowPos& pos) {
  return platform::SetWindowPos(window, pos, true);
}

std::pair<int32_t, int32_t> TPlatformPanelHost::ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {kCenterWindowWidth, kCenterWindowHeight};
  return {screen->geometry().width(), screen->geometry().height()};
}

std::string NoticeLogLine(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  const std::string time =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
  return time + ' ' + std::to_string(message) + ' ' + std::to_string(wParam) + ' ' + std::to_string(lParam);
}

TPanelLogic::TPanelLogic(IPanelHost& host, TOEMInfo config, std::string logPath)
    : host_(host), config_(std::move(config)), logPath_(std::move(logPath)) {}

int32_t TPanelLogic::DVBSEntry() const {
  for (int32_t i = 0; i < std::min(config_.ProductCount, kMaxProducts); ++i)
    if (config_.Products[i].ProductType == 2) return i;
  return -1;
}

platform::HWND TPanelLogic::FindTVWindow(int32_t productIndex) const {
  const bool inRange = productIndex >= 0 && productIndex < std::min(config_.ProductCount, kMaxProducts);
  const int32_t entry = inRange ? productIndex : DVBSEntry();
  if (entry < 0) return 0;
  return host_.FindWindow(config_.Products[entry].WindowClass);
}

bool TPanelLogic::StartTV(const std::vector<std::string>& args) {
  if (PrepareStart) config_ = PrepareStart();
  const int32_t entry = DVBSEntry();
  if (entry < 0) return false;
  if (!host_.StartProgram(config_.Products[entry].ExeName, args)) return false;
  tvStarted_ = true;
  tvWindowWatch_ = TTVWindowWatch::AwaitingShow;
  return true;
}

bool TPanelLogic::TVRunning() const { return tvStarted_ || FindTVWindow() != 0; }

int32_t TPanelLogic::CloseCapturePrograms() {
  int32_t asked = 0;
  for (int32_t i = 0; i < std::min(config_.ProductCount, kMaxProducts); ++i) {
    const platform::HWND window = host_.FindWindow(config_.Products[i].WindowClass);
    if (window != 0 && host_.PostMessage(window, MsgRemoteCommand, 1, 0)) ++asked;
  }
  return asked;
}

bool TPanelLogic::SendToTV(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  const platform::HWND window = FindTVWindow();
  return window != 0 && host_.PostMessage(window, message, wParam, lParam);
}

platform::LRESULT TPanelLogic::HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam) {
  Log(message, wParam, lParam);
  if (message == platform::WM_CLOSE) {
    if (OnCloseRequested) OnCloseRequested();
  } else if (message == MsgLaunchApplication) {
    // Only the DVB-S source has a capture program in this family. A TV program that runs
    // already (the user watches, or this panel started it on its own start) takes the job
    // itself: a second one started for it would only bring the first to the front and end.
    if (wParam == kSelectorDVBS) {
      const platform::HWND tv = FindTVWindow(DVBSEntry());
      if (tv != 0)
        host_.PostMessage(tv, kStartScheduledRecording, 0, 0);
      else
        StartTV({kScheduledStartArgument});
    }
  } else if (message == MsgRemoteCommand && wParam == 1) {
    CloseCapturePrograms();
  } else if (state_.Apply(message, wParam, lParam)) {
    const TNoticeNumber notice = DecodeNoticeNumber(message);
    WatchTVWindow(notice);
    if (notice.Base == MsgEPGSaved) {
      const platform::HWND tv = FindTVWindow(notice.ProductIndex);
      if (tv != 0) host_.SendMessage(tv, kEPGGathererMessage, 0, 0);
    } else if (notice.Base == MsgTVStatus && wParam == lsStarted) {
      PlaceCenterModeWindow(notice.ProductIndex);
    } else if (notice.Base == MsgTVStatus && wParam == lsClosing) {
      tvStarted_ = false;
      tvWindowWatch_ = TTVWindowWatch::None;
    } else if (notice.Base == MsgPlayerCommand && state_.PlayerRequest != 0) {
      // The window's transport buttons of the time-shift activities leave the request to
      // the panel, which hands it back as the command of the same code.
      const platform::HWND tv = FindTVWindow(notice.ProductIndex);
      if (tv != 0) host_.PostMessage(tv, MsgRemoteCommand, state_.PlayerRequest, 0);
    }
  }
  if (OnChanged) OnChanged();
  return 0;
}

// In the centre modes the TV window ends its start hidden at size 0 and leaves its place to
// the panel: the design size in the middle of the screen.
void TPanelLogic::PlaceCenterModeWindow(int32_t productIndex) {
  const int32_t appMode = ReadCurrentAppMode();
  if (appMode < 3 || appMode > 5) return;
  const platform::HWND tv = FindTVWindow(productIndex);
  if (tv == 0) return;
  const auto [screenWidth, screenHeight] = host_.ScreenSize();
  host_.PlaceWindow(tv, {std::max(0, (screenWidth - kCenterWindowWidth) / 2),
                         std::max(0, (screenHeight - kCenterWindowHeight) / 2), kCenterWindowWidth,
                         kCenterWindowHeight});
}

// The TV window reports its bounds as it is shown, before the window system has mapped it:
// its next notice comes after the mapping. Only then does a window that stands above it
// stay there, so the panel's boxes are raised at that notice, once: later ones would push
// them over the TV program's own dialogs.
void TPanelLogic::WatchTVWindow(const TNoticeNumber& notice) {
  if (tvWindowWatch_ == TTVWindowWatch::None || notice.ProductIndex != DVBSEntry()) return;
  if (tvWindowWatch_ == TTVWindowWatch::Showing) {
    tvWindowWatch_ = TTVWindowWatch::None;
    if (OnTVWindowShown) OnTVWindowShown();
  } else if (notice.Base == MsgWindowBounds) {
    tvWindowWatch_ = TTVWindowWatch::Showing;
  }
}

void TPanelLogic::Log(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  const std::string line = NoticeLogLine(message, wParam, lParam);
  RecentLines.push_back(line);
  if (RecentLines.size() > kRecentLines) RecentLines.erase(RecentLines.begin());
  if (logPath_.empty()) return;
  platform::AppendToLog(logPath_, line + '\n');
}
