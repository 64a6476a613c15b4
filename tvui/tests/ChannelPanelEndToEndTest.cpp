// On a real X server: the channel panel beside the TV window tunes the service of the row
// the user double-clicks, shows the stored names as they are written and each satellite's
// channels when it is chosen in its box, and the channel-preview mosaic fills its cells with
// the services' pictures and returns to live view on the cell chosen with the keys.
#include "NorvaleTestSupport.h"

#include "AccessibleText.h"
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

namespace {

// The panel's texts as a screen reader reads them from the running program.
class ChannelPanelTextTest : public NorvaleOnScreenTest {
 protected:
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/dbus-daemon"))
      GTEST_SKIP() << "xdotool or dbus-daemon is not installed";
    ASSERT_TRUE(accessible_.Start());
    for (const auto& [name, value] : accessible_.EnvironmentOfPrograms()) env_.Set(name, value);
    noticeLog_ = dataFolder_ + "NoticeLog.txt";
  }
  void TearDown() override {
    StopTV();
    NorvaleOnScreenTest::TearDown();
  }
  // Closes the TV program, which saves its lists, and then the launcher.
  void StopTV() {
    if (!launcher_) return;
    Send(4024, 1, 0);
    WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3001 0"); }, kLiveMs);
    PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0);
    Finish(*launcher_);
    launcher_ = nullptr;
  }
  void Send(int message, int wParam, int lParam) {
    QProcess& send =
        Start("Deckhouse", {"--send", QString::number(message), QString::number(wParam), QString::number(lParam)});
    Finish(send);
  }
  // The launcher, which starts the TV program with its channel panel.
  void StartTV() {
    launcher_ = &Start("Deckhouse");
    ASSERT_TRUE(WaitFor([&] { return !(panel_ = WindowId("\"Channel")).empty(); }, kLiveMs))
        << testsupport::ReadFile(dialogLog_);
  }
  // The rows of the panel's lists (and of any drop-down list open in a program).
  QStringList Rows() { return accessible_.Names(QStringLiteral("list item")); }
  // The texts of the line edits open in the programs.
  QStringList Texts() { return accessible_.Texts(QStringLiteral("text")); }

  TAccessibleText accessible_;
  std::string noticeLog_;
  QProcess* launcher_ = nullptr;
  std::string panel_;
};

TEST_F(ChannelPanelTextTest, AStoredNameWithAnAccentedLetterReadsAsWritten) {
  // The channel list holds single-byte Windows-1252 text: 0xE9 is an e with an acute accent.
  TChannelRecord accented = AlphaTwo();
  accented.Name = "Alpha Tw\xE9";
  SeedSettings({accented});
  StartTV();
  const QString expected = QString::fromUtf8("Alpha Tw\u00E9");
  QStringList rows;
  EXPECT_TRUE(WaitFor([&] { return (rows = Rows()).contains(expected); }, kLiveMs)) << rows.join(" | ").toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("Alpha One"))) << rows.join(" | ").toStdString();
}

TEST_F(ChannelPanelTextTest, AnAccentedNameTypedInTheEditorIsStoredAsItsSingleByteAndNamesRecordingsInUtf8) {
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  env_.Set("XDG_DOCUMENTS_DIR", recordings);
  SeedSettings({AlphaTwo()});
  constexpr uint32_t kEAcute = 0xE9;
  ASSERT_TRUE(GiveTheKeyboardSymbol(display_, kEAcute));  // before the programs read the keyboard
  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  // Else xdotool types it by remapping a key code for a moment, which a busy program reads late.
  ASSERT_TRUE(KeyboardHasSymbol(display_, kEAcute)) << "the X server dropped the key given to it";

  // The second row's menu: Edit is its first item on the satellite page.
  const QString panel = QString::number(std::stoul(panel_, nullptr, 16));
  ASSERT_TRUE(OpensAWindow([&] {
    Xdo({"mousemove", "--sync", "--window", panel, "60", "100"});
    Xdo({"click", "3"});
  })) << "no menu opened";
  Xdo({"key", "Down", "Return"});
  // The editor once it is on the screen: a click before it is mapped goes to what lies below.
  std::string editor;
  ASSERT_TRUE(WaitFor([&] { return !(editor = WindowTitled("Channel Editing")).empty(); }, kLiveMs));
  const QString dialog = QString::fromStdString(editor);
  // The name box, then OK, where the editor lays them out, once the editor shows the name.
  QStringList boxes;
  ASSERT_TRUE(WaitFor([&] { return (boxes = Texts()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << boxes.join(" | ").toStdString();
  Xdo({"mousemove", "--sync", "--window", dialog, "300", "221"});
  Xdo({"click", "1"});
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "--delay", "50", "Alpha Tw"});
  Xdo({"key", "eacute"});
  const QString accented = QString::fromUtf8("Alpha Tw\u00E9");
  ASSERT_TRUE(WaitFor([&] { return (boxes = Texts()).contains(accented); }, kLiveMs)) << boxes.join(" | ").toStdString();
  Xdo({"mousemove", "--sync", "--window", dialog, "371", "329"});
  Xdo({"click", "1"});
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(accented); }, kLiveMs)) << rows.join(" | ").toStdString();
  EXPECT_NE(testsupport::ReadFile(dataFolder_ + "channel.lst").find("Alpha Tw\xE9#"), std::string::npos);

  // A recording on the renamed channel.
  Xdo({"mousemove", "--sync", "--window", panel, "60", "100"});
  Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3003 2"); }, kLiveMs));
  Send(4024, 1001, 0);
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3002 2"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  std::vector<std::string> files;
  const auto recorded = [&] {
    files.clear();
    for (const auto& entry : fs::directory_iterator(recordings)) files.push_back(entry.path().filename().string());
    return !files.empty() && fs::file_size(recordings + files.front()) > 0;
  };
  EXPECT_TRUE(WaitFor(recorded, kLiveMs));
  Send(4024, 1002, 0);
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3002 0"); }, kLiveMs));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().rfind("Alpha Tw\xC3\xA9_", 0), 0u) << files.front();

  // The close stores the single byte; after a restart the panel reads the name as typed.
  StopTV();
  const std::string stored = testsupport::ReadFile(dataFolder_ + "(192)TDVBS.Chl");
  EXPECT_NE(stored.find(std::string("\x09\0\0\0Alpha Tw\xE9", 13)), std::string::npos);
  StartTV();
  EXPECT_TRUE(WaitFor([&] { return (rows = Rows()).contains(accented); }, kLiveMs)) << rows.join(" | ").toStdString();
}

TEST_F(ChannelPanelTextTest, ASatelliteChosenAfterThePresetShowsItsChannels) {
  // No settings: the launcher lays down the virtual sky's preset, two satellites on two
  // ports, and the panel starts on "All Satellites".
  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Beta News")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  ASSERT_TRUE(rows.contains(QStringLiteral("Alpha One")));

  // The satellite box at the top of the panel: open it, take its third item (13.0E).
  const QString window = QString::number(std::stoul(panel_, nullptr, 16));
  ASSERT_TRUE(OpensAWindow([&] {
    Xdo({"mousemove", "--sync", "--window", window, "100", "38"});
    Xdo({"click", "1"});
  })) << "the list did not open";
  Xdo({"key", "Down"});
  Xdo({"key", "Down"});
  Xdo({"key", "Return"});

  const QStringList beta{"Beta Hidden", "Beta News", "Beta One", "Beta Radio"};
  const auto onlyBeta = [&] {
    rows = Rows();
    return std::all_of(beta.begin(), beta.end(), [&](const QString& name) { return rows.contains(name); }) &&
           !rows.contains(QStringLiteral("Alpha One"));
  };
  EXPECT_TRUE(WaitFor(onlyBeta, kLiveMs)) << rows.join(" | ").toStdString();
  // The panel's name list follows the rows.
  const std::string names = testsupport::ReadFile(dataFolder_ + "channel.lst");
  EXPECT_NE(names.find("Beta News#"), std::string::npos) << names;
  EXPECT_EQ(names.find("Alpha One#"), std::string::npos) << names;
}

}  // namespace
