/*
 * Puts the preview mosaic on the main window and drives it with two timers. Entering makes the
 * window fill its screen, builds a picture box and label per cell in use and starts the dwell and
 * blink timers; each dwell tick leaves a still in the old cell, tunes the next channel and moves
 * the video into its cell. Mouse and arrow input go through TPreviewMosaic, and a choice selects
 * the channel and sets Live. Leaving stops the timers at once but frees the cells and restores the
 * bounds only from a posted call, which closePending_ lets run once.
 */
#include "PreviewMosaicView.h"

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "ChannelPanel.h"
#include "CommandDispatcher.h"
#include "EPGDataGatherer.h"
#include "OSDText.h"
#include "PictureBox.h"
#include "PreviewInfo.h"
#include "VideoWindow.h"
#include "WarningInfo.h"
#include "WindowGeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Same row-order slot as TPreviewMosaic, stride 5, for the 25-slot arrays.
size_t Slot(TPreviewCell c) { return static_cast<size_t>(5 * (c.Row - 1) + (c.Column - 1)); }

bool UseFavourites() { return TheChannelInfo && TheChannelInfo->UseFavourites(); }

// The frame around the highlighted cell: 2 pixels wide in 0x00FFFF00 (BGR).
class THighlightFrame : public QWidget {
 public:
  explicit THighlightFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // QColor takes RGB, so the BGR value is cyan here; the rectangle is inset 1 pixel so the
    // 2-pixel pen stays inside the widget.
    p.setPen(QPen(QColor(0x00, 0xFF, 0xFF), 2, Qt::SolidLine));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
  }
};

}  // namespace

QImage GrabPreviewStill() {
  if (!TheCaptureInfo || !TheCaptureInfo->VideoWindow) return {};
  return TheCaptureInfo->VideoWindow->Grab();
}

TPreviewMosaicView::TPreviewMosaicView(QWidget& window, TPictureBox* radioPicture)
    : window_(window), radioPicture_(radioPicture) {}

TPreviewMosaicView::~TPreviewMosaicView() { FreePreviewMosaic(); }

bool TPreviewMosaicView::EnterChannelPreview() {
  // The list is set before counting, so the count matches the channels now loaded.
  if (!TheChannelInfo || !ThePreviewInfo) return false;
  ThePreviewInfo->SetChannels(TheChannelInfo.get());
  // With no channel to show, false comes back before the window or the gatherer is touched.
  if (ThePreviewInfo->GetCellCount(UseFavourites()) <= 0) {
    ShowWarning(kNoPreviewChannelsWarning);
    return false;
  }
  // A running EPG gathering is stopped; leaving restarts it only when AppMode is 5.
  if (TheEPGDataGatherer && TheEPGDataGatherer->IsGathering()) TheEPGDataGatherer->StopGathering();
  SetPreviewActive(true);
  return true;
}

bool TPreviewMosaicView::LeaveChannelPreview() {
  SetPreviewActive(false);
  if (TheAppModeInfo && TheAppModeInfo->AppMode == 5 && TheEPGDataGatherer) TheEPGDataGatherer->StartGathering();
  return true;
}

void TPreviewMosaicView::HideChannelPanel() { ::HideChannelPanel(); }
void TPreviewMosaicView::ShowChannelPanel() { RestoreChannelPanel(); }

void TPreviewMosaicView::SetPreviewActive(bool on) {
  TVideoWindow* video = TheCaptureInfo ? TheCaptureInfo->VideoWindow.get() : nullptr;
  if (on) {
    // Entered again before the last leave's closing message came: the window gets its
    // bounds back first, so they are what this mosaic saves and restores in turn.
    if (closePending_) PreviewClosed();
    // Before the window changes: the owner leaves full screen and parks the aspect.
    if (OnActiveChanged) OnActiveChanged(true);
    // Saved after OnActiveChanged, so the bounds restored later are those the owner left.
    savedBounds_ = window_.geometry();
    const int32_t current = UseFavourites() ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll();
    // SetStartChannel may move past scrambled channels before the page is filled.
    ThePreviewInfo->SetStartChannel(current);
    ThePreviewInfo->Refresh();
    if (radioPicture_) radioPicture_->hide();
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    // The window covers its screen from 0,0; with no screen at all it keeps its bounds.
    if (screen) window_.setGeometry(QRect(QPoint(0, 0), screen->geometry().size()));
    active_ = true;
    if (video) {
      video->hide();
      // Without client alignment the video can be sized to a cell by PlaceVideo.
      video->SetAlign(TAlign::None);
    }
    window_.raise();
    BuildPreviewMosaic();
    return;
  }
  active_ = false;
  // No tick may retune after the choice: the timers stop now, the cells go with the message.
  if (dwellTimer_) dwellTimer_->Stop();
  if (blinkTimer_) blinkTimer_->Stop();
  if (video) video->SetAlign(TAlign::Client);
  if (OnActiveChanged) OnActiveChanged(false);
  // What the window's closing message does, after the activity change has finished.
  closePending_ = true;
  // closePending_ also lets a re-entry run this work itself before the posted call arrives.
  QTimer::singleShot(0, this, [this] { PreviewClosed(); });
}

void TPreviewMosaicView::BuildPreviewMosaic() {
  // Old cells and timers go first, so a rebuild leaves no widgets behind.
  FreePreviewMosaic();
  mosaic_.Build(*ThePreviewInfo, ThePreviewInfo->GetCellCount(UseFavourites()));
  const int32_t n = mosaic_.GridSize();
  const int32_t bgr = TheOSDText ? TheOSDText->Color : kOSDDefaultColor;
  // The OSD colour is 0x00BBGGRR: e.g. 0x0000FFFF gives red 255, green 255, blue 0.
  const QString labelStyle = QStringLiteral("color: rgb(%1,%2,%3); background: transparent;")
                                 .arg(bgr & 0xFF)
                                 .arg((bgr >> 8) & 0xFF)
                                 .arg((bgr >> 16) & 0xFF);
  for (int32_t i = 0; i < mosaic_.CellCount; ++i) {
    const TPreviewCell cell{i / n + 1, i % n + 1};
    auto* image = new TPictureBox(&window_, true);
    image->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Disabled until the dwell tick that reaches its cell enables it.
    image->setEnabled(false);
    image->installEventFilter(this);
    image->show();
    auto* label = new QLabel(&window_);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(labelStyle);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->show();
    images_[Slot(cell)] = image;
    labels_[Slot(cell)] = label;
  }
  highlight_ = new THighlightFrame(&window_);
  highlight_->hide();
  blinkingLabel_ = previousBlinkingLabel_ = nullptr;
  built_ = true;
  LayoutPreviewMosaic();
  // Cell (1,1) before the first tick, the same cell that tick reports as left behind.
  PlaceVideo({1, 1}, true);
  dwellTimer_ = MakeTimer();
  dwellTimer_->OnTimer = [this] { PreviewCycleTimer(); };
  // At least one second, so a dwell of 0 or less still ticks each 1000 ms; the blink uses the same
  // floor.
  const uint32_t dwellMs = static_cast<uint32_t>(std::max(1, ThePreviewInfo->DwellSeconds)) * 1000u;
  dwellTimer_->Start(dwellMs);
  blinkTimer_ = MakeTimer();
  blinkTimer_->OnTimer = [this] { PreviewBlinkTimer(); };
  blinkTimer_->Start(static_cast<uint32_t>(PreviewBlinkInterval(std::max(1, ThePreviewInfo->DwellSeconds))));
}

void TPreviewMosaicView::FreePreviewMosaic() {
  // The timers stop before the cells they work on go.
  dwellTimer_.reset();
  blinkTimer_.reset();
  for (auto* image : images_) delete image;
  for (auto* label : labels_) delete label;
  images_.fill(nullptr);
  labels_.fill(nullptr);
  delete highlight_;
  highlight_ = nullptr;
  blinkingLabel_ = previousBlinkingLabel_ = nullptr;
  built_ = false;
}

void TPreviewMosaicView::PreviewClosed() {
  if (!closePending_) return;  // done already, when the mosaic was entered again before the message came
  closePending_ = false;
  // The cells go first, so the resize lays out the live view, not the mosaic.
  FreePreviewMosaic();
  // Bounds come back before the video is aligned to client again; then the radio picture or the
  // video is shown, by the current channel.
  window_.setGeometry(savedBounds_);
  if (TheCaptureInfo && TheCaptureInfo->VideoWindow) TheCaptureInfo->VideoWindow->SetAlign(TAlign::Client);
  const bool radio = IsCurrentChannelRadio();
  if (radioPicture_) {
    radioPicture_->setVisible(radio);
    if (radio) radioPicture_->raise();
  }
  if (TheCaptureInfo && TheCaptureInfo->VideoWindow) TheCaptureInfo->VideoWindow->setVisible(!radio);
}

TPictureBox* TPreviewMosaicView::Image(TPreviewCell cell) const {
  // Null for any cell not in use, including the unset cell (0,0).
  return mosaic_.InUse(cell) ? images_[Slot(cell)] : nullptr;
}

QLabel* TPreviewMosaicView::Label(TPreviewCell cell) const {
  return mosaic_.InUse(cell) ? labels_[Slot(cell)] : nullptr;
}

QRect TPreviewMosaicView::CellBounds(TPreviewCell cell) const {
  int32_t width = window_.width();
  int32_t height = window_.height();
  QPoint origin;
  // With a skin frame, its edges are taken off the area and the cells start inside it.
  if (TheAppModeInfo && TheAppModeInfo->SkinFrame) {
    const TFrameMetrics frame;
    width -= frame.Left + frame.Right;
    height -= frame.Top + frame.Bottom;
    origin = {frame.Left, frame.Top};
  }
  return PreviewCellBounds(width, height, mosaic_.GridSize(), cell.Row - 1, cell.Column - 1, origin);
}

void TPreviewMosaicView::LayoutPreviewMosaic() {
  if (!built_) return;
  for (int32_t i = 0; i < mosaic_.CellCount; ++i) {
    const TPreviewCell cell{i / mosaic_.GridSize() + 1, i % mosaic_.GridSize() + 1};
    const QRect bounds = CellBounds(cell);
    images_[Slot(cell)]->setGeometry(bounds);
    QLabel* label = labels_[Slot(cell)];
    // The label is a strip over the cell's top, a fifth of its height, with a tenth as font size,
    // at least 8.
    label->setGeometry(bounds.left(), bounds.top(), bounds.width(), PreviewLabelHeight(bounds.height()));
    QFont font = label->font();
    font.setPointSize(PreviewLabelFontSize(bounds.height()));
    label->setFont(font);
    label->raise();
  }
  // After a resize the live video follows its cell and the highlight moves with its bounds.
  if (active_ && mosaic_.CaptureCell.IsSet()) PlaceVideo(mosaic_.CaptureCell, true);
  DrawPreviewHighlight();
}

void TPreviewMosaicView::PlaceVideo(TPreviewCell cell, bool show) {
  if (!TheCaptureInfo || !TheCaptureInfo->VideoWindow) return;
  const QRect bounds = CellBounds(cell);
  TheCaptureInfo->SetVideoBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
  if (!show) return;
  TheCaptureInfo->VideoWindow->show();
  // Order from bottom up: the video, its cell's label, then a visible highlight frame.
  TheCaptureInfo->VideoWindow->raise();
  if (QLabel* label = Label(cell)) label->raise();
  if (highlight_ && highlight_->isVisible()) highlight_->raise();
}

void TPreviewMosaicView::PreviewCycleTimer() {
  if (!built_ || !ThePreviewInfo) return;
  // The label that blinked until now is kept, so the blink timer can show it again if it was left
  // hidden.
  previousBlinkingLabel_ = blinkingLabel_;
  const bool fav = UseFavourites();
  const TDwellStep step = mosaic_.DwellTick(*ThePreviewInfo);
  // With no cells in use DwellTick returns no capture and nothing changes.
  if (!step.Capture.IsSet()) return;
  if (TPictureBox* image = Image(step.Capture)) image->setEnabled(true);
  // The cell left behind keeps a still: the radio picture for a radio channel.
  if (TPictureBox* left = Image(step.Left)) {
    const int32_t channel = mosaic_.CellChannel(step.Left);
    const bool radio = TheChannelInfo && channel > 0 && TheChannelInfo->IsRadio(channel, fav);
    // The still is grabbed before the video hides and is retuned, so it shows the channel the left
    // cell played.
    left->SetPicture(radio && radioPicture_ ? radioPicture_->Picture() : GrabStill());
  }
  if (TheCaptureInfo && TheCaptureInfo->VideoWindow) TheCaptureInfo->VideoWindow->hide();
  // Only from the second tick; the first one's channel already plays.
  if (step.Tune) TuneChannelQuiet(step.Channel, fav);
  PlaceVideo(step.Capture, true);
  if (QLabel* label = Label(step.Capture)) {
    label->setText(QString::number(step.Channel));
    blinkingLabel_ = label;
  }
}

void TPreviewMosaicView::PreviewBlinkTimer() {
  // A label left hidden when the blink moved on is shown again, so each visited cell keeps its
  // number.
  if (previousBlinkingLabel_ && previousBlinkingLabel_ != blinkingLabel_ && previousBlinkingLabel_->isHidden())
    previousBlinkingLabel_->show();
  if (blinkingLabel_) blinkingLabel_->setVisible(blinkingLabel_->isHidden());
}

void TPreviewMosaicView::DrawPreviewHighlight() {
  if (!highlight_) return;
  if (!mosaic_.HighlightedCell.IsSet()) {
    highlight_->hide();
    return;
  }
  // The frame is 2 pixels larger than the cell on each side, drawn over the cell's margin.
  highlight_->setGeometry(CellBounds(mosaic_.HighlightedCell).adjusted(-2, -2, 2, 2));
  highlight_->show();
  highlight_->raise();
}

void TPreviewMosaicView::PreviewCellClick(TPreviewCell cell) {
  if (!mosaic_.Click(cell)) return;
  DrawPreviewHighlight();
  ::ShowChannelPanel(&window_);
}

void TPreviewMosaicView::PreviewKeyUp(uint16_t key) {
  switch (mosaic_.Key(key)) {
    case TPreviewMosaic::TKeyResult::Choose: ChoosePreviewCell(); break;
    case TPreviewMosaic::TKeyResult::Moved: DrawPreviewHighlight(); break;
    case TPreviewMosaic::TKeyResult::Nothing: break;
  }
}

void TPreviewMosaicView::ChoosePreviewCell() {
  if (!active_) return;
  const int32_t channel = mosaic_.ChosenChannel();
  // A cell not visited yet holds no channel: the one playing stays.
  if (TheChannelInfo && channel > 0) {
    UseFavourites() ? TheChannelInfo->SelectFavourite(channel) : TheChannelInfo->Select(channel);
  }
  if (FormChannelPanel) FormChannelPanel->RefreshChannelLists();
  if (TheMainInfo) TheMainInfo->SetMode(TActivityMode::Live);
}

void TPreviewMosaicView::ChooseLiveCellAndShowPanel() {
  // Highlights the live cell and opens the panel, then chooses that cell at once.
  PreviewCellClick(mosaic_.CaptureCell);
  ChoosePreviewCell();
}

bool TPreviewMosaicView::eventFilter(QObject* watched, QEvent* event) {
  if (built_ && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
    for (int32_t i = 0; i < mosaic_.CellCount; ++i) {
      const TPreviewCell cell{i / mosaic_.GridSize() + 1, i % mosaic_.GridSize() + 1};
      // Only picture boxes of cells in use match; any other object goes on to the base filter.
      if (images_[Slot(cell)] != watched) continue;
      // A button other than the left leaves the loop, and the event goes on to the base filter.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      if (event->type() == QEvent::MouseButtonRelease) {
        PreviewCellClick(cell);
      } else if (mosaic_.Enabled(cell)) {
        // The double click chooses the cell.
        mosaic_.Click(cell);
        ChoosePreviewCell();
      }
      // Left-button events on a cell are consumed, even on a cell not yet visited.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
