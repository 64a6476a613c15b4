// The recording item editor's rules, without the dialog.
#include "AgentTestSupport.h"
#include "ItemEditorModel.h"
#include "ScheduleTypeInfo.h"

#include <array>

namespace {

// SetUp builds the source list from the data folder and resets the global ItemTemplate,
// FirstNewItem and GuideImportActive, so every test starts as a first new item with no guide
// import active.
class ItemEditorModelTest : public TAgentTest {
 protected:
  void SetUp() override {
    TAgentTest::SetUp();
    sources = std::make_unique<TScheduleTypeInfo>(dataFolder);
    sources->BuildSourceList();
    ItemTemplate = DefaultItemTemplate();
    FirstNewItem = true;
    GuideImportActive = false;
  }
  // New opens insert mode with an empty record at the clock's time, Open edits a given record, and
  // shortList selects the shorter format list.
  TItemEditorModel New(bool shortList = false) {
    return TItemEditorModel(TItemEditorModel::mInsert, {}, *sources, clock.Now(), shortList);
  }
  TItemEditorModel Open(const TScheduleRecord& r, bool shortList = false) {
    return TItemEditorModel(TItemEditorModel::mEdit, r, *sources, clock.Now(), shortList);
  }
  int32_t PositionOf(int32_t source) const { return sources->IndexOfSource(source); }
  // Expects the OK checks to pass and returns the record they built.
  TScheduleRecord Accepted(const TItemEditorModel& m) {
    TScheduleRecord r;
    EXPECT_EQ(m.Accept(clock.Now(), "/out/", r), TItemEditorModel::TCheck::Accepted);
    return r;
  }

  std::unique_ptr<TScheduleTypeInfo> sources;
};

// The hour, 12, comes from the fixture clock; the duration defaults to 600 s.
TEST_F(ItemEditorModelTest, FirstNewItemShowsTheDefaults) {
  const TItemEditorModel m = New();
  EXPECT_EQ(m.SourcePosition, 0);
  EXPECT_EQ(m.Source, sources->Entries[0].Source);
  EXPECT_EQ(m.Formats[m.FormatPosition], "MPEG 2");
  ASSERT_GE(m.SizePosition, 0);
  EXPECT_EQ(m.Sizes[m.SizePosition], "640x480");
  EXPECT_EQ(m.BitRate, 4000);
  EXPECT_EQ(m.Quality, 3);  // "Normal"
  EXPECT_EQ(m.FrameRatePosition, 4);  // "30"
  EXPECT_EQ(m.DurationSeconds(), 600);
  EXPECT_EQ(m.RulePosition, 0);
  EXPECT_TRUE(m.DateTimeNaming);
  EXPECT_TRUE(m.DateEnabled);
  EXPECT_EQ(m.Hour, 12);
}

// Confirmed makes the accepted item the template for the next new item. Its source and channel
// carry over, but the time comes from the clock: 12:00:00 plus 125 s is 12:02:05, raised to
// 12:02:10.
TEST_F(ItemEditorModelTest, SecondNewItemStartsFromTheFirstConfirmedAtTheCurrentTime) {
  TItemEditorModel first = New();
  first.SetSourcePosition(PositionOf(csDVBS));
  first.Channel = 321;
  first.Hour = 20;
  TItemEditorModel::Confirmed(Accepted(first));
  clock.AdvanceSeconds(125);
  const TItemEditorModel second = New();
  EXPECT_EQ(second.Source, csDVBS);
  EXPECT_EQ(second.Channel, 321);
  EXPECT_EQ(second.Hour, 12);
  EXPECT_EQ(second.Minute, 2);
  EXPECT_EQ(second.Second, 10);  // raised to the next multiple of 10
}

// The start is the next multiple of ten seconds strictly after now. Exactly 12:00:10 and
// 12:00:10.5 both give 12:00:20, 12:00:03 gives 12:00:10, and 12:00:59.6 gives 12:01:00. On 31
// December, 23:59:55 rolls over into the new year. Each such start passes Accept at once.
TEST_F(ItemEditorModelTest, NewItemStartsOnTheNextTenSecondsAheadAndIsAcceptedAtOnce) {
  struct TCase {
    double Now;
    int32_t Year, Month, Day, Hour, Minute, Second;
  };
  const double ms = 1 / 86400000.0;
  const TCase cases[] = {
      {EncodeDateTime(2025, 3, 5, 12, 0, 10) + 500 * ms, 2025, 3, 5, 12, 0, 20},  // on a step, half a second in
      {EncodeDateTime(2025, 3, 5, 12, 0, 10), 2025, 3, 5, 12, 0, 20},
      {EncodeDateTime(2025, 3, 5, 12, 0, 3), 2025, 3, 5, 12, 0, 10},
      {EncodeDateTime(2025, 3, 5, 12, 0, 59) + 600 * ms, 2025, 3, 5, 12, 1, 0},
      {EncodeDateTime(2025, 12, 31, 23, 59, 55), 2026, 1, 1, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DateTimeToQt(c.Now).toString(Qt::ISODateWithMs).toStdString());
    clock.Set(c.Now);
    const TItemEditorModel m = New();
    EXPECT_EQ((std::array{m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second}),
              (std::array{c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second}));
    TScheduleRecord r;
    EXPECT_EQ(m.Accept(clock.Now(), "/out/", r), TItemEditorModel::TCheck::Accepted);
  }
}

// Positions up to 9 store their own number as the code; after that the codes differ. In the full
// list 10→11, 11→13, 12→15, 13→14 and 14→16; in the short list 2→11 and 4→15. Reopening a record
// maps the code back to the same position.
TEST_F(ItemEditorModelTest, FormatPositionsStoreTheirCodesAndReopenOnThem) {
  struct TCase {
    bool ShortList;
    int32_t Position;
    int32_t Code;
  };
  const TCase cases[] = {{false, 0, 0},  {false, 9, 9},  {false, 10, 11}, {false, 11, 13}, {false, 12, 15},
                         {false, 13, 14}, {false, 14, 16}, {true, 0, 0},    {true, 2, 11},   {true, 4, 15}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ShortList << " " << c.Position);
    TItemEditorModel m = New(c.ShortList);
    m.SetFormatPosition(c.Position);
    const TScheduleRecord r = Accepted(m);
    EXPECT_EQ(r.CaptureFormat, c.Code);
    EXPECT_EQ(Open(r, c.ShortList).FormatPosition, c.Position);
  }
}

// Position 11 fixes the size at 320x240 and the bit rate at 768 (minimum 128), with both controls
// disabled. Position 7 selects 720x576 at frame-rate position 2, but the record stores frame-rate
// index 3.
TEST_F(ItemEditorModelTest, FormatSettingsSetSizesAndLimits) {
  TItemEditorModel m = New();
  m.SetFormatPosition(11);  // MPEG4(PSP)
  EXPECT_EQ(m.Sizes, QStringList{"320x240"});
  EXPECT_FALSE(m.SizeEnabled);
  EXPECT_EQ(m.BitRateMin, 128);
  EXPECT_EQ(m.BitRate, 768);
  EXPECT_FALSE(m.BitRateEnabled);
  m.SetFormatPosition(7);  // DVD (PAL)
  EXPECT_EQ(m.Sizes[m.SizePosition], "720x576");
  EXPECT_EQ(m.FrameRatePosition, 2);  // 25
  EXPECT_TRUE(m.QualityEnabled);
  const TScheduleRecord r = Accepted(m);
  EXPECT_EQ(r.Width, 720);
  EXPECT_EQ(r.Height, 576);
  EXPECT_EQ(r.FrameRateIndex, 3);
}

// DVB-S turns the video controls off and allows channels up to 20000; composite turns the channel
// off and sets its maximum to 50. FM hides the format list and fixes the audio option at 1. Its
// audio format position 1 is stored as CaptureFormat 1 and reopens at position 1.
TEST_F(ItemEditorModelTest, SourceRules) {
  TItemEditorModel m = New();
  m.SetSourcePosition(PositionOf(csDVBS));
  EXPECT_FALSE(m.VideoControlsEnabled);
  EXPECT_TRUE(m.ChannelEnabled);
  EXPECT_EQ(m.ChannelMax, 20000);
  m.SetSourcePosition(PositionOf(csComposite));
  EXPECT_FALSE(m.ChannelEnabled);
  EXPECT_TRUE(m.VideoControlsEnabled);
  EXPECT_EQ(m.ChannelMax, 50);

  m.SetSourcePosition(PositionOf(csFM));
  EXPECT_FALSE(m.FormatListShown);
  EXPECT_EQ(TItemEditorModel::kAudioFormats, (QStringList{"Wave", "WMA"}));
  EXPECT_EQ(m.AudioOption, 1);
  EXPECT_FALSE(m.AudioOptionEnabled);
  m.AudioFormatPosition = 1;
  const TScheduleRecord fm = Accepted(m);
  EXPECT_EQ(fm.CaptureFormat, 1);
  EXPECT_EQ(fm.AudioOption, 1);
  EXPECT_EQ(Open(fm).AudioFormatPosition, 1);

  // Leaving FM falls back to audio and video.
  m.SetSourcePosition(PositionOf(csTVAntenna));
  EXPECT_EQ(m.AudioOption, 0);
  EXPECT_TRUE(m.FormatListShown);
  // On a TV source, choosing audio option 1 hides the format list too.
  m.SetAudioOption(1);
  EXPECT_FALSE(m.FormatListShown);
  EXPECT_FALSE(m.AudioOptionAllowsVideo);
}

TEST_F(ItemEditorModelTest, OkChecks) {
  struct TCase {
    const char* Name;
    int32_t SecondsFromNow;
    int32_t Rule;
    int32_t CustomMask;
    int32_t Duration;
    TItemEditorModel::TCheck Check;
  };
  using C = TItemEditorModel::TCheck;
  // A once-only start a minute ago is refused, while repeating rules accept a past start. A
  // customised rule with mask 0 is refused as too early. Durations of 0, 10 and 20 s give
  // NoDuration, TooShort and Accepted.
  const TCase cases[] = {
      {"once only a minute ago", -60, 0, 127, 600, C::StartTooEarly},
      {"everyday a minute ago", -60, 1, 127, 600, C::Accepted},
      {"customized a minute ago", -60, 11, 10, 600, C::Accepted},
      {"customized with no day", 600, 11, 0, 600, C::StartTooEarly},
      {"duration 0", 600, 0, 127, 0, C::NoDuration},
      {"duration 10 s", 600, 0, 127, 10, C::TooShort},
      {"duration 20 s", 600, 0, 127, 20, C::Accepted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TItemEditorModel m = New();
    const QDateTime start = DateTimeToQt(clock.Now()).addSecs(c.SecondsFromNow);
    m.SetDate(start.date().year(), start.date().month(), start.date().day());
    m.Hour = start.time().hour();
    m.Minute = start.time().minute();
    m.Second = start.time().second();
    // The callback supplies the mask for the customised rule position.
    m.SetRulePosition(c.Rule, [&](int32_t) { return c.CustomMask; });
    // The duration is split into its fields; for example 600 s becomes 0 h, 10 min and 0 s.
    m.DurationHour = c.Duration / 3600;
    m.DurationMinute = c.Duration % 3600 / 60;
    m.DurationSecond = c.Duration % 60;
    TScheduleRecord r;
    EXPECT_EQ(m.Accept(clock.Now(), "/out/", r), c.Check);
  }
}

TEST_F(ItemEditorModelTest, CustomizedMaskKeptWhenEditing) {
  // Mask 10 matches none of the fixed rules, so the item opens on the customised position 11 and
  // keeps 10.
  TScheduleRecord item = Item(clock.Now() + 0.5, 600, 2 | 8);  // Monday and Wednesday
  const TItemEditorModel m = Open(item);
  EXPECT_EQ(m.RulePosition, 11);
  EXPECT_EQ(m.CustomMask, 10);
  EXPECT_EQ(Accepted(m).WeekdayMask, 10);
}

// With date-time naming the path is the output folder plus "DVBS_" and the start as
// yyyymmdd_hhmmss, and Naming is 1. A user name is used as given.
TEST_F(ItemEditorModelTest, DateTimePathAndUserNamedItems) {
  TItemEditorModel m = New();
  m.SetSourcePosition(PositionOf(csDVBS));
  m.Hour = 20;
  m.Minute = 15;
  m.Second = 0;
  TScheduleRecord r = Accepted(m);
  EXPECT_EQ(r.PathText(), "/out/DVBS_20250305_201500");
  EXPECT_EQ(r.CaptureSource, csDVBS);
  EXPECT_EQ(r.Naming, 1);

  m.DateTimeNaming = false;
  m.FileName = "evening news";
  r = Accepted(m);
  EXPECT_EQ(r.PathText(), "/out/evening news");
  // Reopened, the name is the stored one, and OK rebuilds the path in the output folder.
  const TItemEditorModel again = Open(r);
  EXPECT_FALSE(again.DateTimeNaming);
  EXPECT_EQ(again.FileName, "evening news");
  TScheduleRecord moved;
  ASSERT_EQ(again.Accept(clock.Now(), "/elsewhere/", moved), TItemEditorModel::TCheck::Accepted);
  EXPECT_EQ(moved.PathText(), "/elsewhere/evening news");
}

TEST_F(ItemEditorModelTest, DaysOfMonthAndTheDaySpin) {
  EXPECT_EQ(DaysOfMonth(2028, 2), 29);
  EXPECT_EQ(DaysOfMonth(2027, 2), 28);
  // 2100 is a century year not divisible by 400, so its February has 28 days; months outside 1 to
  // 12 give 0.
  EXPECT_EQ(DaysOfMonth(2100, 2), 28);
  EXPECT_EQ(DaysOfMonth(2027, 4), 30);
  EXPECT_EQ(DaysOfMonth(2027, 12), 31);
  EXPECT_EQ(DaysOfMonth(2027, 0), 0);
  EXPECT_EQ(DaysOfMonth(2027, 13), 0);
  TItemEditorModel m = New();
  m.SetDate(2028, 2, 29);
  EXPECT_EQ(m.Day, 29);
  m.SetDate(2027, 3, 31);
  // Moving from 31 March to April clamps the day, and its maximum, to 30.
  m.SetYearMonth(2027, 4);
  EXPECT_EQ(m.Day, 30);
  EXPECT_EQ(m.DayMax, 30);
}

TEST_F(ItemEditorModelTest, RulePositionsAndMasks) {
  // Positions 0 to 10 give fixed masks: 0, then 127 for every day, then the single bits 1 to 64,
  // then 62 (bits 1 to 5) and 65 (bits 0 and 6). Each mask maps back to its position.
  const int32_t masks[] = {0, 127, 1, 2, 4, 8, 16, 32, 64, 62, 65};
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(RuleIndexToMask(i, 5), masks[i]);
    EXPECT_EQ(RuleMaskToIndex(masks[i]), i);
  }
  // Position 11 returns the custom mask passed in (5), and a mask matching no fixed rule, such as
  // 3, maps to 11.
  EXPECT_EQ(RuleIndexToMask(11, 5), 5);
  EXPECT_EQ(RuleMaskToIndex(3), 11);
}

TEST_F(ItemEditorModelTest, SizeTexts) {
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ParseSizeText("352x288", w, h));
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  // Empty and non-numeric size texts fail to parse.
  EXPECT_FALSE(ParseSizeText("", w, h));
  EXPECT_FALSE(ParseSizeText("abcxdef", w, h));
  EXPECT_EQ(SizeText(720, 576), "720x576");
}

}  // namespace
