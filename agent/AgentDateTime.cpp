/*
 * Converts the agent's day-count date-times, days since 30 December 1899 with the time of day as
 * the fraction, to and from parts, seconds and Qt types. Each calculation first clamps damaged
 * values so conversions to integers stay defined. A system clock implements IAgentClock for real
 * runs.
 */
#include "AgentDateTime.h"

#include "LocalTime.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Far beyond any date a schedule holds; keeps integer conversions defined for damaged values.
constexpr double kMaxDays = 3.0e6;

double Clamped(double days) {
  // A NaN or infinity becomes 0, the base date.
  if (!std::isfinite(days)) return 0;
  return std::clamp(days, -kMaxDays, kMaxDays);
}

const QDate& BaseDate() {
  static const QDate base(1899, 12, 30);
  return base;
}

}  // namespace

double DateOf(double dateTime) { return std::trunc(Clamped(dateTime)); }

int32_t TimeOfDaySeconds(double dateTime) {
  const double v = Clamped(dateTime);
  // The fraction's magnitude is used, so -1.25 gives 0.25, six in the morning. A value just short
  // of a whole day rounds to 86400000 ms and is capped at 86399.
  const double fraction = std::fabs(v - std::trunc(v));
  const int64_t ms = std::llround(fraction * static_cast<double>(kMsPerDay));
  return static_cast<int32_t>(std::min<int64_t>(ms / 1000, 86399));
}

double ComposeDateTime(double date, int32_t seconds) { return date + seconds / 86400.0; }

int32_t DayOfWeek(double dateTime) {
  // Day 0, 30 December 1899, was a Saturday.
  const auto day = static_cast<int64_t>(std::floor(Clamped(dateTime)));
  // Day 0 gives (6 % 7) + 1 = 7, Saturday, and day 1 gives 1, Sunday. The double modulo keeps
  // earlier days in range: day -1 gives 6, Friday.
  return static_cast<int32_t>(((day + 6) % 7 + 7) % 7) + 1;
}

int64_t SecondsBetween(double a, double b) {
  // The magnitude is split into whole days and a rounded fraction, then the sign is applied after
  // truncation. So 0.5 days gives 43200 either way round.
  const double diff = Clamped(Clamped(b) - Clamped(a));
  const double magnitude = std::fabs(diff);
  const double days = std::trunc(magnitude);
  const int64_t ms = static_cast<int64_t>(days) * kMsPerDay +
                     std::llround((magnitude - days) * static_cast<double>(kMsPerDay));
  const int64_t seconds = ms / 1000;
  return diff < 0 ? -seconds : seconds;
}

double DueReading(double start) {
  if (!IsConvertibleDateTime(start)) return start;
  const double reading = InstantToLocalDateTime(LocalDateTimeToInstant(start));
  // The local time is taken to an instant and back. A start in the skipped hour comes back at
  // least a second later and that reading is used. Any other start is returned as given.
  return SecondsBetween(start, reading) != 0 ? reading : start;
}

double DateTimeFromQt(const QDateTime& value) {
  const double days = static_cast<double>(BaseDate().daysTo(value.date()));
  const QTime time = value.time();
  return days + time.msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
}

QDateTime DateTimeToQt(double dateTime) {
  const double v = Clamped(dateTime);
  const double days = std::trunc(v);
  const double fraction = std::fabs(v - days);
  int64_t ms = std::llround(fraction * static_cast<double>(kMsPerDay));
  int64_t dayCount = static_cast<int64_t>(days);
  // A fraction that rounds up to a full day moves to midnight of the next day, since QTime cannot
  // hold 24:00.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++dayCount;
  }
  return QDateTime(BaseDate().addDays(dayCount), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

double EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  const double date = static_cast<double>(BaseDate().daysTo(QDate(year, month, day)));
  return ComposeDateTime(date, hour * 3600 + minute * 60 + second);
}

QString DateTimeText(double dateTime) {
  const QDateTime value = DateTimeToQt(dateTime);
  const QLocale locale = QLocale::system();
  QString text = locale.toString(value.date(), QLocale::ShortFormat);
  // The test is on the rounded time, so a value a fraction of a millisecond past midnight also
  // shows the date alone.
  if (value.time().msecsSinceStartOfDay() == 0) return text;
  // The long time format without the time-zone name.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return text + QLatin1Char(' ') + locale.toString(value.time(), format.trimmed());
}

namespace {
class TSystemAgentClock : public IAgentClock {
 public:
  double Now() const override { return DateTimeFromQt(QDateTime::currentDateTime()); }
};
}  // namespace

const IAgentClock& SystemAgentClock() {
  static const TSystemAgentClock clock;
  return clock;
}
