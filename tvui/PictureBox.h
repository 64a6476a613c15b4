#pragma once
// A plain picture of the window's frame: drawn stretched to its bounds (or at its own size),
// letting the mouse through to the window beneath.
#include <QImage>
#include <QWidget>

class TPictureBox : public QWidget {
 public:
  explicit TPictureBox(QWidget* parent, bool stretch = true);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_;
};
