/*
 * Builds the snapshot list window: five thumbnail widgets, a toolbar of tool buttons each mirrored
 * by a popup menu action, and a page label. All paging and selection state lives in pager_; each
 * action passes it the store's current picture count, then redraws through ShowPage or SetFrame
 * and refreshes the enabled states with CheckCurrentStatus. The yellow selection frame is painted
 * by the window itself around the chosen thumbnail's geometry. A single instance is owned at file
 * level, made by the first ShowSnapshotList and refreshed on later calls.
 */
#include "SnapShotForm.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "DialogSupport.h"
#include "MultiLangInfo.h"
#include "ShowSnapShotForm.h"
#include "SnapshotFileName.h"
#include "SnapshotInfo.h"

// A thumbnail: the picture stretched to 100 x 100, a click selects it, a double click opens it.
class TSnapshotThumbnail : public QWidget {
 public:
  // position_ is the slot 0..4 on the page; it is handed back to the window's callbacks, which
  // turn it into a picture index through the pager.
  TSnapshotThumbnail(QWidget* parent, int position) : QWidget(parent), position_(position) {}
  // An empty QImage clears the slot, so paintEvent draws nothing there and the window background
  // shows.
  void SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
  }
  bool HasPicture() const { return !picture_.isNull(); }
  // Either callback may be left unset; the mouse handlers then ignore the click.
  std::function<void(int)> OnClick, OnDblClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    // Drawing into rect() stretches the picture to the 100 x 100 widget without keeping its aspect
    // ratio.
    painter.drawImage(rect(), picture_);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && OnClick) OnClick(position_);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Qt delivers a press before the double click, so OnClick has already run for this slot when
    // OnDblClick fires.
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(position_);
  }

 private:
  int position_;
  QImage picture_;
};

namespace {

// Owner of the one list window; empty until the first ShowSnapshotList succeeds and again after
// FreeSnapshotList.
std::unique_ptr<TFormSnapshotList> FormSnapshotList;

// Slots start 120 pixels apart: the last begins at 16 + 4 * 120 = 496 and ends at 596, inside the
// 640-pixel width.
constexpr int kThumbnailLeft[kThumbnailsPerPage] = {16, 136, 256, 376, 496};
constexpr int kThumbnailTop = 8;
constexpr int kThumbnailSize = 100;
// With 165 pixels of height the thumbnails span 8..108 and the toolbar the bottom 30 pixels,
// 135..165.
constexpr int kClientWidth = 640, kClientHeight = 165;
constexpr int kToolbarHeight = 30;
constexpr int kFramePen = 4;
const QColor kFrameColour(0xFF, 0xFF, 0x00);  // yellow

// Caption and hint of the button and caption of the menu item by key; kept when missing.
void ApplyActionLanguage(QToolButton* button, QAction* item, std::string_view key) {
  QString caption, hint;
  if (!GetLangCaptionHint(key, caption, hint)) return;
  if (!caption.isEmpty()) {
    button->setText(caption);
    item->setText(caption);
  }
  if (!hint.isEmpty()) button->setToolTip(hint);
}

}  // namespace

TFormSnapshotList::TFormSnapshotList() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("FormSnapshotList");
  setWindowTitle("Snapshot List");
  setFixedSize(kClientWidth, kClientHeight);
  setFocusPolicy(Qt::StrongFocus);
  for (int k = 0; k < kThumbnailsPerPage; ++k) {
    auto* thumbnail = new TSnapshotThumbnail(this, k);
    thumbnail->setObjectName(QString("Image%1").arg(k + 1));
    thumbnail->setGeometry(kThumbnailLeft[k], kThumbnailTop, kThumbnailSize, kThumbnailSize);
    // A single click only moves the frame; a double click moves it and opens the picture.
    thumbnail->OnClick = [this](int position) { DrawSelectedImageFrame(position); };
    thumbnail->OnDblClick = [this](int position) { ShowImageItem(position); };
    Thumbnails[static_cast<size_t>(k)] = thumbnail;
  }

  auto* toolbar = new QWidget(this);
  toolbar->setObjectName("PanelToolbar");
  toolbar->setGeometry(0, kClientHeight - kToolbarHeight, kClientWidth, kToolbarHeight);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Button and Item are references to the member pointers, so the loop below fills SpeedButton...
  // and item... directly.
  struct TAction {
    QToolButton*& Button;
    const char* ButtonName;
    QAction*& Item;
    const char* ItemName;
    const char* Caption;
    const char* ItemCaption;
    // A null Run (only Exit) makes the shared handler close the window instead.
    void (TFormSnapshotList::*Run)();
  };
  const TAction actions[] = {
      {SpeedButtonPreviousPage, "SpeedButtonPreviousPage", itemPreviousPage, "itemPreviousPage", "Previous", "Previous Page",
       &TFormSnapshotList::PreviousPageClick},
      {SpeedButtonNextPage, "SpeedButtonNextPage", itemNextPage, "itemNextPage", "Next", "Next Page",
       &TFormSnapshotList::NextPageClick},
      {SpeedButtonViewDetail, "SpeedButtonViewDetail", itemView, "itemView", "View", "View", &TFormSnapshotList::ViewClick},
      {SpeedButtonSave, "SpeedButtonSave", itemSave, "itemSave", "Save", "Save", &TFormSnapshotList::SaveClick},
      {SpeedButtonSaveAll, "SpeedButtonSaveAll", itemSaveAll, "itemSaveAll", "Save All", "Save All",
       &TFormSnapshotList::SaveAllClick},
      {SpeedButtonDelete, "SpeedButtonDelete", itemDelete, "itemDelete", "Delete", "Delete", &TFormSnapshotList::DeleteClick},
      {SpeedButtonDeleteAll, "SpeedButtonDeleteAll", itemDeleteAll, "itemDeleteAll", "Delete All", "Delete All",
       &TFormSnapshotList::DeleteAllClick},
      {SpeedButtonExit, "SpeedButtonExit", itemExit, "itemExit", "Exit", "Exit", nullptr},
  };
  // Eight 70-pixel buttons end at x = 560; the page label takes the remaining 80 pixels.
  const int buttonWidth = 70;
  int x = 0;
  for (const TAction& a : actions) {
    a.Button = new QToolButton(toolbar);
    a.Button->setObjectName(a.ButtonName);
    a.Button->setText(a.Caption);
    a.Button->setAutoRaise(true);
    a.Button->setFocusPolicy(Qt::NoFocus);
    a.Button->setGeometry(x, 2, buttonWidth, kToolbarHeight - 4);
    x += buttonWidth;
    a.Item = new QAction(a.ItemCaption, PopupMenu1);
    a.Item->setObjectName(a.ItemName);
    // The member pointer is copied out because the lambda outlives the loop variable a and the
    // actions array.
    const auto run = a.Run;
    auto handler = [this, run] {
      if (run)
        (this->*run)();
      else
        close();
    };
    connect(a.Button, &QToolButton::clicked, this, handler);
    connect(a.Item, &QAction::triggered, this, handler);
  }
  // The menu order differs from the toolbar's: View first, then the paging, save and delete items,
  // and Exit after a separator.
  PopupMenu1->addAction(itemView);
  PopupMenu1->addSeparator();
  for (QAction* item : {itemPreviousPage, itemNextPage, itemSave, itemSaveAll, itemDelete, itemDeleteAll})
    PopupMenu1->addAction(item);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(itemExit);
  // Enabled states are recomputed just before the menu opens, so it matches the current picture
  // count.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { CheckCurrentStatus(); });

  LabelPageIndicator = new QLabel("0/0", toolbar);
  LabelPageIndicator->setObjectName("LabelPageIndicator");
  LabelPageIndicator->setAlignment(Qt::AlignCenter);
  LabelPageIndicator->setGeometry(x, 2, kClientWidth - x, kToolbarHeight - 4);

  // Centred horizontally with the bottom edge 25 pixels above the screen's: on 1920 x 1080 the
  // window goes to (640, 890).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, area.height() - height() - 25);
  }
  ApplyLanguage();
  Refresh();
}

TFormSnapshotList::~TFormSnapshotList() = default;

// Without a store the count is 0, so every action and page computation treats the list as empty.
int32_t TFormSnapshotList::Count() const { return TheSnapshotInfo ? TheSnapshotInfo->Count() : 0; }

void TFormSnapshotList::ApplyLanguage() {
  ApplyDialogFont(*this);
  setWindowTitle(CaptionOr("Snapshot", "Snapshot List"));
  ApplyActionLanguage(SpeedButtonPreviousPage, itemPreviousPage, "PrePage");
  ApplyActionLanguage(SpeedButtonNextPage, itemNextPage, "NextPage");
  ApplyActionLanguage(SpeedButtonViewDetail, itemView, "ViewPic");
  ApplyActionLanguage(SpeedButtonSave, itemSave, "SavePic");
  ApplyActionLanguage(SpeedButtonSaveAll, itemSaveAll, "SaveAllPic");
  ApplyActionLanguage(SpeedButtonDelete, itemDelete, "Delete");
  ApplyActionLanguage(SpeedButtonDeleteAll, itemDeleteAll, "DeleteAll");
  ApplyActionLanguage(SpeedButtonExit, itemExit, "Exit");
}

// The page count is updated first because it clamps the selection; DrawSelectedImageFrame(0) then
// picks the first slot of that page, and with no pictures it is rejected, leaving the frame off.
void TFormSnapshotList::Refresh() {
  pager_.UpdatePageCount(Count());
  ShowPage();
  DrawSelectedImageFrame(0);
}

// Slots past the last picture are cleared: with 7 pictures and picture 6 selected, the page starts
// at 5, slots 0 and 1 show pictures 5 and 6, slots 2..4 are empty.
void TFormSnapshotList::ShowPage() {
  const int32_t count = Count();
  const int32_t first = pager_.PageFirst();
  for (int k = 0; k < kThumbnailsPerPage; ++k) {
    const int32_t index = first + k;
    Thumbnails[static_cast<size_t>(k)]->SetPicture(index < count ? TheSnapshotInfo->Pictures[static_cast<size_t>(index)]
                                                                 : QImage());
  }
  // The frame is placed again because paging may have moved the selection to another slot.
  SetFrame(pager_.FrameShown);
  CheckCurrentStatus();
}

void TFormSnapshotList::SetFrame(bool shown) {
  if (shown) {
    const QWidget* thumbnail = Thumbnails[static_cast<size_t>(pager_.FramePosition())];
    // One pixel outside the thumbnail; when hidden, the old rectangle is kept but paintEvent skips
    // it.
    frameRect_ = thumbnail->geometry().adjusted(-1, -1, 1, 1);
  }
  update();
}

void TFormSnapshotList::CheckCurrentStatus() {
  const TSnapshotListControls c = pager_.Controls(Count());
  LabelPageIndicator->setText(QString::fromStdString(pager_.Indicator()));
  // pairs and states are listed in the same order, so each button and its menu item are enabled
  // together.
  const std::pair<QToolButton*, QAction*> pairs[] = {
      {SpeedButtonViewDetail, itemView}, {SpeedButtonDelete, itemDelete}, {SpeedButtonDeleteAll, itemDeleteAll},
      {SpeedButtonSave, itemSave},       {SpeedButtonSaveAll, itemSaveAll}, {SpeedButtonPreviousPage, itemPreviousPage},
      {SpeedButtonNextPage, itemNextPage}};
  const bool states[] = {c.View, c.Delete, c.DeleteAll, c.Save, c.SaveAll, c.Previous, c.Next};
  for (size_t i = 0; i < std::size(pairs); ++i) {
    pairs[i].first->setEnabled(states[i]);
    pairs[i].second->setEnabled(states[i]);
  }
}

void TFormSnapshotList::DrawSelectedImageFrame(int position) {
  // -1 only hides the frame; the selected picture stays as it was.
  if (position < 0) {
    pager_.FrameShown = false;
    update();
    return;
  }
  // A click on an empty slot changes nothing: no repaint and no status update.
  if (!pager_.SelectThumbnail(position, Count())) return;
  SetFrame(true);
  CheckCurrentStatus();
}

void TFormSnapshotList::ShowImageItem(int position) {
  DrawSelectedImageFrame(position);
  // ViewClick opens whatever pager_.SelectedPicture holds after the selection attempt.
  ViewClick();
}

void TFormSnapshotList::PreviousPageClick() {
  pager_.PreviousPage(Count());
  ShowPage();
}

void TFormSnapshotList::NextPageClick() {
  pager_.NextPage(Count());
  ShowPage();
}

void TFormSnapshotList::ViewClick() {
  // With no pictures there is no element of Pictures to show.
  if (Count() == 0) return;
  const QImage picture = TheSnapshotInfo->Pictures[static_cast<size_t>(pager_.SelectedPicture)];
  ShowSnapshotImage(picture, this);
}

void TFormSnapshotList::SaveClick() {
  if (Count() == 0) return;
  const std::string name = AskSnapshotFileName(this, true);
  // An empty name means the dialog was cancelled and nothing is written.
  if (!name.empty()) TheSnapshotInfo->SaveToFile(pager_.SelectedPicture, name);
}

void TFormSnapshotList::SaveAllClick() {
  if (Count() == 0) return;
  const std::string name = AskSnapshotFileName(this, true);
  if (!name.empty()) TheSnapshotInfo->SaveAll(name);
}

void TFormSnapshotList::DeleteClick() {
  if (Count() == 0) return;
  // The store is changed first so AfterDelete gets the new count, which it needs to clamp the
  // selection and pull the frame onto the last filled slot.
  TheSnapshotInfo->Delete(pager_.SelectedPicture);
  pager_.AfterDelete(Count());
  ShowPage();
}

void TFormSnapshotList::DeleteAllClick() {
  if (TheSnapshotInfo) TheSnapshotInfo->Clear();
  // With a count of 0, UpdatePageCount resets the selection to 0 and turns the frame off before
  // the empty page is shown.
  pager_.UpdatePageCount(Count());
  ShowPage();
}

void TFormSnapshotList::paintEvent(QPaintEvent*) {
  // Only the frame is painted here; the thumbnails are child widgets painted over it, so only the
  // part of the 4-pixel pen outside each thumbnail shows.
  if (!pager_.FrameShown) return;
  QPainter painter(this);
  painter.setPen(QPen(kFrameColour, kFramePen, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frameRect_);
}

void TFormSnapshotList::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      pager_.MoveLeft(Count());
      SetFrame(pager_.FrameShown);
      break;
    case Qt::Key_Right:
      pager_.MoveRight(Count());
      SetFrame(pager_.FrameShown);
      break;
    case Qt::Key_Delete:
      // Delete follows the button's enabled state, which CheckCurrentStatus sets only while
      // pictures exist.
      if (SpeedButtonDelete->isEnabled()) DeleteClick();
      break;
    default:
      // Unhandled keys go to QWidget and return without the status refresh below.
      QWidget::keyReleaseEvent(event);
      return;
  }
  CheckCurrentStatus();
}

// The menu's aboutToShow handler updates its items' enabled states before it appears.
void TFormSnapshotList::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

void ShowSnapshotList() {
  // An existing window is shown, raised and refreshed, since the store may have changed while it
  // was hidden.
  if (FormSnapshotList) {
    FormSnapshotList->show();
    FormSnapshotList->raise();
    FormSnapshotList->Refresh();
    return;
  }
  try {
    auto form = std::make_unique<TFormSnapshotList>();
    form->show();
    // The owner takes the window only after show() returns, so an exception while making or
    // showing it leaves no window behind.
    FormSnapshotList = std::move(form);
  } catch (const std::exception&) {
    // The owner stays empty, so the next call tries to make the window again.
    FormSnapshotList.reset();
  }
}

// After this, SnapshotListForm returns null and ShowSnapshotList makes a new window.
void FreeSnapshotList() { FormSnapshotList.reset(); }

TFormSnapshotList* SnapshotListForm() { return FormSnapshotList.get(); }
