/*
 * Keeps the recording items, the log of failed recordings and today's list, and turns items into
 * display text. TAgent.cfg is a binary stream of a magic number, the auto-start flag, the output
 * folder string, the item count, fixed-size item records and the magic again. LoadFromBytes reads
 * these fields back and SettingsBytes writes them. The log file holds one line per entry in the
 * language's single-byte code page. Every item deletion rebuilds today's list and raises
 * OnListIsChanged, and the constructor points the timer's tick at TimerTick.
 */
#include "ScheduledInfo.h"

#include "AutoStartEntry.h"

#include "DataFolder.h"
#include "Folders.h"
#include "LocalTime.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "StreamIO.h"
#include "TextCodec.h"
#include "WarningInfo.h"

#include <QtGlobal>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using platform::Registry;
using platform::RootKey;

std::unique_ptr<TScheduledInfo> TheScheduledInfo;

namespace {

constexpr int32_t kAgentFileMagic = 4500;
constexpr int32_t kWarningAgentFileDamaged = 2006;
// The longest schedule and log that are read: some 50000 items, some 200000 log lines.
constexpr size_t kMaxScheduleFileBytes = size_t{16} << 20;
constexpr size_t kMaxLogFileBytes = size_t{16} << 20;

// Log lines are converted with the current language's code page, or windows-1252 when no language
// is loaded.
const char* LogCodePage() { return TheMultiLangInfo ? TheMultiLangInfo->CodePage() : "windows-1252"; }

// The caption of key, or the English text when the key has none.
QString CaptionOr(std::string_view key, const char* english) {
  const QString caption = GetLangCaption(key);
  return caption.isEmpty() ? QString::fromLatin1(english) : caption;
}

// The prefix of an item text: the key's caption and a blank, or the English prefix.
QString Prefix(std::string_view key, const char* english) {
  const QString caption = GetLangCaption(key);
  return caption.isEmpty() ? QString::fromLatin1(english) : caption + QLatin1Char(' ');
}

QString Join(bool bare, const QString& prefix, const QString& value) { return bare ? value : prefix + value; }

std::string ExecutablePathOfProcess() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminator and returns the byte count, so the string is built from n; a
  // failure (-1) gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string DefaultOutputFolder() { return GetMyDocumentsFolder(); }

TScheduledInfo::TScheduledInfo(std::string dataFolder, const IAgentClock& clock, std::unique_ptr<platform::ITimer> timer)
    : dataFolder_(std::move(dataFolder)), clock_(clock), timer_(timer ? std::move(timer) : platform::CreateTimer()) {
  timer_->OnTimer = [this] { TimerTick(); };
  // Both readings start at construction, so the first tick compares against that moment.
  lastTickTime_ = passBefore_ = Now();
  lastTickWeekday_ = DayOfWeek(lastTickTime_);
  ExecutablePath = ExecutablePathOfProcess();
  SetDefaults();
}

TScheduledInfo::~TScheduledInfo() {
  Stop();
  // No handler runs while the engine goes.
  OnListIsChanged = nullptr;
  // DeleteAllItems goes through DeleteItem, which would call OnListIsChanged and rebuild today's
  // list once per item; the handler is cleared above so none of those calls reaches it.
  DeleteAllItems();
}

void TScheduledInfo::SetDefaults() {
  items_.clear();
  autoExecuteAtStartup_ = false;
  OutputFolder = DefaultOutputFolder();
  StartedSource = 0;
}

void TScheduledInfo::SetAutoExecuteAtStartup(bool value) {
  // An unchanged value leaves the registry untouched.
  if (value == autoExecuteAtStartup_) return;
  autoExecuteAtStartup_ = value;
  // The key is made when missing: a fresh user has no Run key yet.
  const bool stored = value ? Registry::WriteString(RootKey::CurrentUser, kRunKey, kRunValueName, ExecutablePath)
                            : !Registry::ValueExists(RootKey::CurrentUser, kRunKey, kRunValueName) ||
                                  Registry::DeleteValue(RootKey::CurrentUser, kRunKey, kRunValueName);
  // Turning it off counts as stored when the value is already absent; a failure is only warned
  // about, and the flag keeps the new value.
  if (!stored) qWarning("The auto-start value \"%s\" cannot be changed", kRunValueName);
  TAutoStartEntry::SyncWithRunValue();
}

bool TScheduledInfo::IsStorableFolder(std::string_view folder) {
  return folder.size() <= static_cast<size_t>(kMaxStreamString);
}

bool TScheduledInfo::SetOutputFolder(std::string folder) {
  if (!IsStorableFolder(folder)) return false;
  OutputFolder = std::move(folder);
  return true;
}

void TScheduledInfo::LoadSettings() { LoadFromFile(dataFolder_ + "TAgent.cfg"); }

void TScheduledInfo::SaveSettings() const { SaveToFile(dataFolder_ + "TAgent.cfg"); }

void TScheduledInfo::LoadFromFile(const std::string& fileName) {
  if (!platform::FileExists(fileName)) return;
  std::vector<uint8_t> bytes;
  bool sound = LoadFileBytes(fileName, bytes, kMaxScheduleFileBytes);
  // An empty file turns auto-start on: the flag is forced false first so that
  // SetAutoExecuteAtStartup(true) is not skipped and writes the Run value.
  if (sound && bytes.empty()) {
    autoExecuteAtStartup_ = false;
    SetAutoExecuteAtStartup(true);
    return;
  }
  if (sound) sound = LoadFromBytes(bytes);
  // Both a failed read and damage found by LoadFromBytes reach this branch.
  if (!sound) {
    // The user's items are kept beside the file: the next save writes a fresh one.
    const std::string kept = platform::KeepDamagedFile(fileName);
    if (kept.empty()) qWarning("The damaged schedule \"%s\" cannot be kept aside", fileName.c_str());
    else qWarning("The damaged schedule is kept as \"%s\"", kept.c_str());
    ShowWarning(kWarningAgentFileDamaged);
  }
}

bool TScheduledInfo::LoadFromBytes(std::span<const uint8_t> bytes) {
  try {
    TStreamReader reader(bytes);
    if (ReadInt32(reader) != kAgentFileMagic) return false;
    autoExecuteAtStartup_ = ReadBool32(reader);
    // Read by hand so that a folder too long to keep is passed over whole: the items after
    // it then read as they stand, and the folder is refused.
    const int32_t length = ReadInt32(reader);
    // A length beyond the remaining bytes is damage; zero or a negative length reads as an empty
    // folder.
    if (length > 0 && static_cast<size_t>(length) > reader.Remaining()) return false;
    std::string folder(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    reader.Read(std::span(reinterpret_cast<uint8_t*>(folder.data()), folder.size()));
    if (IsStorableFolder(folder)) OutputFolder = std::move(folder);
    else qWarning("The stored output folder is longer than %d characters; the default folder is used", kMaxStreamString);
    // Items are dropped only once the header has read, so a wrong magic or bad folder length
    // leaves the current list.
    items_.clear();
    // A negative count reads no items and goes straight to the closing magic.
    const int32_t count = ReadInt32(reader);
    for (int32_t i = 0; i < count; ++i) {
      std::array<uint8_t, kScheduleRecordSize> block{};
      reader.Read(block);
      // Each record is a fixed kScheduleRecordSize block, converted by TScheduleRecord::FromBytes.
      const TScheduleRecord item = TScheduleRecord::FromBytes(block);
      // A time outside the span the clock conversion takes is damage, as a cut file is.
      if (!IsConvertibleDateTime(item.StartTime) || !IsConvertibleDateTime(item.EndTime)) return false;
      items_.push_back(item);
    }
    // The closing magic must also match, so a count that disagrees with the records is taken as
    // damage.
    return ReadInt32(reader) == kAgentFileMagic;
  } catch (const EStreamError&) {
    return false;
  }
}

std::string TScheduledInfo::SettingsBytes() const {
  TStreamWriter writer;
  WriteInt32(writer, kAgentFileMagic);
  WriteBool32(writer, autoExecuteAtStartup_);
  // Never a folder that would not read back (and spoil the items after it).
  WriteString(writer, IsStorableFolder(OutputFolder) ? OutputFolder : DefaultOutputFolder());
  WriteInt32(writer, static_cast<int32_t>(items_.size()));
  for (const TScheduleRecord& item : items_) writer.Write(item.ToBytes());
  WriteInt32(writer, kAgentFileMagic);
  return std::string(writer.View());
}

void TScheduledInfo::SaveToFile(const std::string& fileName) const {
  if (!platform::WriteFileAtomically(fileName, SettingsBytes()))
    throw std::runtime_error("Cannot write " + fileName);
}

void TScheduledInfo::LoadLog() {
  std::string text;
  // A missing or unreadable log leaves the lines already held unchanged; only a successful read
  // replaces them.
  if (!platform::ReadSmallRegularFile(dataFolder_ + "slog.txt", text, kMaxLogFileBytes)) return;
  logLines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    logLines_.push_back(platform::FromSingleByte(std::string_view(text).substr(start, end - start), LogCodePage()));
    // CR, LF and CRLF each end one line, and a CRLF is skipped as a pair. So "a\r\nb" gives "a"
    // and "b", "a\n\nb" keeps an empty middle line, and a final line break adds no empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

void TScheduledInfo::SaveLog() const {
  std::string text;
  // Every line, the last included, ends in CRLF, which LoadLog splits back into the same lines.
  for (const QString& line : logLines_) text += platform::ToSingleByte(line, LogCodePage()) + "\r\n";
  const std::string fileName = dataFolder_ + "slog.txt";
  if (!platform::WriteFileAtomically(fileName, text)) throw std::runtime_error("Cannot write " + fileName);
}

void TScheduledInfo::AddLog(uint8_t status) {
  struct Entry {
    const char* key;
    const char* english;
  };
  static constexpr std::array<Entry, 5> kStatuses{{
      {"OutOfDate", "Out of Date, remove this item..."},
      {"FileError", "File writing error..."},
      {"DiskFull", "Disk is full..."},
      {"PVRFailed", "PVR can not be executed..."},
      {"NotSupport", "This capture option (FM or TV mode) is not supported..."},
  }};
  QString message = QStringLiteral("Unknown error...");
  // A status of 5 or more keeps "Unknown error..."; a known one uses the language caption when
  // GetLangCaptionHint finds it, else the English text.
  if (status < kStatuses.size()) {
    QString caption;
    QString hint;
    message = GetLangCaptionHint(kStatuses[status].key, caption, hint) ? caption
                                                                      : QString::fromLatin1(kStatuses[status].english);
  }
  logLines_.push_back(DateTimeText(Now()) + QStringLiteral(" : ") + message);
  if (OnLogIsChanged) OnLogIsChanged();
}

bool TScheduledInfo::DeleteItem(int32_t index) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_.erase(items_.begin() + index);
  // Each deletion rebuilds today's list before notifying, so the handler sees the current list.
  BuildTodayList();
  if (OnListIsChanged) OnListIsChanged();
  return true;
}

bool TScheduledInfo::DeleteAllItems() {
  // Deleting from the end keeps the remaining indexes valid; each step still rebuilds today's
  // list.
  for (int32_t i = GetItemCount() - 1; i >= 0; --i) DeleteItem(i);
  items_.clear();
  return true;
}

bool TScheduledInfo::GetItem(TScheduleRecord* destination, int32_t index) const {
  // A null destination or an index outside the list returns false and writes nothing.
  if (!destination || index < 0 || index >= GetItemCount()) return false;
  *destination = items_[static_cast<size_t>(index)];
  return true;
}

void TScheduledInfo::BuildTodayList() {
  todayList_.clear();
  const double now = Now();
  const double today = DateOf(now);
  const int32_t w = DayOfWeek(now);
  for (size_t i = 0; i < items_.size(); ++i) {
    const TScheduleRecord& item = items_[i];
    double due = item.StartTime;
    if (item.WeekdayMask != 0) {
      // Bit w - 1 is tested, so a DayOfWeek of 1 selects bit 0, the dialog's Sunday. A recurring
      // item on a matching day is due today at its own time of day.
      if (!(item.WeekdayMask & (1 << (w - 1)))) continue;
      due = ComposeDateTime(today, TimeOfDaySeconds(item.StartTime));
    }
    // Only occurrences later today are listed: a one-time item at 10:00 today is listed at 09:00
    // and gone at 11:00, and one dated another day never is.
    if (DateOf(due) == today && due > now) todayList_.push_back(DescribeItem(static_cast<int32_t>(i)));
  }
}

QString TScheduledInfo::DescribeItem(int32_t index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  const TScheduleRecord& item = items_[static_cast<size_t>(index)];
  const QString comma = QStringLiteral(", ");
  QString text = DescribeTimes(item.StartTime, item.EndTime, item.Duration) + comma +
                 DescribeCaptureSource(item.CaptureSource) + comma + DescribeChannel(item.Channel) + comma;
  const int32_t source = item.CaptureSource;
  // Sources 0 to 4 and 9 get format, size, quality and audio parts, source 5 gets only its audio
  // format, and other sources add nothing before the rule.
  if ((source >= 0 && source <= 4) || source == 9) {
    text += DescribeCaptureFormat(item.CaptureFormat) + comma + DescribeCaptureSize(item.Width, item.Height) + comma +
            DescribeCaptureQuality(item.Quality) + comma + DescribeAudioOption(item.AudioOption) + comma;
  } else if (source == 5) {
    text += DescribeAudioFormat(item.CaptureFormat) + comma;
  }
  return text + DescribeRecordingRule(item.WeekdayMask);
}

QString TScheduledInfo::FormatSeconds(int32_t seconds) {
  // Hours are not wrapped: 3725 gives "1:02:05" (3725 / 3600 = 1, 125 / 60 = 2, 5 left).
  return QString::asprintf("%d:%2.2d:%2.2d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

QString TScheduledInfo::DescribeTimes(double start, double end, int32_t duration) {
  QString text = DateTimeText(start) + QStringLiteral(" - ") + DateTimeText(end);
  const QString caption = GetLangCaption("Duration");
  // With a caption the duration is shown in plain seconds; without one it is shown as h:mm:ss.
  if (!caption.isEmpty()) return text + QLatin1Char(' ') + caption + QLatin1Char(' ') + QString::number(duration) + QStringLiteral(" sec.");
  return text + QStringLiteral(", Duration: ") + FormatSeconds(duration);
}

QString TScheduledInfo::DescribeCaptureSource(int32_t source, bool bare) {
  const QString caption = GetLangCaption("CaptureSource");
  const QString prefix = caption.isEmpty() ? QStringLiteral("Capture source: ") : caption;
  QString value;
  switch (source) {
    case 0:
    case 1:
    case 2: {
      static constexpr std::array<const char*, 3> kKeys{"Antenna", "Cable", "Memory"};
      const QString text = GetLangCaption("TVTuner") + QStringLiteral(" (") + GetLangCaption(kKeys[static_cast<size_t>(source)]) + QLatin1Char(')');
      // The combined text is " ()" only when the tuner and source captions are both empty. Then
      // the English text is used; otherwise the captions are kept even if just one exists.
      if (text != QStringLiteral(" ()")) return bare ? text : prefix + QLatin1Char(' ') + text;
      value = QStringLiteral("TV Tuner (") + QString::fromLatin1(kKeys[static_cast<size_t>(source)]) + QLatin1Char(')');
      break;
    }
    case 3: value = CaptionOr("Composite", "Composite"); break;
    case 4: value = CaptionOr("SVideo", "S-Video"); break;
    case 5: value = QStringLiteral("FM"); break;
    case 6: value = QStringLiteral("ATSC"); break;
    case 7: value = QStringLiteral("DVBT"); break;
    case 8: value = QStringLiteral("DVBS"); break;
    case 9: value = QStringLiteral("YPBPR"); break;
    default: break;
  }
  // An unknown source leaves value empty, so only the prefix is returned.
  return Join(bare, prefix, value);
}

QString TScheduledInfo::DescribeChannel(int32_t channel) {
  const QString caption = GetLangCaption("Channel");
  return (caption.isEmpty() ? QStringLiteral("Channel") : caption) + QStringLiteral(": ") + QString::number(channel);
}

QString TScheduledInfo::DescribeCaptureFormat(int32_t format, bool bare) {
  static constexpr std::array<const char*, 4> kFormats{"MPEG 1", "MPEG 2", "MPEG 4", "AVI"};
  const QString value = format >= 0 && format < 4 ? QString::fromLatin1(kFormats[static_cast<size_t>(format)]) : QString();
  return Join(bare, Prefix("CaptureFormat", "Capture format: "), value);
}

QString TScheduledInfo::DescribeAudioFormat(int32_t format, bool bare) {
  const QString value = format == 0 ? QStringLiteral("Wave") : format == 1 ? QStringLiteral("WMA") : QString();
  return Join(bare, Prefix("CaptureFormat", "Capture format: "), value);
}

QString TScheduledInfo::DescribeCaptureSize(int32_t width, int32_t height, bool bare) {
  // The size text keeps a trailing blank, as in "720 x 480 ".
  return Join(bare, Prefix("CaptureSize", "Capture size: "), QString::asprintf("%d x %d ", width, height));
}

QString TScheduledInfo::DescribeCaptureQuality(int32_t quality, bool bare) {
  static constexpr std::array<const char*, 7> kWords{"Fastest", "Faster", "Fast", "Normal", "High", "Higher", "Highest"};
  QString value;
  if (quality >= 0 && quality < 7) value = CaptionOr(kWords[static_cast<size_t>(quality)], kWords[static_cast<size_t>(quality)]);
  return Join(bare, Prefix("CaptureQulaity", "Capture quality: "), value);
}

QString TScheduledInfo::DescribeAudioOption(int32_t option, bool bare) {
  QString value;
  if (option == 0) value = CaptionOr("NormalSound", "Normal");
  if (option == 1) value = QStringLiteral("SAP");
  if (option == 2) value = CaptionOr("NoAudio", " None");
  return Join(bare, Prefix("AudioOption", "Audio: "), value);
}

QString TScheduledInfo::DescribeRecordingRule(int32_t mask, bool bare) {
  struct Rule {
    int32_t mask;
    const char* key;
    const char* english;
  };
  static constexpr std::array<Rule, 11> kRules{{
      {0, "OnceOnly", "Once only"},
      {1, "EverySun", "Every Sunday"},
      {2, "EveryMon", "Every Monday"},
      {4, "EveryTue", "Every Tuesday"},
      {8, "EveryWed", "Every Wednesday"},
      {16, "EveryThr", "Every Thursday"},
      {32, "EveryFri", "Every Friday"},
      {64, "EverySat", "Every Saturday"},
      {62, "EveryMonToFri", "Every Monday to Friday"},
      {65, "EverySatSun", "Every Saturday and Sunday"},
      {127, "EveryDay", "Everyday"},
  }};
  const QString prefix = Prefix("RecordingRule", "Recording rule: ");
  // Exact matches come first: 62 gives Every Monday to Friday and 0 gives Once only.
  for (const Rule& rule : kRules)
    if (rule.mask == mask) return Join(bare, prefix, CaptionOr(rule.key, rule.english));
  const QString customized = GetLangCaption("Customized");
  QString value = customized.isEmpty() ? QStringLiteral("Customized (") : customized + QStringLiteral(" (");
  for (size_t day = 0; day < 7; ++day) {
    if (!(mask & (1 << day))) continue;
    // Bit day maps to kRules[day + 1]. Mask 5 without captions gives "Customized (Every Sunday
    // Every Tuesday )", and bits above 6 are ignored.
    const Rule& rule = kRules[day + 1];
    const QString caption = GetLangCaption(rule.key);
    value += (caption.isEmpty() ? QString::fromLatin1(rule.english) : caption) + QLatin1Char(' ');
  }
  return Join(bare, prefix, value + QLatin1Char(')'));
}
