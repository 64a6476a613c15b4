/*
 * Reads the panel lines that the channel database gives and keeps the all-channel rows under a
 * kind filter, with RowMap leading from each shown row back to its line. It maps between rows and
 * 1-based channel positions. The row queries read AllLines, FavouriteLines, Rows and RowMap as
 * RefreshChannelLists or SwitchSatellite last left them. In this file SelectedSatellite changes
 * only in SwitchSatellite, which saves the files of the choice being left, loads the chosen file
 * and rebuilds.
 */
#include "ChannelPanelModel.h"

#include "ChannelInfo.h"
#include "Folders.h"
#include "SatelliteInfo.h"
#include "SettingsFiles.h"
#include "TextCodec.h"

#include <QString>
#include <algorithm>
#include <charconv>

namespace {

// The text after the last "#": index digits, then the scrambled and the radio flag.
// Nothing when the line has no "#" or fewer than three characters follow it.
std::string_view Suffix(std::string_view line) {
  // The last "#" is used, so "A#B#  1200" gives the tail "  1200". For "BBC#   701" the tail is "
  // 701".
  const size_t hash = line.rfind('#');
  if (hash == std::string_view::npos) return {};
  const std::string_view tail = line.substr(hash + 1);
  return tail.size() >= 3 ? tail : std::string_view{};
}

// Leading blanks are skipped because the index is blank-padded on the left. Anything left over
// after the number, or an empty field, fails, so "  1x" gives false.
bool ReadInt(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsListChoice(const std::string& text) { return text == kAllSatellitesText || text == kMySatelliteText; }

}  // namespace

std::string LineChannelName(std::string_view line) {
  const size_t hash = line.rfind('#');
  return std::string(hash == std::string_view::npos ? line : line.substr(0, hash));
}

// The index is the tail without its two flag characters: "   701" gives "   7", read as 7. A tail
// that isn't a whole number, or is negative, gives 0, which is also the index of the first
// channel.
int32_t LineChannelPosition(std::string_view line) {
  const std::string_view tail = Suffix(line);
  int32_t value = 0;
  if (tail.empty() || !ReadInt(tail.substr(0, tail.size() - 2), value) || value < 0) return 0;
  return value;
}

// The flags sit at fixed places from the end of the tail: the scrambled flag second to last and
// the radio flag last. Only '1' counts as set, and a line without a tail has neither.
bool LineIsScrambled(std::string_view line) {
  const std::string_view tail = Suffix(line);
  return !tail.empty() && tail[tail.size() - 2] == '1';
}

bool LineIsRadio(std::string_view line) {
  const std::string_view tail = Suffix(line);
  return !tail.empty() && tail.back() == '1';
}

// A filter value outside the five kinds falls through the switch and lets every line pass, as All
// does.
bool LinePassesFilter(std::string_view line, int32_t filter) {
  const bool radio = LineIsRadio(line);
  const bool scrambled = LineIsScrambled(line);
  switch (static_cast<TChannelFilter>(filter)) {
    case TChannelFilter::All: return true;
    case TChannelFilter::TV: return !radio;
    case TChannelFilter::Radio: return radio;
    case TChannelFilter::FreeTV: return !radio && !scrambled;
    case TChannelFilter::ScrambledTV: return !radio && scrambled;
  }
  return true;
}

void TChannelPanelModel::RefreshChannelLists(const TChannelInfo& channels, const std::string& dataFolder,
                                             int32_t filter) {
  // The channel.lst text is built from AllLines in the database's order, each line ending in CR
  // LF, before the favourites are sorted.
  channels.FillPanelStrings(AllLines, false);
  channels.FillPanelStrings(FavouriteLines, true);
  std::string text;
  for (const std::string& line : AllLines) text += line + "\r\n";
  platform::WriteFileAtomically(dataFolder + kChannelNameListFile, text);
  // Favourites are sorted by their whole line, compared case-insensitively after conversion from
  // the single-byte encoding, and stable_sort keeps equal lines in database order. Each line keeps
  // its own index, so PositionOfRow still finds the right channel after the reorder.
  std::stable_sort(FavouriteLines.begin(), FavouriteLines.end(), [](const std::string& a, const std::string& b) {
    return platform::FromSingleByte(a).compare(platform::FromSingleByte(b), Qt::CaseInsensitive) < 0;
  });
  ApplyFilter(filter);
  FavouriteRows.clear();
  for (const std::string& line : FavouriteLines) FavouriteRows.push_back(LineChannelName(line));
}

void TChannelPanelModel::ApplyFilter(int32_t filter) {
  Rows.clear();
  RowMap.clear();
  for (size_t i = 0; i < AllLines.size(); ++i) {
    FilterMode = filter;
    if (!LinePassesFilter(AllLines[i], filter)) continue;
    Rows.push_back(LineChannelName(AllLines[i]));
    RowMap.push_back(static_cast<int32_t>(i));
  }
}

int32_t TChannelPanelModel::LineOfRow(int32_t row) const {
  // With filter 0 every line is a row, so the row is its own line index. A row outside RowMap is
  // returned unchanged and left for the caller's bounds check.
  if (FilterMode == 0 || row < 0 || row >= static_cast<int32_t>(RowMap.size())) return row;
  return RowMap[static_cast<size_t>(row)];
}

int32_t TChannelPanelModel::PositionOfRow(int32_t row, bool favourites) const {
  const std::vector<std::string>& lines = favourites ? FavouriteLines : AllLines;
  const int32_t line = favourites ? row : LineOfRow(row);
  // Out-of-range rows, including -1 for no selection, give 0. Otherwise the result is the line's
  // 0-based index plus one, so "   701" gives position 8.
  if (line < 0 || line >= static_cast<int32_t>(lines.size())) return 0;
  return LineChannelPosition(lines[static_cast<size_t>(line)]) + 1;
}

int32_t TChannelPanelModel::FindRow(int32_t position, bool favourites) const {
  const std::vector<std::string>& lines = favourites ? FavouriteLines : AllLines;
  if (position < 1 || position > static_cast<int32_t>(lines.size())) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (LineChannelPosition(lines[i]) != position - 1) continue;
    if (favourites || FilterMode == 0) return static_cast<int32_t>(i);
    const auto row = std::find(RowMap.begin(), RowMap.end(), static_cast<int32_t>(i));
    return row == RowMap.end() ? -1 : static_cast<int32_t>(row - RowMap.begin());
  }
  return -1;
}

int32_t TChannelPanelModel::RowCount(bool favourites) const {
  return static_cast<int32_t>(favourites ? FavouriteRows.size() : Rows.size());
}

int32_t TChannelPanelModel::NextRow(int32_t row, bool favourites) const {
  const int32_t count = RowCount(favourites);
  if (count == 0) return -1;
  // Both wrap around. With three rows, NextRow(2) is 0, and PreviousRow(0) and PreviousRow(-1) are
  // both 2. An empty list gives -1.
  return row + 1 >= count ? 0 : row + 1;
}

int32_t TChannelPanelModel::PreviousRow(int32_t row, bool favourites) const {
  const int32_t count = RowCount(favourites);
  if (count == 0) return -1;
  return row <= 0 ? count - 1 : row - 1;
}

std::string TChannelPanelModel::ChannelFileOf(const std::string& satellite, const std::string& dataFolder) const {
  // Example: satellite id 19 gives dataFolder + "(19)" followed by the all-channels file name. A
  // text without an id gives an empty name.
  if (satellite == kMySatelliteText) return ImportedFileName;
  if (satellite == kAllSatellitesText) return dataFolder + kAllChannelsFileName;
  const auto id = SatelliteIdOfText(satellite);
  if (!id) return {};
  return dataFolder + "(" + std::to_string(*id) + ")" + kAllChannelsFileName;
}

bool TChannelPanelModel::SwitchSatellite(TChannelInfo& channels, const std::string& text,
                                         const std::string& dataFolder, int32_t filter) {
  // Both the choice being left and the new one are checked before anything is written. A failing
  // call therefore leaves the files, the lists and SelectedSatellite as they were.
  for (const std::string& choice : {SelectedSatellite, text})
    if (!IsListChoice(choice) && !SatelliteIdOfText(choice)) return false;

  // The imported file is the user's own: the list is not written back over it.
  if (SelectedSatellite != kMySatelliteText) {
    std::string satelliteFilter;
    // A single satellite's file is saved with its id as the filter text, while the all-satellites
    // file gets an empty filter.
    if (!IsListChoice(SelectedSatellite)) satelliteFilter = std::to_string(*SatelliteIdOfText(SelectedSatellite));
    channels.SaveToFile(ChannelFileOf(SelectedSatellite, dataFolder), satelliteFilter, false);
  }
  // The favourites file is saved on every switch, whichever choice is left.
  channels.SaveToFile(dataFolder + kFavouritesFileName, "", true);
  // Rows and RowMap are emptied before the load, and RefreshChannelLists rebuilds them from the
  // loaded database.
  Rows.clear();
  RowMap.clear();
  // An own file that fails its checks is kept aside (and reported); the imported one stays.
  channels.LoadFromFile(ChannelFileOf(text, dataFolder), false, text != kMySatelliteText);
  // SelectedSatellite changes only after the save and the load, so ChannelFileOf above still named
  // the file being left while it was saved.
  SelectedSatellite = text;
  RefreshChannelLists(channels, dataFolder, filter);
  return true;
}
