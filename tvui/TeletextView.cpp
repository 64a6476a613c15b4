/*
 * Qt side of the Teletext page: TTeletextView paints the logic's page picture scaled to its
 * rectangle, passes clicks to the logic, and Sync, run by the logic's OnChanged, places and shows
 * the view and the three-digit page edit from the logic's state. The constructor hooks the logic
 * into the video window host, the engine links and the hotkey info; the destructor clears those
 * hooks again. Event filters on the parent and on the go-to-page picture keep the layout and the
 * edit's position current.
 */
#include "TeletextView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "EngineLinks.h"
#include "HotkeyControlInfo.h"
#include "VideoWindow.h"

namespace {

// The low byte is red, the next green, the third blue: 0x0000FF gives pure red.
QColor FromColorRef(int32_t color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The three-digit page edit: its text and caret are the logic's; keys go there.
class TGotoEdit : public QWidget {
 public:
  TGotoEdit(QWidget* parent, TTeletextViewLogic& logic) : QWidget(parent), logic_(logic) {
    setObjectName("MaskEditTeletextGotoPage");
    setFocusPolicy(Qt::ClickFocus);
    setToolTip(QString::fromLatin1(kTeletextGotoHint));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QFont font = painter.font();
    // The font follows the edit's height, two pixels less, and never goes below 6.
    font.setPixelSize(std::max(height() - 2, 6));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(FromColorRef(logic_.EditColor));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(logic_.EditText));
  }
  void keyPressEvent(QKeyEvent* event) override {
    // The logic receives 27, 8, 46 or 13 for these four keys and 0 for any other, plus the typed
    // character when the key produced exactly one character.
    int32_t key = 0;
    switch (event->key()) {
      case Qt::Key_Escape: key = 27; break;
      case Qt::Key_Backspace: key = 8; break;
      case Qt::Key_Delete: key = 46; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: key = 13; break;
      default: break;
    }
    const QString text = event->text();
    logic_.EditKey(key, text.size() == 1 ? text.at(0).toLatin1() : char{0});
    // Accepted so the key does not also reach the parent window.
    event->accept();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    // Losing focus ends the edit, so a click elsewhere closes it.
    logic_.LeaveEdit();
  }
  void mouseReleaseEvent(QMouseEvent*) override { logic_.EnterEdit(); }

 private:
  TTeletextViewLogic& logic_;
};


}  // namespace

TTeletextView::TTeletextView(QWidget* parent, TTeletextViewLogic::THooks hooks)
    : QWidget(parent), logic_(std::move(hooks)) {
  setObjectName("TeletextImage");
  // Hidden until the logic reports ImageVisible through Sync.
  hide();
  // The page edit; SetGotoPicture moves it onto the window, over the go-to-page picture.
  gotoEdit_ = new TGotoEdit(this, logic_);
  gotoEdit_->hide();

  logic_.OnChanged = [this] { Sync(); };
  // The parent is watched for resizes, which in layout 1 change the page's width.
  if (parent) parent->installEventFilter(this);
  VideoWindowHost.TeletextLayout = [this] { return logic_.Layout; };
  VideoWindowHost.SetTeletextBounds = [this](int32_t left, int32_t top, int32_t width, int32_t height) {
    logic_.SetTeletextBounds(left, top, width, height);
  };
  // Only a right-aligned page without explicit bounds takes width from the video; otherwise 0.
  VideoWindowHost.RightAlignedWidth = [this] { return logic_.Layout == 1 && !logic_.Bounds ? width() : 0; };
  SetTeletextView(&logic_);
  // The Teletext activity switches the output; digit entry gives its keys to the page edit.
  EngineLinks().OnEnterTeletextMode = [this] { return logic_.SetTeletextVisible(true); };
  EngineLinks().OnLeaveTeletextMode = [this] { return !logic_.SetTeletextVisible(false); };
  if (TheHotkeyControlInfo) {
    TheHotkeyControlInfo->Teletext.Shown = [this] { return logic_.TeletextShown(); };
    TheHotkeyControlInfo->Teletext.Digit = [this](char ch) { logic_.TeletextDigit(ch); };
  }
}

TTeletextView::~TTeletextView() {
  // The global pointer is cleared only while it still refers to this view's logic.
  if (TeletextView() == &logic_) SetTeletextView(nullptr);
  EngineLinks().OnEnterTeletextMode = nullptr;
  EngineLinks().OnLeaveTeletextMode = nullptr;
  if (TheHotkeyControlInfo) TheHotkeyControlInfo->Teletext = {};
  VideoWindowHost.TeletextLayout = nullptr;
  VideoWindowHost.SetTeletextBounds = nullptr;
  VideoWindowHost.RightAlignedWidth = nullptr;
  logic_.OnChanged = nullptr;
  // The edit lies on the window and reaches the logic: it goes with the view.
  if (gotoEdit_ && gotoEdit_->parentWidget() != this) {
    gotoEdit_->hide();
    gotoEdit_->setParent(this);
  }
  if (gotoPicture_) gotoPicture_->removeEventFilter(this);
}

QRect TTeletextView::PageRect() const { return rect(); }

void TTeletextView::SetGotoPicture(QWidget* picture) {
  // The filter moves from the old picture to the new one, so only one picture drives the edit.
  if (gotoPicture_) gotoPicture_->removeEventFilter(this);
  gotoPicture_ = picture;
  if (picture) picture->installEventFilter(this);
  PlaceGotoEdit();
}

void TTeletextView::PlaceGotoEdit() {
  if (!gotoPicture_ || !gotoEdit_) return;
  // The edit is made a sibling of the picture so the picture's geometry is in the edit's own
  // coordinates.
  if (gotoEdit_->parentWidget() != gotoPicture_->parentWidget()) {
    gotoEdit_->setParent(gotoPicture_->parentWidget());
    gotoEdit_->setVisible(logic_.EditVisible);
  }
  // Two pixels narrower on each side than the picture; raised so it lies on top of it.
  gotoEdit_->setGeometry(gotoPicture_->geometry().adjusted(2, 0, -2, 0));
  gotoEdit_->raise();
}

void TTeletextView::Relayout() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // Explicit bounds take precedence; in layouts other than 1 without bounds the geometry is left
  // alone.
  if (logic_.Bounds) {
    setGeometry(*logic_.Bounds);
  } else if (logic_.Layout == 1) {
    const QRect area = ClientArea ? ClientArea() : parent->rect();
    const int32_t border = LeftBorderWidth ? LeftBorderWidth() : 0;
    const int32_t w = std::max(TeletextSplitWidth(parent->width(), border > 0, border), 0);
    // The page is a strip at the right edge of the client area: with right 799 and w 300 it starts
    // at x = 500.
    setGeometry(area.right() + 1 - w, area.top(), w, area.height());
  }
}

void TTeletextView::RealignVideo(bool whole) {
  // The video windows beside the page (live and time-shift) fill what the page leaves.
  if (!parentWidget()) return;
  // The video window has no meta-object of its own, so it is told apart by its C++ type.
  for (QWidget* child : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* video = dynamic_cast<TVideoWindow*>(child); video && (whole || video->Align() == TAlign::Client))
      video->SetAlign(TAlign::Client);
}

void TTeletextView::Sync() {
  // Geometry is settled before the view is shown or hidden, so it never appears at its old place.
  Relayout();
  const bool layoutChanged = lastLayout_ != logic_.Layout;
  lastLayout_ = logic_.Layout;
  if (logic_.ImageVisible != isVisible()) {
    setVisible(logic_.ImageVisible);
    if (logic_.ImageVisible) raise();
    else lower();
  }
  // Video windows are realigned only when the layout changes, all of them when going to layout 0.
  if (layoutChanged) RealignVideo(logic_.Layout == 0);
  if (gotoEdit_) {
    if (logic_.EditVisible != gotoEdit_->isVisible()) {
      if (logic_.EditVisible) PlaceGotoEdit();
      gotoEdit_->setVisible(logic_.EditVisible);
      // Focus moves to the edit when it opens so digits go there; its focus loss later closes it
      // through LeaveEdit.
      if (logic_.EditVisible) gotoEdit_->setFocus(Qt::OtherFocusReason);
    }
    gotoEdit_->update();
  }
  update();
}

void TTeletextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FromColorRef(kTeletextNoPageColor));
  if (logic_.Picture.isNull()) return;
  const QRect page = PageRect();
  // The scaled page is cached and rebuilt only when the picture's cache key or the page size
  // changes.
  if (scaledFrom_ != logic_.Picture.cacheKey() || scaledPage_.size() != page.size()) {
    scaledPage_ = ScaleTeletextPage(logic_.Picture, page.size());
    scaledFrom_ = logic_.Picture.cacheKey();
  }
  painter.drawImage(page.topLeft(), scaledPage_);
}

void TTeletextView::mouseReleaseEvent(QMouseEvent* event) {
  // A right click with a menu only opens the menu; the page never sees it.
  if (event->button() == Qt::RightButton && PopupMenu) {
    PopupMenu->popup(event->globalPosition().toPoint());
    return;
  }
  const QRect page = PageRect();
  const QPoint at = event->position().toPoint() - page.topLeft();
  // Click coordinates are relative to the page rectangle, along with its size.
  if (page.contains(event->position().toPoint())) logic_.ClickPage(at.x(), at.y(), page.width(), page.height());
}

bool TTeletextView::eventFilter(QObject* watched, QEvent* event) {
  // A click on the go-to-page picture opens the edit (the logic ignores it while open).
  if (watched == gotoPicture_ && event->type() == QEvent::MouseButtonRelease) {
    logic_.ClickGotoImage();
    // Returning true consumes the release so the picture does not handle it as well.
    return true;
  }
  if (watched == gotoPicture_ && event->type() == QEvent::Move) PlaceGotoEdit();
  // In layout 1 a parent resize changes the strip's width, so the view is placed again and
  // client-aligned video refills the rest.
  if (watched == parentWidget() && event->type() == QEvent::Resize && logic_.Layout == 1) {
    Relayout();
    RealignVideo(false);
  }
  return QWidget::eventFilter(watched, event);
}
