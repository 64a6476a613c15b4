#include "TestPicture.h"

#include "BitmapFont.h"

#include <QPainter>
#include <algorithm>

namespace streamgen {

TTestPicture::TTestPicture(QColor background, std::string caption, int serviceId)
    : background_(background), caption_(std::move(caption)), serviceId_(serviceId) {}

QImage TTestPicture::Frame(int index, int period) const {
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  image.fill(background_);
  QPainter painter(&image);
  const QColor white(255, 255, 255);
  auto fill = [&](int x, int y, int w, int h) { painter.fillRect(x, y, w, h, white); };

  // Caption as large as fits in 640 pixels, at most 8 pixels per font pixel.
  const int captionScale = std::clamp(640 / std::max(1, TBitmapFont::TextWidth(caption_, 1)), 1, 8);
  const int captionWidth = TBitmapFont::TextWidth(caption_, captionScale);
  TBitmapFont::Render(caption_, (kWidth - captionWidth) / 2, 200, captionScale, fill);

  const std::string id = "SID " + std::to_string(serviceId_);
  TBitmapFont::Render(id, (kWidth - TBitmapFont::TextWidth(id, 4)) / 2, 302, 4, fill);

  // A band of fresh noise in every frame keeps the encoder near its 3.5 Mbit/s, as a
  // broadcast picture would.
  uint32_t seed = static_cast<uint32_t>(serviceId_) * 2654435761u + static_cast<uint32_t>(index) * 40503u + 1u;
  for (int y = 380; y < 450; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const auto grey = static_cast<uchar>(seed >> 24);
      line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = grey;
    }
  }

  constexpr int kSquare = 48;
  const int travel = kWidth - 80 - kSquare;
  const int x = 40 + (period > 1 ? travel * (index % period) / (period - 1) : 0);
  painter.fillRect(x, 470, kSquare, kSquare, white);
  return image;
}

}  // namespace streamgen
