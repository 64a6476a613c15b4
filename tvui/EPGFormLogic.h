#pragma once
// What the guide window does, without the window: events of the watched service arrive on
// the parser's thread and wait in a queue; the window's 2000 ms timer turns them into guide
// lines in the local time of the chosen GMT offset, keeps the lines sorted by start, and
// gives the rows of one weekday to the list. A chosen row goes to the recording agent as a
// one-off job in "IEPG.rec".
//
// Guide line: "%4d.%2.2d.%2.2d_%2.2d.%2.2d.%2.2d(%2.2d:%2.2d:%2.2d)@<title>#<text>" with the
// local start and the duration; its first 29 characters (start and duration) are its key.
//
// Threads: ProcessEPG (through EPGFormEventCallback) runs on the parser's thread; every
// other member on the user-interface thread. EPGFormLock guards the open logic's
// Accepting and PendingEvents and the reference to the open logic.
#include <QDate>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EPGEventRecord.h"
#include "ScheduleRecord.h"

inline constexpr uint32_t kGuideRefreshMilliseconds = 2000;
inline constexpr int32_t kGuideOffsetCount = 25;  // "+12" ... "0" ... "-12"
inline constexpr size_t kGuideLineKeyLength = 29;
inline constexpr const char* kGuideJobFileName = "IEPG.rec";
// The capture source of this program in the agent's table.
inline constexpr int32_t kGuideCaptureSource = 8;
inline constexpr const char* kGuideJobWriteError = "Cannot write the recording job file IEPG.rec....";

// A guide line read back. Date-times are local, in days from 30 December 1899.
struct TIEPGDataRecord {
  double StartTime = 0;
  double EndTime = 0;
  int32_t DurationSeconds = 0;
  std::string Title;
  std::string Description;
};

// "MM/DD/YY" (year 2000 + YY); today when a part is not a number or the date does not exist.
QDate ParseEPGDate(std::string_view text, const QDate& today);
// "HH:MM:SS" (a number may carry a leading blank) as seconds of the day; empty when a part
// is not a number or out of range, so the caller skips the event.
std::optional<int32_t> ParseEPGTime(std::string_view text);
bool ParseEPGLine(std::string_view line, TIEPGDataRecord& parsed);
// Local start in seconds from 30 December 1899 (the line's own clock); empty when unreadable.
std::optional<int64_t> EPGLineStart(std::string_view line);

// The offset box's item for a zone: item i means 12 - i hours east of Greenwich; a zone
// beyond 12 hours gives -1 (no selection).
int32_t GuideOffsetIndex(int32_t secondsEastOfUtc);
// Hours added to UTC for an item (no selection adds 13).
int32_t GuideOffsetHours(int32_t offsetIndex);
// The guide line of an event at an offset item; empty when its start or duration cannot be
// read. Texts are taken within their fields only.
std::string ConvertEPGEvent(const TEPGEventRecord& event, int32_t offsetIndex, const QDate& today);

// Whether timer tick n converts the queue: every tick up to 15, every 5th up to 100, then
// every 10th.
bool GuideTickConverts(int32_t tick);

// Weekdays count 1 Sunday to 7 Saturday.
int32_t GuideWeekday(const QDate& date);
int32_t WeekdayOfTab(int32_t tab, int32_t todayWeekday);
int32_t TabOfWeekday(int32_t weekday, int32_t todayWeekday);
// Text colour of a day tab (0x00BBGGRR): red for Sunday, green for Saturday, else black.
int32_t GuideTabColor(int32_t tab, int32_t todayWeekday);

// Start, end and duration of the line, channel = the all-list position; the rest zero.
bool BuildIEPGRecord(std::string_view line, int32_t channel, TScheduleRecord& record);

// One row of the list: time span, title and description (single-byte texts).
struct TGuideRow {
  std::string Time;
  std::string Title;
  std::string Description;
};

class TEPGFormLogic {
 public:
  // What the logic reaches outside; each member has a working default.
  struct THooks {
    // Service id of the current entry of the list in use (0 when none); any thread.
    std::function<int32_t()> CurrentServiceId;
    // Position of the current entry in the all-channel list.
    std::function<int32_t()> CurrentAllPosition;
    std::function<QDate()> Today;
    // Where "IEPG.rec" is written: SchedulerJobFolder.
    std::function<std::string()> DataFolder;
    // Posts MsgAgentAddEPGRecord to the scheduler window; false when there is none.
    std::function<bool(int32_t wParam, int32_t lParam)> PostToAgent;
    std::function<void(std::string_view text)> ShowError;
  };

  explicit TEPGFormLogic(THooks hooks = {});
  // Leaves the unit-level reference when it still names this logic.
  ~TEPGFormLogic();
  TEPGFormLogic(const TEPGFormLogic&) = delete;
  TEPGFormLogic& operator=(const TEPGFormLogic&) = delete;

  // Makes this logic the one the parser's callback feeds, and accepting.
  void Open();
  // Stops accepting and clears the unit-level reference (after delivery stopped).
  void Close();

  // Parser's thread, called with EPGFormLock held.
  void ProcessEPG(const TEPGEventRecord& event);

  // The refresh timer's tick; true when the queue was converted (the list is then
  // refreshed by the caller).
  bool TimerTick();
  void ConvertPendingEvents();
  void InsertEPGLine(const std::string& line);
  // The rows of ShownWeekday (first contiguous run only) and the row to select, given
  // the row selected before (-1 none).
  std::vector<TGuideRow> RefreshEventList(int32_t selectedRow, int32_t& newSelection);
  // A new offset item: lines and queue are cleared and the tick count restarts.
  void SetOffsetIndex(int32_t index);
  void SelectTab(int32_t tab);
  // Hands the line of a list row, as the last refresh listed it, to the recording agent;
  // false when nothing was sent.
  bool AddToSchedule(int32_t selectedRow);
  bool SendEventToRecordingAgent(const std::string& line);

  size_t PendingCount() const;

  THooks Hooks;
  bool Accepting = false;  // under EPGFormLock
  int32_t TickCount = 0;
  std::vector<TEPGEventRecord> PendingEvents;  // under EPGFormLock
  std::vector<std::string> Lines;
  int32_t FirstDayLine = -1;
  // The line of each row the last refresh listed: Lines may grow between refreshes, so a
  // row's place in Lines is not kept.
  std::vector<std::string> ShownLines;
  int32_t TodayWeekday = 1;
  int32_t ShownWeekday = 1;
  int32_t OffsetIndex = 12;
};

// Guards the open logic's reference, its Accepting and its PendingEvents.
extern std::mutex EPGFormLock;
// The parser's guide callback while a guide window is open; drops events when none is.
void EPGFormEventCallback(const TEPGEventRecord& event);
