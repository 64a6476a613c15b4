#pragma once
// A picture that the video window blends over the video in its mixing-renderer mode: the
// overlay is drawn on the bitmap's canvas, then placed over the picture at a normalised
// destination (0, 0 to 1, 1 is the whole picture) with an alpha; with the source colour
// key on, pixels of the key colour stay transparent. An empty destination takes the
// bitmap off the picture.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <cstdint>

class TVideoWindow;

class TVMRBitmap {
 public:
  explicit TVMRBitmap(TVideoWindow& window);
  ~TVMRBitmap();
  TVMRBitmap(const TVMRBitmap&) = delete;
  TVMRBitmap& operator=(const TVMRBitmap&) = delete;

  // A new 24-bit canvas of the size filled with the colour (0x00BBGGRR).
  void LoadEmptyBitmap(int32_t width, int32_t height, uint32_t color);
  QImage& Canvas() { return canvas_; }
  QRect ClipRect() const { return canvas_.rect(); }

  QRect Source;               // the part of the canvas that is shown
  bool SourceColorKey = false;
  uint32_t ColorKey = 0;      // 0x00BBGGRR
  double Alpha = 1.0;

  // Shows Source of the canvas at the destination with the alpha; (0, 0, 0, 0) hides it.
  void DrawTo(double left, double top, double right, double bottom, double alpha);
  bool OnPicture() const { return onPicture_; }

 private:
  QPointer<TVideoWindow> window_;
  QImage canvas_;
  bool onPicture_ = false;
};
