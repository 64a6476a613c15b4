#pragma once
// The teletext page beside the live picture: a child of the main window that shows what
// TTeletextViewLogic says, the page stretched over the whole widget. The five page buttons and
// the go-to-page picture sit on the main window, which runs the logic's operations for them;
// the three-digit page edit made here lies over that picture. In the split layout the page
// takes the right half of the window's client area and the client-aligned video the rest; in
// full screen the video window's layout gives it its bounds.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "TeletextViewLogic.h"

class QMenu;

class TTeletextView : public QWidget {
  Q_OBJECT

 public:
  explicit TTeletextView(QWidget* parent, TTeletextViewLogic::THooks hooks = {});
  ~TTeletextView() override;

  TTeletextViewLogic& Logic() { return logic_; }
  // The popup menu in force, shown on a right click over the page.
  QMenu* PopupMenu = nullptr;
  // The left border's width while the skin frame shows (0 without a frame).
  std::function<int32_t()> LeftBorderWidth;
  // The area the page and the video share (the parent's whole area when empty).
  std::function<QRect()> ClientArea;
  // Lays the page edit over the window's go-to-page picture; a click on the picture opens it.
  void SetGotoPicture(QWidget* picture);
  // Places the page again (after a resize of the window or a switch of the skin frame).
  void Relayout();
  // The page's rectangle inside this widget.
  QRect PageRect() const;
  QWidget* GotoEdit() const { return gotoEdit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Sync();
  void RealignVideo(bool whole);

  void PlaceGotoEdit();

  TTeletextViewLogic logic_;
  // The window's picture may go before the view when the window is destroyed.
  QPointer<QWidget> gotoPicture_;
  QPointer<QWidget> gotoEdit_;
  int32_t lastLayout_ = 0;
  // The page as last drawn at the widget's size, made again when either changes.
  QImage scaledPage_;
  qint64 scaledFrom_ = 0;
};
