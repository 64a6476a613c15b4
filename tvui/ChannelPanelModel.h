#pragma once
// What the channel panel shows and does, without its window: the panel lines of both
// channel lists, the kind filter of the all-channel rows, the row of a channel and the
// channel of a row, stepping through the rows, the satellite box's items and the switch of
// the satellite whose channel file the all-channel list holds.
//
// A panel line is the channel name, "#" and six characters: the 0-based index in its list
// (four wide, blank-padded), the scrambled flag and the radio flag. The six characters are
// read after the last "#", so a name that contains "#" stays whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SatelliteInfo.h"

class TChannelInfo;

inline constexpr const char* kAllSatellitesText = "All Satellites";
// The choice without a satellite; its box item is kNoSatelliteText.
inline constexpr const char* kNoSatelliteChoice = "No Satellite";
inline constexpr const char* kMySatelliteText = "My Satellite";
inline constexpr const char* kChannelNameListFile = "channel.lst";

// The kinds of the filter box, in its order.
enum class TChannelFilter : uint8_t { All = 0, TV = 1, Radio = 2, FreeTV = 3, ScrambledTV = 4 };
inline constexpr int32_t kChannelFilterCount = 5;

std::string LineChannelName(std::string_view line);
// The 0-based index in the line; 0 when it is not a number.
int32_t LineChannelPosition(std::string_view line);
bool LineIsScrambled(std::string_view line);
bool LineIsRadio(std::string_view line);
bool LinePassesFilter(std::string_view line, int32_t filter);

// The satellite box as the registry's LNB positions give it.
struct TSatelliteChoices {
  std::vector<std::string> Items;
  int32_t Selected = -1;  // -1: none
  std::string SelectedSatellite;
};
// ports: the number of LNB positions; names(n): the satellite text of position n (from 1).
template <typename Names>
TSatelliteChoices SatelliteChoices(int32_t ports, Names names) {
  TSatelliteChoices c;
  if (ports == 1) {
    c.Items = {names(1)};
    c.Selected = 0;
    c.SelectedSatellite = c.Items[0];
  } else if (ports >= 2) {
    c.Items.push_back(kAllSatellitesText);
    for (int32_t n = 1; n <= ports; ++n) c.Items.push_back(names(n));
    c.Selected = 0;
    c.SelectedSatellite = kAllSatellitesText;
  } else {
    c.Items = {kNoSatelliteText};
    c.Selected = ports == 0 ? 0 : -1;
    c.SelectedSatellite = kNoSatelliteChoice;
  }
  return c;
}

class TChannelPanelModel {
 public:
  // Rebuilds both lists from the channel database, writes dataFolder + "channel.lst"
  // (one line per channel, CR LF) and rebuilds the all-channel rows with filter.
  void RefreshChannelLists(const TChannelInfo& channels, const std::string& dataFolder, int32_t filter);
  // Rebuilds the all-channel rows with filter; with no lines FilterMode keeps its value.
  void ApplyFilter(int32_t filter);

  // The line index of an all-channel row, and the 1-based channel position of a row.
  int32_t LineOfRow(int32_t row) const;
  int32_t PositionOfRow(int32_t row, bool favourites) const;
  // The row of a 1-based position: 0 when it is outside the lines, -1 when no row shows it.
  int32_t FindRow(int32_t position, bool favourites) const;

  int32_t RowCount(bool favourites) const;
  // Row + 1, or 0 after the last; row - 1, or the last from row 0 (and with no row).
  int32_t NextRow(int32_t row, bool favourites) const;
  int32_t PreviousRow(int32_t row, bool favourites) const;

  // The switch of the satellite choice to text: saves the list being left, loads the new
  // one into the all-channel list and rebuilds. False (nothing done) when a satellite text
  // being left or chosen holds no satellite id. The user's imported file is only read.
  bool SwitchSatellite(TChannelInfo& channels, const std::string& text, const std::string& dataFolder, int32_t filter);
  // The channel file that holds the channels of a satellite choice; empty for none.
  std::string ChannelFileOf(const std::string& satellite, const std::string& dataFolder) const;

  std::vector<std::string> AllLines;
  std::vector<std::string> FavouriteLines;
  int32_t FilterMode = 0;
  std::vector<int32_t> RowMap;
  // The names shown in the all-channel rows and the favourites rows.
  std::vector<std::string> Rows;
  std::vector<std::string> FavouriteRows;
  bool ImportedList = false;
  std::string ImportedFileName;
  std::string SelectedSatellite = kNoSatelliteChoice;
};
