/*
 * Implements a pass-through transport-stream filter: bytes arriving on the input pin go to a
 * transport stream parser, then out through the output pin. The output pin is optional downstream.
 * When the output connects to an MPEG-2 demultiplexer, the filter asks it for video and audio
 * output pins it lacks. Callers reach the parser through ITAParserFilter, served by a separate
 * wrapper object that holds the filter alive and forwards each call. The filter is registered with
 * the filter registry when the program starts, through a static registrar.
 */
#include "TAParserFilter.h"

#include "Messaging.h"
#include "media/BasePin.h"
#include "media/FilterRegistry.h"

namespace platform::media {

namespace {

// Standard-definition 720x576 MPEG-2 video, the type given to a demultiplexer output pin created
// for video.
AM_MEDIA_TYPE VideoPinType() {
  return MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, MakeMpeg2VideoInfo(720, 576));
}
AM_MEDIA_TYPE AudioPinType() {
  // MPEG1WAVEFORMAT: layer 2, 48 kHz stereo.
  return MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx,
                       MakeWaveFormatEx(0x0050, 2, 48000, 24000, 1, 0, 22));
}

class TParserInputPin : public TBasePin {
 public:
  // Accepts a transport stream under either of two subtypes.
  explicit TParserInputPin(TTAParserFilter& filter)
      : TBasePin(filter, PINDIR_INPUT, "Input",
                 {MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT),
                  MakeMediaType(MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)}),
        filter_(filter) {}

 protected:
  HRESULT OnReceive(std::span<const uint8_t> data) override { return filter_.OnInput(data); }

 private:
  TTAParserFilter& filter_;
};

class TParserOutputPin : public TBasePin {
 public:
  explicit TParserOutputPin(TTAParserFilter& filter)
      : TBasePin(filter, PINDIR_OUTPUT, "Output", {MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)}) {}

 protected:
  // The result of ProvideDemuxPins is dropped, so connecting to a peer that is not a demultiplexer
  // still succeeds.
  HRESULT CompleteConnect(const std::shared_ptr<IPin>& peer) override {
    TTAParserFilter::ProvideDemuxPins(peer);
    return S_OK;
  }
};

// ITAParserFilter as handed out by QueryInterface; keeps the filter alive while held.
class TParserInterface : public IUnknown, public ITAParserFilter {
 public:
  // parser_ refers into the filter, and holding filter_ keeps it valid as long as this wrapper
  // lives.
  explicit TParserInterface(std::shared_ptr<TTAParserFilter> filter)
      : filter_(std::move(filter)), parser_(filter_->Parser()) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return filter_->QueryInterface(iid); }

  // Wraps the caller's hook: it runs the hook if one was given, then signals the
  // kParsePatEventName event if it can be opened.
  bool GetServiceTable(TTablesCompleteHook hook, const uint8_t*& table) override {
    return parser_.GetServiceTable(
        [hook = std::move(hook)] {
          if (hook) hook();
          if (auto event = TNamedEvent::Open(kParsePatEventName)) event->Set();
        },
        table);
  }
  bool SetEPGCallback(TEPGEventCallback callback) override { return parser_.SetEPGCallback(std::move(callback)); }
  bool StartEPG() override { return parser_.StartEPG(); }
  bool StopEPG() override { return parser_.StopEPG(); }
  bool SetTableParsing(int32_t on) override { return parser_.SetTableParsing(on); }
  bool SetScanMode(int32_t on) override { return parser_.SetScanMode(on); }
  bool StartDump(std::string_view path, int32_t& result) override { return parser_.StartDump(path, result); }
  bool PauseDump(int32_t pause) override { return parser_.PauseDump(pause); }
  bool StopDump() override { return parser_.StopDump(); }
  bool SetTeletextService(int32_t frequencyMHz, int32_t pid) override {
    return parser_.SetTeletextService(frequencyMHz, pid);
  }
  bool StartTeletextOutput() override { return parser_.StartTeletextOutput(); }
  bool StopTeletextOutput() override { return parser_.StopTeletextOutput(); }
  bool SetNowNextCallback(TEPGEventCallback callback) override { return parser_.SetNowNextCallback(std::move(callback)); }
  bool StartNowNext() override { return parser_.StartNowNext(); }
  bool StopNowNext() override { return parser_.StopNowNext(); }
  bool SetSubtitleCallback(TSubtitleCallback callback, int32_t frequencyMHz, int32_t pid) override {
    return parser_.SetSubtitleCallback(std::move(callback), frequencyMHz, pid);
  }
  bool StartSubtitles() override { return parser_.StartSubtitles(); }
  bool StopSubtitles() override { return parser_.StopSubtitles(); }

 private:
  std::shared_ptr<TTAParserFilter> filter_;
  TTransportStreamParser& parser_;
};

// Runs RegisterParserFilter during static initialisation, so the filter is registered before any
// code asks for it.
const TFilterRegistrar registrar(&RegisterParserFilter);

}  // namespace

TTAParserFilter::TTAParserFilter() : TBaseFilter(CLSID_TAParserFilter) {
  AddPin(std::make_unique<TParserInputPin>(*this));
  AddPin(std::make_unique<TParserOutputPin>(*this));
}

// Stops the parser before the filter's members are destroyed.
TTAParserFilter::~TTAParserFilter() { parser_.Stop(); }

// Builds a new wrapper per query from shared_from_this, so the filter must already be owned by a
// shared_ptr. Any other IID yields nullptr.
std::shared_ptr<IUnknown> TTAParserFilter::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_ITAParserFilter)
    return std::make_shared<TParserInterface>(std::static_pointer_cast<TTAParserFilter>(shared_from_this()));
  return nullptr;
}

HRESULT TTAParserFilter::OnStateChange(FILTER_STATE, FILTER_STATE to) {
  // Only a change to stopped stops the parser; pause and run leave it as it is.
  if (to == State_Stopped) parser_.Stop();
  return S_OK;
}

// The parser sees each buffer before it is delivered downstream. Pins()[1] is the output pin
// because the constructor adds it second.
HRESULT TTAParserFilter::OnInput(std::span<const uint8_t> bytes) {
  parser_.Receive(bytes);
  auto* out = dynamic_cast<TBasePin*>(Pins()[1].get());
  const HRESULT hr = out->Deliver(bytes);
  // An unconnected output is not an error, so parsing goes on with nothing downstream.
  return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
}

// Returns E_POINTER when the pin is null or its info cannot be read, and S_FALSE when its filter
// is not an MPEG-2 demultiplexer. Otherwise it scans the media types of all the demultiplexer's
// pins and asks for a video or audio pin only if none has that subtype. The created pins and
// CreateOutputPin's results are not kept.
HRESULT TTAParserFilter::ProvideDemuxPins(const std::shared_ptr<IPin>& demuxInput) {
  PIN_INFO info;
  if (!demuxInput || FAILED(demuxInput->QueryPinInfo(info))) return E_POINTER;
  auto demux = media::QueryInterface<IMpeg2Demultiplexer>(info.pFilter);
  if (!demux) return S_FALSE;
  bool hasVideo = false, hasAudio = false;
  std::vector<std::shared_ptr<IPin>> pins;
  info.pFilter->EnumPins(pins);
  for (const auto& pin : pins) {
    std::vector<AM_MEDIA_TYPE> types;
    pin->EnumMediaTypes(types);
    for (const auto& mt : types) {
      hasVideo = hasVideo || mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO;
      hasAudio = hasAudio || mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO;
    }
  }
  std::shared_ptr<IPin> created;
  if (!hasVideo) demux->CreateOutputPin(VideoPinType(), "Video", created);
  if (!hasAudio) demux->CreateOutputPin(AudioPinType(), "Audio", created);
  return S_OK;
}

void RegisterParserFilter(TFilterRegistry& registry) {
  registry.RegisterClass(CLSID_TAParserFilter,
                         [] { return std::static_pointer_cast<IBaseFilter>(std::make_shared<TTAParserFilter>()); });
  // Listed under the legacy filter category by the name "TA Parser", with MERIT_DO_NOT_USE as its
  // merit.
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "TA Parser", "", CLSID_TAParserFilter, MERIT_DO_NOT_USE, {}});
}

}  // namespace platform::media
