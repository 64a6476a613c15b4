// The agent's dialogs and tray icon, driven as widgets (offscreen).
#include "AgentTestSupport.h"
#include "CalendarForm.h"
#include "EPGSetChannelForm.h"
#include "ItemEditorModel.h"
#include "RuleForm.h"
#include "ScheduleTypeInfo.h"
#include "SetScheduledRecordForm.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QKeyEvent>

#include "WidgetTestApplication.h"
#include <filesystem>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// Returns the shared widget application; a QApplication has to exist before any widget is built.
QApplication& App() {
  return testsupport::WidgetTestApplication();
}

class AgentFormsTest : public TAgentTest {
 protected:
  // Runs the base fixture first, for its environment, variant, presenter and clock, and then makes
  // sure the application exists.
  void SetUp() override {
    TAgentTest::SetUp();
    App();
  }
};

// The dialog's result is a weekday mask. Mask 5 (binary 101) ticks boxes 0 and 2, as the direct
// checks below show.
TEST_F(AgentFormsTest, WeekdayDialog) {
  struct TCase {
    int32_t Mask;
    std::function<void(TFormRule&)> Act;
    int32_t Result;
  };
  // Unselect all then OK gives 0. OK alone keeps 127. Select all from 0 gives 127. Rejecting
  // returns the mask passed in (10), even after box 6 was ticked.
  const TCase cases[] = {
      {5, [](TFormRule& f) { f.BitBtnunSelectAll->click(); f.BitBtnRuleOK->click(); }, 0},
      {127, [](TFormRule& f) { f.BitBtnRuleOK->click(); }, 127},
      {0, [](TFormRule& f) { f.BitBtnSelectAll->click(); f.BitBtnRuleOK->click(); }, 127},
      {10, [](TFormRule& f) { f.CheckBoxes[6]->setChecked(true); f.reject(); }, 10},  // closed otherwise
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    // The zero-delay timer runs the action inside the modal loop of ShowRuleDialog, while FormRule
    // points at that dialog; once the call returns, FormRule is null.
    QTimer::singleShot(0, [&] { c.Act(*FormRule); });
    EXPECT_EQ(ShowRuleDialog(nullptr, c.Mask), c.Result);
    EXPECT_TRUE(FormRule.isNull());
  }
  TFormRule five(nullptr, 5);
  EXPECT_TRUE(five.CheckBoxes[0]->isChecked());
  EXPECT_FALSE(five.CheckBoxes[1]->isChecked());
  EXPECT_TRUE(five.CheckBoxes[2]->isChecked());
  EXPECT_FALSE(five.windowFlags() & Qt::WindowCloseButtonHint);
  // Only OK closes it: Escape does not.
  five.show();
  // Escape is sent straight to the dialog, and the dialog stays visible.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&five, &escape);
  EXPECT_TRUE(five.isVisible());
}

// The timer lambda runs while the calendar dialog is modal. From March, two previous-month clicks
// reach January, which the year panel shows as "year/1". OK then stores the selected 15 January in
// CalendarYear, CalendarMonth and CalendarDay.
TEST_F(AgentFormsTest, DateDialogMovesByMonthsAndGivesTheDate) {
  const int year = QDate::currentDate().year();
  QTimer::singleShot(0, [&] {
    TFormCalander& f = *FormCalander;
    f.Calendar->setSelectedDate(QDate(year, 3, 31));
    f.Calendar->setCurrentPage(year, 3);
    f.SbtnPreviousMonthClick();
    f.SbtnPreviousMonthClick();
    EXPECT_EQ(f.PanelSelectedYear->text(), QStringLiteral("%1/1").arg(year));
    f.Calendar->setSelectedDate(QDate(year, 1, 15));
    f.BitBtnOK->click();
  });
  ASSERT_TRUE(ShowCalendarDialog(nullptr));
  EXPECT_EQ(CalendarYear, year);
  EXPECT_EQ(CalendarMonth, 1);
  EXPECT_EQ(CalendarDay, 15);

  // Cancel makes ShowCalendarDialog return false.
  QTimer::singleShot(0, [&] { FormCalander->BitBtnCancel->click(); });
  EXPECT_FALSE(ShowCalendarDialog(nullptr));

  // With a test language loaded, the "Today" caption starts the today label and "SetDate" becomes
  // the window title.
  UseLanguage("Today=Today\nSetDate=Set date\n");
  TFormCalander f(nullptr);
  EXPECT_TRUE(f.LabelToday->text().startsWith("Today: "));
  EXPECT_EQ(f.windowTitle(), "Set date");
}

// The four labels take the guide file's lines in order: channel, program, date and start time.
// CRLF endings are dropped, lines past the fourth are ignored, and any label without a line shows
// "N/A", as do all four when the file is missing.
TEST_F(AgentFormsTest, GuideChannelDialogShowsTheGuideText) {
  struct TCase {
    const char* File;
    QStringList Shown;
  };
  const TCase cases[] = {
      {nullptr, {"N/A", "N/A", "N/A", "N/A"}},
      {"Alpha News\r\nEvening bulletin\r\n", {"Alpha News", "Evening bulletin", "N/A", "N/A"}},
      {"7\nFilm\n2025/03/05\n20:15\nextra\n", {"7", "Film", "2025/03/05", "20:15"}},
      // The guide writes single-byte Windows-1252 text: 0xE9 is an e with an acute accent.
      {"Alpha Tw\xE9\nCaf\xE9 \x80 5\n",
       {QString::fromUtf8("Alpha Tw\u00E9"), QString::fromUtf8("Caf\u00E9 \u20AC 5"), "N/A", "N/A"}},
  };
  // Each case removes the file first so the previous case's guide text cannot carry over; a null
  // File leaves it missing.
  for (const TCase& c : cases) {
    std::filesystem::remove(dataFolder + "TIEPG.txt");
    if (c.File) testsupport::WriteFile(dataFolder + "TIEPG.txt", c.File);
    TFormSetEPGChannel f(nullptr, dataFolder);
    EXPECT_EQ((QStringList{f.LabelChannelValue->text(), f.LabelProgramValue->text(), f.LabelDateValue->text(),
                           f.LabelStartingTimeValue->text()}),
              c.Shown);
  }
}

// For each of three source/channel pairs, Next returns true and leaves the template's source and
// channel as they were.
TEST_F(AgentFormsTest, GuideChannelNextKeepsTheTemplate) {
  struct TCase {
    int32_t Source, Channel;
  };
  for (const TCase c : {TCase{0, 12}, TCase{1, 160}, TCase{csDVBS, 4321}}) {
    ItemTemplate.CaptureSource = c.Source;
    ItemTemplate.Channel = c.Channel;
    QTimer::singleShot(0, [] { FormSetEPGChannel->BitBtnNext->click(); });
    EXPECT_TRUE(ShowEPGChannelDialog(nullptr, dataFolder));
    EXPECT_EQ(ItemTemplate.CaptureSource, c.Source);
    EXPECT_EQ(ItemTemplate.Channel, c.Channel);
  }
  // Cancel makes the dialog return false, so no item is counted.
  int items = 0;
  QTimer::singleShot(0, [] { FormSetEPGChannel->BitBtnCancel->click(); });
  if (ShowEPGChannelDialog(nullptr, dataFolder)) ++items;
  EXPECT_EQ(items, 0);
  // ItemTemplate is global, so it is reset here to keep later tests starting from the defaults.
  ItemTemplate = DefaultItemTemplate();
}

// The notification area as the tests see it.
class TFakeTray : public ITrayBackend {
 public:
  bool Available() const override { return available; }
  void SetVisible(bool v) override { visible = v; }
  bool Visible() const override { return visible; }
  void SetToolTip(const QString& t) override { tip = t; }
  void SetIcon(const QIcon&) override {}
  // Only counts popups, so a test can see whether the menu would have appeared.
  void PopupMenu(QMenu&, const QPoint&) override { ++popups; }
  bool available = true;
  bool visible = false;
  QString tip;
  int popups = 0;
};

// The icon takes ownership of the backend, so `tray` is taken before the move to keep access to
// it. The callback gives the window that Minimize hides and Restore shows.
TEST_F(AgentFormsTest, TrayTipMenuAndWindow) {
  QWidget window;
  QMenu menu;
  auto backend = std::make_unique<TFakeTray>();
  TFakeTray& tray = *backend;
  TTrayIcon icon(std::move(backend), [&] { return &window; });
  icon.PopupMenu = &menu;

  // An 80-character hint is cut to its first 63 characters; an empty hint clears the tip.
  const QString eighty(80, QLatin1Char('x'));
  icon.SetHint(eighty);
  EXPECT_EQ(tray.tip, eighty.left(63));
  icon.SetHint(QString());
  EXPECT_TRUE(tray.tip.isEmpty());

  // With always-show on, the icon stays visible both while the window is hidden and after it is
  // restored.
  icon.SetAlwaysShowIcon(true);
  EXPECT_TRUE(tray.visible);
  window.show();
  icon.Minimize();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(tray.visible);
  icon.Restore();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(tray.visible);

  // A right click shows the menu only while the window is in the tray.
  tray.OnClicked(TTrayButton::Right);
  // The window is visible here, so the right click opens no menu.
  EXPECT_EQ(tray.popups, 0);
  icon.Minimize();
  tray.OnClicked(TTrayButton::Right);
  EXPECT_EQ(tray.popups, 1);

  std::vector<std::string> events;
  icon.OnMouseDown = [&](TTrayButton) { events.push_back("down"); };
  icon.OnClick = [&] { events.push_back("click"); };
  icon.OnMouseUp = [&](TTrayButton) { events.push_back("up"); };
  // A left click fires the handlers in the order down, click, up.
  tray.OnClicked(TTrayButton::Left);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up"}));
}

TEST_F(AgentFormsTest, TrayWithoutAlwaysShowComesAndGoesWithTheWindow) {
  QWidget window;
  auto backend = std::make_unique<TFakeTray>();
  TFakeTray& tray = *backend;
  TTrayIcon icon(std::move(backend), [&] { return &window; });
  window.show();
  icon.Minimize();
  // Without always-show, Minimize shows the icon and Restore hides it again.
  EXPECT_TRUE(tray.visible);
  EXPECT_TRUE(icon.IconShown());
  icon.Restore();
  EXPECT_FALSE(tray.visible);

  // No notification area: the window is minimised, never hidden out of reach.
  tray.available = false;
  // With no notification area, Minimize leaves the window visible.
  icon.Minimize();
  EXPECT_TRUE(window.isVisible());
}

// This is the first new item in insert mode, so the title and default combo texts come from the
// default template. DVB-S disables the format, size and bit-rate controls and raises the channel
// maximum to 20000. FM hides the video format list, shows the audio format list, and fixes the
// audio option at "Capture Audio only" with the combo disabled.
TEST_F(AgentFormsTest, ItemDialogShowsTheRulesAndKeepsOpenOnWarnings) {
  TScheduleTypeInfo sources(dataFolder);
  sources.BuildSourceList();
  ItemTemplate = DefaultItemTemplate();
  FirstNewItem = true;
  TFormSetScheduledRecord f(nullptr, TItemEditorModel::mInsert, {}, sources, "/out/");
  EXPECT_EQ(f.windowTitle(), "Scheduled Agent - Insert");
  EXPECT_EQ(f.ComboBoxCaptureFormat->currentText(), "MPEG 2");
  EXPECT_EQ(f.ComboBoxCaptureSize->currentText(), "640x480");
  EXPECT_EQ(f.ComboBoxFrameRate->currentText(), "30");
  EXPECT_EQ(f.ComboBoxCaptureQuality->currentText(), "Normal");

  f.ComboBoxCaptureSource->setCurrentIndex(sources.IndexOfSource(csDVBS));
  EXPECT_FALSE(f.ComboBoxCaptureFormat->isEnabled());
  EXPECT_FALSE(f.ComboBoxCaptureSize->isEnabled());
  EXPECT_FALSE(f.SpinEditBitRate->isEnabled());
  EXPECT_EQ(f.SpinEditChannel->maximum(), 20000);
  f.ComboBoxCaptureSource->setCurrentIndex(sources.IndexOfSource(csFM));
  EXPECT_TRUE(f.ComboBoxCaptureFormat->isHidden());
  EXPECT_FALSE(f.ComboBoxCaptureAudioFormat->isHidden());
  EXPECT_EQ(f.ComboBoxCaptureAudioOption->currentText(), "Capture Audio only");
  EXPECT_FALSE(f.ComboBoxCaptureAudioOption->isEnabled());
  f.ComboBoxCaptureSource->setCurrentIndex(sources.IndexOfSource(csDVBS));

  // A year ahead keeps the start in the future, so only the duration checks apply. A 10 s duration
  // and a 0 s duration are each refused with one warning dialog; 20 s is accepted.
  f.SpinEditYear->setValue(f.SpinEditYear->value() + 1);
  f.SpinEditDurationHour->setValue(0);
  f.SpinEditDurationMinute->setValue(0);
  f.SpinEditDurationSecond->setValue(10);
  f.BitBtnOK->click();
  EXPECT_FALSE(f.result() == QDialog::Accepted);
  f.SpinEditDurationSecond->setValue(0);
  EXPECT_TRUE(f.LabelDuration->text().contains("0 sec."));
  f.BitBtnOK->click();
  f.SpinEditDurationSecond->setValue(20);
  f.BitBtnOK->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.Result().CaptureSource, csDVBS);
  EXPECT_EQ(f.Result().Duration, 20);
  // Two dialogs in all: the first ends with the too-short text, the second with "(2005)", and the
  // accepted OK added none.
  ASSERT_EQ(shown->size(), 2u);
  EXPECT_EQ((*shown)[0].back(), "Capture duration is too short to do scheduled recording...");
  EXPECT_EQ(Warnings()[1], "(2005)");

  // February of a leap year, then April.
  f.SpinEditMonth->setValue(2);
  f.SpinEditYear->setValue(2028);
  f.SpinEditDay->setValue(29);
  EXPECT_EQ(f.SpinEditDay->value(), 29);
  f.SpinEditMonth->setValue(3);
  f.SpinEditDay->setValue(31);
  f.SpinEditMonth->setValue(4);
  EXPECT_EQ(f.SpinEditDay->value(), 30);
  EXPECT_EQ(f.SpinEditDay->maximum(), 30);
}

}  // namespace
