#pragma once
// The launcher panel's reactions to the messages that reach its window, kept apart from
// the window so that tests drive them with a fake host.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Messaging.h"
#include "OEMInfo.h"
#include "PanelState.h"

// What the panel asks of the system; the real one uses the platform's messaging and
// processes.
class IPanelHost {
 public:
  virtual ~IPanelHost() = default;
  virtual bool StartProgram(const std::string& exeName, const std::vector<std::string>& args) = 0;
  virtual platform::HWND FindWindow(const std::string& className) = 0;
  virtual bool PostMessage(platform::HWND window, platform::UINT message, platform::WPARAM w, platform::LPARAM l) = 0;
  virtual platform::LRESULT SendMessage(platform::HWND window, platform::UINT message, platform::WPARAM w,
                                        platform::LPARAM l) = 0;
  // Gives another program's window its place and shows it.
  virtual bool PlaceWindow(platform::HWND window, const platform::TWindowPos& pos) = 0;
  // Width and height of the screen the panel is on.
  virtual std::pair<int32_t, int32_t> ScreenSize() = 0;
};

class TPlatformPanelHost : public IPanelHost {
 public:
  bool StartProgram(const std::string& exeName, const std::vector<std::string>& args) override;
  platform::HWND FindWindow(const std::string& className) override;
  bool PostMessage(platform::HWND window, platform::UINT message, platform::WPARAM w, platform::LPARAM l) override;
  platform::LRESULT SendMessage(platform::HWND window, platform::UINT message, platform::WPARAM w,
                                platform::LPARAM l) override;
  bool PlaceWindow(platform::HWND window, const platform::TWindowPos& pos) override;
  std::pair<int32_t, int32_t> ScreenSize() override;
};

inline constexpr int32_t kSelectorDVBS = 6;
inline constexpr const char* kScheduledStartArgument = "srec_tv";
inline constexpr const char* kNoticeLogName = "NoticeLog.txt";
// The size the panel gives the TV window in the centre modes: the window's design size.
inline constexpr int32_t kCenterWindowWidth = 640;
inline constexpr int32_t kCenterWindowHeight = 480;

class TPanelLogic {
 public:
  // config names the capture programs; every received message is appended to logPath.
  TPanelLogic(IPanelHost& host, TOEMInfo config, std::string logPath);

  // The panel window's procedure.
  platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  // Starts the DVB-S capture program (the TV program) with the arguments, after
  // PrepareStart.
  bool StartTV(const std::vector<std::string>& args = {});
  // Asks every running capture program of the configuration to exit (command 1);
  // returns how many were asked.
  int32_t CloseCapturePrograms();
  // Posts a launcher message to the TV program's window; false when it is not running.
  bool SendToTV(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  // The window of the configuration's entry productIndex; the DVB-S entry for an index
  // outside the configuration.
  platform::HWND FindTVWindow(int32_t productIndex = -1) const;
  // The TV program runs: its window exists, or the panel started it and has not heard it
  // close (a TV program that starts has no window yet).
  bool TVRunning() const;

  const TPanelState& State() const { return state_; }
  const std::string& LogPath() const { return logPath_; }

  // Lays down what the TV program needs in the data folder of the application mode in
  // force (which the user may have changed since the last start) and gives the product
  // configuration found there, which replaces the one the panel holds.
  std::function<TOEMInfo()> PrepareStart;
  std::function<void()> OnChanged;         // the state or the log grew
  std::function<void()> OnCloseRequested;  // WM_CLOSE reached the panel
  // The window of the TV program that the panel started has been mapped: once per start.
  std::function<void()> OnTVWindowShown;
  std::vector<std::string> RecentLines;    // the last log lines, newest last

 private:
  void Log(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void PlaceCenterModeWindow(int32_t productIndex);
  void WatchTVWindow(const TNoticeNumber& notice);
  int32_t DVBSEntry() const;

  IPanelHost& host_;
  TOEMInfo config_;
  std::string logPath_;
  TPanelState state_;
  bool tvStarted_ = false;
  // Where the window of the TV program that the panel started is on its way to the screen.
  enum class TTVWindowWatch : uint8_t { None, AwaitingShow, Showing };
  TTVWindowWatch tvWindowWatch_ = TTVWindowWatch::None;
};

// One line of the notice log: local time, number, wParam, lParam.
std::string NoticeLogLine(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
