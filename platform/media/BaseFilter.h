#pragma once
// The common implementation of a filter: class id, name and graph, state, pins in
// enumeration order, extra interfaces and vendor interfaces whose calls are recorded.
// Every filter of the model derives from it; create filters with std::make_shared.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

class TBasePin;

class TBaseFilter : public IBaseFilter, public std::enable_shared_from_this<TBaseFilter> {
 public:
  explicit TBaseFilter(const TGUID& clsid, std::string vendorInfo = {});
  ~TBaseFilter() override;
  TBaseFilter(const TBaseFilter&) = delete;
  TBaseFilter& operator=(const TBaseFilter&) = delete;

  // IUnknown: IUnknown, IMediaFilter, IBaseFilter, the interfaces added with AddInterface and
  // AddVendorInterface, then QueryFilterInterface of the subclass.
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;

  // IMediaFilter
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(uint32_t timeoutMs, FILTER_STATE& state) override;
  HRESULT SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) override;
  HRESULT GetSyncSource(std::shared_ptr<IReferenceClock>& clock) override;

  // IBaseFilter
  HRESULT EnumPins(std::vector<std::shared_ptr<IPin>>& pins) override;
  HRESULT FindPin(std::string_view id, std::shared_ptr<IPin>& pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO& info) override;
  HRESULT JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph, std::string_view name) override;
  HRESULT QueryVendorInfo(std::string& info) override;
  HRESULT GetClassID(TGUID& clsid) override;

  // Conveniences for C++ callers and tests.
  std::vector<std::shared_ptr<IPin>> Pins();
  // A pin of this filter as a counted reference (it keeps the filter alive, as in COM).
  std::shared_ptr<IPin> PinPtr(const TBasePin* pin);
  std::string Name() const;
  std::shared_ptr<IFilterGraph> Graph() const;
  FILTER_STATE State() const { return state_.load(); }
  const TGUID& ClassId() const { return clsid_; }
  // The vendor calls this filter received, oldest first (the last 256 are kept).
  std::vector<TVendorCall> VendorCalls() const;
  void ClearVendorCalls();

 protected:
  // Appends a pin (enumeration order is the order of adding). Removed pins stay alive until
  // the filter dies, so references held elsewhere never dangle.
  TBasePin& AddPin(std::unique_ptr<TBasePin> pin);
  void RemovePin(const TBasePin& pin);
  // The pins in order as plain objects (usable in the constructor, unlike Pins()).
  std::vector<TBasePin*> PinObjects() const;

  // Extra interface: the factory makes the object handed out for iid (the object may hold a
  // counted reference to this filter; the filter keeps none to it).
  void AddInterface(const TGUID& iid, std::function<std::shared_ptr<IUnknown>()> factory);
  // A vendor interface known by IID and method number; every call is recorded, then handled.
  using TVendorHandler = std::function<HRESULT(int32_t method, std::span<const TVendorArg> args)>;
  void AddVendorInterface(const TGUID& iid, TVendorHandler handler);
  // Interfaces a subclass implements itself (return nullptr for none).
  virtual std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) { return nullptr; }

  // Called before a state change is stored; a failure keeps the old state.
  virtual HRESULT OnStateChange(FILTER_STATE from, FILTER_STATE to) { return S_OK; }
  // Called after the filter joined (graph set) or left (graph null) a graph.
  virtual void OnJoinedGraph() {}

 private:
  friend class TVendorInterfaceObject;
  HRESULT ChangeState(FILTER_STATE to);
  HRESULT InvokeVendor(const TGUID& iid, int32_t method, std::span<const TVendorArg> args);

  const TGUID clsid_;
  const std::string vendorInfo_;
  std::atomic<FILTER_STATE> state_{State_Stopped};

  mutable std::mutex mutex_;
  std::string name_;
  std::weak_ptr<IFilterGraph> graph_;
  std::weak_ptr<IReferenceClock> clock_;  // the graph holds the clock; a renderer's clock holds its filter
  std::vector<std::unique_ptr<TBasePin>> pins_;
  std::vector<std::unique_ptr<TBasePin>> removedPins_;
  std::vector<std::pair<TGUID, std::function<std::shared_ptr<IUnknown>()>>> interfaces_;
  std::vector<std::pair<TGUID, TVendorHandler>> vendorInterfaces_;
  std::deque<TVendorCall> vendorCalls_;
};

// Records a vendor call's arguments as TVendorCall does.
std::vector<TVendorValue> RecordVendorArgs(std::span<const TVendorArg> args);

}  // namespace platform::media
