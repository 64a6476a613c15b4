#include "media/VideoRenderer.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <utility>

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

TVideoRenderer::~TVideoRenderer() {
  if (outputCaps_) gst_object_unref(outputCaps_);
}

void TVideoRenderer::SetFrameCallback(TFrameCallback callback) {
  std::lock_guard lock(frameMutex_);
  callback_ = std::move(callback);
}

namespace {

std::shared_ptr<GstSample> ShareSample(GstSample* sample) {
  return std::shared_ptr<GstSample>(sample, [](GstSample* s) { gst_sample_unref(s); });
}

// A whole frame converted from a decoded picture; empty when it cannot be.
std::optional<TVideoFrame> ConvertWhole(GstSample* sample, uint64_t timestamp) {
  GstVideoInfo in;
  if (!gst_video_info_from_caps(&in, gst_sample_get_caps(sample))) return std::nullopt;
  GstVideoInfo out;
  gst_video_info_set_interlaced_format(&out, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_INFO_INTERLACE_MODE(&in),
                                       GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
  out.colorimetry = in.colorimetry;
  out.fps_n = in.fps_n, out.fps_d = in.fps_d;
  out.par_n = in.par_n, out.par_d = in.par_d;
  struct TOwned {
    GstBuffer* Buffer = nullptr;
    GstVideoFrame Frame{};
    bool Mapped = false;
    ~TOwned() {
      if (Mapped) gst_video_frame_unmap(&Frame);
      if (Buffer) gst_buffer_unref(Buffer);
    }
  };
  auto owned = std::make_shared<TOwned>();
  owned->Buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&out), nullptr);
  GstVideoFrame source;
  if (!owned->Buffer || !gst_video_frame_map(&source, &in, gst_sample_get_buffer(sample), GST_MAP_READ))
    return std::nullopt;
  owned->Mapped = gst_video_frame_map(&owned->Frame, &out, owned->Buffer, GST_MAP_READWRITE);
  GstVideoConverter* converter = owned->Mapped ? gst_video_converter_new(&in, &out, nullptr) : nullptr;
  if (converter) {
    gst_video_converter_frame(converter, &source, &owned->Frame);
    gst_video_converter_free(converter);
  }
  gst_video_frame_unmap(&source);
  if (!converter) return std::nullopt;
  TVideoFrame frame;
  frame.Width = GST_VIDEO_INFO_WIDTH(&out);
  frame.Height = GST_VIDEO_INFO_HEIGHT(&out);
  frame.Stride = GST_VIDEO_FRAME_PLANE_STRIDE(&owned->Frame, 0);
  frame.Timestamp = timestamp;
  const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&owned->Frame, 0));
  frame.Pixels = TFramePixels(owned, pixels, static_cast<size_t>(frame.Stride) * static_cast<size_t>(frame.Height));
  return frame;
}

}  // namespace

std::optional<TVideoFrame> TVideoRenderer::LastFrame() const {
  std::shared_ptr<GstSample> decoded;
  uint64_t timestamp = 0;
  {
    std::lock_guard lock(frameMutex_);
    if (!last_ || !lastDecoded_) return last_;
    if (lastWhole_) return lastWhole_;
    decoded = lastDecoded_;
    timestamp = last_->Timestamp;
  }
  auto whole = ConvertWhole(decoded.get(), timestamp);
  std::lock_guard lock(frameMutex_);
  if (lastDecoded_ == decoded) lastWhole_ = whole;
  return whole;
}

void TVideoRenderer::SetViewSize(int32_t width, int32_t height) {
  {
    std::lock_guard lock(sizeMutex_);
    viewWidth_ = std::max(width, 0);
    viewHeight_ = std::max(height, 0);
  }
  ApplyOutputSize();
}

// The output caps follow the view and the decoded size: the view's size where the picture
// is larger in both directions, else the picture's own (the scaler then passes it through).
void TVideoRenderer::ApplyOutputSize() {
  std::lock_guard lock(sizeMutex_);
  if (!outputCaps_) return;
  const bool smaller = viewWidth_ > 0 && viewHeight_ > 0 && viewWidth_ <= decodedWidth_ &&
                       viewHeight_ <= decodedHeight_ &&
                       (viewWidth_ < decodedWidth_ || viewHeight_ < decodedHeight_);
  const int32_t width = smaller ? viewWidth_ : 0, height = smaller ? viewHeight_ : 0;
  if (width == outputWidth_ && height == outputHeight_) return;
  outputWidth_ = width, outputHeight_ = height;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  if (smaller) gst_caps_set_simple(caps, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
  g_object_set(outputCaps_, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

uint64_t TVideoRenderer::FrameCount() const {
  std::lock_guard lock(frameMutex_);
  return frames_;
}

bool TVideoRenderer::BuildElements(TGstBuildContext& ctx) {
  // No queue of its own: the conversion runs on the decoder's streaming thread as in a
  // plain pipeline (a further thread hop per frame costs more than the conversion it would
  // move). The scaler comes first so that the conversion handles only the pixels shown.
  const TChain chain = MakeChain(ctx, {"videoscale", "videoconvert", "capsfilter", "appsink"});
  if (!chain.First) return false;
  g_object_set(chain.First, "method", 0 /* nearest neighbour */, nullptr);
  {
    std::lock_guard lock(sizeMutex_);
    if (outputCaps_) gst_object_unref(outputCaps_);
    outputCaps_ = GST_ELEMENT(gst_object_ref(Element("capsfilter")));
    outputWidth_ = outputHeight_ = -1;
  }
  ApplyOutputSize();
  g_object_set(chain.Last, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
  // Called straight from the sink, without a signal emission per frame.
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &TVideoRenderer::OnSample;
  callbacks.new_preroll = &TVideoRenderer::OnPreroll;
  gst_app_sink_set_callbacks(GST_APP_SINK(chain.Last), &callbacks, this, nullptr);
  GstPad* sink = StaticPad(chain.First, "sink");
  ctx.MapPin(Pins().front().get(), sink);
  gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    &TVideoRenderer::OnDecoded, this, nullptr);
  gst_object_unref(sink);
  return true;
}

void TVideoRenderer::OnRelease() {
  std::lock_guard lock(sizeMutex_);
  if (outputCaps_) gst_object_unref(outputCaps_);
  outputCaps_ = nullptr;
  decodedWidth_ = decodedHeight_ = 0;
  decoded_.reset();
  decodedCaps_.Reset();
  frameCaps_.Reset();
}

// Parsing caps costs more than anything else done per frame here: parsed again only when
// the caps change (the kept reference stops a new caps from taking the old one's address).
bool TVideoRenderer::TCapsInfo::Update(GstCaps* caps) {
  if (caps == caps_) return valid_;
  Reset();
  if (!caps) return false;
  caps_ = gst_caps_ref(caps);
  valid_ = gst_video_info_from_caps(&info_, caps);
  return valid_;
}

void TVideoRenderer::TCapsInfo::Reset() {
  if (caps_) gst_caps_unref(caps_);
  caps_ = nullptr;
  valid_ = false;
}

// Before the scaler: the decoded size sets the output size; each picture is kept by
// reference until its frame comes out of the sink (on this same thread).
GstPadProbeReturn TVideoRenderer::OnDecoded(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* renderer = static_cast<TVideoRenderer*>(self);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    if (renderer->decodedCaps_.Update(caps)) {
      {
        std::lock_guard lock(renderer->sizeMutex_);
        renderer->decodedWidth_ = GST_VIDEO_INFO_WIDTH(&renderer->decodedCaps_.Info());
        renderer->decodedHeight_ = GST_VIDEO_INFO_HEIGHT(&renderer->decodedCaps_.Info());
      }
      renderer->ApplyOutputSize();
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstCaps* caps = renderer->decodedCaps_.Caps();
  renderer->decoded_ =
      buffer && caps && renderer->decodedCaps_.Valid() ? ShareSample(gst_sample_new(buffer, caps, nullptr, nullptr))
                                                       : nullptr;
  return GST_PAD_PROBE_OK;
}

// The picture the sink holds before it plays (at its start and after each seek) shows at
// once, so that a seek made while paused shows the picture of the time it went to. Playing,
// the sink renders that picture again as its first sample: it is not shown twice.
GstFlowReturn TVideoRenderer::OnPreroll(GstAppSink* sink, gpointer self) {
  auto* renderer = static_cast<TVideoRenderer*>(self);
  GstSample* sample = gst_app_sink_pull_preroll(sink);
  if (!sample) return GST_FLOW_OK;
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  renderer->prerolled_ = buffer;
  renderer->prerolledTime_ = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
  return renderer->Show(sample);
}

GstFlowReturn TVideoRenderer::OnSample(GstAppSink* sink, gpointer self) {
  auto* renderer = static_cast<TVideoRenderer*>(self);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstBuffer* prerolled = std::exchange(renderer->prerolled_, nullptr);
  if (buffer && buffer == prerolled && GST_BUFFER_PTS(buffer) == renderer->prerolledTime_) {
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  return renderer->Show(sample);
}

// Takes the sample.
GstFlowReturn TVideoRenderer::Show(GstSample* sample) {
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
  TVideoFrame frame;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer && frameCaps_.Update(gst_sample_get_caps(sample)) &&
      gst_video_frame_map(&mapped->Frame, &frameCaps_.Info(), buffer, GST_MAP_READ)) {
    const GstVideoInfo& info = frameCaps_.Info();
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
  std::shared_ptr<GstSample> decoded = std::move(decoded_);
  if (frame.Pixels.empty()) return GST_FLOW_OK;
  // The decoded picture is kept only where the frame is not the whole of it (the decoded
  // caps are those of the picture in the sample: both come from this thread, in order).
  const GstVideoInfo& decodedInfo = decodedCaps_.Info();
  if (decoded && GST_VIDEO_INFO_WIDTH(&decodedInfo) == frame.Width && GST_VIDEO_INFO_HEIGHT(&decodedInfo) == frame.Height)
    decoded.reset();
  TFrameCallback callback;
  {
    std::lock_guard lock(frameMutex_);
    ++frames_;
    last_ = frame;
    lastDecoded_ = std::move(decoded);
    lastWhole_.reset();
    callback = callback_;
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
