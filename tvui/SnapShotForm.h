#pragma once
// The snapshot list: a strip window at the foot of the screen with five thumbnails of the
// pictures in memory, a page indicator, a toolbar and its mirrored popup menu. Made once,
// then shown and hidden; closing only hides it.
#include <QWidget>
#include <array>
#include <memory>

#include "SnapshotPager.h"

class QLabel;
class QMenu;
class QAction;
class QToolButton;
class TSnapshotThumbnail;

class TFormSnapshotList : public QWidget {
 public:
  TFormSnapshotList();
  ~TFormSnapshotList() override;

  void ApplyLanguage();
  // The store's pictures again: pages recounted, the page shown, its first thumbnail chosen.
  void Refresh();

  // The actions of the buttons and the menu items.
  void PreviousPageClick();
  void NextPageClick();
  void ViewClick();
  void SaveClick();
  void SaveAllClick();
  void DeleteClick();
  void DeleteAllClick();
  // Enables the actions and writes the page indicator.
  void CheckCurrentStatus();
  // A click on thumbnail 0..4; -1 erases the frame.
  void DrawSelectedImageFrame(int position);
  void ShowImageItem(int position);

  const TSnapshotPager& Pager() const { return pager_; }
  QRect FrameRect() const { return frameRect_; }

  std::array<TSnapshotThumbnail*, kThumbnailsPerPage> Thumbnails{};
  QLabel* LabelPageIndicator = nullptr;
  QToolButton *SpeedButtonPreviousPage = nullptr, *SpeedButtonNextPage = nullptr, *SpeedButtonViewDetail = nullptr,
              *SpeedButtonSave = nullptr, *SpeedButtonSaveAll = nullptr, *SpeedButtonDelete = nullptr,
              *SpeedButtonDeleteAll = nullptr, *SpeedButtonExit = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *itemView = nullptr, *itemPreviousPage = nullptr, *itemNextPage = nullptr, *itemSave = nullptr,
          *itemSaveAll = nullptr, *itemDelete = nullptr, *itemDeleteAll = nullptr, *itemExit = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ShowPage();
  void SetFrame(bool shown);
  int32_t Count() const;

  TSnapshotPager pager_;
  QRect frameRect_;
};

// Shows the list, making it on first use; nothing is shown when making it fails.
void ShowSnapshotList();
// Frees the list (program end).
void FreeSnapshotList();
// The list when it exists.
TFormSnapshotList* SnapshotListForm();
