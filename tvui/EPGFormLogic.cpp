/*
 * Holds the guide window's logic. Parser events arrive on the parser's thread through
 * EPGFormEventCallback, which queues those for the current service in PendingEvents under
 * EPGFormLock. Timer ticks convert the queue into text lines in the chosen zone offset, kept
 * sorted by start in Lines. RefreshEventList picks the shown weekday's run of lines as rows, and
 * AddToSchedule turns a shown line into a schedule file plus a message to the recording agent.
 * Open must come before events are accepted, and Close or destruction detaches the logic from the
 * callback.
 */
#include "EPGFormLogic.h"

#include <QDateTime>
#include <cstdio>
#include <cstring>

#include "ChannelInfo.h"
#include "DataFolder.h"
#include "GuideFields.h"
#include "LauncherLink.h"
#include "WarningInfo.h"

// Guards OpenLogic, Accepting and PendingEvents. Lines and ShownLines are touched only from the
// timer and UI calls without it.
std::mutex EPGFormLock;

namespace {

// The open logic; under EPGFormLock.
TEPGFormLogic* OpenLogic = nullptr;

// Seconds become fractional days. For example, 43200 gives 0.5.
double ToDateTime(int64_t seconds) { return static_cast<double>(seconds) / kSecondsPerDay; }

QDate DateOfSeconds(int64_t seconds) { return DateOfDayNumber(FloorDiv(seconds, kSecondsPerDay)); }

std::string TimeText(int64_t seconds) {
  // The floor division keeps the remainder within 0 to 86399 even for negative seconds. For
  // example, 3725 gives "01:02:05".
  const int64_t s = seconds - FloorDiv(seconds, kSecondsPerDay) * kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

}  // namespace

QDate ParseEPGDate(std::string_view text, const QDate& today) { return ParseEventDate(text, today); }

std::optional<int32_t> ParseEPGTime(std::string_view text) { return HmsAt(text, 0); }

// Reads the "YYYY.MM.DD_hh.mm.ss" head at fixed offsets 0, 5, 8 and 11. It returns empty when a
// field is missing or the date is invalid, such as month 13.
std::optional<int64_t> EPGLineStart(std::string_view line) {
  const auto y = DigitsAt(line, 0, 4);
  const auto mo = DigitsAt(line, 5, 2);
  const auto d = DigitsAt(line, 8, 2);
  const auto time = HmsAt(line, 11);
  if (!y || !mo || !d || !time) return std::nullopt;
  const QDate date(*y, *mo, *d);
  if (!date.isValid()) return std::nullopt;
  return DayNumber(date) * kSecondsPerDay + *time;
}

bool ParseEPGLine(std::string_view line, TIEPGDataRecord& parsed) {
  const auto start = EPGLineStart(line);
  // The duration "(hh:mm:ss)" follows the start at offsets 20, 23 and 26.
  const auto h = DigitsAt(line, 20, 2);
  const auto m = DigitsAt(line, 23, 2);
  const auto s = DigitsAt(line, 26, 2);
  if (!start || !h || !m || !s) return false;
  const size_t at = line.find('@');
  if (at == std::string_view::npos) return false;
  const int32_t duration = *h * 3600 + *m * 60 + *s;
  parsed.StartTime = ToDateTime(*start);
  parsed.EndTime = ToDateTime(*start + duration);
  parsed.DurationSeconds = duration;
  const std::string_view rest = line.substr(at + 1);
  // The title runs from '@' to the first '#'. Without a '#', the whole rest is the title and the
  // description is empty.
  const size_t hash = rest.find('#');
  parsed.Title = std::string(rest.substr(0, hash));
  parsed.Description = hash == std::string_view::npos ? std::string() : std::string(rest.substr(hash + 1));
  return true;
}

int32_t GuideOffsetIndex(int32_t secondsEastOfUtc) {
  // The zone's bias: minutes added to local time to give UTC, truncated to whole hours.
  const int32_t biasMinutes = -secondsEastOfUtc / 60;
  const int32_t index = biasMinutes / 60 + 12;
  // Returns -1 when the zone falls outside the combo's range.
  return index >= 0 && index < kGuideOffsetCount ? index : -1;
}

// Both branches equal 12 - offsetIndex. For example, 11 gives +1 and 17 gives -5.
int32_t GuideOffsetHours(int32_t offsetIndex) { return offsetIndex > 12 ? -(offsetIndex - 12) : 12 - offsetIndex; }

std::string ConvertEPGEvent(const TEPGEventRecord& event, int32_t offsetIndex, const QDate& today) {
  const QDate date = ParseEPGDate(FieldText(event.EventDate, sizeof event.EventDate), today);
  const auto start = ParseEPGTime(FieldText(event.StartTime, sizeof event.StartTime));
  const auto duration = ParseEPGTime(FieldText(event.Duration, sizeof event.Duration));
  if (!start || !duration) return {};
  // The offset is added before the date is recomputed, so the day can roll over. A start of 23:30
  // with +1 becomes 00:30 on the next date.
  const int64_t local = DayNumber(date) * kSecondsPerDay + *start + int64_t{GuideOffsetHours(offsetIndex)} * 3600;
  const QDate localDate = DateOfSeconds(local);
  const int64_t second = local - DayNumber(localDate) * kSecondsPerDay;
  char head[64];
  std::snprintf(head, sizeof head, "%4d.%2.2d.%2.2d_%2.2d.%2.2d.%2.2d(%2.2d:%2.2d:%2.2d)@", localDate.year(),
                localDate.month(), localDate.day(), static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60), *duration / 3600, *duration / 60 % 60, *duration % 60);
  std::string line = head;
  line += FieldText(event.EventName, sizeof event.EventName);
  line += '#';
  line += FieldText(event.EventText, sizeof event.EventText);
  return line;
}

bool GuideTickConverts(int32_t tick) {
  // Converts on every tick up to 15, then on every 5th tick up to 100, then on every 10th.
  if (tick <= 15) return true;
  if (tick <= 100) return tick % 5 == 0;
  return tick % 10 == 0;
}

// Qt numbers Monday 1 to Sunday 7. This maps Sunday to 1, Monday to 2 and so on up to Saturday as
// 7.
int32_t GuideWeekday(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

int32_t WeekdayOfTab(int32_t tab, int32_t todayWeekday) {
  // With today Saturday (7), tab 0 gives 7 % 7 = 0, which becomes 7, so tab 0 is always today.
  const int32_t weekday = (tab + todayWeekday) % 7;
  return weekday == 0 ? 7 : weekday;
}

int32_t TabOfWeekday(int32_t weekday, int32_t todayWeekday) { return (weekday + 7 - todayWeekday) % 7; }

int32_t GuideTabColor(int32_t tab, int32_t todayWeekday) {
  // With today Wednesday (4), Saturday falls on tab (14 - 4) % 7 = 3 and gets green. Sunday falls
  // on tab (8 - 4) % 7 = 4 and gets red.
  if (tab == (14 - todayWeekday) % 7) return 0x008000;
  if (tab == (8 - todayWeekday) % 7) return 0x0000FF;
  return 0;
}

bool BuildIEPGRecord(std::string_view line, int32_t channel, TScheduleRecord& record) {
  TIEPGDataRecord parsed;
  if (!ParseEPGLine(line, parsed)) return false;
  // The record is reset first, so only times, duration and channel carry over. The title does not.
  record = TScheduleRecord{};
  record.StartTime = parsed.StartTime;
  record.EndTime = parsed.EndTime;
  record.Duration = parsed.DurationSeconds;
  record.Channel = channel;
  return true;
}

TEPGFormLogic::TEPGFormLogic(THooks hooks) : Hooks(std::move(hooks)) {
  // Each hook left empty by the caller gets a default that reaches the program's globals.
  if (!Hooks.CurrentServiceId)
    Hooks.CurrentServiceId = [] {
      if (!TheChannelInfo) return 0;
      const TCurrentChannel current = TheChannelInfo->CurrentChannel();
      // Zero stands for no channel, so only events with service id 0 would match.
      return current.Valid ? current.ServiceId : 0;
    };
  if (!Hooks.CurrentAllPosition) Hooks.CurrentAllPosition = [] { return TheChannelInfo ? TheChannelInfo->CurrentAll() : 0; };
  if (!Hooks.Today) Hooks.Today = [] { return QDate::currentDate(); };
  if (!Hooks.DataFolder) Hooks.DataFolder = [] { return SchedulerJobFolder(); };
  if (!Hooks.PostToAgent)
    Hooks.PostToAgent = [](int32_t wParam, int32_t lParam) {
      const platform::HWND agent = FindAgentWindow();
      // False when no agent window is found or the post fails.
      return agent && platform::PostMessage(agent, MsgAgentAddEPGRecord, wParam, lParam);
    };
  if (!Hooks.ShowError) Hooks.ShowError = [](std::string_view text) { ShowWarningText(text); };
  // Computed once, so the tabs keep the weekdays of the day the logic was built.
  TodayWeekday = ShownWeekday = GuideWeekday(Hooks.Today());
}

TEPGFormLogic::~TEPGFormLogic() {
  const std::lock_guard guard(EPGFormLock);
  // Detaches under the lock so a callback in progress cannot reach a destroyed logic.
  if (OpenLogic == this) OpenLogic = nullptr;
}

void TEPGFormLogic::Open() {
  const std::lock_guard guard(EPGFormLock);
  // Replaces any previously open logic as the callback's target.
  OpenLogic = this;
  Accepting = true;
  TickCount = 0;
}

void TEPGFormLogic::Close() {
  const std::lock_guard guard(EPGFormLock);
  Accepting = false;
  if (OpenLogic == this) OpenLogic = nullptr;
}

void EPGFormEventCallback(const TEPGEventRecord& event) {
  // Nothing raised may leave the parser's thread.
  try {
    const std::lock_guard guard(EPGFormLock);
    // The service id hook is called while the lock is held, on the parser's thread.
    if (OpenLogic) OpenLogic->ProcessEPG(event);
  } catch (...) {
  }
}

void TEPGFormLogic::ProcessEPG(const TEPGEventRecord& event) {
  if (!Accepting) return;
  if (event.ServiceId != Hooks.CurrentServiceId()) return;
  PendingEvents.push_back(event);
}

size_t TEPGFormLogic::PendingCount() const {
  const std::lock_guard guard(EPGFormLock);
  return PendingEvents.size();
}

bool TEPGFormLogic::TimerTick() {
  {
    const std::lock_guard guard(EPGFormLock);
    // Acceptance is off while converting, so events arriving during the tick are not queued.
    Accepting = false;
  }
  ++TickCount;
  const bool converts = GuideTickConverts(TickCount);
  if (converts) ConvertPendingEvents();
  const std::lock_guard guard(EPGFormLock);
  Accepting = true;
  return converts;
}

void TEPGFormLogic::ConvertPendingEvents() {
  std::vector<TEPGEventRecord> queued;
  {
    const std::lock_guard guard(EPGFormLock);
    // The swap empties the queue under the lock, and conversion then runs without it.
    queued.swap(PendingEvents);
  }
  const QDate today = Hooks.Today();
  for (const TEPGEventRecord& event : queued) {
    const std::string line = ConvertEPGEvent(event, OffsetIndex, today);
    // Events with an unreadable start or duration give an empty line and are skipped.
    if (!line.empty()) InsertEPGLine(line);
  }
}

void TEPGFormLogic::InsertEPGLine(const std::string& line) {
  const auto start = EPGLineStart(line);
  TIEPGDataRecord parsed;
  if (!start || !ParseEPGLine(line, parsed)) return;
  // Lines are kept ascending by start. The scan drops the new line if an earlier-scanned line
  // shares its key prefix, and otherwise inserts it before the first line starting at the same
  // time or later.
  const std::string_view key = std::string_view(line).substr(0, kGuideLineKeyLength);
  for (auto it = Lines.begin(); it != Lines.end(); ++it) {
    if (std::string_view(*it).substr(0, kGuideLineKeyLength) == key) return;
    const auto existing = EPGLineStart(*it);
    if (existing && *start <= *existing) {
      Lines.insert(it, line);
      return;
    }
  }
  Lines.push_back(line);
}

std::vector<TGuideRow> TEPGFormLogic::RefreshEventList(int32_t selectedRow, int32_t& newSelection) {
  std::vector<TGuideRow> rows;
  FirstDayLine = -1;
  ShownLines.clear();
  int32_t previous = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(Lines.size()); ++i) {
    TIEPGDataRecord parsed;
    const auto start = EPGLineStart(Lines[i]);
    if (!start || !ParseEPGLine(Lines[i], parsed) || GuideWeekday(DateOfSeconds(*start)) != ShownWeekday) continue;
    // Because Lines is sorted, a gap means a later week's same weekday, so the run ends there.
    if (previous != -1 && i != previous + 1) break;
    previous = i;
    if (FirstDayLine == -1) FirstDayLine = i;
    ShownLines.push_back(Lines[i]);
    rows.push_back({TimeText(*start) + " - " + TimeText(*start + parsed.DurationSeconds), parsed.Title,
                    parsed.Description});
  }
  const int32_t count = static_cast<int32_t>(rows.size());
  // With no current row, the last row is chosen (-1 when empty). A current row of 7 with 5 rows
  // gives -1.
  if (selectedRow < 0) newSelection = count - 1;
  else newSelection = selectedRow < count ? selectedRow : -1;
  return rows;
}

void TEPGFormLogic::SetOffsetIndex(int32_t index) {
  OffsetIndex = index;
  // Lines from the old offset are discarded, together with anything still queued.
  Lines.clear();
  {
    const std::lock_guard guard(EPGFormLock);
    PendingEvents.clear();
  }
  FirstDayLine = -1;
  ShownLines.clear();
  TickCount = 0;
}

void TEPGFormLogic::SelectTab(int32_t tab) { ShownWeekday = WeekdayOfTab(tab, TodayWeekday); }

bool TEPGFormLogic::AddToSchedule(int32_t selectedRow) {
  // ShownLines parallels the displayed rows, so the row index selects the matching line.
  if (selectedRow < 0 || FirstDayLine == -1 || static_cast<size_t>(selectedRow) >= ShownLines.size()) return false;
  return SendEventToRecordingAgent(ShownLines[static_cast<size_t>(selectedRow)]);
}

bool TEPGFormLogic::SendEventToRecordingAgent(const std::string& line) {
  TScheduleRecord record;
  // The channel is the current position among all channels.
  if (!BuildIEPGRecord(line, Hooks.CurrentAllPosition(), record)) return false;
  // The agent reads the file when the message arrives, so nothing is posted unless the
  // file was written whole.
  if (!WriteScheduleRecord(Hooks.DataFolder() + kGuideJobFileName, record)) {
    Hooks.ShowError(kGuideJobWriteError);
    return false;
  }
  // The result of the post is ignored. True is returned once the file has been written.
  Hooks.PostToAgent(kGuideCaptureSource, 0);
  return true;
}
