/*
 * Starts a thread that initialises GStreamer, then makes and drops one element of each named
 * factory so that its plugin gets loaded. The destructor joins that thread.
 */
#include "media/GstPreload.h"

#include <gst/gst.h>

#include "media/GstRuntime.h"

namespace platform::media {

TGstPreload::TGstPreload(std::vector<std::string> factories)
    : thread_([factories = std::move(factories)] {
        EnsureGstInitialised();
        for (const std::string& name : factories) {
          GstElementFactory* factory = gst_element_factory_find(name.c_str());
          if (!factory) continue;
          // An element made and dropped: its plugin is loaded and its class initialised.
          if (GstElement* element = gst_element_factory_create(factory, nullptr)) {
            // Sinking the floating reference makes the following unref the last, which frees the
            // element.
            gst_object_ref_sink(element);
            gst_object_unref(element);
          }
          gst_object_unref(factory);
        }
      }) {}

TGstPreload::~TGstPreload() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::media
