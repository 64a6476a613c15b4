// The DVB-S engine's live graph: the graph build behind the tuner (parser filter,
// demultiplexer with the AC-3 pin, transport-information filter, the decoder family's
// decoders, the video tee and window, the audio chain with the stream switch and the
// renderer whose clock is the graph's), live view start, stop and restart, the audio
// switch and the AC-3 switch.
#include <QCoreApplication>
#include <algorithm>
#include <cctype>

#include "DVBSInfo.h"
#include "DirectShowUtils.h"
#include "TAParserFilter.h"
#include "VideoColorControl.h"
#include "VideoWindow.h"
#include "StartTrace.h"
#include "WarningInfo.h"
#include "media/FilterRegistry.h"
#include "media/MpegVideoDecoder.h"

using namespace platform::media;

// The parser filter registers itself when its unit is linked in; this reference links it
// into every program that runs the live graph.
void (*ParserFilterRegistration)(TFilterRegistry&) = &RegisterParserFilter;

namespace {

// Every tee is looked up by this fragment of its friendly name. FindRegisteredFilter matches it as
// a case-insensitive substring and takes no class id, so the first registered filter whose name
// contains it is used.
constexpr const char* kTeeFilterName = "Infinite Pin Tee Filter";
// Shown when the video decoder will not connect, or reports a stream it cannot take. Every use
// skips it during a scheduled recording.
constexpr int32_t kWarningVideoDecoder = 1008;
constexpr int32_t kWarningDeviceNotReady = 1000;

// True when part occurs anywhere in text, ignoring case. For example, "infinite pin tee" is found
// in "Infinite Pin Tee Filter". The casts to unsigned char keep toupper defined for bytes above
// 127. An empty part matches any non-empty text.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         }) != text.end();
}

// The first registered DirectShow filter whose friendly name contains the fragment and,
// when a class id is given, whose class id is that one; its moniker.
std::shared_ptr<IMoniker> FindRegisteredFilter(std::string_view fragment, const TGUID* clsid) {
  // Any failure to make the enumerator or list the category gives nullptr, which callers treat as
  // "no such filter".
  std::shared_ptr<ICreateDevEnum> enumerator;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator))) return nullptr;
  std::vector<std::shared_ptr<IMoniker>> monikers;
  // Any result other than S_OK counts as no filters, including success codes such as S_FALSE.
  if (enumerator->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers, 0) != S_OK) return nullptr;
  for (const auto& moniker : monikers) {
    std::shared_ptr<IPropertyBag> bag;
    std::string friendly;
    // Monikers without a property bag or a friendly name are skipped, not treated as errors.
    if (FAILED(moniker->BindToStorage(bag)) || !bag || FAILED(bag->Read("FriendlyName", friendly))) continue;
    if (!ContainsIgnoringCase(friendly, fragment)) continue;
    if (clsid) {
      std::string text;
      // A missing or unparsable CLSID entry gives nullopt, so that filter is skipped when a class
      // id is required.
      const auto registered = SUCCEEDED(bag->Read("CLSID", text)) ? TGUID::Parse(text) : std::nullopt;
      if (!registered || *registered != *clsid) continue;
    }
    return moniker;
  }
  return nullptr;
}

// A null moniker, a failed bind, or an object without IBaseFilter all give nullptr.
// Bind(FindRegisteredFilter(...)) can therefore be chained without checks.
std::shared_ptr<IBaseFilter> Bind(const std::shared_ptr<IMoniker>& moniker) {
  if (!moniker) return nullptr;
  std::shared_ptr<IUnknown> object;
  if (FAILED(moniker->BindToObject(IID_IBaseFilter, object))) return nullptr;
  return QueryInterface<IBaseFilter>(object);
}

// A pin counts as connected only when the query succeeds and also returns a peer.
bool IsConnected(const std::shared_ptr<IPin>& pin) {
  std::shared_ptr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(peer)) && peer;
}

// If the direction query fails, the default PINDIR_INPUT stays, so the pin is treated as not an
// output.
bool IsOutput(const std::shared_ptr<IPin>& pin) {
  PIN_DIRECTION direction = PINDIR_INPUT;
  return SUCCEEDED(pin->QueryDirection(direction)) && direction == PINDIR_OUTPUT;
}

// The demultiplexer's AC-3 output: 6 channels at 48000 Hz in a 40-byte WAVEFORMATEX
// (format tag 0x0092, 16 bits, cbSize 22), Dolby AC-3 or, for S/PDIF, the WAVE_FORMAT
// subtype.
AM_MEDIA_TYPE AC3PinType(bool overSpdif) {
  // overSpdif comes from the main AC3OverSPDIF flag in RenderDemux. It changes only the subtype;
  // the wave format is the same for both.
  AM_MEDIA_TYPE type = MakeMediaType(MEDIATYPE_Audio, overSpdif ? MEDIASUBTYPE_DOLBY_AC3_SPDIF : MEDIASUBTYPE_DOLBY_AC3,
                                     FORMAT_WaveFormatEx, MakeWaveFormatEx(0x0092, 6, 48000, 0, 0, 16, 22));
  type.bFixedSizeSamples = true;
  type.bTemporalCompression = false;
  type.lSampleSize = 0;
  return type;
}

// False when there is no TheMainInfo, so every option read through it defaults to off. For
// example, MainFlag(&TMainInfo::AC3Mode) gives false before the main info exists.
bool MainFlag(bool TMainInfo::*flag) { return TheMainInfo && (*TheMainInfo).*flag; }

}  // namespace

// --- Graph build. -----------------------------------------------------------------------

bool TDVBSInfo::BuildGraph() {
  // A graph is never rebuilt under a running recording. Each failure below goes through fail,
  // which empties the graph and drops every remembered pin and interface, so a half-built chain is
  // never reused.
  if (Recording) return false;
  const auto fail = [this] {
    ClearGraph();
    ForgetLiveGraph();
    return false;
  };
  if (!GraphActive()) ActivateGraph();
  if (!Graph) return false;
  // Both interfaces come from the same Graph object. ConnectFilters needs GraphBuilder, and live
  // start and stop need MediaControl.
  GraphBuilder = Graph;
  MediaControl = Graph;
  // The capture builder is made once and kept. Without it, RenderDemux finds no tee or decoder
  // pins, and those links fall back to plain Render.
  if (!CaptureBuilder && SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, CaptureBuilder)))
    CaptureBuilder->SetFiltergraph(Graph);
  if (!OpenNetworkProvider(kTuningSpaceName)) return fail();
  Tuner = QueryInterface<ITuner>(NetworkProvider);
  std::shared_ptr<ITuneRequest> request;
  if (!Tuner || !CreateTuneRequest(request) || FAILED(Tuner->put_TuneRequest(request))) return fail();
  // Each device is added downstream of the previous one: tuner after the network provider,
  // receiver after the tuner. The order here fixes the chain.
  if (!AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, TunerFilter, TunerFilterName, true, NetworkProvider) || !TunerFilter)
    return fail();
  if (!AddDevice(KSCATEGORY_BDA_RECEIVER_COMPONENT, ReceiverFilter, ReceiverFilterName, true, TunerFilter) ||
      !ReceiverFilter)
    return fail();
  // An existing demultiplexer is reused, so its remembered pins are found again rather than
  // duplicated.
  if (!Demultiplexer) {
    if (FAILED(CreateFilter(Demultiplexer, CLSID_MPEG2Demultiplexer))) {
      ShowEngineMessage("Cannot add MPEG2 Demux interface...");
      return fail();
    }
    if (FAILED(Graph->AddFilter(Demultiplexer, "Demux"))) {
      ShowEngineMessage("Cannot add MPEG2 Demux filter...");
      return fail();
    }
  }
  if (!RenderDemux(AC3Enabled)) {
    ShowEngineMessage("Cannot render MPEG2 Demux filter...");
    return fail();
  }
  // Device control and the tuner property sets are read only after the whole chain is rendered.
  // GraphBuildCount counts successful builds only.
  if (!GetDeviceControl() || !GetTunerPropertySets()) return fail();
  ++GraphBuildCount;
  return true;
}

// After a failed build the graph is empty: no pin or interface of it stays remembered.
void TDVBSInfo::ForgetLiveGraph() {
  DemuxVideoPin = DemuxAudioPin = DemuxAC3Pin = nullptr;
  VideoPidMap = AudioPidMap = Ac3PidMap = nullptr;
  VideoTee = AudioTee = nullptr;
  VideoTeeLivePin = VideoTeeRecordPin = AudioTeeLivePin = AudioTeeRecordPin = nullptr;
  VideoDecoder = AudioDecoder = nullptr;
  ITAParserFilter = nullptr;
  InputProperties = OutputProperties = nullptr;
  TunerInputPin = TunerOutputPin = nullptr;
  DeviceControl = nullptr;
  Tuner = nullptr;
}

// The live audio has no tee, so only the video tee is made. The parser is spliced between receiver
// and demultiplexer only when a receiver exists, and the results of those two connections are not
// checked.
bool TDVBSInfo::RenderDemux(bool ac3) {
  AddTees(true);  // the live audio path has no tee
  if (ReceiverFilter) {
    std::shared_ptr<IBaseFilter> parser;
    if (FAILED(CreateFilter(parser, CLSID_TAParserFilter))) {
      ShowWarningText("Cannot create TA filter...");
      return false;
    }
    if (FAILED(Graph->AddFilter(parser, "TA Parser"))) {
      ShowWarningText("Cannot add TA filter...");
      return false;
    }
    ParserFilter = parser;
    ITAParserFilter = QueryInterface<::ITAParserFilter>(ParserFilter, IID_ITAParserFilter);
    ConnectFilters(ReceiverFilter, ParserFilter);
    ConnectFilters(ParserFilter, Demultiplexer);
  }
  // Pins found in an earlier build are kept; only missing ones are searched for by subtype.
  if (!DemuxVideoPin) FindDemuxPin(Demultiplexer, MEDIASUBTYPE_MPEG2_VIDEO, DemuxVideoPin);
  if (!DemuxAudioPin) FindDemuxPin(Demultiplexer, MEDIASUBTYPE_MPEG2_AUDIO, DemuxAudioPin);
  if (!DemuxVideoPin || !DemuxAudioPin) return false;
  if (!AddDevice(KSCATEGORY_BDA_TRANSPORT_INFORMATION, TransportInfoFilter, TransportInfoName, true, Demultiplexer) ||
      !TransportInfoFilter)
    return false;
  // Decoders and the video window are made before any pin is rendered, so RenderVideoPin and
  // RenderAudioPin can link to them.
  AddVideoDecoder();
  AddAudioDecoder();
  CreateVideoWindow();

  std::shared_ptr<IPin> teeInput, teeOutput;
  if (VideoTee && CaptureBuilder) {
    CaptureBuilder->FindPin(VideoTee, PINDIR_INPUT, nullptr, nullptr, false, 0, teeInput);
    CaptureBuilder->FindPin(VideoTee, PINDIR_OUTPUT, nullptr, nullptr, false, 0, teeOutput);
  }
  if (ac3) {
    // The AC-3 pin is forgotten and made anew on each AC-3 build. If the demultiplexer lacks the
    // interface or refuses the pin, the pin stays null and no audio is rendered in AC-3 mode.
    DemuxAC3Pin = nullptr;
    if (auto demux = QueryInterface<IMpeg2Demultiplexer>(Demultiplexer)) {
      std::shared_ptr<IPin> pin;
      if (SUCCEEDED(demux->CreateOutputPin(AC3PinType(MainFlag(&TMainInfo::AC3OverSPDIF)), "AC3", pin)))
        DemuxAC3Pin = pin;
    }
  }

  std::vector<std::shared_ptr<IPin>> pins;
  Demultiplexer->EnumPins(pins);
  const auto isStreamPin = [this](const std::shared_ptr<IPin>& pin) {
    return pin == DemuxVideoPin || pin == DemuxAudioPin || (DemuxAC3Pin && pin == DemuxAC3Pin);
  };
  for (const auto& pin : pins) {
    // Pins that are already connected are skipped, so a second pass over a reused demultiplexer
    // does not render them twice.
    if (!IsOutput(pin) || IsConnected(pin)) continue;
    if (pin == DemuxVideoPin) RenderVideoPin(pin, teeInput, teeOutput);
    else if ((!ac3 && pin == DemuxAudioPin) || (ac3 && DemuxAC3Pin && pin == DemuxAC3Pin)) RenderAudioPin(pin);
    // The audio pin of the other kind stays unconnected: two audio chains would play.
  }
  // Any other free output pins are left to the graph's own rendering. isStreamPin keeps the unused
  // audio pin out of this pass. For example, with ac3 the MPEG audio pin stays unconnected. The
  // function returns true even if these Render calls fail.
  for (const auto& pin : pins)
    if (IsOutput(pin) && !IsConnected(pin) && !isStreamPin(pin)) Graph->Render(pin);
  return true;
}

void TDVBSInfo::RenderVideoPin(const std::shared_ptr<IPin>& pin, const std::shared_ptr<IPin>& teeInput,
                               const std::shared_ptr<IPin>& teeOutput) {
  // In VMR mode the video goes through the tee and is then left to the graph to render, with no
  // explicit decoder. If the tee is missing or refuses the pin, the pin itself is rendered.
  if (VideoWindow && VideoWindow->Mode == TVideoMode::VMR) {
    if (teeInput && SUCCEEDED(Graph->Connect(pin, teeInput))) {
      if (teeOutput) Graph->Render(teeOutput);
    } else {
      Graph->Render(pin);
    }
    return;
  }
  // Without a tee the chain starts at the pin itself, as in the mixing-renderer mode.
  std::shared_ptr<IPin> current = pin;
  if (teeInput && SUCCEEDED(Graph->Connect(pin, teeInput)) && teeOutput) current = teeOutput;
  std::shared_ptr<IPin> decoderInput, decoderOutput;
  if (VideoDecoder && CaptureBuilder) {
    CaptureBuilder->FindPin(VideoDecoder, PINDIR_INPUT, nullptr, nullptr, false, 0, decoderInput);
    CaptureBuilder->FindPin(VideoDecoder, PINDIR_OUTPUT, nullptr, nullptr, false, 0, decoderOutput);
  }
  if (decoderInput && decoderOutput) {
    // When the decoder refuses the stream, rendering still goes on from the tee output or the pin,
    // so the graph may choose another path.
    if (SUCCEEDED(Graph->Connect(current, decoderInput))) current = decoderOutput;
    else if (!ScheduledRecording) ShowWarning(kWarningVideoDecoder);
  }
  Graph->Render(current);
}

void TDVBSInfo::InsertStreamOnOff() {
  // Only one stream switch per graph. It starts in the current AudioOn state. If it cannot be
  // made, StreamOnOffFilter stays null and audio renders without it.
  if (StreamOnOffFilter) return;
  std::shared_ptr<IBaseFilter> filter;
  if (FAILED(CreateFilter(filter, CLSID_StreamOnOffControl)) || FAILED(Graph->AddFilter(filter, "Stream OnOff Control")))
    return;
  StreamOnOffFilter = filter;
  SetStreamOnOff(StreamOnOffFilter, AudioOn);
}

void TDVBSInfo::RenderAudioPin(const std::shared_ptr<IPin>& pin) {
  InsertStreamOnOff();
  // If rendering through the decoder with the graph clock fails, plain Render is tried. A switch
  // left unconnected is then removed, so SetAudioOn does not act on a filter that carries no
  // audio.
  if (!RenderAudioWithClock(pin, AudioDecoder, StreamOnOffFilter, Graph, true)) Graph->Render(pin);
  if (StreamOnOffFilter && IsFilterUnconnected(StreamOnOffFilter)) {
    Graph->RemoveFilter(StreamOnOffFilter);
    StreamOnOffFilter = nullptr;
  }
}

// Links the first free output of upstream to the first free input of downstream that accepts it. A
// pin counts as free only when ConnectedTo returns exactly VFW_E_NOT_CONNECTED. A failed direction
// query stops the whole search with false.
bool TDVBSInfo::ConnectFilters(const std::shared_ptr<IBaseFilter>& upstream, const std::shared_ptr<IBaseFilter>& downstream) {
  if (!upstream || !downstream || !GraphBuilder) return false;
  std::vector<std::shared_ptr<IPin>> outputs, inputs;
  if (FAILED(upstream->EnumPins(outputs))) return false;
  for (const auto& out : outputs) {
    PIN_DIRECTION direction;
    std::shared_ptr<IPin> peer;
    if (FAILED(out->QueryDirection(direction))) return false;
    if (direction != PINDIR_OUTPUT || out->ConnectedTo(peer) != VFW_E_NOT_CONNECTED) continue;
    if (FAILED(downstream->EnumPins(inputs))) return false;
    for (const auto& in : inputs) {
      if (FAILED(in->QueryDirection(direction))) return false;
      if (direction != PINDIR_INPUT || in->ConnectedTo(peer) != VFW_E_NOT_CONNECTED) continue;
      if (SUCCEEDED(GraphBuilder->Connect(out, in))) return true;
    }
  }
  return false;
}

// --- Decoders and tees. -----------------------------------------------------------------

std::shared_ptr<IBaseFilter> TDVBSInfo::AddFamilyFilter(std::shared_ptr<IBaseFilter> previous, std::string_view name,
                                                        const TGUID& clsid, std::string_view graphName) {
  // The old instance is taken out of the graph before a new one is looked up. Callers move their
  // member in and store the result, so on failure the member ends up null rather than pointing at
  // a removed filter.
  if (previous && Graph) Graph->RemoveFilter(previous);
  previous = nullptr;
  auto filter = Bind(FindRegisteredFilter(name, &clsid));
  if (!filter || !Graph || FAILED(Graph->AddFilter(filter, graphName))) return nullptr;
  return filter;
}

void TDVBSInfo::AddVideoDecoder() {
  // Looked up by the decoder family's name fragment and exact class id. With none registered,
  // VideoDecoder stays null and the vendor settings below are skipped.
  VideoDecoder = AddFamilyFilter(std::move(VideoDecoder), VideoDecoderName, VideoDecoderClsid, "MPEGVideo");
  if (!VideoDecoder) return;
  // A service whose video these decoders cannot take (H.264, HEVC) would stay black without
  // a word: the decoder's warning says why. The decoder finds out on its streaming thread.
  // The warning is shown on the user-interface thread, and only while the decoder is still
  // this engine's (the engine and its graph are the decoder's only holders).
  if (const auto decoder = std::dynamic_pointer_cast<platform::media::TMpegVideoDecoder>(VideoDecoder)) {
    // The weak pointer does not keep a replaced decoder alive. The queued call runs later on the
    // application's thread, and current == VideoDecoder drops reports from a decoder this engine
    // no longer uses.
    decoder->OnForeignStream = [this, weak = std::weak_ptr<IBaseFilter>(VideoDecoder)] {
      QMetaObject::invokeMethod(
          qApp,
          [this, weak] {
            const auto current = weak.lock();
            if (current && current == VideoDecoder && !ScheduledRecording) ShowWarning(kWarningVideoDecoder);
          },
          Qt::QueuedConnection);
    };
  }
  if (auto videoSet = QueryInterface<IVendorInterface>(VideoDecoder, IID_IVideoSet)) videoSet->Invoke(8, {int32_t{2}});
  if (auto property = QueryInterface<IVendorInterface>(VideoDecoder, IID_IDecoderProperty)) {
    // 1 only when VMR9 is available and the user chose VMR; otherwise 0. It is passed by address.
    int32_t useRenderer = MainFlag(&TMainInfo::VMR9Available) && MainFlag(&TMainInfo::UseVMR) ? 1 : 0;
    property->Invoke(16, {int32_t{4098}, &useRenderer, int32_t{4}, int32_t{0}, int32_t{0}, int32_t{0}});
  }
  if (auto acceleration = QueryInterface<IVendorInterface>(VideoDecoder, IID_IDecoderAcceleration))
    acceleration->Invoke(2, {int32_t{MainFlag(&TMainInfo::UseHardwareAcceleration) ? 1 : 0}});
}

void TDVBSInfo::AddAudioDecoder() {
  AudioDecoder = AddFamilyFilter(std::move(AudioDecoder), AudioDecoderName, AudioDecoderClsid, "MPEGAudio");
}

void TDVBSInfo::AddTees(bool videoOnly) {
  // Both old tees are removed even when only the video tee is wanted, so videoOnly always leaves
  // AudioTee null.
  for (auto* tee : {&VideoTee, &AudioTee}) {
    if (*tee && Graph) Graph->RemoveFilter(*tee);
    *tee = nullptr;
  }
  const auto moniker = FindRegisteredFilter(kTeeFilterName, nullptr);
  // Each call binds a fresh instance from the one moniker, so the two tees are separate filters. A
  // tee is null when none is registered or the graph refuses it.
  const auto add = [&](std::string_view name) -> std::shared_ptr<IBaseFilter> {
    auto tee = Bind(moniker);
    if (!tee || !Graph || FAILED(Graph->AddFilter(tee, name))) return nullptr;
    return tee;
  };
  VideoTee = add("SmartTeeVideo");
  if (!videoOnly) AudioTee = add("SmartTeeAudio");
}

// Replaces only the audio tee, leaving the video tee and its links alone.
void TDVBSInfo::AddAudioTee() {
  if (AudioTee && Graph) Graph->RemoveFilter(AudioTee);
  AudioTee = Bind(FindRegisteredFilter(kTeeFilterName, nullptr));
  if (AudioTee && (!Graph || FAILED(Graph->AddFilter(AudioTee, "SmartTeeAudio")))) AudioTee = nullptr;
}

// Tears down everything behind the chosen audio pin, then rebuilds decoder, switch and, with
// withTee, the tee. StreamOnOffFilter is cleared first because InsertStreamOnOff does nothing
// while it is set. Any missing step returns false with the chain left partly built.
bool TDVBSInfo::RebuildAudioPath(bool ac3, bool withTee) {
  const std::shared_ptr<IPin> pin = ac3 ? DemuxAC3Pin : DemuxAudioPin;
  if (!pin || !Graph) return false;
  AudioTeeLivePin = AudioTeeRecordPin = nullptr;
  DisconnectPinAndDownstream(pin, Graph);
  StreamOnOffFilter = nullptr;
  AddAudioDecoder();
  InsertStreamOnOff();
  if (withTee) {
    AddAudioTee();
    if (!AudioTee) return false;
    std::shared_ptr<IPin> teeInput, teeOutput;
    FindInputPin(AudioTee, teeInput);
    if (!teeInput || FAILED(Graph->Connect(pin, teeInput))) return false;
    FindOutputPin(AudioTee, teeOutput);
    if (!teeOutput) return false;
    if (RenderAudioWithClock(teeOutput, AudioDecoder, StreamOnOffFilter, Graph, true)) return true;
    return SUCCEEDED(Graph->Render(teeOutput));
  }
  if (RenderAudioWithClock(pin, AudioDecoder, StreamOnOffFilter, Graph, true)) return true;
  return SUCCEEDED(Graph->Render(pin));
}

// --- Live view. -------------------------------------------------------------------------

bool TDVBSInfo::StartLive() {
  // The AC-3 choice is read from the main settings at every start, so SetAC3Audio must store it
  // there before restarting.
  AC3Enabled = MainFlag(&TMainInfo::AC3Mode);
  platform::MarkStartStage("graph build begins");
  if (!BuildGraph()) return false;
  platform::MarkStartStage("graph built");
  // Tuning follows even when Run fails. The result reports only whether the graph is playing.
  const bool playing = MediaControl && SUCCEEDED(MediaControl->Run());
  platform::MarkStartStage("graph running");
  if (ColorControl && ColorControl->SetFilter(VideoDecoder)) ColorControl->LoadSettings();
  UpdateVideoWindow();
  TuneCurrentChannel();
  platform::MarkStartStage("live start's tune done");
  return playing;
}

bool TDVBSInfo::RestartLive() {
  // If the record branch cannot be removed, live view is not resumed.
  if (!RemoveRecordBranch()) return false;
  return ResumeLive();
}

bool TDVBSInfo::ResumeLive() {
  const bool playing = MediaControl && SUCCEEDED(MediaControl->Run());
  UpdateVideoWindow();
  TuneCurrentChannel();
  return playing;
}

bool TDVBSInfo::StopLive() {
  // A recording is stopped first, so its branch is ended before the graph halts.
  if (Recording) StopRecording();
  return MediaControl && SUCCEEDED(MediaControl->Stop());
}

bool TDVBSInfo::Restart() {
  StopLive();
  Done();
  // A new graph keeps the recording settings: the user's, or those of a scheduled job whose
  // channel change rebuilt the graph (its time limit would otherwise be lost and the
  // recording run on until the disk is full).
  const TCaptureInfoRecord recording = CaptureInfoRecord;
  const uint8_t mpegType = MpegType;
  Init();
  CaptureInfoRecord = recording;
  MpegType = mpegType;
  // With this class's IsDeviceReady, which returns true, Restart always goes on to StartLive.
  if (IsDeviceReady()) return StartLive();
  if (!ScheduledRecording) ShowWarning(kWarningDeviceNotReady);
  return false;
}

void TDVBSInfo::SetAudioOn(bool on) {
  // AudioOn changes only when a switch exists and accepts the new state. ApplyLiveAudioHold runs
  // in every case.
  if (StreamOnOffFilter && SetStreamOnOff(StreamOnOffFilter, on)) AudioOn = on;
  ApplyLiveAudioHold();
}

void TDVBSInfo::SetAC3Audio(bool on) {
  if (AC3Enabled == on) return;
  // Nothing changes unless the graph stops. If Stop fails, AC3Enabled and the main setting keep
  // their old values.
  if (!MediaControl || FAILED(MediaControl->Stop())) return;
  AC3Enabled = on;
  // Restart calls StartLive, which reloads AC3Enabled from AC3Mode, so without this line the
  // choice would be lost. With no TheMainInfo, the rebuilt graph falls back to MPEG audio.
  if (TheMainInfo) TheMainInfo->AC3Mode = on;
  Restart();
}
