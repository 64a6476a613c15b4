/*
 * Holds a branch by adding a probe that drops buffers and buffer lists at the branch's entry pad.
 * An appsrc that feeds that pad directly is marked through qdata, so IsBranchHeld can tell its
 * producer not to push. Hold releases any earlier hold first and, like Release and the destructor,
 * works under mutex_. The entry pad and appsrc are new references, kept in pad_ and source_ until
 * ReleaseLocked drops them.
 */
#include "media/BranchHold.h"

#include "media/GstFilter.h"

namespace platform::media {

namespace {

// Only data probes use this, so events and queries still pass the held pad.
GstPadProbeReturn DropBuffers(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

GQuark HeldQuark() {
  // A function-local static is initialised once, even with concurrent callers.
  static const GQuark quark = g_quark_from_static_string("tavelo-branch-held");
  return quark;
}

// The element whose output feeds the pad (a new reference; nullptr without one).
GstElement* ElementBefore(GstPad* pad) {
  GstPad* upstream = pad ? gst_pad_get_peer(pad) : nullptr;
  GstElement* feeder = upstream ? gst_pad_get_parent_element(upstream) : nullptr;
  // The feeder's reference is taken before the peer pad is released.
  if (upstream) gst_object_unref(upstream);
  return feeder;
}

// The appsrc right before the pad, when there is one (a new reference).
GstElement* OwnSourceBefore(GstPad* pad) {
  GstElement* feeder = ElementBefore(pad);
  if (MadeBy(feeder, "appsrc")) return feeder;
  if (feeder) gst_object_unref(feeder);
  return nullptr;
}

void MarkHeld(GstElement* appsrc, bool held) {
  // Clearing the mark sets the qdata to null, which IsBranchHeld reads as not held.
  if (appsrc) g_object_set_qdata(G_OBJECT(appsrc), HeldQuark(), held ? GINT_TO_POINTER(1) : nullptr);
}

}  // namespace

GstPad* BranchEntryPad(GstElement* head) {
  GstPad* sink = head ? gst_element_get_static_pad(head, "sink") : nullptr;
  GstElement* feeder = ElementBefore(sink);
  // When a queue feeds the head, the entry moves to the queue's sink pad, so dropping happens
  // before the queue.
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

bool IsBranchHeld(GstElement* appsrc) { return appsrc && g_object_get_qdata(G_OBJECT(appsrc), HeldQuark()); }

TBranchHold::~TBranchHold() { Release(); }

void TBranchHold::Hold(GstElement* head) {
  // The pad and appsrc are looked up before locking, since the lookups touch no member state.
  GstPad* pad = BranchEntryPad(head);
  GstElement* source = OwnSourceBefore(pad);
  std::lock_guard lock(mutex_);
  ReleaseLocked();
  pad_ = pad;
  constexpr auto kData = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
  // Without an entry pad no probe is added, and probe_ stays 0.
  probe_ = pad ? gst_pad_add_probe(pad, kData, &DropBuffers, nullptr, nullptr) : 0;
  source_ = source;
  MarkHeld(source_, true);
}

void TBranchHold::Release() {
  std::lock_guard lock(mutex_);
  ReleaseLocked();
}

void TBranchHold::ReleaseLocked() {
  // The appsrc is unmarked even when no pad was held.
  if (source_) {
    MarkHeld(source_, false);
    gst_object_unref(source_);
    source_ = nullptr;
  }
  if (!pad_) return;
  if (probe_) gst_pad_remove_probe(pad_, probe_);
  gst_object_unref(pad_);
  pad_ = nullptr;
  probe_ = 0;
}

}  // namespace platform::media
