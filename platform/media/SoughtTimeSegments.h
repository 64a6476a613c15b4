#pragma once
// Makes a program-stream splitter that reads its input as a stream start its segments at the
// time a seek asked for. Such a splitter turns a seek in time into a seek in bytes by its
// average byte rate so far and turns the bytes back into the time of its new segment by the
// rate it has when that segment comes, which has moved on meanwhile when it read further
// into the file: the segment then starts a little before or after the time asked, and the
// position the player reports after the seek (the first picture's time, cut to the segment)
// reads short of it. Here the segment that follows the flush of an accurate seek in time is
// moved to start at the time asked; the pictures keep their times.

#include <gst/gst.h>

#include <mutex>
#include <optional>
#include <set>

namespace platform::media {

class TSoughtTimeSegments {
 public:
  // The splitter's input: the seeks in time it passes upstream are noted.
  void WatchInput(GstPad* input);
  // An output of the splitter: its segment after a flush starts at the time noted.
  void WatchOutput(GstPad* output);
  // A new pipeline: nothing noted.
  void Reset();

 private:
  static GstPadProbeReturn OnSeek(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn OnOutputEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);

  std::mutex mutex_;
  std::optional<GstClockTime> sought_;
  std::set<const GstPad*> flushed_;  // outputs whose next segment follows a seek
};

}  // namespace platform::media
