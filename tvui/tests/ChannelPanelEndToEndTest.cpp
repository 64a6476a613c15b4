// On a real X server: the channel panel beside the TV window tunes the service of the row
// the user double-clicks, shows the stored names as they are written and each satellite's
// channels when it is chosen in its box, and the channel-preview mosaic fills its cells with
// the services' pictures and returns to live view on the cell chosen with the keys.
#include "NorvaleTestSupport.h"

#include "AccessibleText.h"
#include "LauncherLink.h"
#include "RecordedFileReader.h"
#include "PreviewMosaic.h"
#include "WindowGeometry.h"

#include <csignal>
#include <map>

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
  QString PanelXId() const { return QString::number(std::stoul(panel_, nullptr, 16)); }
  // The panel's all-channel rows (below the two boxes) and favourite rows: 13 pixels high,
  // y of a row's middle in the panel.
  static int RowY(int row) { return 87 + 13 * row; }
  static int FavouriteRowY(int row) { return 34 + 13 * row; }
  // The "My favorite" tab, right of "Current satellite".
  void ShowFavouritePage() {
    Xdo({"mousemove", "--sync", "--window", PanelXId(), "150", "12"});
    Xdo({"click", "1"});
  }
  // Of the first rows of the shown page, the one whose right part shows the list's
  // selection colour instead of its light yellow ground; -1 for none or more than one.
  int HighlightedRow(int rows = 2, int (*rowY)(int) = RowY) {
    const QImage screen = Screen();
    const QRect panel = Place(panel_);
    int found = -1;
    for (int row = 0; row < rows; ++row) {
      const QColor c = screen.pixelColor(panel.left() + 150, panel.top() + rowY(row));
      const bool ground = c.red() > 0xE0 && c.green() > 0xE0 && std::abs(c.blue() - 0x80) < 0x20;
      if (ground) continue;
      if (found >= 0) return -1;
      found = row;
    }
    return found;
  }
  // Opens the editor titled title with the menuItem-th item of the menu of the panel's row
  // at y. Once its name box shows name, what type() types replaces it; returns once the
  // box shows typed, with the editor's X id in dialog.
  void TypeInEditor(int y, int menuItem, const std::string& title, const QString& name,
                    const std::function<void()>& type, const QString& typed, std::string& dialog) {
    ASSERT_TRUE(OpensAWindow([&] {
      Xdo({"mousemove", "--sync", "--window", PanelXId(), "60", QString::number(y)});
      Xdo({"click", "3"});
    })) << "no menu opened";
    for (int i = 0; i < menuItem; ++i) Xdo({"key", "Down"});
    Xdo({"key", "Return"});
    // The editor once it is on the screen: a click before it is mapped goes to what lies below.
    ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowTitled(title)).empty(); }, kLiveMs));
    const QString editor = QString::fromStdString(dialog);
    // The name box where the editor lays it out.
    QStringList boxes;
    ASSERT_TRUE(WaitFor([&] { return (boxes = Texts()).contains(name); }, kLiveMs)) << boxes.join(" | ").toStdString();
    Xdo({"mousemove", "--sync", "--window", editor, "300", "221"});
    Xdo({"click", "1"});
    Xdo({"key", "ctrl+a"});
    type();
    ASSERT_TRUE(WaitFor([&] { return (boxes = Texts()).contains(typed); }, kLiveMs)) << boxes.join(" | ").toStdString();
  }
  // Moves the pointer onto the editor's OK at the bottom right, whose distance from the
  // bottom stays when the favourites' editor leaves out its check box.
  void PointAtEditorOK(const std::string& dialog) {
    Xdo({"mousemove", "--sync", "--window", QString::fromStdString(dialog), "371",
         QString::number(Place(dialog).height() - 22)});
  }
  // Edit from the menu of the panel's row at y: once the editor's name box shows the row's
  // name, what type() types replaces it, and once the box shows the typed name OK stores it.
  void EditRowName(int y, const QString& name, const std::function<void()>& type, const QString& typed) {
    // Edit is the menu's first item on the satellite page.
    std::string dialog;
    TypeInEditor(y, 1, "Channel Editing", name, type, typed, dialog);
    if (HasFatalFailure()) return;
    PointAtEditorOK(dialog);
    Xdo({"click", "1"});
  }
  // Clicks one of the launcher panel's buttons, which lie in its upper left corner.
  void ClickPanelButton(int x) {
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowTitled("Deckhouse")).empty(); }, kLiveMs));
    Xdo({"mousemove", "--sync", "--window", QString::fromStdString(window), QString::number(x), "22"});
    Xdo({"click", "1"});
  }
  // Every file of a folder with its bytes and time of change.
  static std::map<std::string, std::pair<std::string, fs::file_time_type>> FilesOf(const std::string& folder) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files[entry.path().string()] = {testsupport::ReadFile(entry.path().string()), entry.last_write_time()};
    return files;
  }
  // Double-clicks the panel's row at y, which tunes its service. Not where the menus open
  // (x 60): xdotool's mousemove --sync to where the pointer already is waits for a move
  // until it is killed.
  void TuneRow(int y) {
    Xdo({"mousemove", "--sync", "--window", PanelXId(), "100", QString::number(y)});
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  }
  // Records from live view for a few seconds through the launcher's commands; the file.
  std::string RecordAWhile(const std::string& folder) {
    const auto count = [&](const std::string& notice) {
      const auto n = Notices(noticeLog_);
      return std::count(n.begin(), n.end(), notice);
    };
    const int64_t liveBefore = count("10424 3002 0");
    const int64_t recordingsBefore = count("10424 3002 2");
    Send(4024, 1001, 0);
    EXPECT_TRUE(WaitFor([&] { return count("10424 3002 2") > recordingsBefore; }, kLiveMs))
        << testsupport::ReadFile(dialogLog_);
    std::vector<std::string> files;
    const auto recorded = [&] {
      files.clear();
      for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
      return files.size() == 1 && fs::file_size(files.front()) > 300000;
    };
    EXPECT_TRUE(WaitFor(recorded, kLiveMs));
    Send(4024, 1002, 0);
    EXPECT_TRUE(WaitFor([&] { return count("10424 3002 0") > liveBefore; }, kLiveMs));
    return files.size() == 1 ? files.front() : std::string();
  }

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

  const QString accented = QString::fromUtf8("Alpha Tw\u00E9");
  EditRowName(100, QStringLiteral("Alpha Two"), [&] {
    Xdo({"type", "--delay", "50", "Alpha Tw"});
    Xdo({"key", "eacute"});
  }, accented);
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(accented); }, kLiveMs)) << rows.join(" | ").toStdString();
  EXPECT_NE(testsupport::ReadFile(dataFolder_ + "channel.lst").find("Alpha Tw\xE9#"), std::string::npos);

  // A recording on the renamed channel.
  TuneRow(100);
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3003 2"); }, kLiveMs));
  const std::string file = RecordAWhile(recordings);
  EXPECT_EQ(fs::path(file).filename().string().rfind("Alpha Tw\xC3\xA9_", 0), 0u) << file;

  // The close stores the single byte; after a restart the panel reads the name as typed.
  StopTV();
  const std::string stored = testsupport::ReadFile(dataFolder_ + "(192)TDVBS.Chl");
  EXPECT_NE(stored.find(std::string("\x09\0\0\0Alpha Tw\xE9", 13)), std::string::npos);
  StartTV();
  EXPECT_TRUE(WaitFor([&] { return (rows = Rows()).contains(accented); }, kLiveMs)) << rows.join(" | ").toStdString();
}

// The user writes another application mode with tavreg while Norvale runs and closes it
// with the panel's button: Norvale saves its session (a renamed channel) into the data
// folder it started with and writes nothing into the new mode's folder; the next start
// from the panel comes up in the new mode with that mode's own lists.
TEST_F(ChannelPanelTextTest, AModeWrittenWhileNorvaleRunsLeavesTheOtherModesFilesAlone) {
  constexpr int kStartButtonX = 30, kCloseButtonX = 150;
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 3));
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  const std::string centre = GetDataFolder();
  ASSERT_NE(centre, dataFolder_);
  TChannelRecord centreTwo = AlphaTwo();
  centreTwo.Name = "Centre Two";
  ASSERT_TRUE(SeedVirtualDish(centre, {AlphaOne(), centreTwo}));
  const auto centreFiles = FilesOf(centre);
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 2));
  SeedSettings({AlphaTwo()});

  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  EditRowName(100, QStringLiteral("Alpha Two"), [&] { Xdo({"type", "--delay", "50", "Alpha Zwo"}); },
              QStringLiteral("Alpha Zwo"));
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Zwo")); }, kLiveMs))
      << rows.join(" | ").toStdString();

  QProcess& mode = Start("tavreg", {"write", "HKCU", "Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", "dword", "3"});
  ASSERT_EQ(Finish(mode), 0);
  ClickPanelButton(kCloseButtonX);
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(WaitFor([] { return FindWindow(kTVWindowClass) == 0; }, kLiveMs));
  EXPECT_TRUE(FilesOf(centre) == centreFiles) << "a file of the centre modes' folder was written";
  EXPECT_NE(testsupport::ReadFile(dataFolder_ + "(192)TDVBS.Chl").find("Alpha Zwo"), std::string::npos);

  // The next start: mode 3 (told to the panel), live, with the centre modes' own channels.
  const auto before = static_cast<std::ptrdiff_t>(Notices(noticeLog_).size());
  ClickPanelButton(kStartButtonX);
  const auto since = [&](const std::string& notice) {
    const auto notices = Notices(noticeLog_);
    return notices.size() > static_cast<size_t>(before) &&
           std::find(notices.begin() + before, notices.end(), notice) != notices.end();
  };
  ASSERT_TRUE(WaitFor([&] { return since("10356 3 0") && since("10424 3003 1"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  Send(4024, 4004, 0);  // the channel names of the list in use, into "TV<device>.INI" of the data folder
  std::string names;
  const auto exported = [&] {
    for (const auto& entry : fs::directory_iterator(centre))
      if (const std::string name = entry.path().filename().string(); name.starts_with("TV") && name.ends_with(".INI"))
        names = testsupport::ReadFile(entry.path().string());
    return names.find("Centre Two") != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(exported, kLiveMs)) << names;
  EXPECT_EQ(names.find("Alpha Zwo"), std::string::npos) << names;
}

// The user renames the channel being watched so that it sorts to another row: the panel
// highlights it in its new row, and a recording records its service into the recording
// folder, whatever the name holds.
struct TRenameCase {
  const char* Title;
  int WatchedRow;  // of the two seeded channels, "Alpha One" and "Alpha Two"
  const char* Name;
  int Row;              // where the renamed channel then stands
  int ServiceId;        // what it broadcasts
  const char* FileStart;  // of the recording's name
};

class RenamedWatchedChannelTest : public ChannelPanelTextTest, public ::testing::WithParamInterface<TRenameCase> {};

TEST_P(RenamedWatchedChannelTest, StaysTheCurrentChannelInThePanelAndTheRecording) {
  const TRenameCase& c = GetParam();
  const std::string recordings = env_.Root() + "/recordings/";
  fs::create_directories(recordings);
  env_.Set("XDG_DOCUMENTS_DIR", recordings);
  SeedSettings({AlphaTwo()});
  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  if (c.WatchedRow != 0) {
    TuneRow(RowY(c.WatchedRow));
    ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3003 2"); }, kLiveMs));
  }
  ASSERT_TRUE(WaitFor([&] { return HighlightedRow() == c.WatchedRow; }, kLiveMs));

  EditRowName(RowY(c.WatchedRow), c.WatchedRow == 0 ? QStringLiteral("Alpha One") : QStringLiteral("Alpha Two"),
              [&] { Xdo({"type", "--delay", "50", c.Name}); }, QString::fromLatin1(c.Name));
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QString::fromLatin1(c.Name)); }, kLiveMs))
      << rows.join(" | ").toStdString();
  int highlighted = -1;
  EXPECT_TRUE(WaitFor([&] { return (highlighted = HighlightedRow()) == c.Row; }, 5000)) << highlighted;

  const std::string file = RecordAWhile(recordings);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(fs::path(file).filename().string().rfind(c.FileStart, 0), 0u) << file;
  for (const auto& entry : fs::recursive_directory_iterator(env_.Root()))
    if (entry.path().extension() == ".mpg") EXPECT_EQ(entry.path().string(), file) << "a recording outside the folder";
  const auto media = recordingtest::ReadRecording(file);
  EXPECT_TRUE(media.Ended) << media.Error;
  const QColor expected = ServiceColour(runner_.Folder(), c.ServiceId);
  const QColor seen = QColor::fromRgb(media.MiddleColour());
  EXPECT_TRUE(std::abs(seen.red() - expected.red()) < 24 && std::abs(seen.green() - expected.green()) < 24 &&
              std::abs(seen.blue() - expected.blue()) < 24)
      << seen.name().toStdString() << " instead of " << expected.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedWatchedChannelTest,
    ::testing::Values(TRenameCase{"ToTheEnd", 0, "Zulu TV", 1, 101, "Zulu TV_"},
                      // A name with folders in it names no file: the recording has no channel part.
                      TRenameCase{"ToTheFrontWithParentFolders", 1, "../../x", 0, 102, "DVB"}),
    [](const auto& info) { return std::string(info.param.Title); });

// Norvale stalls for a moment while the user clicks the editor's OK twice: it reads both
// clicks at once, and the second reaches the editor after the first stored the new name and
// sorted "Alpha Two" into the edited entry's place. The edit changes its entry once.
TEST_F(ChannelPanelTextTest, TwoOKClicksOnOneEditChangeOneEntry) {
  SeedSettings({AlphaTwo()});
  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  std::string dialog;
  TypeInEditor(RowY(0), 1, "Channel Editing", QStringLiteral("Alpha One"),
               [&] { Xdo({"type", "--delay", "50", "Zulu TV"}); }, QStringLiteral("Zulu TV"), dialog);
  ASSERT_FALSE(HasFatalFailure());
  const pid_t norvale = static_cast<pid_t>(std::atoi(RunXdotool(display_, {"getwindowpid", QString::fromStdString(dialog)}).c_str()));
  ASSERT_GT(norvale, 0);
  ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(norvale) + "/exe").filename(), "Norvale");
  PointAtEditorOK(dialog);
  ASSERT_EQ(::kill(norvale, SIGSTOP), 0);
  Xdo({"click", "--repeat", "2", "--delay", "150", "1"});
  ASSERT_EQ(::kill(norvale, SIGCONT), 0);

  const auto rowsRead = [&] {
    rows = Rows();
    return rows.contains(QStringLiteral("Zulu TV")) && !rows.contains(QStringLiteral("Alpha One"));
  };
  ASSERT_TRUE(WaitFor(rowsRead, kLiveMs)) << rows.join(" | ").toStdString();
  EXPECT_EQ(rows.count(QStringLiteral("Zulu TV")), 1) << rows.join(" | ").toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("Alpha Two"))) << rows.join(" | ").toStdString();
  StopTV();
  const std::string stored = testsupport::ReadFile(dataFolder_ + "(192)TDVBS.Chl");
  EXPECT_NE(stored.find("Alpha Two"), std::string::npos);
  EXPECT_EQ(stored.find("Zulu TV"), stored.rfind("Zulu TV")) << "two entries named Zulu TV";
}

// The user watches the second of two favourites from the "My favorite" page and changes
// the favourites with the editor: the rebuilt page highlights the watched favourite again,
// and Down on the TV window (the previous channel) steps to the favourite before it.
struct TFavouriteChangeCase {
  const char* Title;
  int MenuRow;          // the favourite row whose menu opens the editor
  int MenuItem;         // Insert is the first item, Edit the second
  const char* Editor;   // its title
  const char* Name;     // in the name box as it opens
  const char* Typed;    // the name the editor stores
  int WatchedRow;       // where "Alpha Two" then stands
};

class FavouriteChangeTest : public ChannelPanelTextTest, public ::testing::WithParamInterface<TFavouriteChangeCase> {};

TEST_P(FavouriteChangeTest, TheWatchedFavouriteStaysTheOneTheKeysStepFrom) {
  const TFavouriteChangeCase& c = GetParam();
  SeedSettings({AlphaTwo()});
  StartTV();
  QStringList rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).contains(QStringLiteral("Alpha Two")); }, kLiveMs))
      << rows.join(" | ").toStdString();
  // Both channels to the favourites: "Add to Favoriate" is the fourth item on the satellite page.
  for (const int row : {0, 1}) {
    ASSERT_TRUE(OpensAWindow([&] {
      Xdo({"mousemove", "--sync", "--window", PanelXId(), "60", QString::number(RowY(row))});
      Xdo({"click", "3"});
    })) << "no menu opened";
    Xdo({"key", "Down", "Down", "Down", "Down", "Return"});
  }
  ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).count(QStringLiteral("Alpha Two")) == 2; }, kLiveMs))
      << rows.join(" | ").toStdString();
  ShowFavouritePage();
  TuneRow(FavouriteRowY(1));
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog_), "10424 3003 2"); }, kLiveMs));

  std::string dialog;
  TypeInEditor(FavouriteRowY(c.MenuRow), c.MenuItem, c.Editor, QString::fromLatin1(c.Name),
               [&] { Xdo({"type", "--delay", "50", c.Typed}); }, QString::fromLatin1(c.Typed), dialog);
  ASSERT_FALSE(HasFatalFailure());
  PointAtEditorOK(dialog);
  Xdo({"click", "1"});
  ASSERT_TRUE(WaitFor([&] { return WindowTitled(c.Editor).empty() && Rows().contains(QString::fromLatin1(c.Typed)); },
                      kLiveMs));
  int highlighted = -1;
  EXPECT_TRUE(WaitFor([&] { return (highlighted = HighlightedRow(3, FavouriteRowY)) == c.WatchedRow; }, 5000))
      << highlighted;

  const size_t before = Notices(noticeLog_).size();
  Xdo({"windowfocus", "--sync", QString::fromStdString(TVWindowOnScreen(display_))});
  Xdo({"key", "Down"});
  std::string tuned;
  const auto tunedAfter = [&] {
    const auto notices = Notices(noticeLog_);
    for (size_t i = before; i < notices.size(); ++i)
      if (notices[i].rfind("10424 3003 ", 0) == 0) return !(tuned = notices[i]).empty();
    return false;
  };
  ASSERT_TRUE(WaitFor(tunedAfter, kLiveMs));
  EXPECT_EQ(tuned, "10424 3003 1") << "Down from the watched favourite reaches \"Alpha One\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FavouriteChangeTest,
    ::testing::Values(
        // Sorts before both: the watched favourite moves a row down.
        TFavouriteChangeCase{"Insert", 1, 1, "Add Channel", "Channel3", "Aaa Inserted", 2},
        // Stored unchanged: nothing moves.
        TFavouriteChangeCase{"EditOfAnother", 0, 2, "Channel Editing", "Alpha One", "Alpha One", 1}),
    [](const auto& info) { return std::string(info.param.Title); });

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

