// The colour control changes the decoded picture: a generated stream through "TA Parser",
// "Demux" and each family's decoder into the video renderer, brightened while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TAParserFilter.h"
#include "MainInfo.h"
#include "VideoColorControl.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/TsFileSource.h"
#include "media/VideoRenderer.h"
#include "WaitScale.h"

using namespace platform::media;

namespace {

std::shared_ptr<IPin> PinAt(const std::shared_ptr<IBaseFilter>& filter, size_t index) {
  std::vector<std::shared_ptr<IPin>> pins;
  filter->EnumPins(pins);
  return index < pins.size() ? pins[index] : nullptr;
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

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Sum of blue, green and red of the pixel at (60, 60) of the last frame; -1 without one.
int SampleSum(TVideoRenderer& video) {
  const auto frame = video.LastFrame();
  if (!frame) return -1;
  const uint8_t* px = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
  return px[0] + px[1] + px[2];
}

// A generated stream through "TA Parser", "Demux" and the family's decoder into the video
// renderer, running without a clock.
struct TPlayingDecoder {
  explicit TPlayingDecoder(uint8_t family) {
    const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
    auto source = std::make_shared<TTsFileSource>();
    if (source->Load(std::string(dir ? dir : ".") + "/streams/A1_10744H.ts", nullptr) != S_OK) return;
    std::shared_ptr<IBaseFilter> parser, demux;
    if (CoCreateInstance(CLSID_TAParserFilter, parser) != S_OK || CoCreateInstance(CLSID_MPEG2Demultiplexer, demux) != S_OK ||
        CoCreateInstance(family == 0 ? CLSID_CLVideoDecoder : CLSID_QDVideoDecoder, decoder) != S_OK)
      return;
    graph->AddFilter(source, "Source");
    graph->AddFilter(parser, "TA Parser");
    graph->AddFilter(demux, "Demux");
    graph->AddFilter(decoder, "MPEGVideo");
    if (graph->ConnectDirect(PinAt(source, 0), PinAt(parser, 0), nullptr) != S_OK ||
        graph->ConnectDirect(PinAt(parser, 1), PinAt(demux, 0), nullptr) != S_OK)
      return;
    auto videoPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_VIDEO);
    if (!videoPin) return;
    uint32_t pid = 257;
    QueryInterface<IMPEG2PIDMap>(videoPin)->MapPID({&pid, 1}, MEDIA_ELEMENTARY_STREAM);
    if (graph->Connect(videoPin, PinAt(decoder, 0)) != S_OK || graph->Render(PinAt(decoder, 1)) != S_OK) return;
    std::shared_ptr<IBaseFilter> renderer;
    graph->FindFilterByName("Video Renderer", renderer);
    video = std::dynamic_pointer_cast<TVideoRenderer>(renderer);
    graph->SetSyncSource(nullptr);
    running = video && graph->Run() == S_OK;
  }
  ~TPlayingDecoder() { graph->Stop(); }
  bool Started() const { return running; }
  // Waits for ten more frames, so that a change made before shows in the last one.
  bool NextFrames() const {
    const uint64_t count = video->FrameCount();
    return WaitFor([&] { return video->FrameCount() >= count + 10; }, std::chrono::seconds(20));
  }

  std::shared_ptr<TFilterGraphManager> graph = TFilterGraphManager::Create();
  std::shared_ptr<IBaseFilter> decoder;
  std::shared_ptr<TVideoRenderer> video;
  bool running = false;
};

class VideoColorPicture : public ::testing::TestWithParam<uint8_t> {};

TEST_P(VideoColorPicture, BrightnessBrightensThePicture) {
  TPlayingDecoder play(GetParam());
  ASSERT_TRUE(play.Started());
  auto control = CreateVideoColorControl(GetParam());
  ASSERT_TRUE(control->SetFilter(play.decoder));
  ASSERT_TRUE(play.NextFrames());
  const int before = SampleSum(*play.video);

  control->SetBrightness(160);
  EXPECT_EQ(control->Brightness.Value, 160);
  ASSERT_TRUE(play.NextFrames());
  const int after = SampleSum(*play.video);
  EXPECT_GT(after, before + 90) << "before " << before << ", after " << after;
}

// A fresh installation (every stored colour value 0) shows the stream's own colours with
// either family's decoder.
TEST_P(VideoColorPicture, AFreshInstallationShowsTheUnchangedPicture) {
  TPlayingDecoder play(GetParam());
  ASSERT_TRUE(play.Started());
  auto control = CreateVideoColorControl(GetParam());
  ASSERT_TRUE(control->SetFilter(play.decoder));
  TMainInfo fresh;
  control->LoadSettings(&fresh);
  ASSERT_TRUE(play.NextFrames());
  const auto frame = play.video->LastFrame();
  ASSERT_TRUE(frame);
  const uint8_t* px = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
  // Alpha One's background #2040C0 (BGRx in memory).
  EXPECT_NEAR(px[2], 0x20, 24);
  EXPECT_NEAR(px[1], 0x40, 24);
  EXPECT_NEAR(px[0], 0xC0, 24);
}

// The second family's contrast runs to 10: each step up changes the picture.
TEST(VideoColorPictureQd, ContrastStepsUpToTen) {
  TPlayingDecoder play(2);
  ASSERT_TRUE(play.Started());
  auto control = CreateVideoColorControl(2);
  ASSERT_TRUE(control->SetFilter(play.decoder));
  std::vector<int> blues;
  for (const int32_t contrast : {1, 2, 10}) {
    control->SetContrast(contrast);
    ASSERT_TRUE(play.NextFrames());
    const auto frame = play.video->LastFrame();
    ASSERT_TRUE(frame);
    blues.push_back(frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)]);
  }
  EXPECT_LT(blues[0], blues[1]);
  EXPECT_LT(blues[1], blues[2]);
}

INSTANTIATE_TEST_SUITE_P(Families, VideoColorPicture, ::testing::Values(uint8_t{0}, uint8_t{2}),
                         [](const auto& info) { return "Family" + std::to_string(info.param); });

}  // namespace
