#pragma once
// "Stream OnOff Control": lets the audio through or silences it (GStreamer volume with
// mute, which keeps the stream and its clock running). Vendor interface IID_IStreamOnOff,
// method 2 with a 32-bit switch: 1 on, 0 off.

#include <atomic>

#include "media/GstFilter.h"

namespace platform::media {

class TStreamOnOffFilter : public TGstFilter {
 public:
  TStreamOnOffFilter();
  bool BuildElements(TGstBuildContext& ctx) override;
  bool IsOn() const { return on_.load(); }

 protected:
  void OnRelease() override;

 private:
  HRESULT Switch(int32_t method, std::span<const TVendorArg> args);
  std::atomic<bool> on_{true};
  GstElement* volume_ = nullptr;
};

}  // namespace platform::media
