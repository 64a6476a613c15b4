#pragma once
// The channel-preview mosaic without its window: N x N cells over the screen, one of them
// live. On each dwell tick the live picture moves on to the next cell (the tuner follows
// from the second tick on) and the cell it leaves keeps a still; a label over the live cell
// blinks. Cells the live picture has visited can be highlighted by mouse or arrow keys and
// chosen. Rows and columns are 1-based; 0 means "none yet".
#include <QRect>
#include <array>
#include <cstdint>

class TPreviewInfo;

struct TPreviewCell {
  int32_t Row = 0;
  int32_t Column = 0;
  bool operator==(const TPreviewCell&) const = default;
  bool IsSet() const { return Row != 0 && Column != 0; }
};

// Where a cell and its label lie in a client area of width x height, N cells a side;
// row and column 0-based; origin: the top left of the area inside any frame.
QRect PreviewCellBounds(int32_t width, int32_t height, int32_t n, int32_t row, int32_t column, QPoint origin = {});
int32_t PreviewLabelHeight(int32_t cellHeight);
int32_t PreviewLabelFontSize(int32_t cellHeight);
// The blink timer's interval for a dwell of this many seconds.
int32_t PreviewBlinkInterval(int32_t dwellSeconds);

// What one dwell tick does, for the window to carry out.
struct TDwellStep {
  TPreviewCell Left;     // the cell left behind, which receives a still
  TPreviewCell Capture;  // the cell that shows the live picture now
  int32_t Channel = 0;   // its channel
  bool Tune = false;     // false on the first tick: the channel already plays
};

class TPreviewMosaic {
 public:
  // Starts a mosaic of info's grid with cellCount cells in use.
  void Build(const TPreviewInfo& info, int32_t cellCount);
  // Moves the live picture on; advances info to its next page after the last cell.
  TDwellStep DwellTick(TPreviewInfo& info);

  // Highlights a visited cell; false for a cell not in use or not visited yet.
  bool Click(TPreviewCell cell);
  enum class TKeyResult { Nothing, Moved, Choose };
  // Enter, Left, Up, Right, Down (13, 37 to 40).
  TKeyResult Key(uint16_t key);
  // The channel the choice selects: the highlighted cell's, else the live cell's.
  int32_t ChosenChannel();

  // In use and visited by the live picture.
  bool Enabled(TPreviewCell cell) const;
  bool InUse(TPreviewCell cell) const;
  int32_t CellChannel(TPreviewCell cell) const { return cellChannels_[Index(cell)]; }
  int32_t GridSize() const { return n_; }

  TPreviewCell CaptureCell;
  TPreviewCell SelectedCell;
  TPreviewCell HighlightedCell;
  TPreviewCell PreviousHighlightedCell;
  int32_t CycleIndex = 1;
  int32_t CycleCount = 0;
  int32_t CellCount = 0;

 private:
  static size_t Index(TPreviewCell c) { return static_cast<size_t>(5 * (c.Row - 1) + (c.Column - 1)); }
  void Highlight(TPreviewCell cell);

  int32_t n_ = 3;
  std::array<int32_t, 25> cellChannels_{};
  std::array<bool, 25> visited_{};
};
