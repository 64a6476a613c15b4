/*
 * Shows one snapshot in a modal viewer: a fixed-height toolbar with Save and Copy sits above a
 * picture box. The window is sized to the picture plus the toolbar and centred on the primary
 * screen. The viewer holds its own QImage, so Save and Copy both act on the picture it was opened
 * with.
 */
#include "ShowSnapShotForm.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "DialogSupport.h"
#include "DialogKeys.h"
#include "PictureBox.h"
#include "SnapshotFileName.h"
#include "SnapshotInfo.h"

TFormShowImage::TFormShowImage(const QImage& picture, QWidget* parent) : QDialog(parent), picture_(picture) {
  setObjectName("FormShowImage");
  // A 640 by 480 picture gives the title "640 X 480".
  setWindowTitle(QString("%1 X %2").arg(picture.width()).arg(picture.height()));
  platform::KeepOpenOnEscape(*this);  // closed by its system menu only
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing make the toolbar plus the picture box exactly fill the size set
  // below.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* toolbar = new QWidget(this);
  toolbar->setObjectName("ToolBarMenu");
  toolbar->setFixedHeight(kViewerToolbarHeight);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(4, 4, 4, 4);
  BitBtnSave = new QPushButton("Save", toolbar);
  BitBtnSave->setObjectName("BitBtnSave");
  BitBtnCopyToClipperBoard = new QPushButton("Copy ", toolbar);
  BitBtnCopyToClipperBoard->setObjectName("BitBtnCopyToClipperBoard");
  row->addWidget(BitBtnSave);
  row->addWidget(BitBtnCopyToClipperBoard);
  row->addStretch(1);
  ImageOnShowing = new TPictureBox(this);
  ImageOnShowing->setObjectName("ImageOnShowing");
  ImageOnShowing->SetPicture(picture);
  layout->addWidget(toolbar);
  layout->addWidget(ImageOnShowing, 1);
  connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
  connect(BitBtnCopyToClipperBoard, &QPushButton::clicked, this, [this] { BitBtnCopyToClipperBoardClick(); });
  ApplyLanguage();
  // The toolbar height is added to the picture height, so the picture area matches the picture.
  // For example, 640x480 becomes a 640x529 window.
  resize(picture.width(), picture.height() + kViewerToolbarHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TFormShowImage::ApplyLanguage() {
  ApplyDialogFont(*this);
  ApplyCaption(BitBtnSave, "SavePic", true);
  ApplyCaption(BitBtnCopyToClipperBoard, "Copy", true);
}

void TFormShowImage::BitBtnSaveClick() {
  const std::string name = AskSnapshotFileName(this, true);
  // An empty name means no name was chosen, and nothing is written.
  if (!name.empty()) SavePicture(picture_, name, IsJpegFileName(name));
}

void TFormShowImage::BitBtnCopyToClipperBoardClick() { QApplication::clipboard()->setImage(picture_); }

void ShowSnapshotImage(const QImage& picture, QWidget* parent) {
  TFormShowImage viewer(picture, parent);
  // The viewer lives on the stack, so it is destroyed as soon as exec returns.
  viewer.exec();
}
