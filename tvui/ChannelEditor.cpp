/*
 * Edits one channel through a working copy, WorkRecord, which the constructor loads from the
 * channel list when the number is not zero. Initial turns that copy into control values, and Apply
 * writes control values back into it and into the list, at most once per editor. TestTune tunes a
 * separate record built from the shown values, then selects again the channel that was current
 * before. Satellite choices are texts, and the satellite id is read from the text at the chosen
 * index.
 */
#include "ChannelEditor.h"

#include <algorithm>
#include <cstdio>

#include "ChannelInfo.h"
#include "DishInfo.h"
#include "SatelliteInfo.h"

TChannelEditor::TChannelEditor(TChannelInfo& channels, int32_t channelNumber, bool favouriteList,
                               std::vector<std::string> satelliteTexts)
    : ChannelNumber(channelNumber), FavouriteList(favouriteList), channels_(channels),
      satellites_(std::move(satelliteTexts)) {
  if (channelNumber != 0) channels_.GetChannel(channelNumber, WorkRecord, favouriteList);
}

TChannelEditValues TChannelEditor::Initial() const {
  TChannelEditValues v;
  if (ChannelNumber == 0) {
    const int32_t count = FavouriteList ? channels_.FavouriteCount() : channels_.Count();
    // A new channel is named after the next count: with 12 channels in the list it becomes
    // "Channel13"; the other values keep their struct defaults.
    v.Name = "Channel" + std::to_string(count + 1);
    return v;
  }
  const TChannelRecord& r = WorkRecord;
  int32_t port = 0;
  // The LNB box shows the port that carries the channel's satellite, or 0 when no port does or
  // there is no dish info.
  v.LNBIndex = TheDishInfo && TheDishInfo->FindPortOfSatellite(r.SatelliteId, port) ? port : 0;
  char id[16];
  // The id is zero-padded to four digits, so 130 becomes "0130", and compared with characters 1 to
  // 4 of each satellite text; the loop has no break, so the last matching text wins, and index 0
  // stays when none matches.
  std::snprintf(id, sizeof id, "%.4d", r.SatelliteId);
  v.SatelliteIndex = 0;
  for (size_t i = 0; i < satellites_.size(); ++i)
    if (satellites_[i].size() >= 5 && satellites_[i].compare(1, 4, id) == 0) v.SatelliteIndex = static_cast<int32_t>(i);
  v.Classification = r.Scrambled ? 1 : 0;
  v.Frequency = r.Frequency;
  v.SymbolRate = r.SymbolRate;
  v.VideoPid = r.VideoPid;
  v.AudioPid = r.AudioPid;
  v.Name = r.Name;
  // Stored polarisations 1 and 2 map to boxes 0 and 1, and any other value leaves no box chosen;
  // Apply maps back by adding 1, so -1 stores 0.
  v.PolarisationIndex = (r.Polarisation == 1 || r.Polarisation == 2) ? r.Polarisation - 1 : -1;
  return v;
}

namespace {

std::optional<int32_t> SatelliteOf(const std::vector<std::string>& satellites, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= satellites.size()) return std::nullopt;
  return SatelliteIdOfText(satellites[static_cast<size_t>(index)]);
}

// The oscillators come from the LNB of the port carrying the satellite, else from port 0's LNB,
// else from a default setting when there is no dish info.
TLNBSetting LNBOfSatellite(int32_t satelliteId) {
  int32_t port = 0;
  if (TheDishInfo && TheDishInfo->FindPortOfSatellite(satelliteId, port)) return TheDishInfo->GetLNB(port);
  return TheDishInfo ? TheDishInfo->GetLNB(0) : TLNBSetting{};
}

}  // namespace

TChannelEditor::TResult TChannelEditor::Apply(const TChannelEditValues& v) {
  // Any call after a store returns Stored without touching the list again.
  if (stored_) return TResult::Stored;
  if (v.Name.empty()) return TResult::EmptyName;
  const auto satelliteId = SatelliteOf(satellites_, v.SatelliteIndex);
  if (!satelliteId) return TResult::NoSatellite;
  TChannelRecord& r = WorkRecord;
  r.SatelliteId = *satelliteId;
  r.Frequency = v.Frequency;
  r.SymbolRate = v.SymbolRate;
  r.VideoPid = v.VideoPid;
  r.AudioPid = v.AudioPid;
  r.Polarisation = v.PolarisationIndex + 1;
  const TLNBSetting lnb = LNBOfSatellite(r.SatelliteId);
  r.LowOscillator = lnb.LowOscillator;
  r.HighOscillator = lnb.HighOscillator;
  r.SwitchFrequency = lnb.SwitchFrequency;
  r.Name = v.Name;
  r.Scrambled = v.Classification == 1;
  if (ChannelNumber == 0) {
    channels_.AddChannel(r, !FavouriteList, FavouriteList);
    // A new channel of the all list also goes to the favourites when the box is ticked.
    if (!FavouriteList && v.AddToFavourites) channels_.AddChannel(r, false, true);
  } else {
    channels_.PutChannel(ChannelNumber, r, FavouriteList);
    // The sort and duplicate removal after PutChannel can move the edited channel away from
    // ChannelNumber.
    channels_.SortAndRemoveDuplicates(channels_.AllowSameFrequency);
    if (!FavouriteList && v.AddToFavourites) channels_.AddChannel(r, false, true);
  }
  stored_ = true;
  return TResult::Stored;
}

int32_t TChannelEditor::TestTune(const TChannelEditValues& v,
                                 const std::function<int32_t(const TChannelRecord&)>& tune) {
  const auto satelliteId = SatelliteOf(satellites_, v.SatelliteIndex);
  if (!satelliteId) return -1;
  // The current position is remembered before tuning and selected again afterwards, whether or not
  // anything was tuned.
  const bool favourites = channels_.UseFavourites();
  const int32_t remembered = favourites ? channels_.CurrentFavourite() : channels_.CurrentAll();
  TChannelRecord r;
  r.SatelliteId = *satelliteId;
  r.Frequency = v.Frequency;
  r.SymbolRate = v.SymbolRate;
  r.Polarisation = v.PolarisationIndex + 1;
  int32_t signal = 0;
  int32_t port = 0;
  if (TheDishInfo && TheDishInfo->FindPortOfSatellite(r.SatelliteId, port)) {
    const TLNBSetting lnb = TheDishInfo->GetLNB(port);
    r.LowOscillator = lnb.LowOscillator;
    r.HighOscillator = lnb.HighOscillator;
    r.SwitchFrequency = lnb.SwitchFrequency;
    TheDishInfo->SelectSatellite(r.SatelliteId);
    // The signal is capped at 100; with no port for the satellite, or an empty tune function, it
    // stays 0.
    signal = std::min(tune ? tune(r) : 0, 100);
  }
  if (favourites) channels_.SelectFavourite(remembered);
  else channels_.Select(remembered);
  return signal;
}
