// Measures how long the guide window takes to show its first day when the parser delivers
// seven days of events for 150 services at once: the window is made, every event passes
// the parser's callback (only the watched service's are queued), the first timer tick
// converts the queue and the list shows today's rows. Prints the median of the runs.
//
//   guide_bench [runs]
#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EPGForm.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kServices = 150;
constexpr int kDays = 7;
constexpr int kSlotMinutes = 30;

std::vector<TEPGEventRecord> WeekOfEvents() {
  std::vector<TEPGEventRecord> events;
  const QDateTime start(QDate::currentDate(), QTime(0, 0), QTimeZone::utc());
  for (int service = 1; service <= kServices; ++service)
    for (int slot = 0; slot < kDays * 24 * 60 / kSlotMinutes; ++slot) {
      const QDateTime at = start.addSecs(int64_t{slot} * kSlotMinutes * 60);
      TEPGEventRecord e{};
      e.ServiceId = static_cast<uint16_t>(service);
      std::snprintf(e.EventDate, sizeof e.EventDate, "%.2d/%.2d/%.2d", at.date().month(), at.date().day(),
                    at.date().year() % 100);
      std::snprintf(e.StartTime, sizeof e.StartTime, "%.2d:%.2d:00", at.time().hour(), at.time().minute());
      std::snprintf(e.Duration, sizeof e.Duration, "00:%.2d:00", kSlotMinutes);
      std::snprintf(e.EventName, sizeof e.EventName, "Programme %d of service %d", slot, service);
      std::snprintf(e.EventText, sizeof e.EventText, "A description of programme %d, long enough to be typical "
                    "of what broadcasters send in their schedule tables.", slot);
      events.push_back(e);
    }
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<TEPGEventRecord> events = WeekOfEvents();
  std::vector<double> times;
  int rows = 0;
  for (int run = 0; run < runs; ++run) {
    TEPGFormLogic::THooks hooks;
    hooks.CurrentServiceId = [] { return 75; };
    const auto begin = TClock::now();
    TiEPGForm form(nullptr, hooks);
    form.show();
    for (const TEPGEventRecord& e : events) EPGFormEventCallback(e);
    form.TimerRefreshDataTimer();
    app.processEvents();
    const auto end = TClock::now();
    rows = form.EventList()->rowCount();
    times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    form.StopDelivery();
  }
  std::sort(times.begin(), times.end());
  std::printf("events delivered: %zu (%d services x %d days), rows of the first day: %d\n", events.size(), kServices,
              kDays, rows);
  std::printf("guide window to first day shown: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
              times[times.size() / 2], times.front(), times.back(), runs);
  return 0;
}
