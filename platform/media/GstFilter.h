#pragma once
// Base of the filters whose media GStreamer carries: a TBaseFilter that builds its
// elements into the graph's pipeline when the graph runs.

#include <gst/gst.h>

#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

#include "media/BaseFilter.h"
#include "media/BasePin.h"
#include "media/GstRuntime.h"

namespace platform::media {

class TGstFilter : public TBaseFilter, public IGstElementFilter {
 public:
  using TBaseFilter::TBaseFilter;

  void ReleaseElements() override;
  // True when the elements behind the input pin begin with a queue of their own, which
  // gives the branch a thread of its own.
  virtual bool QueuesInput(const TBasePin&) const { return false; }

 protected:
  // Makes the elements in order and links them; nullptr when one is missing. The elements
  // are remembered and forgotten again by ReleaseElements.
  struct TChain {
    GstElement* First = nullptr;
    GstElement* Last = nullptr;
  };
  TChain MakeChain(TGstBuildContext& ctx, std::initializer_list<const char*> factories);
  // A decoder's chain behind the input pin: a queue of up to 2 s gives the elements a thread
  // of their own, unless the branch already runs on one (a demultiplexer output, or a tee's
  // queue: a further hop per buffer would cost more than it moves), while one splitter
  // feeding several decoders needs it. The queue stands after the first `beforeQueue`
  // elements: a parser there hands the queue whole pictures instead of the file's packs, so
  // the splitter, which waits on a full queue, wakes once a picture rather than once a pack.
  TChain MakeDecoderChain(TGstBuildContext& ctx, const std::shared_ptr<IPin>& input,
                          std::initializer_list<const char*> factories, size_t beforeQueue = 0);
  GstElement* Make(TGstBuildContext& ctx, const char* factory);
  static GstPad* StaticPad(GstElement* element, const char* name);  // caller unrefs
  // Remembered elements (the last one made of that factory), valid while built.
  GstElement* Element(const char* factory) const;
  // Called at ReleaseElements before the references are dropped.
  virtual void OnRelease() {}

  mutable std::mutex elementsMutex_;

 private:
  TChain LinkChain(TGstBuildContext& ctx, std::span<const char* const> factories);
  std::vector<GstElement*> elements_;
};

// Pin numbering helpers shared by the filters.
TBasePin* AsBasePin(const std::shared_ptr<IPin>& pin);

// True when the element was made by the factory of that name (false for nullptr).
bool MadeBy(GstElement* element, const char* factory);

}  // namespace platform::media
