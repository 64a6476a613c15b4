/*
 * Drives a DVB-S tuner through a BDA filter graph: it builds or finds the satellite tuning space
 * and network provider, adds the tuner and receiver devices, and writes tuning values as
 * kernel-streaming properties on the tuner's pins. A channel change maps the entry's PIDs on the
 * demultiplexer pins after tuning, so the mapped and released PIDs held in members carry from one
 * tune to the next. Switch commands go out through one of three vendor property layouts chosen by
 * the tuner family in the main info. Init must run before any tune, since it resets the cached
 * tuning values in MHz and the switch blocks; Done stops the graph before the members are
 * released. Free helpers read a device's identifier from its registered device path.
 */
#include "DVBSInfo.h"
#include "TunerBackend.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "ChannelInfo.h"
#include "Mpeg2Decoder.h"
#include "VideoColorControl.h"
#include "VideoWindow.h"
#include "OEMInfo.h"
#include "StartTrace.h"
#include "media/FilterRegistry.h"
#include "media/MpegVideoDecoder.h"
#include "media/bda/Bda.h"

using namespace platform::media;

// The one engine instance; TheCaptureInfo points at the same object while it exists.
std::unique_ptr<TDVBSInfo> TheDVBSInfo;

void SetTheDVBSInfo(std::unique_ptr<TDVBSInfo> engine) {
  // Cleared first so that TheCaptureInfo never refers to the old engine while the move assignment
  // destroys it.
  TheCaptureInfo = nullptr;
  TheDVBSInfo = std::move(engine);
  TheCaptureInfo = TheDVBSInfo.get();
}

namespace {

// Sizes of the zero-filled instance buffers sent with standard BDA properties and with vendor
// properties.
constexpr size_t kStandardInstanceSize = 24;
constexpr size_t kVendorInstanceSize = 32;

// MHz to kHz: -1 stays -1; values beyond the 32-bit range are held at its ends.
int32_t ToKHz(int32_t mhz) {
  // The -1 passed through here is the "not set" value of the high oscillator and LNB switch, e.g.
  // TuneHighOscillator -1 stays -1; 12510 MHz becomes 12510000 kHz.
  if (mhz == -1) return -1;
  const int64_t khz = int64_t{mhz} * 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(khz, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// Integer division truncates, so 11299999 kHz reads back as 11299 MHz.
int32_t ToMHz(int32_t khz) { return khz == -1 ? -1 : khz / 1000; }

// Copies the value in the machine's own byte order, as the property Set calls send it.
std::array<uint8_t, 4> Int32Bytes(int32_t value) {
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Writes a 32-bit value at a byte offset of a DiSEqC block; offset + 4 must not pass the block
// size.
void PutInt32(std::array<uint8_t, kDiseqcBlockSize>& block, size_t offset, int32_t value) {
  std::memcpy(block.data() + offset, &value, 4);
}

// An empty part matches at the start of any non-empty text; in an empty text nothing matches.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

// Marks the wait as a start stage before blocking, so long tuning waits show in the start trace.
void RealSleep(uint32_t ms) {
  platform::MarkStartStage("design wait " + std::to_string(ms) + " ms");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The registered filter's friendly name and device path from its moniker.
bool ReadDevice(const std::shared_ptr<IMoniker>& moniker, std::string& friendly, std::string& path) {
  // Success depends only on the friendly name; the device path is optional and stays empty when
  // the bag has none.
  std::shared_ptr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(bag)) || !bag) return false;
  path.clear();
  bag->Read("DevicePath", path);
  return SUCCEEDED(bag->Read("FriendlyName", friendly));
}

// Null when the moniker does not bind or the object has no IBaseFilter.
std::shared_ptr<IBaseFilter> BindFilter(const std::shared_ptr<IMoniker>& moniker) {
  std::shared_ptr<IUnknown> object;
  if (FAILED(moniker->BindToObject(IID_IBaseFilter, object))) return nullptr;
  return QueryInterface<IBaseFilter>(object);
}

// Keeps the last pin of the direction in enumeration order, not the first; false when the filter
// has none or its pins cannot be enumerated.
bool LastPinOf(const std::shared_ptr<IBaseFilter>& filter, PIN_DIRECTION direction, std::shared_ptr<IPin>& pin) {
  pin = nullptr;
  std::vector<std::shared_ptr<IPin>> pins;
  if (!filter || FAILED(filter->EnumPins(pins))) return false;
  for (const auto& p : pins) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(d)) && d == direction) pin = p;
  }
  return pin != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and the engine's life cycle.

TDVBSInfo::TDVBSInfo(QObject* owner) : TCaptureInfo(owner), Sleep(RealSleep) {
  // The filters are registered before Init, whose graph work needs them.
  RegisterBdaFilters();
  NowNextTimer = TimerFactory();
  // Start followed at once by Stop leaves the timer stopped when construction ends; its tick
  // handler is bound only afterwards.
  NowNextTimer->Start(500);
  NowNextTimer->Stop();
  NowNextTimer->OnTimer = [this] { NowNextTimerTick(); };
  SubtitleTimer = TimerFactory();
  SubtitleTimer->Start(500);
  SubtitleTimer->Stop();
  SubtitleTimer->OnTimer = [this] { SubtitleTimerTick(); };
  Init();
}

TDVBSInfo::~TDVBSInfo() {
  // The timers go first, so their handlers, which capture this, are gone before Done tears the
  // graph down.
  NowNextTimer = nullptr;
  SubtitleTimer = nullptr;
  Done();
}

void TDVBSInfo::Init() {
  // The base Init comes first; the graph builder below is the base's Graph, and the members
  // released just before it must be empty when it is taken.
  TCaptureInfo::Init();
  LoadDefaults();
  ResetParserServices();
  ReleaseGraphMembers();
  GraphBuilder = Graph;
  // Start-up tuning values, in MHz where they are frequencies; -1 for the high oscillator and LNB
  // switch is passed on unchanged by ToKHz.
  CurrentVideoPid = 250;
  CurrentAudioPid = 251;
  CurrentAc3Pid = 0;
  TuneFrequency = 12510;
  TunePolarisation = 1;
  TuneLowOscillator = 11300;
  TuneHighOscillator = -1;
  TuneLnbSwitch = -1;
  TuneSymbolRate = 11850;
  SpectralInversion = 1;
  Modulation = 20;
  ResetDiseqcBlocks();
  // Created after LoadDefaults because it depends on the DecoderFamily set there.
  ColorControl = CreateVideoColorControl(DecoderFamily);
}

void TDVBSInfo::Done() {
  // Stopping comes before releasing, so no member is dropped while the graph still runs with it.
  StopGraph();  // clears and deactivates the graph
  ReleaseGraphMembers();
  ColorControl = nullptr;
  TCaptureInfo::Done();
}

void TDVBSInfo::ReleaseGraphMembers() {
  TuningSpace = nullptr;
  TuningSpaceContainer = nullptr;
  GraphBuilder = nullptr;
  DeviceEnumerator = nullptr;
  NetworkProvider = TunerFilter = ReceiverFilter = nullptr;
  ParserFilter = Demultiplexer = TransportInfoFilter = StreamOnOffFilter = nullptr;
  MediaControl = nullptr;
  CaptureBuilder = nullptr;
  DemuxVideoPin = DemuxAudioPin = DemuxAC3Pin = nullptr;
  VideoPidMap = AudioPidMap = Ac3PidMap = nullptr;
  InputProperties = OutputProperties = nullptr;
  TunerInputPin = TunerOutputPin = nullptr;
  VideoTee = AudioTee = Mux = FileWriter = nullptr;
  MpgMuxer = nullptr;
  FileSink = nullptr;
  VideoTeeLivePin = VideoTeeRecordPin = AudioTeeLivePin = AudioTeeRecordPin = nullptr;
  ITAParserFilter = nullptr;
  DeviceControl = nullptr;
  Tuner = nullptr;
}

void TDVBSInfo::LoadDefaults() {
  TCaptureInfo::LoadDefaults();
  const int32_t index = GetProductIndex();
  // An empty tuner, receiver or transport-info name makes AddDeviceByName fall back to taking the
  // first device that connects.
  if (TheOEMInfo && index >= 0 && index < kMaxProducts) {
    const auto& product = TheOEMInfo->Products[index];
    TunerFilterName = product.TunerName;
    ReceiverFilterName = product.ReceiverName;
    TransportInfoName = product.TransportInfoName;
  } else {
    TunerFilterName.clear();
    ReceiverFilterName.clear();
    TransportInfoName.clear();
  }
  // Every decoder and mux name and CLSID comes from the one family set of the configured decoder
  // vendor, so they always agree with each other.
  const TDecoderFamilySet family = DecoderFamilyOf(DecoderVendor);
  DecoderFamily = family.Family;
  VideoDecoderName = family.VideoDecoderName;
  VideoDecoderClsid = family.VideoDecoderClsid;
  AudioDecoderName = family.AudioDecoderName;
  AudioDecoderClsid = family.AudioDecoderClsid;
  MuxName = family.MuxName;
  MuxClsid = family.MuxClsid;
  DumpClsid = family.DumpClsid;
}

// Without main info the default family, whose vendor property set is used for DiSEqC and LNB
// power.
TTunerFamily TDVBSInfo::Family() const { return TheMainInfo ? TheMainInfo->TunerFamily : TTunerFamily::Default; }

// ---------------------------------------------------------------------------------------
// The live graph (graph build, decoders, audio path, live view): DVBSInfoLive.cpp.

// The recording branches: DVBSInfoRecord.cpp.

// The parser-filter services (service scan, now/next, subtitles, teletext output):
// DVBSInfoServices.cpp.

// ---------------------------------------------------------------------------------------
// BDA tuning: tuning space and provider.

bool TDVBSInfo::OpenNetworkProvider(std::string_view uniqueName) {
  // An already held tuning space is reused; otherwise the one with this unique name is looked up,
  // and only when that fails is a new one created and registered.
  if (!TuningSpace && !FindTuningSpace(uniqueName) && !CreateTuningSpace(uniqueName)) return false;
  std::string networkType;
  if (FAILED(TuningSpace->get_NetworkType(networkType))) return false;
  // The tuning space's network type is the CLSID string of its network provider; the provider is
  // created from it and put in the live graph.
  const auto clsid = TGUID::Parse(networkType);
  if (!clsid || FAILED(CoCreateInstance(*clsid, NetworkProvider))) return false;
  return Graph && SUCCEEDED(Graph->AddFilter(NetworkProvider, "Network Provider"));
}

bool TDVBSInfo::FindTuningSpace(std::string_view uniqueName) {
  // The container is created afresh on each call and kept in a member, where CreateTuningSpace
  // reuses it.
  if (FAILED(CoCreateInstance(CLSID_SystemTuningSpaces, TuningSpaceContainer))) return false;
  std::vector<std::shared_ptr<ITuningSpace>> spaces;
  if (FAILED(TuningSpaceContainer->EnumTuningSpaces(spaces))) return false;
  for (const auto& space : spaces) {
    std::string name;
    // The first space with exactly this unique name wins; a failed clone ends the search with
    // false instead of trying later spaces.
    if (FAILED(space->get_UniqueName(name)) || name != uniqueName) continue;
    std::shared_ptr<ITuningSpace> clone;
    if (FAILED(space->Clone(clone))) return false;
    // The clone is a private copy, so the oscillator values CreateTuneRequest writes go to it
    // rather than to the registered space.
    TuningSpace = QueryInterface<IDVBSTuningSpace>(clone);
    return TuningSpace != nullptr;
  }
  return false;
}

bool TDVBSInfo::CreateTuningSpace(std::string_view uniqueName) {
  std::shared_ptr<IDVBSTuningSpace> space;
  if (FAILED(CoCreateInstance(CLSID_DVBSTuningSpace, space))) return false;
  // Each put runs only if the ones before it succeeded; the low oscillator is 11300000 kHz, the
  // same 11300 MHz Init sets.
  const bool spaceOk =
      SUCCEEDED(space->put_FrequencyMapping("-1")) && SUCCEEDED(space->put_InputRange("-1")) &&
      SUCCEEDED(space->put_UniqueName(uniqueName)) && SUCCEEDED(space->put_SystemType(DVB_Satellite)) &&
      SUCCEEDED(space->put_NetworkType("{FA4B375A-45B4-4D45-8440-263957B11623}")) &&
      SUCCEEDED(space->put_FriendlyName("TAVELO DVBS")) && SUCCEEDED(space->put_NetworkID(4200)) &&
      SUCCEEDED(space->put_LowOscillator(11300000)) && SUCCEEDED(space->put_HighOscillator(-1)) &&
      SUCCEEDED(space->put_LNBSwitch(-1)) && SUCCEEDED(space->put_SpectralInversion(SpectralInversion));
  if (!spaceOk) return false;
  std::shared_ptr<IDVBSLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_DVBSLocator, locator))) return false;
  // The default locator takes the current frequency, converted to kHz, plus the symbol rate, FEC
  // rate and modulation members.
  const bool locatorOk =
      SUCCEEDED(locator->put_Azimuth(-1)) && SUCCEEDED(locator->put_Elevation(-1)) &&
      SUCCEEDED(locator->put_OrbitalPosition(-1)) && SUCCEEDED(locator->put_SignalPolarisation(-1)) &&
      SUCCEEDED(locator->put_WestPosition(false)) && SUCCEEDED(locator->put_CarrierFrequency(ToKHz(TuneFrequency))) &&
      SUCCEEDED(locator->put_InnerFEC(BDA_FEC_VITERBI)) && SUCCEEDED(locator->put_InnerFECRate(InnerFecRate)) &&
      SUCCEEDED(locator->put_Modulation(Modulation)) && SUCCEEDED(locator->put_OuterFEC(BDA_FEC_RS_204_188)) &&
      SUCCEEDED(locator->put_SymbolRate(TuneSymbolRate));
  if (!locatorOk || FAILED(space->put_DefaultLocator(locator))) return false;
  // FindTuningSpace may have failed before it created the container, so it is made here if it is
  // still missing.
  if (!TuningSpaceContainer && FAILED(CoCreateInstance(CLSID_SystemTuningSpaces, TuningSpaceContainer))) return false;
  int32_t index = 0;
  // The index the container reports for the new space is not used.
  if (FAILED(TuningSpaceContainer->Add(space, index))) return false;
  std::shared_ptr<ITuningSpace> clone;
  if (FAILED(space->Clone(clone))) return false;
  // The engine keeps a clone, as in FindTuningSpace, not the object registered with the system.
  TuningSpace = QueryInterface<IDVBSTuningSpace>(clone);
  return TuningSpace != nullptr;
}

bool TDVBSInfo::CreateTuneRequest(std::shared_ptr<ITuneRequest>& request) {
  request = nullptr;
  // Needs a tuning space from OpenNetworkProvider first; request stays null on any failure.
  if (!TuningSpace) return false;
  std::shared_ptr<ITuneRequest> made;
  if (FAILED(TuningSpace->CreateTuneRequest(made))) return false;
  const auto dvb = QueryInterface<IDVBTuneRequest>(made);
  if (!dvb) return false;
  // The LNB values are written to the tuning space, not the request, converted from the cached MHz
  // values, e.g. 11300 becomes 11300000 kHz.
  if (FAILED(TuningSpace->put_HighOscillator(ToKHz(TuneHighOscillator))) ||
      FAILED(TuningSpace->put_LowOscillator(ToKHz(TuneLowOscillator))) ||
      FAILED(TuningSpace->put_LNBSwitch(ToKHz(TuneLnbSwitch))) ||
      FAILED(TuningSpace->put_SpectralInversion(SpectralInversion)) || FAILED(dvb->put_ONID(Onid)) ||
      FAILED(dvb->put_TSID(Tsid)))
    return false;
  std::shared_ptr<IDVBSLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_DVBSLocator, locator))) return false;
  if (FAILED(locator->put_SignalPolarisation(TunePolarisation)) || FAILED(locator->put_WestPosition(WestPosition)) ||
      FAILED(locator->put_CarrierFrequency(ToKHz(TuneFrequency))) || FAILED(locator->put_InnerFECRate(InnerFecRate)) ||
      FAILED(locator->put_Modulation(Modulation)) || FAILED(locator->put_SymbolRate(TuneSymbolRate)) ||
      FAILED(dvb->put_Locator(locator)))
    return false;
  // The request is handed out only after every put succeeded.
  request = made;
  return true;
}

// ---------------------------------------------------------------------------------------
// BDA tuning: devices.

bool TDVBSInfo::AddDevice(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, std::string_view name,
                          bool downstream, const std::shared_ptr<IBaseFilter>& neighbour) {
  // With no device path every device whose friendly name contains the name qualifies.
  return AddDeviceByName(category, filter, {}, name, downstream, neighbour);
}

bool TDVBSInfo::AddDeviceByName(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, std::string_view devicePath,
                                std::string_view name, bool downstream, const std::shared_ptr<IBaseFilter>& neighbour) {
  // An empty name means no preference: the first device that connects is taken.
  if (name.empty()) return AddFirstDevice(category, filter, downstream, neighbour);
  filter = nullptr;
  if (!DeviceEnumerator && FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, DeviceEnumerator))) return false;
  std::vector<std::shared_ptr<IMoniker>> monikers;
  if (DeviceEnumerator->CreateClassEnumerator(category, monikers, 0) != S_OK) return false;
  std::shared_ptr<IMoniker> chosen, last;
  std::string chosenName, lastName;
  for (const auto& moniker : monikers) {
    std::string friendly, path;
    if (!ReadDevice(moniker, friendly, path)) continue;
    last = moniker;
    lastName = friendly;
    // The match ignores case and needs the name only as a substring of the friendly name; with a
    // device path given, the device's own path must occur within it.
    if (ContainsIgnoringCase(friendly, name) && (devicePath.empty() || devicePath.find(path) != std::string_view::npos)) {
      chosen = moniker;
      chosenName = friendly;
      break;
    }
  }
  // When no device matches, the last readable one in the enumeration is taken instead.
  if (!chosen) {
    chosen = last;
    chosenName = lastName;
  }
  if (!chosen) return false;
  filter = BindFilter(chosen);
  if (!filter || !Graph || FAILED(Graph->AddFilter(filter, chosenName))) {
    filter = nullptr;
    return false;
  }
  if (neighbour) {
    // downstream connects the neighbour's output to the new filter; otherwise the new filter feeds
    // the neighbour.
    const bool connected = downstream ? ConnectFilters(neighbour, filter) : ConnectFilters(filter, neighbour);
    if (!connected) {
      Graph->RemoveFilter(filter);
      filter = nullptr;
    }
  }
  return true;
}

bool TDVBSInfo::AddFirstDevice(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, bool downstream,
                               const std::shared_ptr<IBaseFilter>& neighbour) {
  filter = nullptr;
  if (!DeviceEnumerator && FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, DeviceEnumerator))) return false;
  std::vector<std::shared_ptr<IMoniker>> monikers;
  if (DeviceEnumerator->CreateClassEnumerator(category, monikers, 0) != S_OK) return false;
  // Devices are tried in enumeration order; one that does not connect to the neighbour is removed
  // again before the next is tried.
  for (const auto& moniker : monikers) {
    std::string friendly, path;
    if (!ReadDevice(moniker, friendly, path)) continue;
    auto candidate = BindFilter(moniker);
    if (!candidate) continue;
    // A failed AddFilter or RemoveFilter stops the search with false rather than going on to the
    // next device.
    if (!Graph || FAILED(Graph->AddFilter(candidate, friendly))) return false;
    if (!neighbour || (downstream ? ConnectFilters(neighbour, candidate) : ConnectFilters(candidate, neighbour))) {
      filter = candidate;
      return true;
    }
    if (FAILED(Graph->RemoveFilter(candidate))) return false;
  }
  return true;
}

bool TDVBSInfo::GetDeviceControl() {
  // Taken from the tuner filter, so AddDevice must have put a tuner in TunerFilter first; Tune
  // commits and checks changes only when this succeeded.
  DeviceControl = QueryInterface<IBDA_DeviceControl>(TunerFilter);
  if (DeviceControl) return true;
  ShowEngineMessage("IBDA DeviceControl Failed");
  return false;
}

bool TDVBSInfo::GetTunerPropertySets() {
  InputProperties = OutputProperties = nullptr;
  // Frequency and LNB properties go to the input pin's set and demodulator properties to the
  // output pin's; both must be there for success.
  if (FindInputPin(TunerFilter, TunerInputPin)) InputProperties = QueryInterface<IKsPropertySet>(TunerInputPin);
  if (FindOutputPin(TunerFilter, TunerOutputPin)) OutputProperties = QueryInterface<IKsPropertySet>(TunerOutputPin);
  if (InputProperties && OutputProperties) return true;
  ShowEngineMessage("QI of IKsPropertySet failed");
  return false;
}

bool TDVBSInfo::FindInputPin(const std::shared_ptr<IBaseFilter>& filter, std::shared_ptr<IPin>& pin) {
  return LastPinOf(filter, PINDIR_INPUT, pin);
}

bool TDVBSInfo::FindOutputPin(const std::shared_ptr<IBaseFilter>& filter, std::shared_ptr<IPin>& pin) {
  return LastPinOf(filter, PINDIR_OUTPUT, pin);
}

bool TDVBSInfo::FindDemuxPin(const std::shared_ptr<IBaseFilter>& filter, const TGUID& subtype, std::shared_ptr<IPin>& pin) {
  pin = nullptr;
  std::vector<std::shared_ptr<IPin>> pins;
  if (!filter || FAILED(filter->EnumPins(pins))) return false;
  for (const auto& p : pins) {
    PIN_DIRECTION direction;
    std::vector<AM_MEDIA_TYPE> types;
    // Pins that are not outputs or whose media types cannot be enumerated are skipped.
    if (FAILED(p->QueryDirection(direction)) || direction != PINDIR_OUTPUT || FAILED(p->EnumMediaTypes(types))) continue;
    for (const auto& type : types)
      if (type.subtype == subtype) pin = p;
  }
  return pin != nullptr;
}

void TDVBSInfo::ClearGraph() { RemoveAllFilters(); }

void TDVBSInfo::RemoveAllFilters() {
  if (!Graph) return;
  // The filters the engine holds by name are removed and nulled first, so no member keeps a filter
  // that has left the graph.
  for (auto* member : {&ParserFilter, &TransportInfoFilter, &StreamOnOffFilter, &Demultiplexer, &NetworkProvider,
                       &TunerFilter, &ReceiverFilter}) {
    if (*member) Graph->RemoveFilter(*member);
    *member = nullptr;
  }
  // The rest go one at a time by enumerating again each round; a failed enumeration or removal
  // stops the loop so it cannot spin on a filter that will not leave.
  for (;;) {
    std::vector<std::shared_ptr<IBaseFilter>> filters;
    if (FAILED(Graph->EnumFilters(filters)) || filters.empty()) break;
    if (FAILED(Graph->RemoveFilter(filters.front()))) break;
  }
}

// ---------------------------------------------------------------------------------------
// BDA tuning: properties.

bool TDVBSInfo::SetStandardProperty(bool inputPin, const TGUID& set, uint32_t id, int32_t value) {
  // inputPin picks the tuner input pin's property set, used for frequency, polarity and LNB
  // values; the output pin carries the demodulator values.
  const auto& properties = inputPin ? InputProperties : OutputProperties;
  if (!properties) return false;
  uint32_t support = 0;
  // The property is set only when the driver reports it as settable.
  if (FAILED(properties->QuerySupported(set, id, support)) || (support & KSPROPERTY_SUPPORT_SET) == 0) return false;
  const std::array<uint8_t, kStandardInstanceSize> instance{};
  const auto bytes = Int32Bytes(value);
  return SUCCEEDED(properties->Set(set, id, instance, bytes));
}

// The argument is in kHz, but the cache holds MHz, e.g. 12510000 kHz stores 12510.
bool TDVBSInfo::SetFrequency(int32_t kHz) {
  if (!SetStandardProperty(true, KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kHz)) return false;
  TuneFrequency = ToMHz(kHz);
  return true;
}

bool TDVBSInfo::SetPolarisation(int32_t polarisation) {
  if (!SetStandardProperty(true, KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, polarisation))
    return false;
  // Each setter caches its value only after the driver took it, so a failed set keeps the previous
  // value.
  TunePolarisation = polarisation;
  return true;
}

bool TDVBSInfo::SetLowOscillator(int32_t kHz) {
  if (!SetStandardProperty(true, KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, kHz)) return false;
  TuneLowOscillator = ToMHz(kHz);
  return true;
}

bool TDVBSInfo::SetHighOscillator(int32_t kHz) {
  if (!SetStandardProperty(true, KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, kHz)) return false;
  TuneHighOscillator = ToMHz(kHz);
  return true;
}

bool TDVBSInfo::SetLNBSwitch(int32_t kHz) {
  if (!SetStandardProperty(true, KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, kHz)) return false;
  TuneLnbSwitch = ToMHz(kHz);
  return true;
}

bool TDVBSInfo::SetSymbolRate(int32_t symbolRate) {
  if (!SetStandardProperty(false, KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, symbolRate)) return false;
  TuneSymbolRate = symbolRate;
  return true;
}

bool TDVBSInfo::SetInnerFECRate(int32_t rate) {
  if (!SetStandardProperty(false, KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_RATE, rate)) return false;
  InnerFecRate = rate;
  return true;
}

bool TDVBSInfo::SetModulation(int32_t modulation) {
  if (!SetStandardProperty(false, KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, modulation))
    return false;
  Modulation = modulation;
  return true;
}

bool TDVBSInfo::SetSpectralInversion(int32_t inversion) {
  if (!SetStandardProperty(false, KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SPECTRAL_INVERSION, inversion))
    return false;
  SpectralInversion = inversion;
  return true;
}

// ---------------------------------------------------------------------------------------
// BDA tuning: tune, channel change, PIDs.

namespace {
// The audio PID of the entry's current track: track k of its MPEG audio tracks, or, as the
// track after them, its AC-3 stream (then 0, and the AC-3 PID plays).
int32_t CurrentTrackPid(const TChannelRecord& record) {
  const int32_t n = record.CurrentAudio;
  // The track count is capped at the array size, so a larger AudioCount cannot index past it.
  const int32_t count = std::min(record.AudioCount, kAudioTrackCount);
  if (n >= 1 && n <= count && record.Audio[static_cast<size_t>(n - 1)].Pid != 0)
    return record.Audio[static_cast<size_t>(n - 1)].Pid;
  // Worked case: two MPEG tracks and CurrentAudio 3 with an AC-3 PID gives 0; CurrentAudio 0, or a
  // track with PID 0, falls back to AudioPid.
  if (count >= 1 && n == count + 1 && record.Ac3Pid != 0) return 0;
  return record.AudioPid;
}
}  // namespace

int32_t TDVBSInfo::Tune(int32_t mode, const TChannelRecord& record) {
  // Oscillators and switch frequency come from the record in MHz; FEC rate, modulation and
  // inversion resend the engine's current values.
  SetLowOscillator(ToKHz(record.LowOscillator));
  SetHighOscillator(ToKHz(record.HighOscillator));
  SetLNBSwitch(ToKHz(record.SwitchFrequency));
  SetFrequency(ToKHz(record.Frequency));
  SetPolarisation(record.Polarisation);
  SetSymbolRate(record.SymbolRate);
  SetInnerFECRate(InnerFecRate);
  SetModulation(Modulation);
  SetSpectralInversion(SpectralInversion);
  if (DeviceControl) {
    DeviceControl->CommitChanges();
    DeviceControl->CheckChanges();
  }
  // Waits for the driver to act on the committed changes before the lock is read.
  Sleep(kCommitWaitMs);
  int32_t result = 0;
  // The result stays 0 unless mode is 1 and the tuner reports a lock; then it is the signal
  // quality.
  if (mode == 1) {
    int32_t locked = 0;
    if (IsSignalLocked(locked) && locked != 0) {
      int32_t quality = 0, strength = 0;
      GetSignalQuality(quality);
      GetSignalStrength(strength);
      result = quality;
    }
  }
  UpdateVideoWindow();
  return result;
}

bool TDVBSInfo::ChangeChannel(const TChannelRecord& record) {
  // Only a running graph is retuned; otherwise the record's frequency and PIDs are stored for the
  // graph to use later, and the call reports false.
  const bool playing = Graph && Graph->State() == State_Running;
  if (!playing) {
    SetFrequency(ToKHz(record.Frequency));
    StoreVideoPID(record.VideoPid);
    StoreAudioPID(CurrentTrackPid(record));
    StoreAC3PID(record.Ac3Pid);
    return false;
  }
  // Copied now because UnmapPIDs zeroes the current PIDs, and these copies are what gets unmapped.
  const int32_t mappedVideo = CurrentVideoPid, mappedAudio = CurrentAudioPid, mappedAc3 = CurrentAc3Pid;
  if (!NetworkProvider) return false;
  const int32_t audioPid = CurrentTrackPid(record);
  // An MPEG track turns AC-3 off; a selected AC-3 track (PID 0 with an AC-3 PID) turns it on;
  // otherwise the audio mode stays.
  if (AC3Enabled && audioPid != 0) SetAC3Audio(false);
  else if (!AC3Enabled && audioPid == 0 && record.Ac3Pid != 0) SetAC3Audio(true);
  int32_t port = 0;
  // A satellite on no dish port is not tuned: the old PIDs are unmapped and MapPIDs(0, 0, 0)
  // blanks the video and stores zero PIDs.
  if (!TheDishInfo || !TheDishInfo->FindPortOfSatellite(record.SatelliteId, port)) {
    UnmapPIDs(mappedVideo, mappedAudio, mappedAc3);
    MapPIDs(0, 0, 0);
    return false;
  }
  TuneEntryOnPort(record, port);
  UnmapPIDs(mappedVideo, mappedAudio, mappedAc3);
  MapPIDs(record.VideoPid, audioPid, record.Ac3Pid);
  return true;
}

// The entry is a copy, so the port's LNB values replace its oscillators without touching the
// caller's record.
bool TDVBSInfo::TuneEntryOnPort(TChannelRecord entry, int32_t port) {
  // USB tuners select the satellite before tuning; the other families select it after.
  if (Family() == TTunerFamily::Usb) TheDishInfo->SelectSatellite(entry.SatelliteId);
  const TLNBSetting lnb = TheDishInfo->GetLNB(port);
  entry.LowOscillator = lnb.LowOscillator;
  entry.HighOscillator = lnb.HighOscillator;
  entry.SwitchFrequency = lnb.SwitchFrequency;
  Tune(0, entry);
  if (Family() != TTunerFamily::Usb) TheDishInfo->SelectSatellite(entry.SatelliteId);
  return true;
}

void TDVBSInfo::TuneCurrentChannel() {
  if (!NetworkProvider || !TheChannelInfo) return;
  const bool fav = TheChannelInfo->UseFavourites();
  TChannelRecord entry;
  const bool hasEntry =
      TheChannelInfo->GetChannel(fav ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll(), entry, fav);
  // Copied before any unmap, as in ChangeChannel, since UnmapPIDs zeroes the current PIDs.
  const int32_t mappedVideo = CurrentVideoPid, mappedAudio = CurrentAudioPid, mappedAc3 = CurrentAc3Pid;
  if (!hasEntry) {
    // No current entry (an empty list, as at the live start before the lists are loaded):
    // there is no channel to tune and no PID to map; a blank entry would send the tuner to
    // 0 kHz on whichever port has no satellite set.
    UnmapPIDs(mappedVideo, mappedAudio, mappedAc3);
    return;
  }
  // Retuning happens only when a dish is known and its current port is at most 4; otherwise the
  // PIDs are remapped on the present transponder.
  if (TheDishInfo && TheDishInfo->CurrentPort() <= 4) {
    // The oscillators are those of the port that carries the entry's satellite (the port
    // the switch is about to select), not those of the port selected before. A satellite
    // on no port is not tuned and gets no PIDs, as in a channel change.
    int32_t port = 0;
    if (!TheDishInfo->FindPortOfSatellite(entry.SatelliteId, port)) {
      UnmapPIDs(mappedVideo, mappedAudio, mappedAc3);
      MapPIDs(0, 0, 0);
      return;
    }
    TuneEntryOnPort(entry, port);
  }
  UnmapPIDs(mappedVideo, mappedAudio, mappedAc3);
  MapPIDs(entry.VideoPid, CurrentTrackPid(entry), entry.Ac3Pid);
}

bool TDVBSInfo::MapPIDs(int32_t videoPid, int32_t audioPid, int32_t ac3Pid) {
  // Needs the demultiplexer; its video and audio pins and PID maps are found once and kept, and
  // the AC-3 map exists only if an AC-3 pin was set elsewhere.
  if (!Demultiplexer) return false;
  if (!DemuxVideoPin && !FindDemuxPin(Demultiplexer, MEDIASUBTYPE_MPEG2_VIDEO, DemuxVideoPin)) return false;
  if (!DemuxAudioPin && !FindDemuxPin(Demultiplexer, MEDIASUBTYPE_MPEG2_AUDIO, DemuxAudioPin)) return false;
  if (!VideoPidMap) VideoPidMap = QueryInterface<IMPEG2PIDMap>(DemuxVideoPin);
  if (!AudioPidMap) AudioPidMap = QueryInterface<IMPEG2PIDMap>(DemuxAudioPin);
  if (!Ac3PidMap && DemuxAC3Pin) Ac3PidMap = QueryInterface<IMPEG2PIDMap>(DemuxAC3Pin);
  const auto map = [](const std::shared_ptr<IMPEG2PIDMap>& pidMap, int32_t pid) {
    if (!pidMap) return;
    const uint32_t pids[] = {static_cast<uint32_t>(pid)};
    pidMap->MapPID(pids, MEDIA_ELEMENTARY_STREAM);
  };
  // A radio service maps no video PID, and its window shows black, not the last service.
  if (VideoWindow) VideoWindow->SetNoVideo(videoPid == 0);
  // Waits for the driver before the decoder is told of the stream and again before each audio map.
  Sleep(kDriverWaitMs);
  // Another video stream is looked at afresh by the decoder, which drops what it still
  // holds of the old one and shows the new one's first picture at once; the same PID
  // mapped again goes on as it was.
  if (const auto decoder = std::dynamic_pointer_cast<platform::media::TMpegVideoDecoder>(VideoDecoder)) {
    // ReleasedVideoPid is the video PID UnmapPIDs last released, so unmapping and mapping the same
    // PID is seen as the same stream.
    if (videoPid != ReleasedVideoPid) decoder->StartNewStream();
    else decoder->ResetStreamCheck();
  }
  if (videoPid != 0) map(VideoPidMap, videoPid);
  // A non-zero audio PID is mapped in place of the AC-3 PID; audio PID 0 maps the AC-3 PID when an
  // AC-3 map exists.
  if (audioPid != 0) {
    Sleep(kDriverWaitMs);
    map(AudioPidMap, audioPid);
  } else if (Ac3PidMap) {
    Sleep(kDriverWaitMs);
    map(Ac3PidMap, ac3Pid);
  }
  // The stored PIDs are the requested ones, whichever of them were actually mapped.
  StoreVideoPID(videoPid);
  StoreAudioPID(audioPid);
  StoreAC3PID(ac3Pid);
  return true;
}

bool TDVBSInfo::UnmapPIDs(int32_t videoPid, int32_t audioPid, int32_t ac3Pid) {
  const auto unmap = [](const std::shared_ptr<IMPEG2PIDMap>& pidMap, int32_t pid) {
    if (!pidMap) return;
    const uint32_t pids[] = {static_cast<uint32_t>(pid)};
    pidMap->UnmapPID(pids);
  };
  // Each map is skipped when missing; the unmap results are not checked and the call always
  // reports true.
  unmap(VideoPidMap, videoPid);
  unmap(AudioPidMap, audioPid);
  unmap(Ac3PidMap, ac3Pid);
  // Kept for MapPIDs, which compares the next video PID with it; the current PIDs then read 0
  // until the next map.
  ReleasedVideoPid = videoPid;
  CurrentVideoPid = CurrentAudioPid = CurrentAc3Pid = 0;
  return true;
}

// ---------------------------------------------------------------------------------------
// DiSEqC and LNB power.

bool TDVBSInfo::SwitchDiSEqC(int32_t portCount, int32_t port) {
  if (!TheDishInfo) return false;
  // The port is recorded in the dish info before sending, and the port's LNB power setting goes
  // with the message.
  TheDishInfo->SetCurrentPort(port);
  return SendDiSEqC(portCount, port, TheDishInfo->GetLNB(port).Power);
}

bool TDVBSInfo::SendDiSEqC(int32_t portCount, int32_t port, bool power) {
  // Only the default family switches LNB power here.
  if (Family() == TTunerFamily::Default) SetLnbPower(power);
  // Family 1's driver is told only the port; it takes the command for this dish's switch.
  platform::tuners::SetSwitchPortCount(portCount);
  const auto message = BuildDiseqcMessage(portCount, port);
  // A dish that needs no message counts as switched.
  if (!message) return true;  // this dish needs no message
  return SendDiseqcMessage(*message, port);
}

void TDVBSInfo::ResetDiseqcBlocks() {
  // The constants written here are the ones SendDiseqcMessage rewrites at the same offsets, so
  // both blocks start in the layout that method keeps.
  DiseqcBlock4.fill(0);
  PutInt32(DiseqcBlock4, 168, 3);
  PutInt32(DiseqcBlock4, 176, 1);
  PutInt32(DiseqcBlock4, 180, 3);
  DiseqcBlock3.fill(0);
  PutInt32(DiseqcBlock3, 28, 1);
  PutInt32(DiseqcBlock3, 32, 1);
  PutInt32(DiseqcBlock3, 36, 3);
}

bool TDVBSInfo::SendDiseqcMessage(const TDiseqcMessage& message, int32_t port) {
  const auto bytes = message.View();
  if (Family() == TTunerFamily::Default) {
    // Default-family layout: the message bytes from offset 0 in a zeroed 160-byte area, its length
    // at 160, and 1 at 184.
    std::fill(DiseqcBlock4.begin(), DiseqcBlock4.begin() + 160, uint8_t{0});
    PutInt32(DiseqcBlock4, 164, 0);
    PutInt32(DiseqcBlock4, 168, 3);
    PutInt32(DiseqcBlock4, 172, 0);
    PutInt32(DiseqcBlock4, 176, 1);
    PutInt32(DiseqcBlock4, 180, 3);
    std::copy(bytes.begin(), bytes.end(), DiseqcBlock4.begin());
    PutInt32(DiseqcBlock4, 160, message.Length);
    PutInt32(DiseqcBlock4, 184, 1);
  } else if (Family() == TTunerFamily::Usb) {
    // USB layout: the message from offset 0 in a zeroed 20-byte area, its length at 20, byte 40
    // cleared, byte 41 set to 1 and everything from 42 zeroed.
    std::fill(DiseqcBlock3.begin(), DiseqcBlock3.begin() + 20, uint8_t{0});
    PutInt32(DiseqcBlock3, 24, 0);
    PutInt32(DiseqcBlock3, 28, 1);
    PutInt32(DiseqcBlock3, 32, 1);
    PutInt32(DiseqcBlock3, 36, 3);
    DiseqcBlock3[40] = 0;
    std::fill(DiseqcBlock3.begin() + 42, DiseqcBlock3.end(), uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), DiseqcBlock3.begin());
    PutInt32(DiseqcBlock3, 20, message.Length);
    DiseqcBlock3[41] = 1;
  }
  // The PCI family fills neither block; its send takes only the port.
  return SendDiSEqCBlock(port);
}

namespace {

// As SetStandardProperty, the property is set only when reported settable, here with a 32-byte
// zeroed instance.
bool SetVendorProperty(IKsPropertySet& properties, const TGUID& set, uint32_t id, std::span<const uint8_t> value) {
  uint32_t support = 0;
  if (FAILED(properties.QuerySupported(set, id, support)) || (support & KSPROPERTY_SUPPORT_SET) == 0) return false;
  const std::array<uint8_t, kVendorInstanceSize> instance{};
  return SUCCEEDED(properties.Set(set, id, instance, value));
}

}  // namespace

bool TDVBSInfo::SendDiSEqCBlock(int32_t port) {
  // The input property set is required for every family, even USB, which sends on the output pin.
  if (!TunerFilter || !InputProperties) return false;
  switch (Family()) {
    case TTunerFamily::Usb:
      return OutputProperties && SetVendorProperty(*OutputProperties, KSPROPSETID_VendorFamily3, 0, DiseqcBlock3);
    case TTunerFamily::Pci:
      // Two sets on the same vendor property set: 1 under id 0, then the port number under id 1;
      // the second runs only if the first succeeded.
      return SetVendorProperty(*InputProperties, KSPROPSETID_VendorFamily1, 0, Int32Bytes(1)) &&
             SetVendorProperty(*InputProperties, KSPROPSETID_VendorFamily1, 1, Int32Bytes(port));
    default:
      return SetVendorProperty(*InputProperties, KSPROPSETID_VendorFamily4, 0, DiseqcBlock4);
  }
}

bool TDVBSInfo::SetVendorSwitch(bool on) {
  if (!TunerFilter || !InputProperties) return false;
  // On is sent as 1 and off as 0, under id 1 of the family's vendor property set.
  const auto value = Int32Bytes(on ? 1 : 0);
  switch (Family()) {
    case TTunerFamily::Pci:
      return false;  // these tuners have no LNB power switch
    case TTunerFamily::Usb:
      return OutputProperties && SetVendorProperty(*OutputProperties, KSPROPSETID_VendorFamily3, 1, value);
    default:
      return SetVendorProperty(*InputProperties, KSPROPSETID_VendorFamily4, 1, value);
  }
}

void LnbPowerOn() {
  // Does nothing when no engine exists.
  if (TheDVBSInfo) TheDVBSInfo->SetVendorSwitch(true);
}

void LnbPowerOff() {
  if (TheDVBSInfo) TheDVBSInfo->SetVendorSwitch(false);
}

void SetLnbPower(bool on) {
  if (on) LnbPowerOn();
  else LnbPowerOff();
}

// ---------------------------------------------------------------------------------------
// Signal statistics.

bool TDVBSInfo::GetStatistic(uint32_t id, int32_t& value) {
  // value is 0 whenever the call reports false.
  value = 0;
  if (!OutputProperties) return false;
  uint32_t support = 0;
  const HRESULT hr = OutputProperties->QuerySupported(KSPROPSETID_BdaSignalStats, id, support);
  // The driver wait follows the support query whether or not it succeeded.
  Sleep(kDriverWaitMs);
  if (FAILED(hr) || (support & KSPROPERTY_SUPPORT_GET) == 0) return false;
  const std::array<uint8_t, kStandardInstanceSize> instance{};
  std::array<uint8_t, 4> bytes{};
  uint32_t returned = 0;
  // Fewer than 4 returned bytes count as failure, so a partial value is never used.
  if (FAILED(OutputProperties->Get(KSPROPSETID_BdaSignalStats, id, instance, bytes, returned)) || returned < 4)
    return false;
  std::memcpy(&value, bytes.data(), 4);
  return true;
}

bool TDVBSInfo::GetSignalQuality(int32_t& value) { return GetStatistic(KSPROPERTY_BDA_SIGNAL_QUALITY, value); }

bool TDVBSInfo::IsSignalLocked(int32_t& value) { return GetStatistic(KSPROPERTY_BDA_SIGNAL_LOCKED, value); }

bool TDVBSInfo::GetSignalStrength(int32_t& value) {
  value = 0;
  // Strength comes from the tuner interface, not from the signal-statistics property set used for
  // quality and lock.
  if (!Tuner || FAILED(Tuner->get_SignalStrength(value))) {
    value = 0;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Device identification.

HRESULT GetDevicePath(std::string_view friendlyName, std::string& path) {
  path.clear();
  // Registers the BDA filters itself, so it works without a running engine.
  RegisterBdaFilters();
  std::shared_ptr<ICreateDevEnum> enumerator;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator))) return E_FAIL;
  // The categories are searched in this order and the first device with exactly this friendly name
  // wins; unlike AddDeviceByName, the match is whole and case-sensitive.
  for (const TGUID& category : {KSCATEGORY_BDA_RECEIVER_COMPONENT, KSCATEGORY_BDA_NETWORK_TUNER, KSCATEGORY_CAPTURE,
                                AM_KSCATEGORY_CROSSBAR, AM_KSCATEGORY_TVAUDIO, AM_KSCATEGORY_TVTUNER}) {
    std::vector<std::shared_ptr<IMoniker>> monikers;
    if (enumerator->CreateClassEnumerator(category, monikers, CDEF_DEVMON_PNP_DEVICE) != S_OK) continue;
    for (const auto& moniker : monikers) {
      std::string friendly, devicePath;
      if (!ReadDevice(moniker, friendly, devicePath) || friendly != friendlyName) continue;
      path = devicePath;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT DeviceIDOfPath(std::string_view devicePath, std::string& id) {
  id.clear();
  std::string path(devicePath);
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Positions are 1-based, as the identifiers are counted: four characters of prefix, then
  // the bus name up to the first "#".
  const size_t hash = path.find('#');
  // Worked example: in "\\?\USB#VID_1234&PID_5678#X" the first '#' is at index 7, so the bus is
  // the three characters from index 4, "USB"; a '#' before index 4 fails.
  if (hash == std::string::npos || hash + 1 <= 4) return E_FAIL;
  const std::string bus = path.substr(4, hash - 4);
  const size_t length = path.size();
  // The value of a marker: `size` characters after it, which must end before the path does.
  const auto valueAfter = [&](std::string_view marker, size_t limit, size_t size, std::string& value) {
    const size_t found = path.find(marker);
    // The marker must sit far enough from the end: for "PID_" at index 13 in that path, 13 + 1 + 8
    // must be less than its length, and then the 4 characters after the marker are taken, "5678".
    if (found == std::string::npos || found + 1 + limit >= length) return false;
    value = path.substr(found + marker.size(), size);
    return true;
  };
  std::string first, second;
  if (bus == "USB") {
    if (!valueAfter("PID_", 8, 4, first) || !valueAfter("VID_", 8, 4, second)) return E_FAIL;
    // A USB identifier is the product part followed by the vendor part, e.g. "5678" + "1234"; PCI
    // takes the 8 characters after "SUBSYS_".
    id = first + second;
    return S_OK;
  }
  if (bus == "PCI") {
    if (!valueAfter("SUBSYS_", 15, 8, first)) return E_FAIL;
    id = first;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT GetDeviceID(std::string_view friendlyName, std::string& id) {
  id.clear();
  std::string path;
  // Fails when no device has the friendly name or its path does not yield an identifier; id stays
  // empty then.
  if (FAILED(GetDevicePath(friendlyName, path))) return E_FAIL;
  return DeviceIDOfPath(path, id);
}

bool ProbeVMR9OnModel() {
  // A throwaway graph: true only when the VMR-9 renderer can be created and added to it.
  const auto graph = TFilterGraphManager::Create();
  std::shared_ptr<IBaseFilter> renderer;
  if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, renderer))) return false;
  return SUCCEEDED(graph->AddFilter(renderer, "VMRFilter"));
}

TMediaHooks EngineMediaHooks() {
  TMediaHooks hooks;
  // A failed lookup becomes an empty optional rather than an empty identifier.
  hooks.GetDeviceID = [](std::string_view tunerName) -> std::optional<std::string> {
    std::string id;
    if (FAILED(GetDeviceID(tunerName, id))) return std::nullopt;
    return id;
  };
  hooks.ProbeVMR9 = [] { return ProbeVMR9OnModel(); };
  hooks.SetDecoderVMR = SetDecoderVMR;
  hooks.SetDecoderHVA = SetDecoderHVA;
  return hooks;
}
