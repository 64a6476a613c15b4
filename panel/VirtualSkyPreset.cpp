#include "VirtualSkyPreset.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "AppControl.h"
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "StreamIO.h"
#include "StreamLayout.h"
#include "VirtualSky.h"

using platform::Registry;
using platform::RootKey;
using platform::tuners::TSkySatellite;
using platform::tuners::TSkyTransponder;

namespace {

constexpr int32_t kPolarisationHorizontal = 1;
constexpr int32_t kPolarisationVertical = 2;
constexpr int32_t kMaxPorts = 4;

// The DiSEqC mode that gives at least this many ports: one, two or four.
uint8_t DiseqcModeFor(int32_t highestPort) { return highestPort <= 1 ? 0 : highestPort == 2 ? 1 : 2; }

std::string SatelliteText(const TSkySatellite& satellite) {
  char position[8];
  std::snprintf(position, sizeof position, "%04d", static_cast<int>(satellite.Position));
  return std::string("(") + position + "E)" + satellite.Name;
}

// The list of one satellite's channels, which the TV program loads for it.
std::string SatelliteChannelListName(int32_t satelliteId) {
  return "(" + std::to_string(satelliteId) + ")" + kAllChannelsFileName;
}

const streamgen::TStreamFileLayout* FindStream(const streamgen::TStreamLayout& layout, const std::string& file) {
  for (const auto& stream : layout.Streams)
    if (stream.File == file) return &stream;
  return nullptr;
}

// The channel as a scan of the transponder would store it; nothing for a scrambled service
// or one without video and MPEG audio (a data service). nameless counts the services
// without a name so far, which are named after the frequency as a scan names them.
std::optional<TChannelRecord> ChannelOf(const streamgen::TServiceLayout& service, const TSkySatellite& satellite,
                                        const TSkyTransponder& transponder, int32_t& nameless) {
  if (service.Scrambled) return std::nullopt;
  std::vector<const streamgen::TAudioLayout*> mpegAudio;
  const streamgen::TAudioLayout* ac3 = nullptr;
  for (const auto& audio : service.Audio) {
    if (audio.Codec == "ac3") {
      if (!ac3) ac3 = &audio;
    } else {
      mpegAudio.push_back(&audio);
    }
  }
  const int32_t videoPid = service.Video ? service.Video->Pid : 0;
  if (videoPid == 0 && mpegAudio.empty()) return std::nullopt;

  TChannelRecord r;
  r.Polarisation = transponder.Polarisation == 'V' ? kPolarisationVertical : kPolarisationHorizontal;
  r.LowOscillator = kUniversalLowOscillator;
  r.HighOscillator = kUniversalHighOscillator;
  r.SwitchFrequency = kUniversalSwitchFrequency;
  r.SymbolRate = transponder.SymbolRate;
  r.Frequency = transponder.FrequencyMHz;
  r.PmtPid = service.PmtPid;
  r.VideoPid = videoPid;
  r.AudioPid = mpegAudio.empty() ? 0 : mpegAudio.front()->Pid;
  if (service.Name.empty()) {
    r.Name = "CH" + std::to_string(transponder.FrequencyMHz) + "-" + std::to_string(++nameless);
    r.Provider = std::to_string(transponder.FrequencyMHz);
  } else {
    r.Name = service.Name;
    r.Provider = service.Provider;
  }
  r.ServiceId = service.ServiceId;
  r.ServiceType = service.ServiceType;
  r.AudioCount = std::min(static_cast<int32_t>(mpegAudio.size()), kPresetAudioTracks);
  r.CurrentAudio = r.AudioCount > 0 ? 1 : 0;
  for (int32_t k = 0; k < r.AudioCount; ++k) {
    const auto& audio = *mpegAudio[static_cast<size_t>(k)];
    r.Audio[static_cast<size_t>(k)] = {audio.Pid, 0, audio.Language};
  }
  r.TeletextPid = service.Teletext ? service.Teletext->Pid : 0;
  r.SubtitlePid = service.Subtitles ? service.Subtitles->Pid : 0;
  r.Ac3Pid = ac3 ? ac3->Pid : 0;
  r.SatelliteId = satellite.Position;
  return r;
}

std::string ReadProgramFile(const std::string& name) {
  std::string text;
  if (!platform::ReadWholeFile(platform::ProgramFolder() + name, text))
    throw EPresetError("\"" + name + "\" cannot be read from the program folder");
  return text;
}

// The engine's settings reader and writer take the dish and the channel positions from its
// unit-level objects; the preset's stand in for them while bytes are made or read.
class TEngineObjectsInPlace {
 public:
  TEngineObjectsInPlace(std::unique_ptr<TDishInfo> dish, std::unique_ptr<TChannelInfo> channels)
      : savedDish_(std::exchange(TheDishInfo, std::move(dish))),
        savedChannels_(std::exchange(TheChannelInfo, std::move(channels))) {}
  ~TEngineObjectsInPlace() {
    TheDishInfo = std::move(savedDish_);
    TheChannelInfo = std::move(savedChannels_);
  }
  TEngineObjectsInPlace(const TEngineObjectsInPlace&) = delete;
  TEngineObjectsInPlace& operator=(const TEngineObjectsInPlace&) = delete;

 private:
  std::unique_ptr<TDishInfo> savedDish_;
  std::unique_ptr<TChannelInfo> savedChannels_;
};

std::string ChannelSettingsBytes(const TDishInfo& dish, std::unique_ptr<TChannelInfo> channels) {
  const TEngineObjectsInPlace inPlace(std::make_unique<TDishInfo>(dish), std::move(channels));
  return ChannelConfigBytes();
}

}  // namespace

TVirtualSkyPreset::TVirtualSkyPreset(const platform::tuners::TVirtualSky& sky, const streamgen::TStreamLayout& layout) {
  // One satellite to a port; a second one claiming a taken port could never be tuned.
  std::array<const TSkySatellite*, kMaxPorts> byPort{};
  for (const TSkySatellite& satellite : sky.Satellites) {
    if (satellite.Port < 1 || satellite.Port > kMaxPorts) continue;
    auto& slot = byPort[static_cast<size_t>(satellite.Port - 1)];
    if (!slot) slot = &satellite;
  }
  const auto highest = std::find_if(byPort.rbegin(), byPort.rend(), [](const auto* s) { return s != nullptr; });
  if (highest == byPort.rend()) throw EPresetError("the virtual sky has no satellite");
  const int32_t highestPort = static_cast<int32_t>(byPort.rend() - highest);

  dish_.SetDiseqcMode(DiseqcModeFor(highestPort));
  satelliteTexts_.resize(static_cast<size_t>(dish_.PortCount()));
  for (int32_t port = 1; port <= dish_.PortCount(); ++port) {
    const TSkySatellite* satellite = byPort[static_cast<size_t>(port - 1)];
    if (!satellite) continue;
    TLNBSetting lnb;
    lnb.SatelliteId = satellite->Position;
    lnb.LNBType = 0;  // Universal
    lnb.Power = true;
    lnb.LowOscillator = kUniversalLowOscillator;
    lnb.HighOscillator = kUniversalHighOscillator;
    lnb.SwitchFrequency = kUniversalSwitchFrequency;
    lnb.InUse = true;
    dish_.SetLNB(port, lnb);
    satelliteTexts_[static_cast<size_t>(port - 1)] = SatelliteText(*satellite);
  }

  // The channels in the order a scan of the whole sky finds them.
  TChannelInfo found;
  int32_t nameless = 0;
  for (const TSkySatellite& satellite : sky.Satellites) {
    if (satellite.Port < 1 || satellite.Port > kMaxPorts || byPort[static_cast<size_t>(satellite.Port - 1)] != &satellite)
      continue;
    for (const TSkyTransponder& transponder : satellite.Transponders) {
      const streamgen::TStreamFileLayout* stream = FindStream(layout, transponder.StreamFile);
      if (!stream) continue;
      for (const auto& service : stream->Services)
        if (auto channel = ChannelOf(service, satellite, transponder, nameless)) found.AddChannel(*channel, false, false);
    }
  }
  if (found.Count() == 0) return;
  // The TV program sorts a list it loads by name; stored that way, the settings' position
  // names the same channel in the file and in the program.
  const TChannelRecord first = found.Channels().front();
  found.SortByName();
  channels_ = found.Channels();
  current_ = static_cast<int32_t>(std::find(channels_.begin(), channels_.end(), first) - channels_.begin()) + 1;
}

TVirtualSkyPreset TVirtualSkyPreset::FromProgramFolder() {
  const auto sky = platform::tuners::ParseVirtualSky(ReadProgramFile("VirtualSatellites.ini"));
  streamgen::TStreamLayout layout;
  try {
    layout = streamgen::ParseStreamLayout(ReadProgramFile(kStreamLayoutName));
  } catch (const streamgen::ELayoutError& e) {
    throw EPresetError(std::string("\"") + kStreamLayoutName + "\": " + e.what());
  }
  if (const auto missing = platform::tuners::MissingStreams(sky, platform::ProgramFolder()); !missing.empty()) {
    const std::string path = platform::ProgramFolder() + missing.front();
    throw EPresetError(platform::tuners::MissingStreamsText(path.substr(0, path.find_last_of('/') + 1)));
  }
  return TVirtualSkyPreset(sky, layout);
}

std::string TVirtualSkyPreset::ChannelListName() const {
  if (dish_.PortCount() == 1) return SatelliteChannelListName(dish_.GetLNB(1).SatelliteId);
  return kAllChannelsFileName;
}

bool TVirtualSkyPreset::Write(std::string& error) const {
  const std::string folder = GetDataFolder();
  if (!platform::ForceDirectories(folder)) {
    error = "the data folder " + folder + " cannot be made";
    return false;
  }
  auto channels = std::make_unique<TChannelInfo>();
  for (const TChannelRecord& channel : channels_) channels->AddChannel(channel, false, false);
  const std::string list = folder + ChannelListName();
  const bool usersList = platform::FileExists(list);
  channels->SetCurrent(usersList ? 1 : current_);
  if (!usersList && !channels->SaveToFile(list, "", false)) {
    error = list + " cannot be written";
    return false;
  }
  // Each satellite's own list, as a scan leaves it, from the list in use: the channel panel
  // loads it when the satellite is chosen in its box.
  TChannelInfo usersChannels;
  const bool fromUsersList = usersList && usersChannels.LoadFromFile(list, false, false);
  if (!usersList || fromUsersList) {
    TChannelInfo& source = fromUsersList ? usersChannels : *channels;
    for (int32_t port = 1; port <= dish_.PortCount(); ++port) {
      if (satelliteTexts_[static_cast<size_t>(port - 1)].empty()) continue;
      const int32_t id = dish_.GetLNB(port).SatelliteId;
      const std::string own = folder + SatelliteChannelListName(id);
      if (own == list || platform::FileExists(own)) continue;
      if (!source.SaveToFile(own, std::to_string(id), false)) {
        error = own + " cannot be written";
        return false;
      }
    }
  }
  if (!WritePorts(error)) return false;
  // Beside the dish the channel settings hold the current channel, no favourites in use
  // and the preview's defaults.
  const std::string settings = folder + kChannelConfigName;
  if (!platform::WriteFileAtomically(settings, ChannelSettingsBytes(dish_, std::move(channels)))) {
    error = settings + " cannot be written";
    return false;
  }
  return true;
}

bool TVirtualSkyPreset::HoldsItsDish(std::span<const uint8_t> channelSettings) const {
  const TEngineObjectsInPlace inPlace(std::make_unique<TDishInfo>(), nullptr);
  try {
    ReadChannelConfig(channelSettings);
  } catch (const EStreamError&) {
    return false;
  }
  const TDishInfo& stored = *TheDishInfo;
  if (stored.PortCount() != dish_.PortCount()) return false;
  for (int32_t port = 1; port <= dish_.PortCount(); ++port)
    if (stored.GetLNB(port).SatelliteId != dish_.GetLNB(port).SatelliteId) return false;
  return true;
}

bool TVirtualSkyPreset::WritePorts(std::string& error) const {
  bool stored = Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", dish_.PortCount());
  for (size_t n = 1; n <= satelliteTexts_.size(); ++n)
    if (!satelliteTexts_[n - 1].empty())
      stored &= Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite0" + std::to_string(n),
                                      satelliteTexts_[n - 1]);
  if (!stored) error = "the satellite ports cannot be stored in the registry";
  return stored;
}
