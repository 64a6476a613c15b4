#pragma once
// The installation that ships for the built-in virtual satellites, as an installer lays down
// a preset dish and channel list: every satellite of the sky on its DiSEqC port behind a
// universal LNB, the channel panel's ports in the registry, the list of all TV and radio
// services, and the channel settings that select the first of them. It is built from the
// program folder's sky definition and the description of the streams the satellites play,
// so it stays in step with both, and written with the TV engine's own writers.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelRecord.h"
#include "DishInfo.h"

namespace platform::tuners {
struct TVirtualSky;
}
namespace streamgen {
struct TStreamLayout;
}

class EPresetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kStreamLayoutName = "streams/TestStreams.json";
inline constexpr int32_t kUniversalLowOscillator = 9750;
inline constexpr int32_t kUniversalHighOscillator = 10600;
inline constexpr int32_t kUniversalSwitchFrequency = 11700;
// A channel keeps at most this many audio tracks, as a scan would.
inline constexpr int32_t kPresetAudioTracks = 10;

class TVirtualSkyPreset {
 public:
  // Throws EPresetError when the sky has no satellite.
  TVirtualSkyPreset(const platform::tuners::TVirtualSky& sky, const streamgen::TStreamLayout& layout);
  // From "VirtualSatellites.ini" and kStreamLayoutName in the program folder; throws
  // EPresetError naming the file that is missing or broken.
  static TVirtualSkyPreset FromProgramFolder();

  const TDishInfo& Dish() const { return dish_; }
  // In the order the TV program holds a loaded list: by name.
  const std::vector<TChannelRecord>& Channels() const { return channels_; }
  // The 1-based position in Channels() of the first service a scan of the sky finds, which
  // the channel settings select.
  int32_t CurrentChannel() const { return current_; }
  // The registry's satellite text of each port from 1: "(" four-digit position "E)" name.
  const std::vector<std::string>& SatelliteTexts() const { return satelliteTexts_; }
  // The list the TV program loads at start for this many ports: "TDVBS.Chl", or with one
  // port "(" + satellite id + ")TDVBS.Chl".
  std::string ChannelListName() const;

  // Into the data folder and the registry: the channel list (one already there is the
  // user's and kept), each port's satellite list "(" + satellite id + ")TDVBS.Chl" taken
  // from the list in use (again keeping one already there), the ports and satellite texts,
  // then "TDVBS2.cfg", written last so it exists only when the rest does. False with error
  // set when something could not be written.
  bool Write(std::string& error) const;
  // Whether channel settings (the bytes of "TDVBS2.cfg") hold the dish this preset lays: as
  // many ports, each with the same satellite (or none). Settings that cannot be read hold
  // no dish of the preset's.
  bool HoldsItsDish(std::span<const uint8_t> channelSettings) const;
  // Only the channel panel's ports and satellite texts into the registry (part of Write).
  bool WritePorts(std::string& error) const;

 private:
  TDishInfo dish_;
  std::vector<TChannelRecord> channels_;
  int32_t current_ = 1;
  std::vector<std::string> satelliteTexts_;
};
