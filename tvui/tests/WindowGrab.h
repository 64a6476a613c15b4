#pragma once
// Reading the picture out of a grab of the main window: the video lies between the frame's
// borders, scaled from the stream's 720 x 576.
#include <QColor>
#include <QImage>

#include "WindowGeometry.h"

// The colour at (x, y) of the stream's 720 x 576 picture in a grab of the whole window.
inline QColor VideoAreaColour(const QImage& windowGrab, int x, int y) {
  const TFrameMetrics frame;
  const int videoWidth = windowGrab.width() - frame.Left - frame.Right;
  const int videoHeight = windowGrab.height() - frame.Top - frame.Bottom;
  return windowGrab.pixelColor(frame.Left + videoWidth * x / 720, frame.Top + videoHeight * y / 576);
}
