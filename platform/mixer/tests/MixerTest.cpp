// The ALSA element mapping and volume scales, the system mixer without a card, and the fake.
#include <gtest/gtest.h>

#include <climits>

#include "AlsaMixerMap.h"
#include "IsolatedEnvironment.h"
#include "Mixer.h"

using namespace platform;
using alsa::TElement;

namespace {

TEST(AlsaMixerMap, ElementsBecomeDestinationsAndLines) {
  struct TCase {
    const char* name;
    std::vector<TElement> elements;
    std::vector<alsa::TDestinationMap> expected;
  };
  // Elements list name, index, playback volume and switch, then capture volume and switch;
  // expected entries list capture, Self and Lines. In the typical card, Master (0) is Self and
  // PCM, Line and Mic have playback volumes. Capture (3) is the capture Self, with Line and the
  // switch-only Mic as its lines.
  const std::vector<TCase> cases = {
      {"typical card",
       {{"Master", 0, true, true, false, false},
        {"PCM", 0, true, false, false, false},
        {"Line", 0, true, true, true, true},
        {"Capture", 0, false, false, true, true},
        {"Mic", 0, true, true, false, true}},
       {{false, 0, {1, 2, 4}}, {true, 3, {2, 4}}}},
      {"no master: first playback volume stands for it",
       {{"Speaker", 0, false, true, false, false}, {"PCM", 0, true, true, false, false}, {"Line", 0, true, false, false, false}},
       {{false, 1, {2}}}},
      {"capture only", {{"Mic", 0, false, false, true, true}}, {{true, 0, {}}}},
      {"capture lines without a capture volume", {{"Line", 0, false, false, false, true}}, {{true, -1, {0}}}},
      {"a second Master index is a line", {{"Master", 1, true, false, false, false}, {"Master", 0, true, false, false, false}},
       {{false, 1, {0}}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = alsa::MapElements(c.elements);
    // Stops the case before indexing past the shorter vector.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Capture, c.expected[i].Capture);
      EXPECT_EQ(got[i].Self, c.expected[i].Self);
      EXPECT_EQ(got[i].Lines, c.expected[i].Lines);
    }
  }
}

TEST(AlsaMixerMap, VolumeScales) {
  struct TCase {
    long min, max;
    uint32_t volume;
    long alsa;
  };
  // 65536 and 70000 clamp to the top, 32768 on 0..255 rounds to 128, negative ranges map their
  // ends, and the empty range 5..5 returns min.
  const TCase cases[] = {
      {0, 31, 0, 0},       {0, 31, 65535, 31},   {0, 31, 65536, 31}, {0, 31, 70000, 31},
      {0, 255, 32768, 128}, {-6400, 0, 65535, 0}, {-6400, 0, 0, -6400}, {5, 5, 1000, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " " + std::to_string(c.volume));
    EXPECT_EQ(alsa::ToAlsaVolume(c.volume, c.min, c.max), c.alsa);
  }
  EXPECT_EQ(alsa::FromAlsaVolume(31, 0, 31), 65535u);
  EXPECT_EQ(alsa::FromAlsaVolume(0, 0, 31), 0u);
  EXPECT_EQ(alsa::FromAlsaVolume(99, 0, 31), 65535u) << "out of range is clamped";
  EXPECT_EQ(alsa::FromAlsaVolume(3, 5, 5), 0u) << "an empty range reads 0";
  // A 0..255 range has steps of 257 on the 16-bit scale, so a round trip may be off by about half
  // a step.
  for (uint32_t v = 0; v <= 65535; v += 4369)  // round trip within one step of a 0..255 range
    EXPECT_NEAR(alsa::FromAlsaVolume(alsa::ToAlsaVolume(v, 0, 255), 0, 255), v, 129);
  // The widest ranges stay defined.
  EXPECT_EQ(alsa::ToAlsaVolume(65535, LONG_MIN, LONG_MAX), LONG_MAX);
  EXPECT_EQ(alsa::ToAlsaVolume(0, LONG_MIN, LONG_MAX), LONG_MIN);
  EXPECT_EQ(alsa::FromAlsaVolume(LONG_MAX, LONG_MIN, LONG_MAX), 65535u);
}

// The system mixer over ALSA configurations the test provides: one whose default control
// device is a card made of configuration alone (tests/TestCardPlugin.c), one with nothing.
class SystemMixer : public ::testing::Test {
 protected:
  void UseAlsaConfiguration(const std::string& text) {
    // A new file each time: the library takes a file it has read as unchanged.
    const std::string file = env.Root() + "/alsa" + std::to_string(++files_) + ".conf";
    testsupport::WriteFile(file, text);
    env.Set("ALSA_CONFIG_PATH", file);
  }
  void UseTestCard() {
    // Defines a control type from the test's plugin library and makes the default control device
    // use it; the mixer reaches it through its "default" fallback.
    UseAlsaConfiguration(std::string("ctl_type.taveloTestCard { lib \"") + TAVELO_TEST_SOUND_CARD +
                         "\" }\nctl.!default { type taveloTestCard }\n");
  }
  testsupport::TIsolatedEnvironment env;
  int files_ = 0;
};

TEST_F(SystemMixer, AnswersSafelyWithOrWithoutACard) {
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "with a card" : "without a card");
    if (card) UseTestCard();
    else UseAlsaConfiguration("");
    auto mixer = CreateSystemMixer();
    ASSERT_NE(mixer, nullptr);
    const int32_t n = mixer->DeviceCount();
    ASSERT_EQ(n, card ? 1 : 0);
    // Out-of-range addresses fail cleanly.
    EXPECT_EQ(mixer->ProductName(n), "");
    EXPECT_EQ(mixer->DestinationCount(-1), 0);
    EXPECT_EQ(mixer->DestinationCount(n), 0);
    EXPECT_EQ(mixer->DestinationType(n, 0), TMixerComponent::Undefined);
    EXPECT_TRUE(mixer->SourceLines(n, 0).empty());
    EXPECT_FALSE(mixer->GetLevel(n, 0, -1).has_value());
    EXPECT_FALSE(mixer->SetVolume(n, 0, -1, 1, 1));
    EXPECT_FALSE(mixer->SetMute(-1, 0, -1, true));
    for (int32_t d = 0; d < n; ++d) {
      EXPECT_FALSE(mixer->GetLevel(d, 99, -1).has_value());
      EXPECT_FALSE(mixer->GetLevel(d, 0, 99).has_value());
      EXPECT_FALSE(mixer->SetVolume(d, 0, 99, 1, 1));
    }
  }
}

TEST_F(SystemMixer, ReadsAndChangesTheCardsControls) {
  UseTestCard();
  auto mixer = CreateSystemMixer();
  ASSERT_EQ(mixer->DeviceCount(), 1);
  EXPECT_EQ(mixer->ProductName(0), "Tavelo Test Card");
  ASSERT_EQ(mixer->DestinationCount(0), 2);
  EXPECT_EQ(mixer->DestinationType(0, 0), TMixerComponent::Speakers);
  EXPECT_EQ(mixer->DestinationType(0, 1), TMixerComponent::WaveIn);
  EXPECT_EQ(mixer->SourceLines(0, 0), std::vector<std::string>{"Line"});

  // The card's values as set: Master 75/50 of 0..100, on; Line 20.
  auto master = mixer->GetLevel(0, 0, -1);
  ASSERT_TRUE(master);
  EXPECT_EQ(master->Left, alsa::FromAlsaVolume(75, 0, 100));
  EXPECT_EQ(master->Right, alsa::FromAlsaVolume(50, 0, 100));
  EXPECT_FALSE(master->Mute);
  EXPECT_EQ(mixer->GetLevel(0, 0, 0)->Left, alsa::FromAlsaVolume(20, 0, 100));

  int notices = 0;
  mixer->OnControlChange = [&] { ++notices; };
  // 65535 and 0 map to the ends of the 0..100 range and read back exactly.
  EXPECT_TRUE(mixer->SetVolume(0, 0, -1, 65535, 0));
  EXPECT_TRUE(mixer->SetMute(0, 0, -1, true));
  master = mixer->GetLevel(0, 0, -1);
  EXPECT_EQ(master->Left, 65535u);
  EXPECT_EQ(master->Right, 0u);
  EXPECT_TRUE(master->Mute);
  // A line with no switch fails, and a failed change raises no notice.
  EXPECT_FALSE(mixer->SetMute(0, 0, 0, true)) << "the line has no switch";
  // Each accepted change announces itself once; further notices from card events are not excluded.
  EXPECT_GE(notices, 2);
}

TEST(FakeMixer, ReportsAcceptedChangesOnly) {
  TFakeMixer mixer;
  // One device with one Speakers destination at 100/100 unmuted and one line named "Line".
  mixer.Devices = {{"Card", {{TMixerComponent::Speakers, {100, 100, false}, {{"Line", {}}}}}}};
  int32_t notices = 0;
  mixer.OnControlChange = [&] { ++notices; };
  EXPECT_TRUE(mixer.SetVolume(0, 0, 0, 7, 8));
  EXPECT_EQ(mixer.GetLevel(0, 0, 0)->Right, 8u);
  EXPECT_TRUE(mixer.SetMute(0, 0, -1, true));
  EXPECT_TRUE(mixer.GetLevel(0, 0, -1)->Mute);
  EXPECT_EQ(mixer.GetLevel(0, 0, -1)->Left, 100u) << "mute leaves the volume";
  EXPECT_FALSE(mixer.SetVolume(0, 0, 1, 1, 1));
  mixer.FailWrites = true;
  EXPECT_FALSE(mixer.SetMute(0, 0, -1, false));
  // Only the two accepted changes were announced.
  EXPECT_EQ(notices, 2);
}

}  // namespace
