#pragma once
// The common implementation of a pin: direction, name, preferred media types, the
// connection (peer and media type) and the byte push path. Input pins take data in
// OnReceive; output pins send it with Deliver.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

class TBaseFilter;

class TBasePin : public IPin {
 public:
  TBasePin(TBaseFilter& filter, PIN_DIRECTION direction, std::string name,
           std::vector<AM_MEDIA_TYPE> mediaTypes = {});
  ~TBasePin() override = default;
  TBasePin(const TBasePin&) = delete;
  TBasePin& operator=(const TBasePin&) = delete;

  // IUnknown: IUnknown, IPin, the pin's added interfaces, then QueryPinInterface.
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;

  // IPin
  HRESULT Connect(const std::shared_ptr<IPin>& receivePin, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(const std::shared_ptr<IPin>& connector, const AM_MEDIA_TYPE& mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(std::shared_ptr<IPin>& pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE& mt) override;
  HRESULT QueryPinInfo(PIN_INFO& info) override;
  HRESULT QueryDirection(PIN_DIRECTION& dir) override;
  HRESULT QueryId(std::string& id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE& mt) override;
  HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>& types) override;
  HRESULT Receive(std::span<const uint8_t> data) override;

  // Conveniences.
  TBaseFilter& Filter() const { return filter_; }
  PIN_DIRECTION Direction() const { return direction_; }
  const std::string& Name() const { return name_; }
  std::shared_ptr<IPin> Self();
  std::shared_ptr<IPin> Peer() const;
  bool IsConnected() const { return Peer() != nullptr; }
  AM_MEDIA_TYPE ConnectionType() const;
  // Output pins: hands bytes to the connected input pin on the caller's thread.
  // VFW_E_NOT_CONNECTED without a peer.
  HRESULT Deliver(std::span<const uint8_t> data);
  // Replaces the preferred media types (pattern types; an empty list accepts anything).
  void SetMediaTypes(std::vector<AM_MEDIA_TYPE> types);
  // Changes the connection's media type in place (a decoder learning the picture size).
  void SetConnectionType(const AM_MEDIA_TYPE& mt);
  // Adds an interface to this pin (IKsPropertySet, IMPEG2PIDMap...); see TBaseFilter.
  void AddInterface(const TGUID& iid, std::function<std::shared_ptr<IUnknown>()> factory);

 protected:
  // The preferred media types (default: those given at construction / SetMediaTypes).
  virtual std::vector<AM_MEDIA_TYPE> MediaTypes() const;
  // S_OK when the pin takes mt. Default: mt matches one of MediaTypes() (patterns, GUID_NULL
  // wildcards); an empty list accepts everything.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) const;
  // Both sides are set; a failure undoes the connection.
  virtual HRESULT CompleteConnect(const std::shared_ptr<IPin>& peer) { return S_OK; }
  // The connection is being broken on this side.
  virtual void BreakConnect() {}
  // Input pins: the bytes of one Receive while the filter is not stopped.
  virtual HRESULT OnReceive(std::span<const uint8_t> data) { return E_NOTIMPL; }
  virtual std::shared_ptr<IUnknown> QueryPinInterface(const TGUID& iid) { return nullptr; }

 private:
  void SetConnection(const std::shared_ptr<IPin>& peer, const AM_MEDIA_TYPE& mt);
  void ClearConnection();

  TBaseFilter& filter_;
  const PIN_DIRECTION direction_;
  const std::string name_;
  mutable std::mutex mutex_;
  std::vector<AM_MEDIA_TYPE> mediaTypes_;
  std::weak_ptr<IPin> peer_;
  AM_MEDIA_TYPE connectionType_;
  bool connected_ = false;
  std::vector<std::pair<TGUID, std::function<std::shared_ptr<IUnknown>()>>> interfaces_;
};

}  // namespace platform::media
