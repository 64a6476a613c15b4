#pragma once
// The picture viewer: one snapshot stretched under a toolbar with Save and Copy. It lives
// only while it is shown.
#include <QDialog>
#include <QImage>

class QPushButton;
class TPictureBox;

inline constexpr int kViewerToolbarHeight = 49;

class TFormShowImage : public QDialog {
 public:
  // Sized to the picture (plus the toolbar) and titled "<width> X <height>".
  TFormShowImage(const QImage& picture, QWidget* parent = nullptr);
  void ApplyLanguage();

  // Save: asks for a name; ".jpg" and ".jpeg" (exactly) write JPEG, anything else BMP.
  void BitBtnSaveClick();
  // Copy: the picture onto the clipboard.
  void BitBtnCopyToClipperBoardClick();

  QPushButton* BitBtnSave = nullptr;
  QPushButton* BitBtnCopyToClipperBoard = nullptr;
  TPictureBox* ImageOnShowing = nullptr;

 private:
  QImage picture_;
};

// Shows the picture in the viewer, modally.
void ShowSnapshotImage(const QImage& picture, QWidget* parent);
