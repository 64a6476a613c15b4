#pragma once
// Settings of the channel-preview mosaic and the channels of its current page.
#include <array>
#include <cstdint>
#include <memory>

class TChannelInfo;

class TPreviewInfo {
 public:
  explicit TPreviewInfo(const TChannelInfo* channels = nullptr) : channels_(channels) { SetDefaults(); }

  void SetChannels(const TChannelInfo* channels) { channels_ = channels; }
  void SetDefaults();
  // N x N, but at most the channels that can be shown from the active list.
  int32_t GetCellCount(bool useFavourites) const;
  void FillPage(int32_t start);
  void SetGridSize(int32_t n);
  void SetStartChannel(int32_t n);
  void Refresh() { FillPage(StartChannel); }
  void NextPage();
  // Channel of cell (row, column), both 1-based.
  int32_t CellChannel(int32_t row, int32_t column) const { return CellChannels[5 * (row - 1) + (column - 1)]; }

  int32_t GridSize = 3;
  int32_t StartChannel = 0;
  int32_t NextStart = 0;
  int32_t DwellSeconds = 8;
  bool SkipScrambled = true;
  std::array<int32_t, 25> CellChannels{};

 private:
  bool UseFavourites() const;
  int32_t Next(int32_t n) const;
  bool Scrambled(int32_t n) const;

  const TChannelInfo* channels_;
};

extern std::unique_ptr<TPreviewInfo> ThePreviewInfo;
