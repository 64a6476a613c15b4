/*
 * Builds and runs the modal guide dialog. The constructor lays out the widgets and sets the zone
 * offset from the computer's clock. It then registers the parser callback, opens the logic and
 * starts delivery, in that order. Parser events are queued by the logic. Each timer tick may
 * convert them into lines, after which RefreshEventList rebuilds the table from the rows the logic
 * returns. Buttons hand selections to the logic, and the global TheEPGForm points at the dialog
 * only while ShowEPGForm runs its modal loop.
 */
#include "EPGForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "CommandDispatcher.h"
#include "DialogKeys.h"
#include "DVBSInfo.h"
#include "EPGDataGatherer.h"
#include "FormMainWindow.h"
#include "MultiLangInfo.h"
#include "TextCodec.h"

namespace {

// Set and cleared by ShowEPGForm around the modal loop, and cleared again by the destructor.
TiEPGForm* TheEPGForm = nullptr;

// Returns null when there is no DVBSInfo, so callers test the result before use.
std::shared_ptr<ITAParserFilter> ParserFilter() { return TheDVBSInfo ? TheDVBSInfo->ITAParserFilter : nullptr; }

// The low byte is red, the next is green and the third is blue. For example, 0x0000FF gives (255,
// 0, 0).
QColor FromColorRef(int32_t color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Day tabs drawn with the weekend colours: red for Sunday, green for Saturday, the active
// tab in bold.
class TGuideTabBar : public QTabBar {
 public:
  TGuideTabBar(QWidget* parent, const TEPGFormLogic& logic) : QTabBar(parent), logic_(logic) {}

 protected:
  // Each tab is drawn by hand so that each can carry its own text colour. The text is centred with
  // a one-pixel nudge: a tab 80 wide with text 30 wide starts at left + 26.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int tab = 0; tab < count(); ++tab) {
      const QRect rect = tabRect(tab);
      painter.fillRect(rect, palette().color(QPalette::Button));
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      QFont font = painter.font();
      font.setBold(tab == currentIndex());
      painter.setFont(font);
      painter.setPen(FromColorRef(GuideTabColor(tab, logic_.TodayWeekday)));
      const QFontMetrics metrics(font);
      const QString text = tabText(tab);
      const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(text)) / 2 + 1;
      const int y = rect.top() + (rect.height() - metrics.height()) / 2 + 1;
      painter.drawText(QRect(x, y, metrics.horizontalAdvance(text) + 2, metrics.height()), Qt::AlignLeft, text);
    }
  }

 private:
  // TodayWeekday is read from the dialog's logic on each paint.
  const TEPGFormLogic& logic_;
};

// Every action button shares this bold, dark-blue look and a fixed position.
QPushButton* MakeButton(QWidget* parent, const char* caption, QRect bounds) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  button->setPalette(palette);
  button->setGeometry(bounds);
  return button;
}

}  // namespace

TiEPGForm* EPGForm() { return TheEPGForm; }

TiEPGForm::TiEPGForm(QWidget* parent, TEPGFormLogic::THooks hooks) : QDialog(parent), logic_(std::move(hooks)) {
  setObjectName("iEPGForm");
  setWindowTitle(QString::fromLatin1(kGuideWindowTitle));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Finish and the system menu close the guide; Escape does not.
  platform::KeepOpenOnEscape(*this);
  setFixedSize(kGuideClientWidth, kGuideClientHeight);

  tabs_ = new TGuideTabBar(this, logic_);
  tabs_->setObjectName("TabControlDate");
  tabs_->setExpanding(false);
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: %2px; }").arg(kGuideTabWidth).arg(kGuideTabHeight));
  tabs_->setDrawBase(false);
  // Placeholder captions 1 to 7. They are replaced below by the day names where the language has
  // them.
  for (int i = 1; i <= 7; ++i) tabs_->addTab(QString::number(i));
  tabs_->setGeometry(4, 4, kGuideClientWidth - 8, 24);

  group_ = new QGroupBox(QStringLiteral("Channel Information"), this);
  group_->setGeometry(4, 30, kGuideClientWidth - 8, 326);
  list_ = new QTableWidget(0, 3, group_);
  list_->setObjectName("LMDListBoxIEPGItem");
  list_->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Title"), QStringLiteral("Descriptor")});
  list_->setColumnWidth(0, 160);
  list_->setColumnWidth(1, 180);
  list_->setColumnWidth(2, 300);
  list_->setShowGrid(true);
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setGeometry(8, 18, kGuideClientWidth - 24, 270);
  offsetLabel_ = new QLabel(QStringLiteral("GMT offset"), group_);
  offsetLabel_->setGeometry(8, 294, 80, 24);
  offsets_ = new QComboBox(group_);
  offsets_->setObjectName("ComboBoxDaylight");
  // Index i shows 12 - i hours, the same mapping GuideOffsetHours uses. For example, index 7 shows
  // "+05", index 15 shows "-03" and index 12 shows "0".
  for (int i = 0; i < kGuideOffsetCount; ++i) {
    const int hours = 12 - i;
    offsets_->addItem(hours == 0 ? QStringLiteral("0") : QString::asprintf("%+03d", hours));
  }
  offsets_->setGeometry(90, 294, 70, 24);

  previous_ = MakeButton(this, "Previous", QRect(4, 364, 130, 28));
  next_ = MakeButton(this, "Next", QRect(138, 364, 130, 28));
  add_ = MakeButton(this, "Add", QRect(292, 364, 90, 28));
  start_ = MakeButton(this, "Start", QRect(386, 364, 90, 28));
  // Start and Stop share one position. SetDelivery keeps only one of them visible.
  stop_ = MakeButton(this, "Stop", QRect(386, 364, 90, 28));
  finish_ = MakeButton(this, "Finish", QRect(516, 364, 90, 28));
  timer_ = new QTimer(this);
  timer_->setInterval(static_cast<int>(kGuideRefreshMilliseconds));

  // The offset of the computer's zone now (daylight saving included).
  logic_.OffsetIndex = GuideOffsetIndex(QDateTime::currentDateTime().offsetFromUtc());
  offsets_->setCurrentIndex(logic_.OffsetIndex);
  // Clears any gathered lines and resets the tick count before anything is queued.
  logic_.SetOffsetIndex(logic_.OffsetIndex);
  ApplyLanguage();
  // The callback is registered before Open. Events arriving before then find no open logic and are
  // ignored.
  if (const auto filter = ParserFilter()) filter->SetEPGCallback(EPGFormEventCallback);
  start_->show();
  stop_->hide();

  // Indexed by weekday - 1 with Sunday first, matching GuideWeekday's numbering where 1 is Sunday
  // and 7 is Saturday.
  static constexpr const char* kDayKeys[] = {"Sun", "Mon", "Tue", "Wed", "Thr", "Fri", "Sat"};
  for (int32_t weekday = 1; weekday <= 7; ++weekday) {
    const QString caption = GetLangCaption(kDayKeys[weekday - 1]);
    // Tab 0 is today. With today Wednesday (4), Sunday (1) goes on tab (1 + 7 - 4) % 7 = 4.
    if (!caption.isEmpty()) tabs_->setTabText(TabOfWeekday(weekday, logic_.TodayWeekday), caption);
  }
  tabs_->setCurrentIndex(0);
  // Lines are still empty here, so the table starts empty, and the list file (if requested) is
  // written with no rows.
  RefreshEventList();
  logic_.Open();
  BitBtnStartClick();

  // Signals are connected only after the initial tab and offset are set, so that setup does not
  // run these handlers.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
    logic_.SelectTab(tab);
    RefreshEventList();
  });
  connect(offsets_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A new offset discards every gathered line. The table empties and redelivery refills it in
    // the new zone.
    logic_.SetOffsetIndex(index);
    RefreshEventList();
    RedeliverEvents();
  });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { AddIEPGToSchedule(); });
  // The list makes a row current without selecting it when it takes the focus with no row
  // current (after a refill, say); the row it marks is the row "Add" hands over.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (current.isValid() && !list_->selectionModel()->hasSelection()) list_->selectRow(current.row());
  });
  connect(add_, &QPushButton::clicked, this, &TiEPGForm::AddIEPGToSchedule);
  connect(start_, &QPushButton::clicked, this, &TiEPGForm::BitBtnStartClick);
  connect(stop_, &QPushButton::clicked, this, &TiEPGForm::BitBtnStopClick);
  connect(finish_, &QPushButton::clicked, this, &TiEPGForm::BitBtnFinishClick);
  // Runs the dispatcher command and then asks for the whole guide again, since the tuned service
  // may have changed. activateWindow brings focus back to the guide.
  connect(previous_, &QPushButton::clicked, this, [this] {
    ExecuteCommand(4002);
    RedeliverEvents();
    activateWindow();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    ExecuteCommand(4001);
    RedeliverEvents();
    activateWindow();
  });
  connect(timer_, &QTimer::timeout, this, &TiEPGForm::TimerRefreshDataTimer);
}

TiEPGForm::~TiEPGForm() {
  // Stops parser delivery and detaches the logic, so the callback cannot reach this dialog once it
  // is gone.
  StopDelivery();
  if (TheEPGForm == this) TheEPGForm = nullptr;
}

void TiEPGForm::ApplyLanguage() {
  for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(tabs_), static_cast<QWidget*>(list_)})
    ApplyLangFont(*widget);
  ApplyLangToControl(group_, "ChannelInformation", false);
  static constexpr const char* kHeaderKeys[] = {"EPGTime", "EPGTitle", "ChannelDescriptor"};
  for (int column = 0; column < 3; ++column) {
    const QString caption = GetLangCaption(kHeaderKeys[column]);
    // Header captions are replaced only when the language has a caption for them.
    if (!caption.isEmpty()) list_->horizontalHeaderItem(column)->setText(caption);
  }
  ApplyLangToControl(finish_, "Finish", true);
  ApplyLangToControl(add_, "Add", true);
  ApplyLangToControl(start_, "Start", true);
  ApplyLangToControl(stop_, "Stop", true);
  ApplyLangToControl(previous_, "PreChannel", true);
  ApplyLangToControl(next_, "NextChannel", true);
}

// The visible button and the timer always follow the delivery flag.
void TiEPGForm::SetDelivery(bool running) {
  delivering_ = running;
  start_->setVisible(!running);
  stop_->setVisible(running);
  if (running) timer_->start();
  else timer_->stop();
}

void TiEPGForm::BitBtnStartClick() {
  const auto filter = ParserFilter();
  // If there is no filter or StartEPG fails, nothing changes and Start stays shown.
  if (filter && filter->StartEPG()) SetDelivery(true);
}

void TiEPGForm::BitBtnStopClick() {
  const auto filter = ParserFilter();
  // If StopEPG fails, the dialog still counts as delivering and Stop stays shown.
  if (filter && filter->StopEPG()) SetDelivery(false);
}

void TiEPGForm::RedeliverEvents() {
  // The parser hands over each guide section once from the start of delivery; starting it
  // again makes it hand over the whole guide afresh, so the lines refill after a new offset
  // and the newly tuned service's events arrive.
  if (!delivering_) return;
  const auto filter = ParserFilter();
  if (!filter) return;
  filter->StopEPG();
  // If the restart fails, the delivery flag clears and Start reappears.
  if (!filter->StartEPG()) SetDelivery(false);
}

void TiEPGForm::StopDelivery() {
  // Delivery stops before the lock is taken: stopping waits for a callback in progress.
  if (delivering_) {
    if (const auto filter = ParserFilter()) filter->StopEPG();
    delivering_ = false;
    timer_->stop();
  }
  // Close runs even when delivery was never started, so the logic stops accepting events either
  // way.
  logic_.Close();
}

void TiEPGForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Only the timer stops. The delivery flag stays set and events keep queueing until Close.
  timer_->stop();
}

// Ends the modal exec loop in ShowEPGForm.
void TiEPGForm::BitBtnFinishClick() { done(QDialog::Accepted); }

void TiEPGForm::TimerRefreshDataTimer() {
  // Ticks are not counted while hidden, so conversion pauses.
  if (!isVisible()) return;
  // The table is rebuilt only on ticks that actually converted queued events.
  if (logic_.TimerTick()) RefreshEventList();
}

void TiEPGForm::RefreshEventList() {
  // The current row is passed so the logic can keep it when it still exists, or pick the last row
  // when there is none.
  const int32_t selected = list_->currentRow();
  int32_t selection = -1;
  const std::vector<TGuideRow> rows = logic_.RefreshEventList(selected, selection);
  list_->clearContents();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const TGuideRow& r = rows[static_cast<size_t>(row)];
    // Time text is built from digits only, so Latin-1 suffices. Title and description go through
    // the single-byte text conversion.
    list_->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(r.Time)));
    list_->setItem(row, 1, new QTableWidgetItem(platform::FromSingleByte(r.Title)));
    list_->setItem(row, 2, new QTableWidgetItem(platform::FromSingleByte(r.Description)));
  }
  if (selection >= 0) list_->selectRow(selection);
  else list_->setCurrentCell(-1, -1);
  WriteListFile(rows);
}

void TiEPGForm::WriteListFile(const std::vector<TGuideRow>& rows) const {
  const char* file = std::getenv(kGuideListFileVariable);
  // Does nothing unless the variable is set and non-empty.
  if (!file || !*file) return;
  // Format: a line "weekday N", then one "time;title;description" line per row.
  std::string text = "weekday " + std::to_string(logic_.ShownWeekday) + "\n";
  for (const TGuideRow& row : rows) text += row.Time + ";" + row.Title + ";" + row.Description + "\n";
  // Written whole under another name first, so a reader never sees half a list.
  const std::string temporary = std::string(file) + ".part";
  if (FILE* out = std::fopen(temporary.c_str(), "wb")) {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The rename happens only when every byte was written and the file closed cleanly. Otherwise
    // the .part file stays and the previous list is untouched.
    if (std::fclose(out) == 0 && written) std::rename(temporary.c_str(), file);
  }
}

void TiEPGForm::AddIEPGToSchedule() {
  // The row shown selected; the current row may be elsewhere.
  const QModelIndexList selected = list_->selectionModel()->selectedRows();
  // With nothing selected, -1 is passed and the logic returns false.
  logic_.AddToSchedule(selected.isEmpty() ? -1 : selected.first().row());
}

bool ShowEPGForm() {
  // The gatherer is paused only if it was gathering and StopGathering succeeded. Only then is it
  // restarted afterwards.
  const bool paused = TheEPGDataGatherer && TheEPGDataGatherer->IsGathering() && TheEPGDataGatherer->StopGathering();
  {
    auto form = std::make_unique<TiEPGForm>(MainForm());
    TheEPGForm = form.get();
    // The dialog is centred over the main window only when that window is visible.
    if (const QWidget* owner = form->parentWidget(); owner && owner->isVisible())
      form->move(owner->frameGeometry().center() - form->rect().center());
    form->exec();
    // Delivery stops right after the loop ends. The destructor's second call finds delivering_
    // false and only repeats Close.
    form->StopDelivery();
    TheEPGForm = nullptr;
  }
  if (paused) TheEPGDataGatherer->StartGathering();
  return true;
}

bool IsEPGFormVisible() { return TheEPGForm && TheEPGForm->isVisible(); }
bool EPGFormNoAction() { return true; }
// Does nothing, so lines gathered before a tune remain in the list.
void EPGFormChannelChanged() {}
