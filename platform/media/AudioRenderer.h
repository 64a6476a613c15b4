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
    uint64_t Latest = UINT64_MAX;      // the newest buffer's presentation time
    // The fake sink only, of the buffers it played (in time): the pitch of the first
    // channel in the latest one (0 without two whole periods), and how many carried sound
    // (not all samples zero), so that a test hears which tone plays.
    double ToneHz = 0;
    uint64_t AudibleBuffers = 0;
  };
  TStatistics Statistics() const;
  // The clock time of the pipeline (ns), 0 when not built.
  uint64_t ClockTime() const;

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;
  void OnRelease() override;

 private:
  static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static void OnRendered(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer self);
  mutable std::mutex statsMutex_;
  TStatistics stats_;
  GstElement* sink_ = nullptr;
};

}  // namespace platform::media
