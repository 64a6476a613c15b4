/*
 * Keeps a canvas image for an overlay and hands the window a copy of its shown part with the key
 * colour cleared; DrawTo places it or takes it off, and the destructor takes it off too.
 */
#include "VMRBitmap.h"

#include "OverlayDrawing.h"
#include "VideoWindow.h"

// Held as a QPointer, so a window destroyed first leaves window_ null and every call skips it.
TVMRBitmap::TVMRBitmap(TVideoWindow& window) : window_(&window) {}

TVMRBitmap::~TVMRBitmap() {
  if (window_) window_->RemoveOverlay(this);
}

void TVMRBitmap::LoadEmptyBitmap(int32_t width, int32_t height, uint32_t color) {
  // Negative sizes become 0, giving a null canvas that DrawTo will not show.
  canvas_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB888);
  canvas_.fill(ColorOf(color));
  Source = canvas_.rect();
}

void TVMRBitmap::DrawTo(double left, double top, double right, double bottom, double alpha) {
  Alpha = alpha;
  const QRectF destination(QPointF(left, top), QPointF(right, bottom));
  // Set before the window check, so OnPicture reports the request even when no window is left.
  onPicture_ = !destination.isEmpty() && !canvas_.isNull();
  if (!window_) return;
  if (!onPicture_) {
    window_->RemoveOverlay(this);
    return;
  }
  // The shown part with the key colour made transparent.
  QImage picture = canvas_.copy(Source.intersected(canvas_.rect())).convertToFormat(QImage::Format_ARGB32);
  if (SourceColorKey) {
    const QRgb key = ColorOf(ColorKey).rgb();
    for (int y = 0; y < picture.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        if (row[x] == key) row[x] = 0;
    }
  }
  window_->SetOverlay(this, TVideoOverlay{std::move(picture), destination, alpha});
}
