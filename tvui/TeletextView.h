#pragma once
// The teletext page beside the live picture: a child of the main window that shows what
// TTeletextViewLogic says. At its top a row of the five page buttons and the go-to-page box
// (a click opens the three-digit edit); below it the page, stretched. In the split layout it
// takes the right half of the window and the client-aligned video the rest; in full screen
// the video window's layout gives it its bounds.
#include <QWidget>
#include <functional>
#include <memory>

#include "TeletextViewLogic.h"

class QMenu;
class QToolButton;

inline constexpr int kTeletextButtonWidth = 19;
inline constexpr int kTeletextButtonHeight = 13;
inline constexpr int kTeletextGotoWidth = 46;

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
  // Places the page again (after a resize of the window or a switch of the skin frame).
  void Relayout();
  // The page's rectangle inside this widget.
  QRect PageRect() const;
  QWidget* GotoImage() const { return gotoImage_; }
  QWidget* GotoEdit() const { return gotoEdit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Sync();
  void RealignVideo(bool whole);

  TTeletextViewLogic logic_;
  std::vector<QToolButton*> buttons_;
  QWidget* gotoImage_ = nullptr;
  QWidget* gotoEdit_ = nullptr;
  int32_t lastLayout_ = 0;
};
