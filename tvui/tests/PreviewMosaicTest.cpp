// The channel-preview mosaic: the grid and its cells, the dwell walk of the live picture,
// the highlight by keys and mouse, the choice, and the mosaic on a window with timers
// driven by hand.
#include "ChannelInfo.h"
#include "CommandDispatcher.h"
#include "PictureBox.h"
#include "PreviewInfo.h"
#include "PreviewMosaic.h"
#include "PreviewMosaicView.h"
#include "WizardTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using TKeyResult = TPreviewMosaic::TKeyResult;

// Adds count channels named C1, C2, ... in order, so channel number i is the i-th one added; all
// of them share one video PID and one scrambled flag.
void FillChannels(TChannelInfo& channels, int count, bool scrambled = false) {
  for (int i = 1; i <= count; ++i) {
    TChannelRecord r;
    r.Name = "C" + std::to_string(i);
    r.Frequency = 11000 + i;
    r.VideoPid = 100;
    r.Scrambled = scrambled;
    channels.AddChannel(r, false, false);
  }
}

TEST(PreviewMosaicGridTest, CellsInUseFollowTheGridAndTheChannels) {
  struct Case {
    int32_t asked, channels, grid, cells;
  };
  // Each case gives the asked grid, the channel count, the expected grid and the expected cells.
  // The grid is clamped to 2..5 and the cells are the lesser of the grid squared and the channel
  // count, so asking 7 with 30 channels gives 5 and 25, and asking 1 gives 2 and 4.
  for (const Case& c : {Case{3, 5, 3, 5}, Case{7, 30, 5, 25}, Case{1, 30, 2, 4}, Case{4, 16, 4, 16}}) {
    SCOPED_TRACE(testing::Message() << c.asked << " " << c.channels);
    TChannelInfo channels;
    FillChannels(channels, c.channels);
    TPreviewInfo info(&channels);
    info.SetGridSize(c.asked);
    TPreviewMosaic mosaic;
    mosaic.Build(info, info.GetCellCount(false));
    EXPECT_EQ(mosaic.GridSize(), c.grid);
    EXPECT_EQ(mosaic.CellCount, c.cells);
  }
  // 3 x 3 with 5 channels: the first row and two cells of the second.
  TChannelInfo channels;
  FillChannels(channels, 5);
  TPreviewInfo info(&channels);
  TPreviewMosaic mosaic;
  mosaic.Build(info, info.GetCellCount(false));
  for (const auto& [cell, used] : {std::pair{TPreviewCell{1, 3}, true}, {TPreviewCell{2, 2}, true},
                                   {TPreviewCell{2, 3}, false}, {TPreviewCell{3, 1}, false}})
    EXPECT_EQ(mosaic.InUse(cell), used) << cell.Row << "," << cell.Column;
}

TEST(PreviewMosaicGridTest, CellAndLabelGeometry) {
  struct Case {
    int32_t width, height, n, row, column;
    QRect cell;
    int32_t labelHeight, fontSize;
  };
  // Rows and columns are zero-based here. Each side is extent / n minus 10, and each origin is 5
  // plus the index times extent / n, so 1000 / 3 = 333 gives a width of 323 and x = 5 + 333 = 338
  // for column 1.
  for (const Case& c : {Case{1000, 800, 3, 0, 1, {338, 5, 323, 256}, 51, 25},
                        Case{1000, 800, 3, 2, 2, {671, 537, 323, 256}, 51, 25},
                        Case{600, 400, 5, 0, 0, {5, 5, 110, 70}, 14, 8}}) {
    const QRect r = PreviewCellBounds(c.width, c.height, c.n, c.row, c.column);
    EXPECT_EQ(r, c.cell) << c.row << "," << c.column;
    // The label height is a fifth of the cell height, rounded down: 256 gives 51 and 70 gives 14.
    EXPECT_EQ(PreviewLabelHeight(r.height()), c.labelHeight);
    EXPECT_EQ(PreviewLabelFontSize(r.height()), c.fontSize);
  }
  // The optional offset moves the origin, so (5, 5) plus (11, 67) lands on (16, 72).
  EXPECT_EQ(PreviewCellBounds(1000, 800, 3, 0, 0, {11, 67}).topLeft(), QPoint(16, 72));
}

TEST(PreviewMosaicGridTest, BlinkIntervalIsAnEighthOfTheDwell) {
  // The interval is the dwell in milliseconds divided by eight, so 12 s gives 12000 / 8 = 1500.
  for (const auto& [dwell, ms] : {std::pair{8, 1000}, {12, 1500}, {20, 2500}}) EXPECT_EQ(PreviewBlinkInterval(dwell), ms);
}

// Seven clear channels on a 2 x 2 mosaic that starts at channel 1.
class PreviewMosaicWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillChannels(channels, 7);
    info.SetGridSize(2);
    info.SetStartChannel(1);
    info.Refresh();
    mosaic.Build(info, info.GetCellCount(false));
  }
  TChannelInfo channels;
  TPreviewInfo info{&channels};
  TPreviewMosaic mosaic;
};

TEST_F(PreviewMosaicWalkTest, TheLivePictureWalksTheCellsAndThePages) {
  struct Step {
    TPreviewCell left, capture;
    int32_t channel;
    bool tune;
  };
  // Each tick leaves the previous live cell and captures the next one in row order. After (2, 2)
  // the walk wraps to (1, 1) with channel 5, the first channel of the next page.
  const Step expected[] = {{{1, 1}, {1, 1}, 1, false},  // the channel already playing stays
                           {{1, 1}, {1, 2}, 2, true},  {{1, 2}, {2, 1}, 3, true}, {{2, 1}, {2, 2}, 4, true},
                           {{2, 2}, {1, 1}, 5, true},  // the next page
                           {{1, 1}, {1, 2}, 6, true}};
  for (const Step& s : expected) {
    const TDwellStep step = mosaic.DwellTick(info);
    SCOPED_TRACE(s.channel);
    EXPECT_EQ(step.Left, s.left);
    EXPECT_EQ(step.Capture, s.capture);
    EXPECT_EQ(step.Channel, s.channel);
    EXPECT_EQ(step.Tune, s.tune);
    EXPECT_EQ(mosaic.CellChannel(s.capture), s.channel);
  }
}

TEST_F(PreviewMosaicWalkTest, OnlyVisitedCellsCanBeHighlighted) {
  EXPECT_EQ(mosaic.Key(kKeyReturn), TKeyResult::Nothing);  // nothing highlighted yet
  mosaic.DwellTick(info);
  mosaic.DwellTick(info);  // (1, 1) and (1, 2) visited
  // (2, 1) has not been live yet, so a click on it selects nothing, while (1, 2) was live on the
  // second tick.
  EXPECT_FALSE(mosaic.Click({2, 1}));
  EXPECT_TRUE(mosaic.Click({1, 2}));
  EXPECT_EQ(mosaic.SelectedCell, (TPreviewCell{1, 2}));
  // Right from (1, 2) wraps to (2, 1), not visited yet.
  EXPECT_EQ(mosaic.Key(kKeyRight), TKeyResult::Nothing);
  EXPECT_EQ(mosaic.Key(kKeyLeft), TKeyResult::Moved);
  EXPECT_EQ(mosaic.HighlightedCell, (TPreviewCell{1, 1}));
  EXPECT_EQ(mosaic.PreviousHighlightedCell, (TPreviewCell{1, 2}));
  EXPECT_EQ(mosaic.Key(kKeyReturn), TKeyResult::Choose);
  EXPECT_EQ(mosaic.ChosenChannel(), 1);
}

TEST(PreviewMosaicKeysTest, ArrowsWrapOnAFourByFourMosaic) {
  TChannelInfo channels;
  FillChannels(channels, 16);
  TPreviewInfo info(&channels);
  info.SetGridSize(4);
  info.SetStartChannel(1);
  info.Refresh();
  struct Case {
    int32_t ticks;
    TPreviewCell from;
    uint16_t key;
    TPreviewCell to;  // {0, 0}: nothing moves
  };
  // Sixteen ticks visit every cell. With fifteen, (4, 4) is never live, so Left from (1, 1), which
  // wraps to (4, 4), moves nothing. Left and Right wrap along the rows and across the whole grid;
  // Up from the top row and Down from the bottom row do not wrap.
  for (const Case& c : {Case{16, {1, 1}, kKeyLeft, {4, 4}}, Case{15, {1, 1}, kKeyLeft, {}},
                        Case{16, {4, 4}, kKeyRight, {1, 1}}, Case{16, {1, 4}, kKeyRight, {2, 1}},
                        Case{16, {2, 1}, kKeyLeft, {1, 4}}, Case{16, {1, 2}, kKeyUp, {}},
                        Case{16, {4, 2}, kKeyDown, {}}, Case{16, {2, 2}, kKeyDown, {3, 2}},
                        Case{16, {3, 3}, kKeyUp, {2, 3}}}) {
    SCOPED_TRACE(testing::Message() << c.ticks << " (" << c.from.Row << "," << c.from.Column << ") " << c.key);
    TPreviewMosaic mosaic;
    mosaic.Build(info, info.GetCellCount(false));
    for (int i = 0; i < c.ticks; ++i) mosaic.DwellTick(info);
    // A click selects only a visited cell, which is why each case ticks first.
    ASSERT_TRUE(mosaic.Click(c.from));
    const TKeyResult result = mosaic.Key(c.key);
    EXPECT_EQ(result, c.to.IsSet() ? TKeyResult::Moved : TKeyResult::Nothing);
    EXPECT_EQ(mosaic.SelectedCell, c.to.IsSet() ? c.to : c.from);
  }
  // The first arrow highlights the top left cell.
  TPreviewMosaic mosaic;
  mosaic.Build(info, info.GetCellCount(false));
  // On a mosaic with no tick yet, the first arrow still moves and highlights (1, 1).
  EXPECT_EQ(mosaic.Key(kKeyDown), TKeyResult::Moved);
  EXPECT_EQ(mosaic.HighlightedCell, (TPreviewCell{1, 1}));
}

TEST_F(PreviewMosaicWalkTest, ChoosingWithoutAHighlightTakesTheLiveCell) {
  // Before the first tick the live cell counts as (1, 1), which holds no channel yet.
  EXPECT_EQ(mosaic.ChosenChannel(), 0);
  EXPECT_EQ(mosaic.SelectedCell, (TPreviewCell{1, 1}));
  // After three ticks of the rebuilt mosaic the live cell is (2, 1), showing channel 3, and
  // choosing without a highlight takes it.
  mosaic.Build(info, info.GetCellCount(false));
  for (int i = 0; i < 3; ++i) mosaic.DwellTick(info);
  EXPECT_EQ(mosaic.ChosenChannel(), 3);
  EXPECT_EQ(mosaic.SelectedCell, (TPreviewCell{2, 1}));
}

// The mosaic on a window of its own, with timers driven by hand.
class PreviewMosaicViewTest : public TWizardTestBase {
 protected:
  // TheChannelInfo comes from the base fixture and ThePreviewInfo reads it; the picture box is a
  // child of the window and is freed with it. Each timer the view asks for is a manual one,
  // recorded in creation order. Each still is a green 16 x 16 image, so a still can be told apart
  // by its colour.
  void SetUp() override {
    TWizardTestBase::SetUp();
    ThePreviewInfo = std::make_unique<TPreviewInfo>(TheChannelInfo.get());
    windowOwner = std::make_unique<QWidget>();
    radio = new TPictureBox(&window());
    view = std::make_unique<TPreviewMosaicView>(window(), radio);
    view->MakeTimer = [this] {
      auto timer = std::make_unique<platform::TManualTimer>();
      timers.push_back(timer.get());
      return timer;
    };
    view->GrabStill = [] {
      QImage still(16, 16, QImage::Format_RGB32);
      still.fill(Qt::green);
      return still;
    };
    window().resize(600, 400);
  }
  // The view is freed before the window it refers to, and ThePreviewInfo is freed before the base
  // fixture frees the channels it reads.
  void TearDown() override {
    view.reset();
    windowOwner.reset();
    ThePreviewInfo.reset();
    TWizardTestBase::TearDown();
  }
  // Steps every timer by the same time, so the dwell and blink timers move together.
  void Advance(uint64_t ms) {
    for (platform::TManualTimer* t : timers) t->Advance(ms);
  }
  QWidget& window() const { return *windowOwner; }
  // Counts only direct children of the window; the tests expect one label for each used cell.
  QList<QLabel*> Labels() const { return window().findChildren<QLabel*>(Qt::FindDirectChildrenOnly); }

  std::unique_ptr<QWidget> windowOwner;
  TPictureBox* radio = nullptr;
  std::unique_ptr<TPreviewMosaicView> view;
  std::vector<platform::TManualTimer*> timers;
};

TEST_F(PreviewMosaicViewTest, OnlyScrambledChannelsRefuseTheMosaicWithWarning1006) {
  FillChannels(*TheChannelInfo, 3, true);
  // Every channel is scrambled and skipping is on, so no cell can be filled: entering fails with
  // warning 1006 and nothing is shown.
  EXPECT_FALSE(view->EnterChannelPreview());
  EXPECT_TRUE(Warned("(1006)"));
  EXPECT_FALSE(view->MosaicShown());
  // Without skipping them the same channels fill the mosaic.
  ThePreviewInfo->SkipScrambled = false;
  EXPECT_TRUE(view->EnterChannelPreview());
  EXPECT_EQ(view->Mosaic().CellCount, 3);
}

TEST_F(PreviewMosaicViewTest, TheLiveCellLeavesStillsAndItsLabelBlinks) {
  FillChannels(*TheChannelInfo, 5);
  ASSERT_TRUE(view->EnterChannelPreview());
  ASSERT_EQ(timers.size(), 2u);
  // Timer 0 is the dwell at the default 8 s, and timer 1 is the blink at an eighth of that.
  EXPECT_EQ(timers[0]->Interval(), 8000u);
  EXPECT_EQ(timers[1]->Interval(), 1000u);
  ASSERT_EQ(Labels().size(), 5);

  timers[0]->Advance(8000);  // the first tick: (1, 1) live
  timers[0]->Advance(8000);  // (1, 2) live, (1, 1) keeps a still
  EXPECT_EQ(view->Mosaic().CaptureCell, (TPreviewCell{1, 2}));
  const auto images = window().findChildren<TPictureBox*>(Qt::FindDirectChildrenOnly);
  const auto still = std::find_if(images.begin(), images.end(), [&](TPictureBox* image) {
    // The still of (1, 1) is the picture box, other than the one given to the view, that sits
    // exactly on that cell's bounds.
    return image != radio && image->geometry() == view->CellBounds({1, 1});
  });
  ASSERT_NE(still, images.end());
  EXPECT_EQ((*still)->Picture().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_TRUE((*still)->isEnabled());

  // The live cell's label toggles every 1000 ms.
  const QList<QLabel*> labels = Labels();
  // The label reading 2 belongs to cell (1, 2), which is now live with channel 2.
  const auto found = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "2"; });
  ASSERT_NE(found, labels.end());
  QLabel* live = *found;
  const bool shown = !live->isHidden();
  timers[1]->Advance(1000);
  EXPECT_EQ(!live->isHidden(), !shown);
  timers[1]->Advance(1000);
  EXPECT_EQ(!live->isHidden(), shown);
}

TEST_F(PreviewMosaicViewTest, LeavingStopsTheTimersAndFreesTheCells) {
  FillChannels(*TheChannelInfo, 5);
  ASSERT_TRUE(view->EnterChannelPreview());
  Advance(8000);
  EXPECT_EQ(view->Mosaic().CycleCount, 1);
  EXPECT_TRUE(view->LeaveChannelPreview());
  // Until the window's message frees the cells, no tick retunes.
  Advance(16000);
  EXPECT_EQ(view->Mosaic().CycleCount, 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->MosaicShown());
  EXPECT_TRUE(Labels().isEmpty());
  EXPECT_EQ(window().size(), QSize(600, 400));
}

TEST_F(PreviewMosaicViewTest, EnteringAgainBeforeTheLeaveIsDoneKeepsTheWindowsBounds) {
  FillChannels(*TheChannelInfo, 5);
  window().setGeometry(40, 30, 600, 400);
  const QRect before = window().geometry();
  // Leave and enter again at once, before the leave's closing message has come: the
  // window must not keep the mosaic's full-screen bounds as the ones to go back to.
  ASSERT_TRUE(view->EnterChannelPreview());
  // Entering gave the window the mosaic's bounds, so its geometry now differs from before.
  ASSERT_NE(window().geometry(), before);
  EXPECT_TRUE(view->LeaveChannelPreview());
  ASSERT_TRUE(view->EnterChannelPreview());
  EXPECT_TRUE(view->MosaicShown());
  EXPECT_EQ(view->Mosaic().CellCount, 5);
  EXPECT_TRUE(view->LeaveChannelPreview());
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->MosaicShown());
  EXPECT_EQ(window().geometry(), before);
  // The first leave's message, come late, does not undo the mosaic entered after it.
  ASSERT_TRUE(view->EnterChannelPreview());
  EXPECT_TRUE(view->LeaveChannelPreview());
  ASSERT_TRUE(view->EnterChannelPreview());
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->MosaicShown());
  EXPECT_EQ(Labels().size(), 5);
  EXPECT_TRUE(view->LeaveChannelPreview());
  QCoreApplication::processEvents();
  EXPECT_EQ(window().geometry(), before);
}

}  // namespace
