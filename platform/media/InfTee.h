#pragma once
// "Infinite Pin Tee Filter": one input, and always one free output besides the connected
// ones ("Output1", "Output2", ...); every output carries the input's type (GStreamer tee
// with a queue per branch).

#include "media/GstFilter.h"

namespace platform::media {

class TInfTee : public TGstFilter {
 public:
  TInfTee();
  bool BuildElements(TGstBuildContext& ctx) override;
  // Called by the output pins when their connection changes.
  void OutputsChanged();
  AM_MEDIA_TYPE InputType();
  std::vector<TBasePin*> Outputs() const {
    std::vector<TBasePin*> outputs = PinObjects();
    outputs.erase(outputs.begin());
    return outputs;
  }

 private:
  int32_t nextOutput_ = 1;
};

}  // namespace platform::media
