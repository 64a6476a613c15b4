#pragma once
// Date-times of the agent: day counts since 30 December 1899 in local time, the fraction
// the time of day (the same doubles that the job records hold). Conversions to Qt's types
// live here, and a clock interface lets tests set "now".
#include <cstdint>
#include <QDateTime>
#include <QString>

// Whole days of a date-time (the date part); 0 for a value that is not finite.
double DateOf(double dateTime);
// Seconds of the time of day, milliseconds dropped (0 to 86399).
int32_t TimeOfDaySeconds(double dateTime);
// A date plus a time of day in seconds.
double ComposeDateTime(double date, int32_t seconds);
// 1 Sunday to 7 Saturday.
int32_t DayOfWeek(double dateTime);
// Whole seconds from a to b, negative when b is earlier; milliseconds dropped.
int64_t SecondsBetween(double a, double b);
// The local clock's reading at which a start is due: the start itself, or, for a start in
// the hour the clocks skip when they go forward, the reading just after the jump (the
// moment the wake-up alarm is armed for).
double DueReading(double start);

double DateTimeFromQt(const QDateTime& value);
QDateTime DateTimeToQt(double dateTime);
double EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
// The standard date-time text: the short date, a blank and the long time; the time part is
// left out at exactly midnight.
QString DateTimeText(double dateTime);

class IAgentClock {
 public:
  virtual ~IAgentClock() = default;
  virtual double Now() const = 0;
};
// The computer's local time.
const IAgentClock& SystemAgentClock();

// A clock that tests set and advance by hand.
class TManualAgentClock : public IAgentClock {
 public:
  explicit TManualAgentClock(double now = 0) : now_(now) {}
  double Now() const override { return now_; }
  void Set(double now) { now_ = now; }
  void AdvanceSeconds(double seconds) { now_ += seconds / 86400.0; }

 private:
  double now_;
};
