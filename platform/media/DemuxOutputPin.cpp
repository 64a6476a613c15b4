#include "media/DemuxOutputPin.h"

#include <algorithm>

#include "media/BranchHold.h"
#include "media/Mpeg2Demultiplexer.h"
#include "media/VideoStreamCheck.h"

namespace platform::media {

namespace {

constexpr size_t kPacketSize = 188;
constexpr size_t kMaxPesSize = 2 * 1024 * 1024;  // video PES of unstated length
constexpr size_t kMaxSectionSize = 4096 + 3;

// The pin's IMPEG2PIDMap: keeps the demultiplexer alive while held.
class TPidMap : public IMPEG2PIDMap {
 public:
  TPidMap(std::shared_ptr<IPin> self, TDemuxOutputPin& pin) : self_(std::move(self)), pin_(pin) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return self_->QueryInterface(iid); }
  HRESULT MapPID(std::span<const uint32_t> pids, MEDIA_SAMPLE_CONTENT content) override {
    return pin_.MapPID(pids, content);
  }
  HRESULT UnmapPID(std::span<const uint32_t> pids) override { return pin_.UnmapPID(pids); }
  HRESULT EnumPIDMap(std::vector<PID_MAP>& map) override { return pin_.EnumPIDMap(map); }

 private:
  std::shared_ptr<IPin> self_;
  TDemuxOutputPin& pin_;
};

uint64_t ReadTimestamp(const uint8_t* p) {
  return (uint64_t{p[0]} >> 1 & 0x07) << 30 | uint64_t{p[1]} << 22 | (uint64_t{p[2]} >> 1) << 15 |
         uint64_t{p[3]} << 7 | uint64_t{p[4]} >> 1;
}

}  // namespace

TDemuxOutputPin::TDemuxOutputPin(TMpeg2Demultiplexer& demux, std::string name, const AM_MEDIA_TYPE& mt)
    : TBasePin(demux, PINDIR_OUTPUT, std::move(name), {mt}), demux_(demux), type_(mt) {}

std::vector<AM_MEDIA_TYPE> TDemuxOutputPin::MediaTypes() const {
  std::lock_guard lock(mutex_);
  return {type_};
}

AM_MEDIA_TYPE TDemuxOutputPin::PinType() const {
  std::lock_guard lock(mutex_);
  return type_;
}

void TDemuxOutputPin::SetPinType(const AM_MEDIA_TYPE& mt) {
  std::lock_guard lock(mutex_);
  type_ = mt;
}

std::shared_ptr<IUnknown> TDemuxOutputPin::QueryPinInterface(const TGUID& iid) {
  if (iid == IID_IMPEG2PIDMap && !demux_.ProgramStreamMode()) return std::make_shared<TPidMap>(Self(), *this);
  return nullptr;
}

HRESULT TDemuxOutputPin::MapPID(std::span<const uint32_t> pids, MEDIA_SAMPLE_CONTENT content) {
  if (pids.empty()) return E_INVALIDARG;
  for (uint32_t pid : pids)
    if (pid > 0x1FFF) return E_INVALIDARG;
  if (content < MEDIA_TRANSPORT_PACKET || content > MEDIA_TRANSPORT_PAYLOAD) return E_INVALIDARG;
  {
    std::lock_guard lock(mutex_);
    const bool video = IsVideo();
    for (uint32_t pid : pids) {
      TAssembly fresh;
      fresh.Content = content;
      // Another video stream starts where a picture can be decoded on its own, so the
      // decoder never builds pictures on what the previous stream left behind. The PID just
      // unmapped, mapped again, goes on as it was only when none of its packets passed in
      // between: a stream that went on meanwhile (the wait of a re-tune) lost the pictures
      // its next ones are predicted from.
      const auto released = std::find_if(released_.begin(), released_.end(),
                                          [pid](const TReleased& r) { return r.Pid == pid; });
      const bool resumed = released != released_.end() &&
                           demux_.PacketsPassed(static_cast<uint16_t>(pid)) == released->PacketsPassed;
      fresh.AwaitEntry = video && content == MEDIA_ELEMENTARY_STREAM && !resumed;
      pids_[static_cast<uint16_t>(pid)] = std::move(fresh);
    }
  }
  demux_.RebuildPidIndex();
  return S_OK;
}

HRESULT TDemuxOutputPin::UnmapPID(std::span<const uint32_t> pids) {
  if (pids.empty()) return E_INVALIDARG;
  {
    std::lock_guard lock(mutex_);
    released_.clear();
    for (uint32_t pid : pids) {
      pids_.erase(static_cast<uint16_t>(pid));
      released_.push_back({static_cast<uint16_t>(pid), demux_.PacketsPassed(static_cast<uint16_t>(pid))});
    }
  }
  demux_.RebuildPidIndex();
  return S_OK;
}

HRESULT TDemuxOutputPin::EnumPIDMap(std::vector<PID_MAP>& map) {
  std::lock_guard lock(mutex_);
  map.clear();
  for (const auto& [pid, a] : pids_) map.push_back({pid, a.Content});
  return S_OK;
}

void TDemuxOutputPin::ResetAssembly() {
  std::lock_guard lock(mutex_);
  for (auto& [pid, a] : pids_) {
    a.Buffer.clear();
    a.Active = false;
    a.LastCc = -1;
    // The stream went on while the graph stood: its next pictures lean on ones not seen.
    a.AwaitEntry = a.AwaitEntry || (IsVideo() && a.Content == MEDIA_ELEMENTARY_STREAM);
  }
}

bool TDemuxOutputPin::IsVideo() const { return type_.subtype == MEDIASUBTYPE_MPEG2_VIDEO; }

void TDemuxOutputPin::AttachAppSrc(GstElement* appsrc) {
  std::lock_guard lock(mutex_);
  if (appsrc) {
    appsrcs_.push_back(GST_ELEMENT(gst_object_ref(appsrc)));
    return;
  }
  for (GstElement* attached : appsrcs_) gst_object_unref(attached);
  appsrcs_.clear();
}

GstCaps* TDemuxOutputPin::MakeCaps() const {
  const AM_MEDIA_TYPE mt = PinType();
  if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO)
    return gst_caps_from_string("video/mpeg, mpegversion=(int)2, systemstream=(boolean)false");
  if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload)
    return gst_caps_from_string("audio/mpeg, mpegversion=(int)1");
  if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3 || mt.subtype == MEDIASUBTYPE_DOLBY_AC3_SPDIF)
    return gst_caps_from_string("audio/x-ac3");
  return nullptr;
}

void TDemuxOutputPin::OnPacket(uint16_t pid, const uint8_t* packet) {
  std::vector<TOutput> out;
  {
    std::lock_guard lock(mutex_);
    Assemble(pid, packet, out);
  }
  for (TOutput& o : out) Emit(o);
}

void TDemuxOutputPin::Assemble(uint16_t pid, const uint8_t* packet, std::vector<TOutput>& out) {
  const auto it = pids_.find(pid);
  if (it == pids_.end()) return;
  TAssembly& a = it->second;
  if (a.Content == MEDIA_TRANSPORT_PACKET) {
    out.push_back(MakeOutput({packet, kPacketSize}));
    return;
  }
  const bool unitStart = (packet[1] & 0x40) != 0;
  const uint8_t afc = (packet[3] >> 4) & 0x03;
  const int8_t cc = static_cast<int8_t>(packet[3] & 0x0F);
  if (!(afc & 0x01)) return;  // no payload
  size_t offset = 4;
  if (afc & 0x02) offset += 1 + size_t{packet[4]};
  if (offset >= kPacketSize) return;
  // A lost packet breaks the unit being assembled.
  if (a.LastCc >= 0 && cc != ((a.LastCc + 1) & 0x0F) && cc != a.LastCc && !unitStart) {
    a.Active = false;
    a.Buffer.clear();
  }
  a.LastCc = cc;
  std::span<const uint8_t> payload(packet + offset, kPacketSize - offset);
  switch (a.Content) {
    case MEDIA_TRANSPORT_PAYLOAD:
      out.push_back(MakeOutput(payload));
      return;
    case MEDIA_MPEG2_PSI:
      FeedSection(a, payload, unitStart, out);
      return;
    default:
      break;
  }
  // Elementary stream. While the graph does not run (paused, or starting: its pipeline is
  // built and started after the tuner streams) the stream goes on without it: what arrives
  // is not handed on, as it would reach the pipeline on a running time that stands still,
  // ahead of what comes once it runs. The unit it cuts goes with it, and a video stream goes
  // on from a picture that stands alone, as after a channel change.
  if (demux_.State() != State_Running) {
    a.Active = false;
    a.Buffer.clear();
    a.AwaitEntry = a.AwaitEntry || IsVideo();
    return;
  }
  // Whole PES packets, delivered at the next unit start or when complete.
  if (unitStart) {
    if (a.Active) FinishPes(a, out);
    a.Buffer.clear();
    a.Active = true;
    a.Expected = 0;
  }
  if (!a.Active) return;
  if (a.Buffer.size() + payload.size() > kMaxPesSize) {
    a.Active = false;
    a.Buffer.clear();
    return;
  }
  a.Buffer.insert(a.Buffer.end(), payload.begin(), payload.end());
  if (a.Expected == 0 && a.Buffer.size() >= 6) {
    if (a.Buffer[0] != 0 || a.Buffer[1] != 0 || a.Buffer[2] != 1) {
      a.Active = false;
      a.Buffer.clear();
      return;
    }
    const size_t length = size_t{a.Buffer[4]} << 8 | a.Buffer[5];
    a.Expected = length ? 6 + length : 0;
  }
  if (a.Expected && a.Buffer.size() >= a.Expected) {
    a.Buffer.resize(a.Expected);
    FinishPes(a, out);
    a.Active = false;
    a.Buffer.clear();
  }
}

// Called with mutex_ held; the output is emitted after the lock is released.
void TDemuxOutputPin::FinishPes(TAssembly& a, std::vector<TOutput>& out) {
  const std::vector<uint8_t>& pes = a.Buffer;
  if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
  const uint8_t streamId = pes[3];
  size_t start = 6;
  uint64_t pts = TPtsTimeline::kNone, dts = TPtsTimeline::kNone;
  const bool hasHeader = streamId != 0xBC && streamId != 0xBE && streamId != 0xBF && streamId != 0xF0 &&
                         streamId != 0xF1 && streamId != 0xFF && streamId != 0xF2 && streamId != 0xF8;
  if (hasHeader) {
    if ((pes[6] & 0xC0) != 0x80) return;
    const uint8_t flags = pes[7];
    const size_t headerLength = pes[8];
    start = 9 + headerLength;
    if (start > pes.size()) return;
    if ((flags & 0x80) && headerLength >= 5) pts = ReadTimestamp(&pes[9]);
    if ((flags & 0xC0) == 0xC0 && headerLength >= 10) dts = ReadTimestamp(&pes[14]);
  }
  const std::span<const uint8_t> es(pes.data() + start, pes.size() - start);
  if (es.empty()) return;
  if (a.AwaitEntry) {
    if (StartsWithDependentPicture(es)) return;
    a.AwaitEntry = false;
  }
  auto now = [this] { return demux_.RunningTime(); };
  const uint64_t ptsNs = pts == TPtsTimeline::kNone ? TPtsTimeline::kNone : demux_.Timeline().Map(a.Clock, pts, now);
  uint64_t dtsNs = TPtsTimeline::kNone;
  if (dts != TPtsTimeline::kNone && pts != TPtsTimeline::kNone) {
    // DTS lies before PTS by the reorder delay; keep that distance.
    const int64_t diff = static_cast<int64_t>((pts - dts) & ((uint64_t{1} << 33) - 1));
    const int64_t diffNs = diff * 100000 / 9;
    if (diff < 90000 && static_cast<int64_t>(ptsNs) >= diffNs) dtsNs = ptsNs - static_cast<uint64_t>(diffNs);
  }
  out.push_back(MakeOutput(es, ptsNs, dtsNs));
}

void TDemuxOutputPin::FeedSection(TAssembly& a, std::span<const uint8_t> payload, bool unitStart,
                                  std::vector<TOutput>& out) {
  auto drain = [&] {
    // Hands on every whole section at the front of the buffer.
    while (a.Buffer.size() >= 3) {
      if (a.Buffer[0] == 0xFF) {  // stuffing
        a.Buffer.clear();
        a.Active = false;
        return;
      }
      const size_t length = 3 + (static_cast<size_t>(a.Buffer[1] & 0x0F) << 8 | a.Buffer[2]);
      if (length > kMaxSectionSize) {
        a.Buffer.clear();
        a.Active = false;
        return;
      }
      if (a.Buffer.size() < length) return;
      out.push_back(MakeOutput({a.Buffer.data(), length}));
      a.Buffer.erase(a.Buffer.begin(), a.Buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }
  };
  if (unitStart) {
    if (payload.empty()) return;
    const size_t pointer = payload[0];
    if (1 + pointer > payload.size()) {
      a.Active = false;
      a.Buffer.clear();
      return;
    }
    if (a.Active) {
      a.Buffer.insert(a.Buffer.end(), payload.begin() + 1, payload.begin() + 1 + static_cast<std::ptrdiff_t>(pointer));
      drain();
    }
    a.Buffer.assign(payload.begin() + 1 + static_cast<std::ptrdiff_t>(pointer), payload.end());
    a.Active = true;
    drain();
  } else if (a.Active) {
    a.Buffer.insert(a.Buffer.end(), payload.begin(), payload.end());
    drain();
  }
}

TDemuxOutputPin::TOutput TDemuxOutputPin::MakeOutput(std::span<const uint8_t> bytes, uint64_t pts,
                                                     uint64_t dts) const {
  TOutput output;
  if (appsrcs_.empty()) {
    output.Bytes.assign(bytes.begin(), bytes.end());
    return output;
  }
  GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
  GST_BUFFER_PTS(buffer) = pts == TPtsTimeline::kNone ? GST_CLOCK_TIME_NONE : pts;
  GST_BUFFER_DTS(buffer) = dts == TPtsTimeline::kNone ? GST_CLOCK_TIME_NONE : dts;
  output.Buffer.reset(buffer);
  for (GstElement* appsrc : appsrcs_) output.AppSrcs.emplace_back(GST_ELEMENT(gst_object_ref(appsrc)));
  return output;
}

void TDemuxOutputPin::Emit(TOutput& output) {
  if (output.AppSrcs.empty()) {
    Deliver(output.Bytes);
    return;
  }
  // A held branch is not woken for what it would only throw away.
  for (const auto& appsrc : output.AppSrcs) {
    if (IsBranchHeld(appsrc.get())) continue;
    gst_app_src_push_buffer(GST_APP_SRC(appsrc.get()), gst_buffer_ref(output.Buffer.get()));
  }
}

bool TDemuxOutputPin::PushesOnOwnThread() const { return !demux_.ProgramStreamMode(); }

bool FedFromOwnThread(const TBasePin& input) {
  const std::shared_ptr<IPin> peer = input.Peer();
  const auto* pin = dynamic_cast<const TDemuxOutputPin*>(peer.get());
  return pin && pin->PushesOnOwnThread();
}

}  // namespace platform::media
