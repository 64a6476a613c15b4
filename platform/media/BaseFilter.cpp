/*
 * Implements the shared filter base that every filter builds on. QueryInterface answers the fixed
 * filter interfaces first, then registered factories, then vendor interfaces, then the subclass
 * hook. Each state change goes through ChangeState, which asks OnStateChange before storing the
 * new state. Pins are owned as unique_ptrs but handed out as aliasing shared_ptrs on the filter's
 * own count, so a pin reference keeps its filter alive. Vendor calls go from a
 * TVendorInterfaceObject to InvokeVendor, which logs each call in a bounded deque; mutex_ guards
 * the tables and the log, while factories and handlers run outside it.
 */
#include "media/BaseFilter.h"

#include <algorithm>

#include "media/BasePin.h"

namespace platform::media {

namespace {
// The call log keeps at most this many entries; InvokeVendor drops the oldest once the log grows
// past it.
constexpr size_t kMaxRecordedCalls = 256;
}

// The object handed out for a vendor interface: it keeps the filter alive while held.
class TVendorInterfaceObject : public IVendorInterface {
 public:
  // The object holds a counted reference to the filter, so the filter outlives every vendor object
  // handed out, and its QueryInterface reaches all of the filter's interfaces.
  TVendorInterfaceObject(std::shared_ptr<TBaseFilter> filter, const TGUID& iid)
      : filter_(std::move(filter)), iid_(iid) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return filter_->QueryInterface(iid); }
  TGUID InterfaceId() const override { return iid_; }
  // Goes to the filter's private InvokeVendor with the iid this object was made for, so the call
  // is logged and dispatched to that interface's handler.
  HRESULT Invoke(int32_t method, std::span<const TVendorArg> args) override {
    return filter_->InvokeVendor(iid_, method, args);
  }
  using IVendorInterface::Invoke;

 private:
  std::shared_ptr<TBaseFilter> filter_;
  TGUID iid_;
};

// Pointer arguments are read through, with null recorded as 0 or 0.0, and a byte span is recorded
// only by its size, so a 16-byte buffer is logged as 16.
std::vector<TVendorValue> RecordVendorArgs(std::span<const TVendorArg> args) {
  std::vector<TVendorValue> values;
  values.reserve(args.size());
  for (const TVendorArg& arg : args) {
    if (const auto* i = std::get_if<int32_t>(&arg)) values.emplace_back(*i);
    else if (const auto* d = std::get_if<double>(&arg)) values.emplace_back(*d);
    else if (const auto* pi = std::get_if<int32_t*>(&arg)) values.emplace_back(*pi ? **pi : int32_t{0});
    else if (const auto* pd = std::get_if<double*>(&arg)) values.emplace_back(*pd ? **pd : 0.0);
    else if (const auto* b = std::get_if<std::span<uint8_t>>(&arg)) values.emplace_back(static_cast<int32_t>(b->size()));
    else if (const auto* s = std::get_if<std::string>(&arg)) values.emplace_back(*s);
  }
  return values;
}

TBaseFilter::TBaseFilter(const TGUID& clsid, std::string vendorInfo)
    : clsid_(clsid), vendorInfo_(std::move(vendorInfo)) {}

TBaseFilter::~TBaseFilter() = default;

// shared_from_this needs the filter to be owned by a shared_ptr, which is why filters must be made
// with std::make_shared.
std::shared_ptr<IUnknown> TBaseFilter::QueryInterface(const TGUID& iid) {
  std::shared_ptr<TBaseFilter> self = shared_from_this();
  if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter)
    return std::static_pointer_cast<IBaseFilter>(self);
  // The factory and vendor flag are copied out under the lock and used after it is released, so a
  // factory may call back into the filter. For a duplicated iid the last registration wins, and a
  // factory wins over a vendor interface with the same iid.
  std::function<std::shared_ptr<IUnknown>()> factory;
  bool vendor = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, f] : interfaces_)
      if (id == iid) factory = f;
    for (const auto& [id, h] : vendorInterfaces_)
      if (id == iid) vendor = true;
  }
  if (factory) return factory();
  // Each query makes a new wrapper object, so two queries for one vendor iid return distinct
  // objects.
  if (vendor) return std::make_shared<TVendorInterfaceObject>(self, iid);
  return QueryFilterInterface(iid);
}

// A request for the current state returns S_OK without calling OnStateChange, and the new state is
// stored only after OnStateChange succeeds, so a failing subclass leaves the filter in its old
// state.
HRESULT TBaseFilter::ChangeState(FILTER_STATE to) {
  const FILTER_STATE from = state_.load();
  if (from == to) return S_OK;
  const HRESULT hr = OnStateChange(from, to);
  if (FAILED(hr)) return hr;
  state_.store(to);
  return S_OK;
}

HRESULT TBaseFilter::Stop() { return ChangeState(State_Stopped); }
HRESULT TBaseFilter::Pause() { return ChangeState(State_Paused); }
// The start time is not used; Run only moves the state to running.
HRESULT TBaseFilter::Run(REFERENCE_TIME) { return ChangeState(State_Running); }

// The timeout is not used because state changes finish before the call returns.
HRESULT TBaseFilter::GetState(uint32_t, FILTER_STATE& state) {
  state = state_.load();
  return S_OK;
}

HRESULT TBaseFilter::SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) {
  std::lock_guard lock(mutex_);
  // Kept as a weak reference; GetSyncSource hands back null once the clock is gone.
  clock_ = clock;
  return S_OK;
}

HRESULT TBaseFilter::GetSyncSource(std::shared_ptr<IReferenceClock>& clock) {
  std::lock_guard lock(mutex_);
  clock = clock_.lock();
  return S_OK;
}

HRESULT TBaseFilter::EnumPins(std::vector<std::shared_ptr<IPin>>& pins) {
  pins = Pins();
  return S_OK;
}

std::vector<std::shared_ptr<IPin>> TBaseFilter::Pins() {
  std::shared_ptr<TBaseFilter> self = shared_from_this();
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<IPin>> pins;
  pins.reserve(pins_.size());
  // Each pointer shares the filter's control block rather than owning the pin, so holding a pin
  // keeps the whole filter and its pin storage alive.
  for (const auto& pin : pins_) pins.emplace_back(self, static_cast<IPin*>(pin.get()));
  return pins;
}

std::shared_ptr<IPin> TBaseFilter::PinPtr(const TBasePin* pin) {
  std::shared_ptr<TBaseFilter> self = shared_from_this();
  return std::shared_ptr<IPin>(self, static_cast<IPin*>(const_cast<TBasePin*>(pin)));
}

// Looks for the first pin whose name matches, in enumeration order; removed pins are not searched.
HRESULT TBaseFilter::FindPin(std::string_view id, std::shared_ptr<IPin>& pin) {
  pin = nullptr;
  const TBasePin* found = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (const auto& p : pins_)
      if (p->Name() == id) {
        found = p.get();
        break;
      }
  }
  if (!found) return VFW_E_NOT_FOUND;
  pin = PinPtr(found);
  return S_OK;
}

HRESULT TBaseFilter::QueryFilterInfo(FILTER_INFO& info) {
  std::lock_guard lock(mutex_);
  info.achName = name_;
  info.pGraph = graph_.lock();
  return S_OK;
}

HRESULT TBaseFilter::JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph, std::string_view name) {
  {
    std::lock_guard lock(mutex_);
    graph_ = graph;
    // Leaving a graph, with a null graph, clears the name whatever name was passed; OnJoinedGraph
    // runs after the lock is released.
    name_ = graph ? std::string(name) : std::string();
  }
  OnJoinedGraph();
  return S_OK;
}

HRESULT TBaseFilter::QueryVendorInfo(std::string& info) {
  // A filter constructed without vendor info reports E_NOTIMPL.
  if (vendorInfo_.empty()) return E_NOTIMPL;
  info = vendorInfo_;
  return S_OK;
}

HRESULT TBaseFilter::GetClassID(TGUID& clsid) {
  clsid = clsid_;
  return S_OK;
}

std::string TBaseFilter::Name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::shared_ptr<IFilterGraph> TBaseFilter::Graph() const {
  std::lock_guard lock(mutex_);
  return graph_.lock();
}

std::vector<TVendorCall> TBaseFilter::VendorCalls() const {
  std::lock_guard lock(mutex_);
  return {vendorCalls_.begin(), vendorCalls_.end()};
}

void TBaseFilter::ClearVendorCalls() {
  std::lock_guard lock(mutex_);
  vendorCalls_.clear();
}

TBasePin& TBaseFilter::AddPin(std::unique_ptr<TBasePin> pin) {
  std::lock_guard lock(mutex_);
  pins_.push_back(std::move(pin));
  return *pins_.back();
}

std::vector<TBasePin*> TBaseFilter::PinObjects() const {
  std::lock_guard lock(mutex_);
  std::vector<TBasePin*> result;
  for (const auto& pin : pins_) result.push_back(pin.get());
  return result;
}

// A removed pin is moved to removedPins_ instead of being destroyed, so aliasing pointers and
// references to it stay valid; a pin that is not in pins_ is ignored.
void TBaseFilter::RemovePin(const TBasePin& pin) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(pins_.begin(), pins_.end(), [&](const auto& p) { return p.get() == &pin; });
  if (it == pins_.end()) return;
  removedPins_.push_back(std::move(*it));
  pins_.erase(it);
}

void TBaseFilter::AddInterface(const TGUID& iid, std::function<std::shared_ptr<IUnknown>()> factory) {
  std::lock_guard lock(mutex_);
  interfaces_.emplace_back(iid, std::move(factory));
}

void TBaseFilter::AddVendorInterface(const TGUID& iid, TVendorHandler handler) {
  std::lock_guard lock(mutex_);
  vendorInterfaces_.emplace_back(iid, std::move(handler));
}

HRESULT TBaseFilter::InvokeVendor(const TGUID& iid, int32_t method, std::span<const TVendorArg> args) {
  TVendorHandler handler;
  // The arguments are recorded before the handler runs, so values read through pointers are the
  // ones passed in, not what the handler writes back.
  TVendorCall call{iid, method, RecordVendorArgs(args), S_OK};
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, h] : vendorInterfaces_)
      if (id == iid) handler = h;
  }
  // The handler is called without the lock; an iid with no handler gives E_NOINTERFACE and is
  // still logged.
  const HRESULT hr = handler ? handler(method, args) : E_NOINTERFACE;
  call.Result = hr;
  std::lock_guard lock(mutex_);
  vendorCalls_.push_back(std::move(call));
  // For example, the 257th call makes 257 entries, and the oldest is popped to return to 256.
  if (vendorCalls_.size() > kMaxRecordedCalls) vendorCalls_.pop_front();
  return hr;
}

}  // namespace platform::media
