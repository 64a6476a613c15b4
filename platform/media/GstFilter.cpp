/*
 * Builds a filter's GStreamer elements into the pipeline through the build context and remembers
 * each one with a reference of its own, guarded by elementsMutex_. LinkChain makes and links
 * elements in order, and MakeDecoderChain may add a time-limited queue. Element finds remembered
 * elements by factory, and ReleaseElements drops every reference.
 */
#include "media/GstFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/InfTee.h"

namespace platform::media {

GstElement* TGstFilter::Make(TGstBuildContext& ctx, const char* factory) {
  GstElement* element = ctx.Make(factory);
  if (element) {
    std::lock_guard lock(elementsMutex_);
    // The extra reference keeps the element valid for Element until ReleaseElements.
    elements_.push_back(GST_ELEMENT(gst_object_ref(element)));
  }
  return element;
}

TGstFilter::TChain TGstFilter::MakeChain(TGstBuildContext& ctx, std::initializer_list<const char*> factories) {
  return LinkChain(ctx, std::span<const char* const>(factories.begin(), factories.size()));
}

TGstFilter::TChain TGstFilter::LinkChain(TGstBuildContext& ctx, std::span<const char* const> factories) {
  TChain chain;
  for (const char* factory : factories) {
    GstElement* element = Make(ctx, factory);
    // On a failure an empty chain is returned, but the elements already made stay in the pipeline
    // and in elements_.
    if (!element) return {};
    if (chain.Last && !gst_element_link(chain.Last, element)) {
      std::fprintf(stderr, "media: cannot link %s to %s\n", GST_ELEMENT_NAME(chain.Last), factory);
      return {};
    }
    if (!chain.First) chain.First = element;
    chain.Last = element;
  }
  return chain;
}

TGstFilter::TChain TGstFilter::MakeDecoderChain(TGstBuildContext& ctx, const std::shared_ptr<IPin>& input,
                                                std::initializer_list<const char*> factories,
                                                size_t beforeQueue) {
  const TBasePin* pin = AsBasePin(input);
  if (pin && BranchHasOwnThread(ctx, *pin)) return MakeChain(ctx, factories);
  std::vector<const char*> withQueue(factories.begin(), factories.end());
  // beforeQueue is clamped: for factories {a, b}, 1 gives a, queue, b, and 5 puts the queue last.
  const size_t queueAt = std::min(beforeQueue, withQueue.size());
  withQueue.insert(withQueue.begin() + static_cast<std::ptrdiff_t>(queueAt), "queue");
  const TChain chain = LinkChain(ctx, withQueue);
  // Element("queue") finds the queue just made because it searches the newest first. A byte or
  // buffer limit of 0 leaves only the 2 s time limit.
  if (chain.First)
    g_object_set(Element("queue"), "max-size-time", static_cast<guint64>(2 * GST_SECOND), "max-size-bytes", 0u,
                 "max-size-buffers", 0u, nullptr);
  return chain;
}

GstPad* TGstFilter::StaticPad(GstElement* element, const char* name) {
  return element ? gst_element_get_static_pad(element, name) : nullptr;
}

GstElement* TGstFilter::Element(const char* factory) const {
  std::lock_guard lock(elementsMutex_);
  // Searching from the end returns the most recently made element of that factory.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (MadeBy(*it, factory)) return *it;
  return nullptr;
}

bool MadeBy(GstElement* element, const char* factory) {
  GstElementFactory* f = element ? gst_element_get_factory(element) : nullptr;
  return f && std::strcmp(GST_OBJECT_NAME(f), factory) == 0;
}

void TGstFilter::ReleaseElements() {
  OnRelease();
  std::vector<GstElement*> elements;
  {
    std::lock_guard lock(elementsMutex_);
    // The list is swapped out under the lock, so the references are dropped without holding it.
    elements.swap(elements_);
  }
  for (GstElement* e : elements) gst_object_unref(e);
}

// nullptr when the pin is not a TBasePin.
TBasePin* AsBasePin(const std::shared_ptr<IPin>& pin) { return dynamic_cast<TBasePin*>(pin.get()); }

}  // namespace platform::media
