#pragma once
// The state and rules of the recording item editor, without widgets: which source, format
// and audio choices are offered and enabled, the per-format sizes and limits, the rule and
// weekday mask, the start and duration, and the checks and record that OK produces. The
// dialog shows this state and forwards the user's changes.
#include "ScheduleRecord.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class TScheduleTypeInfo;

// The record a new item starts from; the last confirmed item once there is one.
extern TScheduleRecord ItemTemplate;
// True until the first new item is confirmed after the agent started.
extern bool FirstNewItem;
// A guide item handed over by the TV program is being added (the editor starts from
// ItemTemplate as it stands).
extern bool GuideImportActive;
// An encoder device of the short format list is present.
extern bool EncoderDeviceFound;

// The template of a freshly started agent.
TScheduleRecord DefaultItemTemplate();

// Weekday mask of a rule position, the custom mask for "Customized" (11).
int32_t RuleIndexToMask(int32_t position, int32_t customMask);
// Position of a mask; any mask without its own rule is "Customized".
int32_t RuleMaskToIndex(int32_t mask);
// Stored format code of a format list position, and back (-1 when the list has no such code).
int32_t FormatPositionToCode(int32_t position, bool shortList);
int32_t FormatCodeToPosition(int32_t code, bool shortList);
// 28 or 29 for February, 30 or 31 for months 1 to 12, 0 otherwise.
int32_t DaysOfMonth(int32_t year, int32_t month);
bool IsIntegerText(const QString& text);
// Width and height of a size text "%3dx%3d"; false when it cannot be read.
bool ParseSizeText(const QString& text, int32_t& width, int32_t& height);
QString SizeText(int32_t width, int32_t height);
// The default start of a new item: the first whole multiple of 10 s after the given time,
// so that it still lies ahead when the dialog opens on such a second.
double NextTenSecondsAfter(double now);

class TItemEditorModel {
 public:
  enum TMode { mEdit = 0, mInsert = 1 };
  enum class TCheck { Accepted, StartTooEarly, NoDuration, TooShort };

  // edited is the item in edit mode; ignored in insert mode. now is the current local
  // date-time.
  TItemEditorModel(TMode mode, const TScheduleRecord& edited, const TScheduleTypeInfo& sources, double now,
                   bool shortList);

  // User changes.
  void SetSourcePosition(int32_t position);
  void SetFormatPosition(int32_t position);
  void SetAudioOption(int32_t option);
  // "Customized" asks ruleDialog for the custom mask (given the current one).
  void SetRulePosition(int32_t position, const std::function<int32_t(int32_t)>& ruleDialog = {});
  void SetYearMonth(int32_t year, int32_t month);
  void SetDate(int32_t year, int32_t month, int32_t day);

  QString DurationText() const;
  int32_t DurationSeconds() const { return DurationHour * 3600 + DurationMinute * 60 + DurationSecond; }
  // The checks of OK; when accepted, result holds the item.
  TCheck Accept(double now, const std::string& outputFolder, TScheduleRecord& result) const;
  // What OK does after an accepted check: the item becomes the template.
  static void Confirmed(const TScheduleRecord& item);

  // What the dialog shows.
  TMode Mode;
  const TScheduleTypeInfo& Sources;
  int32_t SourcePosition = 0;
  int32_t Source = 0;
  int32_t Channel = 1;
  int32_t ChannelMax = 160;
  bool ChannelEnabled = true;
  bool ChannelVisible = true;
  bool ShortList = false;
  QStringList Formats;
  int32_t FormatPosition = 0;
  bool FormatListShown = true;  // else the audio formats ("Wave", "WMA") show in its place
  int32_t AudioFormatPosition = 0;
  bool VideoControlsEnabled = true;  // format, size, quality, bit rate and frame rate
  QStringList Sizes;
  int32_t SizePosition = -1;
  bool SizeEnabled = true;
  int32_t BitRateMin = 300, BitRateMax = 8000, BitRate = 4000;
  bool BitRateEnabled = true;
  int32_t Quality = 3;
  bool QualityEnabled = true;
  int32_t FrameRatePosition = 4;
  bool FrameRateEnabled = true;
  int32_t AudioOption = 0;
  bool AudioOptionEnabled = true;
  // Whether the size, bit rate, quality and frame rate are usable under the audio option.
  bool AudioOptionAllowsVideo = true;
  int32_t RulePosition = 0;
  int32_t CustomMask = 127;
  bool DateTimeNaming = true;
  QString FileName = QStringLiteral("capture");
  int32_t Year = 0, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  int32_t YearMin = 0, YearMax = 0;
  int32_t DayMax = 31;
  bool DateEnabled = true;
  int32_t DurationHour = 0, DurationMinute = 10, DurationSecond = 0;

  static const QStringList kFullFormats;
  static const QStringList kShortFormats;
  static const QStringList kAudioFormats;

 private:
  bool AnalogueVideo() const;
  void ApplySourceRules();
  void ApplyFormatSettings();
};
