#pragma once
// What the channel editor does with the channel database: the values it shows for a new or
// an existing channel, storing them on OK and the test tune of the shown values, after
// which the channel that was tuned before is selected again.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChannelRecord.h"

class TChannelInfo;

inline constexpr int32_t kEmptyChannelNameWarning = 1031;

// The editor's controls as values.
struct TChannelEditValues {
  int32_t SatelliteIndex = 0;       // into the satellite texts
  int32_t Frequency = 5150;         // MHz
  int32_t SymbolRate = 1000;        // kS/s
  int32_t VideoPid = 1;
  int32_t AudioPid = 2;
  int32_t PolarisationIndex = 0;    // 0 horizontal, 1 vertical, -1 none chosen
  int32_t LNBIndex = 0;             // 0 "NO", 1 to 4 the LNB position
  std::string Name;
  int32_t Classification = 0;       // 1 scrambled
  bool AddToFavourites = false;
  bool operator==(const TChannelEditValues&) const = default;
};

class TChannelEditor {
 public:
  // channelNumber 0 adds a channel to the favourites or to the all-channel list.
  TChannelEditor(TChannelInfo& channels, int32_t channelNumber, bool favouriteList,
                 std::vector<std::string> satelliteTexts);

  TChannelEditValues Initial() const;

  enum class TResult { Stored, EmptyName, NoSatellite };
  // OK: the values go into the channel's record and the record into its list, once. An OK
  // that reaches the editor after its values were stored (a second click queued while the
  // program was busy) changes nothing: the store may have sorted another entry into
  // ChannelNumber's place, and an addition would add the channel twice.
  TResult Apply(const TChannelEditValues& values);

  // Tunes the shown values on the LNB position of their satellite and returns the signal
  // (at most 100; 0 when no position carries the satellite); the previous channel is
  // selected again. -1 when the satellite text holds no id. tune is the engine's tune
  // with its signal result.
  int32_t TestTune(const TChannelEditValues& values, const std::function<int32_t(const TChannelRecord&)>& tune);

  int32_t ChannelNumber = 0;
  bool FavouriteList = false;
  TChannelRecord WorkRecord;

 private:
  TChannelInfo& channels_;
  std::vector<std::string> satellites_;
  bool stored_ = false;
};
