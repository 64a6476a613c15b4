// Measures the guide window's work on a week of the watched service's guide, as the parser
// delivers it: every event given belongs to the watched service, so the window converts
// all of them. The events arrive on a thread of their own (the parser's) while the window
// is open; the window's own refresh timer then fires, converts the queue and lists the
// first day. Printed, as medians over the runs:
//   - the delivery (the callback's work per event, on the delivering thread),
//   - the timer tick that converts the queue and fills the list (from the timer's event to
//     the end of its handler, on the user-interface thread),
//   - the time from the window's creation to the first day listed, which includes the
//     timer's interval (the design's 2 s).
//
//   guide_bench [runs (default 9)] [minutes between events (default 5)]
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "EPGForm.h"

namespace {

using bench::Median;
using bench::Ms;
using bench::TClock;
constexpr uint16_t kWatchedService = 75;
constexpr int kDays = 7;

std::vector<TEPGEventRecord> WeekOfEvents(int slotMinutes) {
  std::vector<TEPGEventRecord> events;
  const QDateTime start(QDate::currentDate(), QTime(0, 0), QTimeZone::utc());
  for (int slot = 0; slot < kDays * 24 * 60 / slotMinutes; ++slot) {
    const QDateTime at = start.addSecs(int64_t{slot} * slotMinutes * 60);
    TEPGEventRecord e{};
    e.ServiceId = kWatchedService;
    std::snprintf(e.EventDate, sizeof e.EventDate, "%.2d/%.2d/%.2d", at.date().month(), at.date().day(),
                  at.date().year() % 100);
    std::snprintf(e.StartTime, sizeof e.StartTime, "%.2d:%.2d:00", at.time().hour(), at.time().minute());
    std::snprintf(e.Duration, sizeof e.Duration, "00:%.2d:00", slotMinutes);
    std::snprintf(e.EventName, sizeof e.EventName, "Programme %d", slot);
    std::snprintf(e.EventText, sizeof e.EventText,
                  "A description of programme %d, long enough to be typical of what broadcasters send in their "
                  "schedule tables.",
                  slot);
    events.push_back(e);
  }
  return events;
}

// Notes when the timer's event reaches it (before its timeout handlers run).
class TTimerWatch : public QObject {
 public:
  TClock::time_point Fired{};
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) Fired = TClock::now();
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int slotMinutes = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 59) : 5;
  const std::vector<TEPGEventRecord> events = WeekOfEvents(slotMinutes);
  std::vector<double> deliveries, ticks, shown;
  int rows = 0, expectedRows = 0;
  for (const TEPGEventRecord& e : events)
    if (std::strncmp(e.EventDate, events.front().EventDate, sizeof e.EventDate) == 0) ++expectedRows;
  for (int run = 0; run < runs; ++run) {
    TEPGFormLogic::THooks hooks;
    hooks.CurrentServiceId = [] { return int32_t{kWatchedService}; };
    const auto begin = TClock::now();
    TiEPGForm form(nullptr, hooks);
    form.show();
    TTimerWatch watch;
    form.TimerRefreshData()->installEventFilter(&watch);
    double tick = -1;
    QEventLoop loop;
    // Connected after the window's own handler, so it runs once that has listed the rows.
    QObject::connect(form.TimerRefreshData(), &QTimer::timeout, &loop, [&] {
      if (form.EventList()->rowCount() == 0) return;
      tick = Ms(TClock::now() - watch.Fired);
      loop.quit();
    });
    // The window starts its timer when the parser filter starts delivery; the bench has
    // no parser filter in a graph and delivers itself, so it starts the timer as that would.
    form.TimerRefreshData()->start();
    double delivery = 0;
    std::thread parser([&] {
      const auto from = TClock::now();
      for (const TEPGEventRecord& e : events) EPGFormEventCallback(e);
      delivery = Ms(TClock::now() - from);
    });
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    loop.exec();
    parser.join();
    rows = form.EventList()->rowCount();
    if (tick < 0 || rows != expectedRows) {
      std::fprintf(stderr, "guide_bench: the first day shows %d rows, %d expected\n", rows, expectedRows);
      return 1;
    }
    deliveries.push_back(delivery);
    ticks.push_back(tick);
    shown.push_back(Ms(TClock::now() - begin));
    form.StopDelivery();
  }
  std::printf("events delivered: %zu of the watched service (%d days, one every %d minutes), all converted; rows of "
              "the first day: %d (load%s)\n",
              events.size(), kDays, slotMinutes, rows, bench::LoadAverageText().c_str());
  std::printf("delivery on the parser's thread: median %.2f ms\n", Median(deliveries));
  std::printf("timer tick converting them and listing the first day: median %.1f ms (min %.1f, max %.1f)\n",
              Median(ticks), *std::min_element(ticks.begin(), ticks.end()), *std::max_element(ticks.begin(), ticks.end()));
  std::printf("window made to first day listed (with the timer's interval): median %.0f ms over %d runs\n",
              Median(shown), runs);
  return 0;
}
