#pragma once
// A frame source on the system's sample-grabber filter: it holds the last buffer that
// passed the grabber and turns it into a 24-bit bitmap. The picture arrives as YUY2
// (mode 1), UYVY (mode 2) or RGB24 (any other mode).
//
// The engine makes one only in CreateFrameGrabber; snapshots otherwise take the decoder's
// picture.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/DShow.h"

// Packed 4:2:2 to bottom-up BGR rows of width x 3 bytes (no padding): source row r goes to
// output row height - 1 - r. YUY2 bytes are Y0 U Y1 V, UYVY bytes U Y0 V Y1. False when the
// source or the output is too small for the size (nothing is written then).
bool YUY2ToRGB24(std::span<const uint8_t> source, int32_t width, int32_t height, std::span<uint8_t> output);
bool UYVYToRGB24(std::span<const uint8_t> source, int32_t width, int32_t height, std::span<uint8_t> output);

class TSampleGrabberEx {
 public:
  enum TColorMode : int32_t { RGB24 = 0, YUY2 = 1, UYVY = 2 };
  static constexpr const char* kNotAvailable = "The SampleGrabberEx Filter is not available on this system.";

  // Creates the inner system filter; throws std::runtime_error(kNotAvailable) when the
  // system has none.
  explicit TSampleGrabberEx(int32_t colorMode);

  int32_t ColorMode() const { return colorMode_; }
  const platform::media::TGUID& Subtype() const;
  std::shared_ptr<platform::media::IBaseFilter> Filter() const { return filter_; }

  // Called with each buffer that passes the grabber (the streaming thread); the buffer is
  // kept for GetBitmap. OnBuffer, when set, sees it under the lock.
  std::function<void(TSampleGrabberEx& sender, std::span<const uint8_t> buffer, double sampleTime)> OnBuffer;
  int32_t BufferCB(double sampleTime, std::span<const uint8_t> buffer);

  // The kept buffer as a picture of width x height (the connection's size); false without
  // a buffer of that size.
  bool GetBitmap(int32_t width, int32_t height, QImage& bitmap);
  // The same from a given buffer.
  static bool BufferToBitmap(int32_t colorMode, std::span<const uint8_t> buffer, int32_t width, int32_t height,
                             QImage& bitmap);

 private:
  int32_t colorMode_;
  std::shared_ptr<platform::media::IBaseFilter> filter_;
  std::mutex lock_;
  std::vector<uint8_t> buffer_;
};
