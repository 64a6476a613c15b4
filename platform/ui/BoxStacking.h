#pragma once
// The boxes a program shows (warnings, message boxes) stand above the TV window while the
// TV program runs. The TV window belongs to another program, so the boxes cannot be the TV
// window's own: while the TV program runs they are kept above other windows instead, from
// before they are mapped. A TV window that maps after the box (the TV program starts while
// the box waits) then stays below it, unless it is kept above others itself: the window
// manager stacks it over the box in their common layer, so the boxes are raised once the
// TV window has been mapped. A program that hears when the TV window shows raises them then;
// one that does not looks for the TV program's windows that the window manager has newly
// taken in.
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

class TBoxStacking : public QObject {
 public:
  // Watches every window of the application from here on; tvRunning says whether the TV
  // program runs.
  explicit TBoxStacking(std::function<bool()> tvRunning);
  ~TBoxStacking() override;
  TBoxStacking(const TBoxStacking&) = delete;
  TBoxStacking& operator=(const TBoxStacking&) = delete;

  // The TV program may have started or ended: the boxes that show follow.
  void Update();
  // The TV window has been mapped: the boxes that show go over it.
  void Raise();
  // Raises the boxes when a main window of the TV program (its process id, 0 when it does
  // not run) has come on the screen since the last look while boxes showed; not for each
  // of its dialogs. Without a box shown nothing is looked up.
  void RaiseOverNewTVWindows(const std::function<uint32_t()>& tvProcess);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool IsBox(const QWidget& window);
  static std::vector<QWidget*> ShownBoxes();

  std::function<bool()> tvRunning_;
  bool above_ = false;
  std::vector<uint32_t> tvWindows_;  // the TV program's main windows at the last look
};
