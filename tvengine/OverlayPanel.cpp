/*
 * A translucent child widget that paints its content picture at its top left, with every pixel of
 * the key colour made fully transparent; SetContent stores both and schedules a repaint.
 */
#include "OverlayPanel.h"

#include <QPainter>

#include "OverlayDrawing.h"

TOverlayPanel::TOverlayPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void TOverlayPanel::SetContent(QImage content, uint32_t colorKey) {
  content_ = std::move(content);
  colorKey_ = colorKey;
  update();
}

QImage TOverlayPanel::Keyed() const {
  QImage keyed = content_.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ColorOf(colorKey_).rgb();
  for (int y = 0; y < keyed.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if (row[x] == key) row[x] = 0;
  }
  return keyed;
}

void TOverlayPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Keyed());
}
