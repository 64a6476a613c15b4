#pragma once
// The picture of one test TV service: its background colour over the whole frame, its
// caption in large white letters, its service id below, a band of grey noise that changes
// every frame, and a white square that moves along the bottom once per `period` frames
// (so a frozen picture shows).
#include <QColor>
#include <QImage>
#include <string>

namespace streamgen {

class TTestPicture {
 public:
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 576;

  TTestPicture(QColor background, std::string caption, int serviceId);

  // Frame `index` of a cycle of `period` frames, RGB888.
  QImage Frame(int index, int period) const;

 private:
  QColor background_;
  std::string caption_;
  int serviceId_;
};

}  // namespace streamgen
