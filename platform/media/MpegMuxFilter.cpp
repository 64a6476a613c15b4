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
#include <gst/base/gstcollectpads.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <memory>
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
    if (request) WatchMuxerInput(mux, request);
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

#ifdef TAVELO_LEAK_CHECKED
namespace {

constexpr const char* kCapsTaken = "tavelo-caps-taken";

std::atomic<int>* CapsTaken(GstElement* mux) {
  return static_cast<std::atomic<int>*>(g_object_get_data(G_OBJECT(mux), kCapsTaken));
}

// gst-libav's muxer forgets a copy of the codec data of each caps it takes (libav's block,
// made while it handles the caps event on the streaming thread). The leak checker is off on
// that thread from the caps event until the next buffer or event reaches an input.
thread_local bool takingCaps = false;

GstPadProbeReturn CountCaps(GstPad*, GstPadProbeInfo* info, gpointer taken) {
  if (takingCaps) {
    __lsan_enable();
    takingCaps = false;
  }
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) &&
      GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS) {
    ++*static_cast<std::atomic<int>*>(taken);
    __lsan_disable();
    takingCaps = true;
  }
  return GST_PAD_PROBE_OK;
}

// What stays of a muxer let go: it, its pads and its collecting object, which have no parent
// the leak check of GStreamer objects could trace back to the muxer.
void MarkKeptByLibrary(GstElement* mux) {
  __lsan_ignore_object(mux);
  GST_OBJECT_FLAG_SET(mux, GST_OBJECT_FLAG_MAY_BE_LEAKED);
  GST_OBJECT_LOCK(mux);
  for (GList* l = GST_ELEMENT_PADS(mux); l; l = l->next) {
    GstPad* pad = GST_PAD(l->data);
    GST_OBJECT_FLAG_SET(pad, GST_OBJECT_FLAG_MAY_BE_LEAKED);
    // The muxer's inputs carry the collecting object's data.
    if (GST_PAD_IS_SINK(pad))
      if (auto* data = static_cast<GstCollectData*>(gst_pad_get_element_private(pad)); data && data->collect)
        GST_OBJECT_FLAG_SET(data->collect, GST_OBJECT_FLAG_MAY_BE_LEAKED);
  }
  GST_OBJECT_UNLOCK(mux);
}

}  // namespace
#endif

void WatchMuxerInput(GstElement* mux, GstPad* input) {
#ifdef TAVELO_LEAK_CHECKED
  std::atomic<int>* taken = CapsTaken(mux);
  if (!taken) {
    auto counter = std::make_unique<std::atomic<int>>(0);
    taken = counter.get();
    g_object_set_data_full(G_OBJECT(mux), kCapsTaken, counter.release(), [](gpointer owned) {
      std::unique_ptr<std::atomic<int>>(static_cast<std::atomic<int>*>(owned));
    });
  }
  gst_pad_add_probe(input,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER |
                                                 GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    CountCaps, taken, nullptr);
#endif
}

void DetachStoppedMuxer(GstElement* mux) {
  if (!mux || GST_STATE(mux) != GST_STATE_NULL) return;
  if (GstObject* parent = gst_object_get_parent(GST_OBJECT(mux))) {
    if (GST_IS_BIN(parent)) gst_bin_remove(GST_BIN(parent), mux);
    gst_object_unref(parent);
  }
#ifdef TAVELO_LEAK_CHECKED
  // Beside the caller's reference, at most one of the library's for each caps taken: any
  // more is a reference this project forgot, and the muxer is left to the leak checks.
  const std::atomic<int>* taken = CapsTaken(mux);
  const int library = taken ? taken->load() : 0;
  const int references = GST_OBJECT_REFCOUNT_VALUE(mux);
  if (references > 1 && references <= 1 + library) MarkKeptByLibrary(mux);
#endif
}

}  // namespace platform::media
