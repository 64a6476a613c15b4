#pragma once
// Finding the launcher panel and the scheduler, the notices posted to the panel, and the
// play-item files through which the panel learns of finished recordings and time shifts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Messaging.h"  // platform::HWND, PostMessage, FindWindow

inline constexpr const char* kLauncherWindowClass = "TaveloDeckhouse_Class";
inline constexpr const char* kAgentWindowClass = "TaveloSchedule_Class";
inline constexpr const char* kCenterScheduleWindowClass = "TaveloCenterSchedule_Class";
// The TV program's window, as the installed product configuration names it.
inline constexpr const char* kTVWindowClass = "TaveloDVBS_Class";

// Notices to the launcher panel (posted at base + 10000 x product index).
inline constexpr uint32_t MsgPlayItemSaved = 10324;
inline constexpr uint32_t MsgTimeShiftStarted = 10325;
inline constexpr uint32_t MsgTimeShiftStopped = 10326;
inline constexpr uint32_t MsgChannelNamesExported = 10330;
inline constexpr uint32_t MsgFullScreenClick = 10332;
inline constexpr uint32_t MsgVideoColor = 10338;
inline constexpr uint32_t MsgScanProgress = 10341;
inline constexpr uint32_t MsgErrorReported = 10342;
inline constexpr uint32_t MsgEPGSaved = 10343;
inline constexpr uint32_t MsgWindowClick = 10350;
inline constexpr uint32_t MsgOpenSetup = 10352;
inline constexpr uint32_t MsgSetAppMode = 10356;
inline constexpr uint32_t MsgTVStatus = 10424;
inline constexpr uint32_t MsgRecordingProgress = 10425;
inline constexpr uint32_t MsgWindowBounds = 10426;
inline constexpr uint32_t MsgFullScreenEntered = 10427;
inline constexpr uint32_t MsgPlayerCommand = 10428;
inline constexpr uint32_t MsgTimeShiftPosition = 10429;
// Without offset.
inline constexpr uint32_t MsgRemoteCommand = 4024;
inline constexpr uint32_t MsgLaunchApplication = 10044;
// To the scheduler window.
inline constexpr uint32_t MsgAgentStatus = 3028;
inline constexpr uint32_t MsgAgentAddEPGRecord = 3040;

// wParam values of MsgTVStatus.
enum TLauncherStatus : int32_t {
  lsStarted = 3000,
  lsClosing = 3001,
  lsActivityChanged = 3002,
  lsChannelChanged = 3003,
  lsVideoSize = 3004,
  lsSignalLevel = 3005,
  lsSubtitles = 3007,
};

platform::HWND FindLauncherWindow();
bool LauncherRunning();
// The scheduler by the running application mode: in modes 3 to 5 the centre modes'
// scheduler, or the recording agent while no centre scheduler runs; the recording agent in
// the other modes.
platform::HWND FindAgentWindow();
// Where the job files between the TV program and the scheduler lie ("Relay.rec" read,
// "IEPG.rec" written): the recording agent's data folder (FindAgentDataFolder) in every
// application mode, made when missing; the data folder of the running mode while
// FindAgentWindow addresses the centre modes' scheduler.
std::string SchedulerJobFolder();
// Where FindAgentWindow reads the application mode: the program's running mode, which a
// later change of the stored value does not alter. Empty: the stored value.
void SetAgentWindowAppModeSource(std::function<int32_t()> source);
// The number under which a notice reaches the panel: base + 10000 x product index, the
// command message 4024 without offset. A program that is not in the product configuration
// (index -1) uses the bases, as index 0 does, so the panel still hears from it.
uint32_t LauncherMessageNumber(uint32_t base, int32_t productIndex);
// Posts the notice to the panel; false when the panel is not there.
bool NotifyLauncher(uint32_t base, int32_t wParam, int32_t lParam);

// Two 16-bit halves in one message parameter: low in bits 0-15, high in bits 16-31.
int32_t PackLowHigh(int32_t low, int32_t high);
// Window bounds of the notices 10426 and 10427: wParam Top low, Left high; lParam Height
// low, Width high.
struct TPackedBounds {
  int32_t WParam = 0;
  int32_t LParam = 0;
};
TPackedBounds PackBounds(int32_t top, int32_t left, int32_t height, int32_t width);

struct TPlaybackItem {
  double Start = 0;
  double End = 0;
  int32_t Channel = 0;
  uint8_t Flags[4] = {0, 0, 0, 0};
  std::string FileName;
  std::string Tag;
};

inline constexpr int32_t kPlayItemMagic = 8888;
extern std::unique_ptr<TPlaybackItem> CurrentPlayItem;

// Writes the item as the single item of a play-item file; true on success. A file that
// cannot be written is removed, so no stale item remains under the name.
bool WritePlayItemFile(std::string_view fileName, const TPlaybackItem& item);
// Writes CurrentPlayItem to "PLAYITEM1.LST" (list 1) or "PLAYITEM2.LST" in the data folder
// and posts MsgPlayItemSaved with the list number. False, with nothing written or posted,
// when there is no current item or the file cannot be written.
bool SavePlayItem(int32_t listNumber);
