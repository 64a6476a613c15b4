/*
 * Builds GStreamer launch pipelines that read the test file through tsdemux and the stock parsers
 * and decoders, ending in an appsink named "sink", and copies what that sink yields into plain
 * containers. TPipeline owns one pipeline for the length of a call: its constructor initialises
 * GStreamer once per process, parses the description, looks up the sink and starts playing, and
 * its destructor stops it. Each public method composes a description, then pulls samples one at a
 * time until it has what it needs or the sink returns null. A short or broken file therefore gives
 * fewer frames, fewer samples or an empty string rather than an error.
 */
#include "ReferenceDecoder.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace toolstest {
namespace {

// Deleter for the unique_ptr members; it drops the reference that gst_parse_launch and
// gst_bin_get_by_name hand back.
struct TUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};

// Builds the tsdemux source pad name of a PID with four lower-case hex digits; e.g. ("video",
// 0x100) gives "video_0_0100".
std::string PadName(const char* kind, uint16_t pid) {
  char name[32];
  std::snprintf(name, sizeof name, "%s_0_%04x", kind, pid);
  return name;
}

class TPipeline {
 public:
  explicit TPipeline(const std::string& description) {
    // gst_init must run before any other GStreamer call; call_once limits it to one run across all
    // threads and decoders.
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    GError* error = nullptr;
    pipeline_.reset(gst_parse_launch(description.c_str(), &error));
    // Any error from the parser aborts construction; pipeline_ is already a constructed member, so
    // whatever it holds is released on the throw.
    if (error != nullptr) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("pipeline '" + description + "': " + message);
    }
    // Every description must name its appsink "sink", because Pull reads from this element.
    sink_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  // The destructor body runs before the members unref the elements, so the pipeline is stopped
  // first.
  ~TPipeline() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  // The next sample, or null at the end of the stream, on an error or after 20 s.
  GstSample* Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), 20 * GST_SECOND); }

 private:
  std::unique_ptr<GstElement, TUnref> pipeline_;
  std::unique_ptr<GstElement, TUnref> sink_;
};

}  // namespace

TReferenceDecoder::TReferenceDecoder(std::string file) : file_(std::move(file)) {}

std::map<int, TRgbFrame> TReferenceDecoder::VideoFrames(int program, uint16_t pid, const std::vector<int>& indices,
                                                        uint16_t subtitlePid) const {
  const std::string source = "filesrc location=\"" + file_ + "\" ! tsdemux name=d program-number=" + std::to_string(program) + " ";
  const std::string video = "d." + PadName("video", pid) + " ! queue ! mpegvideoparse ! mpeg2dec ! videoconvert ! ";
  const std::string out = "videoconvert ! video/x-raw,format=RGB ! appsink name=sink sync=false";
  // Without a subtitle PID the decoded video goes straight to RGB conversion; with one, the video
  // and that PID's DVB subpictures meet in dvbsuboverlay, which draws the subtitles over the
  // pictures before conversion.
  const std::string description =
      subtitlePid == 0
          ? source + video + out
          : source + video + "o.video_sink d." + PadName("subpicture", subtitlePid) +
                " ! queue ! subpicture/x-dvb ! o.text_sink dvbsuboverlay name=o ! " + out;
  TPipeline pipeline(description);
  std::map<int, TRgbFrame> frames;
  // Samples are pulled in order up to the highest wanted index, and the unwanted ones are pulled
  // and dropped, so each sample's position in the loop equals its picture index.
  int last = 0;
  for (int index : indices) last = std::max(last, index);
  for (int index = 0; index <= last; ++index) {
    GstSample* sample = pipeline.Pull();
    // A null sample ends the loop early, so the map can hold fewer entries than were asked for.
    if (sample == nullptr) break;
    if (std::find(indices.begin(), indices.end(), index) != indices.end()) {
      GstCaps* caps = gst_sample_get_caps(sample);
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      TRgbFrame frame;
      gst_structure_get_int(s, "width", &frame.Width);
      gst_structure_get_int(s, "height", &frame.Height);
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Rows of the mapped buffer are padded to a multiple of four bytes; e.g. a width of 718
        // has 2154 bytes of pixels and a stride of 2156, and only the 2154 are copied, so Pixels
        // stays tightly packed.
        const size_t stride = (static_cast<size_t>(frame.Width) * 3 + 3) / 4 * 4;
        for (int y = 0; y < frame.Height; ++y) {
          const uint8_t* row = map.data + stride * static_cast<size_t>(y);
          frame.Pixels.insert(frame.Pixels.end(), row, row + frame.Width * 3);
        }
        gst_buffer_unmap(buffer, &map);
      }
      frames[index] = std::move(frame);
    }
    gst_sample_unref(sample);
  }
  return frames;
}

std::vector<int16_t> TReferenceDecoder::Audio(int program, uint16_t pid, const std::string& codec, size_t samples) const {
  // Any codec text other than "ac3" takes the MPEG audio path.
  const std::string decode = codec == "ac3" ? "ac3parse ! avdec_ac3" : "mpegaudioparse ! mpg123audiodec";
  TPipeline pipeline("filesrc location=\"" + file_ + "\" ! tsdemux name=d program-number=" + std::to_string(program) +
                     " d." + PadName("audio", pid) + " ! queue ! " + decode +
                     " ! audioconvert ! audio/x-raw,format=S16LE,channels=2,layout=interleaved ! appsink name=sink sync=false");
  // The caps ask for interleaved stereo 16-bit samples, so the even elements of each buffer are
  // the left channel, which is all that is kept.
  std::vector<int16_t> left;
  while (left.size() < samples) {
    GstSample* sample = pipeline.Pull();
    if (sample == nullptr) break;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* data = reinterpret_cast<const int16_t*>(map.data);
      // map.size / 2 counts 16-bit values, and stepping by two takes left samples only; i + 1 <
      // count skips a left sample whose right partner is missing, and the rest of a buffer is
      // dropped once `samples` are collected.
      for (size_t i = 0; i + 1 < map.size / 2 && left.size() < samples; i += 2) left.push_back(data[i]);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  return left;
}

std::string TReferenceDecoder::TeletextPage(int program, int page, int subpage) const {
  TPipeline pipeline("filesrc location=\"" + file_ + "\" ! tsdemux program-number=" + std::to_string(program) +
                     " ! application/x-teletext ! teletextdec page=" + std::to_string(page) +
                     " subpage=" + std::to_string(subpage) + " ! text/x-raw,format=utf-8 ! appsink name=sink sync=false");
  // Only the first sample is read; no text within 20 s gives an empty string.
  GstSample* sample = pipeline.Pull();
  if (sample == nullptr) return {};
  std::string text;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    text.assign(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return text;
}

}  // namespace toolstest
