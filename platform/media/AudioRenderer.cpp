#include "media/AudioRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::media {

namespace {

class TRendererClock : public IReferenceClock {
 public:
  explicit TRendererClock(std::shared_ptr<TAudioRenderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override {
    if (iid == IID_IReferenceClock) return std::make_shared<TRendererClock>(renderer_);
    return renderer_->QueryInterface(iid);
  }
  HRESULT GetTime(REFERENCE_TIME& time) override {
    time = static_cast<REFERENCE_TIME>(renderer_->ClockTime() / 100);
    return S_OK;
  }

 private:
  std::shared_ptr<TAudioRenderer> renderer_;
};

bool FakeAudio() {
  const char* value = std::getenv("TAVELO_FAKE_AUDIO");
  return value && std::strcmp(value, "1") == 0;
}

// The fake sink takes interleaved 16-bit samples at this rate.
constexpr int kFakeRate = 48000;
// How late a buffer may reach the fake sink and still be played.
constexpr int64_t kLateLimitNs = 40'000'000;

// Pitch of the first of `channels` interleaved channels from its rising zero crossings,
// placed between samples by linear interpolation; 0 without two crossings.
double TonePitch(const int16_t* samples, size_t frames, int channels) {
  double first = -1, last = -1;
  int periods = -1;
  for (size_t i = 1; i < frames; ++i) {
    const int a = samples[(i - 1) * static_cast<size_t>(channels)];
    const int b = samples[i * static_cast<size_t>(channels)];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i - 1) + static_cast<double>(-a) / static_cast<double>(b - a);
      if (first < 0) first = at;
      last = at;
      ++periods;
    }
  }
  if (periods < 2 || last <= first) return 0;
  return periods * kFakeRate / (last - first);
}

// TAVELO_AUDIO_LOG names a file that the fake sink appends a line to for each buffer:
// "<monotonic clock, ms> <pitch, Hz> <1 audible, 0 silent>" (for tests that run the programs).
void ReportToLog(double tone, bool audible) {
  static std::FILE* log = [] {
    const char* path = std::getenv("TAVELO_AUDIO_LOG");
    std::FILE* file = path && *path ? std::fopen(path, "a") : nullptr;
    if (file) std::setvbuf(file, nullptr, _IOLBF, 0);
    return file;
  }();
  if (!log) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(log, "%lld %.1f %d\n", static_cast<long long>(now.count()), tone, audible ? 1 : 0);
}

}  // namespace

TAudioRenderer::TAudioRenderer() : TGstFilter(CLSID_DSoundRender) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Audio Input pin (rendered)",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT)}));
}

std::shared_ptr<IUnknown> TAudioRenderer::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_IReferenceClock)
    return std::make_shared<TRendererClock>(std::static_pointer_cast<TAudioRenderer>(shared_from_this()));
  return nullptr;
}

bool TAudioRenderer::BuildElements(TGstBuildContext& ctx) {
  const bool fake = FakeAudio();
  // No queue of its own: the decoder before it has one (a further thread hop per buffer
  // would cost more than the work it moves).
  const TChain chain = fake ? MakeChain(ctx, {"audioconvert", "audioresample", "capsfilter", "fakesink"})
                            : MakeChain(ctx, {"audioconvert", "audioresample", "autoaudiosink"});
  if (!chain.First) return false;
  if (fake) {
    // Like a sound card, the fake sink plays a sample at its time or not at all.
    g_object_set(chain.Last, "sync", TRUE, "max-lateness", static_cast<gint64>(kLateLimitNs), "signal-handoffs", TRUE,
                 nullptr);
    g_signal_connect(chain.Last, "handoff", G_CALLBACK(&TAudioRenderer::OnRendered), this);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, kFakeRate, nullptr);
    g_object_set(Element("capsfilter"), "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  GstPad* sink = StaticPad(chain.First, "sink");
  ctx.MapPin(Pins().front().get(), sink);
  gst_object_unref(sink);
  GstPad* sinkInput = StaticPad(chain.Last, "sink");
  gst_pad_add_probe(sinkInput, GST_PAD_PROBE_TYPE_BUFFER, &TAudioRenderer::OnBuffer, this, nullptr);
  gst_object_unref(sinkInput);
  std::lock_guard lock(statsMutex_);
  sink_ = chain.Last;
  return true;
}

GstPadProbeReturn TAudioRenderer::OnBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* renderer = static_cast<TAudioRenderer*>(self);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  std::lock_guard lock(renderer->statsMutex_);
  ++renderer->stats_.Buffers;
  if (!buffer) return GST_PAD_PROBE_OK;
  renderer->stats_.Latest = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : UINT64_MAX;
  if (renderer->stats_.Timestamps.size() < 4096) renderer->stats_.Timestamps.push_back(renderer->stats_.Latest);
  return GST_PAD_PROBE_OK;
}

// The fake sink played the buffer (it came in time): what it sounds like.
void TAudioRenderer::OnRendered(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer self) {
  auto* renderer = static_cast<TAudioRenderer*>(self);
  int channels = 0;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
    gst_caps_unref(caps);
  }
  GstMapInfo map;
  if (channels <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const auto* samples = reinterpret_cast<const int16_t*>(map.data);
  const size_t count = map.size / sizeof(int16_t);
  const bool audible = std::any_of(samples, samples + count, [](int16_t v) { return v != 0; });
  const double tone = TonePitch(samples, count / static_cast<size_t>(channels), channels);
  gst_buffer_unmap(buffer, &map);
  ReportToLog(tone, audible);
  std::lock_guard lock(renderer->statsMutex_);
  renderer->stats_.ToneHz = tone;
  if (audible) ++renderer->stats_.AudibleBuffers;
}

TAudioRenderer::TStatistics TAudioRenderer::Statistics() const {
  std::lock_guard lock(statsMutex_);
  return stats_;
}

uint64_t TAudioRenderer::ClockTime() const {
  std::lock_guard lock(statsMutex_);
  if (!sink_) return 0;
  GstClock* clock = gst_element_get_clock(sink_);
  if (!clock) return 0;
  const GstClockTime t = gst_clock_get_time(clock);
  gst_object_unref(clock);
  return t;
}

void TAudioRenderer::OnRelease() {
  std::lock_guard lock(statsMutex_);
  sink_ = nullptr;
}

}  // namespace platform::media
