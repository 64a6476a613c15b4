#include "media/Mpeg2Demultiplexer.h"

#include <gst/app/gstappsrc.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "media/DemuxOutputPin.h"
#include "media/InfTee.h"

namespace platform::media {

namespace {

constexpr size_t kPacketSize = 188;
constexpr size_t kProgramStreamScan = 4 * 1024 * 1024;

class TDemuxInputPin : public TBasePin {
 public:
  TDemuxInputPin(TMpeg2Demultiplexer& demux)
      : TBasePin(demux, PINDIR_INPUT, "MPEG-2 Stream",
                 {MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT),
                  MakeMediaType(MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT),
                  MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM)}),
        demux_(demux) {}

 protected:
  HRESULT CompleteConnect(const std::shared_ptr<IPin>& peer) override {
    return demux_.OnInputConnected(peer, ConnectionType());
  }
  void BreakConnect() override { demux_.OnInputDisconnected(); }
  HRESULT OnReceive(std::span<const uint8_t> data) override { return demux_.OnInput(data); }

 private:
  TMpeg2Demultiplexer& demux_;
};

// The 33-bit base of the packet's clock reference (PCR), when its adaptation field has one.
std::optional<uint64_t> ClockReferenceOf(const uint8_t* packet) {
  const bool adaptation = (packet[3] & 0x20) != 0;
  if (!adaptation || packet[4] < 7 || !(packet[5] & 0x10)) return std::nullopt;
  return uint64_t{packet[6]} << 25 | uint64_t{packet[7]} << 17 | uint64_t{packet[8]} << 9 | uint64_t{packet[9]} << 1 |
         uint64_t{packet[10]} >> 7;
}

AM_MEDIA_TYPE SectionsType() { return MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA); }

}  // namespace

TMpeg2Demultiplexer::TMpeg2Demultiplexer(const TGUID& clsid) : TGstFilter(clsid) {
  AddPin(std::make_unique<TDemuxInputPin>(*this));
}

std::shared_ptr<IUnknown> TMpeg2Demultiplexer::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_IMpeg2Demultiplexer)
    return std::static_pointer_cast<IMpeg2Demultiplexer>(std::static_pointer_cast<TMpeg2Demultiplexer>(shared_from_this()));
  return nullptr;
}

std::vector<TDemuxOutputPin*> TMpeg2Demultiplexer::OutputPins() {
  std::vector<TDemuxOutputPin*> result;
  for (const auto& pin : Pins())
    if (auto* out = dynamic_cast<TDemuxOutputPin*>(pin.get())) result.push_back(out);
  return result;
}

TDemuxOutputPin* TMpeg2Demultiplexer::FindOutput(std::string_view name) {
  for (TDemuxOutputPin* pin : OutputPins())
    if (pin->Name() == name) return pin;
  return nullptr;
}

HRESULT TMpeg2Demultiplexer::CreateOutputPin(const AM_MEDIA_TYPE& mt, std::string_view pinName,
                                             std::shared_ptr<IPin>& pin) {
  pin = nullptr;
  if (pinName.empty()) return E_INVALIDARG;
  if (FindOutput(pinName)) return E_INVALIDARG;
  auto& created = AddPin(std::make_unique<TDemuxOutputPin>(*this, std::string(pinName), mt));
  pin = PinPtr(&created);
  return S_OK;
}

HRESULT TMpeg2Demultiplexer::SetOutputPinMediaType(std::string_view pinName, const AM_MEDIA_TYPE& mt) {
  TDemuxOutputPin* pin = FindOutput(pinName);
  if (!pin) return VFW_E_NOT_FOUND;
  if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  pin->SetPinType(mt);
  return S_OK;
}

HRESULT TMpeg2Demultiplexer::DeleteOutputPin(std::string_view pinName) {
  TDemuxOutputPin* pin = FindOutput(pinName);
  if (!pin) return VFW_E_NOT_FOUND;
  if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  RemovePin(*pin);
  RebuildPidIndex();
  return S_OK;
}

void TMpeg2Demultiplexer::RebuildPidIndex() {
  const auto pins = OutputPins();
  std::vector<std::vector<TDemuxOutputPin*>> index(0x2000);
  for (TDemuxOutputPin* pin : pins) {
    std::vector<PID_MAP> map;
    pin->EnumPIDMap(map);
    for (const PID_MAP& m : map) index[m.ulPID].push_back(pin);
  }
  std::lock_guard lock(streamMutex_);
  pidIndex_ = std::move(index);
  indexPins_ = pins;
}

// Hands on the whole packets at the front of the data and returns how many bytes they (and
// any bytes skipped while looking for the sync) took. When more data follows, a packet is
// taken only with the sync byte after it in view, as if the data went on; else fewer than
// a packet remain. Called with streamMutex_ held.
size_t TMpeg2Demultiplexer::ScanPackets(std::span<const uint8_t> data, bool moreFollows) {
  size_t i = 0;
  while (data.size() - i > kPacketSize || (!moreFollows && data.size() - i == kPacketSize)) {
    const uint8_t* packet = &data[i];
    // Find the next sync byte; one followed by a packet without sync is a false start.
    if (packet[0] != 0x47 || (data.size() - i > kPacketSize && packet[kPacketSize] != 0x47)) {
      ++i;
      continue;
    }
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    if (!(packet[1] & 0x80)) {
      if (const auto pcr = ClockReferenceOf(packet)) timeline_.ClockReference(pid, *pcr);
      for (TDemuxOutputPin* pin : pidIndex_[pid]) pin->OnPacket(pid, packet);
      // Counted once the pins had it: a pin that unmaps the PID meanwhile sees the packet as
      // passing by after its unmap, never one it dropped as already counted.
      std::atomic<uint32_t>& passed = packetsPassed_[pid];
      passed.store(passed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    i += kPacketSize;
  }
  return i;
}

// The data is read where it arrives; only a packet cut at the end of a chunk is kept for the
// next one.
HRESULT TMpeg2Demultiplexer::OnInput(std::span<const uint8_t> bytes) {
  if (programStream_) return E_UNEXPECTED;
  std::lock_guard lock(streamMutex_);
  if (pidIndex_.empty()) pidIndex_.resize(0x2000);
  if (!carry_.empty()) {
    // Complete the cut packet with the head of the new data: two packets and a byte reach
    // past it, with the sync check of the packet after it.
    const size_t held = carry_.size();
    const size_t take = std::min(bytes.size(), 2 * kPacketSize + 1 - held);
    carry_.insert(carry_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    const bool moreFollows = take < bytes.size();
    const size_t used = ScanPackets(carry_, moreFollows);
    if (!moreFollows) {
      carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
      return S_OK;
    }
    // The scan went past the held bytes (it stops less than a packet before the end).
    bytes = bytes.subspan(used - held);
    carry_.clear();
  }
  const size_t used = ScanPackets(bytes, false);
  carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
  return S_OK;
}

HRESULT TMpeg2Demultiplexer::OnStateChange(FILTER_STATE from, FILTER_STATE to) {
  if (from == State_Stopped) {
    std::lock_guard lock(streamMutex_);
    carry_.clear();
    for (TDemuxOutputPin* pin : indexPins_) pin->ResetAssembly();
  }
  // A live source went on while the pipeline's running time stood still: place what comes
  // next shortly after now again instead of behind the pause.
  if (to == State_Running || from == State_Stopped) timeline_.Reset();
  return S_OK;
}

HRESULT TMpeg2Demultiplexer::OnInputConnected(const std::shared_ptr<IPin>& upstream, const AM_MEDIA_TYPE& mt) {
  if (mt.subtype == MEDIASUBTYPE_MPEG2_PROGRAM) {
    programStream_ = true;
    std::string fileName;
    PIN_INFO info;
    if (SUCCEEDED(upstream->QueryPinInfo(info)))
      if (auto source = media::QueryInterface<IFileSourceFilter>(info.pFilter)) source->GetCurFile(fileName, nullptr);
    CreateProgramStreamPins(fileName);
    return S_OK;
  }
  programStream_ = false;
  if (!FindOutput("PSI")) {
    std::shared_ptr<IPin> psi;
    CreateOutputPin(SectionsType(), "PSI", psi);
    const uint32_t pat = 0;
    if (auto map = media::QueryInterface<IMPEG2PIDMap>(psi)) map->MapPID({&pat, 1}, MEDIA_MPEG2_PSI);
  }
  return S_OK;
}

void TMpeg2Demultiplexer::OnInputDisconnected() {
  std::lock_guard lock(streamMutex_);
  carry_.clear();
}

// The streams at the start of a program-stream file decide the output pins.
void TMpeg2Demultiplexer::CreateProgramStreamPins(const std::string& fileName) {
  bool video = false, audio = false, ac3 = false;
  std::ifstream in(fileName, std::ios::binary);
  std::vector<uint8_t> head(kProgramStreamScan);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  for (size_t i = 0; i + 4 <= head.size(); ++i) {
    if (head[i] != 0 || head[i + 1] != 0 || head[i + 2] != 1) continue;
    const uint8_t id = head[i + 3];
    if (id >= 0xE0 && id <= 0xEF) video = true;
    else if (id >= 0xC0 && id <= 0xDF) audio = true;
    else if (id == 0xBD && i + 9 <= head.size()) {
      const size_t sub = i + 9 + size_t{head[i + 8]};
      if (sub < head.size() && head[sub] >= 0x80 && head[sub] <= 0x87) ac3 = true;
    }
  }
  if (!video && !audio && !ac3) video = audio = true;  // nothing readable yet: the usual pair
  std::shared_ptr<IPin> pin;
  if (video && !FindOutput("Video"))
    CreateOutputPin(MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, MakeMpeg2VideoInfo(720, 576)),
                    "Video", pin);
  if (audio && !FindOutput("Audio"))
    CreateOutputPin(MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx,
                                  MakeWaveFormatEx(0x0050, 2, 48000, 24000, 1, 0, 22)),
                    "Audio", pin);
  if (ac3 && !FindOutput("AC3"))
    CreateOutputPin(MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx,
                                  MakeWaveFormatEx(0x2000, 6, 48000, 0, 0, 16, 0)),
                    "AC3", pin);
}

// In transport-stream mode the demultiplexer feeds the pipeline when one of its outputs
// leads into a filter that GStreamer executes.
bool TMpeg2Demultiplexer::IsGstSource() const {
  if (programStream_) return false;
  for (TBasePin* pin : PinObjects()) {
    const auto peer = pin->Direction() == PINDIR_OUTPUT ? pin->Peer() : nullptr;
    PIN_INFO info;
    if (peer && SUCCEEDED(peer->QueryPinInfo(info)) && dynamic_cast<IGstElementFilter*>(info.pFilter.get())) return true;
  }
  return false;
}

bool TMpeg2Demultiplexer::BuildElements(TGstBuildContext& ctx) {
  timeline_.Reset();  // a new pipeline counts its running time from zero
  {
    std::lock_guard lock(elementsMutex_);
    pipeline_ = GST_ELEMENT(gst_object_ref(ctx.Pipeline()));
    buildContext_ = ctx;
  }
  if (programStream_) {
    GstElement* splitter = Make(ctx, "mpegpsdemux");
    if (!splitter) return false;
    GstPad* sink = StaticPad(splitter, "sink");
    ctx.MapPin(Pins().front().get(), sink);
    soughtSegments_.Reset();
    soughtSegments_.WatchInput(sink);
    gst_object_unref(sink);
    g_signal_connect(splitter, "pad-added", G_CALLBACK(&TMpeg2Demultiplexer::OnPadAdded), this);
    return true;
  }
  for (TDemuxOutputPin* pin : OutputPins()) {
    if (!ctx.IsLinked(pin)) continue;
    // A tee behind the pin builds nothing: each of its branches gets an appsrc of its own,
    // whose thread carries the branch as the tee's queue would, one thread hop less.
    const TInfTee* tee = TeeOf(pin->Peer());
    std::vector<const TBasePin*> branches;
    if (tee) {
      for (const TBasePin* out : tee->Outputs())
        if (ctx.IsLinked(out)) branches.push_back(out);
    } else {
      branches.push_back(pin);
    }
    for (const TBasePin* branch : branches)
      if (!AddAppSrc(ctx, *pin, *branch)) return false;
  }
  return true;
}

bool TMpeg2Demultiplexer::AddAppSrc(TGstBuildContext& ctx, TDemuxOutputPin& pin, const TBasePin& branch) {
  GstElement* appsrc = Make(ctx, "appsrc");
  if (!appsrc) return false;
  GstCaps* caps = pin.MakeCaps();
  g_object_set(appsrc, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", FALSE, "block", FALSE,
               "max-bytes", static_cast<guint64>(8 * 1024 * 1024), "leaky-type", 2 /* downstream: drop old */,
               "min-latency", static_cast<gint64>(0), nullptr);
  // Behind a tee, the branch's appsrc keeps what its queue would have: a branch that
  // cannot keep up (a recording) loses its oldest data beyond 5 s.
  if (&branch != &pin) g_object_set(appsrc, "max-time", static_cast<guint64>(5 * GST_SECOND), nullptr);
  if (caps) {
    g_object_set(appsrc, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  GstPad* src = StaticPad(appsrc, "src");
  ctx.MapPin(&branch, src);
  gst_object_unref(src);
  pin.AttachAppSrc(appsrc);
  return true;
}

void TMpeg2Demultiplexer::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
  auto* demux = static_cast<TMpeg2Demultiplexer*>(self);
  const gchar* name = GST_PAD_NAME(pad);
  TDemuxOutputPin* pin = nullptr;
  if (std::strncmp(name, "video_", 6) == 0) pin = demux->FindOutput("Video");
  else if (std::strncmp(name, "audio_8", 7) == 0) pin = demux->FindOutput("AC3");
  else if (std::strncmp(name, "audio_", 6) == 0) pin = demux->FindOutput("Audio");
  TGstBuildContext ctx;
  {
    std::lock_guard lock(demux->elementsMutex_);
    ctx = demux->buildContext_;
  }
  if (pin && pin->IsConnected() && !gst_pad_is_linked(pad)) {
    demux->soughtSegments_.WatchOutput(pad);
    ctx.DynamicPad(pin, pad);
  } else {
    ctx.DiscardPad(pad);
  }
}

uint64_t TMpeg2Demultiplexer::RunningTime() const {
  GstElement* pipeline = nullptr;
  {
    std::lock_guard lock(elementsMutex_);
    if (pipeline_) pipeline = GST_ELEMENT(gst_object_ref(pipeline_));
  }
  if (!pipeline) return 0;
  const uint64_t t = TGstRuntime::RunningTime(pipeline);
  gst_object_unref(pipeline);
  return t;
}

void TMpeg2Demultiplexer::OnRelease() {
  for (TDemuxOutputPin* pin : OutputPins()) pin->AttachAppSrc(nullptr);
  std::lock_guard lock(elementsMutex_);
  if (pipeline_) gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  buildContext_ = TGstBuildContext();
}

}  // namespace platform::media
