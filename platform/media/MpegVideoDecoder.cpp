#include "media/MpegVideoDecoder.h"
#include "StartTrace.h"

#include <gst/video/video.h>

#include <algorithm>

namespace platform::media {

namespace {

// Output type until the first picture tells its size.
AM_MEDIA_TYPE DecodedType(int32_t width, int32_t height) {
  return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2,
                       MakeVideoInfo2(width, height, MEDIASUBTYPE_YUY2.Data1, 16));
}

class TDecoderOutputPin : public TBasePin {
 public:
  using TBasePin::TBasePin;
};

int32_t* IntOut(std::span<const TVendorArg> args, size_t i) {
  if (i >= args.size()) return nullptr;
  const auto* p = std::get_if<int32_t*>(&args[i]);
  return p ? *p : nullptr;
}
double* DoubleOut(std::span<const TVendorArg> args, size_t i) {
  if (i >= args.size()) return nullptr;
  const auto* p = std::get_if<double*>(&args[i]);
  return p ? *p : nullptr;
}
std::optional<int32_t> IntArg(std::span<const TVendorArg> args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  if (const auto* v = std::get_if<int32_t>(&args[i])) return *v;
  return std::nullopt;
}
std::optional<double> DoubleArg(std::span<const TVendorArg> args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  if (const auto* v = std::get_if<double>(&args[i])) return *v;
  if (const auto* v = std::get_if<int32_t>(&args[i])) return *v;
  return std::nullopt;
}

// The second family's contrast and saturation run from 0 to 10 with 1 as the unchanged
// picture: 0..1 scales down to grey or black, 1..10 up to the colour filter's maximum 2.
double QdGain(double v) {
  v = std::clamp(v, 0.0, 10.0);
  return v <= 1.0 ? v : 1.0 + (v - 1.0) / 9.0;
}

}  // namespace

TMpegVideoDecoder::TMpegVideoDecoder(const TGUID& clsid, int32_t family) : TGstFilter(clsid), family_(family) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Video In",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO)}));
  AddPin(std::make_unique<TDecoderOutputPin>(*this, PINDIR_OUTPUT, "Video Out",
                                             std::vector<AM_MEDIA_TYPE>{DecodedType(720, 576)}));
  AddVendorInterface(IID_IVideoSet, [this](int32_t m, std::span<const TVendorArg> a) { return VideoSet(m, a); });
  if (family == 2) {
    AddVendorInterface(IID_IqdVideoDecodeColorControl,
                       [this](int32_t m, std::span<const TVendorArg> a) { return QdColor(m, a); });
  } else {
    // Renderer and acceleration switches: accepted, nothing to change here.
    AddVendorInterface(IID_IDecoderProperty, [](int32_t m, std::span<const TVendorArg>) { return m == 16 ? S_OK : E_NOTIMPL; });
    AddVendorInterface(IID_IDecoderAcceleration,
                       [](int32_t m, std::span<const TVendorArg>) { return m == 2 ? S_OK : E_NOTIMPL; });
  }
}

TMpegVideoDecoder::~TMpegVideoDecoder() {
  if (lastPicture_) gst_sample_unref(lastPicture_);
  if (head_) gst_object_unref(head_);
}

HRESULT TMpegVideoDecoder::VideoSet(int32_t method, std::span<const TVendorArg> args) {
  switch (method) {
    case 8:  // display mode switch of the decoder
      return IntArg(args, 0) ? S_OK : E_INVALIDARG;
    case 9:  // capability mask: all five colour values
      if (int32_t* mask = IntOut(args, 0)) {
        *mask = 0x1F;
        return S_OK;
      }
      return E_POINTER;
    case 10: {  // read brightness, hue, second hue, contrast, saturation
      int32_t* out[5] = {IntOut(args, 0), IntOut(args, 1), IntOut(args, 2), IntOut(args, 3), IntOut(args, 4)};
      for (auto* p : out)
        if (!p) return E_POINTER;
      std::lock_guard lock(stateMutex_);
      *out[0] = clBrightness_, *out[1] = clHue_, *out[2] = clHue2_, *out[3] = clContrast_, *out[4] = clSaturation_;
      return S_OK;
    }
    case 12: {  // set the values the mask names
      const auto b = IntArg(args, 0), h = IntArg(args, 1), h2 = IntArg(args, 2), c = IntArg(args, 3),
                 s = IntArg(args, 4), mask = IntArg(args, 5);
      if (!b || !h || !h2 || !c || !s || !mask) return E_INVALIDARG;
      {
        std::lock_guard lock(stateMutex_);
        if (*mask & 1) clBrightness_ = *b, balanceBrightness_ = std::clamp(*b / 255.0, -1.0, 1.0);
        if (*mask & 2) clHue_ = *h, balanceHue_ = std::clamp(*h / 255.0, -1.0, 1.0);
        if (*mask & 4) clHue2_ = *h2;
        if (*mask & 8) clContrast_ = *c, balanceContrast_ = std::clamp(1.0 + *c / 255.0, 0.0, 2.0);
        if (*mask & 16) clSaturation_ = *s, balanceSaturation_ = std::clamp(1.0 + *s / 255.0, 0.0, 2.0);
      }
      ApplyBalance();
      return S_OK;
    }
    case 15: {  // the current picture: size query, then the bitmap
      int32_t* size = IntOut(args, 0);
      if (!size) return E_POINTER;
      const std::vector<uint8_t> dib = LastPictureAsDib();
      if (dib.empty()) {
        *size = 0;
        return E_FAIL;
      }
      std::span<uint8_t> buffer;
      if (args.size() > 1)
        if (const auto* b = std::get_if<std::span<uint8_t>>(&args[1])) buffer = *b;
      if (buffer.empty()) {
        *size = static_cast<int32_t>(dib.size());
        return S_OK;
      }
      if (buffer.size() < dib.size()) return E_INVALIDARG;
      std::copy(dib.begin(), dib.end(), buffer.begin());
      *size = static_cast<int32_t>(dib.size());
      return S_OK;
    }
    default:
      return E_NOTIMPL;
  }
}

HRESULT TMpegVideoDecoder::QdColor(int32_t method, std::span<const TVendorArg> args) {
  if (method >= 1 && method <= 5) {
    const auto v = DoubleArg(args, 0);
    if (!v) return E_INVALIDARG;
    {
      std::lock_guard lock(stateMutex_);
      switch (method) {
        case 1: qdBrightness_ = *v, balanceBrightness_ = std::clamp(*v / 255.0, -1.0, 1.0); break;
        case 2: qdContrast_ = *v, balanceContrast_ = QdGain(*v); break;
        case 3: qdHue_ = *v, balanceHue_ = std::clamp(*v / 180.0, -1.0, 1.0); break;
        case 4: qdSaturation_ = *v, balanceSaturation_ = QdGain(*v); break;
        case 5: qdHue2_ = *v; break;
      }
    }
    ApplyBalance();
    return S_OK;
  }
  if (method >= 6 && method <= 10) {
    double* out = DoubleOut(args, 0);
    if (!out) return E_POINTER;
    std::lock_guard lock(stateMutex_);
    const double values[5] = {qdBrightness_, qdContrast_, qdHue_, qdSaturation_, qdHue2_};
    *out = values[method - 6];
    return S_OK;
  }
  return E_NOTIMPL;
}

void TMpegVideoDecoder::ApplyBalance() {
  std::lock_guard lock(stateMutex_);
  if (!balance_) return;
  g_object_set(balance_, "brightness", balanceBrightness_, "contrast", balanceContrast_, "saturation",
               balanceSaturation_, "hue", balanceHue_, nullptr);
}

bool TMpegVideoDecoder::BuildElements(TGstBuildContext& ctx) {
  const char* decoder = family_ == 2 ? "mpeg2dec" : "avdec_mpeg2video";
  const TChain chain =
      MakeDecoderChain(ctx, Pins()[0], {"mpegvideoparse", decoder, "videoconvert", "videobalance"}, 1);
  if (!chain.First) return false;
  // libav holds on to the pictures it predicts from: a picture decoded straight into an
  // output buffer is still held when it goes out, and so was copied into a newly allocated
  // buffer every time. Decoded into libav's own buffers, it is copied once into a recycled
  // buffer of the output pool.
  if (family_ != 2) {
    GstElement* libav = Element("avdec_mpeg2video");
    g_object_set(libav, "direct-rendering", FALSE, nullptr);
    GstPad* input = StaticPad(libav, "sink");
    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &TMpegVideoDecoder::OnCodedSize, nullptr, nullptr);
    gst_object_unref(input);
  }
  {
    GstPad* coded = StaticPad(Element(decoder), "sink");
    gst_pad_add_probe(coded,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &TMpegVideoDecoder::OnCodedPicture, this, nullptr);
    gst_object_unref(coded);
  }
  const auto pins = Pins();
  GstPad* sink = StaticPad(chain.First, "sink");
  GstPad* src = StaticPad(chain.Last, "src");
  ctx.MapPin(pins[0].get(), sink);
  ctx.MapPin(pins[1].get(), src);
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &TMpegVideoDecoder::OnPicture, this, nullptr);
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &TMpegVideoDecoder::OnStreamPiece, this, nullptr);
  gst_object_unref(sink);
  gst_object_unref(src);
  {
    std::lock_guard lock(stateMutex_);
    balance_ = GST_ELEMENT(gst_object_ref(chain.Last));
    if (head_) gst_object_unref(head_);
    head_ = GST_ELEMENT(gst_object_ref(chain.First));
  }
  ApplyBalance();
  return true;
}

// Standard-definition pictures decode on the streaming thread alone: waking libav's slice
// threads for every picture costs more CPU than they save at that size. Larger pictures
// keep a thread per core. Set before the decoder opens for the new caps.
GstPadProbeReturn TMpegVideoDecoder::OnCodedSize(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  int width = 0, height = 0;
  const GstStructure* structure = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  if (!structure || !gst_structure_get_int(structure, "width", &width) ||
      !gst_structure_get_int(structure, "height", &height))
    return GST_PAD_PROBE_OK;
  constexpr int kStandardPixels = 720 * 576;
  GstElement* libav = gst_pad_get_parent_element(pad);
  if (!libav) return GST_PAD_PROBE_OK;
  g_object_set(libav, "max-threads", width * height <= kStandardPixels ? 1 : 0, nullptr);
  gst_object_unref(libav);
  return GST_PAD_PROBE_OK;
}

namespace {

// Whether what flows into the pad comes from a live source (a tuner), which does not wait
// for the decoder.
bool FedLive(GstPad* pad) {
  GstQuery* query = gst_query_new_latency();
  gboolean live = FALSE;
  if (gst_pad_peer_query(pad, query)) gst_query_parse_latency(query, &live, nullptr, nullptr);
  gst_query_unref(query);
  return live;
}

// How long after its time a buffer enters the pad's element: its running time against the
// element's clock; 0 where either is unknown or the element does not play.
int64_t LatenessAt(GstPad* pad, GstBuffer* buffer) {
  GstElement* element = gst_pad_get_parent_element(pad);
  if (!element) return 0;
  GST_OBJECT_LOCK(element);
  const bool playing = GST_STATE(element) == GST_STATE_PLAYING && GST_STATE_PENDING(element) == GST_STATE_VOID_PENDING;
  GST_OBJECT_UNLOCK(element);
  const GstClockTime now = playing ? gst_element_get_current_running_time(element) : GST_CLOCK_TIME_NONE;
  gst_object_unref(element);
  GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (!event) return 0;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  const GstClockTime stamp = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
  const GstClockTime at = segment && segment->format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(stamp)
                              ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, stamp)
                              : GST_CLOCK_TIME_NONE;
  gst_event_unref(event);
  if (!GST_CLOCK_TIME_IS_VALID(now) || !GST_CLOCK_TIME_IS_VALID(at)) return 0;
  return GST_CLOCK_DIFF(at, now);
}

}  // namespace

// Each coded picture as it enters the decoder, after the branch's queue: in a live stream a
// decoder that has fallen behind leaves pictures out (see TLatePictureSkip).
GstPadProbeReturn TMpegVideoDecoder::OnCodedPicture(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  auto* decoder = static_cast<TMpegVideoDecoder*>(self);
  if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    std::lock_guard lock(decoder->lateMutex_);
    if (type == GST_EVENT_FLUSH_STOP) decoder->lateSkip_.Reset();
    if (type == GST_EVENT_SEGMENT) decoder->liveSource_.reset();
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer) return GST_PAD_PROBE_OK;
  std::optional<bool> live;
  {
    std::lock_guard lock(decoder->lateMutex_);
    live = decoder->liveSource_;
  }
  if (!live) {
    live = FedLive(pad);
    std::lock_guard lock(decoder->lateMutex_);
    decoder->liveSource_ = live;
  }
  if (!*live) return GST_PAD_PROBE_OK;
  const int64_t late = LatenessAt(pad, buffer);
  uint8_t codingType = 0;
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    codingType = TLatePictureSkip::CodingTypeOf({map.data, map.size});
    gst_buffer_unmap(buffer, &map);
  }
  std::lock_guard lock(decoder->lateMutex_);
  return decoder->lateSkip_.Take(codingType, late) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

GstPadProbeReturn TMpegVideoDecoder::OnStreamPiece(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* decoder = static_cast<TMpegVideoDecoder*>(self);
  TInput input = decoder->input_.load();
  if (input == TInput::Drop) return GST_PAD_PROBE_DROP;
  MarkStartStageOnce("first video data");
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const std::span<const uint8_t> piece(map.data, map.size);
    const bool dependent = input == TInput::AwaitEntry && StartsWithDependentPicture(piece);
    if (!dependent) {
      // Held again meanwhile: the exchange fails and the piece goes on alone.
      if (input == TInput::AwaitEntry) decoder->input_.compare_exchange_strong(input, TInput::Take);
      decoder->CheckStream(piece);
    }
    gst_buffer_unmap(buffer, &map);
    if (dependent) return GST_PAD_PROBE_DROP;
  }
  return GST_PAD_PROBE_OK;
}

void TMpegVideoDecoder::HoldInput(bool hold) {
  if (hold) {
    // What the branch still queues would be decoded and shown under the other picture.
    if (input_.exchange(TInput::Drop) != TInput::Drop) FlushBranch();
    std::lock_guard lock(stateMutex_);
    entryHold_.Hold(head_);
    return;
  }
  entryHold_.Release();
  TInput held = TInput::Drop;
  if (!input_.compare_exchange_strong(held, TInput::AwaitEntry)) return;
  std::lock_guard lock(stateMutex_);
  showNextAtOnce_ = true;
}

void TMpegVideoDecoder::CheckStream(std::span<const uint8_t> piece) {
  bool foreign = false;
  {
    std::lock_guard lock(checkMutex_);
    if (streamCheck_.Kind() != TVideoStreamKind::Unknown) return;
    foreign = streamCheck_.Feed(piece) == TVideoStreamKind::Foreign;
  }
  if (foreign && OnForeignStream) OnForeignStream();
}

void TMpegVideoDecoder::ResetStreamCheck() {
  std::lock_guard lock(checkMutex_);
  streamCheck_.Reset();
}

void TMpegVideoDecoder::StartNewStream() {
  ResetStreamCheck();
  {
    std::lock_guard lock(stateMutex_);
    showNextAtOnce_ = true;
  }
  FlushBranch();
}

namespace {

GstPadProbeReturn PassProbe(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }

// Where the decoder's branch starts, so that a flush empties all it holds: behind a tee's
// queue at that queue; behind a tee of a single branch (which runs on the tee's input
// thread) where the tee's input starts. Moves the branch's entry pad and its upstream peer
// there.
void EnterBranchStart(GstPad*& entry, GstPad*& upstream) {
  while (upstream) {
    GstElement* feeder = gst_pad_get_parent_element(upstream);
    if (!feeder) return;
    const bool queue = MadeBy(feeder, "queue");
    const bool singleTee = MadeBy(feeder, "tee") && feeder->numsrcpads == 1;
    GstPad* feederSink = queue || singleTee ? gst_element_get_static_pad(feeder, "sink") : nullptr;
    gst_object_unref(feeder);
    GstPad* beforeFeeder = feederSink ? gst_pad_get_peer(feederSink) : nullptr;
    if (!beforeFeeder) {
      if (feederSink) gst_object_unref(feederSink);
      return;
    }
    gst_object_unref(entry);
    gst_object_unref(upstream);
    entry = feederSink;
    upstream = beforeFeeder;
    if (queue) return;
  }
}

GstPadProbeReturn DropProbe(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// The pad where a flush sent down from `output` has to stop: the input of the first
// element after it that is not a plain one-in, one-out step (the sink, a tee, a mixer),
// so that only queues and converters are emptied and the sink keeps its state.
GstPad* FlushBoundary(GstPad* output) {
  GstPad* pad = gst_pad_get_peer(output);
  while (pad) {
    GstElement* element = gst_pad_get_parent_element(pad);
    if (!element) return pad;
    GstPad* next = nullptr;
    GST_OBJECT_LOCK(element);
    if (element->numsinkpads == 1 && element->numsrcpads == 1)
      next = GST_PAD(gst_object_ref(element->srcpads->data));
    GST_OBJECT_UNLOCK(element);
    gst_object_unref(element);
    if (!next) return pad;
    GstPad* peer = gst_pad_get_peer(next);
    gst_object_unref(next);
    if (!peer) return pad;
    gst_object_unref(pad);
    pad = peer;
  }
  return nullptr;
}

}  // namespace

// Sends a flush through the branch while the stream upstream of it is held back, then
// the stream's segment again (the flush ends it).
void TMpegVideoDecoder::FlushBranch() {
  GstElement* head = nullptr;
  GstElement* last = nullptr;
  {
    std::lock_guard lock(stateMutex_);
    if (head_ && balance_) {
      head = GST_ELEMENT(gst_object_ref(head_));
      last = GST_ELEMENT(gst_object_ref(balance_));
    }
  }
  if (!head) return;
  // Only a pipeline that plays and is not changing its state is flushed: while a sink still
  // waits for its first picture the flush would wait for that sink.
  GstObject* pipeline = GST_OBJECT(gst_object_ref(head));
  while (GstObject* parent = gst_object_get_parent(pipeline)) {
    gst_object_unref(pipeline);
    pipeline = parent;
  }
  GstState state = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
  const bool steady = GST_IS_ELEMENT(pipeline) &&
                      gst_element_get_state(GST_ELEMENT(pipeline), &state, &pending, 0) == GST_STATE_CHANGE_SUCCESS &&
                      state == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING;
  gst_object_unref(pipeline);
  if (steady) {
    GstPad* sink = StaticPad(head, "sink");
    GstPad* output = StaticPad(last, "src");
    GstPad* upstream = gst_pad_get_peer(sink);
    EnterBranchStart(sink, upstream);
    GstPad* boundary = FlushBoundary(output);
    const gulong stop =
        boundary ? gst_pad_add_probe(boundary, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &DropProbe, nullptr, nullptr) : 0;
    GstElement* source = upstream ? gst_pad_get_parent_element(upstream) : nullptr;
    if (source && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SOURCE)) {
      // The branch runs on the source's own thread: the source flushes it, which also
      // empties what the source still queues, and sends its segment again itself.
      gst_element_send_event(source, gst_event_new_flush_start());
      gst_element_send_event(source, gst_event_new_flush_stop(FALSE));
    } else {
      const gulong hold =
          upstream ? gst_pad_add_probe(upstream, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, &PassProbe, nullptr, nullptr) : 0;
      GstEvent* segment = gst_pad_get_sticky_event(sink, GST_EVENT_SEGMENT, 0);
      gst_pad_send_event(sink, gst_event_new_flush_start());
      gst_pad_send_event(sink, gst_event_new_flush_stop(FALSE));
      if (segment) gst_pad_send_event(sink, segment);
      if (hold) gst_pad_remove_probe(upstream, hold);
    }
    if (stop) gst_pad_remove_probe(boundary, stop);
    if (source) gst_object_unref(source);
    if (boundary) gst_object_unref(boundary);
    if (upstream) gst_object_unref(upstream);
    gst_object_unref(output);
    gst_object_unref(sink);
  }
  gst_object_unref(last);
  gst_object_unref(head);
}

GstPadProbeReturn TMpegVideoDecoder::OnPicture(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  auto* decoder = static_cast<TMpegVideoDecoder*>(self);
  MarkStartStageOnce("first picture decoded");
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!buffer || !caps) {
    if (caps) gst_caps_unref(caps);
    return GST_PAD_PROBE_OK;
  }
  bool atOnce = false;
  {
    std::lock_guard lock(decoder->stateMutex_);
    std::swap(atOnce, decoder->showNextAtOnce_);
  }
  if (atOnce) {
    // A new service's first picture is not held for its time: the sink shows a picture
    // without a time stamp when it arrives. The pictures after it keep their times.
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
  }
  GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
  bool sizeChanged = false;
  {
    std::lock_guard lock(decoder->stateMutex_);
    if (decoder->lastPicture_) {
      // Mostly the very same caps: compared field by field only when they are not.
      GstCaps* old = gst_sample_get_caps(decoder->lastPicture_);
      sizeChanged = !old || (old != caps && !gst_caps_is_equal(old, caps));
      gst_sample_unref(decoder->lastPicture_);
    } else {
      sizeChanged = true;
    }
    decoder->lastPicture_ = sample;
  }
  GstVideoInfo videoInfo;
  if (sizeChanged && gst_video_info_from_caps(&videoInfo, caps)) {
    auto* out = AsBasePin(decoder->Pins()[1]);
    out->SetConnectionType(DecodedType(GST_VIDEO_INFO_WIDTH(&videoInfo), GST_VIDEO_INFO_HEIGHT(&videoInfo)));
  }
  gst_caps_unref(caps);
  return GST_PAD_PROBE_OK;
}

std::vector<uint8_t> TMpegVideoDecoder::LastPictureAsDib() {
  GstSample* sample = nullptr;
  {
    std::lock_guard lock(stateMutex_);
    if (lastPicture_) sample = gst_sample_ref(lastPicture_);
  }
  if (!sample) return {};
  GstCaps* bgr = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
  GError* error = nullptr;
  GstSample* converted = gst_video_convert_sample(sample, bgr, GST_SECOND, &error);
  gst_caps_unref(bgr);
  gst_sample_unref(sample);
  if (error) g_error_free(error);
  if (!converted) return {};
  std::vector<uint8_t> dib;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(converted);
  GstVideoFrame frame;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(converted)) &&
      gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    dib.assign(40 + stride * static_cast<size_t>(height), 0);
    WriteFormatU32(dib, 0, 40);
    WriteFormatU32(dib, 4, static_cast<uint32_t>(width));
    WriteFormatU32(dib, 8, static_cast<uint32_t>(height));
    WriteFormatU16(dib, 12, 1);
    WriteFormatU16(dib, 14, 24);
    WriteFormatU32(dib, 20, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const size_t srcStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    for (int32_t row = 0; row < height; ++row)
      std::copy_n(pixels + static_cast<size_t>(row) * srcStride, static_cast<size_t>(width) * 3,
                  dib.begin() + 40 + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(height - 1 - row)));
    gst_video_frame_unmap(&frame);
  }
  gst_sample_unref(converted);
  return dib;
}

void TMpegVideoDecoder::OnRelease() {
  entryHold_.Release();
  std::lock_guard lock(stateMutex_);
  if (balance_) gst_object_unref(balance_);
  balance_ = nullptr;
  if (head_) gst_object_unref(head_);
  head_ = nullptr;
}

}  // namespace platform::media
