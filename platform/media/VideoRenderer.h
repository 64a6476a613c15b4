#pragma once
// The video renderer (CLSID_VideoRenderer, and the mixing renderer CLSID_VideoMixingRenderer9):
// decoded pictures reach an appsink as 32-bit frames (bytes B, G, R, X: QImage's
// Format_RGB32) and are handed to the frame callback on the streaming thread. The window
// that shows them (a Qt widget) sets the callback; the last frame stays available.
// A picture larger than the size it is shown at is scaled down to that size before the
// conversion, so that neither the conversion nor the window's drawing handles pixels
// nobody sees; the last frame is still the whole decoded picture.

#include <functional>
#include <memory>
#include <optional>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include "media/GstFilter.h"

namespace platform::media {

// A frame's bytes. A decoded frame holds the decoder's buffer by reference (mapped for
// reading while any copy of the frame lives), so frames pass from the renderer to the last
// frame store and the window without copying their pixels. Writing through a non-const
// index gives the frame bytes of its own first (frames made by hand, in tests); copies of
// a frame share those bytes.
class TFramePixels {
 public:
  TFramePixels() = default;
  // Read-only bytes kept alive by the holder.
  TFramePixels(std::shared_ptr<const void> holder, const uint8_t* data, size_t size)
      : holder_(std::move(holder)), data_(data), size_(size) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  uint8_t& operator[](size_t i) { return Own()[i]; }
  // Bytes of its own, zeroed.
  void resize(size_t size);

 private:
  std::vector<uint8_t>& Own();
  std::shared_ptr<const void> holder_;
  std::shared_ptr<std::vector<uint8_t>> own_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct TVideoFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;     // bytes per row
  TFramePixels Pixels;    // Height rows of Stride bytes, top row first
  uint64_t Timestamp = 0;  // presentation time, ns
};

class TVideoRenderer : public TGstFilter {
 public:
  explicit TVideoRenderer(const TGUID& clsid = CLSID_VideoRenderer);
  ~TVideoRenderer() override;
  bool BuildElements(TGstBuildContext& ctx) override;

  using TFrameCallback = std::function<void(const TVideoFrame& frame)>;
  void SetFrameCallback(TFrameCallback callback);
  // The last picture at its decoded size.
  std::optional<TVideoFrame> LastFrame() const;
  uint64_t FrameCount() const;
  // The size in pixels the pictures are shown at (0 x 0: unknown). A picture larger than
  // it in both directions reaches the frame callback at that size; a picture that is not
  // comes at its own size. Any thread; takes effect from the next picture.
  void SetViewSize(int32_t width, int32_t height);

 protected:
  void OnRelease() override;

 private:
  // Caps and what they say of the video, parsed once per caps.
  class TCapsInfo {
   public:
    TCapsInfo() = default;
    TCapsInfo(const TCapsInfo&) = delete;
    TCapsInfo& operator=(const TCapsInfo&) = delete;
    ~TCapsInfo() { Reset(); }
    // False when the caps are not video caps.
    bool Update(GstCaps* caps);
    void Reset();
    GstCaps* Caps() const { return caps_; }
    bool Valid() const { return valid_; }
    const GstVideoInfo& Info() const { return info_; }

   private:
    GstCaps* caps_ = nullptr;
    GstVideoInfo info_{};
    bool valid_ = false;
  };
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer self);
  static GstFlowReturn OnPreroll(GstAppSink* sink, gpointer self);
  GstFlowReturn Show(GstSample* sample);
  static GstPadProbeReturn OnDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void ApplyOutputSize();
  mutable std::mutex frameMutex_;
  TFrameCallback callback_;
  std::optional<TVideoFrame> last_;
  // The decoded picture of the last frame when that frame was scaled (converted to a
  // whole frame only when asked for), and the frame made of it.
  std::shared_ptr<GstSample> lastDecoded_;
  mutable std::optional<TVideoFrame> lastWhole_;
  uint64_t frames_ = 0;
  // Streaming thread: the picture going into the scaler, its caps, and the frames' caps.
  std::shared_ptr<GstSample> decoded_;
  // The buffer shown when the sink prerolled (compared, never used) and its time: the sink
  // renders it again as its first sample.
  const GstBuffer* prerolled_ = nullptr;
  GstClockTime prerolledTime_ = GST_CLOCK_TIME_NONE;
  TCapsInfo decodedCaps_;
  TCapsInfo frameCaps_;
  std::mutex sizeMutex_;
  GstElement* outputCaps_ = nullptr;
  int32_t viewWidth_ = 0, viewHeight_ = 0;
  int32_t decodedWidth_ = 0, decodedHeight_ = 0;
  int32_t outputWidth_ = -1, outputHeight_ = -1;  // what the caps ask for (0: the decoded size)
};

}  // namespace platform::media
