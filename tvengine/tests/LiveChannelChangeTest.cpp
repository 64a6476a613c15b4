// Live view across channel changes on the virtual satellites: every change, in any order
// of TV, radio and AC-3 services, brings the new service's own picture and its own sound
// to the sinks; a radio service shows black.
#include <gtest/gtest.h>

#include "LiveGraphTestSupport.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// Services of the generated streams (data/streams/TestStreams.json) with their tones.
struct TTuned {
  TService Service;
  double ToneHz;
};
constexpr TTuned kOne{kAlphaOne, 440};
constexpr TTuned kTwo{{"Alpha Two", 10744, 1, 22000, 192, 273, 274, 0, 0x20A040}, 500};
constexpr TTuned kRadio{{"Alpha Radio", 10744, 1, 22000, 192, 0, 289, 0, 0x000000}, 770};
constexpr TTuned kSport{{"Alpha Sport", 12604, 2, 22000, 192, 1025, 1026, 0, 0x8030A0}, 600};
constexpr TTuned kBeta{kBetaOne, 450};
constexpr TTuned kBetaRadio{{"Beta Radio", 10971, 1, 29700, 130, 0, 1297, 0, 0x000000}, 520};
constexpr TTuned kService301{{"CH11856-1", 11856, 1, 27500, 192, 769, 770, 0, 0xC0A020}, 880};
constexpr TTuned kCinema{kAlphaCinema, 330};

class LiveChannelChange : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    engine->LoadDefaults();
    TheMainInfo->UseVMR = true;
  }

  std::shared_ptr<TAudioRenderer> Sink() const { return AudioRender(); }

  // Waits until the sink hears the tone (within 3 Hz).
  bool HearsTone(double hz, std::chrono::milliseconds limit) {
    return WaitFor(
        [&] {
          const auto sink = Sink();
          heard = sink ? sink->Statistics().ToneHz : 0;
          return std::abs(heard - hz) < 3;
        },
        limit);
  }

  // Tunes the service and checks its picture and its tone, the tone no later than 1 s
  // after the picture.
  void Expect(const TTuned& t, bool change = true) {
    SCOPED_TRACE(t.Service.Name);
    if (change) ASSERT_TRUE(engine->ChangeChannel(Record(t.Service)));
    EXPECT_TRUE(ShowsColour(t.Service.Rgb, 10s)) << std::hex << "picture, got " << last;
    const auto picture = std::chrono::steady_clock::now();
    EXPECT_TRUE(HearsTone(t.ToneHz, 10s)) << "tone, got " << heard << " Hz";
    EXPECT_LT(std::chrono::steady_clock::now() - picture, 1s) << "sound came too long after the picture";
  }

  // The colours of the pictures the window gets from now on, in order, until it has had the
  // colour's picture for a second (or the limit passed).
  std::vector<uint32_t> PicturesUntil(uint32_t rgb, std::chrono::milliseconds limit) {
    std::vector<uint32_t> colours;
    const auto renderer = VideoRender();
    if (!renderer) return colours;
    uint64_t seen = renderer->FrameCount();
    const auto end = std::chrono::steady_clock::now() + limit;
    auto stop = end;
    while (std::chrono::steady_clock::now() < stop) {
      QCoreApplication::processEvents();
      const uint64_t count = renderer->FrameCount();
      const auto frame = renderer->LastFrame();
      if (count != seen && frame && frame->Width > 60 && frame->Height > 60) {
        seen = count;
        const uint8_t* p = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
        colours.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        if (stop == end && CloseColour(colours.back(), rgb)) stop = std::chrono::steady_clock::now() + 1s;
      }
      std::this_thread::sleep_for(2ms);
    }
    return colours;
  }

  double heard = 0;
};

// The orders in which sound went missing: a radio service between two transponders, and
// changes back and forth between services of unrelated clocks.
TEST_F(LiveChannelChange, EveryChangeBringsTheServicesOwnSound) {
  AddChannels({kOne.Service});
  ASSERT_TRUE(engine->StartLive());
  Expect(kOne, false);
  for (const TTuned* t : {&kRadio, &kSport, &kOne, &kRadio, &kSport, &kBeta, &kBetaRadio, &kService301, &kSport,
                          &kOne, &kSport, &kOne})
    Expect(*t);
}

// Each audio track plays its own tone: the MPEG tracks in their order, then the AC-3 stream.
TEST_F(LiveChannelChange, EachAudioTrackPlaysItsOwnTone) {
  AddChannels({kOne.Service});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 10s));
  TChannelRecord record = Record(kAlphaOne);
  record.AudioCount = 2;
  record.Audio[0] = {258, 0, "eng"};
  record.Audio[1] = {259, 0, "deu"};
  for (const auto& [track, hz] : {std::pair{2, 660.0}, {3, 550.0}, {1, 440.0}, {2, 660.0}}) {
    SCOPED_TRACE(track);
    record.CurrentAudio = track;
    ASSERT_TRUE(engine->ChangeChannel(record));
    EXPECT_TRUE(HearsTone(hz, 10s)) << "got " << heard << " Hz";
    EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, 10s));
  }
}

}  // namespace

namespace {

// A change drops what the graph still holds of the old service: once the change has
// returned, every picture the window gets is the new service's own (none of the old
// service, none built on the old service's pictures), and the new service's sound follows.
TEST_F(LiveChannelChange, OnceAChangeReturnedOnlyTheNewServicesPicturesReachTheWindow) {
  AddChannels({kOne.Service});
  ASSERT_TRUE(engine->StartLive());
  Expect(kOne, false);
  const TTuned* current = &kOne;
  for (const TTuned* next : {&kTwo, &kOne, &kBeta, &kOne}) {
    SCOPED_TRACE(next->Service.Name);
    std::this_thread::sleep_for(1s);  // the graph holds the old service's pictures ahead of their time
    ASSERT_TRUE(engine->ChangeChannel(Record(next->Service)));
    const std::vector<uint32_t> pictures = PicturesUntil(next->Service.Rgb, 10s);
    ASSERT_FALSE(pictures.empty());
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_TRUE(CloseColour(pictures[i], next->Service.Rgb))
          << std::hex << "picture " << std::dec << i << " of " << pictures.size() << std::hex << ": " << pictures[i]
          << (CloseColour(pictures[i], current->Service.Rgb) ? ", the old service's" : "");
    EXPECT_TRUE(HearsTone(next->ToneHz, 10s)) << "tone, got " << heard << " Hz";
    current = next;
  }
}

}  // namespace
