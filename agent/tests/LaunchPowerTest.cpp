// Launch requests to the launcher panel, the wake-up alarm before the next start and the
// power-off after a recording (fake power; the real backend is never made here).
#include "AgentLauncher.h"
#include "AgentPowerSchedule.h"
#include "AgentTestSupport.h"
#include "LauncherLink.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include <QDate>
#include <gmock/gmock.h>

using platform::TManualTimer;
using namespace std::chrono;

namespace {

// One message handed to the host's Post callback. The defaulted equality lets whole vectors of
// posts be compared in one EXPECT_EQ.
struct TPost {
  platform::HWND Window;
  platform::UINT Message;
  int32_t WParam, LParam;
  bool operator==(const TPost&) const = default;
};

// Wires the launcher's host callbacks to the fixture's fields. The lambdas capture this and read
// the fields on each call, so changing launcher or runnable after MakeLauncher affects later
// polls.
class LaunchTest : public TAgentTest {
 protected:
  // The launcher owns both timers. Raw pointers to them are kept so the test can advance the poll
  // and settle intervals by hand.
  TAgentLauncher MakeLauncher() {
    TAgentLauncher::THost host;
    host.FindLauncher = [this] { return launcher; };
    host.RunLauncher = [this] {
      ++runs;
      return runnable;
    };
    host.Post = [this](platform::HWND w, platform::UINT m, int32_t wp, int32_t lp) {
      posts.push_back({w, m, wp, lp});
      return true;
    };
    auto p = std::make_unique<TManualTimer>();
    auto s = std::make_unique<TManualTimer>();
    poll = p.get();
    settle = s.get();
    return TAgentLauncher(host, std::move(p), std::move(s));
  }
  // Zero means no launcher window is found, which makes a launch start the launcher program.
  platform::HWND launcher = 0;
  // The value RunLauncher returns; false makes LaunchForCaptureSource fail without polling.
  bool runnable = true;
  int runs = 0;
  std::vector<TPost> posts;
  TManualTimer* poll = nullptr;
  TManualTimer* settle = nullptr;
};

// The window is found at once (77), so each request is posted with no run or wait. The selector
// goes out as wParam and is also written to CurrentDeviceIndex. The device index changes the
// selector: FM on device 1 gives 2, DVB-T on device 1 gives 1. Only FM sets lParam to 1.
TEST_F(LaunchTest, SelectorAndFMFlagOfEachSource) {
  struct TCase {
    int32_t Source, Device, Selector, FM;
  };
  const TCase cases[] = {{csDVBS, 0, 6, 0}, {csFM, 1, 2, 1}, {csATSC, 0, 3, 0}, {csTVAntenna, 0, 0, 0},
                         {csDVBT, 1, 1, 0}, {csComposite, 1, 2, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    launcher = 77;
    posts.clear();
    TAgentLauncher agent = MakeLauncher();
    CurrentDeviceIndex = c.Device;
    EXPECT_TRUE(agent.LaunchForCaptureSource(c.Source));
    EXPECT_EQ(CurrentDeviceIndex, c.Selector);
    EXPECT_EQ(posts, (std::vector<TPost>{{77, MsgLaunchApplication, c.Selector, c.FM}}));
  }
}

// The launcher program runs only once for both requests. The second request is queued, and both
// are posted in the order they were requested.
TEST_F(LaunchTest, StartsTheLauncherAndPostsEveryQueuedRequestAfterItsWindowSettled) {
  TAgentLauncher agent = MakeLauncher();
  CurrentDeviceIndex = 0;
  EXPECT_TRUE(agent.LaunchForCaptureSource(csDVBS));
  CurrentDeviceIndex = 1;
  EXPECT_TRUE(agent.LaunchForCaptureSource(csFM));  // a second due job while the panel starts
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(poll->Active());
  // The window is looked for every 4000 ms, the timer's interval.
  EXPECT_EQ(poll->Interval(), 4000u);
  poll->Advance(8000);  // no window yet: the poll goes on
  EXPECT_TRUE(posts.empty());
  launcher = 42;
  // The window (42) is found on the next poll tick, which stops the poll and starts the settle
  // wait.
  poll->Advance(4000);
  EXPECT_FALSE(poll->Active());
  // 2999 ms without posts, then 1 ms more with both posts, pins the settle wait at exactly 3000
  // ms.
  settle->Advance(2999);
  EXPECT_TRUE(posts.empty());
  settle->Advance(1);
  EXPECT_EQ(posts, (std::vector<TPost>{{42, MsgLaunchApplication, 6, 0}, {42, MsgLaunchApplication, 2, 1}}));
  EXPECT_FALSE(settle->Active());
  EXPECT_FALSE(agent.Waiting());
}

// A launcher program that cannot run fails the request at once, and nothing is left pending.
TEST_F(LaunchTest, MissingLauncherProgramStartsNoPoll) {
  runnable = false;
  TAgentLauncher agent = MakeLauncher();
  EXPECT_FALSE(agent.LaunchForCaptureSource(csDVBS));
  EXPECT_FALSE(poll->Active());
  EXPECT_FALSE(agent.Waiting());
}

class PowerTest : public TAgentTest {
 protected:
  void SetUp() override {
    TAgentTest::SetUp();
    // The schedule gets a manual timer, so its own timing never fires; the tests drive it through
    // clock and direct calls.
    schedule = std::make_unique<TScheduledInfo>(dataFolder, clock, std::make_unique<TManualTimer>());
  }
  // Each call builds a new power schedule and replaces the previous one, so the reference is meant
  // for immediate use. The launcher window is always 9, and the 10 s wait timer's pointer is kept
  // in wait.
  TAgentPowerSchedule& Power(platform::IWakeTimer& wake) {
    TAgentPowerSchedule::THost host;
    host.FindLauncher = [] { return platform::HWND(9); };
    host.Post = [this](platform::HWND w, platform::UINT m, int32_t wp, int32_t lp) {
      posts.push_back({w, m, wp, lp});
      return true;
    };
    host.PostPowerOffToSelf = [this] { ++selfPowerOff; };
    host.ApplySettings = [this] { ++applied; };
    auto w = std::make_unique<TManualTimer>();
    wait = w.get();
    power = std::make_unique<TAgentPowerSchedule>(*schedule, wake, fakePower, host, std::move(w), clock);
    return *power;
  }
  // A date three days ahead of the computer's clock, so real alarms lie in the future.
  static double Day(int32_t offset) {
    const QDate d = QDate::currentDate().addDays(3 + offset);
    return EncodeDateTime(d.year(), d.month(), d.day(), 0, 0, 0);
  }
  // A time of day as a fraction of the day; for example 9:59 adds 35940 / 86400 to Day(dayOffset).
  static double At(int32_t dayOffset, int32_t hour, int32_t minute) {
    return Day(dayOffset) + (hour * 3600 + minute * 60) / 86400.0;
  }

  std::unique_ptr<TScheduledInfo> schedule;
  platform::TFakePowerControl fakePower;
  std::unique_ptr<TAgentPowerSchedule> power;
  TManualTimer* wait = nullptr;
  std::vector<TPost> posts;
  int selfPowerOff = 0;
  int applied = 0;
};

// Wake is empty when no alarm may be armed at all.
struct TWakeCase {
  const char* Name;
  double Now;
  std::vector<std::pair<double, int32_t>> Items;  // start, weekday mask
  std::optional<double> Wake;
};

// The expected alarm is two minutes before the next start: 10:01 gives 09:59, and 00:01 gives
// 23:59 of the day before. A daily (127) item from five days back wakes for its next occurrence
// after Now: at 12:00 a 10:00 item gives tomorrow 09:58. Of 20:00 and 22:00, the 22:00 item counts
// once 20:00 has passed (Now 20:30 gives 21:58).
std::vector<TWakeCase> WakeCases(double (*at)(int32_t, int32_t, int32_t)) {
  return {
      {"10:01 wakes at 09:59", at(0, 8, 0), {{at(0, 10, 1), 0}}, at(0, 9, 59)},
      {"00:01 wakes at 23:59 the day before", at(-1, 20, 0), {{at(0, 0, 1), 0}}, at(-1, 23, 59)},
      {"a past start arms nothing", at(0, 12, 0), {{at(0, 10, 0), 0}}, std::nullopt},
      {"a lone daily item past today wakes before tomorrow's start", at(0, 12, 0), {{at(-5, 10, 0), 127}},
       at(1, 9, 58)},
      {"daily 20:00 and 22:00: the first", at(0, 12, 0), {{at(-5, 20, 0), 127}, {at(-5, 22, 0), 127}},
       at(0, 19, 58)},
      {"daily 20:00 and 22:00: the second once the first started", at(0, 20, 30),
       {{at(-5, 20, 0), 127}, {at(-5, 22, 0), 127}}, at(0, 21, 58)},
  };
}

TEST_F(PowerTest, WakeTimesOnTheRecordingFakeAndTheRealTimerFd) {
  for (const TWakeCase& c : WakeCases(&PowerTest::At)) {
    SCOPED_TRACE(c.Name);
    schedule->DeleteAllItems();
    clock.Set(c.Now);
    for (const auto& [start, mask] : c.Items) ASSERT_TRUE(schedule->InsertItem(Item(start, 600, mask)));

    // The fake records each arm call, while the timerfd arms a real kernel timer on the wall
    // clock. Both are driven from the same schedule state.
    platform::TFakeWakeTimer fake;
    Power(fake).RearmWakeUpTimer();
    // Creating the timerfd can fail, hence the ASSERT before use.
    auto timerFd = platform::TTimerFdWakeTimer::Create(CLOCK_REALTIME);
    ASSERT_TRUE(timerFd);
    Power(*timerFd).RearmWakeUpTimer();
    if (!c.Wake) {
      EXPECT_TRUE(fake.Calls.empty());
      EXPECT_FALSE(fake.Armed());
      EXPECT_FALSE(timerFd->KernelRemaining());
      continue;
    }
    const platform::TWakeTime expected = LocalDateTimeToWakeTime(*c.Wake);
    ASSERT_EQ(fake.Calls.size(), 1u);
    EXPECT_EQ(fake.Calls[0], expected);
    const auto left = timerFd->KernelRemaining();
    ASSERT_TRUE(left);
    // The kernel counts down real time, so the expected remainder is measured from the system
    // clock, not the test's clock. Day's three-day lead keeps it positive, and the 2 s tolerance
    // absorbs the time between arming and reading.
    const auto expectedLeft = duration_cast<seconds>(expected - system_clock::now()).count();
    EXPECT_NEAR(duration_cast<seconds>(*left).count(), expectedLeft, 2);
  }
}

// Rearming after the list empties must disarm a previously armed alarm, not just leave it.
TEST_F(PowerTest, EmptyingTheListCancelsTheAlarm) {
  clock.Set(At(0, 8, 0));
  ASSERT_TRUE(schedule->InsertItem(Item(At(0, 10, 1), 600)));
  platform::TFakeWakeTimer fake;
  Power(fake).RearmWakeUpTimer();
  EXPECT_TRUE(fake.Armed());
  schedule->DeleteAllItems();
  power->RearmWakeUpTimer();
  EXPECT_FALSE(fake.Armed());
}

// A status triggers a self power-off only when power-off is enabled, nothing is capturing, and the
// next start is not close. 10 minutes away or an empty list qualifies; 4 minutes away does not.
TEST_F(PowerTest, PowerOffRuleAfterAStatus) {
  struct TCase {
    const char* Name;
    bool Enabled;
    int32_t Capturing;
    std::optional<int32_t> NextInMinutes;
    bool Posts;
  };
  const TCase cases[] = {
      {"next item 10 min away", true, 0, 10, true},  {"next item 4 min away", true, 0, 4, false},
      {"empty list", true, 0, std::nullopt, true},     {"still recording", true, 1, 10, false},
      {"power-off not enabled", false, 0, 10, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    schedule->DeleteAllItems();
    if (c.NextInMinutes) {
      // Minutes to days: 10 minutes is 10 * 60 / 86400 of a day.
      ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + *c.NextInMinutes * 60 / 86400.0, 600)));
    }
    schedule->EnablePowerOffSchedule = c.Enabled;
    schedule->CurrentCapturingCount = c.Capturing;
    platform::TFakeWakeTimer fake;
    selfPowerOff = 0;
    Power(fake).StatusReceived();
    EXPECT_EQ(selfPowerOff, c.Posts ? 1 : 0);
  }
}

// Settings are applied and the launcher (window 9) gets remote command 1 at once. The power call
// follows only after 10000 ms, and with no next item it is a full power-off.
TEST_F(PowerTest, PowerOffWithAnEmptyListClosesTheProgramsThenPowersOffTenSecondsLater) {
  platform::TFakeWakeTimer fake;
  Power(fake).PowerOffRequested();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(posts, (std::vector<TPost>{{9, MsgRemoteCommand, 1, 0}}));
  wait->Advance(9999);
  EXPECT_TRUE(fakePower.Calls.empty());
  wait->Advance(1);
  EXPECT_EQ(fakePower.Calls, (std::vector<std::string>{"PowerOff"}));
  EXPECT_FALSE(wait->Active());
}

// With a start an hour away the machine hibernates instead, with the alarm armed 120 s before that
// start.
TEST_F(PowerTest, PowerOffWithAnItemAnHourAwayHibernatesWithTheAlarmSet) {
  const double start = clock.Now() + 1 / 24.0;
  ASSERT_TRUE(schedule->InsertItem(Item(start, 600)));
  platform::TFakeWakeTimer fake;
  Power(fake).PowerOffRequested();
  wait->Advance(10000);
  EXPECT_EQ(fakePower.Calls, (std::vector<std::string>{"Hibernate"}));
  ASSERT_TRUE(fake.Armed());
  EXPECT_EQ(*fake.Armed(), LocalDateTimeToWakeTime(start) - seconds(120));
}

// A start 60 s away leads to neither power-off nor hibernation after the wait.
TEST_F(PowerTest, PowerOffWithAStartNearDoesNothingAfterTheWait) {
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 60 / 86400.0, 600)));
  platform::TFakeWakeTimer fake;
  Power(fake).PowerOffRequested();
  wait->Advance(10000);
  EXPECT_TRUE(fakePower.Calls.empty());
}

}  // namespace

namespace {

class BerlinPowerTest : public PowerTest {
 protected:
  void SetUp() override {
    PowerTest::SetUp();
    UseTimeZone("Europe/Berlin");
  }
  // Seconds since the epoch, so alarms can be compared with the table's UTC values.
  static int64_t Utc(platform::TWakeTime t) { return duration_cast<seconds>(t.time_since_epoch()).count(); }
};

// Each start is converted to UTC, and the alarm must fall exactly 120 s before it. Any local time
// inside the skipped spring hour maps to the instant of the jump, the same as 03:00. A time in the
// repeated autumn hour takes its first, summer-time occurrence, so 03:00 gives an alarm at the
// second 02:58.
TEST_F(BerlinPowerTest, AlarmIsTwoMinutesOfRealTimeBeforeTheStartWhateverTheClocksDo) {
  struct TCase {
    const char* Name;
    double Start;
    int64_t StartUtc;
  };
  const TCase cases[] = {
      {"winter time", EncodeDateTime(2027, 1, 10, 10, 0, 0), 1799571600},  // 09:00 UTC
      {"summer time", EncodeDateTime(2027, 7, 1, 10, 0, 0), 1814428800},   // 08:00 UTC
      // 28 March 2027: the clocks jump from 02:00 to 03:00 (01:00 UTC).
      {"03:00 after the jump: alarm 01:58 winter time", EncodeDateTime(2027, 3, 28, 3, 0, 0), 1806195600},
      {"03:01 after the jump: alarm 01:59 winter time", EncodeDateTime(2027, 3, 28, 3, 1, 0), 1806195660},
      {"01:59:59 before the jump", EncodeDateTime(2027, 3, 28, 1, 59, 59), 1806195599},
      {"02:00 in the lost hour counts as the jump", EncodeDateTime(2027, 3, 28, 2, 0, 0), 1806195600},
      {"02:30 in the lost hour counts as the jump", EncodeDateTime(2027, 3, 28, 2, 30, 0), 1806195600},
      {"02:59:59 in the lost hour counts as the jump", EncodeDateTime(2027, 3, 28, 2, 59, 59), 1806195600},
      // 31 October 2027: 02:00 to 03:00 comes twice, first in summer time (from 00:00 UTC).
      {"02:01 in the repeated hour: its first time", EncodeDateTime(2027, 10, 31, 2, 1, 0), 1824940860},
      {"02:30 in the repeated hour: its first time", EncodeDateTime(2027, 10, 31, 2, 30, 0), 1824942600},
      {"03:00 after the repeated hour: alarm the second 02:58", EncodeDateTime(2027, 10, 31, 3, 0, 0), 1824948000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utc(LocalDateTimeToWakeTime(c.Start)), c.StartUtc);
    // One day before the start, since times are day counts, so the start lies in the future.
    clock.Set(c.Start - 1);
    platform::TFakeWakeTimer fake;
    Power(fake).SetWakeUpTimer(c.Start);
    ASSERT_TRUE(fake.Armed());
    EXPECT_EQ(Utc(*fake.Armed()), c.StartUtc - 120);
  }
}

}  // namespace
