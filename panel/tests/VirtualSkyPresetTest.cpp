/*
 * Tests TVirtualSkyPreset, which takes a virtual sky of satellites and a stream layout and builds
 * a channel list, a dish, satellite texts and a channel list name. Each satellite's transponders
 * name stream files, and the layout describes the services in those files. The helpers build
 * layouts and satellites compactly, and the tests check the channel records a scan would give and
 * how satellites are placed on dish ports.
 */
#include "VirtualSkyPreset.h"

#include "StreamLayout.h"
#include "VirtualSky.h"

#include <gtest/gtest.h>

using platform::tuners::TSkySatellite;
using platform::tuners::TVirtualSky;
using streamgen::TServiceLayout;
using streamgen::TStreamFileLayout;
using streamgen::TStreamLayout;

namespace {

// The PMT PID is id + 100, the provider is Maker unless the name is empty, and there is a video
// stream only when videoPid is non-zero.
TServiceLayout Service(uint16_t id, std::string name, uint16_t videoPid, std::vector<streamgen::TAudioLayout> audio) {
  TServiceLayout s;
  s.ServiceId = id;
  s.Name = std::move(name);
  s.Provider = s.Name.empty() ? "" : "Maker";
  s.PmtPid = static_cast<uint16_t>(id + 100);
  if (videoPid) s.Video = streamgen::TVideoLayout{videoPid, 0x2040C0, "X"};
  s.Audio = std::move(audio);
  return s;
}

streamgen::TAudioLayout Mp2(uint16_t pid, std::string language) { return {pid, "mp2", std::move(language), 440}; }
streamgen::TAudioLayout Ac3(uint16_t pid) { return {pid, "ac3", "eng", 440}; }

// Transponders get frequencies 10800, 10900 and so on in file order, because the 100 is added
// before each one is stored; all are 'V' at 27500.
TSkySatellite Satellite(std::string name, int32_t position, int32_t port, std::vector<std::string> files) {
  TSkySatellite s{std::move(name), position, port, {}};
  int32_t frequency = 10700;
  for (auto& file : files) s.Transponders.push_back({frequency += 100, 'V', 27500, std::move(file)});
  return s;
}

TEST(VirtualSkyPreset, ChannelsAreStoredAsAScanWouldFindThem) {
  TStreamLayout layout;
  TServiceLayout many = Service(1, "Many", 0x101, {});
  // Twelve MP2 tracks, 0x110 to 0x11B with languages l0 to l11, more than a channel record is
  // expected to keep.
  for (uint16_t k = 0; k < 12; ++k) many.Audio.push_back(Mp2(static_cast<uint16_t>(0x110 + k), "l" + std::to_string(k)));
  many.Audio.push_back(Ac3(0x120));
  many.Audio.push_back(Ac3(0x121));
  many.Teletext = streamgen::TTeletextLayout{0x130, "eng"};
  many.Subtitles = streamgen::TSubtitleLayout{0x131, "eng", 1, 1};
  TServiceLayout scrambled = Service(2, "Locked", 0x201, {Mp2(0x202, "eng")});
  scrambled.Scrambled = true;
  TServiceLayout data = Service(3, "Data", 0, {});
  data.DataPid = 0x301;
  layout.Streams.push_back({"s/one.ts", 1, 1, true, true, true,
                            {many, scrambled, data, Service(4, "", 0x401, {Mp2(0x402, "eng")}),
                             Service(5, "Cinema", 0x501, {Ac3(0x502)})}});
  TServiceLayout radio = Service(6, "Radio", 0, {Mp2(0x601, "fra")});
  radio.ServiceType = 2;
  layout.Streams.push_back({"s/two.ts", 2, 1, true, true, true, {Service(7, "", 0x701, {}), radio}});

  TVirtualSky sky;
  // undescribed.ts has no stream in the layout but still takes 10900, so two.ts sits at 11000.
  sky.Satellites.push_back(Satellite("Sky A", 192, 1, {"s/one.ts", "s/undescribed.ts", "s/two.ts"}));
  const TVirtualSkyPreset preset(sky, layout);

  std::vector<std::string> names;
  for (const auto& c : preset.Channels()) names.push_back(c.Name);
  // Scrambled and data services left out; nameless ones named by frequency, counted
  // across the transponders; sorted by name, the first service found selected.
  EXPECT_EQ(names, (std::vector<std::string>{"CH10800-1", "CH11000-2", "Cinema", "Many", "Radio"}));
  ASSERT_EQ(preset.Channels().size(), 5u);
  // Many is the first service found and sits fourth in the sorted list, so the expected 4 counts
  // from 1.
  EXPECT_EQ(preset.CurrentChannel(), 4);

  const TChannelRecord& m = preset.Channels()[3];
  EXPECT_EQ(m.Frequency, 10800);
  // 2 is expected for the 'V' that Satellite gives; the oscillator and switch values are not in
  // the layout or the sky.
  EXPECT_EQ(m.Polarisation, 2);
  EXPECT_EQ(m.SymbolRate, 27500);
  EXPECT_EQ(m.LowOscillator, 9750);
  EXPECT_EQ(m.HighOscillator, 10600);
  EXPECT_EQ(m.SwitchFrequency, 11700);
  EXPECT_EQ(m.SatelliteId, 192);
  EXPECT_EQ(m.PmtPid, 101);
  EXPECT_EQ(m.VideoPid, 0x101);
  EXPECT_EQ(m.AudioPid, 0x110);
  // Only the first ten of the twelve MP2 tracks are kept: Audio[9] is 0x119 and Audio[10] stays
  // empty, while the first AC-3 track, 0x120, fills Ac3Pid.
  EXPECT_EQ(m.AudioCount, 10);
  EXPECT_EQ(m.CurrentAudio, 1);
  EXPECT_EQ(m.Audio[9].Pid, 0x119);
  EXPECT_EQ(m.Audio[9].LanguageCode, "l9");
  EXPECT_EQ(m.Audio[10].Pid, 0);
  EXPECT_EQ(m.Ac3Pid, 0x120);
  EXPECT_EQ(m.TeletextPid, 0x130);
  EXPECT_EQ(m.SubtitlePid, 0x131);
  EXPECT_EQ(m.Provider, "Maker");
  EXPECT_FALSE(m.Scrambled);

  EXPECT_EQ(preset.Channels()[0].Provider, "10800");
  const TChannelRecord& cinema = preset.Channels()[2];
  // Cinema has only an AC-3 track, so it has no MP2 audio and none is selected.
  EXPECT_EQ(cinema.AudioPid, 0);
  EXPECT_EQ(cinema.AudioCount, 0);
  EXPECT_EQ(cinema.CurrentAudio, 0);
  EXPECT_EQ(cinema.Ac3Pid, 0x502);
  EXPECT_TRUE(preset.Channels()[4].IsRadio());
  EXPECT_EQ(preset.Channels()[4].Polarisation, 2);
}

TEST(VirtualSkyPreset, TheDishHoldsEachSatelliteOnItsPort) {
  struct TCase {
    const char* what;
    std::vector<TSkySatellite> satellites;
    int32_t portCount;
    std::vector<std::string> texts;
    const char* listName;
    size_t channels;
  };
  TStreamLayout layout;
  layout.Streams.push_back({"a.ts", 1, 1, true, true, true, {Service(1, "A", 0x101, {})}});
  layout.Streams.push_back({"b.ts", 2, 1, true, true, true, {Service(2, "B", 0x201, {})}});
  // The port counts are one for port 1, two for ports 1 and 2 or port 2 alone, and four for ports
  // 1 and 3, with empty texts on unused ports. A satellite on a port that is already taken is
  // dropped along with its channels, and the list name carries the position only when the dish has
  // a single port.
  const TCase cases[] = {
      {"one", {Satellite("East", 192, 1, {"a.ts"})}, 1, {"(0192E)East"}, "(192)TDVBS.Chl", 1},
      {"two", {Satellite("East", 192, 1, {"a.ts"}), Satellite("West", 3550, 2, {"b.ts"})}, 2,
       {"(0192E)East", "(3550E)West"}, "TDVBS.Chl", 2},
      {"gap", {Satellite("East", 192, 1, {"a.ts"}), Satellite("Third", 235, 3, {"b.ts"})}, 4,
       {"(0192E)East", "", "(0235E)Third", ""}, "TDVBS.Chl", 2},
      {"second port only", {Satellite("East", 130, 2, {"a.ts"})}, 2, {"", "(0130E)East"}, "TDVBS.Chl", 1},
      {"port taken twice", {Satellite("East", 192, 1, {"a.ts"}), Satellite("Again", 130, 1, {"b.ts"})}, 1,
       {"(0192E)East"}, "(192)TDVBS.Chl", 1},
  };
  for (const TCase& c : cases) {
    TVirtualSky sky;
    sky.Satellites = c.satellites;
    const TVirtualSkyPreset preset(sky, layout);
    const TDishInfo& dish = preset.Dish();
    EXPECT_EQ(dish.PortCount(), c.portCount) << c.what;
    EXPECT_EQ(preset.SatelliteTexts(), c.texts) << c.what;
    EXPECT_EQ(preset.ChannelListName(), c.listName) << c.what;
    EXPECT_EQ(preset.Channels().size(), c.channels) << c.what;
    for (const TSkySatellite& s : c.satellites) {
      const TLNBSetting lnb = dish.GetLNB(s.Port);
      if (lnb.SatelliteId != s.Position) continue;  // the port went to another satellite
      // Each LNB placed is expected to hold the satellite's position, 0, the 9750, 10600 and 11700
      // values, and true in both flag places.
      EXPECT_EQ(lnb, (TLNBSetting{s.Position, 0, true, 9750, 10600, 11700, true})) << c.what;
    }
    // Every channel's satellite is on a port, so the TV program can switch to it.
    for (const TChannelRecord& channel : preset.Channels()) {
      int32_t port = 0;
      EXPECT_TRUE(dish.FindPortOfSatellite(channel.SatelliteId, port)) << c.what << " " << channel.Name;
    }
  }
  // A sky without satellites cannot become a preset.
  EXPECT_THROW(TVirtualSkyPreset(TVirtualSky{}, layout), EPresetError);
}

}  // namespace
