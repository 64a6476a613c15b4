#pragma once
// The multiplexer of a decoder family ("Mux"): MPEG-2 video on input 0, MPEG audio or AC-3
// on input 1, an MPEG program stream out (avmux_dvd). Its vendor interface IMpgMuxer
// accepts every call.

#include "media/GstFilter.h"

namespace platform::media {

class TMpegMuxFilter : public TGstFilter {
 public:
  explicit TMpegMuxFilter(const TGUID& clsid);
  bool BuildElements(TGstBuildContext& ctx) override;
  // Each input waits for the other one's stream to catch up on a thread of its own: its
  // own appsrc's, else a queue of up to 5 s that it begins with.
  bool QueuesInput(const TBasePin& input) const override;
};

}  // namespace platform::media
