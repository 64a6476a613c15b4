/*
 * Keeps the graph's filters as named entries in insertion order. It links their pins either
 * directly or by inserting intermediate filters, taken first from the graph and then from the
 * registry, up to a fixed chain depth. A state change pauses every filter, hands the requested
 * state to the runtime, and then runs the filters; seeking and duration go straight to the
 * runtime. Events are queued under their own mutex and wake waiters in GetEvent and
 * WaitForCompletion. mutex_ is recursive because connect and render call AddFilter, RemoveFilter
 * and Filters while already holding it.
 */
#include "media/FilterGraphManager.h"

#include <algorithm>
#include <chrono>

#include "media/FilterRegistry.h"
#include "media/GstRuntime.h"

namespace platform::media {

namespace {

// Depths 0 to 3 may each insert one filter, so at most four intermediate filters can sit between
// the starting pin and the target or the end of a render.
constexpr int kMaxChainDepth = 4;

// Returns nullptr when the pin is null or cannot report its owning filter.
std::shared_ptr<IBaseFilter> OwnerOf(const std::shared_ptr<IPin>& pin) {
  PIN_INFO info;
  if (!pin || FAILED(pin->QueryPinInfo(info))) return nullptr;
  return info.pFilter;
}

// A pin counts as free when ConnectedTo fails, meaning it has no peer.
bool IsFree(const std::shared_ptr<IPin>& pin) {
  std::shared_ptr<IPin> peer;
  return FAILED(pin->ConnectedTo(peer));
}

// Gives an empty result when the filter cannot enumerate its pins; pins whose direction query
// fails are skipped.
std::vector<std::shared_ptr<IPin>> FreePins(const std::shared_ptr<IBaseFilter>& filter, PIN_DIRECTION direction) {
  std::vector<std::shared_ptr<IPin>> pins, result;
  if (FAILED(filter->EnumPins(pins))) return result;
  for (const auto& pin : pins) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(dir)) && dir == direction && IsFree(pin)) result.push_back(pin);
  }
  return result;
}

// True when some input pin of the filter takes one of the output pin's media types.
bool AcceptsAnyType(const std::shared_ptr<IBaseFilter>& filter, const std::vector<AM_MEDIA_TYPE>& types) {
  // Only free inputs count, and only types that IsFullMediaType accepts are offered to
  // QueryAccept.
  for (const auto& in : FreePins(filter, PINDIR_INPUT))
    for (const auto& mt : types)
      if (IsFullMediaType(mt) && in->QueryAccept(mt) == S_OK) return true;
  return false;
}

}  // namespace

std::shared_ptr<TFilterGraphManager> TFilterGraphManager::Create() {
  // The constructor is private and every instance lives in a shared_ptr, because QueryInterface
  // and AddFilter depend on shared_from_this.
  return std::shared_ptr<TFilterGraphManager>(new TFilterGraphManager());
}

TFilterGraphManager::TFilterGraphManager() : runtime_(std::make_unique<TGstRuntime>(*this)) {}

TFilterGraphManager::~TFilterGraphManager() {
  // The pipeline stops first. Then, for each filter, every link is broken on both ends and the
  // filter is told it has left the graph through a null graph and an empty name.
  runtime_->Stop();
  for (auto& entry : filters_) {
    entry.Filter->Stop();
    std::vector<std::shared_ptr<IPin>> pins;
    entry.Filter->EnumPins(pins);
    for (const auto& pin : pins) {
      std::shared_ptr<IPin> peer;
      if (SUCCEEDED(pin->ConnectedTo(peer))) peer->Disconnect();
      pin->Disconnect();
    }
    entry.Filter->JoinFilterGraph(nullptr, {});
  }
}

std::shared_ptr<IUnknown> TFilterGraphManager::QueryInterface(const TGUID& iid) {
  auto self = shared_from_this();
  // IUnknown and IFilterGraph both resolve to the IGraphBuilder base, so those three queries
  // return the same pointer.
  if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
    return std::static_pointer_cast<IGraphBuilder>(self);
  if (iid == IID_IMediaControl) return std::static_pointer_cast<IMediaControl>(self);
  if (iid == IID_IMediaSeeking) return std::static_pointer_cast<IMediaSeeking>(self);
  if (iid == IID_IMediaEvent) return std::static_pointer_cast<IMediaEvent>(self);
  if (iid == IID_IMediaFilter) return std::static_pointer_cast<IMediaFilter>(self);
  return nullptr;
}

std::string TFilterGraphManager::UniqueName(std::string_view name) const {
  auto taken = [&](std::string_view n) {
    return std::any_of(filters_.begin(), filters_.end(), [&](const TEntry& e) { return e.Name == n; });
  };
  // Example: with "Source" and "Source 0001" taken, "Source" yields "Source 0002", since i=1 is
  // taken and i=2 is free.
  if (!taken(name)) return std::string(name);
  for (int i = 1;; ++i) {
    char suffix[16];
    // The suffix is a space plus the number padded to four digits; numbers above 9999 simply print
    // wider.
    std::snprintf(suffix, sizeof suffix, " %04d", i);
    std::string candidate = std::string(name) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

HRESULT TFilterGraphManager::AddFilter(const std::shared_ptr<IBaseFilter>& filter, std::string_view name) {
  if (!filter) return E_POINTER;
  std::string unique;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : filters_)
      if (e.Filter == filter) return VFW_E_DUPLICATE_NAME;
    unique = UniqueName(name);
    // The entry is listed before JoinFilterGraph runs outside the lock, so the filter receives its
    // final unique name; if joining fails, the entry is erased again.
    filters_.push_back({filter, unique});
  }
  const HRESULT hr = filter->JoinFilterGraph(std::static_pointer_cast<IGraphBuilder>(shared_from_this()), unique);
  if (FAILED(hr)) {
    std::lock_guard lock(mutex_);
    std::erase_if(filters_, [&](const TEntry& e) { return e.Filter == filter; });
    return hr;
  }
  return S_OK;
}

HRESULT TFilterGraphManager::RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) {
  if (!filter) return E_POINTER;
  {
    std::lock_guard lock(mutex_);
    const bool present =
        std::any_of(filters_.begin(), filters_.end(), [&](const TEntry& e) { return e.Filter == filter; });
    if (!present) return VFW_E_NOT_FOUND;
  }
  std::vector<std::shared_ptr<IPin>> pins;
  filter->EnumPins(pins);
  // Each link is broken on both sides, the peer first and then the pin itself.
  for (const auto& pin : pins) {
    std::shared_ptr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(peer))) peer->Disconnect();
    pin->Disconnect();
  }
  // The filter is stopped and detached before its entry is erased.
  filter->Stop();
  filter->JoinFilterGraph(nullptr, {});
  std::lock_guard lock(mutex_);
  std::erase_if(filters_, [&](const TEntry& e) { return e.Filter == filter; });
  return S_OK;
}

HRESULT TFilterGraphManager::EnumFilters(std::vector<std::shared_ptr<IBaseFilter>>& filters) {
  // Returns a copy taken under the lock, so later graph changes do not alter the caller's vector.
  filters = Filters();
  return S_OK;
}

std::vector<std::shared_ptr<IBaseFilter>> TFilterGraphManager::Filters() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<IBaseFilter>> result;
  for (const auto& e : filters_) result.push_back(e.Filter);
  return result;
}

HRESULT TFilterGraphManager::FindFilterByName(std::string_view name, std::shared_ptr<IBaseFilter>& filter) {
  std::lock_guard lock(mutex_);
  // The output is cleared first, so a miss yields null together with VFW_E_NOT_FOUND. AddFilter
  // keeps names unique, so the first match is the only one.
  filter = nullptr;
  for (const auto& e : filters_)
    if (e.Name == name) {
      filter = e.Filter;
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

HRESULT TFilterGraphManager::ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                                           const AM_MEDIA_TYPE* mt) {
  if (!out || !in) return E_POINTER;
  const auto outFilter = OwnerOf(out);
  const auto inFilter = OwnerOf(in);
  FILTER_INFO info;
  // Both owning filters must report this manager as their graph. The media type, which may be
  // null, is passed unchanged to the output pin's Connect.
  if (!outFilter || !inFilter || FAILED(outFilter->QueryFilterInfo(info)) || info.pGraph.get() != this ||
      FAILED(inFilter->QueryFilterInfo(info)) || info.pGraph.get() != this)
    return VFW_E_NOT_IN_GRAPH;
  return out->Connect(in, mt);
}

HRESULT TFilterGraphManager::Disconnect(const std::shared_ptr<IPin>& pin) {
  if (!pin) return E_POINTER;
  return pin->Disconnect();
}

HRESULT TFilterGraphManager::SetDefaultSyncSource() {
  std::lock_guard lock(mutex_);
  // Drops any chosen clock, clears the explicit-choice flag, and turns the runtime's clock use
  // back on.
  clock_ = nullptr;
  clockSet_ = false;
  runtime_->UseClock(true);
  return S_OK;
}

// Connects out to in through one more filter (in the graph first, then registered),
// recursively up to the chain limit.
HRESULT TFilterGraphManager::ConnectVia(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, int depth) {
  if (depth >= kMaxChainDepth) return VFW_E_CANNOT_CONNECT;
  return TryIntermediate(out, in, depth);
}

HRESULT TFilterGraphManager::TryIntermediate(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& target,
                                             int depth) {
  const auto outFilter = OwnerOf(out);
  // A null target means rendering: the chain must end at filters with no free outputs instead of
  // at a given pin.
  const auto targetFilter = target ? OwnerOf(target) : nullptr;
  std::vector<AM_MEDIA_TYPE> types;
  // The output's types are read once and used to skip candidates that could not take any of them.
  out->EnumMediaTypes(types);

  // Tries one candidate filter: connect out to one of its free inputs, then onwards.
  auto tryFilter = [&](const std::shared_ptr<IBaseFilter>& filter) -> HRESULT {
    for (const auto& in : FreePins(filter, PINDIR_INPUT)) {
      // A null media type is passed, so the two pins negotiate the type between themselves.
      if (FAILED(ConnectDirect(out, in, nullptr))) continue;
      const auto outputs = FreePins(filter, PINDIR_OUTPUT);
      if (!target) {
        // Rendering: a filter without free outputs ends the chain.
        if (outputs.empty()) return S_OK;
        bool any = false, all = true;
        for (const auto& next : outputs) {
          const bool ok = SUCCEEDED(RenderFrom(next, depth + 1));
          any = any || ok;
          all = all && ok;
        }
        // Example: two outputs where one renders and one fails give VFW_S_PARTIAL_RENDER. If both
        // fail, the code falls through, undoes the link and tries the filter's next free input.
        if (any) return all ? S_OK : VFW_S_PARTIAL_RENDER;
      } else {
        for (const auto& next : outputs) {
          if (SUCCEEDED(ConnectDirect(next, target, nullptr))) return S_OK;
          // A direct link from next to the target is tried before inserting yet another filter one
          // level deeper.
          if (SUCCEEDED(ConnectVia(next, target, depth + 1))) return S_OK;
        }
      }
      // What failed behind this filter was undone by the attempt itself; undo the link into it.
      in->Disconnect();
      out->Disconnect();
    }
    return VFW_E_CANNOT_CONNECT;
  };

  // Filters already in the graph.
  for (const auto& filter : Filters()) {
    // The chain's own end filters are never used as intermediates.
    if (filter == outFilter || filter == targetFilter) continue;
    if (!AcceptsAnyType(filter, types)) continue;
    const HRESULT hr = tryFilter(filter);
    // The first success wins, including VFW_S_PARTIAL_RENDER.
    if (SUCCEEDED(hr)) return hr;
  }

  // Registered filters, highest merit first.
  std::vector<TFilterRegistration> registered = TFilterRegistry::Instance().AllFilters();
  // stable_sort keeps registration order among entries of equal merit.
  std::stable_sort(registered.begin(), registered.end(),
                   [](const auto& a, const auto& b) { return a.Merit > b.Merit; });
  std::vector<TGUID> tried;
  for (const auto& entry : registered) {
    if (entry.Merit < MERIT_UNLIKELY) continue;
    // A CLSID listed in several categories is instantiated at most once per search.
    if (std::find(tried.begin(), tried.end(), entry.Clsid) != tried.end()) continue;
    tried.push_back(entry.Clsid);
    std::shared_ptr<IUnknown> object;
    // An entry's own factory is used when present; otherwise the class factory of its CLSID is
    // used. A failed creation leaves the object null, which the next check skips.
    if (entry.Factory) object = entry.Factory();
    else TFilterRegistry::Instance().CreateInstance(entry.Clsid, object);
    auto filter = media::QueryInterface<IBaseFilter>(object);
    if (!filter || !AcceptsAnyType(filter, types)) continue;
    // The new filter joins the graph under its friendly name before any pin is linked, because
    // ConnectDirect requires both owners to be in this graph. If no chain forms, it is removed
    // again.
    if (FAILED(AddFilter(filter, entry.FriendlyName))) continue;
    const HRESULT hr = tryFilter(filter);
    if (SUCCEEDED(hr)) return hr;
    RemoveFilter(filter);
  }
  return target ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

HRESULT TFilterGraphManager::Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in) {
  if (!out || !in) return E_POINTER;
  PIN_DIRECTION dir;
  if (FAILED(out->QueryDirection(dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (FAILED(in->QueryDirection(dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // Both pins must be free before any attempt. From here the lock is held for the whole search, so
  // AddFilter and RemoveFilter on other threads wait until it ends.
  if (!IsFree(out) || !IsFree(in)) return VFW_E_ALREADY_CONNECTED;
  std::lock_guard lock(mutex_);
  const HRESULT direct = ConnectDirect(out, in, nullptr);
  if (SUCCEEDED(direct)) return direct;
  // An intermediate filter cannot fix a pin outside this graph, so that error returns at once. Any
  // other direct failure starts the search, whose failure code is reduced to VFW_E_CANNOT_CONNECT.
  if (direct == VFW_E_NOT_IN_GRAPH) return direct;
  const HRESULT hr = ConnectVia(out, in, 0);
  return SUCCEEDED(hr) ? hr : VFW_E_CANNOT_CONNECT;
}

HRESULT TFilterGraphManager::RenderFrom(const std::shared_ptr<IPin>& out, int depth) {
  if (depth >= kMaxChainDepth) return VFW_E_CANNOT_RENDER;
  return TryIntermediate(out, nullptr, depth);
}

HRESULT TFilterGraphManager::Render(const std::shared_ptr<IPin>& out) {
  if (!out) return E_POINTER;
  PIN_DIRECTION dir;
  if (FAILED(out->QueryDirection(dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (!IsFree(out)) return VFW_E_ALREADY_CONNECTED;
  const auto owner = OwnerOf(out);
  FILTER_INFO info;
  if (!owner || FAILED(owner->QueryFilterInfo(info)) || info.pGraph.get() != this) return VFW_E_NOT_IN_GRAPH;
  std::lock_guard lock(mutex_);
  return RenderFrom(out, 0);
}

HRESULT TFilterGraphManager::ChangeState(FILTER_STATE to) {
  std::lock_guard lock(mutex_);
  // Filters() locks the recursive mutex_ again and returns a copy, which the loops below walk.
  const auto filters = Filters();
  if (to == State_Stopped) {
    // Filters stop in reverse insertion order; then the pipeline stops and all queued events are
    // dropped.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Stop();
    runtime_->Stop();
    state_ = State_Stopped;
    std::lock_guard events(eventMutex_);
    events_.clear();
    return S_OK;
  }
  // The model's filters first see the pause, then the pipeline is built and started, so that
  // sources push into existing pipeline inputs.
  for (const auto& filter : filters) {
    const HRESULT hr = filter->Pause();
    // The first failing Pause returns its error at once, before the runtime is asked to change
    // state.
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = runtime_->SetState(to);
  // If the pipeline cannot reach the state, every filter and the pipeline are stopped and the
  // graph reports Stopped.
  if (FAILED(hr)) {
    for (const auto& filter : filters) filter->Stop();
    runtime_->Stop();
    state_ = State_Stopped;
    return hr;
  }
  // Pausing needs nothing more; only Running calls each filter's Run, with start time 0.
  if (to == State_Running)
    for (const auto& filter : filters) {
      const HRESULT runHr = filter->Run(0);
      if (FAILED(runHr)) return runHr;
    }
  state_ = to;
  return S_OK;
}

HRESULT TFilterGraphManager::Run() { return ChangeState(State_Running); }
HRESULT TFilterGraphManager::Pause() { return ChangeState(State_Paused); }
HRESULT TFilterGraphManager::Stop() { return ChangeState(State_Stopped); }
// The start time is ignored, so this behaves the same as Run().
HRESULT TFilterGraphManager::Run(REFERENCE_TIME) { return ChangeState(State_Running); }

HRESULT TFilterGraphManager::GetState(int32_t, OAFilterState& state) {
  std::lock_guard lock(mutex_);
  // The timeout is ignored; the current state is returned at once.
  state = state_;
  return S_OK;
}

HRESULT TFilterGraphManager::GetState(uint32_t, FILTER_STATE& state) {
  std::lock_guard lock(mutex_);
  state = state_;
  return S_OK;
}

FILTER_STATE TFilterGraphManager::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

HRESULT TFilterGraphManager::SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) {
  std::lock_guard lock(mutex_);
  clock_ = clock;
  clockSet_ = true;
  // A null clock turns the runtime's clock off. Every filter receives the same clock, including
  // null.
  runtime_->UseClock(clock != nullptr);
  for (const auto& e : filters_) e.Filter->SetSyncSource(clock);
  return S_OK;
}

HRESULT TFilterGraphManager::GetSyncSource(std::shared_ptr<IReferenceClock>& clock) {
  std::lock_guard lock(mutex_);
  clock = clock_;
  return S_OK;
}

HRESULT TFilterGraphManager::GetDuration(REFERENCE_TIME& duration) { return runtime_->GetDuration(duration); }
HRESULT TFilterGraphManager::GetStopPosition(REFERENCE_TIME& stop) { return runtime_->GetDuration(stop); }
HRESULT TFilterGraphManager::GetCurrentPosition(REFERENCE_TIME& current) { return runtime_->GetPosition(current); }

HRESULT TFilterGraphManager::GetPositions(REFERENCE_TIME& current, REFERENCE_TIME& stop) {
  const HRESULT hr = runtime_->GetPosition(current);
  if (FAILED(hr)) return hr;
  return runtime_->GetDuration(stop);
}

HRESULT TFilterGraphManager::SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                                          uint32_t stopFlags) {
  // Only the low two bits select the mode; with NoPositioning, S_OK returns without touching the
  // runtime.
  if ((currentFlags & 3) == AM_SEEKING_NoPositioning) return S_OK;
  if (!current) return E_POINTER;
  REFERENCE_TIME target = *current;
  if ((currentFlags & 3) == AM_SEEKING_RelativePositioning) {
    REFERENCE_TIME now = 0;
    const HRESULT hr = runtime_->GetPosition(now);
    if (FAILED(hr)) return hr;
    // Example: a relative 20000000 at position 50000000 seeks to 70000000. Any result below zero
    // is rejected.
    target += now;
  }
  if (target < 0) return E_INVALIDARG;
  return runtime_->Seek(target);
}

// Only normal speed is accepted.
HRESULT TFilterGraphManager::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT TFilterGraphManager::GetRate(double& rate) {
  rate = 1.0;
  return S_OK;
}

void TFilterGraphManager::NotifyEvent(int32_t code, int64_t param1, int64_t param2) {
  {
    std::lock_guard lock(eventMutex_);
    // The event is queued and waiters are woken before notify_ runs. The callback runs after
    // eventMutex_ is released, so it can call GetEvent.
    events_.emplace_back(code, param1, param2);
  }
  eventSignal_.notify_all();
  std::lock_guard lock(notifyMutex_);
  if (notify_) notify_();
}

void TFilterGraphManager::SetNotify(std::function<void()> notify) {
  std::lock_guard lock(notifyMutex_);
  notify_ = std::move(notify);
}

HRESULT TFilterGraphManager::GetEvent(int32_t& code, int64_t& param1, int64_t& param2, int32_t timeoutMs) {
  std::unique_lock lock(eventMutex_);
  auto ready = [&] { return !events_.empty(); };
  // A negative timeout waits without limit. A timeout of 0 only polls, returning E_ABORT when the
  // queue is empty.
  if (timeoutMs < 0) eventSignal_.wait(lock, ready);
  else if (!eventSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) return E_ABORT;
  // Events come out in the order they were queued.
  std::tie(code, param1, param2) = events_.front();
  events_.pop_front();
  return S_OK;
}

HRESULT TFilterGraphManager::WaitForCompletion(int32_t timeoutMs, int32_t& code) {
  code = 0;
  // A stopped graph returns S_OK with code 0 at once.
  if (State() == State_Stopped) return S_OK;
  // The deadline is fixed once, so each wait gets only the time left. Example: with 1000 ms and an
  // unrelated event after 300 ms, the next wait gets about 700 ms. A negative timeout keeps
  // remaining at -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int32_t remaining = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return E_ABORT;
      remaining = static_cast<int32_t>(left.count());
    }
    int32_t c = 0;
    int64_t p1 = 0, p2 = 0;
    const HRESULT hr = GetEvent(c, p1, p2, remaining);
    if (FAILED(hr)) return hr;
    // Events other than complete, user abort and error abort are taken off the queue and passed
    // over.
    if (c == EC_COMPLETE || c == EC_USERABORT || c == EC_ERRORABORT) {
      code = c;
      return S_OK;
    }
  }
}

}  // namespace platform::media
