// The timing half of the schedule engine: the one-second pass, the hand-off of a due job,
// the refresh of the list, the insertion with its collision rules and the next start.
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include "OEMInfo.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kTimerInterval = 1000;
constexpr int64_t kRefreshGapSeconds = 30;
constexpr double kTouchTolerance = 1e-5;  // day
constexpr double kTouchShift = 3.5e-4;    // day
constexpr int32_t kTouchShorten = 30;     // seconds
constexpr int64_t kPowerOnMargin = 180;   // seconds

// Shortens a duration by the touch rule; a damaged duration near the lower limit stays there.
void Shorten(int32_t& duration) {
  duration = duration > std::numeric_limits<int32_t>::min() + kTouchShorten ? duration - kTouchShorten
                                                                            : std::numeric_limits<int32_t>::min();
}

bool HasDay(int32_t mask, int32_t weekday) { return (mask & (1 << (weekday - 1))) != 0; }

// The reading at which today's occurrence of an item is due: that of the stored start of a
// once-only item, of today's date with the start's time of day for a recurring one.
double DueToday(const TScheduleRecord& item, double today) {
  if (item.WeekdayMask == 0) return DueReading(item.StartTime);
  return DueReading(ComposeDateTime(today, TimeOfDaySeconds(item.StartTime)));
}

// The entry that holds back today's occurrence of an item whose own due reading is `due`.
template <typename THeld>
auto FindHeld(THeld& held, const TScheduleRecord& item, double due) {
  return std::ranges::find_if(held, [&](const auto& entry) { return entry.Item == item && entry.Due == due; });
}

int32_t OemMode() { return TheOEMInfo ? TheOEMInfo->Mode : TOEMInfo().Mode; }

}  // namespace

void TScheduledInfo::Start() {
  RefreshItems();
  BuildTodayList();
  timer_->Start(kTimerInterval);
}

void TScheduledInfo::Stop() { timer_->Stop(); }

void TScheduledInfo::TimerTick() {
  if (!CheckSchedule()) return;
  const bool launched = LaunchForCaptureSource && LaunchForCaptureSource(StartedSource);
  if (!launched) AddLog(lsPVRFailed);
}

bool TScheduledInfo::CheckSchedule() {
  if (items_.empty()) return false;
  SupportPowerOffSchedule = IsHibernated ? IsHibernated() : false;
  if (OnPowerOffSettingIsChanged) OnPowerOffSettingIsChanged();

  const double now = Now();
  const int64_t gap = SecondsBetween(lastTickTime_, now);
  passBefore_ = lastTickTime_;
  lastTickTime_ = now;
  const int32_t w = DayOfWeek(now);
  if (w != lastTickWeekday_ || gap == 0 || gap > kRefreshGapSeconds) {
    RefreshItems();
    lastTickWeekday_ = w;
  }

  const double today = DateOf(now);
  // A held item that left the list (deleted, edited, or read anew) is held no more.
  std::erase_if(held_, [this](const THeldItem& held) { return std::ranges::find(items_, held.Item) == items_.end(); });
  size_t i = 0;
  while (i < items_.size()) {
    const TScheduleRecord& item = items_[i];
    const bool recurring = item.WeekdayMask != 0;
    if (recurring && !HasDay(item.WeekdayMask, w)) {
      ++i;
      continue;
    }
    const double due = DueAt(item, today);
    const int64_t d = DueAtTheJump(due, now) ? 0 : SecondsBetween(now, due);
    if (d < 0) {
      if (recurring) {
        ++i;
        continue;
      }
      // The item that follows takes this index: visit it next.
      DeleteItem(static_cast<int32_t>(i));
      AddLog(lsOutOfDate);
      if (OnStartRecording) OnStartRecording(false);
      continue;
    }
    if (d > AlertPrepareRecording) {
      scheduleState_ = TScheduleState::ssNoRecording;
      ++i;
      continue;
    }
    if (d >= 3) {
      if (scheduleState_ != TScheduleState::ssNoRecording) return false;
      scheduleState_ = TScheduleState::ssPrepareRecording;
      if (OnPrepareRecording) OnPrepareRecording();
      return false;
    }
    if (scheduleState_ == TScheduleState::ssRecording) return false;
    if (recurring && lastStartedOccurrence_ && lastStartedOccurrence_->first == item &&
        lastStartedOccurrence_->second == due) {
      // This occurrence already started; another item reset the state in this pass.
      ++i;
      continue;
    }
    return StartItem(i, now);
  }
  return false;
}

// When the clocks go forward, a start they skip is due at the jump, and only the first pass
// after the jump finds it, as it finds a start at the jump itself. A busy machine may run
// that pass a second or more after the jump: such an item is due then all the same, not
// out of date (nor passed over), unless the pass comes so late that the list would be
// refreshed anyway. Elsewhere a pass that comes late finds what it missed out of date.
bool TScheduledInfo::DueAtTheJump(double due, double now) const {
  const int64_t late = SecondsBetween(due, now);
  if (late < 0 || late > kRefreshGapSeconds || SecondsBetween(passBefore_, due) <= 0) return false;
  return DateTimeToQt(passBefore_).offsetFromUtc() < DateTimeToQt(now).offsetFromUtc();
}

double TScheduledInfo::DueAt(const TScheduleRecord& item, double today) const {
  const double due = DueToday(item, today);
  const auto held = FindHeld(held_, item, due);
  return held != held_.end() ? held->HandOver : due;
}

void TScheduledInfo::HoldItemsDueWith(const TScheduleRecord& started, double due, double now) {
  // One recording after the other: the next is handed over at the end of the one that
  // started, and never so soon that the pass after this one still finds it in the start
  // window (a started recording keeps the others out of it).
  const int32_t seconds = std::max(started.Duration, AlertPrepareRecording + 2);
  const double handOver = due + seconds / 86400.0;
  const double today = DateOf(now);
  const int32_t w = DayOfWeek(now);
  for (const TScheduleRecord& item : items_) {
    if (item == started || (item.WeekdayMask != 0 && !HasDay(item.WeekdayMask, w))) continue;
    const double own = DueToday(item, today);
    const auto held = FindHeld(held_, item, own);
    const int64_t d = SecondsBetween(now, held != held_.end() ? held->HandOver : own);
    if (d < 0 || d > 2) continue;
    if (held != held_.end())
      held->HandOver = handOver;
    else
      held_.push_back({item, own, handOver});
  }
}

bool TScheduledInfo::StartItem(size_t index, double now) {
  const TScheduleRecord item = items_[index];
  TScheduleRecord job = item;
  double due = DueToday(item, DateOf(now));
  if (const auto held = FindHeld(held_, item, due); held != held_.end()) {
    // A held item starts where the recording before it ends; its job says so, so that the
    // TV program records it whole after that recording.
    due = held->HandOver;
    job.StartTime = due;
    job.EndTime = due + item.Duration / 86400.0;
    held_.erase(held);
  }
  HoldItemsDueWith(item, due, now);
  StartedSource = item.CaptureSource;
  const bool recurring = item.WeekdayMask != 0;
  if (recurring && item.Naming == 1) {
    const QDate date = DateTimeToQt(now).date();
    const int32_t seconds = TimeOfDaySeconds(item.StartTime);
    const std::string prefix = TScheduleTypeInfo::GetSourceFilePrefix(item.CaptureSource);
    const QString name = QString::asprintf("%s_%4d%2.2d%2.2d_%2.2d%2.2d%2.2d", prefix.c_str(), date.year(), date.month(),
                                           date.day(), seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    job.SetPath(OutputFolder + name.toStdString());
  }
  const bool written = WriteScheduleRecord(dataFolder_ + "Relay.rec", job);
  // The occurrence is used up either way: a once-only item goes, a recurring one is not
  // started again in this window.
  if (recurring) {
    lastStartedIndex_ = static_cast<int32_t>(index);
    lastStartedOccurrence_.emplace(item, due);
  } else {
    DeleteItem(static_cast<int32_t>(index));
  }
  if (!written) {
    // The TV program would find the previous job in the file and record that again, so
    // nothing is announced or launched.
    qWarning("The job for capture source %d cannot be handed over in %sRelay.rec", item.CaptureSource,
             dataFolder_.c_str());
    AddLog(lsFileError);
    scheduleState_ = TScheduleState::ssNoRecording;
    // The prepare notice ends here as for an item that could not start (the window stops
    // flashing its icon).
    if (OnStartRecording) OnStartRecording(false);
    return false;
  }
  scheduleState_ = TScheduleState::ssRecording;
  if (OnStartRecording) OnStartRecording(true);
  CurrentDeviceIndex = job.DeviceIndex;
  return true;
}

void TScheduledInfo::RefreshItems() {
  refreshChanged_ = false;
  const double now = Now();
  const double today = DateOf(now);
  for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
    const TScheduleRecord& item = items_[static_cast<size_t>(i)];
    // Out of date as the pass finds it: a start the clock skipped is due at the jump, a
    // held item at its hand-over.
    const double due = DueAt(item, today);
    if (item.WeekdayMask == 0 && SecondsBetween(now, due) < 0 && !DueAtTheJump(due, now)) {
      DeleteItem(i);
      AddLog(lsOutOfDate);
      refreshChanged_ = true;
    }
  }
  // Every recurring item is moved at most once: a moved copy is dated today.
  for (size_t round = items_.size(); round > 0; --round) {
    size_t found = items_.size();
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].WeekdayMask != 0 && DateOf(items_[i].StartTime) != today) {
        found = i;
        break;
      }
    }
    if (found == items_.size()) break;
    TScheduleRecord copy = items_[found];
    copy.StartTime = ComposeDateTime(today, TimeOfDaySeconds(copy.StartTime));
    copy.EndTime = copy.StartTime + copy.Duration / 86400.0;
    DeleteItem(static_cast<int32_t>(found));
    // The insertion rules place the copy, but it keeps its own time and length: it was
    // moved off its neighbours when it was first taken in, and moving it again every day
    // would let it drift. A refused copy was accepted once; it stays where it stood.
    TScheduleRecord placed = copy;
    const auto at = InsertPosition(placed);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at.value_or(found)), copy);
    BuildTodayList();
    if (at && OnListIsChanged) OnListIsChanged();
    refreshChanged_ = true;
  }
  if (OnRefreshAllItem) OnRefreshAllItem();
}

bool TScheduledInfo::ItemsShareDay(const TScheduleRecord& a, const TScheduleRecord& b) {
  if (a.WeekdayMask == 0 && b.WeekdayMask == 0) return DateOf(a.StartTime) == DateOf(b.StartTime);
  if (a.WeekdayMask == b.WeekdayMask) return true;
  const int32_t maskA = a.WeekdayMask != 0 ? a.WeekdayMask : 1 << (DayOfWeek(a.StartTime) - 1);
  const int32_t maskB = b.WeekdayMask != 0 ? b.WeekdayMask : 1 << (DayOfWeek(b.StartTime) - 1);
  return (maskA & maskB & 0x7F) != 0;
}

void TScheduledInfo::RestoreItem(int32_t index, const TScheduleRecord& item) {
  const auto at = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(items_.size())));
  items_.insert(items_.begin() + at, item);
  BuildTodayList();
  if (OnListIsChanged) OnListIsChanged();
}

bool TScheduledInfo::InsertItem(TScheduleRecord n) {
  const auto at = InsertPosition(n);
  if (!at) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(*at), n);
  BuildTodayList();
  if (OnListIsChanged) OnListIsChanged();
  return true;
}

std::optional<size_t> TScheduledInfo::InsertPosition(TScheduleRecord& n) const {
  // A recording runs until its length is counted, so an item of no length (given so, or
  // shortened to it off its neighbours) would never end.
  if (n.Duration <= 0) return std::nullopt;
  const auto at = PlaceAmongItems(n);
  if (n.Duration <= 0) return std::nullopt;
  return at;
}

std::optional<size_t> TScheduledInfo::PlaceAmongItems(TScheduleRecord& n) const {
  const int32_t mode = OemMode();
  for (size_t j = 0; j < items_.size(); ++j) {
    const TScheduleRecord& o = items_[j];
    bool conflict = true;
    if (mode == 2)
      conflict = n.DeviceIndex == o.DeviceIndex && TScheduleTypeInfo::SourcesConflict(o.CaptureSource, n.CaptureSource);
    const bool share = ItemsShareDay(n, o);
    const bool refuse = share && conflict;
    double oStart = o.StartTime;
    double oEnd = o.EndTime;
    if (share) {
      oStart = ComposeDateTime(DateOf(n.StartTime), TimeOfDaySeconds(o.StartTime));
      oEnd = oStart + o.Duration / 86400.0;
    }
    const auto shiftStart = [&n] {
      n.StartTime += kTouchShift;
      Shorten(n.Duration);
    };
    if ((n.StartTime == oStart || n.EndTime == oEnd) && refuse) return std::nullopt;
    if (std::fabs(n.StartTime - oEnd) < kTouchTolerance) shiftStart();
    if (oStart <= n.StartTime && n.StartTime < oEnd) {
      if (refuse) return std::nullopt;
      shiftStart();
    }
    if (std::fabs(n.EndTime - oStart) < kTouchTolerance) {
      n.EndTime -= kTouchShift;
      Shorten(n.Duration);
    }
    if (oStart < n.EndTime && n.EndTime <= oEnd && refuse) return std::nullopt;
    if (n.StartTime <= oStart && n.EndTime >= oEnd && refuse) return std::nullopt;
    if (n.StartTime == oStart) shiftStart();
    if (n.StartTime < oStart) return j;
  }
  return items_.size();
}

double TScheduledInfo::GetNextStartTime() const {
  const double now = Now();
  const double today = DateOf(now);
  const int32_t w = DayOfWeek(now);
  double earliest = 0;
  bool first = true;
  for (const TScheduleRecord& item : items_) {
    double next = item.StartTime;
    if (item.WeekdayMask != 0) {
      next = ComposeDateTime(today, TimeOfDaySeconds(item.StartTime));
      if (!(HasDay(item.WeekdayMask, w) && now < next)) {
        int32_t days = 0;
        for (int32_t j = w + 1; j <= 7 && days == 0; ++j)
          if (HasDay(item.WeekdayMask, j)) days = j - w;
        for (int32_t j = 1; j <= w && days == 0; ++j)
          if (HasDay(item.WeekdayMask, j)) days = 7 - w + j;
        next += days;
      }
    }
    if (first || next < earliest) earliest = next;
    first = false;
  }
  return earliest;
}

uint32_t TScheduledInfo::GetNextTimeToPowerOnInterval() const {
  if (items_.empty()) return 0;
  const int64_t s = SecondsBetween(Now(), GetNextStartTime());
  if (s <= kPowerOnMargin) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(s - kPowerOnMargin, std::numeric_limits<uint32_t>::max()));
}
