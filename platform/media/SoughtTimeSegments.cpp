/*
 * Two pad probes share one noted seek time under a mutex. The input probe notes the start of each
 * accurate, flushing, forward seek in time that passes upstream, and clears the noted time for any
 * other seek that is not in bytes. The output probe marks a pad at its FLUSH_STOP and rewrites the
 * first SEGMENT that follows on that pad, so that the segment's time equals the noted start. The
 * noted time is not cleared once it has been used, so every marked output gets the same
 * correction. Reset forgets both the time and the marks.
 */
#include "media/SoughtTimeSegments.h"

namespace platform::media {

void TSoughtTimeSegments::WatchInput(GstPad* input) {
  gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &TSoughtTimeSegments::OnSeek, this, nullptr);
}

void TSoughtTimeSegments::WatchOutput(GstPad* output) {
  gst_pad_add_probe(output, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    &TSoughtTimeSegments::OnOutputEvent, this, nullptr);
}

void TSoughtTimeSegments::Reset() {
  std::lock_guard lock(mutex_);
  sought_.reset();
  flushed_.clear();
}

GstPadProbeReturn TSoughtTimeSegments::OnSeek(GstPad*, GstPadProbeInfo* info, gpointer self) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return GST_PAD_PROBE_OK;
  gdouble rate = 0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType startType = GST_SEEK_TYPE_NONE;
  gint64 start = -1;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, nullptr, nullptr);
  // The bytes the splitter sends after it keep the time noted.
  if (format == GST_FORMAT_BYTES) return GST_PAD_PROBE_OK;
  auto* segments = static_cast<TSoughtTimeSegments*>(self);
  // A seek counts as exact only when it is in time, plays forward, sets an absolute non-negative
  // start, and flushes accurately; any other seek in time clears what was noted.
  const bool exact = format == GST_FORMAT_TIME && rate > 0 && startType == GST_SEEK_TYPE_SET && start >= 0 &&
                     (flags & GST_SEEK_FLAG_FLUSH) && (flags & GST_SEEK_FLAG_ACCURATE);
  std::lock_guard lock(segments->mutex_);
  segments->sought_ = exact ? std::optional<GstClockTime>(static_cast<GstClockTime>(start)) : std::nullopt;
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn TSoughtTimeSegments::OnOutputEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  auto* segments = static_cast<TSoughtTimeSegments*>(self);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  std::lock_guard lock(segments->mutex_);
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    segments->flushed_.insert(pad);
    return GST_PAD_PROBE_OK;
  }
  // The erase both tests for the mark and consumes it, so only the first segment after each flush
  // is rewritten; without a mark or a noted time the event passes unchanged.
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT || segments->flushed_.erase(pad) == 0 || !segments->sought_)
    return GST_PAD_PROBE_OK;
  const GstSegment* given = nullptr;
  gst_event_parse_segment(event, &given);
  const GstClockTime sought = *segments->sought_;
  if (given->format != GST_FORMAT_TIME || given->rate <= 0 || !GST_CLOCK_TIME_IS_VALID(given->start) ||
      !GST_CLOCK_TIME_IS_VALID(given->time) || given->time == sought)
    return GST_PAD_PROBE_OK;
  // Start and time move together: the pictures' times stay as they are.
  const gint64 shift = static_cast<gint64>(sought) - static_cast<gint64>(given->time);
  // A backward shift larger than the segment's start would push start below zero, so such a
  // segment is left as it is. Example: sought 10 s, time 9.8 s and start 9.8 s give a shift of
  // +0.2 s and a new start of 10.0 s.
  if (shift < 0 && given->start < static_cast<guint64>(-shift)) return GST_PAD_PROBE_OK;
  GstSegment segment;
  gst_segment_copy_into(given, &segment);
  segment.time = sought;
  // Shifting start and time by the same amount keeps pts minus start plus time, which is each
  // picture's stream time, unchanged.
  segment.start = static_cast<guint64>(static_cast<gint64>(segment.start) + shift);
  segment.position = segment.start;
  if (GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.stop < segment.start) segment.stop = segment.start;
  GstEvent* moved = gst_event_new_segment(&segment);
  // The replacement keeps the original sequence number, so it still belongs to the same seek; the
  // old event is unreferenced and the new one takes its place in the probe data.
  gst_event_set_seqnum(moved, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = moved;
  return GST_PAD_PROBE_OK;
}

}  // namespace platform::media
