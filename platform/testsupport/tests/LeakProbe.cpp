// A program of the sanitizer build that leaks what its argument names, for the test of the
// leak checker's suppressions (LeakSuppressionTest.cpp):
//   start-up  GLib's and GStreamer's own start: the quark table grown as a large program
//             grows it (each growth drops the block before, which GLib never frees);
//   g_malloc, g_strdup, caps, element, buffer
//             the start-up, then one more block or object that this program forgets;
//   muxed     the start-up, then a stream muxed by gst-libav's muxer, stopped and let go as
//             the recording graph lets go of it: the muxer keeps references to itself that
//             nobody holds, so it outlives its pipeline (not a leak of this program's);
//   muxed-forgotten
//             the start-up, then the same pipeline stopped and forgotten with its muxer;
//   muxer-reference
//             the start-up, then the muxed stream with one more reference to the muxer,
//             which this program forgets;
//   pipeline  the start-up, then a stopped pipeline forgotten, a handler connected to a
//             signal of one of its elements;
//   decoder   the start-up, then a pipeline with a libav decoder forgotten.
#include <gst/gst.h>

#include "media/MpegMuxFilter.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Forgets what the call makes; never inlined, so no pointer to it stays in the frame of
// main, where the leak checker would find it still reachable.
template <typename TMake>
__attribute__((noinline)) void Forget(TMake make) {
  volatile auto made = make();
  (void)made;
}

// Overwrites the stack the forgetting call used.
__attribute__((noinline)) void ClearStack() {
  volatile char scratch[16384];
  std::memset(const_cast<char*>(scratch), 0, sizeof scratch);
}

void StartUp(int* argc, char*** argv) {
  gst_init(argc, argv);
  // A program of the project with Qt and GStreamer interns some thousands of names.
  char name[32];
  for (int i = 0; i < 9000; ++i) {
    std::snprintf(name, sizeof name, "tavelo-probe-%d", i);
    if (i % 2) g_quark_from_string(name);
    else g_intern_string(name);
  }
}

// Muxes a few seconds of sound as the recording graph does, to the end of the stream, then
// stops the pipeline and lets it go, forgets it, or lets it go and forgets a reference to
// the muxer (never inlined, like Forget).
enum class TMuxEnd { LetGo, ForgetPipeline, ForgetReference };

__attribute__((noinline)) void Mux(TMuxEnd end) {
  GstElement* pipeline = gst_parse_launch(
      "audiotestsrc num-buffers=40 ! avenc_mp2 ! mpegaudioparse ! queue ! avmux_dvd name=mux ! fakesink", nullptr);
  if (!pipeline) return;
  {
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "mux");
    GstPad* input = gst_element_get_static_pad(mux, "audio_0");
    platform::media::WatchMuxerInput(mux, input);
    gst_object_unref(input);
    gst_object_unref(mux);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  if (GstMessage* end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
    gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (end == TMuxEnd::ForgetPipeline) return;
  GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "mux");
  if (end == TMuxEnd::ForgetReference) gst_object_ref(mux);
  platform::media::DetachStoppedMuxer(mux);
  if (mux) gst_object_unref(mux);
  gst_object_unref(pipeline);
}

// A stopped pipeline that this program forgets (never inlined, like Forget).
__attribute__((noinline)) void ForgetPipeline(const char* description, bool connect) {
  GstElement* pipeline = gst_parse_launch(description, nullptr);
  if (!pipeline) return;
  if (connect) {
    GstElement* identity = gst_bin_get_by_name(GST_BIN(pipeline), "id");
    g_signal_connect(identity, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, gpointer) {}), nullptr);
    gst_object_unref(identity);
  }
  gst_element_set_state(pipeline, GST_STATE_READY);
  gst_element_set_state(pipeline, GST_STATE_NULL);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  StartUp(&argc, &argv);
  if (what == "g_malloc") Forget([] { return g_malloc(77); });
  else if (what == "g_strdup") Forget([] { return g_strdup("a string nobody frees"); });
  else if (what == "caps") Forget([] { return gst_caps_from_string("video/x-raw,width=720,height=576"); });
  else if (what == "element") Forget([] { return gst_element_factory_make("fakesink", nullptr); });
  else if (what == "buffer") Forget([] { return gst_buffer_new_allocate(nullptr, 4096, nullptr); });
  else if (what == "muxed") Mux(TMuxEnd::LetGo);
  else if (what == "muxed-forgotten") Mux(TMuxEnd::ForgetPipeline);
  else if (what == "muxer-reference") Mux(TMuxEnd::ForgetReference);
  else if (what == "pipeline") ForgetPipeline("fakesrc ! identity name=id ! fakesink", true);
  else if (what == "decoder") ForgetPipeline("fakesrc ! avdec_mpeg2video ! fakesink", false);
  else if (what != "start-up") {
    std::fprintf(stderr, "unknown leak: %s\n", argv[1]);
    return 2;
  }
  ClearStack();
  return 0;
}
