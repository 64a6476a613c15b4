// End to end: a generated transport stream, paced like a tuner's, through "TA Parser" and
// "Demux" into the decoders of each family, the video renderer and the (fake) audio sink.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "TAParserFilter.h"
#include "media/AudioRenderer.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/GstRuntime.h"
#include "media/MpegAudioDecoder.h"
#include "media/MpegVideoDecoder.h"
#include "media/TsFileSource.h"
#include "media/VideoRenderer.h"
#include "WaitScale.h"

namespace platform::media {
namespace {

std::string StreamPath(const char* name) {
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  return std::string(dir ? dir : ".") + "/streams/" + name;
}

std::shared_ptr<IPin> PinOfSubtype(const std::shared_ptr<IBaseFilter>& filter, const TGUID& subtype) {
  std::vector<std::shared_ptr<IPin>> pins;
  filter->EnumPins(pins);
  for (const auto& pin : pins) {
    std::vector<AM_MEDIA_TYPE> types;
    pin->EnumMediaTypes(types);
    for (const auto& mt : types)
      if (mt.subtype == subtype) return pin;
  }
  return nullptr;
}

std::shared_ptr<IPin> PinAt(const std::shared_ptr<IBaseFilter>& filter, size_t index) {
  std::vector<std::shared_ptr<IPin>> pins;
  filter->EnumPins(pins);
  return index < pins.size() ? pins[index] : nullptr;
}

template <class T>
std::shared_ptr<T> Find(TFilterGraphManager& graph, std::string_view name) {
  std::shared_ptr<IBaseFilter> filter;
  graph.FindFilterByName(name, filter);
  return std::dynamic_pointer_cast<T>(filter);
}

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A file of this test process's own in the temporary folder: two runs of the suite at once
// must not write over each other's files.
std::string ScratchFile(const std::string& name) {
  return ::testing::TempDir() + "tavelo-" + std::to_string(::getpid()) + "-" + name;
}

struct TCase {
  int32_t Family;
  bool Ac3;
};

// Takes part in every pipeline built from its graph and counts that pipeline's GStreamer
// elements (and the pipeline itself) that are still alive.
class TPipelineWatch : public TBaseFilter, public IGstElementFilter {
 public:
  TPipelineWatch() : TBaseFilter(Guid("{7E570000-0000-0000-0000-0000000000A1}")) {}
  ~TPipelineWatch() override { EXPECT_EQ(alive_, 0) << "a pipeline outlived its filters"; }

  int Alive() const { return alive_; }
  int Built() const { return built_; }

  bool IsGstSource() const override { return true; }
  bool BuildElements(TGstBuildContext& ctx) override {
    ++built_;
    GstElement* pipeline = ctx.Pipeline();
    Watch(G_OBJECT(pipeline));
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      Watch(G_OBJECT(g_value_get_object(&item)));
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    // Elements made later: those of the filters after this one and the fake sinks.
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&TPipelineWatch::OnAdded), this);
    return true;
  }
  void ReleaseElements() override {}

 private:
  static void OnAdded(GstBin*, GstBin*, GstElement* element, gpointer self) {
    static_cast<TPipelineWatch*>(self)->Watch(G_OBJECT(element));
  }
  void Watch(GObject* object) {
    ++alive_;
    g_object_weak_ref(object, [](gpointer self, GObject*) { --static_cast<TPipelineWatch*>(self)->alive_; }, this);
  }

  std::atomic<int> alive_{0};
  int built_ = 0;
};

class PlaybackTest : public ::testing::TestWithParam<TCase> {
 protected:
  static void SetUpTestSuite() { setenv("TAVELO_FAKE_AUDIO", "1", 1); }

  // The live graph on the service's stream file: parser, demultiplexer, the family's
  // decoders, the stream switch and the renderers with the audio renderer's clock.
  void BuildLiveGraph(const TCase& c) {
    graph = TFilterGraphManager::Create();
    auto source = std::make_shared<TTsFileSource>();
    ASSERT_EQ(source->Load(StreamPath("A1_10744H.ts"), nullptr), S_OK);
    std::shared_ptr<IBaseFilter> parser, demux;
    ASSERT_EQ(CoCreateInstance(CLSID_TAParserFilter, parser), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, demux), S_OK);
    graph->AddFilter(source, "Source");
    graph->AddFilter(parser, "TA Parser");
    graph->AddFilter(demux, "Demux");
    ASSERT_EQ(graph->ConnectDirect(PinAt(source, 0), PinAt(parser, 0), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinAt(parser, 1), PinAt(demux, 0), nullptr), S_OK);

    // The parser's connection gave the demultiplexer its video and audio pins.
    auto videoPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_VIDEO);
    std::shared_ptr<IPin> audioPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_AUDIO);
    ASSERT_NE(videoPin, nullptr);
    ASSERT_NE(audioPin, nullptr);
    uint32_t videoPid = 257, audioPid = 258;
    if (c.Ac3) {
      auto demuxer = QueryInterface<IMpeg2Demultiplexer>(demux);
      AM_MEDIA_TYPE ac3 = MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx,
                                        MakeWaveFormatEx(0x0092, 6, 48000, 0, 0, 16, 22));
      ASSERT_EQ(demuxer->CreateOutputPin(ac3, "AC3", audioPin), S_OK);
      audioPid = 260;
    }
    QueryInterface<IMPEG2PIDMap>(videoPin)->MapPID({&videoPid, 1}, MEDIA_ELEMENTARY_STREAM);
    QueryInterface<IMPEG2PIDMap>(audioPin)->MapPID({&audioPid, 1}, MEDIA_ELEMENTARY_STREAM);

    const TGUID videoClsid = c.Family == 0 ? CLSID_CLVideoDecoder : CLSID_QDVideoDecoder;
    const TGUID audioClsid = c.Family == 0 ? CLSID_CLAudioDecoder : CLSID_QDAudioDecoder;
    std::shared_ptr<IBaseFilter> audioDecoder;
    ASSERT_EQ(CoCreateInstance(videoClsid, videoDecoder), S_OK);
    ASSERT_EQ(CoCreateInstance(audioClsid, audioDecoder), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_StreamOnOffControl, onOff), S_OK);
    graph->AddFilter(videoDecoder, "MPEGVideo");
    graph->AddFilter(audioDecoder, "MPEGAudio");
    graph->AddFilter(onOff, "Stream OnOff Control");

    ASSERT_EQ(graph->Connect(videoPin, PinAt(videoDecoder, 0)), S_OK);
    ASSERT_EQ(graph->Render(PinAt(videoDecoder, 1)), S_OK);  // a video renderer from the registry
    ASSERT_EQ(graph->Connect(audioPin, PinAt(audioDecoder, 0)), S_OK);
    ASSERT_EQ(graph->Connect(PinAt(audioDecoder, 1), PinAt(onOff, 0)), S_OK);
    ASSERT_EQ(graph->Render(PinAt(onOff, 1)), S_OK);  // the DirectSound renderer
    video = Find<TVideoRenderer>(*graph, "Video Renderer");
    audio = Find<TAudioRenderer>(*graph, "Default DirectSound Device");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(graph->SetSyncSource(QueryInterface<IReferenceClock>(std::static_pointer_cast<IBaseFilter>(audio))), S_OK);
  }

  std::shared_ptr<TFilterGraphManager> graph;
  std::shared_ptr<IBaseFilter> videoDecoder, onOff;
  std::shared_ptr<TVideoRenderer> video;
  std::shared_ptr<TAudioRenderer> audio;
};

TEST_P(PlaybackTest, FramesAndAudioBuffersArriveFromTheTransportStream) {
  const TCase c = GetParam();
  BuildLiveGraph(c);
  ASSERT_FALSE(HasFatalFailure());

  int callbackFrames = 0;
  video->SetFrameCallback([&](const TVideoFrame&) { ++callbackFrames; });
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= 25 && audio->Statistics().Buffers >= 20; },
                      std::chrono::seconds(10)))
      << "frames " << video->FrameCount() << ", audio buffers " << audio->Statistics().Buffers;

  // The picture: 720x576, the service's colour in the sample rectangle (#2040C0 as B, G, R).
  const auto frame = video->LastFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width, 720);
  EXPECT_EQ(frame->Height, 576);
  const uint8_t* px = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
  EXPECT_NEAR(px[0], 0xC0, 24);
  EXPECT_NEAR(px[1], 0x40, 24);
  EXPECT_NEAR(px[2], 0x20, 24);
  EXPECT_GT(callbackFrames, 0);

  // The decoder's output type tells the picture size; its frame method gives the bitmap.
  AM_MEDIA_TYPE decoded;
  ASSERT_EQ(PinAt(videoDecoder, 1)->ConnectionMediaType(decoded), S_OK);
  EXPECT_EQ(decoded.formattype, FORMAT_VideoInfo2);
  EXPECT_EQ(ReadFormatI32(decoded.pbFormat, kVih2RcTarget + 8), 720);
  EXPECT_EQ(ReadFormatI32(decoded.pbFormat, kVih2RcTarget + 12), 576);
  auto videoSet = QueryInterface<IVendorInterface>(videoDecoder, IID_IVideoSet);
  ASSERT_NE(videoSet, nullptr);
  int32_t size = 0;
  ASSERT_EQ(videoSet->Invoke(15, {&size, std::span<uint8_t>()}), S_OK);
  std::vector<uint8_t> block(static_cast<size_t>(size) + 14);
  ASSERT_EQ(videoSet->Invoke(15, {&size, std::span<uint8_t>(block).subspan(14)}), S_OK);
  EXPECT_EQ(ReadFormatI32(block, 14 + 4), 720);
  EXPECT_EQ(ReadFormatI32(block, 14 + 8), 576);
  EXPECT_EQ(static_cast<size_t>(size), 40u + 720u * 3u * 576u);

  // Audio time stamps run forward.
  const auto stats = audio->Statistics();
  ASSERT_GE(stats.Timestamps.size(), 2u);
  EXPECT_LT(stats.Timestamps.front(), stats.Timestamps.back());

  // After a pause the picture goes on at once.
  ASSERT_EQ(graph->Pause(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const uint64_t before = video->FrameCount();
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= before + 10; }, std::chrono::milliseconds(1500)))
      << video->FrameCount() - before << " frames after resuming";

  // The stream on/off switch is a vendor call on the running graph.
  auto onOffSwitch = QueryInterface<IVendorInterface>(onOff, IID_IStreamOnOff);
  EXPECT_EQ(onOffSwitch->Invoke(2, {int32_t{0}}), S_OK);
  EXPECT_EQ(std::dynamic_pointer_cast<TBaseFilter>(onOff)->VendorCalls().back().Args,
            std::vector<TVendorValue>{int32_t{0}});
  EXPECT_EQ(graph->Stop(), S_OK);
}

// Stopping tears the pipeline down whole: neither the pipeline nor any element of it stays
// alive, and the next run builds a new one. (Whatever a stopped pipeline keeps alive stays
// resident for good, once more at every stop and resume.)
TEST_P(PlaybackTest, StopFreesEveryElementOfThePipeline) {
  BuildLiveGraph(GetParam());
  ASSERT_FALSE(HasFatalFailure());
  auto watch = std::make_shared<TPipelineWatch>();
  ASSERT_EQ(graph->AddFilter(watch, "Pipeline Watch"), S_OK);
  for (int run = 1; run <= 2; ++run) {
    const uint64_t before = video->FrameCount();
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= before + 10; }, std::chrono::seconds(10)))
        << "run " << run;
    EXPECT_EQ(watch->Built(), run);
    EXPECT_GT(watch->Alive(), 10) << "run " << run;
    ASSERT_EQ(graph->Stop(), S_OK);
    EXPECT_EQ(watch->Alive(), 0) << "elements left after stop " << run;
  }
}

// Shown smaller than the picture in both directions, frames come at the size they are
// shown at; otherwise whole. The last frame is the whole decoded picture either way.
TEST_P(PlaybackTest, FramesComeAtTheViewSizeOnlyWhenSmallerAndTheLastFrameStaysWhole) {
  BuildLiveGraph(GetParam());
  ASSERT_FALSE(HasFatalFailure());
  std::atomic<int32_t> width{0}, height{0};
  video->SetFrameCallback([&](const TVideoFrame& frame) {
    width = frame.Width;
    height = frame.Height;
  });
  struct TView {
    int32_t Width, Height;
    int32_t FrameWidth, FrameHeight;
  };
  const TView views[] = {
      {618, 388, 618, 388},   // the main window's first size
      {720, 576, 720, 576},   // the picture's own size
      {1024, 768, 720, 576},  // larger: the window scales up
      {800, 300, 720, 576},   // wider but lower: not scaled here
      {360, 288, 360, 288},   // smaller again after a larger one
      {0, 0, 720, 576},       // size unknown
  };
  ASSERT_EQ(graph->Run(), S_OK);
  for (const TView& view : views) {
    video->SetViewSize(view.Width, view.Height);
    EXPECT_TRUE(WaitFor([&] { return width == view.FrameWidth && height == view.FrameHeight; },
                        std::chrono::seconds(5)))
        << "view " << view.Width << "x" << view.Height << ": frames of " << width << "x" << height;
    const auto frame = video->LastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width, 720);
    EXPECT_EQ(frame->Height, 576);
    ASSERT_GE(frame->Pixels.size(), static_cast<size_t>(frame->Stride) * 576u);
    const uint8_t* px = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
    EXPECT_NEAR(px[0], 0xC0, 24) << "view " << view.Width << "x" << view.Height;
    EXPECT_NEAR(px[1], 0x40, 24);
    EXPECT_NEAR(px[2], 0x20, 24);
  }
  EXPECT_EQ(graph->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Families, PlaybackTest,
                         ::testing::Values(TCase{0, false}, TCase{2, false}, TCase{0, true}, TCase{2, true}),
                         [](const auto& info) {
                           return "Family" + std::to_string(info.param.Family) + (info.param.Ac3 ? "Ac3" : "Mpeg");
                         });

// The recording branch of the live graph on tees: demultiplexer, "SmartTeeVideo" and
// "SmartTeeAudio" with their live outputs rendered, "Mux" and "FileWriter" into file.
void BuildRecordingGraph(const std::shared_ptr<TFilterGraphManager>& graph, const std::string& file) {
  auto source = std::make_shared<TTsFileSource>();
  ASSERT_EQ(source->Load(StreamPath("A1_10744H.ts"), nullptr), S_OK);
  std::shared_ptr<IBaseFilter> parser, demux, videoTee, audioTee, mux, writer;
  ASSERT_EQ(CoCreateInstance(CLSID_TAParserFilter, parser), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, demux), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_InfTee, videoTee), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_InfTee, audioTee), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_QDMuxer, mux), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_QDDump, writer), S_OK);
  for (auto& [f, name] : std::vector<std::pair<std::shared_ptr<IBaseFilter>, const char*>>{
           {source, "Source"}, {parser, "TA Parser"}, {demux, "Demux"}, {videoTee, "SmartTeeVideo"},
           {audioTee, "SmartTeeAudio"}})
    graph->AddFilter(f, name);
  ASSERT_EQ(QueryInterface<IFileSinkFilter>(writer)->SetFileName(file, nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinAt(source, 0), PinAt(parser, 0), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinAt(parser, 1), PinAt(demux, 0), nullptr), S_OK);
  auto videoPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_VIDEO), audioPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_AUDIO);
  uint32_t videoPid = 257, audioPid = 258;
  QueryInterface<IMPEG2PIDMap>(videoPin)->MapPID({&videoPid, 1}, MEDIA_ELEMENTARY_STREAM);
  QueryInterface<IMPEG2PIDMap>(audioPin)->MapPID({&audioPid, 1}, MEDIA_ELEMENTARY_STREAM);
  ASSERT_EQ(graph->Connect(videoPin, PinAt(videoTee, 0)), S_OK);
  ASSERT_EQ(graph->Connect(audioPin, PinAt(audioTee, 0)), S_OK);
  // Live outputs first; each tee then offers a free record output.
  ASSERT_EQ(graph->Render(PinAt(videoTee, 1)), S_OK);
  ASSERT_EQ(graph->Render(PinAt(audioTee, 1)), S_OK);
  graph->AddFilter(mux, "Mux");
  graph->AddFilter(writer, "FileWriter");
  ASSERT_EQ(graph->Connect(PinAt(videoTee, 2), PinAt(mux, 0)), S_OK);
  ASSERT_EQ(graph->Connect(PinAt(audioTee, 2), PinAt(mux, 1)), S_OK);
  ASSERT_EQ(graph->Render(PinAt(mux, 2)), S_OK);  // into "FileWriter", already in the graph
  PIN_INFO info;
  std::shared_ptr<IPin> peer;
  PinAt(mux, 2)->ConnectedTo(peer);
  peer->QueryPinInfo(info);
  EXPECT_EQ(info.pFilter, writer);
}

// The file writer's own failures reach the graph as error events that name a write fault:
// a full disk (/dev/full) and a file grown past what may be written (EFBIG, here through
// the file-size limit of the process).
TEST(FileWriterFailure, ArrivesAsAWriteFaultEvent) {
  struct TCase {
    const char* Title;
    std::string File;
    rlim_t SizeLimit;  // RLIM_INFINITY: none
    HRESULT Expected;
  };
  const std::string capped = ScratchFile("capped_test.ts");
  const std::vector<TCase> cases = {
      {"full disk", "/dev/full", RLIM_INFINITY, STG_E_MEDIUMFULL},
      {"file too large", capped, 65536, STG_E_WRITEFAULT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    std::remove(capped.c_str());
    // The limit and the ignored signal last for the case alone.
    struct TSizeLimit {
      rlimit Saved{};
      void (*SavedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
      explicit TSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit limit = Saved;
        limit.rlim_cur = std::min(bytes, Saved.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ~TSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, SavedSignal);
      }
    } sizeLimit(c.SizeLimit);
    int32_t code = 0;
    int64_t param1 = 0, param2 = 0;
    {
      auto graph = TFilterGraphManager::Create();
      BuildRecordingGraph(graph, c.File);
      if (::testing::Test::HasFatalFailure()) return;
      graph->Run();
      do {
        ASSERT_EQ(graph->GetEvent(code, param1, param2, 20000), S_OK) << "no event from the graph";
      } while (code != EC_ERRORABORT);
      graph->Stop();
    }
    EXPECT_EQ(param1, c.Expected);
  }
  std::remove(capped.c_str());
}

// Counts the buffers that leave each appsrc of the pipelines built from its graph, apart for
// the appsrcs that feed the muxer (the recording) and the others (live view).
class TSourceTap : public TBaseFilter, public IGstElementFilter {
 public:
  TSourceTap() : TBaseFilter(Guid("{7E570000-0000-0000-0000-0000000000A2}")) {}

  uint64_t Recording() const { return recording_; }
  uint64_t Live() const { return live_; }

  bool IsGstSource() const override { return true; }
  bool BuildElements(TGstBuildContext& ctx) override {
    pipeline_ = ctx.Pipeline();
    return true;
  }
  void ReleaseElements() override {}

  // Taps every appsrc of the running pipeline (linked only once every filter has built).
  void Tap() {
    ASSERT_NE(pipeline_, nullptr);
    GstIterator* it = gst_bin_iterate_sources(GST_BIN(pipeline_));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* element = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* factory = gst_element_get_factory(element);
      if (factory && std::string_view(GST_OBJECT_NAME(factory)) == "appsrc") {
        GstPad* src = gst_element_get_static_pad(element, "src");
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, FeedsMuxer(src) ? &CountRecording : &CountLive, this,
                          nullptr);
        gst_object_unref(src);
      }
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }

 private:
  // True when the pad leads, through one-in one-out elements, into the muxer.
  static bool FeedsMuxer(GstPad* pad) {
    for (int step = 0; step < 8; ++step) {
      GstPad* peer = gst_pad_get_peer(pad);
      if (!peer) return false;
      GstElement* next = gst_pad_get_parent_element(peer);
      gst_object_unref(peer);
      if (!next) return false;
      GstElementFactory* factory = gst_element_get_factory(next);
      const bool muxer = factory && std::string_view(GST_OBJECT_NAME(factory)) == "avmux_dvd";
      GstPad* out = muxer ? nullptr : gst_element_get_static_pad(next, "src");
      gst_object_unref(next);
      if (muxer) return true;
      if (!out) return false;
      pad = out;
      gst_object_unref(out);  // the element holds it
    }
    return false;
  }
  static GstPadProbeReturn CountRecording(GstPad*, GstPadProbeInfo*, gpointer self) {
    ++static_cast<TSourceTap*>(self)->recording_;
    return GST_PAD_PROBE_OK;
  }
  static GstPadProbeReturn CountLive(GstPad*, GstPadProbeInfo*, gpointer self) {
    ++static_cast<TSourceTap*>(self)->live_;
    return GST_PAD_PROBE_OK;
  }

  GstElement* pipeline_ = nullptr;  // owned by the graph's runtime
  std::atomic<uint64_t> recording_{0}, live_{0};
};

template <class T>
std::shared_ptr<T> FindOfClass(TFilterGraphManager& graph) {
  for (const auto& filter : graph.Filters())
    if (auto found = std::dynamic_pointer_cast<T>(filter)) return found;
  return nullptr;
}

// While a time shift plays back, the live decoders are held: the recording goes on, and the
// held branches are not fed at all (no streaming thread wakes for what would be thrown away)
// until they are let go again.
TEST_F(PlaybackTest, HeldLiveDecodersGetNothingWhileTheRecordingGoesOn) {
  const std::string file = ScratchFile("held_test.mpg");
  std::remove(file.c_str());
  auto graph = TFilterGraphManager::Create();
  BuildRecordingGraph(graph, file);
  if (::testing::Test::HasFatalFailure()) return;
  auto tap = std::make_shared<TSourceTap>();
  ASSERT_EQ(graph->AddFilter(tap, "Source Tap"), S_OK);
  auto videoDecoder = FindOfClass<TMpegVideoDecoder>(*graph);
  auto audioDecoder = FindOfClass<TMpegAudioDecoder>(*graph);
  auto video = Find<TVideoRenderer>(*graph, "Video Renderer");
  ASSERT_TRUE(videoDecoder && audioDecoder && video);
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return video->FrameCount() >= 10; }, std::chrono::seconds(10)));
  tap->Tap();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return tap->Live() > 0 && tap->Recording() > 0; }, std::chrono::seconds(5)))
      << "live " << tap->Live() << ", recording " << tap->Recording();

  videoDecoder->HoldInput(true);
  audioDecoder->HoldInput(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what was under way passes
  const uint64_t liveHeld = tap->Live(), recordingHeld = tap->Recording();
  const auto sizeHeld = std::filesystem::file_size(file);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(tap->Live(), liveHeld) << "buffers reached the held live branches";
  EXPECT_GT(tap->Recording(), recordingHeld + 40) << "the recording stood still";
  EXPECT_GT(std::filesystem::file_size(file), sizeHeld);

  videoDecoder->HoldInput(false);
  audioDecoder->HoldInput(false);
  const uint64_t frames = video->FrameCount();
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= frames + 10; }, std::chrono::seconds(5)))
      << "the picture did not come back";
  EXPECT_GT(tap->Live(), liveHeld);
  ASSERT_EQ(graph->Stop(), S_OK);
  std::remove(file.c_str());
}

// The recording branch on tees writes a program stream; the time-shift player's source and
// splitter play it back.
TEST_F(PlaybackTest, RecordedProgramStreamPlaysBackThroughTheSplitter) {
  const std::string file = ScratchFile("record_test.mpg");
  std::remove(file.c_str());
  {
    auto graph = TFilterGraphManager::Create();
    BuildRecordingGraph(graph, file);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(graph->Run(), S_OK);
    auto video = Find<TVideoRenderer>(*graph, "Video Renderer");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= 75; }, std::chrono::seconds(10)));
    ASSERT_EQ(graph->Stop(), S_OK);
  }
  std::vector<char> recordedBytes;
  {
    std::ifstream recorded(file, std::ios::binary);
    ASSERT_TRUE(recorded);
    recordedBytes.assign(std::istreambuf_iterator<char>(recorded), {});
  }
  ASSERT_GT(recordedBytes.size(), 200000u);
  // The player starts on the first part of the buffer, as a time shift does while recording.
  const size_t firstPart = recordedBytes.size() * 2 / 5;
  {
    std::ofstream partial(file, std::ios::binary | std::ios::trunc);
    partial.write(recordedBytes.data(), static_cast<std::streamsize>(firstPart));
  }

  auto graph = TFilterGraphManager::Create();
  std::shared_ptr<IBaseFilter> source, splitter, videoDecoder, audioDecoder;
  ASSERT_EQ(CoCreateInstance(CLSID_QDTimeShiftSource, source), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, splitter), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_QDVideoDecoder, videoDecoder), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_QDAudioDecoder, audioDecoder), S_OK);
  graph->AddFilter(videoDecoder, "TimeShiftPlayVideo");
  graph->AddFilter(audioDecoder, "TimeShiftPlayAudio");
  graph->AddFilter(splitter, "MPEG2Splitter");
  graph->AddFilter(source, "Async Source Filter");
  ASSERT_EQ(QueryInterface<IFileSourceFilter>(source)->Load(file, nullptr), S_OK);
  std::shared_ptr<IPin> output;
  ASSERT_EQ(source->FindPin("Output", output), S_OK);
  ASSERT_EQ(graph->Render(output), S_OK);
  // The splitter's streams went to the decoders already in the graph.
  EXPECT_FALSE(PinAt(videoDecoder, 1) == nullptr);
  std::shared_ptr<IPin> decoderPeer;
  EXPECT_EQ(PinAt(videoDecoder, 0)->ConnectedTo(decoderPeer), S_OK);
  EXPECT_EQ(PinAt(audioDecoder, 0)->ConnectedTo(decoderPeer), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  auto video = Find<TVideoRenderer>(*graph, "Video Renderer");
  auto audio = Find<TAudioRenderer>(*graph, "Default DirectSound Device");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= 10 && audio->Statistics().Buffers >= 10; },
                      std::chrono::seconds(10)));
  REFERENCE_TIME position = 0, openedLength = 0;
  ASSERT_EQ(graph->GetDuration(openedLength), S_OK);

  // The recording goes on while the player plays: the player plays on through what was
  // written after it opened the file, with no end of stream on the way. (On a busy machine
  // the writing may come no faster than playback, which then waits at the growing end.)
  const uint64_t framesWritten = video->FrameCount();
  {
    std::ofstream rest(file, std::ios::binary | std::ios::app);
    for (size_t at = firstPart; at < recordedBytes.size();) {
      const size_t piece = std::min<size_t>(64 * 1024, recordedBytes.size() - at);
      rest.write(recordedBytes.data() + at, static_cast<std::streamsize>(piece));
      rest.flush();
      at += piece;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }
  int32_t code = 0;
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= framesWritten + 25; }, std::chrono::seconds(5)))
      << video->FrameCount() - framesWritten << " frames while and after the buffer grew";
  int64_t param1 = 0, param2 = 0;
  EXPECT_EQ(graph->GetEvent(code, param1, param2, 0), E_ABORT) << "event " << code << " while the file grew";
  // Its length follows the file, and a seek reaches what was written after it opened.
  REFERENCE_TIME length = 0;
  ASSERT_EQ(graph->GetDuration(length), S_OK);
  EXPECT_GT(length, 2 * openedLength) << "the length stayed at the file's when it opened";
  // Paused, seeks ahead into what the splitter has not read yet start at the time asked: the
  // position reads it to the millisecond, not the splitter's guess from the bytes it read so far.
  ASSERT_EQ(graph->GetCurrentPosition(position), S_OK);
  ASSERT_EQ(graph->Pause(), S_OK);
  for (int32_t step = 1; step <= 8; ++step) {
    REFERENCE_TIME at = position + (length - position) * step / 9 + 1'230'000;
    at -= at % 10'000;  // positions are read to the millisecond
    const uint64_t frames = video->FrameCount();
    ASSERT_EQ(graph->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(WaitFor([&] { return video->FrameCount() > frames; }, std::chrono::seconds(5)));
    REFERENCE_TIME now = 0;
    EXPECT_EQ(graph->GetCurrentPosition(now), S_OK);
    EXPECT_EQ(now, at) << "step " << step << " of a length of " << length;
  }
  ASSERT_EQ(graph->Run(), S_OK);
  REFERENCE_TIME sought = length * 4 / 5;
  ASSERT_EQ(graph->SetPositions(&sought, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  const uint64_t framesSought = video->FrameCount();
  EXPECT_TRUE(WaitFor([&] { return video->FrameCount() >= framesSought + 5; }, std::chrono::seconds(5)));
  EXPECT_EQ(graph->GetCurrentPosition(position), S_OK);
  EXPECT_GE(position, sought - 1'000'000) << "sought " << sought << " of " << length << ", opened at " << openedLength;
  // Once the file stands unchanged, its end is the end of the stream.
  ASSERT_EQ(graph->WaitForCompletion(20000, code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  REFERENCE_TIME target = 0;
  EXPECT_EQ(graph->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(graph->GetCurrentPosition(position), S_OK);
  ASSERT_EQ(graph->Stop(), S_OK);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace platform::media
