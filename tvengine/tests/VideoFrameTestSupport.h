#pragma once
// Frames made by hand for the video window's tests.
#include <cstdint>

#include "media/VideoRenderer.h"

// A frame of one colour (0xRRGGBB) as the renderer hands frames on (B, G, R, X).
inline platform::media::TVideoFrame SolidFrame(int32_t width, int32_t height, uint32_t rgb) {
  platform::media::TVideoFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.Stride = width * 4;
  frame.Pixels.resize(static_cast<size_t>(frame.Stride) * static_cast<size_t>(height));
  for (size_t i = 0; i < frame.Pixels.size(); i += 4) {
    frame.Pixels[i] = static_cast<uint8_t>(rgb);
    frame.Pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
    frame.Pixels[i + 2] = static_cast<uint8_t>(rgb >> 16);
    frame.Pixels[i + 3] = 0xFF;
  }
  return frame;
}
