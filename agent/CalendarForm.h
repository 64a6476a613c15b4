#pragma once
// The date dialog that picks the start date of a once-only item.
#include <QDialog>
#include <QPointer>
#include <cstdint>

class QCalendarWidget;
class QLabel;
class QPushButton;

// The date chosen by the last OK.
extern int32_t CalendarYear;
extern int32_t CalendarMonth;
extern int32_t CalendarDay;

class TFormCalander : public QDialog {
  Q_OBJECT

 public:
  explicit TFormCalander(QWidget* owner);
  void ApplyLanguage();
  void ShowSelectedMonth();
  void SbtnPreviousMonthClick();
  void SbtnNextMonthClick();
  void BitBtnOKClick();

  QCalendarWidget* Calendar = nullptr;
  QLabel* PanelSelectedYear = nullptr;
  QPushButton* SbtnPreviousMonth = nullptr;
  QPushButton* SbtnNextMonth = nullptr;
  QLabel* LabelToday = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  void MoveMonths(int months);
};

extern QPointer<TFormCalander> FormCalander;

// True on OK, with the date in CalendarYear, CalendarMonth and CalendarDay.
bool ShowCalendarDialog(QWidget* owner);
