/*
 * Computes the mosaic's geometry and keeps its cell state without widgets. Build resets the cycle
 * for info's grid; each DwellTick moves the live cell on in row order, marks it visited and, after
 * the last cell in use, asks info for its next page. Click and Key move the highlight only onto
 * visited cells, and ChosenChannel reads the channel a cell held when the live picture passed it.
 */
#include "PreviewMosaic.h"

#include "CommandDispatcher.h"
#include "PreviewInfo.h"

#include <algorithm>

QRect PreviewCellBounds(int32_t width, int32_t height, int32_t n, int32_t row, int32_t column, QPoint origin) {
  const int32_t w = width / n;
  const int32_t h = height / n;
  // Integer shares with a 5-pixel margin each side: width 1920, n 3 gives w 640, so column 1
  // starts at 645 and is 630 wide.
  return {origin.x() + w * column + 5, origin.y() + h * row + 5, w - 10, h - 10};
}

int32_t PreviewLabelHeight(int32_t cellHeight) { return cellHeight / 5; }
int32_t PreviewLabelFontSize(int32_t cellHeight) { return std::max(8, cellHeight / 10); }
// E.g. 8 seconds gives 1000 ms, eight toggles of the label per dwell.
int32_t PreviewBlinkInterval(int32_t dwellSeconds) { return dwellSeconds * 1000 / 8; }

void TPreviewMosaic::Build(const TPreviewInfo& info, int32_t cellCount) {
  n_ = std::clamp(info.GridSize, 2, 5);
  CellCount = std::clamp(cellCount, 0, n_ * n_);
  CycleIndex = 1;
  CycleCount = 0;
  cellChannels_.fill(0);
  visited_.fill(false);
  CaptureCell = SelectedCell = HighlightedCell = PreviousHighlightedCell = {};
}

bool TPreviewMosaic::InUse(TPreviewCell c) const {
  // Row-order numbering: in a 3 grid with 7 cells, (3,1) is 7 and in use, (3,2) is 8 and not.
  return c.Row >= 1 && c.Row <= n_ && c.Column >= 1 && c.Column <= n_ && (c.Row - 1) * n_ + c.Column <= CellCount;
}

bool TPreviewMosaic::Enabled(TPreviewCell c) const { return InUse(c) && visited_[Index(c)]; }

TDwellStep TPreviewMosaic::DwellTick(TPreviewInfo& info) {
  TDwellStep step;
  // Before the first tick the live picture stands in cell (1, 1).
  step.Left = {std::max(CaptureCell.Row, 1), std::max(CaptureCell.Column, 1)};
  if (CellCount <= 0) return step;
  // With n 3, CycleIndex 5 gives (2, 2).
  CaptureCell = {(CycleIndex - 1) / n_ + 1, (CycleIndex - 1) % n_ + 1};
  visited_[Index(CaptureCell)] = true;
  step.Capture = CaptureCell;
  step.Channel = info.CellChannel(CaptureCell.Row, CaptureCell.Column);
  cellChannels_[Index(CaptureCell)] = step.Channel;
  step.Tune = CycleCount > 0;
  ++CycleCount;
  // After the last cell the cycle restarts at cell 1 and later ticks read the next page's
  // channels.
  if (++CycleIndex > CellCount) {
    CycleIndex = 1;
    info.NextPage();
  }
  return step;
}

void TPreviewMosaic::Highlight(TPreviewCell cell) {
  PreviousHighlightedCell = HighlightedCell;
  HighlightedCell = cell;
  SelectedCell = cell;
}

bool TPreviewMosaic::Click(TPreviewCell cell) {
  if (!Enabled(cell)) return false;
  Highlight(cell);
  return true;
}

TPreviewMosaic::TKeyResult TPreviewMosaic::Key(uint16_t key) {
  if (key == kKeyReturn) return HighlightedCell.IsSet() ? TKeyResult::Choose : TKeyResult::Nothing;
  if (key < kKeyLeft || key > kKeyDown) return TKeyResult::Nothing;
  if (!HighlightedCell.IsSet()) {
    // The first arrow highlights the top left cell.
    Highlight({1, 1});
    return TKeyResult::Moved;
  }
  TPreviewCell target = SelectedCell;
  switch (key) {
    case kKeyLeft:
      // Left and Right wrap across rows and from the last cell to the first; Up and Down don't
      // wrap, so leaving the grid is refused by Enabled.
      if (--target.Column < 1) {
        target.Column = n_;
        if (--target.Row < 1) target.Row = n_;
      }
      break;
    case kKeyRight:
      if (++target.Column > n_) {
        target.Column = 1;
        if (++target.Row > n_) target.Row = 1;
      }
      break;
    case kKeyUp: --target.Row; break;
    case kKeyDown: ++target.Row; break;
    default: break;
  }
  if (!Enabled(target)) return TKeyResult::Nothing;
  Highlight(target);
  return TKeyResult::Moved;
}

int32_t TPreviewMosaic::ChosenChannel() {
  // No selection: the live cell, or (1,1) before the first tick.
  if (!SelectedCell.IsSet()) SelectedCell = {std::max(CaptureCell.Row, 1), std::max(CaptureCell.Column, 1)};
  return cellChannels_[Index(SelectedCell)];
}
