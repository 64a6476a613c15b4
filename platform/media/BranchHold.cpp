#include "media/BranchHold.h"

#include "media/GstFilter.h"

namespace platform::media {

namespace {

GstPadProbeReturn DropBuffers(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

}  // namespace

GstPad* BranchEntryPad(GstElement* head) {
  GstPad* sink = head ? gst_element_get_static_pad(head, "sink") : nullptr;
  GstPad* upstream = sink ? gst_pad_get_peer(sink) : nullptr;
  GstElement* feeder = upstream ? gst_pad_get_parent_element(upstream) : nullptr;
  if (upstream) gst_object_unref(upstream);
  if (MadeBy(feeder, "queue")) {
    GstPad* queueSink = gst_element_get_static_pad(feeder, "sink");
    if (queueSink) {
      gst_object_unref(sink);
      sink = queueSink;
    }
  }
  if (feeder) gst_object_unref(feeder);
  return sink;
}

TBranchHold::~TBranchHold() { Release(); }

void TBranchHold::Hold(GstElement* head) {
  GstPad* pad = BranchEntryPad(head);
  std::lock_guard lock(mutex_);
  if (pad_) {
    if (probe_) gst_pad_remove_probe(pad_, probe_);
    gst_object_unref(pad_);
  }
  pad_ = pad;
  constexpr auto kData = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
  probe_ = pad ? gst_pad_add_probe(pad, kData, &DropBuffers, nullptr, nullptr) : 0;
}

void TBranchHold::Release() {
  std::lock_guard lock(mutex_);
  if (!pad_) return;
  if (probe_) gst_pad_remove_probe(pad_, probe_);
  gst_object_unref(pad_);
  pad_ = nullptr;
  probe_ = 0;
}

}  // namespace platform::media
