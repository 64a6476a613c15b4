#pragma once
// An overlay of the video window's plain form: a panel on the main window whose parts in
// the colour key show the video through (as an overlay mixer keys them), so only what is
// drawn on it covers the picture. The panel's content is a picture of its size.
#include <QImage>
#include <QWidget>
#include <cstdint>

class TOverlayPanel : public QWidget {
 public:
  explicit TOverlayPanel(QWidget* parent);

  // The panel's content and the colour (0x00BBGGRR) that stays transparent.
  void SetContent(QImage content, uint32_t colorKey);
  const QImage& Content() const { return content_; }
  uint32_t ColorKey() const { return colorKey_; }
  // The content with the key colour transparent, as it covers the video.
  QImage Keyed() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage content_;
  uint32_t colorKey_ = 0;
};
