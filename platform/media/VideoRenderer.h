#pragma once
// The video renderer (CLSID_VideoRenderer, and the mixing renderer CLSID_VideoMixingRenderer9):
// decoded pictures reach an appsink as 32-bit frames (bytes B, G, R, X: QImage's
// Format_RGB32) and are handed to the frame callback on the streaming thread. The window
// that shows them (a Qt widget) sets the callback; the last frame stays available.

#include <functional>
#include <optional>

#include "media/GstFilter.h"

namespace platform::media {

struct TVideoFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;          // bytes per row
  std::vector<uint8_t> Pixels;  // Height rows of Stride bytes, top row first
  uint64_t Timestamp = 0;       // presentation time, ns
};

class TVideoRenderer : public TGstFilter {
 public:
  explicit TVideoRenderer(const TGUID& clsid = CLSID_VideoRenderer);
  bool BuildElements(TGstBuildContext& ctx) override;

  using TFrameCallback = std::function<void(const TVideoFrame& frame)>;
  void SetFrameCallback(TFrameCallback callback);
  std::optional<TVideoFrame> LastFrame() const;
  uint64_t FrameCount() const;

 private:
  static GstFlowReturn OnSample(GstElement* sink, gpointer self);
  mutable std::mutex frameMutex_;
  TFrameCallback callback_;
  std::optional<TVideoFrame> last_;
  uint64_t frames_ = 0;
};

}  // namespace platform::media
