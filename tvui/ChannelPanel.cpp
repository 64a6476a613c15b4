/*
 * A floating two-tab window of channels: the first tab lists the current satellite's channels
 * under a satellite box and a type filter, the second the favourites. model_ holds the rows and
 * maps each row to a list position; the widgets show model_'s rows and pass positions to
 * TheChannelInfo, which does the selecting. Changes made by the code run inside QSignalBlocker, so
 * they do not trigger the tune, page and satellite handlers. One panel lives in FormChannelPanel:
 * ShowChannelPanel creates it on first use, HideChannelPanel hides it and FreeChannelPanel
 * destroys it.
 */
#include "ChannelPanel.h"

#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "ConfigDialogLogic.h"
#include "DataFolder.h"
#include "EditChannelForm.h"
#include "MultiLangInfo.h"
#include "TextCodec.h"
#include "WarningInfo.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

std::unique_ptr<TFormChannelPanel> FormChannelPanel;

namespace {

// Rows are 13 pixels tall and their text starts 17 pixels in, past the 12-pixel status image drawn
// 2 pixels from the left.
constexpr int kClientWidth = 199;
constexpr int kClientHeight = 343;
constexpr int kRowHeight = 13;
constexpr int kTextIndent = 17;
const QColor kListColour(0xFF, 0xFF, 0x80);  // light yellow

// Both arrays follow the filter box's order: entry i is the built-in text and the caption key of
// filter i.
constexpr const char* kFilterItems[kChannelFilterCount] = {"All Channels", "All TV Channels", "All Radio Channels",
                                                           "Free TV Channels", "Scrambled TV Channels"};
constexpr const char* kFilterKeys[kChannelFilterCount] = {"AllChannels", "TVChannels", "RadioChannels",
                                                          "FreeTVChannels", "ScrambledTVChannels"};

// With no app mode info, or while AppMode is 5, list refreshes are skipped.
bool ListsFrozen() { return !TheAppModeInfo || TheAppModeInfo->AppMode == 5; }

// Image 0: a scrambled channel (a red padlock); image 1: a radio channel (a blue note).
void DrawStatusImage(QPainter& p, const QRect& row, int image) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The image box is 12 pixels wide and one pixel short of the row at top and bottom.
  const QRect box(row.left() + 2, row.top() + 1, 12, row.height() - 2);
  if (image == 0) {
    p.setPen(QPen(QColor(0xC0, 0, 0), 1.5));
    p.drawArc(box.left() + 3, box.top(), 6, 7, 0, 180 * 16);
    p.fillRect(box.left() + 2, box.top() + 4, 8, box.height() - 4, QColor(0xC0, 0, 0));
  } else {
    p.setPen(QPen(QColor(0, 0, 0xC0), 1.5));
    p.setBrush(QColor(0, 0, 0xC0));
    p.drawEllipse(QRectF(box.left() + 2, box.bottom() - 4, 5, 4));
    p.drawLine(QPointF(box.left() + 7, box.bottom() - 2), QPointF(box.left() + 7, box.top()));
    p.drawLine(QPointF(box.left() + 7, box.top()), QPointF(box.left() + 11, box.top() + 2));
  }
  p.restore();
}

// Rows of the all-channel list: the status image at the left, the name 17 pixels in.
class TChannelRowDelegate : public QStyledItemDelegate {
 public:
  TChannelRowDelegate(const TChannelPanelModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  // The row's model line decides its image: a radio line gets the note even if it is also
  // scrambled, and a row without a valid line gets no image.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? option.palette.highlight() : QBrush(kListColour));
    const int32_t line = model_.LineOfRow(index.row());
    if (line >= 0 && line < static_cast<int32_t>(model_.AllLines.size())) {
      const std::string& text = model_.AllLines[static_cast<size_t>(line)];
      if (LineIsRadio(text))
        DrawStatusImage(*p, option.rect, 1);
      else if (LineIsScrambled(text))
        DrawStatusImage(*p, option.rect, 0);
    }
    p->setFont(option.font);
    p->setPen(selected ? option.palette.highlightedText().color() : Qt::black);
    p->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                index.data().toString());
  }
  // Every row is 13 pixels tall whatever its text, which matches the list's uniform item sizes.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kRowHeight}; }

 private:
  const TChannelPanelModel& model_;
};

void StyleList(QWidget* w) {
  QFont bold = w->font();
  bold.setBold(true);
  w->setFont(bold);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, kListColour);
  pal.setColor(QPalette::Button, kListColour);
  w->setPalette(pal);
}

void FillList(QListWidget* list, const std::vector<std::string>& rows) {
  // Blocked so that clearing and refilling emit no selection signals.
  const QSignalBlocker block(list);
  list->clear();
  // Rows are single-byte strings and are converted to QString on the way in.
  for (const std::string& row : rows) list->addItem(platform::FromSingleByte(row));
}

}  // namespace

TFormChannelPanel::TFormChannelPanel(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("FormChannelPanel");
  setWindowTitle("Channel ");
  setFixedSize(kClientWidth, kClientHeight);

  PageControlChannel = new QTabWidget(this);
  auto* current = new QWidget;
  auto* favourites = new QWidget;
  PageControlChannel->addTab(current, "Current satellite");
  PageControlChannel->addTab(favourites, "My favorite");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControlChannel);

  SatelliteNameComboBox = new QComboBox;
  ChannelTypeComboBox = new QComboBox;
  for (const char* item : kFilterItems) ChannelTypeComboBox->addItem(item);
  ListBoxCurrentChannel = new QListWidget;
  ListBoxCurrentChannel->setUniformItemSizes(true);
  // The delegate holds a reference to model_, so every paint reads the model's current lines.
  ListBoxCurrentChannel->setItemDelegate(new TChannelRowDelegate(model_, ListBoxCurrentChannel));
  ListBoxFavoriateChannel = new QListWidget;
  for (QWidget* w : std::initializer_list<QWidget*>{SatelliteNameComboBox, ChannelTypeComboBox, ListBoxCurrentChannel,
                                                    ListBoxFavoriateChannel})
    StyleList(w);
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->setContentsMargins(2, 2, 2, 2);
  currentLayout->setSpacing(2);
  currentLayout->addWidget(SatelliteNameComboBox);
  currentLayout->addWidget(ChannelTypeComboBox);
  currentLayout->addWidget(ListBoxCurrentChannel);
  auto* favouriteLayout = new QVBoxLayout(favourites);
  favouriteLayout->setContentsMargins(2, 2, 2, 2);
  favouriteLayout->addWidget(ListBoxFavoriateChannel);

  PopupMenuTool = new QMenu(this);
  itemInsert = PopupMenuTool->addAction("Insert");
  itemEdit = PopupMenuTool->addAction("Edit");
  itemDelete = PopupMenuTool->addAction("Delete");
  itemDeleteAll = PopupMenuTool->addAction("Delete All");
  itemAddToFav = PopupMenuTool->addAction("Add to Favoriate");
  // One menu serves both lists; RunPopup works out from the active page which list it acts on.
  connect(PopupMenuTool, &QMenu::triggered, this, [this](QAction* a) { RunPopup(a); });
  for (QListWidget* list : {ListBoxCurrentChannel, ListBoxFavoriateChannel}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { PopupMenuTool->popup(list->viewport()->mapToGlobal(at)); });
  }

  // A double click tunes the row; the all-channel list also tunes on key release through the event
  // filter.
  connect(ListBoxCurrentChannel, &QListWidget::itemDoubleClicked, this, [this] { TuneRow(false); });
  connect(ListBoxFavoriateChannel, &QListWidget::itemDoubleClicked, this, [this] { TuneRow(true); });
  ListBoxCurrentChannel->installEventFilter(this);
  connect(PageControlChannel, &QTabWidget::currentChanged, this, [this] { PageControlChannelChange(); });
  // The satellite box reacts to every index change, so each fill or selection of it by code is
  // blocked; the type box listens only to activated, which Qt emits for user choices alone.
  connect(SatelliteNameComboBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { SatelliteNameComboBoxChange(i); });
  connect(ChannelTypeComboBox, &QComboBox::activated, this, [this](int i) { ChannelTypeComboBoxChange(i); });

  // The satellite box from the LNB positions the setup wizard stored.
  const TSatelliteChoices choices = SatelliteChoices(ReadSatellitePortCount(), ReadSatelliteName);
  {
    // Filled with the box blocked, so SatelliteNameComboBoxChange does not switch satellites
    // during construction; model_ is given the selected satellite directly below, before the first
    // refresh.
    const QSignalBlocker block(SatelliteNameComboBox);
    for (const std::string& item : choices.Items) SatelliteNameComboBox->addItem(platform::FromSingleByte(item));
    SatelliteNameComboBox->setCurrentIndex(choices.Selected);
  }
  model_.SelectedSatellite = choices.SelectedSatellite;

  RefreshChannelLists();
  ApplyLanguage();
  // The page change is blocked, so PageControlChannelChange does not run; ShowMenuItems at the end
  // matches the menu to the page.
  if (TheChannelInfo && TheChannelInfo->UseFavourites()) {
    const QSignalBlocker block(PageControlChannel);
    PageControlChannel->setCurrentIndex(1);
    SelectRow(ListBoxFavoriateChannel, model_.FindRow(TheChannelInfo->CurrentFavourite(), true));
  } else if (TheChannelInfo) {
    SelectRow(ListBoxCurrentChannel, model_.FindRow(TheChannelInfo->CurrentAll(), false));
  }
  ShowMenuItems();
}

TFormChannelPanel::~TFormChannelPanel() = default;

bool TFormChannelPanel::FavouritePageActive() const { return PageControlChannel->currentIndex() == 1; }

void TFormChannelPanel::RefreshChannelLists() {
  if (ListsFrozen() || !TheChannelInfo) return;
  model_.RefreshChannelLists(*TheChannelInfo, GetDataFolder(), ChannelTypeComboBox->currentIndex());
  FillRows();
}

void TFormChannelPanel::SetSatelliteBox(const std::vector<std::string>& items, const std::string& selected) {
  const QSignalBlocker quiet(SatelliteNameComboBox);
  SatelliteNameComboBox->clear();
  for (const std::string& item : items) SatelliteNameComboBox->addItem(platform::FromSingleByte(item));
  // The model takes the selected text even when the box has no item with it.
  SatelliteNameComboBox->setCurrentText(platform::FromSingleByte(selected));
  model_.SelectedSatellite = selected;
}

void TFormChannelPanel::RebuildSatelliteBox() {
  // The box is rebuilt from the stored LNB positions and model_.ImportedList, with
  // model_.SelectedSatellite passed in for the selection.
  const TSatelliteBox box =
      BuildSatelliteBox(ReadSatellitePortCount(), ReadSatelliteName, model_.ImportedList, model_.SelectedSatellite);
  SetSatelliteBox(box.Items, box.Selected);
}

void TFormChannelPanel::FillRows() {
  FillList(ListBoxCurrentChannel, model_.Rows);
  FillList(ListBoxFavoriateChannel, model_.FavouriteRows);
  // Refilled lists have no row selected: each shows its current entry again, from whose
  // row next and previous step.
  if (!TheChannelInfo) return;
  SelectRow(ListBoxCurrentChannel, model_.FindRow(TheChannelInfo->CurrentAll(), false));
  SelectRow(ListBoxFavoriateChannel, model_.FindRow(TheChannelInfo->CurrentFavourite(), true));
}

void TFormChannelPanel::SelectRow(QListWidget* list, int32_t row) {
  const QSignalBlocker block(list);
  // A row outside the list clears both the current row and the selection, so TuneRow and
  // SelectedPosition then see nothing chosen.
  if (row < 0 || row >= list->count()) {
    list->setCurrentRow(-1);
    list->clearSelection();
    return;
  }
  list->setCurrentRow(row);
}

void TFormChannelPanel::TuneRow(bool favourites) {
  QListWidget* list = favourites ? ListBoxFavoriateChannel : ListBoxCurrentChannel;
  const int row = list->currentRow();
  // Tuning needs both a current row and a selected item; a list cleared by SelectRow has neither.
  if (row < 0 || !TheChannelInfo || list->selectedItems().isEmpty()) return;
  const int32_t position = model_.PositionOfRow(row, favourites);
  favourites ? TheChannelInfo->SelectFavourite(position) : TheChannelInfo->Select(position);
}

int32_t TFormChannelPanel::SelectedPosition() const {
  const bool favourites = FavouritePageActive();
  const QListWidget* list = favourites ? ListBoxFavoriateChannel : ListBoxCurrentChannel;
  // 0 stands for no channel chosen; RunPopup treats it as no row.
  if (list->currentRow() < 0 || list->selectedItems().isEmpty()) return 0;
  return model_.PositionOfRow(list->currentRow(), favourites);
}

void TFormChannelPanel::SelectChannel(int32_t position, bool favourites) {
  // Ignored while the panel is hidden; the page switch is blocked so it does not change the
  // favourites mode.
  if (!isVisible()) return;
  const QSignalBlocker block(PageControlChannel);
  PageControlChannel->setCurrentIndex(favourites ? 1 : 0);
  SelectRow(favourites ? ListBoxFavoriateChannel : ListBoxCurrentChannel, model_.FindRow(position, favourites));
}

void TFormChannelPanel::SelectNextChannel() {
  const bool favourites = FavouritePageActive();
  QListWidget* list = favourites ? ListBoxFavoriateChannel : ListBoxCurrentChannel;
  // NextRow steps from the current row; a result outside the list clears it, and TuneRow then
  // tunes nothing.
  SelectRow(list, model_.NextRow(list->currentRow(), favourites));
  TuneRow(favourites);
}

void TFormChannelPanel::SelectPreviousChannel() {
  const bool favourites = FavouritePageActive();
  QListWidget* list = favourites ? ListBoxFavoriateChannel : ListBoxCurrentChannel;
  SelectRow(list, model_.PreviousRow(list->currentRow(), favourites));
  TuneRow(favourites);
}

void TFormChannelPanel::ShowMenuItems() {
  const bool favourites = FavouritePageActive();
  // Insert is offered only on the favourites page, and Add to Favoriate only on the all-channel
  // page.
  itemInsert->setVisible(favourites);
  itemAddToFav->setVisible(!favourites);
}

void TFormChannelPanel::PageControlChannelChange() {
  // Switching pages switches TheChannelInfo between its favourite and its all-channel list.
  if (TheChannelInfo) TheChannelInfo->SetUseFavourites(FavouritePageActive());
  ShowMenuItems();
}

void TFormChannelPanel::ChannelTypeComboBoxChange(int index) {
  model_.ApplyFilter(index);
  FillRows();
}

void TFormChannelPanel::SatelliteNameComboBoxChange(int index) {
  if (!TheChannelInfo || index < 0) return;
  const std::string text = platform::ToSingleByte(SatelliteNameComboBox->itemText(index));
  // A false result from SwitchSatellite leaves the lists as they are; otherwise the refilled
  // list's current row, if any, is tuned through TuneChannelQuiet.
  if (!model_.SwitchSatellite(*TheChannelInfo, text, GetDataFolder(), ChannelTypeComboBox->currentIndex())) return;
  FillRows();
  const int row = ListBoxCurrentChannel->currentRow();
  if (row >= 0) TuneChannelQuiet(model_.PositionOfRow(row, false), false);
}

void TFormChannelPanel::RunPopup(QAction* action) {
  if (!TheChannelInfo) return;
  const bool favourites = FavouritePageActive();
  const int32_t position = SelectedPosition();
  const int32_t count = favourites ? TheChannelInfo->FavouriteCount() : TheChannelInfo->Count();
  // Only a position from 1 to the list's count is a chosen channel.
  const bool rowChosen = position > 0 && position <= count;
  bool changed = false;
  if (action == itemInsert) {
    // Insert adds to the favourites only, through the editor with channel number 0; the lists
    // refresh when the editor reports a change.
    changed = favourites && ShowChannelEditor(this, 0, true);
  } else if (action == itemEdit) {
    changed = rowChosen && ShowChannelEditor(this, position, favourites);
  } else if (action == itemDelete) {
    if (rowChosen) TheChannelInfo->DeleteChannel(position, favourites, true);
    changed = rowChosen;
  } else if (action == itemDeleteAll) {
    // Delete All needs no row and always refreshes.
    TheChannelInfo->ClearChannels(favourites);
    changed = true;
  } else if (action == itemAddToFav) {
    if (!favourites && rowChosen) TheChannelInfo->CopyToFavourites(position);
    changed = !favourites && rowChosen;
  }
  // The lists are read again only after an action that changed the channel data.
  if (changed) RefreshChannelLists();
}

void TFormChannelPanel::ApplyLanguage() {
  // A key for which GetLangCaption has no text keeps the control's current text.
  const auto caption = [](std::string_view key, QString builtIn) {
    const QString text = GetLangCaption(key);
    return text.isEmpty() ? builtIn : text;
  };
  setWindowTitle(caption("Channels", windowTitle()));
  PageControlChannel->setTabText(0, caption("CurrentSatellite", PageControlChannel->tabText(0)));
  PageControlChannel->setTabText(1, caption("MyFavorite", PageControlChannel->tabText(1)));
  for (int i = 0; i < kChannelFilterCount; ++i)
    ChannelTypeComboBox->setItemText(i, caption(kFilterKeys[i], ChannelTypeComboBox->itemText(i)));
  const std::pair<QAction*, const char*> items[] = {
      {itemInsert, "Insert"}, {itemEdit, "Edit"}, {itemDelete, "Delete"}, {itemDeleteAll, "DeleteAll"},
      {itemAddToFav, "AddtoFavorite"}};
  for (const auto& [item, key] : items) item->setText(caption(key, item->text()));
  ApplyLangFont(*this);
  // This resets the filter box to its first entry without going through ChannelTypeComboBoxChange,
  // which listens to activated only.
  ChannelTypeComboBox->setCurrentIndex(0);
}

void TFormChannelPanel::PrepareShow() {
  ApplyLanguage();
  const QSignalBlocker block(SatelliteNameComboBox);
  // Set back to the model's satellite without emitting, so showing the panel never switches
  // satellites; findText gives -1 for a text not in the box, which leaves no item shown.
  SatelliteNameComboBox->setCurrentIndex(
      SatelliteNameComboBox->findText(platform::FromSingleByte(model_.SelectedSatellite), Qt::MatchExactly));
}

void TFormChannelPanel::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Listeners hear that the panel is no longer visible once the base close has run.
  if (OnVisibilityChanged) OnVisibilityChanged(false);
}

bool TFormChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  // Key moves in the all-channel list tune when the key is released; auto-repeat releases are
  // skipped, so holding a key does not tune at each step.
  if (watched == ListBoxCurrentChannel && event->type() == QEvent::KeyRelease &&
      !static_cast<QKeyEvent*>(event)->isAutoRepeat())
    TuneRow(false);
  return QWidget::eventFilter(watched, event);
}

void ShowChannelPanel(QWidget* tvWindow) {
  if (!TheChannelInfo) return;
  if (!FormChannelPanel) {
    // A failure to build the panel is reported and leaves FormChannelPanel empty, so the next call
    // tries again.
    try {
      FormChannelPanel = std::make_unique<TFormChannelPanel>();
    } catch (const std::exception&) {
      FormChannelPanel.reset();
      ShowWarningText(kCannotCreateChannelPanelText);
      return;
    }
    // A failed save of the channel files leaves the lists to be read again.
    TheChannelInfo->OnSaveFailed = [] {
      // The callback checks FormChannelPanel, which FreeChannelPanel may have emptied by then.
      if (FormChannelPanel) FormChannelPanel->RefreshChannelLists();
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : kClientHeight;
    // The panel sits at the left screen edge, centred vertically: on a 1080-pixel screen, (1080 -
    // 343) / 2 gives y 368; without a screen it goes to y 0.
    FormChannelPanel->move(0, (screenHeight - FormChannelPanel->height()) / 2);
  }
  FormChannelPanel->PrepareShow();
  FormChannelPanel->show();
  if (FormChannelPanel->OnVisibilityChanged) FormChannelPanel->OnVisibilityChanged(true);
  // Focus goes back to the TV window once the panel is shown.
  if (tvWindow) tvWindow->activateWindow();
}

void HideChannelPanel() {
  if (!FormChannelPanel) return;
  FormChannelPanel->hide();
  if (FormChannelPanel->OnVisibilityChanged) FormChannelPanel->OnVisibilityChanged(false);
}

// A later ShowChannelPanel builds a new panel.
void FreeChannelPanel() { FormChannelPanel.reset(); }
