/*
 * Wraps the system sample-grabber filter. The streaming thread hands each buffer to BufferCB,
 * which keeps a copy under a mutex; GetBitmap later copies it out and converts it with
 * BufferToBitmap. Packed 4:2:2 buffers are first converted to bottom-up BGR rows, and both paths
 * are then flipped top-down and reordered to RGB.
 */
#include "SampleGrabberEx.h"

#include <cmath>

#include "media/FilterRegistry.h"
#include "media/Guids.h"

using namespace platform::media;

namespace {

uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void PutPixel(uint8_t* out, int y, int u, int v) {
  // Luma is offset by 16 and chroma centred on 128; bytes are written blue, green, red, each
  // rounded and clamped, so y 235 with u = v = 128 gives 255 in all three.
  const double c = 1.164 * (y - 16);
  out[0] = ClampByte(c + 2.017 * (u - 128));
  out[1] = ClampByte(c - 0.392 * (u - 128) - 0.813 * (v - 128));
  out[2] = ClampByte(c + 1.596 * (v - 128));
}

// Offsets of Y0, U, Y1, V inside a 4-byte pair.
struct TPacking {
  int Y0, U, Y1, V;
};

bool PackedToRGB24(TPacking p, std::span<const uint8_t> source, int32_t width, int32_t height,
                   std::span<uint8_t> output) {
  // Each 4-byte group carries two pixels sharing one U and V, so odd widths are refused.
  if (width <= 0 || height <= 0 || width % 2 != 0) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t inRow = w * 2, outRow = w * 3;
  // Dividing instead of multiplying keeps the size check from overflowing.
  if (source.size() / inRow < h || output.size() / outRow < h) return false;
  for (size_t r = 0; r < h; ++r) {
    const uint8_t* in = source.data() + r * inRow;
    uint8_t* out = output.data() + (h - 1 - r) * outRow;
    for (size_t x = 0; x < w; x += 2, in += 4, out += 6) {
      PutPixel(out, in[p.Y0], in[p.U], in[p.V]);
      PutPixel(out + 3, in[p.Y1], in[p.U], in[p.V]);
    }
  }
  return true;
}

}  // namespace

bool YUY2ToRGB24(std::span<const uint8_t> source, int32_t width, int32_t height, std::span<uint8_t> output) {
  return PackedToRGB24({0, 1, 2, 3}, source, width, height, output);
}

bool UYVYToRGB24(std::span<const uint8_t> source, int32_t width, int32_t height, std::span<uint8_t> output) {
  return PackedToRGB24({1, 0, 3, 2}, source, width, height, output);
}

TSampleGrabberEx::TSampleGrabberEx(int32_t colorMode) : colorMode_(colorMode) {
  if (FAILED(CoCreateInstance(CLSID_SampleGrabber, filter_)) || !filter_) throw std::runtime_error(kNotAvailable);
}

const TGUID& TSampleGrabberEx::Subtype() const {
  return colorMode_ == YUY2 ? MEDIASUBTYPE_YUY2 : colorMode_ == UYVY ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_RGB24;
}

int32_t TSampleGrabberEx::BufferCB(double sampleTime, std::span<const uint8_t> buffer) {
  // OnBuffer runs with this non-recursive lock held, so it must not call GetBitmap.
  std::lock_guard guard(lock_);
  buffer_.assign(buffer.begin(), buffer.end());
  if (OnBuffer) OnBuffer(*this, buffer, sampleTime);
  return 0;
}

bool TSampleGrabberEx::GetBitmap(int32_t width, int32_t height, QImage& bitmap) {
  std::vector<uint8_t> copy;
  {
    std::lock_guard guard(lock_);
    // Copied under the lock and converted outside it, so the streaming thread waits only for the
    // copy.
    copy = buffer_;
  }
  return BufferToBitmap(colorMode_, copy, width, height, bitmap);
}

bool TSampleGrabberEx::BufferToBitmap(int32_t colorMode, std::span<const uint8_t> buffer, int32_t width,
                                      int32_t height, QImage& bitmap) {
  // The 16384 cap keeps width x 3 x height within range.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rgb;
  std::span<const uint8_t> rows = buffer;
  if (colorMode == YUY2 || colorMode == UYVY) {
    rgb.resize(rowBytes * static_cast<size_t>(height));
    const bool done = colorMode == YUY2 ? YUY2ToRGB24(buffer, width, height, rgb) : UYVYToRGB24(buffer, width, height, rgb);
    if (!done) return false;
    rows = rgb;
  }
  // RGB24 buffers hold bottom-up rows padded to four bytes.
  const size_t stride = colorMode == YUY2 || colorMode == UYVY ? rowBytes : (rowBytes + 3) / 4 * 4;
  if (rows.size() / stride < static_cast<size_t>(height)) return false;
  QImage image(width, height, QImage::Format_RGB888);
  for (int32_t r = 0; r < height; ++r) {
    // Reading rows from the bottom turns the bottom-up buffer top-down; an empty or short buffer
    // has already failed the check above.
    const uint8_t* in = rows.data() + static_cast<size_t>(height - 1 - r) * stride;
    uint8_t* out = image.scanLine(r);
    for (int32_t x = 0; x < width; ++x) {  // B, G, R to R, G, B
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  bitmap = std::move(image);
  return true;
}
