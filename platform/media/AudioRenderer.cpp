#include "media/AudioRenderer.h"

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
  const TChain chain = MakeChain(ctx, {"queue", "audioconvert", "audioresample", fake ? "fakesink" : "autoaudiosink"});
  if (!chain.First) return false;
  if (fake) g_object_set(chain.Last, "sync", TRUE, nullptr);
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
  if (buffer && renderer->stats_.Timestamps.size() < 4096)
    renderer->stats_.Timestamps.push_back(GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : UINT64_MAX);
  return GST_PAD_PROBE_OK;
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
