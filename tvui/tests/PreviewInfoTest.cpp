/*
 * Checks how a preview page is filled from a list of six channels in which 2 and 3 are scrambled.
 * The tests cover which channels fill the grid, how many cells are used, and how the start
 * channel, grid size and defaults are kept in range.
 */
#include "ChannelInfo.h"
#include "PreviewInfo.h"

#include <gtest/gtest.h>

namespace {

// Six channels; 2 and 3 are scrambled.
class PreviewInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 6; ++i) {
      TChannelRecord r;
      r.Name = "C" + std::to_string(i);
      r.Frequency = 11000 + i;
      r.Scrambled = i == 2 || i == 3;
      channels.AddChannel(r, false, false);
    }
    preview.SetChannels(&channels);
  }
  // Reads the page row by row, so a 2 x 2 grid yields (1,1), (1,2), (2,1), (2,2) in that order.
  std::vector<int32_t> Page() const {
    std::vector<int32_t> cells;
    for (int row = 1; row <= preview.GridSize; ++row)
      for (int column = 1; column <= preview.GridSize; ++column) cells.push_back(preview.CellChannel(row, column));
    return cells;
  }
  TChannelInfo channels;
  TPreviewInfo preview;
};

TEST_F(PreviewInfoTest, PageSkipsScrambledChannelsAndWraps) {
  preview.SetGridSize(2);
  preview.SetStartChannel(5);
  preview.Refresh();
  // From 5 the page takes 5 and 6, wraps to 1, skips 2 and 3 and ends on 4, so the next page
  // starts at 5 again.
  EXPECT_EQ(Page(), (std::vector<int32_t>{5, 6, 1, 4}));
  EXPECT_EQ(preview.NextStart, 5);
}

TEST_F(PreviewInfoTest, CellCountIsLimitedByTheShowableChannels) {
  EXPECT_EQ(preview.GetCellCount(false), 4);  // 3 x 3 but only four clear channels
  preview.SkipScrambled = false;
  EXPECT_EQ(preview.GetCellCount(false), 6);
  EXPECT_EQ(preview.GetCellCount(true), 0);  // no favourites
}

TEST_F(PreviewInfoTest, ScrambledStartMovesToTheNextClearChannel) {
  preview.SetStartChannel(2);
  EXPECT_EQ(preview.StartChannel, 4);
}

TEST_F(PreviewInfoTest, GridSizeIsKeptBetweenTwoAndFive) {
  // 0 and 1 are raised to 2, and 9 is lowered to 5.
  for (const auto& [asked, kept] : {std::pair{0, 2}, {1, 2}, {4, 4}, {9, 5}}) {
    preview.SetGridSize(asked);
    EXPECT_EQ(preview.GridSize, kept) << asked;
  }
}

TEST_F(PreviewInfoTest, DefaultsClearThePage) {
  preview.SetStartChannel(1);
  preview.Refresh();
  preview.DwellSeconds = 12;
  preview.SetDefaults();
  EXPECT_EQ(preview.GridSize, 3);
  EXPECT_EQ(preview.DwellSeconds, 8);
  EXPECT_TRUE(preview.SkipScrambled);
  EXPECT_EQ(preview.CellChannels[0], 0);
}

}  // namespace
