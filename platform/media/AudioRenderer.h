#pragma once
// The DirectSound renderer (CLSID_DSoundRender, "Default DirectSound Device"): the system
// audio sink (autoaudiosink). With TAVELO_FAKE_AUDIO=1 in the environment it is a
// synchronised fake sink, for tests. Both count what reaches them (Statistics). Its IReferenceClock is
// the pipeline's clock, which the sink provides.

#include <atomic>
#include <cstdint>
#include <vector>

#include "media/GstFilter.h"

namespace platform::media {

class TAudioRenderer : public TGstFilter {
 public:
  TAudioRenderer();
  bool BuildElements(TGstBuildContext& ctx) override;

  // What reached the sink (counted in both modes).
  struct TStatistics {
    uint64_t Buffers = 0;
    std::vector<uint64_t> Timestamps;  // presentation times in ns, the first 4096
  };
  TStatistics Statistics() const;
  // The clock time of the pipeline (ns), 0 when not built.
  uint64_t ClockTime() const;

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;
  void OnRelease() override;

 private:
  static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  mutable std::mutex statsMutex_;
  TStatistics stats_;
  GstElement* sink_ = nullptr;
};

}  // namespace platform::media
