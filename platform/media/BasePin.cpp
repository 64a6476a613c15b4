/*
 * Implements the pin base: connection negotiation, the connected state and the push path from an
 * output pin's Deliver to the peer's Receive. Connect runs on the output side, tries candidate
 * media types and calls the input pin's ReceiveConnection, which checks the type and records its
 * own side. Each side stores the peer as a weak pointer and the agreed type under mutex_. Self and
 * QueryPinInfo hand out references through the owning filter, so the filter must be held by a
 * shared_ptr. Subclasses hook CheckMediaType, CompleteConnect, BreakConnect and OnReceive.
 */
#include "media/BasePin.h"

#include "media/BaseFilter.h"

namespace platform::media {

TBasePin::TBasePin(TBaseFilter& filter, PIN_DIRECTION direction, std::string name,
                   std::vector<AM_MEDIA_TYPE> mediaTypes)
    : filter_(filter), direction_(direction), name_(std::move(name)), mediaTypes_(std::move(mediaTypes)) {}

std::shared_ptr<IUnknown> TBasePin::QueryInterface(const TGUID& iid) {
  if (iid == IID_IUnknown || iid == IID_IPin) return Self();
  std::function<std::shared_ptr<IUnknown>()> factory;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, f] : interfaces_)
      if (id == iid) factory = f;
  }
  if (factory) return factory();
  return QueryPinInterface(iid);
}

// An aliasing pointer on the owning filter's count, not a separate owner of the pin.
std::shared_ptr<IPin> TBasePin::Self() { return filter_.PinPtr(this); }

std::shared_ptr<IPin> TBasePin::Peer() const {
  std::lock_guard lock(mutex_);
  // Needs both the flag and a live peer; if the peer object has died, the pin reads as unconnected
  // even though connected_ is still set.
  return connected_ ? peer_.lock() : nullptr;
}

AM_MEDIA_TYPE TBasePin::ConnectionType() const {
  std::lock_guard lock(mutex_);
  return connectionType_;
}

void TBasePin::SetConnection(const std::shared_ptr<IPin>& peer, const AM_MEDIA_TYPE& mt) {
  std::lock_guard lock(mutex_);
  peer_ = peer;
  connectionType_ = mt;
  connected_ = true;
}

void TBasePin::ClearConnection() {
  std::lock_guard lock(mutex_);
  peer_.reset();
  connectionType_ = AM_MEDIA_TYPE{};
  connected_ = false;
}

HRESULT TBasePin::Connect(const std::shared_ptr<IPin>& receivePin, const AM_MEDIA_TYPE* mt) {
  if (!receivePin) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  PIN_DIRECTION otherDir = PINDIR_OUTPUT;
  if (FAILED(receivePin->QueryDirection(otherDir)) || otherDir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  std::shared_ptr<IPin> otherPeer;
  // A receiving pin that already has a peer is refused before any type is tried.
  if (SUCCEEDED(receivePin->ConnectedTo(otherPeer))) return VFW_E_ALREADY_CONNECTED;

  std::vector<AM_MEDIA_TYPE> candidates;
  // A full type is the only candidate. Otherwise a partial mt, such as one giving only the major
  // type, filters the receiver's types and then this pin's own, tried in that order.
  if (mt && IsFullMediaType(*mt)) {
    candidates.push_back(*mt);
  } else {
    std::vector<AM_MEDIA_TYPE> theirs;
    receivePin->EnumMediaTypes(theirs);
    candidates = theirs;
    const std::vector<AM_MEDIA_TYPE> ours = MediaTypes();
    candidates.insert(candidates.end(), ours.begin(), ours.end());
  }
  std::shared_ptr<IPin> self = Self();
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (const AM_MEDIA_TYPE& candidate : candidates) {
    if (!IsFullMediaType(candidate)) continue;
    if (mt && !MediaTypeMatches(*mt, candidate)) continue;
    if (CheckMediaType(candidate) != S_OK) continue;
    // This side is marked connected before the peer is asked, so the peer sees a connected
    // counterpart while it completes; each failed attempt clears it again.
    SetConnection(receivePin, candidate);
    HRESULT hr = receivePin->ReceiveConnection(self, candidate);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // The peer has accepted but this side failed to complete, so the peer is disconnected to
      // leave neither side half connected.
      receivePin->Disconnect();
    }
    ClearConnection();
    // A rejected type becomes VFW_E_NO_ACCEPTABLE_TYPES and other errors are kept, so the result
    // is the last candidate's failure; if no candidate was tried, it stays
    // VFW_E_NO_ACCEPTABLE_TYPES.
    last = hr == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : hr;
  }
  return last;
}

HRESULT TBasePin::ReceiveConnection(const std::shared_ptr<IPin>& connector, const AM_MEDIA_TYPE& mt) {
  if (!connector) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  SetConnection(connector, mt);
  const HRESULT hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    ClearConnection();
    return hr;
  }
  return S_OK;
}

// Returns S_FALSE when not connected. Only this side is cleared, after BreakConnect, so the
// subclass still sees the peer while it tears down.
HRESULT TBasePin::Disconnect() {
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return S_FALSE;
  }
  BreakConnect();
  ClearConnection();
  return S_OK;
}

HRESULT TBasePin::ConnectedTo(std::shared_ptr<IPin>& pin) {
  // Also VFW_E_NOT_CONNECTED when the recorded peer has died.
  pin = Peer();
  return pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT TBasePin::ConnectionMediaType(AM_MEDIA_TYPE& mt) {
  std::lock_guard lock(mutex_);
  if (!connected_) {
    mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  mt = connectionType_;
  return S_OK;
}

HRESULT TBasePin::QueryPinInfo(PIN_INFO& info) {
  info.pFilter = std::static_pointer_cast<IBaseFilter>(filter_.shared_from_this());
  info.dir = direction_;
  info.achName = name_;
  return S_OK;
}

HRESULT TBasePin::QueryDirection(PIN_DIRECTION& dir) {
  dir = direction_;
  return S_OK;
}

HRESULT TBasePin::QueryId(std::string& id) {
  id = name_;
  return S_OK;
}

// Any result other than S_OK from CheckMediaType becomes S_FALSE.
HRESULT TBasePin::QueryAccept(const AM_MEDIA_TYPE& mt) { return CheckMediaType(mt) == S_OK ? S_OK : S_FALSE; }

HRESULT TBasePin::EnumMediaTypes(std::vector<AM_MEDIA_TYPE>& types) {
  types = MediaTypes();
  return S_OK;
}

// Only input pins take data; a stopped filter refuses with VFW_E_WRONG_STATE, while paused and
// running filters reach OnReceive.
HRESULT TBasePin::Receive(std::span<const uint8_t> data) {
  if (direction_ != PINDIR_INPUT) return E_NOTIMPL;
  if (filter_.State() == State_Stopped) return VFW_E_WRONG_STATE;
  return OnReceive(data);
}

HRESULT TBasePin::Deliver(std::span<const uint8_t> data) {
  std::shared_ptr<IPin> peer = Peer();
  if (!peer) return VFW_E_NOT_CONNECTED;
  // Called synchronously after the pin's lock is released, so the peer may call back into this
  // pin.
  return peer->Receive(data);
}

void TBasePin::SetMediaTypes(std::vector<AM_MEDIA_TYPE> types) {
  std::lock_guard lock(mutex_);
  mediaTypes_ = std::move(types);
}

void TBasePin::SetConnectionType(const AM_MEDIA_TYPE& mt) {
  std::lock_guard lock(mutex_);
  // Ignored while not connected.
  if (connected_) connectionType_ = mt;
}

void TBasePin::AddInterface(const TGUID& iid, std::function<std::shared_ptr<IUnknown>()> factory) {
  std::lock_guard lock(mutex_);
  interfaces_.emplace_back(iid, std::move(factory));
}

std::vector<AM_MEDIA_TYPE> TBasePin::MediaTypes() const {
  std::lock_guard lock(mutex_);
  return mediaTypes_;
}

HRESULT TBasePin::CheckMediaType(const AM_MEDIA_TYPE& mt) const {
  // Works on a copy of the list; an empty list accepts any type.
  const std::vector<AM_MEDIA_TYPE> types = MediaTypes();
  if (types.empty()) return S_OK;
  for (const AM_MEDIA_TYPE& pattern : types)
    if (MediaTypeMatches(pattern, mt)) return S_OK;
  return S_FALSE;
}

}  // namespace platform::media
