/*
 * Encodes test material through GStreamer pipelines built from launch strings. EncodeVideo pushes
 * rendered frames through appsrc into mpeg2enc. EncodeAudio feeds an audiotestsrc sine tone to the
 * MP2 or AC-3 encoder. Both collect the encoded bytes from appsink through Drain. Initialise must
 * run first: it initialises GStreamer once per process and checks that every element used here is
 * installed. Failure to build, start or run a pipeline throws EMediaError.
 */
#include "MediaEncoder.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <memory>
#include <mutex>

namespace streamgen {
namespace {

// Deleter that lets unique_ptr drop a GStreamer object reference.
struct TGstUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using TElementPtr = std::unique_ptr<GstElement, TGstUnref>;

// Any parse error throws, and a pipeline returned together with the error is released first.
TElementPtr Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    throw EMediaError("cannot build pipeline '" + description + "': " + message);
  }
  return TElementPtr(pipeline);
}

// gst_bin_get_by_name returns a new reference, which callers wrap in TElementPtr so it is
// released.
GstElement* Child(GstElement* pipeline, const char* name) {
  GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), name);
  if (element == nullptr) throw EMediaError(std::string("pipeline without element ") + name);
  return element;
}

// Pulls every sample from the sink until end of stream, then checks the bus for errors.
TBytes Drain(GstElement* pipeline, GstElement* sink) {
  TBytes out;
  // Pulling returns null at end of stream, which ends the loop; buffers that cannot be mapped are
  // skipped.
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      out.insert(out.end(), map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  std::unique_ptr<GstBus, TGstUnref> bus(gst_element_get_bus(pipeline));
  // Only an error already posted on the bus is seen; the pipeline is set to NULL before any throw,
  // so it is shut down either way.
  GstMessage* message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (message != nullptr) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    gst_message_unref(message);
    throw EMediaError("encoder pipeline failed: " + text);
  }
  return out;
}

}  // namespace

void TMediaEncoder::Initialise() {
  static std::once_flag once;
  // If the check throws, call_once does not mark the flag, so a later call runs it again.
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    for (const char* name : {"appsrc", "appsink", "videoconvert", "mpeg2enc", "audiotestsrc", "audioconvert",
                             "avenc_mp2", "avenc_ac3"}) {
      GstElementFactory* factory = gst_element_factory_find(name);
      if (factory == nullptr) throw EMediaError(std::string("GStreamer element '") + name + "' is not installed");
      gst_object_unref(factory);
    }
  });
}

TBytes TMediaEncoder::EncodeVideo(const TTestPicture& picture, int frames) {
  const std::string caps = "video/x-raw,format=RGB,width=" + std::to_string(TTestPicture::kWidth) +
                           ",height=" + std::to_string(TTestPicture::kHeight) + ",framerate=25/1,pixel-aspect-ratio=16/15";
  // Closed GOPs of exactly 12 frames; appsink with sync=false takes output as fast as it comes
  // rather than at playback speed.
  TElementPtr pipeline = Launch(
      "appsrc name=src format=time caps=\"" + caps + "\" ! videoconvert ! video/x-raw,format=I420 ! "
      "mpeg2enc format=3 bitrate=3500 aspect=2 interlace-mode=0 b-per-refframe=0 closed-gop=true "
      "min-gop-size=12 max-gop-size=12 ! appsink name=sink sync=false");
  TElementPtr source(Child(pipeline.get(), "src"));
  TElementPtr sink(Child(pipeline.get(), "sink"));
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    throw EMediaError("video encoder does not start");
  }
  // At 25 frames per second this is 40 ms per frame.
  const GstClockTime frameDuration = GST_SECOND / kFrameRate;
  for (int i = 0; i < frames; ++i) {
    // Each frame's image bytes are copied into a new buffer with its own timestamp.
    const QImage image = picture.Frame(i, frames);
    const auto size = static_cast<gsize>(image.sizeInBytes());
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, image.constBits(), size);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(i) * frameDuration;
    GST_BUFFER_DURATION(buffer) = frameDuration;
    // Pushing hands the buffer over to appsrc. On a non-OK flow the loop stops, and Drain then
    // reports any error on the bus.
    if (gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer) != GST_FLOW_OK) break;
  }
  // End of stream is needed for appsink to return null, which ends Drain's loop.
  gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
  return Drain(pipeline.get(), sink.get());
}

TBytes TMediaEncoder::EncodeAudio(const std::string& codec, int toneHz, int frames) {
  // Any codec other than "ac3" selects MP2.
  const bool ac3 = codec == "ac3";
  const int samplesPerFrame = ac3 ? kAc3SamplesPerFrame : kMp2SamplesPerFrame;
  // A few frames more than asked, for the encoder's start-up and tail.
  const std::string description =
      "audiotestsrc wave=sine volume=0.5 freq=" + std::to_string(toneHz) +
      " samplesperbuffer=" + std::to_string(samplesPerFrame) + " num-buffers=" + std::to_string(frames + 4) +
      " ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! " +
      (ac3 ? "avenc_ac3 bitrate=192000" : "avenc_mp2 bitrate=192000") + " ! appsink name=sink sync=false";
  // Each audiotestsrc buffer holds one encoder frame of samples, so the number of buffers bounds
  // the output length.
  TElementPtr pipeline = Launch(description);
  TElementPtr sink(Child(pipeline.get(), "sink"));
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    throw EMediaError("audio encoder does not start");
  }
  return Drain(pipeline.get(), sink.get());
}

}  // namespace streamgen
