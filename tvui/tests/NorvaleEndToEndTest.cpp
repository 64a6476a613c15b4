// End-to-end: the launcher panel starts the real Norvale on the virtual tuner with seeded
// settings and a channel list; Norvale starts, enters live view, announces the stored
// channel and, on the panel's command 1, shuts down and writes its settings.
#include "AppControl.h"
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "DVBSInfo.h"
#include "FormMainWindow.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "LocalTime.h"
#include "MainInfo.h"
#include "CaptureInfo.h"
#include "Messaging.h"
#include "media/bda/TuningSpaces.h"
#include "PanelSetup.h"
#include "NorvaleTestSupport.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "RecordedFileReader.h"
#include "ScheduleRecord.h"
#include "SettingsFiles.h"
#include "VirtualSkyPreset.h"
#include "WindowGeometry.h"
#include "WindowGrab.h"
#include "WaitScale.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sstream>
#include <gtest/gtest.h>

using namespace platform;
using namespace tvuitest;
using namespace norvaletest;
namespace fs = std::filesystem;

namespace {

TEST_F(NorvaleEndToEndTest, NorvaleStartsInLiveAnnouncesTheStoredChannelAndShutsDownOnThePanelsCommand) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const auto started = fs::file_time_type::clock::now();
  QProcess& panel = Start("Deckhouse");

  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return (Contains(n, "10424 3000 0") && Contains(n, "10424 3003 1")) || Contains(n, "10424 3001 0");
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  const auto notices = Notices(noticeLog);
  EXPECT_TRUE(Contains(notices, "10424 3002 0"));
  EXPECT_TRUE(Contains(notices, "10424 3000 0"));
  EXPECT_TRUE(Contains(notices, "10424 3003 1"));
  EXPECT_FALSE(Contains(notices, "10424 3001 0"));
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  const HWND tv = FindWindow(kTVWindowClass);
  ASSERT_NE(tv, 0u);
  const uint32_t pid = GetWindowProcessId(tv);

  // The main window shows the service's picture: the colour of its sample area.
  const QColor expected = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(expected.isValid());
  QColor seen;
  EXPECT_TRUE(ShowsColour(tv, expected, seen)) << seen.name().toStdString();

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(
      WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0 || !FindWindow(kTVWindowClass); }, kLiveMs));
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));

  for (const char* name : {kMainConfigName, kChannelConfigName, "TDVBSF.Chl"}) {
    const std::string path = dataFolder_ + name;
    ASSERT_TRUE(fs::exists(path)) << name;
    EXPECT_GE(fs::last_write_time(path), started) << name;
  }
  EXPECT_EQ(fs::file_size(dataFolder_ + kChannelConfigName), 152u);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// An empty machine registry file (cut to nothing by a crash), or a folder in its place, no
// longer stops every start of Norvale: the panel, which reads it first, keeps it aside and
// lays the platform's values down again with its own, tells the user once (1103), and
// Norvale comes up live.
TEST_F(NorvaleEndToEndTest, AnEmptyOrUnreadableMachineRegistryFileIsLaidDownAgain) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const std::string hive = Registry::HiveFile(RootKey::LocalMachine);
  for (const bool folder : {false, true}) {
    const std::string what = folder ? "a folder" : "an empty file";
    fs::remove_all(hive);
    fs::remove_all(hive + ".damaged");
    fs::remove(dialogLog_);
    fs::remove(noticeLog);
    if (folder) fs::create_directories(hive);
    else testsupport::WriteFile(hive, "");

    QProcess& panel = Start("Deckhouse");
    ASSERT_TRUE(WaitFor([&] {
      const auto n = Notices(noticeLog);
      return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
    }, kLiveMs)) << what << ": " << testsupport::ReadFile(dialogLog_);
    EXPECT_FALSE(Contains(Notices(noticeLog), "10424 3001 0")) << what << ": " << testsupport::ReadFile(dialogLog_);
    EXPECT_EQ(Lines(dialogLog_),
              std::vector<std::string>{"Warning|Main setting is corrupted, load default setting... (1103)"})
        << what;
    EXPECT_EQ(fs::is_directory(hive + ".damaged"), folder) << what;
    EXPECT_EQ(Registry::ReadString(RootKey::LocalMachine, "\\Software\\Microsoft\\DirectX", "Version"), "4.09.00.0904")
        << what;

    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs)) << what;
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0) << what;
  }
}

// A first start ended while it stored the tuning space (killed, or the power gone) leaves the
// space's key with only its first values. The next start stores the space again and goes
// live; before, it found the cut space with no network type and told 1001 at every start.
TEST_F(NorvaleEndToEndTest, ATuningSpaceCutOffWhileStoredIsStoredAgainAndLiveStarts) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const std::string space = std::string(media::kTuningSpacesKey) + "\\" + kTuningSpaceName;
  ASSERT_TRUE(Registry::WriteInteger(RootKey::LocalMachine, space, "Index", 0));
  ASSERT_TRUE(Registry::WriteString(RootKey::LocalMachine, space, "UniqueName", kTuningSpaceName));

  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0") || fs::exists(dialogLog_);
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(Contains(Notices(noticeLog), "10424 3003 1")) << testsupport::ReadFile(dialogLog_);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(Registry::ValueExists(RootKey::LocalMachine, space, "NetworkType"));

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// The user's registry file overwritten with noise after the first start on the virtual
// satellites: it is kept aside with 1103, and the channel panel's ports that the panel's
// first start laid down go with it. Whichever program reads it first, the panel or the
// agent, the panel lays the ports down again before it starts Norvale: the next start is
// live on the preset's channel with every channel in the panel's list, and so is the one
// after, without another message.
TEST_F(NorvaleEndToEndTest, ARandomUserRegistryFileKeepsTheVirtualSatellitesChannels) {
  const TVirtualSkyPreset preset = TVirtualSkyPreset::FromProgramFolder();
  const TChannelRecord& current = preset.Channels()[static_cast<size_t>(preset.CurrentChannel() - 1)];
  const QColor colour = ServiceColour(runner_.Folder(), current.ServiceId);
  ASSERT_TRUE(colour.isValid());
  const std::string announced = "10424 3003 " + std::to_string(preset.CurrentChannel());
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const std::string names = dataFolder_ + "channel.lst";
  const std::string hive = Registry::HiveFile(RootKey::CurrentUser);

  // A start through the panel, live on the preset's channel with all channels listed, then
  // Norvale and the panel closed again.
  const auto startLive = [&](const std::string& what) {
    SCOPED_TRACE(what);
    fs::remove(noticeLog);
    fs::remove(names);
    QProcess& panel = Start("Deckhouse");
    ASSERT_TRUE(WaitFor([&] {
      const auto n = Notices(noticeLog);
      return Contains(n, announced) || Contains(n, "10424 3001 0");
    }, kLiveMs)) << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dialogLog_);
    const HWND tv = FindWindow(kTVWindowClass);
    ASSERT_NE(tv, 0u);
    QColor seen;
    EXPECT_TRUE(ShowsColour(tv, colour, seen)) << seen.name().toStdString() << " instead of " << colour.name().toStdString();
    std::vector<std::string> listed;
    for (const std::string& line : Lines(names)) listed.push_back(line.substr(0, line.find('#')));
    std::vector<std::string> expected;
    for (const TChannelRecord& channel : preset.Channels()) expected.push_back(channel.Name);
    EXPECT_EQ(listed, expected);

    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0);
  };

  startLive("the first start, which lays the preset down");
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
  uint32_t seed = 0;
  for (const std::string first : {"Deckhouse", "Scheduled"}) {
    SCOPED_TRACE(first + " reads the registry first");
    fs::remove(dialogLog_);
    testsupport::WriteFile(hive, testsupport::RandomBytes(4096, ++seed));
    if (first == "Scheduled") {
      QProcess& agent = Start("Scheduled");
      ASSERT_TRUE(WaitFor([] { return FindWindow(kAgentWindowClass) != 0; }, kLiveMs));
      ASSERT_TRUE(WaitFor([&] { return !Lines(dialogLog_).empty(); }, kLiveMs));
      constexpr UINT kAgentExit = 6025;
      ASSERT_TRUE(PostMessage(FindWindow(kAgentWindowClass), kAgentExit, 0, 0));
      EXPECT_EQ(Finish(agent), 0);
    }
    startLive("the next start");
    startLive("the start after");
    EXPECT_EQ(Lines(dialogLog_),
              std::vector<std::string>{"Warning|Main setting is corrupted, load default setting... (1103)"});
  }
}

// The setup wizard's settings for a real dish (one LNB at 28.2E and its scanned list), then
// the user's registry file lost and the panel started with the real tuner unplugged: the
// panel lays no virtual satellites' ports beside the real dish, neither at its own start nor
// before it starts Norvale, and Norvale keeps the wizard's dish.
TEST_F(NorvaleEndToEndTest, ARealDishGetsNoVirtualPortsAfterTheUserRegistryIsLost) {
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  {
    // As the wizard leaves them: the dish and the list in the data folder, the ports in the
    // user's registry.
    TheDishInfo = std::make_unique<TDishInfo>();
    TheDishInfo->SetDiseqcMode(0);
    TheDishInfo->SetLNB(1, {282, 0, true, 9750, 10600, 11700, true});
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TChannelRecord real = AlphaOne();
    real.Name = "Real One";
    real.SatelliteId = 282;
    TheChannelInfo->AddChannel(real, false, false);
    ASSERT_TRUE(SaveChannelList(dataFolder_ + "(282)TDVBS.Chl", "", false));
    ASSERT_TRUE(SaveChannelConfig());
    TheChannelInfo.reset();
    TheDishInfo.reset();
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 1));
    ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite01", "(0282E)Real 28.2E"));
  }
  fs::remove(Registry::HiveFile(RootKey::CurrentUser));
  const auto portsStored = [] {
    return Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Port") ||
           Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Satellite01") ||
           Registry::ValueExists(RootKey::CurrentUser, kSatellitePortKey, "Satellite02");
  };

  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3000 0"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  EXPECT_FALSE(portsStored()) << ReadSatelliteName(1) << " " << ReadSatelliteName(2);
  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(WaitFor([] { return FindWindow(kTVWindowClass) == 0; }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);

  EXPECT_FALSE(portsStored()) << ReadSatelliteName(1) << " " << ReadSatelliteName(2);
  EXPECT_FALSE(fs::exists(dataFolder_ + "TDVBS.Chl"));
  TheDishInfo = std::make_unique<TDishInfo>();
  EXPECT_TRUE(LoadChannelConfig());
  EXPECT_EQ(TheDishInfo->PortCount(), 1);
  EXPECT_EQ(TheDishInfo->GetLNB(1).SatelliteId, 282);
  TheDishInfo.reset();
}

// A home without a pictures folder: in the centre modes the snapshot command writes the
// live picture into the snapshot folder, which it makes as a recording makes the recording
// folder, instead of refusing with warning 1008.
TEST_F(NorvaleEndToEndTest, ACentreModeSnapshotMakesTheMissingPicturesFolder) {
  const fs::path pictures = fs::path(env_.Home()) / "Pictures";
  const QColor colour = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(colour.isValid());
  // Mode 5 tunes the dish the launcher's own settings describe, which these tests do not lay.
  for (const int32_t mode : {3, 4}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode));
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    dataFolder_ = GetDataFolder();
    SeedSettings();
    fs::remove_all(pictures);
    fs::remove(dialogLog_);
    const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
    fs::remove(noticeLog);
    QProcess& panel = Start("Deckhouse");
    ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3003 1"); }, kLiveMs))
        << testsupport::ReadFile(noticeLog) << testsupport::ReadFile(dialogLog_);
    const HWND tv = FindWindow(kTVWindowClass);
    QColor seen;
    ASSERT_TRUE(ShowsColour(tv, colour, seen)) << seen.name().toStdString();

    QProcess& snapshot = Start("Deckhouse", {"--send", "4024", "1000", "0"});
    EXPECT_EQ(Finish(snapshot), 0);
    std::vector<fs::path> files;
    EXPECT_TRUE(WaitFor([&] {
      files.clear();
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(pictures, error)) files.push_back(entry.path());
      return !files.empty();
    }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
    EXPECT_TRUE(Lines(dialogLog_).empty()) << testsupport::ReadFile(dialogLog_);
    for (const fs::path& file : files) {
      EXPECT_EQ(file.filename().string().rfind("Snapshot_", 0), 0u) << file;
      // Read whole: a bitmap still being written loads with its top rows (written last)
      // black, so it is read once it holds the size its header gives.
      QImage picture;
      EXPECT_TRUE(WaitFor([&] {
        const std::string bytes = testsupport::ReadFile(file.string());
        if (bytes.size() < 6) return false;
        uint32_t declared = 0;
        for (int i = 5; i >= 2; --i) declared = declared << 8 | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
        return bytes.size() >= declared && picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                                static_cast<int>(bytes.size()), "BMP");
      }, 5000)) << file;
      EXPECT_EQ(picture.size(), QSize(720, 576)) << file;
      const QColor sample = picture.pixelColor(72, 72);
      EXPECT_LT(std::abs(sample.red() - colour.red()) + std::abs(sample.green() - colour.green()) +
                    std::abs(sample.blue() - colour.blue()),
                60)
          << file << " " << sample.name().toStdString() << " instead of " << colour.name().toStdString();
    }

    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0);
  }
}

// The panel's window messages reach the window: the aspect message sets 4:3 (the window
// reports its new height), the colour message sets a value and answers with its
// percentages, a percentage beyond 100 is ignored, and the lock makes a relayout request
// (which acts as two double clicks) change nothing.
TEST_F(NorvaleEndToEndTest, ThePanelsWindowMessagesReachTheWindow) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  const auto has = [&](const std::string& prefix) {
    const auto n = Notices(noticeLog);
    return std::any_of(n.begin(), n.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  ASSERT_TRUE(WaitFor([&] { return has("10424 3003 1") || has("10424 3001 0"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  const HWND tv = FindWindow(kTVWindowClass);
  ASSERT_NE(tv, 0u);

  // 4:3 at width 640: (640 - 22) x 3 div 4 + 92 = 555.
  ASSERT_TRUE(PostMessage(tv, 10347, 1, 0));
  EXPECT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return std::any_of(n.begin(), n.end(), [](const std::string& l) {
      int64_t w = 0, lp = 0;
      return std::sscanf(l.c_str(), "10426 %ld %ld", &w, &lp) == 2 && (lp & 0xFFFF) == 555 && (lp >> 16) == 640;
    });
  }, kLiveMs));

  // Brightness to 100 %: the answer carries 100 in its high half.
  ASSERT_TRUE(PostMessage(tv, 10338, 0, 101));
  ASSERT_TRUE(PostMessage(tv, 10338, 0, 100));
  const auto replies = [&] {
    std::vector<int64_t> found;
    for (const std::string& l : Notices(noticeLog)) {
      int64_t w = 0, lp = 0;
      if (std::sscanf(l.c_str(), "10338 %ld %ld", &w, &lp) == 2) found.push_back(lp);
    }
    return found;
  };
  EXPECT_TRUE(WaitFor([&] { return !replies().empty(); }, kLiveMs));
  Pump(500);
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0] >> 16, 100);

  // Locked, the relayout request's double clicks do not enter full screen.
  ASSERT_TRUE(PostMessage(tv, 10327, 1, 1));
  ASSERT_TRUE(PostMessage(tv, 7026, 0, 0));
  ASSERT_TRUE(PostMessage(tv, 10327, 0, 0));
  ASSERT_TRUE(PostMessage(tv, 7026, 0, 0));
  // Unlocked, two double clicks enter and leave full screen: one 10427 notice.
  EXPECT_TRUE(WaitFor([&] { return has("10427 "); }, kLiveMs));
  Pump(500);
  const auto n = Notices(noticeLog);
  EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& l) { return l.rfind("10427 ", 0) == 0; }), 1);

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return has("10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// Time shift from the panel: live TV pauses into the buffer (2000), plays back from its
// start (3000), and the panel's seek to 50 % (10333) moves the player to the middle of the
// grown buffer; the player's position notices reach the panel all along.
TEST_F(NorvaleEndToEndTest, ThePanelsSeekMovesTheTimeShiftPlayerAndItsPositionsReachThePanel) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  const auto has = [&](const std::string& prefix) {
    const auto n = Notices(noticeLog);
    return std::any_of(n.begin(), n.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // (position, length) of every position notice so far.
  const auto positions = [&] {
    std::vector<std::pair<int64_t, int64_t>> found;
    for (const std::string& l : Notices(noticeLog)) {
      int64_t position = 0, length = 0;
      if (std::sscanf(l.c_str(), "10429 %ld %ld", &position, &length) == 2) found.emplace_back(position, length);
    }
    return found;
  };
  ASSERT_TRUE(WaitFor([&] { return has("10424 3003 1") || has("10424 3001 0"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  ASSERT_FALSE(has("10424 3001 0")) << "no live picture";
  const HWND tv = FindWindow(kTVWindowClass);
  ASSERT_NE(tv, 0u);

  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 2000, 0));
  ASSERT_TRUE(WaitFor([&] { return has("10325 "); }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Pump(16000);
  ASSERT_TRUE(PostMessage(tv, MsgRemoteCommand, 3000, 0));
  ASSERT_TRUE(WaitFor([&] { return positions().size() >= 2; }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  const auto beforeSeek = positions().back();
  EXPECT_LT(beforeSeek.first, beforeSeek.second / 3) << "playback starts at the buffer's start";

  const size_t reported = positions().size();
  ASSERT_TRUE(PostMessage(tv, MsgTimeShiftSeek, 50, 0));
  ASSERT_TRUE(WaitFor([&] { return positions().size() > reported; }, kLiveMs));
  const auto atSeek = positions()[reported];
  EXPECT_NEAR(atSeek.first, atSeek.second / 2, 1) << atSeek.first << " of " << atSeek.second;
  // Playback goes on from there while the buffer grows.
  ASSERT_TRUE(WaitFor([&] { return positions().size() > reported + 3; }, kLiveMs));
  const auto later = positions().back();
  EXPECT_GT(later.first, atSeek.first);
  EXPECT_GT(later.second, atSeek.second);
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel, 30000), 0);
}

TEST_F(NorvaleOnScreenTest, PanelAndTVWindowWithTheLivePictureAppear) {
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  ASSERT_FALSE(Contains(Notices(noticeLog), "10424 3001 0")) << testsupport::ReadFile(dialogLog_);

  // Both windows are mapped on the screen.
  EXPECT_TRUE(WaitFor([&] {
    const std::string tree = Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-root", "-tree"});
    return tree.find("\"DVBS OBR\": (") != std::string::npos && tree.find("\"Deckhouse\": (") != std::string::npos;
  }, kLiveMs));

  // The screen shows the stored channel's picture over a good part of it.
  const QColor expected = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(expected.isValid());
  const std::string shot = env_.Root() + "/screen.png";
  double share = 0;
  EXPECT_TRUE(WaitFor([&] {
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(shot)});
    const QImage screen(QString::fromStdString(shot));
    share = screen.isNull() ? 0 : ShareOf(screen, expected);
    return share > 0.01;
  }, kLiveMs)) << "share of the service's colour on the screen: " << share;

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// What a user does with the mouse and the keyboard, on a real X server: the window shows
// its frame and buttons, the next-channel button, the keys and digits change the channel,
// the right button opens the popup menu, the full-screen button fills the screen and Escape
// restores it, dragging moves the window with its bounds reaching the panel, and pulling an
// edge under 4:3 keeps the height in proportion.
TEST_F(NorvaleOnScreenTest, TheUserOperatesTheWindowWithMouseAndKeys) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  SeedSettings({AlphaTwo()});
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  const auto count = [&](const std::string& notice) {
    const auto n = Notices(noticeLog);
    return std::count(n.begin(), n.end(), notice);
  };
  ASSERT_TRUE(WaitFor([&] { return count("10424 3003 1") > 0 || count("10424 3001 0") > 0; }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  ASSERT_EQ(count("10424 3001 0"), 0) << testsupport::ReadFile(dialogLog_);

  // The TV window's X id and its place on the screen.
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = WindowId("(\"Norvale\" \"Norvale\")")).empty(); }, kLiveMs));
  const auto place = [&] { return Place(id); };
  const QString window = QString::number(std::stoul(id, nullptr, 16));
  const auto xdo = [&](const QStringList& args) { Xdo(args); };
  const auto clickAt = [&](int x, int y, const QString& button = "1") {
    xdo({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)});
    xdo({"click", button});
  };
  const auto key = [&](const QString& name) {
    xdo({"windowfocus", "--sync", window});
    xdo({"key", name});
  };
  const auto screen = [&] { return Screen(); };
  const auto share = [&](const QImage& image, const QRect& region, const QColor& colour) {
    return ShareIn(image, region, colour);
  };

  QRect bounds;
  ASSERT_TRUE(WaitFor([&] { return (bounds = place()).width() == 640; }, kLiveMs));
  const QColor one = ServiceColour(runner_.Folder(), 101);
  const QColor two = ServiceColour(runner_.Folder(), 102);
  const QRect video = bounds.adjusted(11, 67, -11, -25);
  ASSERT_TRUE(WaitFor([&] { return share(screen(), video, one) > 0.3; }, kLiveMs));

  // The frame: the top border is the frame's dark steel, the logo strip carries text, the
  // next-channel button stands out from the border it sits on.
  {
    const QImage s = screen();
    const QColor border = s.pixelColor(bounds.left() + 400, bounds.top() + 40);
    EXPECT_LT(border.lightness(), 110);
    EXPECT_GT(border.blue(), border.red());
    const QRect upButton(bounds.left() + 42, bounds.top() + 7, 30, 30);
    EXPECT_LT(share(s, upButton, border), 0.6);
    const QRect logo(bounds.right() - 120, bounds.bottom() - 20, 110, 16);
    EXPECT_LT(share(s, logo, s.pixelColor(logo.topLeft())), 0.95);
  }

  // The next-channel button: the second service's picture and its channel notice.
  clickAt(57, 22);
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 2") == 1; }, kLiveMs));
  EXPECT_TRUE(WaitFor([&] { return share(screen(), video, two) > 0.3; }, kLiveMs));

  // Keys: Up steps on (round to the first channel), digits and Enter pick a channel.
  key("Up");
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 1") == 2; }, kLiveMs));
  key("2");
  key("Return");
  EXPECT_TRUE(WaitFor([&] { return count("10424 3003 2") == 2; }, kLiveMs));

  // The right button opens the popup menu at the pointer.
  clickAt(200, 150, "3");
  EXPECT_TRUE(WaitFor([&] {
    const QImage s = screen();
    const QColor menu = s.pixelColor(bounds.left() + 206, bounds.top() + 182);
    return menu.lightness() > 200 && share(s, QRect(bounds.left() + 204, bounds.top() + 156, 160, 240), menu) > 0.5;
  }, 10000));
  key("Escape");

  // The full-screen button covers the screen, four pixels beyond each edge; Escape restores.
  clickAt(640 - 79 + 28 + 12, 14);
  EXPECT_TRUE(WaitFor([&] { return place() == QRect(-4, -4, 1288, 1032); }, 10000)) << place().x();
  const TPackedBounds before = PackBounds(bounds.top(), bounds.left(), bounds.height(), bounds.width());
  // The panel hears the bounds the window had before it, once (its log may come a moment later).
  const std::string boundsNotice = "10427 " + std::to_string(before.WParam) + " " + std::to_string(before.LParam);
  EXPECT_TRUE(WaitFor([&] { return count(boundsNotice) >= 1; }, kLiveMs)) << "no notice " << boundsNotice << " in: " << testsupport::ReadFile(noticeLog);
  EXPECT_EQ(count(boundsNotice), 1);
  key("Escape");
  EXPECT_TRUE(WaitFor([&] { return place() == bounds; }, 10000));

  // Dragging the top border moves the window; the panel hears the new bounds.
  xdo({"mousemove", "--sync", "--window", window, "400", "30"});
  xdo({"mousedown", "1"});
  xdo({"mousemove_relative", "--sync", "40", "30"});
  xdo({"mousemove_relative", "--sync", "40", "30"});
  xdo({"mouseup", "1"});
  const QRect moved = bounds.translated(80, 60);
  EXPECT_TRUE(WaitFor([&] { return place() == moved; }, 10000)) << place().x() << "," << place().y();
  const TPackedBounds after = PackBounds(moved.top(), moved.left(), moved.height(), moved.width());
  EXPECT_TRUE(WaitFor([&] {
    return count("10426 " + std::to_string(after.WParam) + " " + std::to_string(after.LParam)) > 0;
  }, 10000));

  // The display-ratio button sets 4:3; pulling the right edge keeps the height in proportion:
  // (740 - 22) x 3 div 4 + 92 = 630.
  clickAt(640 - 79 + 3 + 12, 38);
  EXPECT_TRUE(WaitFor([&] { return place() == QRect(moved.topLeft(), QSize(640, 555)); }, 10000)) << place().height();
  xdo({"mousemove", "--sync", "--window", window, "638", "300"});
  xdo({"mousedown", "1"});
  xdo({"mousemove_relative", "--sync", "100", "0"});
  xdo({"mouseup", "1"});
  EXPECT_TRUE(WaitFor([&] { return place() == QRect(moved.topLeft(), QSize(740, 630)); }, 10000))
      << place().width() << "x" << place().height();

  QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
  EXPECT_EQ(Finish(send), 0);
  ASSERT_TRUE(WaitFor([&] { return count("10424 3001 0") > 0; }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}


// A job handed over in "Relay.rec": Norvale started as the launcher starts it for the
// scheduler records the job's channel for the job's length into the job's path, reports the
// start and the end to the scheduler's window and tags the play item "Scheduled".
class ScheduledRecordingEndToEndTest : public NorvaleEndToEndTest {
 protected:
  void SetUp() override {
    NorvaleEndToEndTest::SetUp();
    SeedSettings();
    agent_ = std::make_unique<TWindowHandle>(kAgentWindowClass, [this](UINT message, WPARAM w, LPARAM) {
      if (message == MsgAgentStatus) statuses_.push_back(static_cast<int32_t>(w));
      return LRESULT{0};
    });
    fs::create_directories(recordings_);
  }
  void TearDown() override {
    NorvaleEndToEndTest::TearDown();
    agent_.reset();
  }
  // A job as the agent hands it over, starting now.
  void WriteJob(const std::string& path, int32_t channel = 1, int32_t naming = 1, int32_t duration = 15) {
    TScheduleRecord job;
    job.StartTime = InstantToLocalDateTime(std::chrono::system_clock::now());
    job.EndTime = job.StartTime + duration / 86400.0;
    job.Duration = duration;
    job.CaptureSource = 8;
    job.Channel = channel;
    job.Naming = naming;
    job.SetPath(path);
    ASSERT_TRUE(WriteScheduleRecord(dataFolder_ + "Relay.rec", job));
  }
  // The panel alone, then Norvale with the scheduler's argument.
  void StartForTheScheduler() {
    Start("Deckhouse", {"--no-start"});
    ASSERT_TRUE(WaitFor([] { return FindLauncherWindow() != 0; }, kLiveMs));
    Start("Norvale", {"srec_tv"});
  }

  std::unique_ptr<TWindowHandle> agent_;
  std::vector<int32_t> statuses_;
  std::string recordings_ = env_.Root() + "/recordings/";
};

TEST_F(ScheduledRecordingEndToEndTest, JobRecordsFifteenSecondsAndReportsToTheScheduler) {
  WriteJob(recordings_ + "Job");
  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(statuses_, std::vector<int32_t>{99});
  ASSERT_TRUE(WaitFor([&] { return statuses_.size() >= 2; }, 40000));
  EXPECT_EQ(statuses_, (std::vector<int32_t>{99, 100}));

  const std::string file = recordings_ + "Alpha One_Job.mpg";
  ASSERT_TRUE(fs::exists(file)) << testsupport::ReadFile(dialogLog_);
  const auto items = testsupport::ReadFile(dataFolder_ + "PLAYITEM1.LST");
  EXPECT_NE(items.find(file), std::string::npos);
  EXPECT_NE(items.find("Scheduled"), std::string::npos);
  const auto media = recordingtest::ReadRecording(file);
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_TRUE(media.HasStream("video/mpeg")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
  EXPECT_FALSE(fs::exists(dialogLog_)) << "no dialog waits during a scheduled recording: "
                                       << testsupport::ReadFile(dialogLog_);
}

// The user watches when a job is due: the agent's request to the panel (10044) reaches the
// running TV program, which records the job as one started for it would.
TEST_F(ScheduledRecordingEndToEndTest, JobDueWhileTheUserWatchesIsRecordedByTheRunningProgram) {
  SeedSettings({AlphaTwo()});
  WriteJob(recordings_ + "Job", 2, 0);
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3000 0"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  Pump(2000);
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), MsgLaunchApplication, 6, 0));
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(statuses_, std::vector<int32_t>{99});
  ASSERT_TRUE(WaitFor([&] { return statuses_.size() >= 2; }, 40000)) << testsupport::ReadFile(noticeLog);
  EXPECT_EQ(statuses_, (std::vector<int32_t>{99, 100}));
  const auto media = recordingtest::ReadRecording(recordings_ + "Alpha Two_Job.mpg");
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_NEAR(media.VideoSeconds, 15.0, 1.0);
}

// A job of no length would record for ever: it is refused like any other bad job.
TEST_F(ScheduledRecordingEndToEndTest, JobOfNoLengthFailsWithStatus3AndNoFile) {
  WriteJob(recordings_ + "Job", 1, 1, 0);
  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  Pump(3000);
  EXPECT_EQ(statuses_, std::vector<int32_t>{3});
  EXPECT_TRUE(fs::is_empty(recordings_));
  EXPECT_FALSE(fs::exists(dataFolder_ + "PLAYITEM1.LST"));
}

TEST_F(ScheduledRecordingEndToEndTest, JobWithARelativePathFailsWithStatus3AndNoFile) {
  WriteJob("recordings/Job");
  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return !statuses_.empty(); }, kLiveMs));
  EXPECT_EQ(statuses_, std::vector<int32_t>{3});
  EXPECT_TRUE(fs::is_empty(recordings_));
  EXPECT_FALSE(fs::exists(dataFolder_ + "PLAYITEM1.LST"));
}


// The programs under the user's umask: a scheduled recording by Norvale, its settings
// written as it ends, the agent's list written as the agent ends. Every file they make gets
// the umask's mode, so under 077 no other user reads the registry, the settings, the
// channel list, the agent's list or the recording; every folder they make is the user's
// alone under 077.
class FileModesEndToEndTest : public ScheduledRecordingEndToEndTest, public ::testing::WithParamInterface<mode_t> {
 protected:
  // What the test seeded gets a mode that neither umask gives, which tells it apart from
  // what the programs write; the folders that were there are noted by name.
  void MarkSeeds() {
    for (const auto& entry : fs::recursive_directory_iterator(env_.Root())) {
      if (entry.is_symlink()) continue;
      if (entry.is_directory()) seededFolders_.insert(entry.path());
      else if (entry.is_regular_file()) fs::permissions(entry.path(), kSeedMode);
    }
  }
  static mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  static constexpr fs::perms kSeedMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::group_write;  // 0660
  std::set<fs::path> seededFolders_;
};

TEST_P(FileModesEndToEndTest, TheProgramsFilesGetTheModeOfTheUmask) {
  constexpr UINT kAgentExit = 6025;  // the agent's message that saves its files and ends it
  const mode_t mask = GetParam();
  WriteJob(recordings_ + "Job", 1, 1, 4);
  MarkSeeds();
  const testsupport::TUmask umask(mask);

  StartForTheScheduler();
  ASSERT_TRUE(WaitFor([&] { return statuses_.size() >= 2; }, 40000)) << testsupport::ReadFile(dialogLog_);
  EXPECT_EQ(statuses_, (std::vector<int32_t>{99, 100}));
  // Norvale ends as the panel tells it and writes its settings and channel list.
  if (FindWindow(kTVWindowClass) != 0) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return FindWindow(kTVWindowClass) == 0; }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return FindLauncherWindow() == 0; }, kLiveMs));
  // The agent, once the test no longer stands in for its window.
  agent_.reset();
  QProcess& agent = Start("Scheduled");
  ASSERT_TRUE(WaitFor([] { return FindWindow(kAgentWindowClass) != 0; }, kLiveMs));
  ASSERT_TRUE(PostMessage(FindWindow(kAgentWindowClass), kAgentExit, 0, 0));
  EXPECT_EQ(Finish(agent), 0);

  const mode_t fileMode = 0666 & ~mask;
  const struct {
    const char* kind;
    std::string path;
  } files[] = {
      {"current user's registry", Registry::HiveFile(RootKey::CurrentUser)},
      {"machine's registry", Registry::HiveFile(RootKey::LocalMachine)},
      {"main settings", dataFolder_ + kMainConfigName},
      {"channel settings", dataFolder_ + kChannelConfigName},
      {"channel list", dataFolder_ + "TDVBSF.Chl"},
      {"play list", dataFolder_ + "PLAYITEM1.LST"},
      {"agent's list", dataFolder_ + "TAgent.cfg"},
      {"recording", recordings_ + "Alpha One_Job.mpg"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.kind);
    ASSERT_TRUE(fs::exists(f.path)) << f.path;
    EXPECT_EQ(ModeOf(f.path), fileMode) << std::oct << ModeOf(f.path) << " " << f.path;
  }
  // Nothing else they made gives more either: logs and lock files may give less.
  for (const auto& entry : fs::recursive_directory_iterator(env_.Root())) {
    if (entry.is_symlink()) continue;
    const mode_t mode = ModeOf(entry.path());
    if (entry.is_directory() ? seededFolders_.count(entry.path()) > 0 : fs::status(entry).permissions() == kSeedMode)
      continue;
    const mode_t allowed = entry.is_directory() ? 0777 & ~mask : fileMode;
    EXPECT_EQ(mode & ~allowed, 0u) << std::oct << mode << " " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Umask, FileModesEndToEndTest, ::testing::Values(mode_t{077}, mode_t{022}),
                         [](const auto& info) { return std::string(info.param == 077 ? "Umask077" : "Umask022"); });

// The TV and radio services of the streams' description that the scan can find (streams
// with a programme association; nameless services named "CH" frequency "-" n), as
// "name video audio" lines.
std::vector<std::string> DescribedServices(const std::string& programDir) {
  QFile file(QString::fromStdString(programDir + "/streams/TestStreams.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<std::string> lines;
  for (const auto streamValue : QJsonDocument::fromJson(file.readAll()).object()["streams"].toArray()) {
    const QJsonObject stream = streamValue.toObject();
    if (!stream["pat"].toBool()) continue;
    const std::string frequency = stream["file"].toString().section('/', -1).mid(3, 5).toStdString();
    int nameless = 0;
    for (const auto serviceValue : stream["services"].toArray()) {
      const QJsonObject service = serviceValue.toObject();
      const int video = service["video"].toObject()["pid"].toInt();
      int audio = 0;
      bool anyAudio = false;
      for (const auto track : service["audio"].toArray()) {
        anyAudio = true;
        if (track.toObject()["codec"].toString() != "ac3" && audio == 0) audio = track.toObject()["pid"].toInt();
      }
      if (video == 0 && !anyAudio) continue;
      std::string name = service["name"].toString().toStdString();
      if (name.empty()) name = "CH" + frequency + "-" + std::to_string(++nameless);
      lines.push_back(name + " " + std::to_string(video) + " " + std::to_string(audio));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A fresh installation without the virtual satellites' preset: Norvale starts with the
// setup wizard, which a user sets up with the keyboard (two ports, a Universal LNB for
// each virtual satellite) and scans; the channel list then holds every service of the
// streams' description, live TV shows the first channel, and the next start goes straight
// to live TV.
TEST_F(NorvaleOnScreenTest, AFreshInstallationIsSetUpThroughTheWizard) {
  const std::string display = display_;
  const auto xdotool = [&](const QStringList& args) { return Run("/usr/bin/xdotool", args); };
  const auto windowOf = [&](const char* title) {
    const std::string out = xdotool({"search", "--name", title});
    return QString::fromStdString(out.substr(0, out.find('\n')));
  };
  const auto focus = [&](const char* title) {
    const QString w = windowOf(title);
    if (!w.isEmpty()) xdotool({"windowfocus", "--sync", w});
    Pump(300);
  };
  const auto keys = [&](const QStringList& k) {
    xdotool(QStringList{"key", "--delay", "120"} + k);
    Pump(500);
  };
  const auto type = [&](const char* text) {
    xdotool({"type", "--delay", "120", text});
    Pump(300);
  };
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess* panel = &Start("Deckhouse", {"--no-preset"});
  ASSERT_TRUE(WaitFor([&] { return !windowOf("TV Setup Wizard").isEmpty(); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);

  // Page 1: "2 port", then each LNB position through the LNB dialog.
  focus("TV Setup Wizard");
  keys({"space"});
  keys({"Down", "Return"});
  keys({"Tab", "Tab", "space"});
  const struct {
    const char* satellite;
    QStringList selectRow;
  } positions[] = {{"(0192", {}}, {"(0130", {"shift+Tab", "ctrl+End", "Tab", "space"}}};
  for (const auto& p : positions) {
    if (!p.selectRow.isEmpty()) {
      focus("TV Setup Wizard");
      keys(p.selectRow);
    }
    ASSERT_TRUE(WaitFor([&] { return !windowOf("LNB Setting").isEmpty(); }, 5000)) << p.satellite;
    focus("LNB Setting");
    type(p.satellite);
    keys({"Tab"});
    type("U");
    keys({"Tab", "space", "Tab", "Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(WaitFor([&] { return windowOf("LNB Setting").isEmpty(); }, 5000)) << p.satellite;
  }
  // Page 2: both satellites ticked; page 3: Start.
  focus("TV Setup Wizard");
  keys({"Tab", "Tab", "space"});
  keys({"Tab", "space", "Tab", "space"});
  keys({"Tab", "Tab", "Tab", "Tab", "space"});
  Pump(1000);
  keys({"space"});
  // The channel panel writes an empty name list at start; the scan's list has the services.
  const std::string nameList = dataFolder_ + "channel.lst";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(nameList) && fs::file_size(nameList) > 0; }, 120000))
      << "the scan did not end";

  // Finish, at the wizard's bottom right beside Cancel.
  const QString wizard = windowOf("TV Setup Wizard");
  const std::string geometry = xdotool({"getwindowgeometry", "--shell", wizard});
  const auto value = [&](const std::string& key) {
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
  };
  xdotool({"mousemove", "--window", wizard, QString::number(value("WIDTH") - 138), QString::number(value("HEIGHT") - 22),
           "click", "1"});
  ASSERT_TRUE(WaitFor([&] { return windowOf("TV Setup Wizard").isEmpty(); }, 10000));

  // Live TV shows the first channel of the sorted list.
  const QColor first = ServiceColour(runner_.Folder(), 201);  // "Alpha Cinema"
  const std::string shot = env_.Root() + "/screen.png";
  double share = 0;
  EXPECT_TRUE(WaitFor([&] {
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", QString::fromStdString(display), "-window", "root", QString::fromStdString(shot)});
    const QImage screen(QString::fromStdString(shot));
    share = screen.isNull() ? 0 : ShareOf(screen, first);
    return share > 0.01;
  }, kLiveMs)) << "share of the first channel's colour on the screen: " << share;

  const auto endTV = [&] {
    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(*panel), 0);
  };
  endTV();

  TheChannelInfo = std::make_unique<TChannelInfo>();
  ASSERT_TRUE(TheChannelInfo->LoadFromFile(dataFolder_ + "TDVBS.Chl", false, false));
  std::vector<std::string> stored;
  for (const auto& r : TheChannelInfo->Channels())
    stored.push_back(r.Name + " " + std::to_string(r.VideoPid) + " " + std::to_string(r.AudioPid));
  TheChannelInfo.reset();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, DescribedServices(runner_.Folder()));
  EXPECT_TRUE(fs::exists(dataFolder_ + kChannelConfigName));

  // The second start goes straight to live TV.
  fs::remove(noticeLog);
  panel = &Start("Deckhouse", {"--no-preset"});
  ASSERT_TRUE(WaitFor([&] {
    const auto n = Notices(noticeLog);
    return Contains(n, "10424 3003 1") || Contains(n, "10424 3001 0");
  }, kLiveMs)) << testsupport::ReadFile(dialogLog_);
  EXPECT_TRUE(windowOf("TV Setup Wizard").isEmpty());
  EXPECT_FALSE(Contains(Notices(noticeLog), "10424 3001 0"));
  endTV();
}

// The snapshot button on a real X server: the list window opens at the foot of the screen
// with the live picture as its first thumbnail, and viewing it opens the viewer at the
// picture's size, which saves the picture into the snapshot folder, made when missing.
TEST_F(NorvaleOnScreenTest, SnapshotButtonOpensTheListWithTheLivePicture) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  QProcess& panel = Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3003 1"); }, kLiveMs))
      << testsupport::ReadFile(dialogLog_);
  const QString display = QString::fromStdString(display_);
  const auto xdo = [&](const QStringList& args) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", display);
    p.setProcessEnvironment(e);
    p.start("/usr/bin/xdotool", args);
    p.waitForFinished(testsupport::Scaled(10000));
    return p.readAllStandardOutput().trimmed().toStdString();
  };
  const auto windowNamed = [&](const QString& name) { return xdo({"search", "--onlyvisible", "--name", name}); };
  // The window's client area on the screen.
  const auto placeOf = [&](const std::string& id) {
    const std::string info = Run("/usr/bin/xwininfo", {"-display", display, "-id", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) {
      const size_t at = info.find(key);
      return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + key.size());
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
  };
  const std::string shot = env_.Root() + "/screen.png";
  const auto screen = [&] {
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", display, "-window", "root", QString::fromStdString(shot)});
    return QImage(QString::fromStdString(shot));
  };
  // The TV window: the program's visible window of the design width.
  std::string tv;
  QRect tvPlace;
  ASSERT_TRUE(WaitFor([&] {
    std::istringstream ids(xdo({"search", "--onlyvisible", "--classname", "Norvale"}));
    for (std::string id; std::getline(ids, id);)
      if ((tvPlace = placeOf(id)).width() == 640) {
        tv = id;
        return true;
      }
    return false;
  }, kLiveMs));
  const QColor colour = ServiceColour(runner_.Folder(), 101);
  ASSERT_TRUE(WaitFor([&] {
    const QImage s = screen();
    return ShareOf(s.copy(tvPlace.adjusted(11, 67, -11, -25)), colour) > 0.3;
  }, kLiveMs));

  // The snapshot button of the control panel.
  xdo({"mousemove", "--sync", "--window", QString::fromStdString(tv), "237", "22"});
  xdo({"click", "1"});
  std::string list;
  ASSERT_TRUE(WaitFor([&] { return !(list = windowNamed("^Snapshot( List)?$")).empty(); }, kLiveMs));
  QRect listPlace;
  ASSERT_TRUE(WaitFor([&] { return (listPlace = placeOf(list)).width() == 640; }, kLiveMs));
  EXPECT_EQ(listPlace.height(), 165);
  EXPECT_GT(listPlace.top(), 1024 / 2) << "at the foot of the screen";
  const QRect firstThumbnail(listPlace.left() + 16, listPlace.top() + 8, 100, 100);
  EXPECT_TRUE(WaitFor([&] { return ShareOf(screen().copy(firstThumbnail.adjusted(10, 10, -10, -10)), colour) > 0.5; }, 5000));
  // The yellow selection frame just outside the first thumbnail.
  {
    const QColor frame = screen().pixelColor(firstThumbnail.left() - 2, firstThumbnail.top() + 50);
    EXPECT_GT(frame.red(), 200);
    EXPECT_GT(frame.green(), 200);
    EXPECT_LT(frame.blue(), 60);
  }

  // A double click opens the viewer at the picture's size.
  xdo({"mousemove", "--sync", "--window", QString::fromStdString(list), "60", "50"});
  xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  std::string viewer;
  ASSERT_TRUE(WaitFor([&] { return !(viewer = windowNamed("^720 X 576$")).empty(); }, kLiveMs));
  QRect viewerPlace;
  EXPECT_TRUE(WaitFor([&] { return (viewerPlace = placeOf(viewer)).height() == 625; }, 5000)) << viewerPlace.height();
  EXPECT_EQ(viewerPlace.width(), 720);
  EXPECT_TRUE(WaitFor([&] { return ShareOf(screen().copy(viewerPlace.adjusted(20, 69, -20, -20)), colour) > 0.5; }, 5000));
  // Escape leaves the viewer open: only its system menu closes it.
  xdo({"windowfocus", "--sync", QString::fromStdString(viewer)});
  xdo({"key", "Escape"});
  Pump(2000);
  EXPECT_FALSE(windowNamed("^720 X 576$").empty()) << "Escape closed the viewer";

  // Save opens the file dialog in the snapshot folder, made on a home that has no pictures
  // folder yet (the test's home has none): Return takes the proposed name there.
  const fs::path pictures = fs::path(env_.Home()) / "Pictures";
  ASSERT_FALSE(fs::exists(pictures));
  const auto visible = [&] { return xdo({"search", "--onlyvisible", "--class", "Norvale"}); };
  const std::string windowsBefore = visible();
  xdo({"mousemove", "--sync", "--window", QString::fromStdString(viewer), "30", "20"});
  xdo({"click", "1"});
  // The file dialog: the visible window that was not there before.
  std::string fileDialog;
  EXPECT_TRUE(WaitFor(
      [&] {
        std::istringstream ids(visible());
        for (std::string id; std::getline(ids, id);)
          if (!id.empty() && windowsBefore.find(id) == std::string::npos) fileDialog = id;
        return !fileDialog.empty();
      },
      kLiveMs))
      << "no file dialog";
  const auto savedPictures = [&] {
    int n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(pictures, error)) n += entry.path().extension() == ".jpg" ? 1 : 0;
    return n;
  };
  // Return goes to the dialog once it has the focus: on a loaded machine it may not have it yet
  // when it shows, and a Return that reached the viewer instead would click its Save again.
  EXPECT_TRUE(WaitFor(
      [&] {
        xdo({"windowfocus", "--sync", QString::fromStdString(fileDialog)});
        return xdo({"getwindowfocus"}) == fileDialog;
      },
      kLiveMs))
      << "the file dialog never took the focus";
  Pump(500);
  xdo({"key", "Return"});
  EXPECT_TRUE(WaitFor([&] { return savedPictures() == 1; }, kLiveMs)) << "nothing saved in " << pictures;
  // The viewer takes its close only once the file dialog is gone.
  EXPECT_TRUE(WaitFor([&] { return visible().find(fileDialog) == std::string::npos; }, kLiveMs)) << "the file dialog stays";

  // A close that arrives while the viewer still comes back from the file dialog's modal loop is
  // dropped, as a click on a window's close box would be then: it is given again.
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!CloseAsTheSystemMenu(display_, static_cast<uint32_t>(std::stoul(viewer)))) return false;
        return WaitFor([&] { return windowNamed("^720 X 576$").empty(); }, 3000);
      },
      kLiveMs))
      << "the viewer stays open";

  ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Finish(panel), 0);
}

// The Setup dialog as a user meets it: opened by the TV window's Config button, the
// brightness slider brightens the live picture at once and Cancel brings it back; a new
// recording folder and time limit taken with OK outlive a restart of the TV program.
TEST_F(NorvaleOnScreenTest, TheSetupDialogChangesColoursLiveAndKeepsRecordingSettings) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  SeedSettings();
  const std::string noticeLog = dataFolder_ + "NoticeLog.txt";
  const QString display = QString::fromStdString(display_);
  const auto xdotool = [&](const QStringList& args) { return Run("/usr/bin/xdotool", args); };
  const auto windowOf = [&](const QStringList& search) {
    const std::string out = xdotool(QStringList{"search", "--onlyvisible"} + search);
    return QString::fromStdString(out.substr(0, out.find('\n')));
  };
  const auto pause = [](int ms) { Pump(ms); };
  const auto keys = [&](const QString& window, const QStringList& k) {
    xdotool({"windowfocus", "--sync", window});
    xdotool(QStringList{"key", "--delay", "150"} + k);
    pause(400);
  };
  const auto geometryOf = [&](const QString& window) {
    const std::string g = xdotool({"getwindowgeometry", "--shell", window});
    const auto value = [&](const std::string& key) {
      const size_t at = g.find(key + "=");
      return at == std::string::npos ? 0 : std::stoi(g.substr(at + key.size() + 1));
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
  };
  const std::string shot = env_.Root() + "/screen.png";
  // The mean lightness of a region of the screen.
  const auto lightness = [&](const QRect& region) {
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", display, "-window", "root", QString::fromStdString(shot)});
    const QImage part = QImage(QString::fromStdString(shot)).copy(region);
    if (part.isNull()) return -1.0;
    double sum = 0;
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x) sum += part.pixelColor(x, y).lightness();
    return sum / (part.width() * part.height());
  };
  const auto startTV = [&]() -> QProcess& {
    fs::remove(noticeLog);
    QProcess& panel = Start("Deckhouse");
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3003 1"); }, kLiveMs))
        << testsupport::ReadFile(dialogLog_);
    return panel;
  };
  const auto endTV = [&](QProcess& panel) {
    QProcess& send = Start("Deckhouse", {"--send", "4024", "1", "0"});
    EXPECT_EQ(Finish(send), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3001 0"); }, kLiveMs));
    ASSERT_TRUE(PostMessage(FindLauncherWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(Finish(panel), 0);
  };
  const auto openSetup = [&](const QString& tv) {
    xdotool({"mousemove", "--sync", "--window", tv, "14", "55", "click", "1"});
    QString setup;
    EXPECT_TRUE(WaitFor([&] { return !(setup = windowOf({"--name", "^Setup$"})).isEmpty(); }, 10000));
    // Out of the way of the picture, which stays visible below it.
    xdotool({"windowmove", "--sync", setup, "0", "0"});
    pause(500);
    return setup;
  };
  const auto clickCancel = [&](const QString& setup) {
    const QRect g = geometryOf(setup);
    xdotool({"mousemove", "--sync", "--window", setup, QString::number(g.width() - 50),
             QString::number(g.height() - 22), "click", "1"});
  };

  QProcess* panel = &startTV();
  QString tv;
  ASSERT_TRUE(WaitFor([&] { return !(tv = QString::fromStdString(TVWindowOnScreen(display_))).isEmpty(); }, kLiveMs));
  QRect bounds;
  ASSERT_TRUE(WaitFor([&] { return (bounds = geometryOf(tv)).width() == 640; }, kLiveMs));

  // Colours: the Video tab's first slider pulled to its end brightens the picture below the
  // dialog; Escape leaves the dialog open, Cancel closes it and the picture returns.
  QString setup = openSetup(tv);
  ASSERT_FALSE(setup.isEmpty());
  const QRect dialog = geometryOf(setup);
  const int top = std::max(bounds.top() + 67, dialog.bottom() + 40);
  const QRect video(bounds.left() + 11, top, bounds.width() - 22, bounds.bottom() - 25 - top);
  ASSERT_GT(video.height(), 40) << "the dialog hides the picture";
  const double before = lightness(video);
  keys(setup, {"ctrl+Tab", "ctrl+Tab", "Tab", "End"});
  double brighter = 0;
  EXPECT_TRUE(WaitFor([&] { return (brighter = lightness(video)) > before + 20; }, 10000))
      << before << " -> " << brighter;
  keys(setup, {"Escape"});
  EXPECT_FALSE(windowOf({"--name", "^Setup$"}).isEmpty());
  clickCancel(setup);
  EXPECT_TRUE(WaitFor([&] { return windowOf({"--name", "^Setup$"}).isEmpty(); }, 10000));
  double after = 0;
  EXPECT_TRUE(WaitFor([&] { return std::abs((after = lightness(video)) - before) < 8; }, 10000))
      << before << " -> " << after;
  EXPECT_TRUE(WaitFor([&] { return Contains(Notices(noticeLog), "10424 3003 1"); }, 1000));

  // Recording folder and time limit on the Capture tab, taken with OK.
  const std::string folder = env_.Root() + "/recordings/";
  setup = openSetup(tv);
  keys(setup, {"ctrl+Tab", "Tab", "Tab", "ctrl+a"});
  xdotool({"type", "--delay", "60", QString::fromStdString(folder)});
  keys(setup, {"Tab", "Tab", "Tab", "space", "Tab", "ctrl+a"});
  xdotool({"type", "--delay", "60", "600"});
  keys(setup, {"Return"});
  EXPECT_TRUE(WaitFor([&] { return windowOf({"--name", "^Setup$"}).isEmpty(); }, 10000));
  endTV(*panel);

  // The TV program starts again with them and writes them back at its end.
  panel = &startTV();
  endTV(*panel);
  TheMainInfo = std::make_unique<TMainInfo>();
  ASSERT_TRUE(LoadMainConfig());
  EXPECT_EQ(TheMainInfo->RecordFolder, folder);
  EXPECT_TRUE(CaptureInfoRecord.TimeLimitOn);
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 600);
  TheMainInfo.reset();
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
