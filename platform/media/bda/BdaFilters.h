#pragma once
// The BDA filters of a DVB-S device: the network provider, the tuner and the receiver.
//
// The tuner's input pin ("Input0") and output pin ("MPEG2 Transport") carry IKsPropertySet:
// frequency, polarity and LNB values on the input pin, demodulator values and signal
// statistics on the output pin, the vendor sets of the three tuner families for DiSEqC and
// LNB power. Tuning values go to the device's tuner backend and wait there for
// IBDA_DeviceControl::CommitChanges. Every property-set call is written to the backend's
// log as one line:
//   "QuerySupported input {set} id -> support"
//   "Set input {set} id instance N = value"        (value: int32, or the bytes in hex)
//   "Get output {set} id instance N -> value"
// The receiver's output pin pushes the device's transport stream into the graph on the
// backend's thread while the receiver is paused or running.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "TunerBackend.h"
#include "TunerDevices.h"
#include "media/BaseFilter.h"
#include "media/BasePin.h"
#include "media/bda/Bda.h"

namespace platform::media {

// The message a vendor DiSEqC block carries, or nullopt when the block is short or its
// length field is outside 3..6.
std::optional<std::vector<uint8_t>> DiseqcMessageOfBlock4(std::span<const uint8_t> block);
std::optional<std::vector<uint8_t>> DiseqcMessageOfBlock3(std::span<const uint8_t> block);

// "\\?\usb#vid_...#serial#{71985f48-1ca1-11d3-9cc8-00c04f7971e0}\tuner"
std::string BdaDevicePath(const std::string& instancePath, const TGUID& category, std::string_view reference);

class TBdaTunerFilter : public TBaseFilter, public IBDA_DeviceControl {
 public:
  TBdaTunerFilter(platform::tuners::TTunerDevice device, std::shared_ptr<platform::tuners::ITunerBackend> backend);

  using TBaseFilter::QueryInterface;
  HRESULT StartChanges() override;
  HRESULT CheckChanges() override;
  HRESULT CommitChanges() override;
  HRESULT GetChangeState(int32_t& state) override;

  // The tune request's values, committed (the network provider's push).
  HRESULT ApplyTuneRequest(const std::shared_ptr<ITuneRequest>& request);

  const platform::tuners::TTunerDevice& Device() const { return device_; }
  platform::tuners::ITunerBackend& Backend() const { return *backend_; }

  // IKsPropertySet of one pin.
  HRESULT PinSet(PIN_DIRECTION pin, const TGUID& set, uint32_t id, std::span<const uint8_t> instance,
                 std::span<const uint8_t> data);
  HRESULT PinGet(PIN_DIRECTION pin, const TGUID& set, uint32_t id, std::span<const uint8_t> instance,
                 std::span<uint8_t> data, uint32_t& returned);
  HRESULT PinQuerySupported(PIN_DIRECTION pin, const TGUID& set, uint32_t id, uint32_t& support);

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;

 private:
  platform::tuners::TTunerDevice device_;
  std::shared_ptr<platform::tuners::ITunerBackend> backend_;
  std::mutex familyMutex_;
};

class TBdaReceiverFilter : public TBaseFilter {
 public:
  TBdaReceiverFilter(platform::tuners::TTunerDevice device, std::shared_ptr<platform::tuners::ITunerBackend> backend);
  ~TBdaReceiverFilter() override;

 protected:
  HRESULT OnStateChange(FILTER_STATE from, FILTER_STATE to) override;

 private:
  platform::tuners::TTunerDevice device_;
  std::shared_ptr<platform::tuners::ITunerBackend> backend_;
  TBasePin* output_ = nullptr;
  bool streaming_ = false;
};

class TNetworkProviderFilter : public TBaseFilter, public ITuner {
 public:
  TNetworkProviderFilter();

  using TBaseFilter::QueryInterface;
  HRESULT get_TuningSpace(std::shared_ptr<ITuningSpace>& space) override;
  HRESULT put_TuningSpace(const std::shared_ptr<ITuningSpace>& space) override;
  HRESULT get_TuneRequest(std::shared_ptr<ITuneRequest>& request) override;
  HRESULT put_TuneRequest(const std::shared_ptr<ITuneRequest>& request) override;
  HRESULT get_SignalStrength(int32_t& strength) override;

  // Sends the kept request to the connected tuner (when both exist).
  HRESULT PushTuneRequest();

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;

 private:
  std::shared_ptr<TBdaTunerFilter> ConnectedTuner();

  TBasePin* output_ = nullptr;
  std::mutex mutex_;
  std::shared_ptr<ITuningSpace> space_;
  std::shared_ptr<ITuneRequest> request_;
};

}  // namespace platform::media
