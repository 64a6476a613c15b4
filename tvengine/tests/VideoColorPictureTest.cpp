// The colour control changes the decoded picture: a generated stream through "TA Parser",
// "Demux" and each family's decoder into the video renderer, brightened while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TAParserFilter.h"
#include "VideoColorControl.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/TsFileSource.h"
#include "media/VideoRenderer.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgstreamer-1.0.so\nleak:libavutil.so\nleak:libavcodec.so\n";
}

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
  const auto end = std::chrono::steady_clock::now() + limit;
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

class VideoColorPicture : public ::testing::TestWithParam<uint8_t> {};

TEST_P(VideoColorPicture, BrightnessBrightensThePicture) {
  const uint8_t family = GetParam();
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  auto graph = TFilterGraphManager::Create();
  auto source = std::make_shared<TTsFileSource>();
  ASSERT_EQ(source->Load(std::string(dir ? dir : ".") + "/streams/A1_10744H.ts", nullptr), S_OK);
  std::shared_ptr<IBaseFilter> parser, demux, decoder;
  ASSERT_EQ(CoCreateInstance(CLSID_TAParserFilter, parser), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, demux), S_OK);
  ASSERT_EQ(CoCreateInstance(family == 0 ? CLSID_CLVideoDecoder : CLSID_QDVideoDecoder, decoder), S_OK);
  graph->AddFilter(source, "Source");
  graph->AddFilter(parser, "TA Parser");
  graph->AddFilter(demux, "Demux");
  graph->AddFilter(decoder, "MPEGVideo");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source, 0), PinAt(parser, 0), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinAt(parser, 1), PinAt(demux, 0), nullptr), S_OK);
  auto videoPin = PinOfSubtype(demux, MEDIASUBTYPE_MPEG2_VIDEO);
  ASSERT_NE(videoPin, nullptr);
  uint32_t pid = 257;
  QueryInterface<IMPEG2PIDMap>(videoPin)->MapPID({&pid, 1}, MEDIA_ELEMENTARY_STREAM);
  ASSERT_EQ(graph->Connect(videoPin, PinAt(decoder, 0)), S_OK);
  ASSERT_EQ(graph->Render(PinAt(decoder, 1)), S_OK);
  std::shared_ptr<IBaseFilter> renderer;
  graph->FindFilterByName("Video Renderer", renderer);
  auto video = std::dynamic_pointer_cast<TVideoRenderer>(renderer);
  ASSERT_NE(video, nullptr);
  graph->SetSyncSource(nullptr);

  auto control = CreateVideoColorControl(family);
  ASSERT_TRUE(control->SetFilter(decoder));
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return video->FrameCount() >= 10; }, std::chrono::seconds(10)));
  const int before = SampleSum(*video);

  control->SetBrightness(160);
  EXPECT_EQ(control->Brightness.Value, 160);
  const uint64_t count = video->FrameCount();
  ASSERT_TRUE(WaitFor([&] { return video->FrameCount() >= count + 10; }, std::chrono::seconds(10)));
  const int after = SampleSum(*video);
  EXPECT_GT(after, before + 90) << "before " << before << ", after " << after;
  graph->Stop();
}

INSTANTIATE_TEST_SUITE_P(Families, VideoColorPicture, ::testing::Values(uint8_t{0}, uint8_t{2}),
                         [](const auto& info) { return "Family" + std::to_string(info.param); });

}  // namespace
