#pragma once
// "Infinite Pin Tee Filter": one input, and always one free output besides the connected
// ones ("Output1", "Output2", ...); every output carries the input's type (GStreamer tee
// with a queue per branch; right behind a demultiplexer output, an appsrc per branch).

#include "media/GstFilter.h"

namespace platform::media {

class TInfTee : public TGstFilter {
 public:
  TInfTee();
  bool BuildElements(TGstBuildContext& ctx) override;
  // The outputs that take part in the pipeline. With more than one, each runs behind a
  // queue of its own; a single one runs on the input's thread.
  size_t LinkedOutputs(const TGstBuildContext& ctx) const;
  // Called by the output pins when their connection changes.
  void OutputsChanged();
  AM_MEDIA_TYPE InputType();
  TBasePin* Input() const { return PinObjects().front(); }
  std::vector<TBasePin*> Outputs() const {
    std::vector<TBasePin*> outputs = PinObjects();
    outputs.erase(outputs.begin());
    return outputs;
  }

 private:
  int32_t nextOutput_ = 1;
};

// The tee the pin belongs to (nullptr when it is not a tee's).
const TInfTee* TeeOf(const std::shared_ptr<IPin>& pin);

// True when buffers reach the input pin from an appsrc that serves its branch alone: the pin
// is fed by a demultiplexer output, or by a tee right behind one (see TInfTee::BuildElements).
bool HasOwnSource(const TBasePin& input);

// True when buffers reach the input pin on a streaming thread that serves its branch alone,
// so the branch needs no queue of its own: an appsrc of its own (HasOwnSource), or the
// queue that a tee gives each of several branches. A tee's single branch runs on the tee's
// input thread and is judged by that.
bool BranchHasOwnThread(const TGstBuildContext& ctx, const TBasePin& input);

}  // namespace platform::media
