/*
 * Builds a date dialog around QCalendarWidget. It replaces the widget's own navigation bar with
 * previous and next month buttons and a year/month label. OK copies the selected date into the
 * global CalendarYear, CalendarMonth and CalendarDay. ShowCalendarDialog runs the form modally and
 * exposes it through FormCalander only while exec runs.
 */
#include "CalendarForm.h"

#include "AgentCaptions.h"
#include "MultiLangInfo.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

// These stay zero until the first OK. Only OK writes them, so a cancel leaves the previous date in
// place.
int32_t CalendarYear = 0;
int32_t CalendarMonth = 0;
int32_t CalendarDay = 0;
// Points at the open dialog only during ShowCalendarDialog, and is null otherwise.
QPointer<TFormCalander> FormCalander;

TFormCalander::TFormCalander(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormCalander"));
  setWindowTitle(QStringLiteral("Date setting"));
  auto* layout = new QVBoxLayout(this);
  auto* month = new QHBoxLayout;
  SbtnPreviousMonth = new QPushButton(QStringLiteral("<"), this);
  PanelSelectedYear = new QLabel(this);
  PanelSelectedYear->setAlignment(Qt::AlignCenter);
  SbtnNextMonth = new QPushButton(QStringLiteral(">"), this);
  month->addWidget(SbtnPreviousMonth);
  month->addWidget(PanelSelectedYear, 1);
  month->addWidget(SbtnNextMonth);
  layout->addLayout(month);
  Calendar = new QCalendarWidget(this);
  Calendar->setFirstDayOfWeek(Qt::Sunday);
  // The built-in navigation is hidden; the buttons and the label above take its place.
  Calendar->setNavigationBarVisible(false);
  Calendar->setSelectedDate(QDate::currentDate());
  layout->addWidget(Calendar);
  LabelToday = new QLabel(QStringLiteral("LabelToday"), this);
  layout->addWidget(LabelToday);
  auto* buttons = new QHBoxLayout;
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  layout->addLayout(buttons);
  connect(SbtnPreviousMonth, &QPushButton::clicked, this, [this] { SbtnPreviousMonthClick(); });
  connect(SbtnNextMonth, &QPushButton::clicked, this, [this] { SbtnNextMonthClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Keeps the label in step whenever the shown page changes, by the buttons or by the widget
  // itself.
  connect(Calendar, &QCalendarWidget::currentPageChanged, this, [this] { ShowSelectedMonth(); });
  // Captions are set before the first month label. Without a "Today" caption, LabelToday keeps its
  // placeholder text.
  ApplyLanguage();
  ShowSelectedMonth();
}

void TFormCalander::ApplyLanguage() {
  SetCaption(this, "SetDate");
  SetCaption(BitBtnOK, "OK", true);
  SetCaption(BitBtnCancel, "Cancel", true);
  SetCaption(SbtnPreviousMonth, "PreMonth", true);
  SetCaption(SbtnNextMonth, "NextMonth", true);
  const QString today = GetLangCaption("Today");
  if (!today.isEmpty())
    LabelToday->setText(today + QStringLiteral(": ") + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

void TFormCalander::ShowSelectedMonth() {
  // Shows the year, a slash and the month number without padding, so month 3 appears as "3".
  PanelSelectedYear->setText(QStringLiteral("%1/%2").arg(Calendar->yearShown()).arg(Calendar->monthShown()));
}

void TFormCalander::MoveMonths(int months) {
  // Steps from the first day of the shown month, so that addMonths never has to shorten the day
  // itself.
  const QDate shown(Calendar->yearShown(), Calendar->monthShown(), 1);
  const QDate target = shown.addMonths(months);
  const QDate selected = Calendar->selectedDate();
  // The same day of the month, lowered to the new month's length.
  Calendar->setSelectedDate(QDate(target.year(), target.month(), std::min(selected.day(), target.daysInMonth())));
  // Moves the page after the selection, so that the target month is the one shown.
  Calendar->setCurrentPage(target.year(), target.month());
  ShowSelectedMonth();
}

void TFormCalander::SbtnPreviousMonthClick() { MoveMonths(-1); }
void TFormCalander::SbtnNextMonthClick() { MoveMonths(1); }

void TFormCalander::BitBtnOKClick() {
  const QDate date = Calendar->selectedDate();
  CalendarYear = date.year();
  CalendarMonth = date.month();
  CalendarDay = date.day();
  // Ends exec with Accepted, which ShowCalendarDialog turns into true.
  accept();
}

bool ShowCalendarDialog(QWidget* owner) {
  TFormCalander form(owner);
  // The form lives on the stack, so the pointer is cleared again before the form goes out of
  // scope.
  FormCalander = &form;
  const bool ok = form.exec() == QDialog::Accepted;
  FormCalander = nullptr;
  return ok;
}
