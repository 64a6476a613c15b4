#pragma once
// The modal guide window: the programme guide of the watched channel, one weekday to a tab,
// gathered from the parser filter while the window is open; a chosen event goes to the
// recording agent. The background guide gatherer is paused while it is open. What it does
// lives in TEPGFormLogic; the window shows it and passes clicks on.
#include <QDialog>
#include <memory>

#include "EPGFormLogic.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;

inline constexpr const char* kGuideWindowTitle = "Electronic Program Guide(EPG)";
inline constexpr int kGuideClientWidth = 610;
inline constexpr int kGuideClientHeight = 400;
inline constexpr int kGuideTabWidth = 80;
inline constexpr int kGuideTabHeight = 22;
// When set, the window writes the rows it shows to the file this variable names after every
// refresh: the shown weekday, then one line per row (end-to-end tests read what it lists).
inline constexpr const char* kGuideListFileVariable = "TAVELO_GUIDE_LIST_FILE";

class TiEPGForm : public QDialog {
  Q_OBJECT

 public:
  explicit TiEPGForm(QWidget* parent = nullptr, TEPGFormLogic::THooks hooks = {});
  ~TiEPGForm() override;

  // Closes the window (also when the application mode changes).
  void BitBtnFinishClick();
  void BitBtnStartClick();
  void BitBtnStopClick();
  void AddIEPGToSchedule();
  void TimerRefreshDataTimer();
  void RefreshEventList();
  // Stops guide delivery and leaves the parser's callback (the end of the modal loop).
  void StopDelivery();
  // Asks the parser for every guide event again (after a new offset or channel).
  void RedeliverEvents();

  TEPGFormLogic& Logic() { return logic_; }
  QTabBar* TabControlDate() const { return tabs_; }
  QTableWidget* EventList() const { return list_; }
  QComboBox* ComboBoxDaylight() const { return offsets_; }
  QPushButton* BitBtnAdd() const { return add_; }
  QPushButton* BitBtnStart() const { return start_; }
  QPushButton* BitBtnStop() const { return stop_; }
  QTimer* TimerRefreshData() const { return timer_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void ApplyLanguage();
  void WriteListFile(const std::vector<TGuideRow>& rows) const;
  void SetDelivery(bool running);

  TEPGFormLogic logic_;
  QTabBar* tabs_ = nullptr;
  QGroupBox* group_ = nullptr;
  QTableWidget* list_ = nullptr;
  QLabel* offsetLabel_ = nullptr;
  QComboBox* offsets_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* finish_ = nullptr;
  QTimer* timer_ = nullptr;
  bool delivering_ = false;
};

// Opens the guide window modally with the gatherer paused; always true.
bool ShowEPGForm();
bool IsEPGFormVisible();
bool EPGFormNoAction();
// After a tune: the lines already gathered stay.
void EPGFormChannelChanged();
// The open guide window, or nullptr.
TiEPGForm* EPGForm();
