// The guide window's widgets without an engine: the day tabs drawn in the weekend colours
// with today's tab first, delivery that cannot start, and the list filled by the timer.
#include "EPGForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <cstring>

#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "ScheduleRecord.h"

namespace {

// The share of a rectangle's pixels close to a colour.
double ShareOf(const QImage& image, const QRect& area, QColor colour) {
  int hits = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x, ++all) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
          std::abs(c.blue() - colour.blue()) < 60)
        ++hits;
    }
  return all ? static_cast<double>(hits) / all : 0;
}

TEST(EPGForm, WeekendTabsStartButtonAndTheTimersList) {
  EngineTestApplication();
  TEPGFormLogic::THooks hooks;
  hooks.Today = [] { return QDate(2024, 3, 17); };  // a Sunday
  hooks.CurrentServiceId = [] { return 7; };
  TiEPGForm form(nullptr, hooks);
  form.show();
  QCoreApplication::processEvents();

  const QImage tabs = form.TabControlDate()->grab().toImage();
  const QRect sunday = form.TabControlDate()->tabRect(0).adjusted(2, 2, -2, -2);
  const QRect saturday = form.TabControlDate()->tabRect(6).adjusted(2, 2, -2, -2);
  const QRect monday = form.TabControlDate()->tabRect(1).adjusted(2, 2, -2, -2);
  EXPECT_GT(ShareOf(tabs, sunday, Qt::red), 0.005);
  EXPECT_GT(ShareOf(tabs, saturday, QColor(0, 128, 0)), 0.005);
  EXPECT_EQ(ShareOf(tabs, monday, Qt::red), 0);
  EXPECT_EQ(ShareOf(tabs, monday, QColor(0, 128, 0)), 0);

  // Without a parser filter delivery does not start: "Start" stays, the timer stays off.
  EXPECT_FALSE(form.BitBtnStart()->isHidden());
  EXPECT_TRUE(form.BitBtnStop()->isHidden());
  EXPECT_FALSE(form.TimerRefreshData()->isActive());
  EXPECT_EQ(form.ComboBoxDaylight()->count(), kGuideOffsetCount);
  EXPECT_EQ(form.ComboBoxDaylight()->itemText(0), "+12");
  EXPECT_EQ(form.ComboBoxDaylight()->itemText(11), "+01");
  EXPECT_EQ(form.ComboBoxDaylight()->itemText(12), "0");
  EXPECT_EQ(form.ComboBoxDaylight()->itemText(24), "-12");

  // An event reaching the callback is listed by the next tick, the last row selected.
  form.ComboBoxDaylight()->setCurrentIndex(12);
  TEPGEventRecord event{};
  event.ServiceId = 7;
  std::strcpy(event.EventDate, "03/17/24");
  std::strcpy(event.StartTime, "20:15:00");
  std::strcpy(event.Duration, "01:30:00");
  std::strcpy(event.EventName, "Crime");
  std::strcpy(event.EventText, "Episode 3");
  EPGFormEventCallback(event);
  form.TimerRefreshDataTimer();
  ASSERT_EQ(form.EventList()->rowCount(), 1);
  EXPECT_EQ(form.EventList()->item(0, 0)->text(), "20:15:00 - 21:45:00");
  EXPECT_EQ(form.EventList()->item(0, 1)->text(), "Crime");
  EXPECT_EQ(form.EventList()->item(0, 2)->text(), "Episode 3");
  EXPECT_EQ(form.EventList()->currentRow(), 0);

  form.StopDelivery();
  EPGFormEventCallback(event);
  EXPECT_EQ(form.Logic().PendingCount(), 0u);
}

// The list marks a row current without selecting it when it takes the focus with none
// current; that row is selected, and "Add" hands it over.
TEST(EPGForm, AddHandsOverTheRowTheListMarks) {
  EngineTestApplication();
  testsupport::TIsolatedEnvironment env;
  TEPGFormLogic::THooks hooks;
  hooks.Today = [] { return QDate(2024, 3, 17); };
  hooks.CurrentServiceId = [] { return 7; };
  hooks.DataFolder = [&] { return env.Root() + "/"; };
  int32_t posts = 0;
  hooks.PostToAgent = [&](int32_t, int32_t) { return ++posts > 0; };
  TiEPGForm form(nullptr, hooks);
  form.show();
  form.ComboBoxDaylight()->setCurrentIndex(12);
  for (const char* start : {"20:15:00", "21:45:00"}) {
    TEPGEventRecord event{};
    event.ServiceId = 7;
    std::strcpy(event.EventDate, "03/17/24");
    std::strcpy(event.StartTime, start);
    std::strcpy(event.Duration, "01:30:00");
    std::strcpy(event.EventName, "Crime");
    EPGFormEventCallback(event);
  }
  form.TimerRefreshDataTimer();
  QTableWidget* list = form.EventList();
  ASSERT_EQ(list->rowCount(), 2);
  list->selectionModel()->clearSelection();
  list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
  form.BitBtnAdd()->click();
  TScheduleRecord record;
  ASSERT_TRUE(ReadScheduleRecord(env.Root() + "/" + kGuideJobFileName, record));
  EXPECT_NEAR(record.StartTime, QDate(1899, 12, 30).daysTo(QDate(2024, 3, 17)) + (20.25 / 24), 1e-9);
  EXPECT_EQ(posts, 1);
  form.StopDelivery();
}

}  // namespace
