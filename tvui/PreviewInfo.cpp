/*
 * Keeps the mosaic settings and fills CellChannels for one page. FillPage walks the channel list
 * with Next from a start channel, skipping scrambled ones when asked, and leaves NextStart for
 * NextPage. Without a channel list the count is zero and Next returns its argument.
 */
#include "PreviewInfo.h"

#include "ChannelInfo.h"

#include <algorithm>

std::unique_ptr<TPreviewInfo> ThePreviewInfo;

void TPreviewInfo::SetDefaults() {
  CellChannels.fill(0);
  GridSize = 3;
  DwellSeconds = 8;
  SkipScrambled = true;
}

bool TPreviewInfo::UseFavourites() const { return channels_ && channels_->UseFavourites(); }

int32_t TPreviewInfo::Next(int32_t n) const { return channels_ ? channels_->NextIndex(n) : n; }

bool TPreviewInfo::Scrambled(int32_t n) const { return channels_ && channels_->IsScrambled(n); }

int32_t TPreviewInfo::GetCellCount(bool useFavourites) const {
  int32_t limit = 0;
  if (channels_) {
    if (useFavourites) limit = channels_->FavouriteCount();
    else if (!SkipScrambled) limit = channels_->Count();
    else limit = channels_->Count() - channels_->ScrambledCount();
  }
  // E.g. grid 3 with 5 unscrambled channels and SkipScrambled gives min(9, 5) = 5 cells.
  return std::min(GridSize * GridSize, limit);
}

void TPreviewInfo::FillPage(int32_t start) {
  const int32_t wanted = GetCellCount(UseFavourites());
  int32_t a = start;
  int32_t filled = 0;
  for (int32_t row = 1; row <= GridSize && filled < wanted; ++row) {
    for (int32_t column = 1; column <= GridSize && filled < wanted; ++column) {
      const int32_t placed = a;
      // Stride 5 whatever the grid, matching CellChannel and the mosaic's 25-slot arrays.
      CellChannels[5 * (row - 1) + (column - 1)] = placed;
      ++filled;
      a = Next(a);
      // The a != placed test ends the skip once it comes round to the channel just placed.
      if (SkipScrambled)
        while (Scrambled(a) && a != placed) a = Next(a);
    }
  }
  NextStart = a;
}

void TPreviewInfo::SetGridSize(int32_t n) {
  if (n == GridSize) return;
  // E.g. 7 becomes 5; the page is refilled at once from StartChannel.
  GridSize = std::clamp(n, 2, 5);
  FillPage(StartChannel);
}

void TPreviewInfo::SetStartChannel(int32_t n) {
  if (n == StartChannel) return;
  StartChannel = n;
  if (SkipScrambled && Scrambled(n)) {
    do {
      StartChannel = Next(StartChannel);
    } while (Scrambled(StartChannel) && StartChannel != n);
  }
}

void TPreviewInfo::NextPage() {
  SetStartChannel(NextStart);
  Refresh();
}
