#pragma once
// The dish and channels of the virtual satellites as the benchmark programs set them up:
// a powered Universal LNB per satellite and channel records with its oscillators.
#include <cstdint>
#include <string>

#include "ChannelRecord.h"
#include "DishInfo.h"

namespace bench {

// A Universal LNB (9750/10600 MHz, switching at 11700 MHz) fed through the cable.
inline TLNBSetting UniversalLnb(int32_t satelliteId) {
  TLNBSetting lnb;
  lnb.SatelliteId = satelliteId;
  lnb.LNBType = 0;
  lnb.Power = true;
  lnb.LowOscillator = 9750;
  lnb.HighOscillator = 10600;
  lnb.SwitchFrequency = 11700;
  lnb.InUse = true;
  return lnb;
}

// A service of the virtual satellites received through a Universal LNB.
inline TChannelRecord VirtualChannel(std::string name, int32_t frequency, int32_t polarisation, int32_t symbolRate,
                                     int32_t satelliteId, int32_t videoPid, int32_t audioPid) {
  TChannelRecord r;
  r.Name = std::move(name);
  r.Frequency = frequency;
  r.Polarisation = polarisation;
  r.SymbolRate = symbolRate;
  r.SatelliteId = satelliteId;
  r.VideoPid = videoPid;
  r.AudioPid = audioPid;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  return r;
}

}  // namespace bench
