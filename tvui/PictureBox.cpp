/*
 * Shows one QImage, stretched to the widget or drawn at its own size with the widget resized to
 * match; a null picture paints nothing.
 */
#include "PictureBox.h"

#include <QPainter>

TPictureBox::TPictureBox(QWidget* parent, bool stretch) : QWidget(parent), stretch_(stretch) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPictureBox::SetPicture(const QImage& picture) {
  picture_ = picture;
  if (!stretch_) resize(picture.size());
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch_)
    painter.drawImage(rect(), picture_);
  else
    painter.drawImage(0, 0, picture_);
}
