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
