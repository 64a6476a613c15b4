/*
 * Drives TScheduledInfo's scheduling through a manual clock and a manual timer. Each Pass moves
 * the clock one second and fires one tick, while the fixture's callbacks count prepare, start and
 * expiry notices, list refreshes, and launches per capture source. The tests cover the due check
 * of one pass: prepare a few seconds ahead, start within two seconds, and expire once-only items
 * whose start has passed. They also cover the job handed over in Relay.rec before launch, failures
 * to write or launch, and re-dating of recurring items at midnight. Further tests refuse or trim
 * overlapping items, compute the time to the next wake-up, and handle starts skipped by a
 * spring-forward clock change.
 */
#include "AgentTestSupport.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include "StreamIO.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

// Day 5, the usual "now" of these tests, is a Wednesday.
double At(int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return EncodeDateTime(2025, 3, day, hour, minute, second);  // 2 March 2025 is a Sunday
}

class SchedulerTest : public TAgentTest {
 protected:
  // Every test starts with an engine built by Make; cases that set the clock or the product
  // configuration call Make again afterwards.
  void SetUp() override {
    TAgentTest::SetUp();
    Make();
  }
  // Rebuilds the engine with a new manual timer. The engine owns the timer, while a raw pointer to
  // it is kept for ticks. OnStartRecording counts true as a start and false as an expiry. The
  // launcher records each capture source and answers with launchWorks.
  void Make() {
    auto manual = std::make_unique<platform::TManualTimer>();
    timer = manual.get();
    engine = std::make_unique<TScheduledInfo>(dataFolder, clock, std::move(manual));
    engine->OnPrepareRecording = [this] { ++prepared; };
    engine->OnStartRecording = [this](bool started) { started ? ++starts : ++expired; };
    engine->OnRefreshAllItem = [this] { ++refreshed; };
    engine->LaunchForCaptureSource = [this](int32_t source) {
      launched.push_back(source);
      return launchWorks;
    };
  }
  // One second later, one timer tick.
  void Pass() {
    // The clock moves before the tick, so the pass that the tick triggers already sees the new
    // second.
    clock.AdvanceSeconds(1);
    timer->Advance(1000);
  }
  TScheduleRecord ItemAt(size_t index) {
    TScheduleRecord item;
    EXPECT_TRUE(engine->GetItem(&item, static_cast<int32_t>(index)));
    return item;
  }
  // Converts a difference between day-fraction date-times into seconds.
  static double Seconds(double days) { return days * 86400.0; }

  platform::TManualTimer* timer = nullptr;
  std::unique_ptr<TScheduledInfo> engine;
  int prepared = 0;
  int starts = 0;
  int expired = 0;
  int refreshed = 0;
  bool launchWorks = true;
  std::vector<int32_t> launched;
};

TEST_F(SchedulerTest, DueCheckOfOnePass) {
  enum Outcome { None, Prepare, Start, Expired };
  struct Case {
    const char* what;
    double now;
    TScheduleRecord item;
    Outcome outcome;
    // The seconds ahead of the start at which the prepare notice comes; 3 unless a case sets
    // another value.
    int32_t alert = 3;
  };
  // With alert 3, a start 3 s ahead prepares, a start from 2 s ahead up to now starts, and a start
  // already passed expires a once-only item. Recurring items are judged on today's date, by
  // weekday and time of day. A daily item dated last week still starts, while an earlier time
  // today does nothing and is not expired. Seen at 23:59:59 on Tuesday, a Wednesday item is not
  // yet due, but a once-only item dated the next day is.
  const std::vector<Case> cases = {
      {"once, 4 s ahead", At(5, 12, 0, 0), Item(At(5, 12, 0, 4), 60), None},
      {"once, 3 s ahead", At(5, 12, 0, 0), Item(At(5, 12, 0, 3), 60), Prepare},
      {"once, 2 s ahead", At(5, 12, 0, 0), Item(At(5, 12, 0, 2), 60), Start},
      {"once, now", At(5, 12, 0, 0), Item(At(5, 12, 0, 0), 60), Start},
      {"once, 1 s ago", At(5, 12, 0, 0), Item(At(5, 11, 59, 59), 60), Expired},
      {"once, 5 s ahead, longer prepare", At(5, 12, 0, 0), Item(At(5, 12, 0, 5), 60), Prepare, 5},
      {"daily, dated last week", At(5, 12, 0, 0), Item(At(26 - 28, 12, 0, 1), 60, 127), Start},
      {"daily, earlier today", At(5, 12, 0, 0), Item(At(5, 11, 0, 0), 60, 127), None},
      {"Thursday only, on Wednesday", At(5, 12, 0, 0), Item(At(5, 12, 0, 1), 60, 16), None},
      {"Wednesday only, on Wednesday", At(5, 12, 0, 0), Item(At(5, 12, 0, 1), 60, 8), Start},
      {"once, across midnight", At(4, 23, 59, 59), Item(At(5, 0, 0, 1), 60), Start},
      {"Wednesday item, late Tuesday", At(4, 23, 59, 59), Item(At(5, 0, 0, 1), 60, 8), None},
      {"Wednesday item, at midnight", At(5, 0, 0, 0), Item(At(5, 0, 0, 1), 60, 8), Start},
      {"daily item at 00:00:01, late evening", At(4, 23, 59, 59), Item(At(4, 0, 0, 1), 60, 127), None},
  };
  for (const Case& c : cases) {
    // The engine is built and the item inserted one second before the moment under test, so each
    // case starts from a fresh engine whose list holds only its item.
    clock.Set(c.now - 1 / 86400.0);
    Make();
    engine->AlertPrepareRecording = c.alert;
    ASSERT_TRUE(engine->InsertItem(c.item)) << c.what;
    clock.Set(c.now);
    prepared = starts = expired = 0;
    // CheckSchedule returns true only when it started a recording.
    const bool result = engine->CheckSchedule();
    EXPECT_EQ(result, c.outcome == Start) << c.what;
    EXPECT_EQ(prepared, c.outcome == Prepare ? 1 : 0) << c.what;
    EXPECT_EQ(starts, c.outcome == Start ? 1 : 0) << c.what;
    EXPECT_EQ(expired, c.outcome == Expired ? 1 : 0) << c.what;
    const auto state = engine->ScheduleState();
    EXPECT_EQ(state, c.outcome == Start     ? TScheduleState::ssRecording
                     : c.outcome == Prepare ? TScheduleState::ssPrepareRecording
                                            : TScheduleState::ssNoRecording)
        << c.what;
    // A started once-only item is used up and removed, like an expired one; recurring items stay
    // after starting.
    const bool removed = c.outcome == Expired || (c.outcome == Start && c.item.WeekdayMask == 0);
    EXPECT_EQ(engine->GetItemCount(), removed ? 0 : 1) << c.what;
  }
}

TEST_F(SchedulerTest, PrepareOnceAndStartOnce) {
  const double start = At(5, 12, 0, 5);
  // A daily item on source 8 and device 1, due at 12:00:05.
  ASSERT_TRUE(engine->InsertItem(Item(start, 600, 127, 8, 1)));
  engine->AlertPrepareRecording = 4;
  engine->Start();
  EXPECT_TRUE(timer->Active());
  for (int i = 0; i < 8; ++i) Pass();  // 12:00:08: prepare at 4 and 3 s, start at 2, then 1 and 0
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(starts, 1);
  // The launcher got the item's source, and the item's device became the current device index.
  EXPECT_EQ(launched, std::vector<int32_t>{8});
  EXPECT_EQ(engine->StartedSource, 8);
  EXPECT_EQ(CurrentDeviceIndex, 1);
  EXPECT_EQ(engine->LastStartedIndex(), 0);
  EXPECT_EQ(engine->GetItemCount(), 1);  // recurring items stay
  TScheduleRecord job;
  // The job in Relay.rec is the stored item itself, written before the launch.
  ASSERT_TRUE(ReadScheduleRecord(dataFolder + "Relay.rec", job));
  EXPECT_EQ(job, ItemAt(0));
  // A start that worked writes no log line.
  EXPECT_TRUE(engine->LogLines().empty());
}

TEST_F(SchedulerTest, StartedOccurrenceIsNotStartedAgainAfterAnEarlierItemResetTheState) {
  // The once-only item of tomorrow comes first in the list but lies far away, so every pass
  // puts the state back to "no recording" before it reaches the daily item.
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 3), 600, 127)));
  ASSERT_TRUE(engine->InsertItem(Item(At(6, 11, 0, 0), 600)));
  // The list is not kept in insertion order: tomorrow's once-only item, inserted second, comes
  // first.
  ASSERT_EQ(ItemAt(0).WeekdayMask, 0);
  engine->Start();
  for (int i = 0; i < 5; ++i) Pass();
  // There is one start in five passes, although the passes at 1 s and at 0 s ahead fall in the
  // start window again.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(SchedulerTest, OnceOnlyItemThatExpiredDuringAStallIsRemovedAndLogged) {
  // A 10 s once-only item at 12:00:05, and a later one at 12:00:30.
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 5), 10)));
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 30), 600)));
  engine->Start();
  clock.AdvanceSeconds(10);  // 12:00:10: the first item's window passed
  // The clock moved without a tick, so this single call finds the first start already passed. It
  // expires, removes and logs that item, and starts nothing.
  EXPECT_FALSE(engine->CheckSchedule());
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(starts, 0);
  ASSERT_EQ(engine->GetItemCount(), 1);
  EXPECT_EQ(ItemAt(0).StartTime, At(5, 12, 0, 30));
  ASSERT_EQ(engine->LogLines().size(), 1u);
  EXPECT_TRUE(engine->LogLines()[0].endsWith(" : Out of Date, remove this item..."));

  // A longer stall refreshes the list, which removes the item before the due check.
  clock.AdvanceSeconds(60);
  // At 12:01:10 the second item has passed too. The refresh removes and logs it, and
  // RefreshChangedItems then reports that the list changed.
  EXPECT_FALSE(engine->CheckSchedule());
  EXPECT_EQ(engine->GetItemCount(), 0);
  EXPECT_EQ(engine->LogLines().size(), 2u);
  EXPECT_TRUE(engine->RefreshChangedItems());
}

TEST_F(SchedulerTest, ItemsPassedInOnePassAreVisitedOnce) {
  // Two expired items in a row, then a due one: the removals do not skip the due item.
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 1), 1)));
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 3), 1)));
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 7), 1)));
  clock.Set(At(5, 12, 0, 5));
  EXPECT_TRUE(engine->CheckSchedule());
  EXPECT_EQ(expired, 2);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(engine->GetItemCount(), 0);
}

TEST_F(SchedulerTest, DateTimeNamesForRecurringItems) {
  struct Case {
    const char* what;
    std::string outputFolder;
    uint8_t naming;
    int32_t mask;
    std::string expectedPath;
  };
  // 302 characters; the job's path keeps only the first 258 of them, so none of the generated name
  // part remains.
  const std::string longFolder = "/" + std::string(300, 'f') + "/";
  // Only recurring items with Naming 1 get a generated path: the output folder, then DVBS_, then
  // the start as yyyyMMdd_HHmmss. Once-only items, and items with Naming 0, use the stored path.
  const std::vector<Case> cases = {
      {"daily, date-time names", "/rec/", 1, 127, "/rec/DVBS_20250305_201500"},
      {"daily, own name", "/rec/", 0, 127, "/stored/name.ts"},
      {"once, date-time flag", "/rec/", 1, 0, "/stored/name.ts"},
      {"long folder cut", longFolder, 1, 127, longFolder.substr(0, 258)},
  };
  for (const Case& c : cases) {
    // The clock reads 20:14:58, then one second later the item at 20:15:00 is 1 s ahead and starts
    // in the single CheckSchedule.
    clock.Set(At(5, 20, 14, 58));
    Make();
    engine->OutputFolder = c.outputFolder;
    // Recurring items carry the older date of Saturday 1 March; the once-only one is dated today.
    TScheduleRecord item = Item(At(c.mask != 0 ? 1 : 5, 20, 15, 0), 3600, c.mask);
    item.Naming = c.naming;
    item.SetPath("/stored/name.ts");
    ASSERT_TRUE(engine->InsertItem(item)) << c.what;
    clock.AdvanceSeconds(1);
    ASSERT_TRUE(engine->CheckSchedule()) << c.what;
    TScheduleRecord job;
    ASSERT_TRUE(ReadScheduleRecord(dataFolder + "Relay.rec", job)) << c.what;
    EXPECT_EQ(job.PathText(), c.expectedPath) << c.what;
    // The generated name goes only into the job; the stored item keeps its own path.
    if (c.mask != 0) {
      EXPECT_EQ(ItemAt(0).PathText(), "/stored/name.ts") << c.what;
    }
  }
}

TEST_F(SchedulerTest, LaunchFailureIsLogged) {
  launchWorks = false;
  // The launcher answers false. The start is still attempted for source 5, and the failure is
  // logged.
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 2), 60, 0, 5)));
  engine->Start();
  Pass();
  EXPECT_EQ(launched, std::vector<int32_t>{5});
  ASSERT_EQ(engine->LogLines().size(), 1u);
  EXPECT_TRUE(engine->LogLines()[0].endsWith(" : PVR can not be executed..."));

  engine->LaunchForCaptureSource = nullptr;  // no launcher at all counts as a failure
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 10), 60, 0, 5)));
  for (int i = 0; i < 8; ++i) Pass();  // the state returns to "no recording" first
  // A missing launcher logs the same way as a refusing one, adding one more line.
  EXPECT_EQ(engine->LogLines().size(), 2u);
}

TEST_F(SchedulerTest, AJobThatCannotBeHandedOverIsLoggedAndNeitherAnnouncedNorLaunched) {
  // "Relay.rec" cannot be replaced (a folder stands in its place, which stops any user).
  testsupport::WriteFile(dataFolder + "Relay.rec/blocked", "");
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 2), 60, 0, 5)));
  ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 5, 0), 60, 127, 5)));
  engine->Start();
  // 300 passes run to 12:05:00, past both starts. Each occurrence fails once because Relay.rec
  // cannot be written, and no start notice or launch follows.
  for (int i = 0; i < 300; ++i) Pass();
  EXPECT_EQ(starts, 0) << "nothing announced";
  EXPECT_TRUE(launched.empty()) << "nothing launched";
  const std::vector<QString> log = engine->LogLines();
  ASSERT_EQ(log.size(), 2u) << "each occurrence once";
  for (const QString& line : log) EXPECT_TRUE(line.endsWith(" : File writing error...")) << line.toStdString();
  EXPECT_EQ(engine->GetItemCount(), 1) << "the once-only item is used up, the daily one stays";
  EXPECT_EQ(engine->ScheduleState(), TScheduleState::ssNoRecording);

  // Once the file can be written again the next occurrence starts as usual.
  std::filesystem::remove_all(dataFolder + "Relay.rec");
  // The next day, 10 s before the daily start at 12:05:00; fifteen passes run past it.
  clock.Set(At(6, 12, 4, 50));
  for (int i = 0; i < 15; ++i) Pass();
  EXPECT_EQ(starts, 1);
  // launched holds only this launch, since the blocked occurrences never reached the launcher.
  EXPECT_EQ(launched, std::vector<int32_t>{5});
}

TEST_F(SchedulerTest, EveryPrepareNoticeIsFollowedByAStartNoticeWhateverTheHandOffGives) {
  // The agent's window flashes its tray icon from the prepare notice to the start notice.
  struct TCase {
    const char* Name;
    bool RelayWritable;
    bool Started;
  };
  // The start notice comes whether or not the hand-over works; it carries false when Relay.rec
  // cannot be written.
  const TCase cases[] = {{"the job is handed over", true, true}, {"\"Relay.rec\" cannot be written", false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(dataFolder + "Relay.rec");
    if (!c.RelayWritable) testsupport::WriteFile(dataFolder + "Relay.rec/blocked", "");
    clock.Set(At(5, 12, 0, 0));
    Make();
    bool flashing = false;
    std::vector<bool> notices;
    // These callbacks replace Make's counters for this case: flashing is on from the prepare
    // notice until the start notice.
    engine->OnPrepareRecording = [&] { flashing = true; };
    engine->OnStartRecording = [&](bool started) {
      flashing = false;
      notices.push_back(started);
    };
    ASSERT_TRUE(engine->InsertItem(Item(At(5, 12, 0, 10), 60, 0, 5)));
    engine->Start();
    for (int i = 0; i < 15; ++i) {
      Pass();
      // 12:00:07 is 3 s before the start, where the default alert gives the prepare notice.
      if (SecondsBetween(clock.Now(), At(5, 12, 0, 7)) == 0) EXPECT_TRUE(flashing) << "prepare notice";
    }
    // After fifteen passes the start notice has ended the flashing, and exactly one notice was
    // given.
    EXPECT_FALSE(flashing);
    EXPECT_EQ(notices, std::vector<bool>{c.Started});
  }
  std::filesystem::remove_all(dataFolder + "Relay.rec");
}

TEST_F(SchedulerTest, DailyItemsKeepTheirTimeAndLengthDayAfterDay) {
  // Two daily items on two devices that overlap: the later one was moved off the earlier
  // one when it was taken in, and stays exactly there however often it is re-dated.
  SetProductConfig(2, 2);
  clock.Set(At(2, 12, 0, 0));
  Make();
  ASSERT_TRUE(engine->InsertItem(Item(At(2, 20, 0, 0), 3600, 127, 8, 0)));
  // 20:30:30 lies inside the first item's hour. The item is accepted on device 1 but stored 30 s
  // shorter, at 3570 s.
  ASSERT_TRUE(engine->InsertItem(Item(At(2, 20, 30, 30), 3600, 127, 8, 1)));
  ASSERT_EQ(engine->GetItemCount(), 2);
  const TScheduleRecord first = ItemAt(0);
  const TScheduleRecord second = ItemAt(1);
  EXPECT_EQ(second.Duration, 3570);
  engine->Start();
  // Each day the clock jumps to 00:00:05 and one pass re-dates both items. The time of day and the
  // length must not drift, however often this happens.
  for (int day = 1; day <= 10; ++day) {
    clock.Set(At(2 + day, 0, 0, 5));
    Pass();  // the day changes: recurring items are re-dated
    ASSERT_EQ(engine->GetItemCount(), 2) << "day " << day;
    const TScheduleRecord a = ItemAt(0);
    const TScheduleRecord b = ItemAt(1);
    EXPECT_EQ(DateOf(a.StartTime), DateOf(clock.Now())) << "day " << day;
    EXPECT_EQ(TimeOfDaySeconds(a.StartTime), TimeOfDaySeconds(first.StartTime)) << "day " << day;
    EXPECT_EQ(a.Duration, first.Duration) << "day " << day;
    EXPECT_EQ(TimeOfDaySeconds(b.StartTime), TimeOfDaySeconds(second.StartTime)) << "day " << day;
    EXPECT_EQ(b.Duration, 3570) << "day " << day;
    // The end moves with the start, so the stored length and the span from start to end stay
    // equal.
    EXPECT_EQ(SecondsBetween(b.StartTime, b.EndTime), 3570) << "day " << day;
  }
}

TEST_F(SchedulerTest, PowerAnswerAtEveryPassWithItems) {
  int notices = 0;
  engine->OnPowerOffSettingIsChanged = [&] { ++notices; };
  engine->SupportPowerOffSchedule = true;
  engine->CheckSchedule();  // no items: nothing asked
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(engine->SupportPowerOffSchedule);
  ASSERT_TRUE(engine->InsertItem(Item(At(6, 12, 0, 0), 60)));
  engine->CheckSchedule();  // no power library
  // Without an IsHibernated function the answer is false; once one is set, the next pass makes it
  // true again.
  EXPECT_FALSE(engine->SupportPowerOffSchedule);
  engine->IsHibernated = [] { return true; };
  engine->CheckSchedule();
  EXPECT_TRUE(engine->SupportPowerOffSchedule);
  // Two passes with items gave two notices, one for each change of the answer.
  EXPECT_EQ(notices, 2);
}

TEST_F(SchedulerTest, MidnightMovesRecurringItemsToToday) {
  // Tuesday at 23:59:58. The daily item runs 90 minutes from 20:00; the second item is dated
  // Tuesday but runs on Mondays only.
  clock.Set(At(4, 23, 59, 58));
  Make();
  ASSERT_TRUE(engine->InsertItem(Item(At(4, 20, 0, 0), 5400, 127)));
  ASSERT_TRUE(engine->InsertItem(Item(At(4, 21, 30, 0), 1800, 2)));  // Monday only
  engine->Start();
  // Nothing has changed yet right after Start.
  EXPECT_FALSE(engine->RefreshChangedItems());
  refreshed = 0;
  Pass();
  // 23:59:59 is still Tuesday, so there is no refresh.
  EXPECT_EQ(refreshed, 0);
  Pass();  // 00:00:00 Wednesday
  EXPECT_EQ(refreshed, 1);
  // The midnight refresh sets the changed flag that is reported here.
  EXPECT_TRUE(engine->RefreshChangedItems());
  ASSERT_EQ(engine->GetItemCount(), 2);
  const TScheduleRecord daily = ItemAt(0);
  EXPECT_EQ(DateOf(daily.StartTime), DateOf(At(5, 0, 0, 0)));
  EXPECT_EQ(TimeOfDaySeconds(daily.StartTime), 20 * 3600);
  EXPECT_EQ(daily.Duration, 5400);
  EXPECT_EQ(SecondsBetween(daily.StartTime, daily.EndTime), 5400);
  // The Monday-only item is re-dated to Wednesday as well, even though it does not run that day.
  EXPECT_EQ(DateOf(ItemAt(1).StartTime), DateOf(At(5, 0, 0, 0)));
}

TEST_F(SchedulerTest, RefusedRedatedCopyIsKept) {
  // Two daily items at the same time, as a file may hold them: neither copy is accepted
  // against the other, and both stay, dated today.
  std::vector<TScheduleRecord> items = {Item(At(3, 20, 0, 0), 600, 127), Item(At(3, 20, 0, 0), 900, 127)};
  items[1].Channel = 2;
  // The file is written by hand so that it can hold two clashing items, which InsertItem would
  // refuse, as the "same start" overlap case shows.
  TStreamWriter w;
  WriteInt32(w, 4500);
  WriteBool32(w, false);
  WriteString(w, "/out/");
  WriteInt32(w, 2);
  for (const auto& item : items) w.Write(item.ToBytes());
  WriteInt32(w, 4500);
  testsupport::WriteFile(dataFolder + "TAgent.cfg", std::string(w.View()));
  engine->LoadSettings();
  engine->Start();
  ASSERT_EQ(engine->GetItemCount(), 2);
  std::vector<int32_t> channels;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(DateOf(ItemAt(i).StartTime), DateOf(clock.Now()));
    channels.push_back(ItemAt(i).Channel);
  }
  std::sort(channels.begin(), channels.end());
  // Item's default channel is 1, so finding both channels shows that neither item was lost or
  // duplicated.
  EXPECT_EQ(channels, (std::vector<int32_t>{1, 2}));
}

TEST_F(SchedulerTest, CollisionsByModeDeviceAndSource) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t products;
    int32_t oldDevice;
    int32_t oldSource;
    int32_t newDevice;
    int32_t newSource;
    bool accepted;
  };
  // In mode 1 any overlap is refused, whatever the device or source. In mode 2 items on another
  // device may overlap. On the same device TV and composite clash, while DVB-S and composite do
  // not. DVB-T with composite is allowed with two products but refused with five.
  const std::vector<Case> cases = {
      {"mode 1, other device", 1, 2, 0, 8, 1, 8, false},
      {"mode 1, other source", 1, 2, 0, 3, 0, 8, false},
      {"mode 2, other device", 2, 2, 0, 0, 1, 0, true},
      {"mode 2, TV and composite", 2, 2, 0, 0, 0, 3, false},
      {"mode 2, DVB-S and composite", 2, 2, 0, 8, 0, 3, true},
      {"mode 2, DVB-T and composite, few products", 2, 2, 0, 7, 0, 3, true},
      {"mode 2, DVB-T and composite, many products", 2, 5, 0, 7, 0, 3, false},
  };
  for (const Case& c : cases) {
    SetProductConfig(c.mode, c.products);
    Make();
    ASSERT_TRUE(engine->InsertItem(Item(At(6, 20, 0, 0), 3600, 0, c.oldSource, c.oldDevice))) << c.what;
    // The second item starts at 20:30, inside the first item's hour, so only the collision rules
    // decide.
    EXPECT_EQ(engine->InsertItem(Item(At(6, 20, 30, 0), 3600, 0, c.newSource, c.newDevice)), c.accepted) << c.what;
    EXPECT_EQ(engine->GetItemCount(), c.accepted ? 2 : 1) << c.what;
  }
}

TEST_F(SchedulerTest, OverlapsOnSharedDays) {
  struct Case {
    const char* what;
    TScheduleRecord existing;
    TScheduleRecord item;
    bool accepted;
  };
  // Overlaps count only on a shared day. A daily rule meets a once-only item on any date, and a
  // once-only item meets a rule through its own weekday. 3 March is a Monday, mask 4 is Tuesday,
  // and mask 62 is Monday to Friday.
  const std::vector<Case> cases = {
      {"same start", Item(At(6, 20, 0, 0), 3600), Item(At(6, 20, 0, 0), 60), false},
      {"same end", Item(At(6, 20, 0, 0), 3600), Item(At(6, 20, 59, 0), 60), false},
      {"starts inside", Item(At(6, 20, 0, 0), 3600), Item(At(6, 20, 30, 0), 3600), false},
      {"ends inside", Item(At(6, 20, 0, 0), 3600), Item(At(6, 19, 30, 0), 3600), false},
      {"covers", Item(At(6, 20, 0, 0), 600), Item(At(6, 19, 0, 0), 7200), false},
      {"other day", Item(At(6, 20, 0, 0), 3600), Item(At(7, 20, 30, 0), 60), true},
      {"daily against once on another date", Item(At(1, 20, 0, 0), 3600, 127), Item(At(6, 20, 30, 0), 60), false},
      {"Monday once against Tuesday rule", Item(At(3, 20, 0, 0), 3600), Item(At(4, 20, 30, 0), 60, 4), true},
      {"Monday once against weekdays rule", Item(At(3, 20, 0, 0), 3600), Item(At(4, 20, 30, 0), 60, 62), false},
      {"before, apart", Item(At(6, 20, 0, 0), 3600), Item(At(6, 18, 0, 0), 600), true},
  };
  for (const Case& c : cases) {
    // Sunday 12:00, before every date used here.
    clock.Set(At(2, 12, 0, 0));
    Make();
    ASSERT_TRUE(engine->InsertItem(c.existing)) << c.what;
    EXPECT_EQ(engine->InsertItem(c.item), c.accepted) << c.what;
  }
}

TEST_F(SchedulerTest, TouchingItemsMoveApart) {
  ASSERT_TRUE(engine->InsertItem(Item(At(6, 20, 0, 0), 3600)));
  ASSERT_TRUE(engine->InsertItem(Item(At(6, 21, 0, 0), 1800)));  // starts at the end
  ASSERT_TRUE(engine->InsertItem(Item(At(6, 19, 0, 0), 3600)));  // ends at the start
  ASSERT_EQ(engine->GetItemCount(), 3);
  const TScheduleRecord before = ItemAt(0);
  const TScheduleRecord after = ItemAt(2);
  // The earlier item keeps its start and gives up its end, finishing 30.24 s before 20:00 with a
  // Duration 30 s shorter. The later item keeps its end and starts 30.24 s after 21:00.
  EXPECT_NEAR(Seconds(before.StartTime - At(6, 19, 0, 0)), 0, 1e-3);
  EXPECT_NEAR(Seconds(At(6, 20, 0, 0) - before.EndTime), 30.24, 1e-3);
  EXPECT_EQ(before.Duration, 3570);
  EXPECT_NEAR(Seconds(after.StartTime - At(6, 21, 0, 0)), 30.24, 1e-3);
  EXPECT_NEAR(Seconds(after.EndTime - At(6, 21, 30, 0)), 0, 1e-3);
  EXPECT_EQ(after.Duration, 1770);
}

// The touching rule takes 30 s off an item; an item that has no length left, or had none,
// is refused, since its recording would never end.
TEST_F(SchedulerTest, ItemsWithoutLengthAreRefused) {
  struct Case {
    const char* what;
    std::vector<TScheduleRecord> existing;
    TScheduleRecord item;
    std::optional<int32_t> duration;  // the stored length; nullopt: refused
  };
  // A 60 s item touching items at both ends loses 30 s at each and has nothing left. 31 s at one
  // touching end leaves 1 s. A 20 s item ending at a start would go negative.
  const std::vector<Case> cases = {
      {"no length", {}, Item(At(6, 20, 0, 0), 0), std::nullopt},
      {"negative length", {}, Item(At(6, 20, 0, 0), -10), std::nullopt},
      {"30 s starting at an end", {Item(At(6, 19, 0, 0), 3600)}, Item(At(6, 20, 0, 0), 30), std::nullopt},
      {"20 s ending at a start", {Item(At(6, 20, 0, 0), 3600)}, Item(At(6, 19, 59, 40), 20), std::nullopt},
      {"60 s between two", {Item(At(6, 19, 0, 0), 3540), Item(At(6, 20, 0, 0), 600)}, Item(At(6, 19, 59, 0), 60),
       std::nullopt},
      {"31 s starting at an end", {Item(At(6, 19, 0, 0), 3600)}, Item(At(6, 20, 0, 0), 31), 1},
      {"1 s alone", {}, Item(At(6, 20, 0, 0), 1), 1},
  };
  for (const Case& c : cases) {
    clock.Set(At(2, 12, 0, 0));
    Make();
    for (const TScheduleRecord& e : c.existing) ASSERT_TRUE(engine->InsertItem(e)) << c.what;
    TScheduleRecord item = c.item;
    item.Channel = 77;  // tells the new item from the others
    EXPECT_EQ(engine->InsertItem(item), c.duration.has_value()) << c.what;
    std::optional<int32_t> stored;
    for (size_t i = 0; i < static_cast<size_t>(engine->GetItemCount()); ++i)
      if (ItemAt(i).Channel == 77) stored = ItemAt(i).Duration;
    // stored stays empty when the item was refused, so it then matches nullopt.
    EXPECT_EQ(stored, c.duration) << c.what;
  }
}

TEST_F(SchedulerTest, ItemsShareDay) {
  struct Case {
    const char* what;
    TScheduleRecord a;
    TScheduleRecord b;
    bool share;
  };
  // As the case names show, masks hold weekday bits from Sunday (1) to Saturday (64): 65 is the
  // weekend and 62 is Monday to Friday. A once-only item counts as its own date's weekday against
  // a rule. Two once-only items share a day only on the same date.
  const std::vector<Case> cases = {
      {"once, same date", Item(At(3, 1, 0, 0), 1), Item(At(3, 23, 0, 0), 1), true},
      {"once, other date", Item(At(3, 1, 0, 0), 1), Item(At(10, 1, 0, 0), 1), false},
      {"equal masks", Item(At(3, 1, 0, 0), 1, 5), Item(At(12, 1, 0, 0), 1, 5), true},
      {"Monday once, Tuesday rule", Item(At(3, 1, 0, 0), 1), Item(At(3, 1, 0, 0), 1, 4), false},
      {"Monday once, weekdays rule", Item(At(3, 1, 0, 0), 1), Item(At(11, 1, 0, 0), 1, 62), true},
      {"weekend rule, weekdays rule", Item(At(3, 1, 0, 0), 1, 65), Item(At(3, 1, 0, 0), 1, 62), false},
      {"Sunday once, weekend rule", Item(At(2, 1, 0, 0), 1), Item(At(3, 1, 0, 0), 1, 65), true},
  };
  for (const Case& c : cases) {
    // Checked both ways round, since the answer must not depend on the order of the arguments.
    EXPECT_EQ(TScheduledInfo::ItemsShareDay(c.a, c.b), c.share) << c.what;
    EXPECT_EQ(TScheduledInfo::ItemsShareDay(c.b, c.a), c.share) << c.what;
  }
}

TEST_F(SchedulerTest, TimeToNextStart) {
  struct Case {
    const char* what;
    double now;
    std::vector<TScheduleRecord> items;
    uint32_t seconds;
  };
  // The answer is the seconds until the earliest next start, less 180, and 0 when that would be
  // negative. 10 minutes ahead gives 600 − 180 = 420, 3 min 1 s gives 1, and 2 min gives 0.
  // Recurring items count from their next due weekday and time, so a Sunday-only item already
  // passed today waits almost a week.
  const std::vector<Case> cases = {
      {"empty", At(5, 12, 0, 0), {}, 0},
      {"10 minutes ahead", At(5, 12, 0, 0), {Item(At(5, 12, 10, 0), 60)}, 420},
      {"2 minutes ahead", At(5, 12, 0, 0), {Item(At(5, 12, 2, 0), 60)}, 0},
      {"3 minutes and 1 s ahead", At(5, 12, 0, 0), {Item(At(5, 12, 3, 1), 60)}, 1},
      {"in the past", At(5, 12, 0, 0), {Item(At(5, 11, 0, 0), 60)}, 0},
      {"earliest of two", At(5, 12, 0, 0), {Item(At(6, 12, 0, 0), 60), Item(At(5, 13, 0, 0), 60)}, 3600 - 180},
      {"daily, later today", At(5, 12, 0, 0), {Item(At(1, 13, 0, 0), 60, 127)}, 3600 - 180},
      {"daily, passed today", At(5, 12, 0, 0), {Item(At(1, 11, 0, 0), 60, 127)}, 23 * 3600 - 180},
      {"Sunday only, Sunday after its time", At(2, 12, 0, 0), {Item(At(2, 11, 0, 0), 60, 1)}, 7 * 86400 - 3600 - 180},
      {"Monday only, on Saturday", At(8, 12, 0, 0), {Item(At(3, 12, 0, 0), 60, 2)}, 2 * 86400 - 180},
      {"Friday only, on Wednesday", At(5, 12, 0, 0), {Item(At(7, 9, 0, 0), 60, 32)}, 2 * 86400 - 3 * 3600 - 180},
  };
  for (const Case& c : cases) {
    // Items are inserted on 1 March, before every case's moment, then read at that moment.
    clock.Set(At(1, 0, 0, 0));
    Make();
    for (const auto& item : c.items) ASSERT_TRUE(engine->InsertItem(item)) << c.what;
    clock.Set(c.now);
    EXPECT_EQ(engine->GetNextTimeToPowerOnInterval(), c.seconds) << c.what;
  }
}

// 28 March 2027 in Berlin: at 02:00 the clocks go forward to 03:00. An item whose start
// the clocks skip starts at the jump, the moment its wake-up alarm is armed for; once only
// or recurring, it is neither dropped as out of date nor passed over.
class SpringForwardTest : public SchedulerTest {
 protected:
  // The engine's local times follow Berlin, so the spring-forward jump falls on 28 March 2027, a
  // Sunday.
  void SetUp() override {
    SchedulerTest::SetUp();
    UseTimeZone("Europe/Berlin");
  }
  static double At(int32_t day, int32_t hour, int32_t minute, int32_t second) {
    return EncodeDateTime(2027, 3, day, hour, minute, second);
  }
};

TEST_F(SpringForwardTest, ItemInTheSkippedHourStartsAtTheJump) {
  struct Case {
    const char* what;
    TScheduleRecord item;
  };
  const std::vector<Case> cases = {
      {"once at 02:30", Item(At(28, 2, 30, 0), 600)},
      {"once at 02:00", Item(At(28, 2, 0, 0), 600)},
      {"once at 02:59:59", Item(At(28, 2, 59, 59), 600)},
      {"once at 03:00, the first time after the jump", Item(At(28, 3, 0, 0), 600)},
      {"daily at 02:30", Item(At(27, 2, 30, 0), 600, 127)},
      {"Sundays at 02:30", Item(At(21, 2, 30, 0), 600, 1)},
  };
  // A tick a little after the jump reads 03:00:00 and a fraction; on a busy machine the
  // first tick after it may come seconds later.
  for (const double late : {0.4, 1.6, 20.0})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", the first pass " + std::to_string(late) + " s after the jump");
    std::filesystem::remove(dataFolder + "Relay.rec");
    // Three seconds before the jump, in winter time; two passes reach 01:59:59 with nothing
    // started.
    clock.Set(At(28, 1, 59, 57));
    Make();
    ASSERT_TRUE(engine->InsertItem(c.item));
    engine->Start();
    starts = expired = 0;
    Pass();
    Pass();  // 01:59:59 winter time
    EXPECT_EQ(starts, 0);
    // The clock jumps to just after 03:00 summer time, followed by one tick. The item whose start
    // the jump skipped starts now and is not expired.
    clock.Set(At(28, 3, 0, 0) + late / 86400);
    timer->Advance(1000);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(expired, 0);
    EXPECT_TRUE(engine->LogLines().empty());
    EXPECT_EQ(launched.size(), 1u);
    launched.clear();
    TScheduleRecord job;
    EXPECT_TRUE(ReadScheduleRecord(dataFolder + "Relay.rec", job));
    // The job keeps the item's own time of day, even a time that did not exist that night.
    EXPECT_EQ(TimeOfDaySeconds(job.StartTime), TimeOfDaySeconds(c.item.StartTime));
    // Five more passes do not start it again.
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(starts, 1) << "started once";
    // The once-only item is used up; the recurring ones stay.
    EXPECT_EQ(engine->GetItemCount(), c.item.WeekdayMask == 0 ? 0 : 1);
  }
}

// Starts in the skipped hour fall on the jump together: the first in the list is handed
// over there, each other one when the recording before it ends, with a job that starts
// then; none is dropped or passed over.
TEST_F(SpringForwardTest, ItemsInTheSkippedHourAreHandedOverOneAfterTheOther) {
  struct Case {
    const char* what;
    std::vector<TScheduleRecord> items;
    std::vector<int32_t> handOvers;  // seconds after the jump, in list order
  };
  // The first item is handed over at the jump, each later one when the recording before it ends.
  // In the first case that is after the 600 s daily item. For three items, lengths of 60 s and 90
  // s give hand-overs at 0, 60 and 150 s.
  const std::vector<Case> cases = {
      {"daily at 02:15, once at 02:30", {Item(At(27, 2, 15, 0), 600, 127), Item(At(28, 2, 30, 0), 300)}, {0, 600}},
      {"once at 02:30, once at 02:45", {Item(At(28, 2, 30, 0), 120), Item(At(28, 2, 45, 0), 600)}, {0, 120}},
      {"three, the last daily",
       {Item(At(28, 2, 10, 0), 60), Item(At(28, 2, 20, 0), 90), Item(At(27, 2, 40, 0), 30, 127)},
       {0, 60, 150}},
      {"at 02:30 and at the jump's 03:00", {Item(At(28, 2, 30, 0), 60), Item(At(28, 3, 0, 0), 60)}, {0, 60}},
  };
  const double jump = At(28, 3, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dataFolder + "Relay.rec");
    clock.Set(At(28, 1, 59, 58));
    Make();
    for (const auto& item : c.items) ASSERT_TRUE(engine->InsertItem(item));
    std::vector<std::pair<int64_t, TScheduleRecord>> jobs;
    // This replaces Make's launcher: it reads the job at each launch and notes how many seconds
    // after the jump the launch came.
    engine->LaunchForCaptureSource = [&](int32_t) {
      TScheduleRecord job;
      EXPECT_TRUE(ReadScheduleRecord(dataFolder + "Relay.rec", job));
      jobs.emplace_back(SecondsBetween(jump, clock.Now()), job);
      return true;
    };
    engine->Start();
    Pass();  // 01:59:59 winter time
    clock.Set(jump + 0.4 / 86400);
    timer->Advance(1000);
    // Runs ten passes beyond the last expected hand-over.
    for (int i = 0; i < c.handOvers.back() + 10; ++i) Pass();

    ASSERT_EQ(jobs.size(), c.items.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& [at, job] = jobs[i];
      // Handed over in the start window, less than 3 s before it is due.
      EXPECT_LE(at, c.handOvers[i]);
      EXPECT_GE(at, c.handOvers[i] - 3);
      // The first job keeps its item's own start. Each later job starts at its hand-over time, and
      // every job keeps its item's full length.
      EXPECT_EQ(TimeOfDaySeconds(job.StartTime), TimeOfDaySeconds(i == 0 ? c.items[i].StartTime
                                                                         : jump + c.handOvers[i] / 86400.0));
      EXPECT_EQ(SecondsBetween(job.StartTime, job.EndTime), c.items[i].Duration);
      EXPECT_EQ(job.Duration, c.items[i].Duration);
    }
    EXPECT_TRUE(engine->LogLines().empty()) << engine->LogLines().front().toStdString();
    EXPECT_EQ(expired, 0);
    // Once every item has been handed over, only the recurring ones remain.
    const auto recurring = std::ranges::count_if(c.items, [](const TScheduleRecord& r) { return r.WeekdayMask != 0; });
    EXPECT_EQ(engine->GetItemCount(), recurring);
  }
}

TEST(AgentDateTimeTest, Conversions) {
  EXPECT_EQ(DayOfWeek(EncodeDateTime(2025, 3, 2, 10, 0, 0)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDateTime(2025, 3, 8, 23, 59, 59)), 7);
  // Day zero is a Saturday.
  EXPECT_EQ(DayOfWeek(0), 7);
  // One day plus 1 h 2 min 3 s gives 86400 + 3723 = 90123; swapping the arguments gives the
  // negative.
  EXPECT_EQ(SecondsBetween(EncodeDateTime(2025, 3, 5, 0, 0, 0), EncodeDateTime(2025, 3, 6, 1, 2, 3)), 90123);
  EXPECT_EQ(SecondsBetween(EncodeDateTime(2025, 3, 6, 1, 2, 3), EncodeDateTime(2025, 3, 5, 0, 0, 0)), -90123);
  EXPECT_EQ(SecondsBetween(1.0, 1.0 + 0.9994 / 86400), 0);  // milliseconds dropped
  EXPECT_EQ(TimeOfDaySeconds(EncodeDateTime(2025, 3, 5, 23, 59, 59)), 86399);
  const double value = EncodeDateTime(2025, 3, 5, 20, 15, 7);
  EXPECT_EQ(DateTimeToQt(value), QDateTime(QDate(2025, 3, 5), QTime(20, 15, 7)));
  EXPECT_DOUBLE_EQ(DateTimeFromQt(DateTimeToQt(value)), value);
  // Damaged values stay defined.
  for (double bad : {std::nan(""), 1e300, -1e300}) {
    EXPECT_GE(TimeOfDaySeconds(bad), 0);
    EXPECT_GE(DayOfWeek(bad), 1);
    EXPECT_LE(DayOfWeek(bad), 7);
    (void)SecondsBetween(bad, 0);
    (void)DateTimeText(bad);
  }
}

}  // namespace
