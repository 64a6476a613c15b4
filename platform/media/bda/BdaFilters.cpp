/*
 * Implements the tuner, receiver and network provider filters of a DVB-S device on top of a tuner
 * backend. The network provider keeps a cloned tune request and pushes it to the tuner filter
 * found through its output pin's peer, either when a request is put or when that pin connects; the
 * tuner writes every value to the backend and commits. Each tuner pin exposes a properties object
 * that forwards Set, Get and QuerySupported to the filter. The filter resolves a property by set,
 * id and pin through the kStandard and kVendor tables into backend values, DiSEqC messages or LNB
 * power. The receiver starts backend streaming when it leaves Stopped and stops it on Stopped or
 * destruction.
 */
#include "media/bda/BdaFilters.h"

#include <cstdio>
#include <cstring>

namespace platform::media {

namespace tuners = platform::tuners;
using tuners::TTuneValue;

namespace {

// Media types for the two kinds of pin: antenna pins (provider output, tuner input) and transport
// pins (tuner output, both receiver pins).
AM_MEDIA_TYPE AntennaType() { return MakeMediaType(KSDATAFORMAT_TYPE_BDA_ANTENNA, MEDIASUBTYPE_None); }
AM_MEDIA_TYPE TransportType() { return MakeMediaType(MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT); }

// Copies exactly four bytes in host byte order whatever the span's length, so callers check for at
// least four bytes first.
int32_t Int32Of(std::span<const uint8_t> data) {
  int32_t value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

const char* PinName(PIN_DIRECTION pin) { return pin == PINDIR_INPUT ? "input" : "output"; }

// One standard property: which pin carries it and the tune value it holds.
struct TStandardProperty {
  TGUID Set;
  uint32_t Id;
  PIN_DIRECTION Pin;
  TTuneValue Value;
};
// Lookups match on set and id first; a match on the wrong pin is answered as an unsupported set,
// not an unsupported id.
constexpr TStandardProperty kStandard[] = {
    {KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, PINDIR_INPUT, TTuneValue::Frequency},
    {KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, PINDIR_INPUT, TTuneValue::Polarisation},
    {KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, PINDIR_INPUT, TTuneValue::LowOscillator},
    {KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, PINDIR_INPUT, TTuneValue::HighOscillator},
    {KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, PINDIR_INPUT, TTuneValue::SwitchFrequency},
    {KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, PINDIR_OUTPUT, TTuneValue::Modulation},
    {KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_RATE, PINDIR_OUTPUT, TTuneValue::InnerFecRate},
    {KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, PINDIR_OUTPUT, TTuneValue::SymbolRate},
    {KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SPECTRAL_INVERSION, PINDIR_OUTPUT, TTuneValue::SpectralInversion},
};

// The vendor sets: DiSEqC (id 0) and LNB power (id 1) on the family's pin.
struct TVendorSet {
  TGUID Set;
  PIN_DIRECTION Pin;
};
// Each vendor set is accepted on one pin only; Family1 treats ids 0 and 1 differently from the
// other two families in PinSet.
constexpr TVendorSet kVendor[] = {
    {KSPROPSETID_VendorFamily4, PINDIR_INPUT},
    {KSPROPSETID_VendorFamily3, PINDIR_OUTPUT},
    {KSPROPSETID_VendorFamily1, PINDIR_INPUT},
};

// Tells the two failure codes apart: a known set with an unknown id gives E_PROP_ID_UNSUPPORTED,
// anything else E_PROP_SET_UNSUPPORTED.
bool KnownSet(const TGUID& set) {
  for (const auto& p : kStandard)
    if (p.Set == set) return true;
  for (const auto& v : kVendor)
    if (v.Set == set) return true;
  return set == KSPROPSETID_BdaSignalStats;
}

// Minimum block length both DiSEqC parsers require before they read a length field.
constexpr size_t kDiseqcBlockSize = 188;

// The property sets of one tuner pin; keeps the filter alive while held.
class TTunerPinProperties : public IKsPropertySet {
 public:
  // Holding the filter by shared_ptr keeps it alive for as long as the caller holds this
  // interface.
  TTunerPinProperties(std::shared_ptr<TBdaTunerFilter> filter, PIN_DIRECTION pin) : filter_(std::move(filter)), pin_(pin) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override {
    // Returns this same object through self_, which only Make sets; an object built any other way
    // would answer with null.
    if (iid == IID_IUnknown || iid == IID_IKsPropertySet) return self_.lock();
    return nullptr;
  }
  HRESULT Set(const TGUID& set, uint32_t id, std::span<const uint8_t> instance, std::span<const uint8_t> data) override {
    return filter_->PinSet(pin_, set, id, instance, data);
  }
  HRESULT Get(const TGUID& set, uint32_t id, std::span<const uint8_t> instance, std::span<uint8_t> data,
              uint32_t& returned) override {
    return filter_->PinGet(pin_, set, id, instance, data, returned);
  }
  HRESULT QuerySupported(const TGUID& set, uint32_t id, uint32_t& support) override {
    return filter_->PinQuerySupported(pin_, set, id, support);
  }
  // self_ is filled after make_shared because a weak_ptr to the object cannot exist inside its own
  // constructor.
  static std::shared_ptr<IUnknown> Make(std::shared_ptr<TBdaTunerFilter> filter, PIN_DIRECTION pin) {
    auto object = std::make_shared<TTunerPinProperties>(std::move(filter), pin);
    object->self_ = object;
    return object;
  }

 private:
  std::shared_ptr<TBdaTunerFilter> filter_;
  PIN_DIRECTION pin_;
  std::weak_ptr<TTunerPinProperties> self_;
};

class TProviderOutputPin : public TBasePin {
 public:
  TProviderOutputPin(TNetworkProviderFilter& filter)
      : TBasePin(filter, PINDIR_OUTPUT, "Antenna Out", {AntennaType()}), provider_(filter) {}

 protected:
  // Connecting after put_TuneRequest still tunes, because the kept request is pushed here; the
  // push result is dropped, and it is S_FALSE when nothing is kept or the peer is not a tuner.
  HRESULT CompleteConnect(const std::shared_ptr<IPin>&) override {
    provider_.PushTuneRequest();
    return S_OK;
  }

 private:
  TNetworkProviderFilter& provider_;
};

}  // namespace

// The length is the int32 at bytes 160..163, and the message is that many bytes from the block's
// start; a length of 4 yields bytes 0..3.
std::optional<std::vector<uint8_t>> DiseqcMessageOfBlock4(std::span<const uint8_t> block) {
  if (block.size() < kDiseqcBlockSize) return std::nullopt;
  const int32_t length = Int32Of(block.subspan(160, 4));
  if (length < 3 || length > 6) return std::nullopt;
  return std::vector<uint8_t>(block.begin(), block.begin() + length);
}

// Same rule as the family-4 block, but the length is read from bytes 20..23.
std::optional<std::vector<uint8_t>> DiseqcMessageOfBlock3(std::span<const uint8_t> block) {
  if (block.size() < kDiseqcBlockSize) return std::nullopt;
  const int32_t length = Int32Of(block.subspan(20, 4));
  if (length < 3 || length > 6) return std::nullopt;
  return std::vector<uint8_t>(block.begin(), block.begin() + length);
}

// Only ASCII A-Z are lowered, so the category's text keeps its other characters unchanged.
std::string BdaDevicePath(const std::string& instancePath, const TGUID& category, std::string_view reference) {
  std::string guid = category.ToString();
  for (char& c : guid)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return instancePath + "#" + guid + "\\" + std::string(reference);
}

// ---------------------------------------------------------------------------------------
TBdaTunerFilter::TBdaTunerFilter(tuners::TTunerDevice device, std::shared_ptr<tuners::ITunerBackend> backend)
    : TBaseFilter(CLSID_TaveloBdaTuner, device.TunerName), device_(std::move(device)), backend_(std::move(backend)) {
  // The input pin accepts the antenna type and the output offers the transport type; both get
  // property-set interfaces below.
  TBasePin& input = AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Input0", std::vector{AntennaType()}));
  TBasePin& output = AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "MPEG2 Transport", std::vector{TransportType()}));
  // The factories call shared_from_this when the interface is queried, not in the constructor, so
  // the filter must be owned by a shared_ptr by then; each query builds a new properties object.
  input.AddInterface(IID_IKsPropertySet, [this] {
    return TTunerPinProperties::Make(std::static_pointer_cast<TBdaTunerFilter>(shared_from_this()), PINDIR_INPUT);
  });
  output.AddInterface(IID_IKsPropertySet, [this] {
    return TTunerPinProperties::Make(std::static_pointer_cast<TBdaTunerFilter>(shared_from_this()), PINDIR_OUTPUT);
  });
}

std::shared_ptr<IUnknown> TBdaTunerFilter::QueryFilterInterface(const TGUID& iid) {
  // Casting to the concrete type first gives a shared_ptr to the IBDA_DeviceControl base that
  // shares the filter's ownership; every other id gets null here.
  if (iid == IID_IBDA_DeviceControl)
    return std::static_pointer_cast<IBDA_DeviceControl>(std::static_pointer_cast<TBdaTunerFilter>(shared_from_this()));
  return nullptr;
}

// Only logs; values already sit in the backend as PinSet and ApplyTuneRequest wrote them.
HRESULT TBdaTunerFilter::StartChanges() {
  backend_->Log().Add("StartChanges");
  return S_OK;
}

HRESULT TBdaTunerFilter::CheckChanges() {
  backend_->Log().Add("CheckChanges");
  return S_OK;
}

// Commits what earlier Set calls left in the backend; a backend failure becomes E_FAIL.
HRESULT TBdaTunerFilter::CommitChanges() {
  backend_->Log().Add("CommitChanges");
  return backend_->Commit() ? S_OK : E_FAIL;
}

// Reports state 0 on every call.
HRESULT TBdaTunerFilter::GetChangeState(int32_t& state) {
  state = 0;
  return S_OK;
}

// Both the locator and the tuning space must exist and be DVB-S; the getters' results are not
// checked, so a field a getter leaves unset keeps the value TTuneValues starts with.
HRESULT TBdaTunerFilter::ApplyTuneRequest(const std::shared_ptr<ITuneRequest>& request) {
  std::shared_ptr<ILocator> locator;
  std::shared_ptr<ITuningSpace> space;
  if (!request || FAILED(request->get_Locator(locator)) || FAILED(request->get_TuningSpace(space))) return E_INVALIDARG;
  const auto dvbsLocator = platform::media::QueryInterface<IDVBSLocator>(locator);
  const auto dvbsSpace = platform::media::QueryInterface<IDVBSTuningSpace>(space);
  if (!dvbsLocator || !dvbsSpace) return E_INVALIDARG;
  tuners::TTuneValues v;
  dvbsLocator->get_CarrierFrequency(v.Frequency);
  dvbsLocator->get_SignalPolarisation(v.Polarisation);
  dvbsLocator->get_SymbolRate(v.SymbolRate);
  dvbsLocator->get_InnerFECRate(v.InnerFecRate);
  dvbsLocator->get_Modulation(v.Modulation);
  dvbsSpace->get_LowOscillator(v.LowOscillator);
  dvbsSpace->get_HighOscillator(v.HighOscillator);
  dvbsSpace->get_LNBSwitch(v.SwitchFrequency);
  dvbsSpace->get_SpectralInversion(v.SpectralInversion);
  backend_->Log().Add("TuneRequest");
  // Each index from 0 to kTuneValueCount-1 is cast to TTuneValue, so every value is written; only
  // Commit's result decides the return.
  for (int i = 0; i < tuners::kTuneValueCount; ++i) backend_->PutValue(static_cast<TTuneValue>(i), v[static_cast<TTuneValue>(i)]);
  return backend_->Commit() ? S_OK : E_FAIL;
}

// Standard entries give get and set when set, id and pin all match; signal statistics give get
// only on the output pin; vendor sets give set only, for ids 0 and 1 on their pin. Example:
// Family3 with id 1 on the output gives set support and S_OK, while on the input it gives 0 and
// E_PROP_ID_UNSUPPORTED, because the set is known.
HRESULT TBdaTunerFilter::PinQuerySupported(PIN_DIRECTION pin, const TGUID& set, uint32_t id, uint32_t& support) {
  support = 0;
  HRESULT hr = KnownSet(set) ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
  for (const auto& p : kStandard)
    if (p.Set == set && p.Id == id && p.Pin == pin) support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
  if (set == KSPROPSETID_BdaSignalStats && pin == PINDIR_OUTPUT && id <= KSPROPERTY_BDA_SIGNAL_LOCKED)
    support = KSPROPERTY_SUPPORT_GET;
  for (const auto& v : kVendor)
    if (v.Set == set && v.Pin == pin && id <= 1) support = KSPROPERTY_SUPPORT_SET;
  if (support != 0) hr = S_OK;
  char line[160];
  // snprintf cuts the line to 159 characters if the set text makes it longer.
  std::snprintf(line, sizeof line, "QuerySupported %s %s %u -> %u", PinName(pin), set.ToString().c_str(), id, support);
  backend_->Log().Add(line);
  return hr;
}

HRESULT TBdaTunerFilter::PinSet(PIN_DIRECTION pin, const TGUID& set, uint32_t id, std::span<const uint8_t> instance,
                                std::span<const uint8_t> data) {
  char head[160];
  std::snprintf(head, sizeof head, "Set %s %s %u instance %zu = ", PinName(pin), set.ToString().c_str(), id,
                instance.size());
  // Four-byte data is logged as a signed int32; any other length is logged as hex bytes.
  backend_->Log().Add(head + (data.size() == 4 ? std::to_string(Int32Of(data)) : tuners::HexBytes(data)));

  // The first entry matching set and id decides: on the wrong pin the set is unsupported, with
  // fewer than 4 bytes the argument is invalid, and otherwise the int32 goes to the backend.
  for (const auto& p : kStandard) {
    if (p.Set != set || p.Id != id) continue;
    if (p.Pin != pin) return E_PROP_SET_UNSUPPORTED;
    if (data.size() < 4) return E_INVALIDARG;
    return backend_->PutValue(p.Value, Int32Of(data)) ? S_OK : E_FAIL;
  }
  for (const auto& v : kVendor) {
    if (v.Set != set) continue;
    if (v.Pin != pin) return E_PROP_SET_UNSUPPORTED;
    // With id above 1 the id error takes precedence over a short buffer.
    if (set == KSPROPSETID_VendorFamily1) {
      // Id 0 arms the switch; id 1 selects the port, sent as the dish switch's own command.
      if (data.size() < 4 || id > 1) return id > 1 ? E_PROP_ID_UNSUPPORTED : E_INVALIDARG;
      if (id == 0) return S_OK;
      // The int32 is the port number; SwitchCommand returns an empty message for a port it does
      // not accept.
      const auto message = tuners::SwitchCommand(tuners::SwitchPortCount(), Int32Of(data));
      if (message.empty()) return E_INVALIDARG;
      return backend_->SendDiseqc(message) ? S_OK : E_FAIL;
    }
    // For families 4 and 3, id 1 switches LNB power on for any non-zero int32; id 0 carries a
    // DiSEqC block. Example: a family-3 block with 5 in bytes 20..23 sends its first 5 bytes.
    if (id == 1) {
      if (data.size() < 4) return E_INVALIDARG;
      return backend_->SetLnbPower(Int32Of(data) != 0) ? S_OK : E_FAIL;
    }
    if (id != 0) return E_PROP_ID_UNSUPPORTED;
    const auto message = set == KSPROPSETID_VendorFamily4 ? DiseqcMessageOfBlock4(data) : DiseqcMessageOfBlock3(data);
    if (!message) return E_INVALIDARG;
    return backend_->SendDiseqc(*message) ? S_OK : E_FAIL;
  }
  // Reached by a standard set with an unlisted id or by the signal statistics set, which cannot be
  // written; both are known, so they give E_PROP_ID_UNSUPPORTED.
  return KnownSet(set) ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

// A value comes either from the standard table or from the backend's statistics; hr becomes S_OK
// only when a value exists and the buffer holds 4 bytes. Vendor sets have no readable ids, so they
// fail as an unsupported id.
HRESULT TBdaTunerFilter::PinGet(PIN_DIRECTION pin, const TGUID& set, uint32_t id, std::span<const uint8_t> instance,
                                std::span<uint8_t> data, uint32_t& returned) {
  returned = 0;
  std::optional<int32_t> value;
  HRESULT hr = KnownSet(set) ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
  for (const auto& p : kStandard) {
    if (p.Set != set || p.Id != id) continue;
    // The wrong pin stops the search and leaves value empty, so the set error is the result.
    if (p.Pin != pin) {
      hr = E_PROP_SET_UNSUPPORTED;
      break;
    }
    // A value the backend does not have reads back as -1.
    value = backend_->GetValue(p.Value).value_or(-1);
  }
  if (set == KSPROPSETID_BdaSignalStats && pin == PINDIR_OUTPUT && id <= KSPROPERTY_BDA_SIGNAL_LOCKED) {
    const auto stats = backend_->Statistics();
    switch (id) {
      case KSPROPERTY_BDA_SIGNAL_STRENGTH: value = stats.Strength; break;
      case KSPROPERTY_BDA_SIGNAL_QUALITY: value = stats.Quality; break;
      // Present means locked, or any strength above zero.
      case KSPROPERTY_BDA_SIGNAL_PRESENT: value = stats.Locked || stats.Strength > 0 ? 1 : 0; break;
      // Every remaining id up to KSPROPERTY_BDA_SIGNAL_LOCKED reports the lock state as 0 or 1.
      default: value = stats.Locked ? 1 : 0; break;
    }
  }
  if (value) {
    if (data.size() < 4) {
      hr = E_INVALIDARG;
    } else {
      // Written in host byte order, and returned tells the caller 4 bytes were filled.
      std::memcpy(data.data(), &*value, sizeof(int32_t));
      returned = 4;
      hr = S_OK;
    }
  }
  char line[160];
  // value is dereferenced only on success, and success is reached only with a value set.
  std::snprintf(line, sizeof line, "Get %s %s %u instance %zu -> %s", PinName(pin), set.ToString().c_str(), id,
                instance.size(), SUCCEEDED(hr) ? std::to_string(*value).c_str() : "failed");
  backend_->Log().Add(line);
  return hr;
}

// ---------------------------------------------------------------------------------------
TBdaReceiverFilter::TBdaReceiverFilter(tuners::TTunerDevice device, std::shared_ptr<tuners::ITunerBackend> backend)
    : TBaseFilter(CLSID_TaveloBdaReceiver, device.ReceiverName), device_(std::move(device)), backend_(std::move(backend)) {
  // The output pin is kept because the streaming callback delivers packets through it.
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "MPEG2 Transport", std::vector{TransportType()}));
  output_ = &AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "MPEG2 Transport", std::vector{TransportType()}));
}

// Covers a receiver destroyed while still paused or running.
TBdaReceiverFilter::~TBdaReceiverFilter() {
  if (streaming_) backend_->StopStreaming();
}

// Only Stopped stops streaming, and any other target starts it when it is off, so moving between
// paused and running leaves it running. If the start fails, streaming_ stays false and the next
// transition tries again.
HRESULT TBdaReceiverFilter::OnStateChange(FILTER_STATE from, FILTER_STATE to) {
  if (to == State_Stopped && streaming_) {
    backend_->StopStreaming();
    streaming_ = false;
  } else if (to != State_Stopped && !streaming_) {
    // The callback captures the pin pointer, not the filter.
    TBasePin* output = output_;
    // The pin lives as long as the filter, and streaming stops before the filter goes.
    if (!backend_->StartStreaming([output](std::span<const uint8_t> packets) { output->Deliver(packets); }))
      return E_FAIL;
    streaming_ = true;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------
TNetworkProviderFilter::TNetworkProviderFilter() : TBaseFilter(CLSID_DVBSNetworkProvider) {
  // The provider's only pin; ConnectedTuner finds the tuner through its peer.
  output_ = &AddPin(std::make_unique<TProviderOutputPin>(*this));
}

std::shared_ptr<IUnknown> TNetworkProviderFilter::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_ITuner)
    return std::static_pointer_cast<ITuner>(std::static_pointer_cast<TNetworkProviderFilter>(shared_from_this()));
  return nullptr;
}

// Null when the pin is unconnected, when pin info cannot be read, or when the peer's filter is not
// a TBdaTunerFilter.
std::shared_ptr<TBdaTunerFilter> TNetworkProviderFilter::ConnectedTuner() {
  const auto peer = output_->Peer();
  if (!peer) return nullptr;
  PIN_INFO info;
  if (FAILED(peer->QueryPinInfo(info))) return nullptr;
  return std::dynamic_pointer_cast<TBdaTunerFilter>(info.pFilter);
}

// A space is only reported after one was put, directly or through a tune request; otherwise null
// and E_FAIL.
HRESULT TNetworkProviderFilter::get_TuningSpace(std::shared_ptr<ITuningSpace>& space) {
  std::lock_guard lock(mutex_);
  space = space_;
  return space ? S_OK : E_FAIL;
}

HRESULT TNetworkProviderFilter::put_TuningSpace(const std::shared_ptr<ITuningSpace>& space) {
  std::lock_guard lock(mutex_);
  space_ = space;
  return S_OK;
}

HRESULT TNetworkProviderFilter::get_TuneRequest(std::shared_ptr<ITuneRequest>& request) {
  std::lock_guard lock(mutex_);
  request = request_;
  return request ? S_OK : E_FAIL;
}

// The request must offer IDVBTuneRequest and carry a locator offering IDVBSLocator. A clone is
// kept, so later changes by the caller do not reach it, and the kept space is replaced by the
// request's space.
HRESULT TNetworkProviderFilter::put_TuneRequest(const std::shared_ptr<ITuneRequest>& request) {
  if (!request) return E_POINTER;
  std::shared_ptr<ILocator> locator;
  if (!platform::media::QueryInterface<IDVBTuneRequest>(request) || FAILED(request->get_Locator(locator)) ||
      !platform::media::QueryInterface<IDVBSLocator>(locator))
    return E_INVALIDARG;
  {
    std::lock_guard lock(mutex_);
    if (FAILED(request->Clone(request_))) return E_FAIL;
    request->get_TuningSpace(space_);
  }
  // Runs after the lock is released, because PushTuneRequest takes mutex_ itself. S_FALSE, meaning
  // no tuner is connected yet, counts as success since the pin's connect pushes the request later.
  const HRESULT hr = PushTuneRequest();
  return hr == S_FALSE ? S_OK : hr;
}

// The request is copied under the lock and applied outside it, so the tuner's backend work does
// not hold mutex_.
HRESULT TNetworkProviderFilter::PushTuneRequest() {
  std::shared_ptr<ITuneRequest> request;
  {
    std::lock_guard lock(mutex_);
    request = request_;
  }
  const auto tuner = ConnectedTuner();
  if (!request || !tuner) return S_FALSE;
  return tuner->ApplyTuneRequest(request);
}

// Reads the strength straight from the connected tuner's backend; with no tuner it reports 0 and
// E_FAIL.
HRESULT TNetworkProviderFilter::get_SignalStrength(int32_t& strength) {
  strength = 0;
  const auto tuner = ConnectedTuner();
  if (!tuner) return E_FAIL;
  strength = tuner->Backend().Statistics().Strength;
  return S_OK;
}

}  // namespace platform::media
