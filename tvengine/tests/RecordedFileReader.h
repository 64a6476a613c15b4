#pragma once
// Reads a recorded program stream with GStreamer's own demultiplexer and decoders (not the
// system's code): the elementary streams the file carries, how long its pictures and its
// sound last, the background colour of the pictures, the test pictures' moving square
// (PicturePlace.h) and the pitch of the tone.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PicturePlace.h"

namespace recordingtest {

struct TRecordedMedia {
  bool PackHeaderFirst = false;         // starts with 00 00 01 BA
  std::vector<std::string> StreamCaps;  // caps of the demultiplexer's pads
  uint64_t VideoFrames = 0;
  double VideoSeconds = 0;  // from the first to the end of the last picture
  double AudioSeconds = 0;
  std::vector<uint32_t> FrameColours;  // mean 0xRRGGBB of the sample area, per picture
  std::vector<int32_t> PicturePlaces;  // of the square (PicturePlace.h), per picture; -1 for none
  std::vector<int64_t> PictureTimes;   // of each picture in the recording (stream time), ns; -1 for none
  std::vector<int16_t> Samples;        // mono, 48 kHz
  bool Ended = false;                  // the whole file was read without an error
  std::string Error;

  bool HasStream(std::string_view prefix) const {
    return std::any_of(StreamCaps.begin(), StreamCaps.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // The pictures skipped and damaged, read from the square, but for the last ones left out (a
  // copy of a file that is still being written ends in a picture cut off).
  picturesequence::TPlaceCount Pictures(size_t leaveOut = 0) const {
    picturesequence::TPlaceCount count;
    for (size_t i = 0; i + leaveOut < PicturePlaces.size(); ++i) count.Add(PicturePlaces[i]);
    return count;
  }
  // The place of the picture that stands at the time (stream time, ns): the last one that
  // starts no later than it, where 20 ms either side count as at it (readers round the
  // stream's clock differently), or the first picture for a time before it; -2 without
  // pictures.
  int32_t PlaceAt(int64_t time) const {
    int32_t place = -2;
    for (size_t i = 0; i < PictureTimes.size() && i < PicturePlaces.size(); ++i)
      if (PictureTimes[i] >= 0 && (place == -2 || PictureTimes[i] <= time + 20'000'000)) place = PicturePlaces[i];
    return place;
  }
  uint32_t MiddleColour() const { return FrameColours.empty() ? 0 : FrameColours[FrameColours.size() / 2]; }
  // Pitch by zero crossings over one second from the middle of the sound.
  double ToneHz() const {
    if (Samples.size() < 96000) return 0;
    const size_t start = Samples.size() / 2 - 24000;
    int crossings = 0;
    for (size_t i = start + 1; i < start + 48000; ++i)
      if ((Samples[i - 1] < 0) != (Samples[i] < 0)) ++crossings;
    return crossings / 2.0;
  }
};

namespace detail {

struct TState {
  std::mutex Lock;
  TRecordedMedia Media;
  GstClockTime VideoFirst = GST_CLOCK_TIME_NONE, VideoEnd = 0, AudioFirst = GST_CLOCK_TIME_NONE, AudioEnd = 0;
  GstElement* Pipeline = nullptr;
  std::vector<std::unique_ptr<struct TBranch>> Branches;
};

inline void Span(GstBuffer* buffer, GstClockTime& first, GstClockTime& end) {
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return;
  if (!GST_CLOCK_TIME_IS_VALID(first) || pts < first) first = pts;
  const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
  end = std::max(end, pts + duration);
}

// Pulls the sink's next sample and hands its buffer, mapped for reading, and its segment
// to `use`.
template <typename F>
GstFlowReturn WithMappedSample(GstAppSink* sink, F&& use) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_ERROR;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    use(buffer, map, gst_sample_get_segment(sample));
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

inline GstFlowReturn OnVideo(GstAppSink* sink, gpointer data) {
  auto& state = *static_cast<TState*>(data);
  return WithMappedSample(sink, [&](GstBuffer* buffer, const GstMapInfo& map, const GstSegment* segment) {
    // RGB 720 x 576, rows of 2160 bytes (a multiple of 4); the area 24..119 x 24..119.
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int y = 24; y < 120; ++y)
      for (int x = 24; x < 120; ++x) {
        const size_t at = (static_cast<size_t>(y) * 720 + x) * 3;
        if (at + 2 >= map.size) continue;
        r += map.data[at], g += map.data[at + 1], b += map.data[at + 2], ++n;
      }
    const size_t squareRow = static_cast<size_t>(picturesequence::SquareRow(576)) * 720 * 3;
    const int32_t place =
        squareRow + 720 * 3 <= map.size ? picturesequence::PlaceInRow(map.data + squareRow, 720, 3) : -1;
    std::lock_guard lock(state.Lock);
    if (n) state.Media.FrameColours.push_back(static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n)));
    state.Media.PicturePlaces.push_back(place);
    const GstClockTime time = GST_BUFFER_PTS_IS_VALID(buffer) && segment
                                  ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                                  : GST_CLOCK_TIME_NONE;
    state.Media.PictureTimes.push_back(GST_CLOCK_TIME_IS_VALID(time) ? static_cast<int64_t>(time) : -1);
    ++state.Media.VideoFrames;
    Span(buffer, state.VideoFirst, state.VideoEnd);
  });
}

inline GstFlowReturn OnAudio(GstAppSink* sink, gpointer data) {
  auto& state = *static_cast<TState*>(data);
  return WithMappedSample(sink, [&](GstBuffer* buffer, const GstMapInfo& map, const GstSegment*) {
    std::lock_guard lock(state.Lock);
    const auto* samples = reinterpret_cast<const int16_t*>(map.data);
    state.Media.Samples.insert(state.Media.Samples.end(), samples, samples + map.size / 2);
    Span(buffer, state.AudioFirst, state.AudioEnd);
  });
}

struct TBranch {
  TState* State;
  bool Video;
};

// A decoded pad: converter, format and the collecting sink.
inline void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
  const auto& branch = *static_cast<TBranch*>(data);
  const char* chain = branch.Video ? "videoconvert ! video/x-raw,format=RGB,width=720,height=576 ! appsink name=sink sync=false"
                                   : "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                                     "appsink name=sink sync=false";
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(chain, TRUE, &error);
  if (!bin) {
    if (error) g_error_free(error);
    return;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = branch.Video ? OnVideo : OnAudio;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, branch.State, nullptr);
  gst_object_unref(sink);
  gst_bin_add(GST_BIN(branch.State->Pipeline), bin);
  gst_element_sync_state_with_parent(bin);
  GstPad* input = gst_element_get_static_pad(bin, "sink");
  gst_pad_link(pad, input);
  gst_object_unref(input);
}

// A stream of the file: its caps noted, then a queue and a decoder.
inline void OnPad(GstElement*, GstPad* pad, gpointer data) {
  auto& state = *static_cast<TState*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  gchar* text = gst_caps_to_string(caps);
  const std::string description = text;
  g_free(text);
  gst_caps_unref(caps);
  std::lock_guard lock(state.Lock);
  state.Media.StreamCaps.push_back(description);
  state.Branches.push_back(std::make_unique<TBranch>(TBranch{&state, description.rfind("video/", 0) == 0}));
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  gst_bin_add_many(GST_BIN(state.Pipeline), queue, decoder, nullptr);
  gst_element_link(queue, decoder);
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedPad), state.Branches.back().get());
  gst_element_sync_state_with_parent(decoder);
  gst_element_sync_state_with_parent(queue);
  GstPad* input = gst_element_get_static_pad(queue, "sink");
  gst_pad_link(pad, input);
  gst_object_unref(input);
}

}  // namespace detail

inline TRecordedMedia ReadRecording(const std::string& file) {
  detail::TState state;
  {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    state.Media.PackHeaderFirst = in && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA;
  }
  gst_init(nullptr, nullptr);
  state.Pipeline = gst_pipeline_new("reader");
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* demux = gst_element_factory_make("mpegpsdemux", nullptr);
  if (!source || !demux) return state.Media;
  g_object_set(source, "location", file.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(state.Pipeline), source, demux, nullptr);
  gst_element_link(source, demux);
  g_signal_connect(demux, "pad-added", G_CALLBACK(detail::OnPad), &state);
  gst_element_set_state(state.Pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(state.Pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  state.Media.Ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    state.Media.Error = std::string(error ? error->message : "") + " (" + (debug ? debug : "") + ")";
    if (error) g_error_free(error);
    g_free(debug);
  }
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(state.Pipeline, GST_STATE_NULL);
  gst_object_unref(state.Pipeline);
  std::lock_guard lock(state.Lock);
  if (GST_CLOCK_TIME_IS_VALID(state.VideoFirst))
    state.Media.VideoSeconds = static_cast<double>(state.VideoEnd - state.VideoFirst) / GST_SECOND;
  if (GST_CLOCK_TIME_IS_VALID(state.AudioFirst))
    state.Media.AudioSeconds = static_cast<double>(state.AudioEnd - state.AudioFirst) / GST_SECOND;
  return state.Media;
}

}  // namespace recordingtest
