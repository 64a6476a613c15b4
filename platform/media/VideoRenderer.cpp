#include "media/VideoRenderer.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace platform::media {

namespace {

class TRendererInputPin : public TBasePin {
 public:
  using TBasePin::TBasePin;

 protected:
  // Decoded pictures only.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) const override {
    return mt.majortype == MEDIATYPE_Video && mt.subtype != MEDIASUBTYPE_MPEG2_VIDEO ? S_OK : S_FALSE;
  }
};

}  // namespace

TVideoRenderer::TVideoRenderer(const TGUID& clsid) : TGstFilter(clsid) {
  AddPin(std::make_unique<TRendererInputPin>(*this, PINDIR_INPUT, "Input",
                                             std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Video)}));
}

void TVideoRenderer::SetFrameCallback(TFrameCallback callback) {
  std::lock_guard lock(frameMutex_);
  callback_ = std::move(callback);
}

std::optional<TVideoFrame> TVideoRenderer::LastFrame() const {
  std::lock_guard lock(frameMutex_);
  return last_;
}

uint64_t TVideoRenderer::FrameCount() const {
  std::lock_guard lock(frameMutex_);
  return frames_;
}

bool TVideoRenderer::BuildElements(TGstBuildContext& ctx) {
  // No queue of its own: the decoder before it has one, and the conversion runs on the
  // decoder's streaming thread as in a plain pipeline (a further thread hop per frame costs
  // more than the conversion it would move).
  const TChain chain = MakeChain(ctx, {"videoconvert", "capsfilter", "appsink"});
  if (!chain.First) return false;
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string)BGRx");
  g_object_set(Element("capsfilter"), "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(chain.Last, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, "emit-signals", TRUE, nullptr);
  g_signal_connect(chain.Last, "new-sample", G_CALLBACK(&TVideoRenderer::OnSample), this);
  GstPad* sink = StaticPad(chain.First, "sink");
  ctx.MapPin(Pins().front().get(), sink);
  gst_object_unref(sink);
  return true;
}

GstFlowReturn TVideoRenderer::OnSample(GstElement* sink, gpointer self) {
  auto* renderer = static_cast<TVideoRenderer*>(self);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_OK;
  // The mapped frame lives as long as any copy of the frame: its pixels are the buffer's,
  // and the mapping holds its own reference to the buffer. The sample itself is let go at
  // once: the sink reuses it for the next buffer and cannot give it new caps while it is
  // held.
  struct TMapped {
    GstVideoFrame Frame{};
    bool Mapped = false;
    ~TMapped() {
      if (Mapped) gst_video_frame_unmap(&Frame);
    }
  };
  auto mapped = std::make_shared<TMapped>();
  GstVideoInfo info;
  TVideoFrame frame;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
      gst_video_frame_map(&mapped->Frame, &info, buffer, GST_MAP_READ)) {
    mapped->Mapped = true;
    frame.Width = GST_VIDEO_INFO_WIDTH(&info);
    frame.Height = GST_VIDEO_INFO_HEIGHT(&info);
    frame.Stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->Frame, 0);
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->Frame, 0));
    const size_t size = static_cast<size_t>(frame.Stride) * static_cast<size_t>(frame.Height);
    if (frame.Stride >= frame.Width * 4 && size <= GST_VIDEO_FRAME_SIZE(&mapped->Frame))
      frame.Pixels = TFramePixels(mapped, pixels, size);
    frame.Timestamp = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : 0;
  }
  gst_sample_unref(sample);
  if (frame.Pixels.empty()) return GST_FLOW_OK;
  TFrameCallback callback;
  {
    std::lock_guard lock(renderer->frameMutex_);
    ++renderer->frames_;
    renderer->last_ = frame;
    callback = renderer->callback_;
  }
  if (callback) callback(frame);
  return GST_FLOW_OK;
}

void TFramePixels::resize(size_t size) {
  own_ = std::make_shared<std::vector<uint8_t>>(size);
  data_ = own_->data();
  size_ = size;
  holder_ = own_;
}

std::vector<uint8_t>& TFramePixels::Own() {
  if (!own_) {
    own_ = std::make_shared<std::vector<uint8_t>>(data_, data_ + size_);
    data_ = own_->data();
    holder_ = own_;
  }
  return *own_;
}

}  // namespace platform::media
