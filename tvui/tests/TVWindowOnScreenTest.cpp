// The TV window as a user meets it on a real X server, with the real panel and Norvale on
// the virtual satellites: the transport buttons of time shift (the panel carries their
// requests out), the double click on the picture, always on top across restarts, and the
// window of the centre modes, which the panel places.
#include "LauncherLink.h"
#include "MainInfo.h"
#include "RecordedFileReader.h"
#include "NorvaleTestSupport.h"
#include "StreamIO.h"
#include "TimeShiftPlaybackProject.h"
// Last: the X headers define names that others use.
#include "ScreenPictureSequence.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using namespace norvaletest;


class TVWindowOnScreenTest : public NorvaleOnScreenTest {
 protected:
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xprop")) GTEST_SKIP() << "xdotool or xprop is missing";
  }

  std::vector<std::string> Log() { return Notices(dataFolder_ + "NoticeLog.txt"); }
  int64_t Count(const std::string& notice) {
    const auto n = Log();
    return std::count(n.begin(), n.end(), notice);
  }
  int64_t CountStarting(const std::string& prefix) {
    const auto n = Log();
    return std::count_if(n.begin(), n.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // The time-shift position notices so far: the position and the recorded length, seconds.
  struct TPositionNotice {
    int32_t Position = 0, Length = 0;
  };
  std::vector<TPositionNotice> PositionNotices() {
    std::vector<TPositionNotice> found;
    for (const std::string& l : Log()) {
      TPositionNotice notice;
      if (std::sscanf(l.c_str(), "10429 %d %d", &notice.Position, &notice.Length) == 2) found.push_back(notice);
    }
    return found;
  }
  std::vector<int32_t> Positions() {
    std::vector<int32_t> found;
    for (const TPositionNotice& notice : PositionNotices()) found.push_back(notice.Position);
    return found;
  }
  // Gives the panel a command for Norvale, as "Deckhouse --send 4024 <code> 0" does.
  void Send(int code) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", QString::number(code), "0"});
    EXPECT_EQ(Finish(send), 0);
  }

  // Starts the panel, which starts Norvale, and waits for live view on the first channel.
  QProcess& StartLive() {
    const int64_t live = Count("10424 3003 1"), ended = Count("10424 3001 0");
    QProcess& panel = Start("Deckhouse");
    EXPECT_TRUE(WaitFor([&] { return Count("10424 3003 1") > live || Count("10424 3001 0") > ended; }, kLiveMs))
        << testsupport::ReadFile(dialogLog_);
    EXPECT_EQ(Count("10424 3001 0"), ended) << testsupport::ReadFile(dialogLog_);
    return panel;
  }
  // The panel asks Norvale to end; then the panel is closed.
  void EndBoth(QProcess& panel) {
    const int64_t closings = Count("10424 3001 0");
    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Count("10424 3001 0") > closings; }, kLiveMs));
    EXPECT_TRUE(WaitFor([] { return platform::FindWindow(kTVWindowClass) == 0; }, kLiveMs));
    ASSERT_TRUE(platform::PostMessage(FindLauncherWindow(), platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0);
  }

  // The TV window's X id as xdotool takes it; empty until it is shown.
  QString TVWindow() { return QString::fromStdString(TVWindowOnScreen(display_)); }
  void ClickAt(const QString& window, int x, int y, const QStringList& click = {"click", "1"}) {
    Xdo({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)});
    Xdo(click);
  }
  QRect PlaceOf(const QString& window) { return Place("0x" + QString::number(window.toULong(), 16).toStdString()); }
  bool Mapped(const QString& window) {
    const std::string info = Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-id", window});
    return info.find("Map State: IsViewable") != std::string::npos;
  }
  // Norvale's windows (the channel panel among them) that are shown, with their places.
  std::vector<QRect> ShownPlaces() {
    std::vector<QRect> places;
    for (const std::string& id : VisibleNorvaleWindows(display_))
      if (Mapped(QString::fromStdString(id))) places.push_back(PlaceOf(QString::fromStdString(id)));
    return places;
  }
  // Waits for a window of Norvale shown at its design size in the middle of the screen, as
  // the panel places it in the centre modes.
  bool WaitForTheCentredWindow() {
    const QRect middle(320, 272, 640, 480);
    return WaitFor([&] {
      const auto places = ShownPlaces();
      return std::find(places.begin(), places.end(), middle) != places.end();
    }, kLiveMs);
  }
  // The window states Norvale gives its window for the window manager.
  std::string WindowStates(const QString& window) {
    return Run("/usr/bin/xprop", {"-display", QString::fromStdString(display_), "-id", window, "_NET_WM_STATE"});
  }
  // Sends the command to Norvale through the panel, as the panel's buttons do.
  void Command(int code) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", QString::number(code), "0"});
    EXPECT_EQ(Finish(send), 0);
  }
  // The TV window at its place of 640 pixels' width, and the picture inside its frame.
  QRect WaitForTheWindow() {
    QString tv;
    QRect window;
    EXPECT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty() && (window = PlaceOf(tv)).width() == 640; }, kLiveMs));
    return window;
  }
  // Reads the pictures shown in the window (at its place) on the screen, from the row
  // through the square, until stopped.
  std::unique_ptr<picturesequence::TScreenPictureSequence> WatchPictures(const QRect& window) {
    constexpr int kFrameLeft = 11, kFrameRight = 11, kFrameTop = 67, kFrameBottom = 25;
    const int width = window.width() - kFrameLeft - kFrameRight, height = window.height() - kFrameTop - kFrameBottom;
    const int row = window.y() + kFrameTop + picturesequence::SquareRow(height);
    return std::make_unique<picturesequence::TScreenPictureSequence>(display_, window.x() + kFrameLeft, row, width);
  }
  static std::string PicturesText(const picturesequence::TScreenPictureSequence::TResult& r) {
    return std::to_string(r.Pictures) + " pictures in " + std::to_string(r.Seconds) + " s, " +
           std::to_string(r.Skipped) + " skipped, " + std::to_string(r.Damaged) + " damaged, " +
           std::to_string(r.Blank) + " blank, longest still " + std::to_string(r.LongestStillMs) + " ms";
  }
  // The newest program-stream file under the test's folders.
  std::string NewestRecording() {
    std::string newest;
    fs::file_time_type newestTime{};
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(env_.Root(), error)) {
      if (entry.path().extension() != ".mpg") continue;
      const auto time = fs::last_write_time(entry.path(), error);
      if (!error && (newest.empty() || time > newestTime)) newest = entry.path().string(), newestTime = time;
    }
    return newest;
  }

  // The always-on-top flag in the stored settings.
  bool StoredAlwaysOnTop() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(LoadFileBytes(dataFolder_ + kMainConfigName, bytes, kMaxSettingsFileBytes));
    TheMainInfo = std::make_unique<TMainInfo>();
    ReadMainConfig(bytes, [](std::string_view) { return true; });
    const bool on = TheMainInfo->AlwaysOnTop;
    TheMainInfo.reset();
    return on;
  }
};

// One side of pictures watched in turns with another: all its turns together, and its
// figures without its worst turn.
struct TSideTurns {
  using TResult = picturesequence::TScreenPictureSequence::TResult;
  TResult Whole;
  std::vector<TResult> Turns;

  void Add(const TResult& turn) {
    Whole.Add(turn);
    Turns.push_back(turn);
  }
  // The pictures skipped in every turn but the one that skipped most.
  int64_t SkippedButWorst() const {
    int64_t most = 0;
    for (const TResult& t : Turns) most = std::max(most, t.Skipped);
    return Whole.Skipped - most;
  }
  // The longest still of every turn but the one that stood still longest.
  double StillButWorst() const {
    std::vector<double> stills;
    for (const TResult& t : Turns) stills.push_back(t.LongestStillMs);
    std::sort(stills.rbegin(), stills.rend());
    return stills.size() > 1 ? stills[1] : 0;
  }
};

// Buttons of the frame (client positions of their middles).
constexpr int kPlayPauseX = 117, kForwardX = 207, kTimeShiftX = 207, kButtonY = 22;
constexpr int kAlwaysOnTopX = 640 - 79 + 28 + 12, kAlwaysOnTopY = 28 + 12;
constexpr int kFullScreenX = 640 - 79 + 28 + 12, kFullScreenY = 4 + 12;

// Time shift from the window's own controls: the popup's Play starts playback of the
// buffer, the Pause button holds the position while the buffer grows, Forward moves it on
// by a step, and the Play button goes on from there.
TEST_F(TVWindowOnScreenTest, TheTimeShiftButtonsPlayPauseAndMoveForward) {
  SeedSettings();
  QProcess& panel = StartLive();
  QString tv;
  ASSERT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty(); }, kLiveMs));

  ClickAt(tv, kTimeShiftX, kButtonY);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 4") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  // The popup menu offers Play once the buffer can be played back (the panel hears 4024
  // 3000): the fourth item then (Always on top, aspect, Full Screen, Play).
  ASSERT_TRUE(WaitFor([&] { return Count("4024 3000 0") > 0; }, kLiveMs));
  Pump(12000);  // a buffer of some seconds
  ASSERT_TRUE(OpensAWindow([&] { ClickAt(tv, 320, 240, {"click", "3"}); })) << "no menu opened";
  Xdo({"key", "--delay", "150", "Down", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 5") > 0; }, kLiveMs)) << "Play did not start playback";
  ASSERT_TRUE(WaitFor([&] { return Positions().size() >= 3; }, kLiveMs));
  const std::vector<int32_t> playing = Positions();
  EXPECT_LT(playing.front(), playing.back()) << "playback runs";

  ClickAt(tv, kPlayPauseX, kButtonY);
  // Held: the position notices go on every second with the same position.
  ASSERT_TRUE(WaitFor([&] {
    const auto p = Positions();
    return p.size() >= 4 && p[p.size() - 1] == p[p.size() - 2] && p[p.size() - 2] == p[p.size() - 3];
  }, kLiveMs)) << "Pause did not hold the position";
  const int32_t held = Positions().back();
  const size_t heard = Positions().size();
  ASSERT_TRUE(WaitFor([&] { return Positions().size() >= heard + 3; }, kLiveMs));
  for (size_t i = heard; i < Positions().size(); ++i) EXPECT_EQ(Positions()[i], held);

  ClickAt(tv, kForwardX, kButtonY);
  ASSERT_TRUE(WaitFor([&] { return Positions().size() > heard + 3 && Positions().back() > held + 1; }, kLiveMs))
      << "Forward did not move the position from " << held;
  const int32_t forward = Positions().back();
  Pump(2000);
  EXPECT_EQ(Positions().back(), forward) << "still paused after the step";

  ClickAt(tv, kPlayPauseX, kButtonY);
  EXPECT_TRUE(WaitFor([&] { return Positions().back() > forward + 1; }, kLiveMs)) << "Play did not go on";
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  ASSERT_TRUE(platform::PostMessage(FindLauncherWindow(), platform::WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// Playback near the live end, in the real window: the buffer played about 8 s behind the
// recording, well past the length it had when the player opened it, shows the stream's
// pictures as live view does (read on the screen from the test pictures' moving square): no
// picture skipped or damaged beyond what live view showed, no longer still. The two are
// watched in turns over the same stretch of time (the Video command hides the player's
// picture and live view shows under it, and shows it again), so that whatever else loads the
// machine weighs on both alike. The first seconds of playback are left out: they show the
// start of the time shift as live view showed it then (the live graph starting again with
// the recording).
TEST_F(TVWindowOnScreenTest, TimeShiftPlaybackNearTheLiveEndShowsThePicturesAsLiveViewDoes) {
  using picturesequence::TScreenPictureSequence;
  SeedSettings();
  QProcess& panel = StartLive();
  const QRect window = WaitForTheWindow();
  ASSERT_EQ(window.width(), 640);
  // The screen read for the time from when the picture moves again: a switch between the two
  // shows a moment that belongs to neither.
  const auto watch = [&](int ms) {
    {
      const auto coming = WatchPictures(window);
      EXPECT_TRUE(WaitFor([&] { return coming->PicturesSoFar() >= 3; }, kLiveMs)) << "the picture stands still after the switch";
    }
    const auto screen = WatchPictures(window);
    Pump(ms);
    return screen->Stop();
  };
  const auto text = [](const TScreenPictureSequence::TResult& r) { return PicturesText(r); };
  const auto command = [&](int code) { Command(code); };
  // Norvale handles a command between two of its position notices, a second apart: the
  // second one after the command tells that it was carried out.
  const auto carriedOut = [&](int code) {
    const size_t heard = Positions().size();
    command(code);
    return WaitFor([&] { return Positions().size() >= heard + 2; }, kLiveMs);
  };

  Pump(2000);
  command(2000);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 4") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Pump(8000);
  command(3000);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 5") > 0; }, kLiveMs)) << "Play did not start playback";
  ASSERT_TRUE(WaitFor([&] { return Positions().size() > 1 && Positions().back() >= Positions().front() + 3; }, kLiveMs))
      << "playback did not get past its first seconds";
  TSideTurns live, playback;
  std::string turns;
  for (int turn = 0; turn < 6; ++turn) {
    const TScreenPictureSequence::TResult played = watch(3000);
    ASSERT_TRUE(carriedOut(2001)) << "the player's picture was not hidden";
    const TScreenPictureSequence::TResult lived = watch(3000);
    ASSERT_TRUE(carriedOut(2001)) << "the player's picture was not shown again";
    turns += "\n  playback " + text(played) + "; live view " + text(lived);
    playback.Add(played);
    live.Add(lived);
  }
  const std::string both = "playback " + text(playback.Whole) + "; live view " + text(live.Whole) + turns;
  std::printf("%s\n", both.c_str());
  ASSERT_GT(live.Whole.Pictures, 225) << both;
  ASSERT_GT(playback.Whole.Pictures, 225) << both;
  // A loaded machine may show fewer pictures on both sides, lost at random: playback loses
  // them at no higher a rate than live view over the same time, give or take three standard
  // deviations of such a count. A burst of load may fall on a single turn of either side: the
  // losses and stills are compared without each side's worst turn, and even that turn of
  // playback stands still no second longer than live view ever did.
  const double time = playback.Whole.Seconds / live.Whole.Seconds;
  const double skipped = static_cast<double>(live.SkippedButWorst()) * time;
  EXPECT_LE(playback.SkippedButWorst(), skipped + 2 + 3 * std::sqrt(skipped)) << both;
  EXPECT_LE(playback.Whole.Damaged, live.Whole.Damaged * time) << both;
  EXPECT_LE(playback.StillButWorst(), std::max(2 * live.StillButWorst(), live.StillButWorst() + 80)) << both;
  EXPECT_LE(playback.Whole.LongestStillMs, live.Whole.LongestStillMs + 1000) << both;
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  EndBoth(panel);
}

// The start of a recording and of a time shift re-tunes the service, and its stream stops
// for a moment: what follows the gap is shown and written from a picture that stands alone,
// as after a channel change. Read on the screen from the test pictures' moving square (live
// view during the start, and the time shift's playback from the buffer's start) and from the
// file as GStreamer's own decoders read it.
TEST_F(TVWindowOnScreenTest, TheStartOfARecordingOrTimeShiftShowsAndWritesNoDamagedPicture) {
  using picturesequence::TScreenPictureSequence;
  SeedSettings();
  QProcess& panel = StartLive();
  const QRect window = WaitForTheWindow();
  ASSERT_EQ(window.width(), 640);
  Pump(2000);
  struct TCase {
    const char* Name;
    int Start;          // the command
    const char* Begun;  // the notice of the mode it enters
    bool TimeShift;
  } const cases[] = {{"recording", 1001, "10424 3002 2", false}, {"time shift", 2000, "10424 3002 4", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t begun = Count(c.Begun);
    auto screen = WatchPictures(window);
    Command(c.Start);
    ASSERT_TRUE(WaitFor([&] { return Count(c.Begun) > begun; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
    Pump(6000);
    const TScreenPictureSequence::TResult live = screen->Stop();
    std::printf("%s, live view: %s\n", c.Name, PicturesText(live).c_str());
    EXPECT_GT(live.Pictures, 75) << PicturesText(live);
    EXPECT_EQ(live.Damaged, 0) << PicturesText(live);

    // The file so far, read from a copy (a time-shift buffer grows meanwhile).
    const std::string file = NewestRecording();
    ASSERT_FALSE(file.empty());
    const std::string copy = env_.Root() + "/start-copy.ps";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const recordingtest::TRecordedMedia media = recordingtest::ReadRecording(copy);
    fs::remove(copy);
    const picturesequence::TPlaceCount written = media.Pictures(1);  // the copy cut the last one off
    EXPECT_GT(written.Pictures, 75) << file;
    EXPECT_EQ(written.Damaged, 0) << file << ": " << written.Pictures << " pictures, " << written.Skipped
                                  << " skipped; places " << ::testing::PrintToString(media.PicturePlaces);

    if (!c.TimeShift) {
      const int64_t lives = Count("10424 3002 0");
      Command(1002);
      ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 0") > lives; }, kLiveMs));
      Pump(2000);
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return Count("4024 3000 0") > 0; }, kLiveMs)) << "the buffer did not become playable";
    screen = WatchPictures(window);
    Command(3000);
    ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 5") > 0; }, kLiveMs)) << "Play did not start playback";
    Pump(5000);
    const TScreenPictureSequence::TResult playback = screen->Stop();
    std::printf("playback from the start: %s\n", PicturesText(playback).c_str());
    EXPECT_GT(playback.Pictures, 75) << PicturesText(playback);
    EXPECT_EQ(playback.Damaged, 0) << PicturesText(playback);
  }
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  ASSERT_TRUE(platform::PostMessage(FindLauncherWindow(), platform::WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// A double click on the picture toggles full screen and is no single click: no click notice
// follows. A single click in full screen gives one.
TEST_F(TVWindowOnScreenTest, ADoubleClickOnThePicturePostsNoClickNotice) {
  SeedSettings();
  QProcess& panel = StartLive();
  QString tv;
  ASSERT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty(); }, kLiveMs));
  QRect bounds;
  ASSERT_TRUE(WaitFor([&] { return (bounds = PlaceOf(tv)).width() == 640; }, kLiveMs));
  const QStringList doubleClick{"click", "--repeat", "2", "--delay", "60", "1"};

  ClickAt(tv, 320, 240, doubleClick);
  ASSERT_TRUE(WaitFor([&] { return PlaceOf(tv) == QRect(-4, -4, 1288, 1032); }, 10000));
  Pump(3000);  // well beyond the single click's wait
  EXPECT_EQ(CountStarting("10332 "), 0);

  // A single click in full screen is heard.
  ClickAt(tv, 320, 240);
  EXPECT_TRUE(WaitFor([&] { return CountStarting("10332 ") == 1; }, 10000));

  ClickAt(tv, 320, 240, doubleClick);
  ASSERT_TRUE(WaitFor([&] { return PlaceOf(tv) == bounds; }, 10000));
  Pump(3000);
  EXPECT_EQ(CountStarting("10332 "), 1);
  EndBoth(panel);
}

// Always on top chosen with the button is stored at the end, applied to the window at the
// next start, and kept by an end in full screen or under the launcher's lock (which both
// turn it off for the time being).
TEST_F(TVWindowOnScreenTest, AlwaysOnTopSurvivesRestartsAndEndsInFullScreenOrUnderTheLock) {
  SeedSettings();
  {
    QProcess& panel = StartLive();
    QString tv;
    ASSERT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty() && Mapped(tv); }, kLiveMs));
    EXPECT_EQ(WindowStates(tv).find("_NET_WM_STATE_ABOVE"), std::string::npos);
    ClickAt(tv, kAlwaysOnTopX, kAlwaysOnTopY);
    Pump(1500);
    EndBoth(panel);
    EXPECT_TRUE(StoredAlwaysOnTop()) << "the button's choice was not stored";
  }
  for (const std::string end : {"end in full screen", "end under the launcher's lock", "end in a window"}) {
    QProcess& panel = StartLive();
    QString tv;
    ASSERT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty() && Mapped(tv); }, kLiveMs)) << end;
    EXPECT_NE(WindowStates(tv).find("_NET_WM_STATE_ABOVE"), std::string::npos) << end << ": not applied at the start";
    if (end == "end in full screen") {
      ClickAt(tv, kFullScreenX, kFullScreenY);
      ASSERT_TRUE(WaitFor([&] { return PlaceOf(tv) == QRect(-4, -4, 1288, 1032); }, 10000));
    }
    if (end == "end under the launcher's lock") {
      QProcess& lock = Start("Deckhouse", {"--send", "10327", "1", "1"});
      EXPECT_EQ(Finish(lock), 0);
      Pump(1000);
    }
    EndBoth(panel);
    EXPECT_TRUE(StoredAlwaysOnTop()) << end;
  }
}

// In the centre modes the window hides at size 0 after its start; the panel places it in the
// middle of the screen and shows it.
TEST_F(TVWindowOnScreenTest, InACentreModeThePanelPlacesAndShowsTheWindow) {
  ASSERT_TRUE(platform::Registry::WriteInteger(platform::RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 3));
  dataFolder_ = GetDataFolder();
  ASSERT_TRUE(TPanelSetup::SeedInstallation());
  SeedSettings();
  QProcess& panel = StartLive();
  EXPECT_TRUE(WaitForTheCentredWindow()) << ShownPlaces().size() << " shown";
  // The panel hears the window's bounds from there on.
  const TPackedBounds placed = PackBounds(272, 320, 480, 640);
  EXPECT_TRUE(WaitFor([&] {
    return Count("10426 " + std::to_string(placed.WParam) + " " + std::to_string(placed.LParam)) > 0;
  }, 10000));
  EndBoth(panel);
}

// The user changes the application mode while the panel runs and starts Norvale again with
// the panel's button: the panel lays the new mode's data folder down first, so Norvale
// starts there, and in the centre mode the panel places its window. No mode leaves a file
// straight in the application-data folder.
TEST_F(TVWindowOnScreenTest, AModeChangedWhileThePanelRunsStartsFromThePanelsButton) {
  SeedSettings();
  QProcess& panel = StartLive();
  const int64_t closings = Count("10424 3001 0");
  QProcess& close = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(close), 0);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3001 0") > closings; }, kLiveMs));
  ASSERT_TRUE(WaitFor([] { return platform::FindWindow(kTVWindowClass) == 0; }, kLiveMs));
  QProcess& mode = Start("tavreg", {"write", "HKCU", "Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", "dword", "3"});
  ASSERT_EQ(Finish(mode), 0);

  // The panel's first button, "Start Norvale", in its upper left corner.
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = RunXdotool(display_, {"search", "--onlyvisible", "--name", "^Deckhouse$"});
    window = window.substr(0, window.find('\n'));
    return !window.empty();
  }, kLiveMs));
  ClickAt(QString::fromStdString(window), 30, 22);
  EXPECT_TRUE(WaitForTheCentredWindow()) << ShownPlaces().size() << " shown; " << testsupport::ReadFile(dialogLog_);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  for (const auto& entry : fs::directory_iterator(env_.DataHome()))
    EXPECT_TRUE(entry.is_directory()) << entry.path() << " lies in the application-data folder";
  EndBoth(panel);
}

// A channel list cut in half is not used but kept beside itself, and the warning dialog
// (1104, white on red) shows on the screen before the TV window; once it is acknowledged
// Norvale comes up, and the kept file stays as it was through the end.
TEST_F(TVWindowOnScreenTest, ACutChannelListIsKeptAsideAndAWarningShows) {
  SeedSettings();
  const std::string list = dataFolder_ + "(192)TDVBS.Chl";
  const std::string whole = testsupport::ReadFile(list);
  const std::string cut = whole.substr(0, whole.size() / 2);
  testsupport::WriteFile(list, cut);
  env_.Set("TAVELO_DIALOG_LOG", "");  // the real dialog

  QProcess& panel = Start("Deckhouse");
  std::string warning;
  ASSERT_TRUE(WaitFor([&] {
    warning = RunXdotool(display_, {"search", "--onlyvisible", "--name", "^Warning$"});
    return !warning.empty();
  }, kLiveMs)) << "no warning dialog on the screen";
  warning = warning.substr(0, warning.find('\n'));
  const QRect place = PlaceOf(QString::fromStdString(warning));
  // Mapped is not yet painted: a busy dialog draws its memo a moment later.
  EXPECT_TRUE(WaitFor([&] { return ShareIn(Screen(), place, QColor(255, 0, 0)) > 0.05; }, kLiveMs))
      << "the dialog's red memo is not on the screen";
  EXPECT_EQ(TVWindow().toStdString(), warning) << "the TV window shows before the warning is acknowledged";
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(testsupport::ReadFile(list + ".damaged"), cut);

  Xdo({"windowfocus", "--sync", QString::fromStdString(warning)});
  Xdo({"key", "Return"});
  QString tv;
  EXPECT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty() && tv.toStdString() != warning; }, kLiveMs))
      << "Norvale did not come up";
  EndBoth(panel);
  EXPECT_EQ(testsupport::ReadFile(list + ".damaged"), cut);
}

// Seeks of a live time shift 20 s into playback of the growing buffer, made while paused so
// that the picture each seek shows stands: To end, Backward, Forward and To start each land
// on the time asked anywhere in what is recorded (the position the player reports, held
// across its ticks) and show that time's picture: the test pictures' square stands where it
// is in the recording's picture of that time, read from the buffer with GStreamer's own
// demultiplexer and decoder. (The recording's pictures need not follow one steady rate from
// its start: a loaded machine can lose or shift a few at the start.) Play goes on from there.
TEST_F(TVWindowOnScreenTest, SeeksOfALiveTimeShiftLandWhereAskedAndShowThatTimesPicture) {
  constexpr int32_t kDelay = 3;  // seconds playback keeps behind the recording, by default
  constexpr int kPictureLeft = 11, kPictureRight = 11, kPictureTop = 67, kPictureBottom = 25;
  SeedSettings();
  QProcess& panel = StartLive();
  QString tv;
  QRect window;
  ASSERT_TRUE(WaitFor([&] { return !(tv = TVWindow()).isEmpty() && (window = PlaceOf(tv)).width() == 640; }, kLiveMs));
  const int width = window.width() - kPictureLeft - kPictureRight;
  const int height = window.height() - kPictureTop - kPictureBottom;
  picturesequence::TScreenPictureSequence screen(display_, window.x() + kPictureLeft,
                                                 window.y() + kPictureTop + picturesequence::SquareRow(height), width);
  // The square's place in the picture that stands on the screen (unchanged for 400 ms).
  const auto standingPlace = [&] {
    using TClock = std::chrono::steady_clock;
    int32_t place = -2;
    TClock::time_point since = TClock::now();
    WaitFor([&] {
      if (const int32_t now = screen.Place(); now != place) {
        place = now;
        since = TClock::now();
      }
      return place >= 0 && TClock::now() - since >= std::chrono::milliseconds(400);
    }, kLiveMs);
    return place;
  };

  Send(2000);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 4") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  ASSERT_TRUE(WaitFor([&] { return Count("4024 3000 0") > 0; }, kLiveMs)) << "playback never became possible";
  Send(3000);
  ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 5") > 0; }, kLiveMs)) << "Play did not start playback";
  ASSERT_TRUE(WaitFor([&] { return !PositionNotices().empty(); }, kLiveMs));
  // Forward and Backward move by the step the length at the first report gives.
  const int32_t step = TimeShiftStep(PositionNotices().front().Length, 100);
  ASSERT_TRUE(WaitFor([&] { return Positions().back() >= 20; }, 2 * kLiveMs)) << "playback did not reach 20 s";
  Send(1003);
  // Held: the notices go on every second with the same position.
  const auto held = [&](size_t after) {
    const auto p = Positions();
    return p.size() >= after + 3 && p[p.size() - 1] == p[p.size() - 2] && p[p.size() - 2] == p[p.size() - 3];
  };
  ASSERT_TRUE(WaitFor([&] { return held(0); }, kLiveMs)) << "Pause did not hold the position";

  struct TSeek {
    const char* Name;
    int Code;
  };
  // What each seek showed: the times it may have asked for (100-ns units) and the square's
  // place in the picture that stood on the screen after it.
  struct TShown {
    const char* Name;
    std::vector<int64_t> Asked;
    int32_t Place;
    std::string Notices;
  };
  std::vector<TShown> shown;
  for (const TSeek& seek : {TSeek{"To end", 1009}, TSeek{"Backward", 1005}, TSeek{"Forward", 1004},
                            TSeek{"To start", 1008}, TSeek{"To end again", 1009}}) {
    SCOPED_TRACE(seek.Name);
    const TPositionNotice before = PositionNotices().back();
    const size_t heard = PositionNotices().size();
    Send(seek.Code);
    // Each seek of this sequence leaves the paused position; a loaded machine may take the
    // command only after some ticks that hold the old one.
    ASSERT_TRUE(WaitFor([&] { return held(heard) && Positions().back() != before.Position; }, kLiveMs))
        << "no new position held after the seek";
    const int32_t at = Positions().back();
    // What the command asked for: from the held position and the length recorded when the
    // player took the command. That went on from the notice before it (by some seconds on a
    // loaded machine) up to the seek's own notice, the first at the new position.
    const std::vector<TPositionNotice> after = PositionNotices();
    const auto taken = std::find_if(after.begin() + static_cast<std::ptrdiff_t>(heard), after.end(),
                                    [&](const TPositionNotice& notice) { return notice.Position == at; });
    const int32_t lastLength = taken != after.end() ? taken->Length : after.back().Length;
    std::vector<int64_t> asked;
    for (int32_t length = before.Length; length <= lastLength; ++length) {
      const int32_t percent = 100 * before.Position / length;
      const int32_t wanted = seek.Code == 1004   ? std::min(percent + step, 100)
                             : seek.Code == 1005 ? std::max(percent - step, 0)
                             : seek.Code == 1008 ? 0
                                                 : 100;
      const int64_t target = TimeShiftSeekTarget(int64_t{length} * 10'000'000, wanted, 100, true, kDelay);
      if (target / 10'000'000 == at) asked.push_back(target);
    }
    std::string notices;
    for (size_t i = heard - 1; i < PositionNotices().size(); ++i)
      notices += " " + std::to_string(PositionNotices()[i].Position) + "/" + std::to_string(PositionNotices()[i].Length);
    std::string first;
    for (size_t i = 0; i < std::min<size_t>(3, PositionNotices().size()); ++i)
      first += " " + std::to_string(PositionNotices()[i].Position) + "/" + std::to_string(PositionNotices()[i].Length);
    ASSERT_FALSE(asked.empty()) << "the player stands at " << at << " s; notices:" << notices << "; step " << step
                                << " from the first notices:" << first;
    const int32_t place = standingPlace();
    ASSERT_GE(place, 0) << "no test picture stands on the screen";
    shown.push_back({seek.Name, asked, place, notices});
  }

  // The recording's pictures at the times asked, read from a copy of the buffer (which grows
  // meanwhile; the copy cuts its last picture off, long after the last time asked).
  const std::string copy = env_.Root() + "/seek-copy.ps";
  fs::copy_file(NewestRecording(), copy, fs::copy_options::overwrite_existing);
  const recordingtest::TRecordedMedia media = recordingtest::ReadRecording(copy);
  fs::remove(copy);
  constexpr int32_t kCycle = picturesequence::kCycle;
  for (const TShown& seek : shown) {
    SCOPED_TRACE(seek.Name);
    std::string recorded;
    const bool right = std::any_of(seek.Asked.begin(), seek.Asked.end(), [&](int64_t target) {
      const int32_t place = media.PlaceAt(target * 100);
      recorded += " " + std::to_string(place) + " at " + std::to_string(target / 10'000) + " ms";
      const int32_t off = (seek.Place - place + kCycle) % kCycle;
      return place >= 0 && (off <= 1 || off >= kCycle - 1);
    });
    EXPECT_TRUE(right) << "the picture at " << seek.Place << " of the cycle, the recording's:" << recorded
                       << "; notices:" << seek.Notices;
  }

  // Play goes on from the last seek.
  const int32_t last = Positions().back();
  Send(3000);
  EXPECT_TRUE(WaitFor([&] { return Positions().back() >= last + 3; }, kLiveMs)) << "Play did not go on from " << last;
  const auto positions = Positions();
  EXPECT_GE(*std::min_element(positions.end() - 3, positions.end()), last) << "playback went back";
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  EndBoth(panel);
}

// The X server ends (the user's session is over) while Norvale shows live view or records,
// its picture put on the screen from the video's own thread and X connection: the panel and
// Norvale end, and a recording so far is kept, readable to its end. A TV program left
// hanging would also hold its one-instance lock and refuse the next start.
class XServerEndTest : public TVWindowOnScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(XServerEndTest, TheProgramsEndWithTheirXServer) {
  const bool recording = GetParam();
  SeedSettings();
  QProcess& panel = StartLive();
  const QRect window = WaitForTheWindow();
  ASSERT_EQ(window.width(), 640);
  const uint32_t tv = platform::GetWindowProcessId(platform::FindWindow(kTVWindowClass));
  ASSERT_NE(tv, 0u);
  auto screen = WatchPictures(window);
  if (recording) {
    Command(1001);
    ASSERT_TRUE(WaitFor([&] { return Count("10424 3002 2") > 0; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
    ASSERT_TRUE(WaitFor([&] { return CountStarting("10425 3 ") > 0; }, kLiveMs)) << "no third second recorded";
  } else {
    // Pictures go on: the square moves on the screen.
    int32_t seen = -2;
    int changes = 0;
    ASSERT_TRUE(WaitFor([&] {
      if (const int32_t now = screen->Place(); now >= 0 && now != seen) seen = now, ++changes;
      return changes > 25;
    }, kLiveMs)) << "the live picture does not move";
  }
  const picturesequence::TScreenPictureSequence::TResult shown = screen->Stop();
  ASSERT_GT(shown.Pictures, 10) << PicturesText(shown);

  xvfb_.Stop();
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(tv); }, kLiveMs)) << "Norvale still runs without its X server";
  if (ProcessAlive(tv)) ::kill(static_cast<pid_t>(tv), SIGKILL);  // it holds the test's output open
  EXPECT_NE(Finish(panel), -1) << "the panel did not end";
  if (!recording) return;

  const std::string file = NewestRecording();
  ASSERT_FALSE(file.empty());
  const recordingtest::TRecordedMedia media = recordingtest::ReadRecording(file);
  EXPECT_TRUE(media.Ended) << file << ": " << media.Error;
  EXPECT_GT(media.VideoSeconds, 2.0) << file;
}

INSTANTIATE_TEST_SUITE_P(Views, XServerEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Recording" : "LiveView";
                         });

}  // namespace
