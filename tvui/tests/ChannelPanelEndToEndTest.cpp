// On a real X server: the channel panel beside the TV window tunes the service of the row
// the user double-clicks, and the channel-preview mosaic fills its cells with the services'
// pictures and returns to live view on the cell chosen with the keys.
#include "NorvaleTestSupport.h"

#include "LauncherLink.h"
#include "PreviewMosaic.h"
#include "WindowGeometry.h"

using namespace platform;
using namespace norvaletest;

namespace {

// The middle of the second row of the panel's channel list: below the page tabs and the
// satellite and filter boxes, rows of 13 pixels.
constexpr int kSecondRowY = 100;

using ChannelPanelOnScreenTest = PanelAndTVOnScreenTest;

TEST_F(ChannelPanelOnScreenTest, DoubleClickOnAPanelRowTunesItsService) {
  // The panel comes up with the TV window, left on the screen.
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = WindowId("\"Channel")).empty(); }, kLiveMs));
  QRect panel;
  ASSERT_TRUE(WaitFor([&] { return (panel = Place(id)).width() == 199; }, kLiveMs));
  const QRect tv = Place(tv_);
  const QRect video = tv.adjusted(11, 67, -11, -25);
  ASSERT_TRUE(WaitFor([&] { return ShareIn(Screen(), video, one_) > 0.3; }, kLiveMs));

  // The second row of the list below the two boxes.
  Xdo({"mousemove", "--sync", "--window", XId(id), "60", QString::number(kSecondRowY)});
  Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3003 2") > 0; }, kLiveMs));
  EXPECT_TRUE(WaitFor([&] { return ShareIn(Screen(), video, two_) > 0.3; }, kLiveMs));
}

}  // namespace

namespace {

TEST_F(ChannelPanelOnScreenTest, TheMosaicShowsEachServiceAndEnterReturnsToTheHighlightedOne) {
  const QRect before = Place(tv_);
  QProcess& send = Start("Deckhouse", {"--send", "4024", "8", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 1") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  ASSERT_TRUE(WaitFor([&] { return Place(tv_).size() == QSize(1280, 1024); }, kLiveMs)) << Place(tv_).width();

  // Two channels on the 3 x 3 mosaic inside the window's frame: the first row's first two
  // cells. A plain part of each cell, left of the service's name and below the label.
  const TFrameMetrics frame;
  const auto plain = [&](int column) {
    const QRect cell = PreviewCellBounds(1280 - frame.Left - frame.Right, 1024 - frame.Top - frame.Bottom, 3, 0,
                                         column, {frame.Left, frame.Top});
    return QRect(cell.left() + cell.width() / 20, cell.top() + cell.height() / 4, cell.width() / 8, cell.height() / 8);
  };
  // The live picture reaches the second cell on the second dwell tick (8 s each).
  double first = 0, second = 0;
  EXPECT_TRUE(WaitFor([&] {
    const QImage s = Screen();
    first = ShareIn(s, plain(0), one_);
    second = ShareIn(s, plain(1), two_);
    return first > 0.6 && second > 0.6;
  }, 3 * 8000 + kLiveMs)) << first << " " << second;

  // Down highlights the first cell, Right the second; Enter returns to live view on its
  // service, with the window where it was.
  ASSERT_EQ(Count("10424 3003 2"), 0);
  Key("Down");
  Key("Right");
  Key("Return");
  EXPECT_TRUE(WaitFor([&] { return Count("10424 3002 0") > 0 && Count("10424 3003 2") > 0; }, kLiveMs));
  EXPECT_TRUE(WaitFor([&] { return Place(tv_) == before; }, kLiveMs)) << Place(tv_).width();
  const QRect video = before.adjusted(frame.Left, frame.Top, -frame.Right, -frame.Bottom);
  double live = 0;
  EXPECT_TRUE(WaitFor([&] { return (live = ShareIn(Screen(), video, two_)) > 0.3; }, kLiveMs)) << live;
}

}  // namespace
