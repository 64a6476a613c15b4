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

 protected:
  void OnRelease() override;
};

// Lets go of gst-libav's muxer in a stopped graph (the NULL state) before the caller drops
// its reference. The muxer keeps a reference to itself for each caps its inputs took
// (WatchMuxerInput counts them), so it outlives its graph with its pads and libav context.
// It is taken out of its bin, so that it holds nothing of the graph; in a sanitizer build,
// the leak checks are told that what stays of it is the library's when it holds no more
// references than the caller's and those. A reference the project forgot is reported, and
// so is a muxer forgotten inside its graph, with the graph.
void DetachStoppedMuxer(GstElement* mux);

// Counts the caps that an input of gst-libav's muxer takes (sanitizer builds; nothing in
// others), for DetachStoppedMuxer.
void WatchMuxerInput(GstElement* mux, GstPad* input);

}  // namespace platform::media
