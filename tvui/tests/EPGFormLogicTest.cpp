// The guide window's logic: events to local guide lines at each GMT offset, the sorted and
// de-duplicated lines, the weekday rows, the tick thinning, the day tabs and the hand-off of
// an event to the recording agent through "IEPG.rec".
#include "EPGFormLogic.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "IsolatedEnvironment.h"
#include "ScheduleRecord.h"

namespace {

// Builds a zeroed event and copies each text with strncpy bounded by its field. A text as long as
// its field is left with no terminating zero, and a shorter one is padded with zeros.
TEPGEventRecord Event(uint16_t service, const char* date, const char* start, const char* duration, const char* name,
                      const char* text) {
  TEPGEventRecord event{};
  event.ServiceId = service;
  std::strncpy(event.EventDate, date, sizeof event.EventDate);
  std::strncpy(event.StartTime, start, sizeof event.StartTime);
  std::strncpy(event.Duration, duration, sizeof event.Duration);
  std::strncpy(event.EventName, name, sizeof event.EventName);
  std::strncpy(event.EventText, text, sizeof event.EventText);
  return event;
}

// A logic for one test: a fixed "today", service 7 current at all-list position 4, and the
// data folder, agent posts and errors recorded.
struct TGuideFixture {
  // The logic is declared last, so the fields its hooks read are already constructed when it is
  // built. The default today is Friday 15 March 2024.
  explicit TGuideFixture(QDate today = QDate(2024, 3, 15)) : logic(Hooks(today)) {}

  TEPGFormLogic::THooks Hooks(QDate today) {
    TEPGFormLogic::THooks hooks;
    // Read at each call, so a test can change serviceId after the fixture is built.
    hooks.CurrentServiceId = [this] { return serviceId; };
    // The all-list position becomes the Channel of a handed-off job, 4 in the hand-off test.
    hooks.CurrentAllPosition = [] { return 4; };
    hooks.Today = [today] { return today; };
    // Also read at each call: the hand-off tests set folder only after the fixture exists.
    hooks.DataFolder = [this] { return folder; };
    // Each post is recorded and reported as delivered; a successful Add leaves exactly one, (8,
    // 0).
    hooks.PostToAgent = [this](int32_t w, int32_t l) {
      posts.emplace_back(w, l);
      return true;
    };
    // Errors are collected rather than shown, so a failed write can be checked by its text.
    hooks.ShowError = [this](std::string_view text) { errors.emplace_back(text); };
    return hooks;
  }

  // Events go through the free callback, the same entry point the parser thread below uses, not
  // through a member of logic.
  void Feed(const TEPGEventRecord& event) { EPGFormEventCallback(event); }
  // selected is the row chosen before the refresh, -1 for none. The selection the refresh works
  // out is kept in lastSelection.
  std::vector<TGuideRow> Rows(int32_t selected = -1) {
    int32_t selection = 0;
    auto rows = logic.RefreshEventList(selected, selection);
    lastSelection = selection;
    return rows;
  }

  int32_t serviceId = 7;
  std::string folder;
  std::vector<std::pair<int32_t, int32_t>> posts;
  std::vector<std::string> errors;
  // -2 is a value no refresh returns, since an empty list gives -1.
  int32_t lastSelection = -2;
  TEPGFormLogic logic;
};

// The shift is 12 minus the index, in hours. 11 adds one, 13 takes one off, and 9 adds three,
// carrying 22:30 on the 15th to 01:30 on the 16th. -1 adds 13 and 24 takes 12 off. The line is the
// local date and time, the duration as given, then "@", the name, "#" and the text.
TEST(GuideConversion, EventToLocalLineAtEachOffset) {
  const auto event = Event(7, "03/15/24", "22:30:00", "01:00:00", "T", "D");
  struct TCase {
    int32_t index;
    const char* line;
  } cases[] = {
      {11, "2024.03.15_23.30.00(01:00:00)@T#D"},  // UTC+1
      {13, "2024.03.15_21.30.00(01:00:00)@T#D"},  // UTC-1
      {9, "2024.03.16_01.30.00(01:00:00)@T#D"},   // UTC+3 crosses midnight
      {12, "2024.03.15_22.30.00(01:00:00)@T#D"},
      {-1, "2024.03.16_11.30.00(01:00:00)@T#D"},  // no selection adds 13 hours
      {24, "2024.03.15_10.30.00(01:00:00)@T#D"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertEPGEvent(event, c.index, QDate(2024, 1, 1)), c.line) << c.index;
}

// Whole hours east give 12 minus the hours, and 19800 seconds (5.5 hours) gives 7, the index of 5
// hours. More than 12 hours either way gives -1, the index ConvertEPGEvent shifts by 13 hours.
TEST(GuideConversion, OffsetIndexOfZone) {
  struct TCase {
    int32_t secondsEast;
    int32_t index;
  } cases[] = {{3600, 11}, {19800, 7}, {-18000, 17}, {0, 12}, {46800, -1}, {-46800, -1}, {43200, 0}, {-43200, 24}};
  for (const auto& c : cases) EXPECT_EQ(GuideOffsetIndex(c.secondsEast), c.index) << c.secondsEast;
}

TEST(GuideConversion, DatesAndTimes) {
  const QDate today(2026, 12, 14);
  // Dates read as month/day/two-digit year. A month of 13, 30 February or a non-digit falls back
  // to the today passed in, while 29 February 2024 is a real leap day.
  EXPECT_EQ(ParseEPGDate("13/45/24", today), today);
  EXPECT_EQ(ParseEPGDate("02/30/24", today), today);
  EXPECT_EQ(ParseEPGDate("ab/01/24", today), today);
  EXPECT_EQ(ParseEPGDate("02/29/24", today), QDate(2024, 2, 29));
  // Times are hh:mm:ss, turned into seconds of the day, and " 5:00:00" reads as 5 hours. Any hour
  // of 24 or more, a non-digit or a missing seconds part gives no value.
  EXPECT_EQ(ParseEPGTime(" 5:00:00"), 5 * 3600);
  EXPECT_EQ(ParseEPGTime("23:59:59"), 86399);
  EXPECT_FALSE(ParseEPGTime("24:00:00"));
  EXPECT_FALSE(ParseEPGTime("1x:00:00"));
  EXPECT_FALSE(ParseEPGTime("12:00"));
  // An event whose start or duration cannot be read gives no line; a bad date means today.
  EXPECT_EQ(ConvertEPGEvent(Event(7, "??", "10:00:00", "00:30:00", "N", ""), 12, today),
            "2026.12.14_10.00.00(00:30:00)@N#");
  EXPECT_EQ(ConvertEPGEvent(Event(7, "03/15/24", "xx", "00:30:00", "N", ""), 12, today), "");
  // A 25-hour duration is refused like a start of 24:00:00, so the event gives no line.
  EXPECT_EQ(ConvertEPGEvent(Event(7, "03/15/24", "10:00:00", "25:00:00", "N", ""), 12, today), "");
}

TEST(GuideConversion, TextsAreTakenWithinTheirFields) {
  TEPGEventRecord event = Event(7, "03/15/24", "10:00:00", "00:30:00", "", "");
  std::memset(event.EventName, 'N', sizeof event.EventName);  // no terminating zero
  std::memset(event.EventText, 'X', sizeof event.EventText);
  const std::string line = ConvertEPGEvent(event, 12, QDate(2024, 1, 1));
  // The name field is 255 bytes and the text field 256. Each is taken whole and never read past
  // its end, with no terminating zero needed.
  EXPECT_EQ(line, "2024.03.15_10.00.00(00:30:00)@" + std::string(255, 'N') + "#" + std::string(256, 'X'));
}

// The title runs to the first "#", and the description is everything after it, later "#" included;
// with no "#" the description is empty. A bad digit in the time, month 13 or a line cut short
// fails the parse.
TEST(GuideLines, ParseTitleAndDescription) {
  struct TCase {
    const char* line;
    bool ok;
    const char* title;
    const char* description;
    int32_t duration;
  } cases[] = {
      {"2024.03.15_23.30.00(01:00:00)@T#D", true, "T", "D", 3600},
      {"2024.03.15_23.30.00(01:02:03)@News #1#Today", true, "News ", "1#Today", 3723},
      {"2024.03.15_23.30.00(00:00:10)@Title only", true, "Title only", "", 10},
      {"2024.03.15_23.3x.00(01:00:00)@T#D", false, "", "", 0},
      {"2024.13.15_23.30.00(01:00:00)@T#D", false, "", "", 0},
      {"2024.03.15_23.30", false, "", "", 0},
  };
  for (const auto& c : cases) {
    TIEPGDataRecord parsed;
    ASSERT_EQ(ParseEPGLine(c.line, parsed), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(parsed.Title, c.title);
    EXPECT_EQ(parsed.Description, c.description);
    EXPECT_EQ(parsed.DurationSeconds, c.duration);
    // Start and end are in days, so their difference times 86400 gives seconds. For example,
    // 01:02:03 is 3723 seconds, about 0.0431 days.
    EXPECT_NEAR((parsed.EndTime - parsed.StartTime) * 86400, c.duration, 1e-3);
  }
}

TEST(GuideLines, SortedByStartAndKeyedByStartAndDuration) {
  TGuideFixture f;
  for (const char* line : {"2024.03.15_12.00.00(01:00:00)@B#", "2024.03.15_10.00.00(01:00:00)@A#",
                           "2024.03.15_12.00.00(01:00:00)@Other title#",  // same 29 characters: dropped
                           "2024.03.15_12.00.00(00:30:00)@B short#",      // same start, other duration: kept, before
                           "2024.03.16_00.10.00(01:00:00)@C#", "broken line"})
    f.logic.InsertEPGLine(line);
  // The first 29 characters (date, time and "(duration)") form the key. A later line with the same
  // key is dropped whatever its title, and a line that does not parse is refused. Order follows
  // the text, so at 12:00 the half-hour entry comes first because "(00" sorts before "(01".
  EXPECT_EQ(f.logic.Lines, (std::vector<std::string>{"2024.03.15_10.00.00(01:00:00)@A#",
                                                     "2024.03.15_12.00.00(00:30:00)@B short#",
                                                     "2024.03.15_12.00.00(01:00:00)@B#",
                                                     "2024.03.16_00.10.00(01:00:00)@C#"}));
}

TEST(GuideTimer, TicksThatConvert) {
  std::vector<int32_t> converting;
  for (int32_t tick = 1; tick <= 130; ++tick)
    if (GuideTickConverts(tick)) converting.push_back(tick);
  // Ticks 1 to 15 all convert, then every fifth tick up to 100, then every tenth. Ticks 16 to 19
  // and 101 to 109 leave the queue alone.
  EXPECT_EQ(converting, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 25, 30, 35, 40, 45,
                                              50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 110, 120, 130}));
}

// Events before Open and events of another service are not queued. The first tick converts the one
// queued event and reports true.
TEST(GuideTimer, QueueOnlyTheCurrentServiceWhileAccepting) {
  TGuideFixture f;
  f.Feed(Event(7, "03/15/24", "10:00:00", "01:00:00", "Before open", ""));
  f.logic.Open();
  f.Feed(Event(7, "03/15/24", "10:00:00", "01:00:00", "Mine", ""));
  f.Feed(Event(8, "03/15/24", "11:00:00", "01:00:00", "Other service", ""));
  EXPECT_EQ(f.logic.PendingCount(), 1u);
  EXPECT_TRUE(f.logic.TimerTick());
  EXPECT_EQ(f.logic.PendingCount(), 0u);
  EXPECT_EQ(f.logic.Lines, (std::vector<std::string>{"2024.03.15_10.00.00(01:00:00)@Mine#"}));
  EXPECT_TRUE(f.logic.Accepting);

  // Ticks 16 to 19 leave the queue; tick 20 converts it.
  for (int32_t i = 0; i < 14; ++i) f.logic.TimerTick();
  f.Feed(Event(7, "03/15/24", "12:00:00", "01:00:00", "Later", ""));
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(f.logic.TimerTick());
  EXPECT_EQ(f.logic.PendingCount(), 1u);
  EXPECT_TRUE(f.logic.TimerTick());
  EXPECT_EQ(f.logic.Lines.size(), 2u);

  // A new offset empties lines and queue and starts the tick count again.
  f.Feed(Event(7, "03/15/24", "13:00:00", "01:00:00", "Queued", ""));
  // After SetOffsetIndex nothing converted or queued under the old offset remains, and TickCount
  // restarts at 0.
  f.logic.SetOffsetIndex(11);
  EXPECT_TRUE(f.logic.Lines.empty());
  EXPECT_EQ(f.logic.PendingCount(), 0u);
  EXPECT_EQ(f.logic.TickCount, 0);

  // After Close the callback queues nothing, even for the current service.
  f.logic.Close();
  f.Feed(Event(7, "03/15/24", "10:00:00", "01:00:00", "After close", ""));
  EXPECT_EQ(f.logic.PendingCount(), 0u);
}

TEST(GuideTimer, ParserThreadFeedsWhileTheTimerConverts) {
  TGuideFixture f;
  f.logic.Open();
  const auto feedTheDayAndMore = [&f] {
    for (int i = 0; i < 2000; ++i) {
      char start[9];
      // Minute i starts at hour i/60 mod 24 and minute i mod 60. So i from 1440 to 1999 repeat the
      // starts, and with the same duration the keys, of i from 0 to 559.
      std::snprintf(start, sizeof start, "%.2d:%.2d:00", i / 60 % 24, i % 60);
      f.Feed(Event(7, "03/15/24", start, "00:01:00", "E", ""));
    }
  };
  std::thread parser(feedTheDayAndMore);
  // Fifty ticks run while the parser thread feeds, so queueing and converting overlap.
  for (int i = 0; i < 50; ++i) f.logic.TimerTick();
  parser.join();
  // What came while a tick ran was dropped, as the broadcast repeats it; the next round,
  // with no tick running, fills the day.
  feedTheDayAndMore();
  // ConvertPendingEvents empties the queue at once, without the tick count deciding.
  f.logic.ConvertPendingEvents();
  EXPECT_EQ(f.logic.Lines.size(), 1440u);  // one per minute of the day, repeats dropped
  EXPECT_TRUE(std::is_sorted(f.logic.Lines.begin(), f.logic.Lines.end()));
  f.logic.Close();
}

TEST(GuideList, RowsOfTheShownWeekdayFirstRunOnly) {
  TGuideFixture f;  // today Friday 15 March 2024
  for (const char* line : {"2024.03.15_10.00.00(01:00:00)@Fri A#a", "2024.03.15_23.30.00(01:00:00)@Fri B#b",
                           "2024.03.16_00.30.00(00:30:00)@Sat#", "2024.03.22_09.00.00(01:00:00)@Fri next week#"})
    f.logic.InsertEPGLine(line);
  // Only the first run of lines on the shown weekday is listed. The Friday a week later, which
  // comes after a Saturday line, stays out.
  auto rows = f.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Time, "10:00:00 - 11:00:00");
  // The end is the start plus the duration as a time of day, so 23:30 plus an hour shows 00:30:00.
  EXPECT_EQ(rows[1].Time, "23:30:00 - 00:30:00");
  EXPECT_EQ(rows[1].Title, "Fri B");
  EXPECT_EQ(rows[1].Description, "b");
  // FirstDayLine is the index in Lines of the first listed row: 2 for Saturday below, and -1 when
  // the day has no row.
  EXPECT_EQ(f.logic.FirstDayLine, 0);
  EXPECT_EQ(f.lastSelection, 1) << "no row selected: the last row";
  f.Rows(0);
  EXPECT_EQ(f.lastSelection, 0) << "the same row number again";

  f.logic.SelectTab(1);
  // Weekdays run from Sunday as 1 to Saturday as 7, and tab 1 is the day after today's Friday.
  EXPECT_EQ(f.logic.ShownWeekday, 7);
  rows = f.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Title, "Sat");
  EXPECT_EQ(f.logic.FirstDayLine, 2);

  f.logic.SelectTab(3);  // Monday: nothing
  EXPECT_TRUE(f.Rows().empty());
  EXPECT_EQ(f.logic.FirstDayLine, -1);
  EXPECT_EQ(f.lastSelection, -1);
}

// In each case tab 0 is today, and tab t shows weekday (today - 1 + t) mod 7 + 1. With today 6,
// tab 1 is Saturday and tab 2 Sunday. Sunday's tab gets 0x0000FF, Saturday's 0x008000 and the
// others 0.
TEST(GuideTabs, WeekdaysAndColours) {
  struct TCase {
    int32_t today;
    int32_t sundayTab;
    int32_t saturdayTab;
  } cases[] = {{1, 0, 6}, {7, 1, 0}, {6, 2, 1}, {2, 6, 5}};
  for (const auto& c : cases) {
    for (int32_t tab = 0; tab < 7; ++tab) {
      const int32_t expected = tab == c.sundayTab ? 0x0000FF : tab == c.saturdayTab ? 0x008000 : 0;
      EXPECT_EQ(GuideTabColor(tab, c.today), expected) << c.today << " tab " << tab;
      // TabOfWeekday undoes WeekdayOfTab for every tab of each case.
      EXPECT_EQ(TabOfWeekday(WeekdayOfTab(tab, c.today), c.today), tab);
    }
    EXPECT_EQ(WeekdayOfTab(c.sundayTab, c.today), 1);
    EXPECT_EQ(WeekdayOfTab(c.saturdayTab, c.today), 7);
  }
  EXPECT_EQ(GuideWeekday(QDate(2024, 3, 17)), 1);  // a Sunday
  EXPECT_EQ(GuideWeekday(QDate(2024, 3, 16)), 7);
}

TEST(GuideHandOff, AddWritesTheJobFileThenPosts) {
  testsupport::TIsolatedEnvironment env;
  TGuideFixture f;
  f.folder = env.Root() + "/";
  const std::string file = f.folder + kGuideJobFileName;

  // Nothing selected, or an empty list: nothing written or posted.
  EXPECT_FALSE(f.logic.AddToSchedule(0));
  f.logic.InsertEPGLine("2024.03.15_23.30.00(01:00:00)@Film#");
  f.Rows();
  // Only rows of the last refresh count, and -1 and 5 lie outside its one row.
  EXPECT_FALSE(f.logic.AddToSchedule(-1));
  EXPECT_FALSE(f.logic.AddToSchedule(5));
  EXPECT_TRUE(f.posts.empty());
  EXPECT_FALSE(std::ifstream(file).good());

  ASSERT_TRUE(f.logic.AddToSchedule(0));
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // The job file is 336 bytes long and is read back as one schedule record.
  EXPECT_EQ(in.tellg(), 336);
  TScheduleRecord record;
  ASSERT_TRUE(ReadScheduleRecord(file, record));
  TScheduleRecord expected;
  // Times are days since 30 December 1899 plus the fraction of the day. 23:30 is 23.5/24, about
  // 0.979 of a day, and the hour adds 1/24.
  expected.StartTime = (QDate(1899, 12, 30).daysTo(QDate(2024, 3, 15))) + (23.5 / 24);
  expected.EndTime = expected.StartTime + 1.0 / 24;
  expected.Duration = 3600;
  // Channel is the all-list position from the hook, 4 in this fixture. Duration is the line's
  // 01:00:00 in seconds.
  expected.Channel = 4;
  EXPECT_NEAR(record.StartTime, expected.StartTime, 1e-9);
  EXPECT_NEAR(record.EndTime, expected.EndTime, 1e-9);
  // The times are checked within 1e-9 and then copied in, so the record comparison tests only the
  // other fields.
  record.StartTime = expected.StartTime;
  record.EndTime = expected.EndTime;
  EXPECT_EQ(record, expected) << "capture source, rule and path stay zero";
  // A single post with 8 and 0 follows the written file.
  EXPECT_EQ(f.posts, (std::vector<std::pair<int32_t, int32_t>>{{8, 0}}));
  EXPECT_TRUE(f.errors.empty());
}

// Lines that arrive after a refresh move the day's lines; "Add" takes the row's line as
// the list shows it, until the next refresh lists the new order.
TEST(GuideHandOff, AddTakesTheRowAsListedWhenLinesArrivedSince) {
  testsupport::TIsolatedEnvironment env;
  TGuideFixture f;
  f.folder = env.Root() + "/";
  f.logic.InsertEPGLine("2024.03.15_10.00.00(01:00:00)@Ten#");
  f.logic.InsertEPGLine("2024.03.15_12.00.00(01:00:00)@Noon#");
  ASSERT_EQ(f.Rows().size(), 2u);
  // Both new lines sort before the listed ones, so the 10:00 line is now Lines[2] while the list
  // still shows it as row 0.
  f.logic.InsertEPGLine("2024.03.14_23.00.00(01:00:00)@Yesterday#");
  f.logic.InsertEPGLine("2024.03.15_08.00.00(01:00:00)@Eight#");
  const double day = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 15));
  struct TCase {
    int32_t Row;
    double Start;
  } cases[] = {{0, day + 10.0 / 24}, {1, day + 12.0 / 24}};
  for (const TCase& c : cases) {
    ASSERT_TRUE(f.logic.AddToSchedule(c.Row)) << c.Row;
    TScheduleRecord record;
    ASSERT_TRUE(ReadScheduleRecord(f.folder + kGuideJobFileName, record));
    EXPECT_NEAR(record.StartTime, c.Start, 1e-9) << c.Row;
  }
  // After the refresh the rows are the new order; a new offset empties them.
  ASSERT_EQ(f.Rows().size(), 3u);
  ASSERT_TRUE(f.logic.AddToSchedule(0));
  TScheduleRecord record;
  ASSERT_TRUE(ReadScheduleRecord(f.folder + kGuideJobFileName, record));
  EXPECT_NEAR(record.StartTime, day + 8.0 / 24, 1e-9);
  // After SetOffsetIndex the rows are gone, so row 0 gives nothing.
  f.logic.SetOffsetIndex(12);
  EXPECT_FALSE(f.logic.AddToSchedule(0));
}

TEST(GuideHandOff, FailedWriteShowsTheErrorAndPostsNothing) {
  testsupport::TIsolatedEnvironment env;
  TGuideFixture f;
  // Nothing creates these folders, so the job file cannot be written.
  f.folder = env.Root() + "/missing/folder/";
  f.logic.InsertEPGLine("2024.03.15_23.30.00(01:00:00)@Film#");
  f.Rows();
  EXPECT_FALSE(f.logic.AddToSchedule(0));
  EXPECT_TRUE(f.posts.empty());
  // The failure is shown once with kGuideJobWriteError, and no post follows it.
  EXPECT_EQ(f.errors, (std::vector<std::string>{kGuideJobWriteError}));
}

}  // namespace

#include "WebBrowserWithUI.h"

namespace {

// In the four cases that set values, a false first setting adds 0x08, a true second adds 0x80 and
// a false fourth adds 0x04. A true second setting also turns the browser's own context menu off,
// and the third setting changes neither result.
TEST(GuideBrowserSettings, HostFlags) {
  struct TCase {
    TEnhancedWebBrowserUI settings;
    uint32_t flags;
    bool ownMenu;
  } cases[] = {
      {{}, 0, true},
      {{false, false, true, true}, 0x08, true},
      {{true, true, false, true}, 0x80, false},
      {{true, false, true, false}, 0x04, true},
      {{false, true, false, false}, 0x8C, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocHostFlags(c.settings), c.flags);
    EXPECT_EQ(BrowserShowsContextMenu(c.settings), c.ownMenu);
  }
}

}  // namespace
