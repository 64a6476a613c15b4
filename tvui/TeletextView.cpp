#include "TeletextView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "EngineLinks.h"
#include "HotkeyControlInfo.h"
#include "VideoWindow.h"

namespace {

QColor FromColorRef(int32_t color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The picture under the page edit: a box that opens the edit on a click.
class TGotoImage : public QWidget {
 public:
  TGotoImage(QWidget* parent, TTeletextViewLogic& logic) : QWidget(parent), logic_(logic) {
    setObjectName("ImageTeletextGotoPage");
    setToolTip(QString::fromLatin1(kTeletextGotoHint));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mouseReleaseEvent(QMouseEvent*) override { logic_.ClickGotoImage(); }

 private:
  TTeletextViewLogic& logic_;
};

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
    font.setPixelSize(std::max(height() - 2, 6));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(FromColorRef(logic_.EditColor));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(logic_.EditText));
  }
  void keyPressEvent(QKeyEvent* event) override {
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
    event->accept();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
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
  hide();
  struct TButton {
    const char* name;
    const char* glyph;
    void (TTeletextViewLogic::*operation)();
  } buttons[] = {
      {"ImageBtnTeletextHomePage", "H", &TTeletextViewLogic::TeletextHomePage},
      {"ImageBtnTeletextPreviousPage", "<", &TTeletextViewLogic::TeletextPreviousPage},
      {"ImageBtnTeletextNextPage", ">", &TTeletextViewLogic::TeletextNextPage},
      {"ImageBtnTeletextPreviousSubPage", "-", &TTeletextViewLogic::TeletextPreviousSubPage},
      {"ImageBtnTeletextNextSubPage", "+", &TTeletextViewLogic::TeletextNextSubPage},
  };
  int x = 0;
  for (const TButton& b : buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(b.name);
    button->setText(QString::fromLatin1(b.glyph));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 0, kTeletextButtonWidth, kTeletextButtonHeight);
    const auto operation = b.operation;
    connect(button, &QToolButton::clicked, this, [this, operation] { (logic_.*operation)(); });
    buttons_.push_back(button);
    x += kTeletextButtonWidth + 1;
  }
  gotoImage_ = new TGotoImage(this, logic_);
  gotoImage_->setGeometry(x + 4, 0, kTeletextGotoWidth, kTeletextButtonHeight);
  gotoEdit_ = new TGotoEdit(this, logic_);
  gotoEdit_->setGeometry(gotoImage_->geometry().adjusted(2, 0, -2, 0));
  gotoEdit_->hide();

  logic_.OnChanged = [this] { Sync(); };
  if (parent) parent->installEventFilter(this);
  VideoWindowHost.TeletextLayout = [this] { return logic_.Layout; };
  VideoWindowHost.SetTeletextBounds = [this](int32_t left, int32_t top, int32_t width, int32_t height) {
    logic_.SetTeletextBounds(left, top, width, height);
  };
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
  if (TeletextView() == &logic_) SetTeletextView(nullptr);
  EngineLinks().OnEnterTeletextMode = nullptr;
  EngineLinks().OnLeaveTeletextMode = nullptr;
  if (TheHotkeyControlInfo) TheHotkeyControlInfo->Teletext = {};
  VideoWindowHost.TeletextLayout = nullptr;
  VideoWindowHost.SetTeletextBounds = nullptr;
  VideoWindowHost.RightAlignedWidth = nullptr;
  logic_.OnChanged = nullptr;
}

QRect TTeletextView::PageRect() const {
  return QRect(0, kTeletextButtonHeight, width(), std::max(height() - kTeletextButtonHeight, 0));
}

void TTeletextView::Relayout() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  if (logic_.Bounds) {
    setGeometry(*logic_.Bounds);
  } else if (logic_.Layout == 1) {
    const int32_t border = LeftBorderWidth ? LeftBorderWidth() : 0;
    const int32_t w = TeletextSplitWidth(parent->width(), border > 0, border);
    setGeometry(parent->width() - w, 0, w, parent->height());
  }
}

void TTeletextView::RealignVideo(bool whole) {
  // The video windows beside the page (live and time-shift) fill what the page leaves.
  if (!parentWidget()) return;
  for (TVideoWindow* video : parentWidget()->findChildren<TVideoWindow*>(Qt::FindDirectChildrenOnly))
    if (whole || video->Align() == TAlign::Client) video->SetAlign(TAlign::Client);
}

void TTeletextView::Sync() {
  Relayout();
  const bool layoutChanged = lastLayout_ != logic_.Layout;
  lastLayout_ = logic_.Layout;
  if (logic_.ImageVisible != isVisible()) {
    setVisible(logic_.ImageVisible);
    if (logic_.ImageVisible) raise();
    else lower();
  }
  if (layoutChanged) RealignVideo(logic_.Layout == 0);
  if (logic_.EditVisible != gotoEdit_->isVisible()) {
    gotoEdit_->setVisible(logic_.EditVisible);
    if (logic_.EditVisible) gotoEdit_->setFocus(Qt::OtherFocusReason);
  }
  gotoEdit_->update();
  update();
}

void TTeletextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FromColorRef(kTeletextNoPageColor));
  if (!logic_.Picture.isNull()) painter.drawImage(PageRect(), logic_.Picture);
}

void TTeletextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && PopupMenu) {
    PopupMenu->popup(event->globalPosition().toPoint());
    return;
  }
  const QRect page = PageRect();
  const QPoint at = event->position().toPoint() - page.topLeft();
  if (page.contains(event->position().toPoint())) logic_.ClickPage(at.x(), at.y(), page.width(), page.height());
}

bool TTeletextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && logic_.Layout == 1) {
    Relayout();
    RealignVideo(false);
  }
  return QWidget::eventFilter(watched, event);
}
