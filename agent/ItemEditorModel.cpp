/*
 * Holds the state of the item editor's controls apart from any widgets. The constructor fills that
 * state from the edited record, the guide template or the defaults. The Set methods reapply the
 * source and format rules, which enable or disable controls and reset their values. Accept checks
 * the entries and builds the TScheduleRecord. Confirmed stores the result as ItemTemplate, which
 * the next new item starts from. The globals are shared with other dialogs; for example, the guide
 * dialog also writes ItemTemplate.
 */
#include "ItemEditorModel.h"

#include "AgentDateTime.h"
#include "MultiLangInfo.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cstdio>

// Starts as the defaults; Confirmed and the guide dialog replace it later.
TScheduleRecord ItemTemplate = DefaultItemTemplate();
// True until the first Confirmed, so only the first new item starts from the built-in defaults.
bool FirstNewItem = true;
bool GuideImportActive = false;
bool EncoderDeviceFound = false;

// Sets no duration, start or path; the constructor adds those for a first new item.
TScheduleRecord DefaultItemTemplate() {
  TScheduleRecord r;
  r.CaptureSource = 0;
  r.Channel = 1;
  r.CaptureFormat = 1;
  r.Width = 640;
  r.Height = 480;
  r.Quality = 3;
  r.BitRate = 4000;
  r.FrameRateIndex = 5;
  r.AudioOption = 0;
  r.WeekdayMask = 0;
  r.Naming = 1;
  return r;
}

namespace {

// Maps rule position to weekday mask. Position 0 has no bits and is the once-only rule. 127 sets
// all seven bits, positions 2 to 8 set one bit each, 62 sets bits 1 to 5, and 65 sets bits 0 and
// 6. Position 11 is the customized rule and is not in the table.
constexpr std::array<int32_t, 11> kRuleMasks = {0, 127, 1, 2, 4, 8, 16, 32, 64, 62, 65};
constexpr int32_t kCustomizedRule = 11;
// Maps position in the full format list to the stored CaptureFormat code. Codes 10 and 12 are
// absent and 14 and 15 are swapped, so from position 10 on, position and code differ: position 12
// gives 15 and position 13 gives 14.
constexpr std::array<int32_t, 15> kFullCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 14, 16};
constexpr std::array<int32_t, 5> kShortCodes = {0, 1, 11, 13, 15};
constexpr int32_t kAudioOnly = 1;

// One format's defaults: its size choices and the size selected, the bit-rate range and its
// default, quality, frame-rate position, and whether each control is enabled.
struct TFormatRow {
  QStringList Sizes;
  const char* Selected;
  bool SizeOn;
  int32_t BitRateMin, BitRateMax, BitRate;
  bool BitRateOn;
  int32_t Quality;
  bool QualityOn;
  int32_t FrameRate;
  bool FrameRateOn;
};

const QStringList kMpeg1Sizes = {"160x120", "240x176", "320x240", "320x288", "352x240", "352x288"};
const QStringList kMpeg2Sizes = {"160x120", "320x240", "320x288", "640x240", "640x480", "720x480", "720x576"};
const QStringList kDivXSizes = {"160x120", "320x240", "352x240", "352x288", "640x480", "720x480", "720x576"};
const QStringList kMpeg4Sizes = {"160x120", "240x176", "320x240", "320x288", "352x240",
                                 "352x288", "640x480", "720x480", "720x576"};
const QStringList kShortSizes = {"320x240", "352x240", "640x480", "720x480"};

// Indexed by format position, in the same order as kFullFormats.
const std::array<TFormatRow, 15>& FullRows() {
  static const std::array<TFormatRow, 15> rows = {{
      {kMpeg1Sizes, "320x240", true, 300, 4000, 1350, true, 3, true, 3, true},
      {kMpeg2Sizes, "640x480", true, 300, 8000, 4000, true, 0, true, 3, true},
      {kDivXSizes, "352x240", true, 300, 4000, 2000, false, 0, false, 3, true},
      {kDivXSizes, "352x240", true, 300, 4000, 2000, false, 0, false, 3, true},
      {{"352x240"}, "352x240", false, 300, 4000, 1150, false, 3, false, 3, false},
      {{"352x288"}, "352x288", false, 300, 4000, 1150, false, 3, false, 2, false},
      {{"720x480"}, "720x480", false, 300, 8000, 3950, true, 0, true, 3, false},
      {{"720x576"}, "720x576", false, 300, 8000, 3950, true, 0, true, 2, false},
      {{"480x480"}, "480x480", false, 300, 4000, 2300, false, 3, false, 3, false},
      {{"480x576"}, "480x576", false, 300, 4000, 2300, false, 3, false, 2, false},
      {kMpeg4Sizes, "352x240", true, 300, 4000, 2000, true, 0, false, 3, true},
      {{"320x240"}, "320x240", false, 128, 2500, 768, false, 0, false, 3, false},
      {{"320x240"}, "320x240", false, 128, 2500, 1000, true, 0, false, 3, false},
      {kMpeg4Sizes, "352x240", true, 300, 4000, 1000, true, 0, true, 3, true},
      {{"320x240"}, "320x240", false, 300, 2500, 768, false, 0, false, 3, false},
  }};
  return rows;
}

// Indexed by format position, in the same order as kShortFormats.
const std::array<TFormatRow, 5>& ShortRows() {
  static const std::array<TFormatRow, 5> rows = {{
      {{"320x240", "352x240"}, "352x240", true, 300, 4000, 1350, true, 3, true, 3, true},
      {kShortSizes, "720x480", true, 300, 8000, 4000, true, 0, true, 3, true},
      {kShortSizes, "352x240", true, 300, 4000, 2000, true, 0, false, 3, true},
      {{"320x240"}, "320x240", false, 128, 2500, 768, false, 0, false, 3, false},
      {kShortSizes, "352x240", false, 128, 2500, 1000, true, 0, false, 3, false},
  }};
  return rows;
}

// Sources 2 to 5 allow 50 channels, DVB-S and YPbPr allow 20000, and every other source allows
// 160.
int32_t ChannelMaximum(int32_t source) {
  if (source >= 2 && source <= 5) return 50;
  if (source == csDVBS || source == csYPbPr) return 20000;
  return 160;
}

}  // namespace

const QStringList TItemEditorModel::kFullFormats = {
    "MPEG 1",     "MPEG 2",     "MPEG 4(DivX)", "AVI",   "VCD (NTSC)", "VCD (PAL)",   "DVD (NTSC)", "DVD (PAL)",
    "SVCD (NTSC)", "SVCD (PAL)", "MPEG4",        "MPEG4(PSP)", "MPEG4(iPod)", "H.264(PSP)", "H.264(iPod)"};
const QStringList TItemEditorModel::kShortFormats = {"MPEG1", "MPEG2", "MPEG4", "MPEG4(PSP)", "MPEG4(iPod)"};
const QStringList TItemEditorModel::kAudioFormats = {"Wave", "WMA"};

int32_t RuleIndexToMask(int32_t position, int32_t customMask) {
  // Any position outside 0 to 10, such as the customized rule's 11, returns the custom mask.
  if (position >= 0 && position < static_cast<int32_t>(kRuleMasks.size())) return kRuleMasks[position];
  return customMask;
}

int32_t RuleMaskToIndex(int32_t mask) {
  for (size_t i = 0; i < kRuleMasks.size(); ++i)
    if (kRuleMasks[i] == mask) return static_cast<int32_t>(i);
  // A mask not in the table, including any custom combination, selects the customized rule.
  return kCustomizedRule;
}

int32_t FormatPositionToCode(int32_t position, bool shortList) {
  // A position outside the list gives code 0.
  if (shortList) return position >= 0 && position < 5 ? kShortCodes[position] : 0;
  return position >= 0 && position < 15 ? kFullCodes[position] : 0;
}

int32_t FormatCodeToPosition(int32_t code, bool shortList) {
  if (shortList) {
    const auto* it = std::find(kShortCodes.begin(), kShortCodes.end(), code);
    // An unknown code gives -1, which the constructor raises to position 0.
    return it == kShortCodes.end() ? -1 : static_cast<int32_t>(it - kShortCodes.begin());
  }
  const auto* it = std::find(kFullCodes.begin(), kFullCodes.end(), code);
  return it == kFullCodes.end() ? -1 : static_cast<int32_t>(it - kFullCodes.begin());
}

int32_t DaysOfMonth(int32_t year, int32_t month) {
  // A month outside 1 to 12 has 0 days.
  if (month < 1 || month > 12) return 0;
  if (month == 2) return QDate::isLeapYear(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

bool IsIntegerText(const QString& text) {
  bool ok = false;
  // Surrounding spaces are trimmed, so " 12 " counts as an integer.
  text.trimmed().toInt(&ok);
  return ok;
}

QString SizeText(int32_t width, int32_t height) {
  char text[32];
  // Pads each number to three characters, so 80 by 60 gives " 80x 60". ParseSizeText reads the
  // same fixed columns back.
  std::snprintf(text, sizeof text, "%3dx%3d", width, height);
  return QString::fromLatin1(text);
}

// Example: a time 0.4 ms past 10:00:05 gives 36005000 ms after rounding, which moves to 36010000
// ms, that is 10:00:10. A time exactly on 10:00:00 also moves on, to 10:00:10.
double NextTenSecondsAfter(double now) {
  // Whole milliseconds of the day, so that a start on a step of 10 s counts as passed by
  // the smallest fraction of the current second.
  constexpr int64_t kStepMs = 10000;
  const double date = DateOf(now);
  const int64_t ms = std::llround((now - date) * 86400000.0);
  const int64_t next = (ms / kStepMs + 1) * kStepMs;
  return date + static_cast<double>(next) / 86400000.0;
}

bool ParseSizeText(const QString& text, int32_t& width, int32_t& height) {
  // The width comes from characters 0 to 2 and the height from characters 4 to 6. The separator is
  // not checked, and a part over three digits cannot be read.
  if (text.size() < 7) return false;
  bool okW = false, okH = false;
  const int w = text.left(3).trimmed().toInt(&okW);
  const int h = text.mid(4, 3).trimmed().toInt(&okH);
  if (!okW || !okH) return false;
  width = w;
  height = h;
  return true;
}

TItemEditorModel::TItemEditorModel(TMode mode, const TScheduleRecord& edited, const TScheduleTypeInfo& sources,
                                   double now, bool shortList)
    : Mode(mode), Sources(sources), ShortList(shortList), Formats(shortList ? kShortFormats : kFullFormats) {
  const QDate today = DateTimeToQt(now).date();
  // YearMin is the current year, so a stored start in an earlier year is raised to it below.
  YearMin = today.year();
  YearMax = today.year() + 1000;

  TScheduleRecord record;
  if (mode == mEdit) {
    record = edited;
  } else if (GuideImportActive) {
    // A guide import keeps the template's own start time.
    record = ItemTemplate;
  } else {
    if (FirstNewItem) {
      // The very first new item gets 600 s, the first listed source and the path "capture".
      record = DefaultItemTemplate();
      record.Duration = 600;
      record.CaptureSource = sources.Count > 0 ? sources.Entries[0].Source : 0;
      record.SetPath("capture");
    } else {
      record = ItemTemplate;
    }
    // New items start at the next 10 s step. EndTime equals the start, while Duration keeps the
    // length.
    record.StartTime = NextTenSecondsAfter(now);
    record.EndTime = record.StartTime;
  }

  // Source is taken from the entry that IndexOfSource returns, so it can differ from the record's
  // source.
  SourcePosition = sources.IndexOfSource(record.CaptureSource);
  Source = sources.Count > 0 ? sources.Entries[SourcePosition].Source : record.CaptureSource;
  // Runs before the channel clamp so that ChannelMax fits the source. Its format defaults are
  // overwritten by the record's values below.
  ApplySourceRules();
  Channel = std::clamp(record.Channel, 1, ChannelMax);

  if (Source == csFM) {
    // For FM, a stored format of 1 selects WMA; anything else selects Wave.
    AudioFormatPosition = record.CaptureFormat == 1 ? 1 : 0;
  } else {
    FormatPosition = std::max(0, FormatCodeToPosition(record.CaptureFormat, ShortList));
    ApplyFormatSettings();
    AudioFormatPosition = 0;
  }

  // A size that is not in the format's list gives -1, and Accept then falls back to 640x480.
  SizePosition = static_cast<int32_t>(Sizes.indexOf(SizeText(record.Width, record.Height)));
  BitRate = record.BitRate;
  // FrameRateIndex is stored from 1; clamped to 1 to 5, it becomes position 0 to 4.
  FrameRatePosition = std::clamp(record.FrameRateIndex, 1, 5) - 1;
  Quality = std::clamp(record.Quality, 0, 6);
  // The record's audio option is used only while the source allows a choice; FM stays audio-only.
  if (record.AudioOption >= 0 && record.AudioOption <= 2 && AudioOptionEnabled) AudioOption = record.AudioOption;
  // Hides the format list again for an audio-only record.
  if (AudioOption == kAudioOnly) SetAudioOption(kAudioOnly);

  RulePosition = RuleMaskToIndex(record.WeekdayMask);
  // The stored mask is kept only when it matches no rule in the table.
  if (RulePosition == kCustomizedRule) CustomMask = record.WeekdayMask;

  DateTimeNaming = record.Naming != 0;
  if (!DateTimeNaming) {
    // A user-named item keeps its name: the stored path without the folder.
    const QString path = QString::fromLocal8Bit(record.PathText());
    // A path without a slash gives lastIndexOf -1, so the whole path is taken.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!name.isEmpty()) FileName = name;
  }

  const QDateTime start = DateTimeToQt(record.StartTime);
  Year = std::clamp(start.date().year(), YearMin, YearMax);
  Month = start.date().month();
  Day = start.date().day();
  DayMax = DaysOfMonth(Year, Month);
  Hour = start.time().hour();
  Minute = start.time().minute();
  Second = start.time().second();
  // A guide item's start is raised to the spin's step of 10 s (the start of a new item
  // already lies on it).
  if (mode == mInsert) Second = std::min(59, (Second + 9) / 10 * 10);
  const int32_t duration = std::max(0, record.Duration);
  // Hours are capped at 23 while minutes and seconds come from the remainder. For example, 90061 s
  // (25 h 1 min 1 s) shows as 23:01:01.
  DurationHour = std::min(23, duration / 3600);
  DurationMinute = duration % 3600 / 60;
  DurationSecond = duration % 60;
  // Only the once-only rule has a start date to edit.
  DateEnabled = RulePosition == 0;
  // The channel is hidden when the source list offers only AV inputs.
  ChannelVisible = !sources.IsAVOnly();
}

// Sources 0 to 4 and YPbPr count as analogue video; only these get format rows.
bool TItemEditorModel::AnalogueVideo() const { return (Source >= 0 && Source <= 4) || Source == csYPbPr; }

void TItemEditorModel::SetSourcePosition(int32_t position) {
  // With an empty source list, the position is 0 and the source is 0.
  SourcePosition = std::clamp(position, 0, std::max(0, Sources.Count - 1));
  Source = Sources.Count > 0 ? Sources.Entries[SourcePosition].Source : 0;
  ApplySourceRules();
}

void TItemEditorModel::ApplySourceRules() {
  // An AV-only list just shows the format list and leaves every other setting as it is.
  if (Sources.IsAVOnly()) {
    FormatListShown = true;
    return;
  }
  if (Source == csFM) {
    FormatListShown = false;
    AudioOption = kAudioOnly;
    AudioOptionEnabled = false;
  } else {
    FormatListShown = true;
    AudioOptionEnabled = true;
    // Leaving FM turns an audio-only choice back into option 0.
    if (AudioOption == kAudioOnly) AudioOption = 0;
    AudioOptionAllowsVideo = true;
  }
  VideoControlsEnabled = AnalogueVideo();
  // The channel can be edited for sources up to 2, FM, ATSC, DVB-T and DVB-S.
  ChannelEnabled = Source <= 2 || Source == csFM || Source == csATSC || Source == csDVBT || Source == csDVBS;
  ChannelMax = ChannelMaximum(Source);
  Channel = std::clamp(Channel, 1, ChannelMax);
  // FM keeps the format settings it had.
  if (Source != csFM) ApplyFormatSettings();
}

void TItemEditorModel::SetFormatPosition(int32_t position) {
  FormatPosition = std::clamp(position, 0, static_cast<int32_t>(Formats.size()) - 1);
  ApplyFormatSettings();
}

void TItemEditorModel::ApplyFormatSettings() {
  // Non-analogue sources keep their current format settings.
  if (!AnalogueVideo()) return;
  const TFormatRow& row = ShortList ? ShortRows()[std::clamp(FormatPosition, 0, 4)]
                                    : FullRows()[std::clamp(FormatPosition, 0, 14)];
  Sizes = row.Sizes;
  // The format's default size position, or -1 if that size is missing from its list.
  SizePosition = static_cast<int32_t>(Sizes.indexOf(QString::fromLatin1(row.Selected)));
  SizeEnabled = row.SizeOn;
  BitRateMin = row.BitRateMin;
  BitRateMax = row.BitRateMax;
  // Switching format replaces bit rate, quality and frame rate with the row's defaults, so any
  // values the user typed are lost.
  BitRate = row.BitRate;
  BitRateEnabled = row.BitRateOn;
  Quality = row.Quality;
  QualityEnabled = row.QualityOn;
  FrameRatePosition = row.FrameRate;
  FrameRateEnabled = row.FrameRateOn;
}

void TItemEditorModel::SetAudioOption(int32_t option) {
  AudioOption = std::clamp(option, 0, 2);
  // Audio-only hides the format list; switching back applies the current format's defaults again.
  if (AudioOption == kAudioOnly) {
    FormatListShown = false;
  } else {
    FormatListShown = true;
    ApplyFormatSettings();
  }
  // Only analogue sources track whether video is allowed.
  if (AnalogueVideo()) AudioOptionAllowsVideo = AudioOption != kAudioOnly;
}

void TItemEditorModel::SetRulePosition(int32_t position, const std::function<int32_t(int32_t)>& ruleDialog) {
  RulePosition = std::clamp(position, 0, kCustomizedRule);
  // The dialog receives the current custom mask and returns the new one. Without a dialog, the
  // mask stays as it was.
  if (RulePosition == kCustomizedRule && ruleDialog) CustomMask = ruleDialog(CustomMask);
  DateEnabled = RulePosition == 0;
}

void TItemEditorModel::SetYearMonth(int32_t year, int32_t month) {
  Year = std::clamp(year, YearMin, YearMax);
  Month = std::clamp(month, 1, 12);
  DayMax = DaysOfMonth(Year, Month);
  // The day is lowered to fit the new month, for example 31 to 30, or to 28 or 29 in February.
  Day = std::clamp(Day, 1, DayMax);
}

void TItemEditorModel::SetDate(int32_t year, int32_t month, int32_t day) {
  SetYearMonth(year, month);
  // Clamped against the DayMax that SetYearMonth just computed.
  Day = std::clamp(day, 1, DayMax);
}

QString TItemEditorModel::DurationText() const {
  QString duration = GetLangCaption("Duration");
  if (duration.isEmpty()) duration = QStringLiteral("Duration");
  QString total = GetLangCaption("TotalLength");
  if (total.isEmpty()) total = QStringLiteral("Total length is");
  // Produces, for example, "Duration (Total length is 600 sec.)" when no captions are loaded.
  return duration + QStringLiteral(" (") + total + QLatin1Char(' ') + QString::number(DurationSeconds()) +
         QStringLiteral(" sec.)");
}

TItemEditorModel::TCheck TItemEditorModel::Accept(double now, const std::string& outputFolder,
                                                  TScheduleRecord& result) const {
  const double start = EncodeDateTime(Year, Month, Day, Hour, Minute, Second);
  const bool emptyCustomMask = RulePosition == kCustomizedRule && CustomMask == 0;
  // A customized rule with no days is reported as StartTooEarly as well. A past start only matters
  // for the once-only rule.
  if (emptyCustomMask || (start < now && RulePosition == 0)) return TCheck::StartTooEarly;
  const int32_t duration = DurationSeconds();
  if (duration == 0) return TCheck::NoDuration;
  // 1 to 15 s is refused, so an item needs at least 16 s.
  if (duration <= 15) return TCheck::TooShort;

  TScheduleRecord r;
  r.StartTime = start;
  // Date-times count in days, so 600 s adds 600/86400 of a day.
  r.EndTime = start + duration / 86400.0;
  r.Duration = duration;
  // GetSourceCode takes a position counted from 1, hence the +1.
  r.CaptureSource = Sources.GetSourceCode(SourcePosition + 1);
  r.DeviceIndex = CurrentDeviceIndex;
  r.Channel = Sources.IsAVOnly() ? 1 : Channel;
  // With the format list hidden (audio-only or FM), the code is the audio format position: 0 for
  // Wave, 1 for WMA.
  r.CaptureFormat = FormatListShown ? FormatPositionToCode(FormatPosition, ShortList) : AudioFormatPosition;
  int32_t width = 640, height = 480;
  // A size that cannot be parsed falls back to 640x480. An out-of-range position skips parsing and
  // keeps 640x480 as well.
  if (SizePosition >= 0 && SizePosition < Sizes.size() && !ParseSizeText(Sizes[SizePosition], width, height)) {
    width = 640;
    height = 480;
  }
  r.Width = width;
  r.Height = height;
  r.BitRate = BitRate;
  r.FrameRateIndex = FrameRatePosition + 1;
  r.Quality = Quality;
  r.WeekdayMask = RuleIndexToMask(RulePosition, CustomMask);
  r.Naming = DateTimeNaming ? 1 : 0;
  r.AudioOption = AudioOption;
  std::string name;
  if (DateTimeNaming) {
    char text[64];
    // Builds the name from the source prefix, then an underscore, the date as eight digits,
    // another underscore and the time as six digits.
    std::snprintf(text, sizeof text, "%s_%4d%2.2d%2.2d_%2.2d%2.2d%2.2d",
                  TScheduleTypeInfo::GetSourceFilePrefix(r.CaptureSource).c_str(), Year, Month, Day, Hour, Minute,
                  Second);
    name = text;
  } else {
    name = FileName.toLocal8Bit().toStdString();
  }
  // Joined without a separator, so outputFolder must already end with one.
  r.SetPath(outputFolder + name);
  result = r;
  return TCheck::Accepted;
}

void TItemEditorModel::Confirmed(const TScheduleRecord& item) {
  // The next new item starts from this record instead of the built-in defaults.
  ItemTemplate = item;
  FirstNewItem = false;
}
