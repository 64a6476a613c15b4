/*
 * Finds the launcher panel and the scheduler windows by class name, posts numbered notices to the
 * panel, and writes the current play item to a list file before announcing it. FindAgentWindow and
 * SchedulerJobFolder both go through FindCentreScheduler, so they agree on which scheduler is
 * meant; that choice reads the application mode from a replaceable source. Every notice is
 * renumbered by LauncherMessageNumber with the product index. SavePlayItem needs CurrentPlayItem
 * set, and it posts only after the file is written.
 */
#include "LauncherLink.h"

#include "DataFolder.h"
#include "OEMInfo.h"
#include "StreamIO.h"

#include <stdexcept>
#include <unistd.h>

// SavePlayItem does nothing while this is null.
std::unique_ptr<TPlaybackItem> CurrentPlayItem;

platform::HWND FindLauncherWindow() { return platform::FindWindow(kLauncherWindowClass); }

bool LauncherRunning() { return FindLauncherWindow() != 0; }

namespace {
std::function<int32_t()>& AgentWindowAppModeSource() {
  // Being a function-local static, the default reader is in place on the first call, whatever
  // order the files' statics are set up in.
  static std::function<int32_t()> source = ReadCurrentAppMode;
  return source;
}
}  // namespace

void SetAgentWindowAppModeSource(std::function<int32_t()> source) {
  // Calling an empty std::function throws std::bad_function_call, so an empty source puts the
  // default reader back.
  AgentWindowAppModeSource() = source ? std::move(source) : std::function<int32_t()>(ReadCurrentAppMode);
}

namespace {
// The centre modes' scheduler, when the running mode is a centre mode and it runs.
platform::HWND FindCentreScheduler() {
  const int32_t appMode = AgentWindowAppModeSource()();
  // Only modes 3, 4 and 5 look for the centre window; mode 2, for example, returns 0 at once.
  const bool centreMode = appMode >= 3 && appMode <= 5;
  return centreMode ? platform::FindWindow(kCenterScheduleWindowClass) : 0;
}
}  // namespace

platform::HWND FindAgentWindow() {
  if (const platform::HWND centre = FindCentreScheduler()) return centre;
  return platform::FindWindow(kAgentWindowClass);
}

std::string SchedulerJobFolder() {
  if (FindCentreScheduler() != 0) return GetDataFolder();
  try {
    return FindAgentDataFolder();
  } catch (const std::runtime_error&) {
    return AgentDataFolderPath();  // reading or writing there then fails, and says so
  }
}

uint32_t LauncherMessageNumber(uint32_t base, int32_t productIndex) {
  // Example: base 10324 with product index 2 gives 10324 + 20000 = 30324; index 0 or -1 gives
  // 10324.
  if (base == MsgRemoteCommand || productIndex <= 0) return base;
  return base + 10000u * static_cast<uint32_t>(productIndex);
}

bool NotifyLauncher(uint32_t base, int32_t wParam, int32_t lParam) {
  const platform::HWND launcher = FindLauncherWindow();
  if (launcher == 0) return false;
  return platform::PostMessage(launcher, LauncherMessageNumber(base, GetProductIndex()), wParam, lParam);
}

int32_t PackLowHigh(int32_t low, int32_t high) {
  // The low half is masked so that its sign bits do not overwrite the high half: low -1 and high 2
  // give 0x0002FFFF. Bits of high above 16 shift out.
  const uint32_t packed = (static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu);
  return static_cast<int32_t>(packed);
}

TPackedBounds PackBounds(int32_t top, int32_t left, int32_t height, int32_t width) {
  return {PackLowHigh(top, left), PackLowHigh(height, width)};
}

bool WritePlayItemFile(std::string_view fileName, const TPlaybackItem& item) {
  TStreamWriter out;
  // The same magic before and after the fields brackets the item; each flag byte is written as a
  // 32-bit boolean.
  WriteInt32(out, kPlayItemMagic);
  WriteDateTime(out, item.Start);
  WriteDateTime(out, item.End);
  WriteInt32(out, item.Channel);
  for (const uint8_t flag : item.Flags) WriteBool32(out, flag != 0);
  WriteString(out, item.FileName);
  WriteString(out, item.Tag);
  WriteInt32(out, kPlayItemMagic);
  if (out.SaveTo(fileName)) return true;
  ::unlink(std::string(fileName).c_str());  // a file only, never a folder of that name
  return false;
}

bool SavePlayItem(int32_t listNumber) {
  if (!CurrentPlayItem) return false;
  // The name is appended directly to the data folder path; any list number other than 1, such as 0
  // or 3, selects the second file.
  const std::string fileName = GetDataFolder() + (listNumber == 1 ? "PLAYITEM1.LST" : "PLAYITEM2.LST");
  if (!WritePlayItemFile(fileName, *CurrentPlayItem)) return false;
  // The post's result is not checked, so the save counts as done even when no panel runs.
  NotifyLauncher(MsgPlayItemSaved, listNumber, 0);
  return true;
}
