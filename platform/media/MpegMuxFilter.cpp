#include "media/MpegMuxFilter.h"

#include "media/InfTee.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVELO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVELO_LEAK_CHECKED 1
#endif
#endif
#ifdef TAVELO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::media {

TMpegMuxFilter::TMpegMuxFilter(const TGUID& clsid) : TGstFilter(clsid) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Video",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO)}));
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Audio",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3_SPDIF)}));
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Output",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM)}));
  AddVendorInterface(IID_IMpgMuxer, [](int32_t, std::span<const TVendorArg>) { return S_OK; });
}

bool TMpegMuxFilter::BuildElements(TGstBuildContext& ctx) {
  GstElement* mux = Make(ctx, "avmux_dvd");
  if (!mux) return false;
  const auto pins = Pins();
  for (size_t i = 0; i < 2; ++i) {
    if (!ctx.IsLinked(pins[i].get())) continue;
    AM_MEDIA_TYPE mt;
    pins[i]->ConnectionMediaType(mt);
    const bool video = i == 0;
    const bool ac3 = mt.subtype == MEDIASUBTYPE_DOLBY_AC3 || mt.subtype == MEDIASUBTYPE_DOLBY_AC3_SPDIF;
    const char* parser = video ? "mpegvideoparse" : ac3 ? "ac3parse" : "mpegaudioparse";
    const TBasePin* input = AsBasePin(pins[i]);
    const bool queued = !input || QueuesInput(*input);
    const TChain chain = queued ? MakeChain(ctx, {"queue", parser}) : MakeChain(ctx, {parser});
    if (!chain.First) return false;
    // A recording that cannot keep up loses its oldest data rather than holding up the
    // thread that feeds it (a tee's, which also feeds the live picture and sound). An
    // appsrc of its own drops the oldest likewise.
    if (queued)
      g_object_set(chain.First, "max-size-time", static_cast<guint64>(5 * GST_SECOND), "max-size-bytes", 0u,
                   "max-size-buffers", 0u, "leaky", 2 /* downstream */, nullptr);
    GstPad* request = gst_element_request_pad_simple(mux, video ? "video_%u" : "audio_%u");
    GstPad* parsed = StaticPad(chain.Last, "src");
    const bool linked = request && gst_pad_link(parsed, request) == GST_PAD_LINK_OK;
    gst_object_unref(parsed);
    if (request) gst_object_unref(request);
    if (!linked) return false;
    GstPad* sink = StaticPad(chain.First, "sink");
    ctx.MapPin(pins[i].get(), sink);
    gst_object_unref(sink);
  }
  GstPad* src = StaticPad(mux, "src");
  ctx.MapPin(pins[2].get(), src);
  gst_object_unref(src);
  return true;
}

bool TMpegMuxFilter::QueuesInput(const TBasePin& input) const { return !HasOwnSource(input); }

void TMpegMuxFilter::OnRelease() { DetachStoppedMuxer(Element("avmux_dvd")); }

void DetachStoppedMuxer(GstElement* mux) {
  if (!mux || GST_STATE(mux) != GST_STATE_NULL) return;
  if (GstObject* parent = gst_object_get_parent(GST_OBJECT(mux))) {
    if (GST_IS_BIN(parent)) gst_bin_remove(GST_BIN(parent), mux);
    gst_object_unref(parent);
  }
#ifdef TAVELO_LEAK_CHECKED
  // The caller's reference is the last one the project holds.
  if (GST_OBJECT_REFCOUNT_VALUE(mux) > 1) __lsan_ignore_object(mux);
#endif
}

}  // namespace platform::media
