/*
 * Gathers guide events that the parser filter delivers on its own thread, turns each into one text
 * line under its service, and keeps one transponder's lines in memory and in one file per service.
 * StartGathering registers the callback, follows the tuned transponder and starts delivery.
 * SyncWithCurrentChannel saves and frees the lists when the transponder changes, then loads the
 * new one's files. AddLine marks each new line's service as changed and, for the current service,
 * saves and notifies the panel every tenth new line. The panel's messages switch notices on and
 * off and acknowledge them, so a second notice waits until the first is read.
 */
#include "EPGDataGatherer.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <time.h>

#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "GuideFields.h"
#include "LauncherLink.h"

std::unique_ptr<TEPGDataGatherer> TheEPGDataGatherer;

namespace {

// The longest guide file that is read; a service's week of events takes some 200 KB.
constexpr size_t kMaxGuideFileBytes = size_t{16} << 20;

// Day number of a guide line's date; 0 when unreadable or impossible.
int64_t LineDayNumber(std::string_view line) {
  // The date sits at the head of the line as YYYY.MM.DD: year at 0, month at 5, day at 8.
  const auto y = DigitsAt(line, 0, 4);
  const auto m = DigitsAt(line, 5, 2);
  const auto d = DigitsAt(line, 8, 2);
  if (!y || !m || !d) return 0;
  // An impossible date such as month 13 gives 0, which PurgeExpired treats as a past day.
  const QDate date(*y, *m, *d);
  return date.isValid() ? DayNumber(date) : 0;
}

int64_t LineSeconds(std::string_view line, size_t at) {
  // HH.MM.SS read at at, at + 3 and at + 6, each unreadable pair counting as 0: "20.15.00" gives
  // 72900.
  return int64_t{DigitsAt(line, at, 2).value_or(0)} * 3600 + DigitsAt(line, at + 3, 2).value_or(0) * 60 +
         DigitsAt(line, at + 6, 2).value_or(0);
}
// Offsets 11 and 20 match the head that FormatEvent writes: start after the underscore, duration
// inside the parentheses.
int64_t LineStartSeconds(std::string_view line) { return LineSeconds(line, 11); }
int64_t LineDurationSeconds(std::string_view line) { return LineSeconds(line, 20); }

// Seconds since local midnight, milliseconds dropped.
int64_t SecondsOfDay(const QDateTime& at) { return at.time().msecsSinceStartOfDay() / 1000; }

// Seconds east of UTC of the local time at a moment (seconds since 1970 UTC), by the zone's
// rules for that date: a summer-time change or a half-hour zone is taken as it is.
int64_t LocalOffsetAt(int64_t utcSeconds) {
  ::tzset();  // the zone may have changed while the program runs
  const time_t moment = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (::localtime_r(&moment, &local) == nullptr) return 0;
  // The offset of that moment's rules, 0 when the conversion fails.
  return local.tm_gmtoff;
}

// Windows-1252 letters to lower case.
uint8_t FoldCase(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  // 0xD7 lies in this range but is left unchanged.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  // Compared byte by byte with FoldCase, so ".EPG" ends a name just as ".epg" does.
  return std::equal(end.begin(), end.end(), tail.begin(),
                    [](char a, char b) { return FoldCase(static_cast<uint8_t>(a)) == FoldCase(static_cast<uint8_t>(b)); });
}

// The system's time format without a time-zone name.
QString TimeFormat() {
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // Every 't' is removed from the format before the spaces are trimmed.
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

std::string TimeText(int64_t seconds) {
  // Wrapped into one day before conversion: -60 gives 86340, shown as 23:59:00.
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(((seconds % kSecondsPerDay) + kSecondsPerDay) %
                                                                      kSecondsPerDay * 1000));
  return QLocale().toString(time, TimeFormat()).toStdString();
}

std::shared_ptr<ITAParserFilter> EngineParserFilter() {
  // Null while there is no DVB-S info.
  return TheDVBSInfo ? TheDVBSInfo->ITAParserFilter : nullptr;
}

}  // namespace

bool TGuideLineLess::operator()(const std::string& a, const std::string& b) const {
  // As the ordering of guide lines, two lines that differ only in letter case compare equal.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return FoldCase(static_cast<uint8_t>(x)) < FoldCase(static_cast<uint8_t>(y));
  });
}

int32_t ZoneIndexOfOffset(int32_t secondsEastOfUtc) {
  // UTC+1 (3600) gives bias -60 and index 11; UTC-5 gives 300 and 17; UTC+5:30 gives -330, which
  // truncates to -5, and index 7.
  const int32_t biasMinutes = -secondsEastOfUtc / 60;  // minutes added to local time to give UTC
  return biasMinutes / 60 + 12;
}

std::string GuideFileName(int32_t frequencyMHz, int32_t serviceId) {
  char name[64];
  // Zero-padded to six and five digits: 11778 and 28006 give "011778_28006.epg".
  std::snprintf(name, sizeof name, "%.6d_%.5d.epg", frequencyMHz, serviceId);
  return name;
}

// The zone index is fixed at construction and does not follow later zone changes.
TEPGDataGatherer::TEPGDataGatherer() : ZoneIndex(ZoneIndexOfOffset(QDateTime::currentDateTime().offsetFromUtc())) {}

TEPGDataGatherer::~TEPGDataGatherer() {
  if (Gathering) StopGathering();
  // Live view stops gathering before the program ends, so what was gathered since the
  // last save is written whether or not delivery still runs.
  if (HasUnsavedLines()) SaveAndFreeAll();
}

bool TEPGDataGatherer::StartGathering() {
  const auto filter = EngineParserFilter();
  if (!filter) return false;
  // The callback hands a copy of the event to AddEvent, which takes lock_ on the parser's thread.
  const bool registered = filter->SetEPGCallback([this](const TEPGEventRecord& event) {
    // No error may leave the parser's thread.
    try {
      const TEPGEventRecord copy = event;
      AddEvent(copy);
    } catch (...) {
    }
  });
  if (!registered) return false;
  // The lists follow the tuned transponder before delivery starts, so no event of the new
  // transponder is filed, and written, under the old one.
  SyncWithCurrentChannel();
  // When delivery cannot start, Gathering stays false although the callback is registered.
  if (!filter->StartEPG()) return false;
  Gathering = true;
  return true;
}

bool TEPGDataGatherer::StopGathering() {
  const auto filter = EngineParserFilter();
  // Gathering stays true when the filter refuses to stop.
  if (!filter || !filter->StopEPG()) return false;
  Gathering = false;
  return true;
}

bool TEPGDataGatherer::SyncWithCurrentChannel() {
  if (!TheChannelInfo) return false;
  // The current channel's frequency serves as the transponder key for lists and file names.
  const int32_t key = TheChannelInfo->CurrentChannel().Frequency;
  // Same transponder: the lists are kept and only the panel is told.
  if (key == GetTransponderKey()) {
    NotifyPanel();
    return true;
  }
  const bool wasGathering = Gathering;
  if (wasGathering) StopGathering();  // never under the lock: stopping waits for the callback
  {
    const std::lock_guard guard(lock_);
    // Saved before the key changes, because file names are built from transponderKey_.
    SaveAndFreeAll();
    transponderKey_ = key;
    LoadTransponder();
  }
  // StartGathering calls back into this method; that nested call finds the key already equal and
  // only notifies.
  if (wasGathering) StartGathering();
  NotifyPanel();
  return true;
}

bool TEPGDataGatherer::SaveAll() {
  const std::lock_guard guard(lock_);
  SaveAllLocked();
  return true;
}

void TEPGDataGatherer::SaveAllLocked() {
  const std::string folder = GetDataFolder() + kGuideFolderName;
  if (!platform::DirectoryExists(folder) && !platform::ForceDirectories(folder)) {
    qWarning("Guide files not saved: the folder %s cannot be made", folder.c_str());
    return;
  }
  // Only the lists that changed since they were last written or read: the files of the
  // others already hold what they hold.
  for (auto it = changedServices_.begin(); it != changedServices_.end(); it = changedServices_.erase(it)) {
    const auto list = serviceLists_.find(*it);
    if (list == serviceLists_.end()) continue;
    const std::string path = folder + GuideFileName(transponderKey_, *it);
    if (!platform::WriteFileAtomically(path, GuideFileText(list->second))) {
      qWarning("Guide file %s not saved; the lists are kept for the next save", path.c_str());
      return;
    }
  }
}

bool TEPGDataGatherer::LoadTransponder() {
  const std::lock_guard guard(lock_);
  // Lists not yet saved are lost here; SyncWithCurrentChannel saves before calling this.
  FreeAll();
  namespace fs = std::filesystem;
  const std::string folder = GetDataFolder() + kGuideFolderName;
  char prefix[32];
  // With key 11778 the prefix is "011778_", seven characters, which is why the service id is read
  // at offset 7.
  std::snprintf(prefix, sizeof prefix, "%.6d_", transponderKey_);
  std::vector<std::string> names;
  std::error_code error;
  // A missing or unreadable folder ends the scan with no names; entries whose type cannot be read
  // are skipped.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, ".epg") && name.find(prefix) != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  const QDateTime now = LocalNow();
  for (const std::string& name : names) {
    const auto serviceId = DigitsAt(name, 7, 5);
    if (!serviceId) continue;  // not one of ours
    std::string text;
    // A file that cannot be read, or is larger than the limit, is skipped and left on disk.
    if (!platform::ReadSmallRegularFile(folder + name, text, kMaxGuideFileBytes)) continue;
    TGuideLines lines = ParseGuideFile(text);
    PurgeExpired(lines, now);
    TGuideLines& list = serviceLists_[*serviceId];
    // merge moves only lines the list lacks; lines that compare equal stay in lines and are
    // dropped.
    list.merge(lines);
    // A file that purging or reading changed is written again at the next save.
    if (GuideFileText(list) != text) changedServices_.insert(*serviceId);
  }
  return true;
}

void TEPGDataGatherer::FreeAll() {
  const std::lock_guard guard(lock_);
  serviceLists_.clear();
  changedServices_.clear();
}

bool TEPGDataGatherer::SaveAndFreeAll() {
  const std::lock_guard guard(lock_);
  SaveAllLocked();
  serviceLists_.clear();
  changedServices_.clear();
  return true;
}

bool TEPGDataGatherer::HasUnsavedLines() const {
  const std::lock_guard guard(lock_);
  return !changedServices_.empty();
}

void TEPGDataGatherer::HandlePanelMessage(int32_t wParam, int32_t lParam) {
  const std::lock_guard guard(lock_);
  // (1, 0) turns notices on and, while gathering, saves and notifies at once; (0, 1) turns them
  // off; (0, 0) acknowledges the last notice. Other pairs are ignored.
  if (wParam == 1 && lParam == 0) {
    noticesEnabled_ = true;
    if (Gathering) {
      SaveAllLocked();
      NotifyPanelLocked();
      savePending_ = false;
    }
  } else if (wParam == 0 && lParam == 1) {
    noticesEnabled_ = false;
  } else if (wParam == 0 && lParam == 0) {
    noticePending_ = false;
  }
}

void TEPGDataGatherer::NotifyPanel() {
  const std::lock_guard guard(lock_);
  NotifyPanelLocked();
}

void TEPGDataGatherer::NotifyPanelLocked() {
  if (!noticesEnabled_ || !TheChannelInfo) return;
  // Sends the transponder key and the current service; noticePending_ holds until the panel
  // acknowledges.
  NotifyLauncher(MsgEPGSaved, transponderKey_, TheChannelInfo->CurrentChannel().ServiceId);
  noticePending_ = true;
}

bool TEPGDataGatherer::GetCurrentEvent(std::string& date, std::string& start, std::string& duration,
                                       std::string& title, std::string& description) {
  date.clear();
  start.clear();
  duration.clear();
  title.clear();
  description.clear();
  // Delivery is paused while the list is read and resumed afterwards; when it cannot be paused,
  // false comes back with all texts empty.
  const bool stopped = Gathering;
  if (stopped && !StopGathering()) return false;
  bool found = false;
  if (TheChannelInfo) {
    const int32_t serviceId = TheChannelInfo->CurrentChannel().ServiceId;
    const QDateTime now = LocalNow();
    const int64_t today = DayNumber(now.date());
    const int64_t nowSeconds = SecondsOfDay(now);
    const std::lock_guard guard(lock_);
    if (const auto list = serviceLists_.find(serviceId); list != serviceLists_.end()) {
      for (const std::string& line : list->second) {
        const int64_t begin = LineStartSeconds(line);
        const int64_t length = LineDurationSeconds(line);
        // Only lines dated today are searched, with both ends inclusive: an event from 72900
        // lasting 3600 matches at 76500. An event that began yesterday and runs past midnight is
        // not found.
        if (LineDayNumber(line) != today || begin > nowSeconds || begin + length < nowSeconds) continue;
        date = QLocale().toString(DateOfDayNumber(today), QLocale::ShortFormat).toStdString();
        start = TimeText(begin);
        duration = TimeText(length);
        title = LineTitle(line);
        description = LineDescription(line);
        found = true;
        break;
      }
    }
  }
  if (stopped) StartGathering();
  return found;
}

std::string TEPGDataGatherer::FormatEvent(const TEPGEventRecord& event) const {
  // Each text field is read within its fixed size.
  const QDate date = ParseEventDate(FieldText(event.EventDate, sizeof event.EventDate), LocalNow().date());
  const auto startTime = HmsAt(FieldText(event.StartTime, sizeof event.StartTime), 0);
  // An unreadable start time gives an empty line, which AddEvent drops.
  if (!startTime) return {};
  const int64_t start = DayNumber(date) * kSecondsPerDay + *startTime;
  constexpr int64_t kUnixDay = 25569;  // 1 January 1970
  // The event's date and start are taken as UTC and moved by the local offset at that moment:
  // 23:30 at UTC+2 becomes 01:30 on the next day, which FloorDiv below gives as day + 1.
  const int64_t localStart = start + LocalOffsetAt(start - kUnixDay * kSecondsPerDay);
  // A duration of 24 hours or more, or one that cannot be read, is written as 00:00:00.
  const int32_t length = HmsAt(FieldText(event.Duration, sizeof event.Duration), 0).value_or(0);
  const int64_t day = FloorDiv(localStart, kSecondsPerDay);
  const int64_t second = localStart - day * kSecondsPerDay;
  const QDate localDate = DateOfDayNumber(day);
  char head[64];
  // The head reads YYYY.MM.DD_HH.MM.SS(HH:MM:SS)@, the start in local time and then the duration;
  // title, '#', text and "##" follow.
  std::snprintf(head, sizeof head, "%4d.%2.2d.%2.2d_%2.2d.%2.2d.%2.2d(%2.2d:%2.2d:%2.2d)@", localDate.year(),
                localDate.month(), localDate.day(), static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60), length / 3600, length / 60 % 60, length % 60);
  std::string line = head;
  line += FieldText(event.EventName, sizeof event.EventName);
  line += '#';
  line += FieldText(event.EventText, sizeof event.EventText);
  line += "##";
  return line;
}

void TEPGDataGatherer::AddEvent(const TEPGEventRecord& event) {
  const std::string line = FormatEvent(event);
  if (!line.empty()) AddLine(event.ServiceId, line);
}

void TEPGDataGatherer::AddLine(int32_t serviceId, const std::string& line) {
  // Whether the line is for the current service is decided before lock_ is taken.
  const bool current = TheChannelInfo && TheChannelInfo->CurrentChannel().ServiceId == serviceId;
  const std::lock_guard guard(lock_);
  TGuideLines& list = serviceLists_[serviceId];
  // A line already held (sections repeat) is not stored again, but a save that fell due
  // while the panel was reading is still made now.
  const bool added = list.insert(line).second;
  if (added) changedServices_.insert(serviceId);
  if (!noticesEnabled_ || !current) return;
  // Every tenth new line of the current service saves and notifies. While the last notice is
  // unread, the save is deferred to savePending_ instead.
  if (added && list.size() % 10 == 0) {
    if (noticePending_) {
      savePending_ = true;
    } else {
      SaveAllLocked();
      NotifyPanelLocked();
      savePending_ = false;
    }
  }
  // A deferred save is made by the first AddLine for the current service after the
  // acknowledgement, even when that line is a duplicate.
  if (savePending_ && !noticePending_) {
    SaveAllLocked();
    NotifyPanelLocked();
    savePending_ = false;
  }
}

TGuideLines TEPGDataGatherer::ServiceLines(int32_t serviceId) const {
  const std::lock_guard guard(lock_);
  const auto it = serviceLists_.find(serviceId);
  // A copy, so the caller can read it without holding lock_.
  return it == serviceLists_.end() ? TGuideLines{} : it->second;
}

size_t TEPGDataGatherer::ServiceCount() const {
  const std::lock_guard guard(lock_);
  return serviceLists_.size();
}

int32_t TEPGDataGatherer::GetTransponderKey() const {
  const std::lock_guard guard(lock_);
  return transponderKey_;
}

// Day numbers and fractions of a day follow the date scheme of DayNumber: a start of 72900 seconds
// is 0.84375. An end past midnight exceeds 1.
double TEPGDataGatherer::LineDate(std::string_view line) { return static_cast<double>(LineDayNumber(line)); }

double TEPGDataGatherer::LineStartTime(std::string_view line) {
  return static_cast<double>(LineStartSeconds(line)) / kSecondsPerDay;
}

double TEPGDataGatherer::LineDuration(std::string_view line) {
  return static_cast<double>(LineDurationSeconds(line)) / kSecondsPerDay;
}

double TEPGDataGatherer::LineEndTime(std::string_view line) {
  return static_cast<double>(LineStartSeconds(line) + LineDurationSeconds(line)) / kSecondsPerDay;
}

std::string TEPGDataGatherer::LineTitle(std::string_view line) {
  // The title runs from the first '@' to the next '#', or to the end when no '#' follows.
  const size_t at = line.find('@');
  if (at == std::string_view::npos) return {};
  const size_t hash = line.find('#', at + 1);
  return std::string(line.substr(at + 1, hash == std::string_view::npos ? std::string_view::npos : hash - at - 1));
}

std::string TEPGDataGatherer::LineDescription(std::string_view line) {
  const size_t hash = line.find('#');
  // The description runs from the first '#' to the first "##". In "@T###" both searches find the
  // same place, so the result is empty.
  const size_t end = line.find("##");
  if (hash == std::string_view::npos || end == std::string_view::npos || end <= hash) return {};
  return std::string(line.substr(hash + 1, end - hash - 1));
}

TGuideLines TEPGDataGatherer::ParseGuideFile(std::string_view text) {
  TGuideLines lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // CR, LF and CR LF each end a line; empty lines are skipped.
    const size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty()) lines.insert(std::string(line));  // a duplicate is skipped, the rest still read
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

void TEPGDataGatherer::PurgeExpired(TGuideLines& lines, const QDateTime& localNow) {
  const int64_t today = DayNumber(localNow.date());
  const int64_t nowSeconds = SecondsOfDay(localNow);
  // Lines of earlier days and today's lines that ended at or before now are removed; a line whose
  // date cannot be read has day 0 and goes too.
  std::erase_if(lines, [&](const std::string& line) {
    const int64_t day = LineDayNumber(line);
    if (day < today) return true;
    return day == today && LineStartSeconds(line) + LineDurationSeconds(line) <= nowSeconds;
  });
}

std::string TEPGDataGatherer::GuideFileText(const TGuideLines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // Every line ends in CR LF, so a file read with other line ends, or out of order, compares
    // unequal in LoadTransponder and is rewritten.
    text += line;
    text += "\r\n";
  }
  return text;
}

void InitializeEPGDataGathererUnit() {
  TheEPGDataGatherer = std::make_unique<TEPGDataGatherer>();
  // The hooks reach the gatherer only through TheEPGDataGatherer and report failure while it is
  // null.
  EngineHooks.GuideGathererExists = [] { return TheEPGDataGatherer != nullptr; };
  EngineHooks.StartGuideGathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StartGathering(); };
  EngineHooks.StopGuideGathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StopGathering(); };
}

void FinalizeEPGDataGathererUnit() {
  // The gatherer is destroyed before the hooks are cleared, so its destructor still saves pending
  // lines.
  TheEPGDataGatherer.reset();
  EngineHooks.GuideGathererExists = nullptr;
  EngineHooks.StartGuideGathering = nullptr;
  EngineHooks.StopGuideGathering = nullptr;
}
