// Master volume, mute, channel modes, the choice of mixer devices and the rear line-in
// check, against a mixer held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioAdjustInfo.h"
#include "AudioAdjustMixer.h"

using platform::TFakeMixer;
using platform::TMixerComponent;
using platform::TMixerLevel;

namespace {

using TDest = TFakeMixer::TDestination;
using TDevice = TFakeMixer::TDevice;

// Builds a destination with the given component type and line names. Each line gets a default
// level, as does the destination when none is given.
TDest Dest(TMixerComponent type, std::vector<std::string> lines, TMixerLevel level = {}) {
  TDest d{type, level, {}};
  for (auto& name : lines) d.Lines.push_back({std::move(name), {}});
  return d;
}

// The usual card: speakers are destination 0, recording destination 1 has three lines.
TDevice UsualCard(std::string name = "Card") {
  // Device index 0 is the only device. Speakers at 40000 on both sides, unmuted, make the starting
  // MasterVolume 40000.
  return {std::move(name),
          {Dest(TMixerComponent::Speakers, {"CD", "Line In", "Mic"}, {40000, 40000, false}),
           Dest(TMixerComponent::WaveIn, {"Mic", "Line", "CD"})}};
}

struct TFixture {
  // The fake mixer is moved into the info object and only a raw pointer is kept. That pointer
  // stays valid only as long as info lives.
  explicit TFixture(std::vector<TDevice> devices) {
    auto mixer = std::make_unique<TFakeMixer>();
    mixer->Devices = std::move(devices);
    fake = mixer.get();
    info = std::make_unique<TAudioAdjustInfo>(std::move(mixer));
    // Program starts are recorded as "exe firstArg" and reported as failed. The rear line-in tests
    // show that a failed start still leaves RearLineIn set.
    info->StartProgram = [this](std::string_view exe, const std::vector<std::string>& args) {
      starts.push_back(std::string(exe) + (args.empty() ? "" : " " + args[0]));
      return false;
    };
  }
  TFakeMixer* fake = nullptr;
  std::unique_ptr<TAudioAdjustInfo> info;
  std::vector<std::string> starts;
};

TEST(AudioAdjustInfo, ReadsTheCardAtCreation) {
  TFixture f({UsualCard()});
  ASSERT_TRUE(f.info->Available);
  EXPECT_EQ(f.info->MasterVolume, 40000);
  EXPECT_FALSE(f.info->Muted);
  EXPECT_EQ(f.info->SpeakerLines, (std::vector<std::string>{"CD", "Line In", "Mic"}));
  // On the usual card, both the speaker line index and the wave-in line index come out as 1.
  EXPECT_EQ(f.info->SpeakerLineIndex, 1);
  EXPECT_EQ(f.info->WaveInLineIndex, 1);
  EXPECT_EQ(f.info->LineInVolume, 0);
}

TEST(AudioAdjustInfo, VolumeIsLimitedAndReadBack) {
  const struct {
    int32_t asked, set;
  } cases[] = {{70000, 65536}, {-5, 0}, {40000 + 6553, 46553}, {65536, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    TFixture f({UsualCard()});
    f.info->SetVolume(c.asked);
    // Level(device, destination, -1) reads the destination's own level rather than one of its
    // lines.
    const TMixerLevel* speakers = f.fake->Level(0, 0, -1);
    EXPECT_EQ(speakers->Left, static_cast<uint32_t>(c.set));
    EXPECT_EQ(speakers->Right, static_cast<uint32_t>(c.set));
    EXPECT_EQ(f.info->MasterVolume, c.set) << "the mixer's change notice reads the volume back";
  }
}

TEST(AudioAdjustInfo, MuteTogglesWithoutTouchingTheVolume) {
  TFixture f({UsualCard()});
  for (const bool expected : {true, false}) {
    f.info->SetMute(!f.info->Muted);
    EXPECT_EQ(f.info->Muted, expected);
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Mute, expected);
    // Muting sets only the mixer's mute flag. The level of 40000 stays, so unmuting brings the
    // same volume back.
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Left, 40000u);
  }
}

TEST(AudioAdjustInfo, ChannelModes) {
  // Speakers on destination 1 show the two writes apart; on the usual card they coincide.
  const TDevice separate{"Card",
                         {Dest(TMixerComponent::Undefined, {}, {40000, 40000, false}),
                          Dest(TMixerComponent::Speakers, {"Line"}, {40000, 40000, false})}};
  const struct {
    const char* name;
    TDevice device;
    uint8_t mode;
    // Here speakers is the expected level on the speakers destination and dest0 the one on
    // destination 0. They differ only when speakers is not destination 0.
    TMixerLevel speakers, dest0;
  } cases[] = {
      {"left only, separate", separate, 1, {40000, 40000}, {40000, 0}},
      {"right only, separate", separate, 2, {40000, 40000}, {0, 40000}},
      {"left only, usual card", UsualCard(), 1, {40000, 0}, {40000, 0}},
      {"right only, usual card", UsualCard(), 2, {0, 40000}, {0, 40000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f({c.device});
    f.info->SetChannelMode(c.mode);
    const int32_t speakers = f.info->MixerInfos[0].SpeakersDest;
    EXPECT_EQ(f.fake->Level(0, speakers, -1)->Left, c.speakers.Left);
    EXPECT_EQ(f.fake->Level(0, speakers, -1)->Right, c.speakers.Right);
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Left, c.dest0.Left);
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Right, c.dest0.Right);
    // MasterVolume must not drop to 0 just because one side is silent.
    EXPECT_EQ(f.info->MasterVolume, 40000) << "one silent side is not a volume of 0";
    f.info->SetVolume(f.info->MasterVolume + 6553);
    EXPECT_EQ(f.info->MasterVolume, 46553);
    // Mode 0 restores stereo at the current MasterVolume. After the raise to 46553, both sides of
    // destination 0 come back at 46553, not at the old 40000.
    f.info->SetChannelMode(0);
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Left, 46553u);
    EXPECT_EQ(f.fake->Level(0, 0, -1)->Right, 46553u);
  }
}

// A mixer that leaves its last level of destination 0 behind when it is freed.
struct TWitnessMixer : TFakeMixer {
  TMixerLevel* Last = nullptr;
  // Copies destination 0's level into Last while the mixer is being freed. Last must point at live
  // storage by then, because it is not checked for null.
  ~TWitnessMixer() override {
    if (const TMixerLevel* level = Level(0, 0, -1)) *Last = *level;
  }
};

TEST(AudioAdjustInfo, SameModeDoesNothingAndDestructionRestoresStereo) {
  TMixerLevel last;
  auto mixer = std::make_unique<TWitnessMixer>();
  mixer->Devices = {UsualCard()};
  mixer->Last = &last;
  TFakeMixer* fake = mixer.get();
  auto info = std::make_unique<TAudioAdjustInfo>(std::move(mixer));
  info->SetChannelMode(0);
  // Mode 0 is already in force at creation, so setting it again writes nothing to the mixer.
  EXPECT_EQ(fake->ChangeCount, 0) << "the same mode does nothing";
  info->SetChannelMode(1);
  EXPECT_EQ(fake->Level(0, 0, -1)->Right, 0u);
  // Freeing the info object frees the mixer. The witness shows both sides back at 40000, so the
  // object returns to stereo before the mixer goes.
  info.reset();
  EXPECT_EQ(last.Left, 40000u);
  EXPECT_EQ(last.Right, 40000u);
}

TEST(AudioAdjustInfo, ChoiceOfDevices) {
  const struct {
    const char* name;
    std::vector<TDevice> devices;
    bool available;
    int32_t mixer, waveIn;
  } cases[] = {
      {"only line-in device has one line: falls back to playback",
       {{"A", {Dest(TMixerComponent::Speakers, {"Line"}), Dest(TMixerComponent::WaveIn, {"Line"})}}}, true, 0, 0},
      {"separate recording device",
       {{"A", {Dest(TMixerComponent::Speakers, {"Line"})}},
        {"B", {Dest(TMixerComponent::WaveIn, {"Mic", "Line"})}}},
       true, 0, 1},
      {"playback device with wave-in wins over another",
       {{"A", {Dest(TMixerComponent::WaveIn, {"Mic", "Line"})}},
        {"B", {Dest(TMixerComponent::Speakers, {"Line"}), Dest(TMixerComponent::WaveIn, {"Line"})}}},
       true, 1, 1},
      {"no speakers", {{"A", {Dest(TMixerComponent::WaveIn, {"Mic", "Line"})}}}, false, -1, 0},
      {"no devices", {}, false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f(c.devices);
    EXPECT_EQ(f.info->Available, c.available);
    EXPECT_EQ(f.info->MixerIndex, c.mixer);
    EXPECT_EQ(f.info->WaveInMixerIndex, c.waveIn);
    if (!c.available) {
      // With no usable mixer, the three setters must leave the mixer untouched and the volume
      // reads -1.
      const int32_t before = f.fake->ChangeCount;
      f.info->SetVolume(100);
      f.info->SetMute(true);
      f.info->SetChannelMode(2);
      EXPECT_EQ(f.fake->ChangeCount, before);
      EXPECT_EQ(f.info->MasterVolume, -1);
    }
  }
}

TEST(AudioAdjustInfo, LineIndexAndNames) {
  const std::string longName(80, 'x');
  const struct {
    std::vector<std::string> lines;
    int32_t index;
  } cases[] = {
      {{"Mic", "Line In", "CD", "AUX LINE"}, 3}, {{"Mic", "CD"}, 1}, {{"LINE", "Mic"}, 0}, {{}, -1}};
  for (const auto& c : cases) {
    TFixture f({{"A", {Dest(TMixerComponent::Speakers, c.lines)}}});
    EXPECT_EQ(f.info->SpeakerLineIndex, c.index);
  }
  TFixture f({{"A", {Dest(TMixerComponent::Speakers, {longName})}}});
  // Line names longer than 64 characters are cut to 64.
  EXPECT_EQ(f.info->SpeakerLines.at(0).size(), 64u);
}

TEST(AudioAdjustInfo, LineInVolumeFollowsTheMixer) {
  TFixture f({UsualCard()});
  f.fake->Level(0, 1, 1)->Left = 1234;
  f.info->MixerChanged();
  EXPECT_EQ(f.info->LineInVolume, 1234);
  // While reads fail, MixerChanged keeps the last good MasterVolume of 40000 instead of taking the
  // new 5.
  f.fake->FailReads = true;
  f.fake->Level(0, 0, -1)->Left = 5;
  f.info->MixerChanged();
  EXPECT_EQ(f.info->MasterVolume, 40000) << "a failed read keeps the last volume";
}

TEST(AudioAdjustInfo, RearLineInStartsTheMonitorOnce) {
  const struct {
    const char* name;
    std::vector<TDevice> devices;
    size_t starts;
  } cases[] = {
      {"two rear cards", {UsualCard("C-Media Rear"), UsualCard("USB C-Media Rear 2")}, 1},
      {"letter case counts", {UsualCard("c-media rear")}, 0},
      {"destination 1 needs three lines",
       {{"C-Media Rear", {Dest(TMixerComponent::Speakers, {}), Dest(TMixerComponent::WaveIn, {"Mic", "Line"})}}}, 0},
      {"needs a wave-in destination",
       {{"C-Media Rear",
         {Dest(TMixerComponent::Speakers, {}), Dest(TMixerComponent::Undefined, {"a", "b", "c"})}}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f(c.devices);
    f.info->CheckRearLineIn();
    EXPECT_EQ(f.info->RearLineIn, c.starts > 0);
    ASSERT_EQ(f.starts.size(), c.starts);
    if (c.starts) {
      EXPECT_EQ(f.starts[0], "Audiovane.exe on");
    }
  }
}

TEST(AudioAdjustInfo, MissingMonitorProgramIsNoError) {
  auto mixer = std::make_unique<TFakeMixer>();
  mixer->Devices = {UsualCard("C-Media Rear")};
  // The real start path is used here, so a monitor program that cannot be found must not stop
  // initialisation. RearLineIn still reports the card.
  InitAudioAdjust(std::move(mixer));  // the program folder has no Audiovane.exe
  ASSERT_NE(TheAudioAdjustInfo, nullptr);
  EXPECT_TRUE(TheAudioAdjustInfo->RearLineIn);
  // DoneAudioAdjust frees the global and sets it back to null, which the next test relies on.
  DoneAudioAdjust();
  EXPECT_EQ(TheAudioAdjustInfo, nullptr);
}

TEST(AudioAdjustMixer, ServesTheCommandDispatcher) {
  TFixture f({UsualCard()});
  // The adapter works on the info object passed in, not on the global.
  TAudioAdjustMixer mixer(f.info.get());
  mixer.SetVolume(mixer.MasterVolume() + 6553);
  EXPECT_EQ(mixer.MasterVolume(), 46553);
  mixer.SetMute(!mixer.Muted());
  EXPECT_TRUE(mixer.Muted());
  mixer.SetChannelMode(2);
  EXPECT_EQ(mixer.ChannelMode(), 2);
  // Mode 7 is not a valid mode, so the mode in force stays 2.
  mixer.SetChannelMode(7);
  EXPECT_EQ(mixer.ChannelMode(), 2) << "no such mode";
  mixer.SetChannelMode(0);
  EXPECT_EQ(f.fake->Level(0, 0, -1)->Left, 46553u);

  // This needs the global to be null, as left by DoneAudioAdjust in
  // MissingMonitorProgramIsNoError.
  ASSERT_EQ(TheAudioAdjustInfo, nullptr);
  // A default-made adapter looks up the global. Without it, the setters do nothing and the getters
  // give 0 and false.
  TAudioAdjustMixer none;
  none.SetVolume(100);
  none.SetChannelMode(1);
  EXPECT_EQ(none.MasterVolume(), 0);
  EXPECT_FALSE(none.Muted());
}

}  // namespace
