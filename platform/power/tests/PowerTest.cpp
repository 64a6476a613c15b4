// The wake-up alarm backends and logind's power calls (on a private bus with a stand-in
// manager; the real power-off is never asked for).
#include "PowerControl.h"
#include "WakeTimer.h"
#include "IsolatedEnvironment.h"
#include "PrivateBus.h"
#include "WaitScale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace platform;
using namespace std::chrono;

namespace {

// CLOCK_REALTIME arms the same way without CLOCK_REALTIME_ALARM's capability. An alarm 5 h ahead
// should leave 18000 s, within 2 s.
TEST(WakeTimerTest, TimerFdHoldsTheAbsoluteTimeUntilCancelled) {
  auto timer = TTimerFdWakeTimer::Create(CLOCK_REALTIME);
  ASSERT_TRUE(timer);
  // A fresh timerfd is disarmed, so nothing is reported as remaining.
  EXPECT_FALSE(timer->KernelRemaining());
  const auto when = system_clock::now() + hours(5);
  ASSERT_TRUE(timer->Arm(when));
  const auto left = timer->KernelRemaining();
  ASSERT_TRUE(left);
  EXPECT_NEAR(duration_cast<seconds>(*left).count(), 5 * 3600, 2);
  ASSERT_TRUE(timer->Armed());
  // Armed is rebuilt from the remaining time, hence the 2 s tolerance.
  EXPECT_NEAR(duration_cast<seconds>(*timer->Armed() - when).count(), 0, 2);

  // Re-arming replaces the time.
  ASSERT_TRUE(timer->Arm(when + minutes(30)));
  // 5*3600+1800 = 19800 s: the second Arm replaced the first time instead of adding a second
  // alarm.
  EXPECT_NEAR(duration_cast<seconds>(*timer->KernelRemaining()).count(), 5 * 3600 + 1800, 2);
  timer->Cancel();
  EXPECT_FALSE(timer->KernelRemaining());
  EXPECT_FALSE(timer->Armed());
}

TEST(WakeTimerTest, RtcFileTakesSecondsSinceTheEpochAndZeroToClear) {
  testsupport::TIsolatedEnvironment env;
  const std::string file = env.Root() + "/wakealarm";
  // Creates the file empty so that Usable finds something to write.
  testsupport::WriteFile(file, "");
  TRtcWakeTimer timer(file);
  ASSERT_TRUE(timer.Usable());
  // A fixed instant, so that the file's exact contents can be compared.
  const auto when = system_clock::time_point(seconds(1900000000));
  ASSERT_TRUE(timer.Arm(when));
  // Arm wrote 0 first, but each write truncates the file, so only the new time remains.
  EXPECT_EQ(testsupport::ReadFile(file), "1900000000\n");
  EXPECT_EQ(timer.Armed(), when);
  timer.Cancel();
  // Cancel writes 0 because an alarm was recorded.
  EXPECT_EQ(testsupport::ReadFile(file), "0\n");
  EXPECT_FALSE(timer.Armed());

  TRtcWakeTimer missing(env.Root() + "/no/such/wakealarm");
  EXPECT_FALSE(missing.Usable());
  // The file cannot be opened for writing, so Arm fails and records nothing.
  EXPECT_FALSE(missing.Arm(when));
}

TEST(WakeTimerTest, ChoiceFollowsWhatThisComputerPermits) {
  testsupport::TIsolatedEnvironment env;
  const std::string file = env.Root() + "/wakealarm";
  testsupport::WriteFile(file, "");
  // Nothing is armed by choosing.
  const bool alarmClock = TTimerFdWakeTimer::Create(CLOCK_REALTIME_ALARM) != nullptr;
  EXPECT_EQ(CreateWakeTimer(file)->Name(), alarmClock ? "timerfd CLOCK_REALTIME_ALARM" : "RTC wake alarm " + file);
  if (!alarmClock) {
    // The file does not exist and, on this branch, the alarm clock is unavailable, so the last
    // backend is chosen.
    const auto none = CreateWakeTimer(env.Root() + "/no/wakealarm");
    EXPECT_EQ(none->Name(), "none");
    // That backend remembers the time but reports false from Arm.
    EXPECT_FALSE(none->Arm(system_clock::now() + hours(1)));
  }
}

}  // namespace

// logind's manager as far as the agent uses it.
class TFakeLogindManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  // Lock guards Calls. The counters and flags are atomics, so the test can change them while the
  // slots read them.
  std::mutex Lock;
  std::vector<std::string> Calls;
  std::atomic<bool> Hibernatable{true};
  std::atomic<int> CanHibernateCalls{0};
  std::atomic<int> AnswerDelayMs{0};

 public slots:
  // Counts every question. AnswerDelayMs delays the reply, and any answer other than "yes" reads
  // as not hibernatable.
  QString CanHibernate() {
    ++CanHibernateCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(AnswerDelayMs.load()));
    return Hibernatable ? QStringLiteral("yes") : QStringLiteral("na");
  }
  // Records the interactive flag as 1 or 0, so the test can see that false was sent.
  void PowerOff(bool interactive) {
    const std::lock_guard guard(Lock);
    Calls.push_back(std::string("PowerOff ") + (interactive ? "1" : "0"));
  }
  void Hibernate(bool interactive) {
    const std::lock_guard guard(Lock);
    Calls.push_back(std::string("Hibernate ") + (interactive ? "1" : "0"));
  }
};

namespace {

class LogindPowerTest : public ::testing::Test {
 protected:
  // Exports the fake manager under logind's path and service name on the private bus; the second
  // callback removes the object again.
  void SetUp() override {
    testsupport::TestCoreApplication("platform_power_tests");
    ASSERT_TRUE(bus_.Start());
    ASSERT_TRUE(bus_.Serve(
        "power-test-server",
        [this](QDBusConnection& bus) {
          manager_ = std::make_unique<TFakeLogindManager>();
          bus.registerObject("/org/freedesktop/login1", manager_.get(), QDBusConnection::ExportAllSlots);
          bus.registerService("org.freedesktop.login1");
        },
        [](QDBusConnection& bus) { bus.unregisterObject("/org/freedesktop/login1"); }));
  }
  void TearDown() override {
    // Drops the named client connection, so the next test's Client opens a fresh one.
    QDBusConnection::disconnectFromBus("power-test-client");
    bus_.Stop();
  }
  // Every call uses the same connection name, so all clients within one test share a connection.
  QDBusConnection Client() { return QDBusConnection::connectToBus(bus_.Address(), "power-test-client"); }

  testsupport::TPrivateBus bus_;
  std::unique_ptr<TFakeLogindManager> manager_;
};

// A second object is needed because power keeps its first answer until the period is over.
TEST_F(LogindPowerTest, AsksLogindWithoutInteractiveAuthorisation) {
  TLogindPowerControl power(Client());
  EXPECT_TRUE(power.CanHibernate());
  manager_->Hibernatable = false;
  EXPECT_FALSE(TLogindPowerControl(Client()).CanHibernate());
  EXPECT_TRUE(power.Hibernate());
  EXPECT_TRUE(power.PowerOff());
  const std::lock_guard guard(manager_->Lock);
  // Both calls carried interactive=false and arrived in the order they were made.
  EXPECT_EQ(manager_->Calls, (std::vector<std::string>{"Hibernate 0", "PowerOff 0"}));
}

// A 2 s period keeps the test short. The 1.5 s delay is longer than the 300 ms bound, so any
// blocking call would be seen.
TEST_F(LogindPowerTest, ASlowLogindIsAskedOnceAPeriodAndNeverWaitedForAfterTheFirstAnswer) {
  const auto refresh = seconds(2);
  TLogindPowerControl power(Client(), refresh);
  EXPECT_TRUE(power.CanHibernate());
  EXPECT_EQ(manager_->CanHibernateCalls, 1);

  // Logind now takes 1.5 s to answer, and its answer changes.
  manager_->AnswerDelayMs = 1500;
  manager_->Hibernatable = false;
  const auto askTimes = [&](int times) {
    const auto begin = steady_clock::now();
    for (int i = 0; i < times; ++i) EXPECT_TRUE(power.CanHibernate());
    return steady_clock::now() - begin;
  };
  // Scheduler passes within the period take the answer held, without a question.
  EXPECT_LT(askTimes(5), milliseconds(300));
  EXPECT_EQ(manager_->CanHibernateCalls, 1);

  // After the period one question goes out; the passes meanwhile do not wait for it.
  std::this_thread::sleep_for(refresh);
  // The first of these calls sends the question, yet none of them waits the 1.5 s.
  EXPECT_LT(askTimes(5), milliseconds(300));
  bool answer = true;
  // processEvents lets the asynchronous reply be delivered. The loop stops once the stored answer
  // turns false or the scaled 20 s run out.
  for (const auto until = steady_clock::now() + testsupport::Scaled(seconds(20)); answer && steady_clock::now() < until;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    answer = power.CanHibernate();
  }
  EXPECT_FALSE(answer) << "the new answer is taken when it arrives";
  // Exactly two: while the question was in flight, pending_ stopped the loop's calls from sending
  // more. The fresh answeredAt_ also keeps a new period from starting during the rest of the loop.
  EXPECT_EQ(manager_->CanHibernateCalls, 2);
}

TEST_F(LogindPowerTest, WithoutLogindNothingIsPossible) {
  // Nothing listens at this address, so the connection is never connected and every call fails
  // without waiting.
  TLogindPowerControl none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "power-test-none"));
  EXPECT_FALSE(none.CanHibernate());
  EXPECT_FALSE(none.PowerOff());
  EXPECT_FALSE(none.Hibernate());
  QDBusConnection::disconnectFromBus("power-test-none");
}

}  // namespace

#include "PowerTest.moc"
