#pragma once
// Drops what reaches a decoder's branch while held, at the entry of the branch: the queue a
// tee gives the branch when there is one, so that the queue's thread is not woken for every
// buffer only to throw it away; otherwise the decoder's own input. A branch fed by an appsrc
// of its own is marked held, and nothing is pushed into that appsrc meanwhile. The decoder
// keeps its own drop at its input as well, which also holds for a pipeline built while held.
#include <gst/gst.h>

#include <mutex>

namespace platform::media {

class TBranchHold {
 public:
  TBranchHold() = default;
  ~TBranchHold();
  TBranchHold(const TBranchHold&) = delete;
  TBranchHold& operator=(const TBranchHold&) = delete;

  // head: the first element of the decoder's chain; nullptr holds nothing.
  void Hold(GstElement* head);
  void Release();

 private:
  void ReleaseLocked();

  std::mutex mutex_;
  GstPad* pad_ = nullptr;
  gulong probe_ = 0;
  GstElement* source_ = nullptr;  // the branch's own appsrc, marked held
};

// True when the appsrc feeds a branch that is held (false for nullptr).
bool IsBranchHeld(GstElement* appsrc);

// The pad where the branch that begins with the element starts: the sink pad of a queue
// right before it, else its own sink pad (a new reference; nullptr without one).
GstPad* BranchEntryPad(GstElement* head);

}  // namespace platform::media
