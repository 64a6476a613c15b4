/*
 * Tests the link to the launcher panel. It covers how notice numbers are offset by the product
 * index, how notices are posted to the panel's window class, and how coordinates are packed into
 * 16-bit halves. It also covers how the scheduler window and its job folder follow the application
 * mode, and the byte layout of play-item files saved by SavePlayItem. The fixture creates a panel
 * window that records every message it gets, and Drain pumps the queue so posted notices arrive.
 * TearDown resets the product identity and the current play item, because both are global.
 */
#include "LauncherLink.h"

#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "LauncherTestApp.h"
#include "OEMInfo.h"
#include "Registry.h"

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using testsupport::TIsolatedEnvironment;

namespace {

QApplication& App() { return LauncherTestApp(); }

// One message as received by the panel; the defaulted equality lets whole vectors be compared.
struct TNotice {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TNotice&) const = default;
};

// A stand-in panel window that collects what reaches it.
class LauncherLinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Puts back the identity that tests start with, so a product index set in one test never
    // offsets another test's notices.
    SetProductIdentity(-1, "OBR_ClassName");
    CurrentPlayItem.reset();
  }
  std::vector<TNotice> Drain() {
    // Notices are posted rather than sent, so twenty rounds of pumping give them time to arrive;
    // exchange returns what came and empties the list.
    for (int i = 0; i < 20; ++i) ProcessMessages();
    return std::exchange(received_, {});
  }
  // Declared first, so the application exists before the environment and the panel window are
  // built.
  QApplication& app_ = App();
  TIsolatedEnvironment env_;
  std::vector<TNotice> received_;
  // Held by pointer so a test can destroy the panel before it acts.
  std::unique_ptr<TWindowHandle> panel_ = std::make_unique<TWindowHandle>(
      kLauncherWindowClass, [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        received_.push_back({m, w, l});
        return 0;
      });
};

TEST_F(LauncherLinkTest, NoticesCarryTheProductOffsetButTheCommandMessageDoesNot) {
  struct TCase {
    uint32_t base;
    int32_t productIndex;
    uint32_t number;
  };
  // Each step of the product index adds 10000, and -1 numbers the same as 0. MsgRemoteCommand
  // keeps 4024 whatever the index.
  const TCase cases[] = {{MsgTVStatus, 2, 30424}, {MsgRemoteCommand, 2, 4024}, {MsgTVStatus, 0, 10424},
                         {MsgPlayItemSaved, 7, 80324}, {MsgTVStatus, -1, 10424}, {MsgRemoteCommand, -1, 4024}};
  for (const auto& c : cases)
    EXPECT_EQ(LauncherMessageNumber(c.base, c.productIndex), c.number) << c.base << " " << c.productIndex;

  SetProductIdentity(2, "TaveloDVBS_Class");
  // lsStarted arrives as wParam 3000; the two notices arrive in the order they were posted.
  EXPECT_TRUE(NotifyLauncher(MsgTVStatus, lsStarted, 0));
  EXPECT_TRUE(NotifyLauncher(MsgRemoteCommand, 3000, 0));
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{30424, 3000, 0}, {4024, 3000, 0}}));
}

TEST_F(LauncherLinkTest, WithoutThePanelNoticesGoNowhere) {
  panel_.reset();
  EXPECT_FALSE(LauncherRunning());
  // With no window of the panel's class, the handle is 0.
  EXPECT_EQ(FindLauncherWindow(), 0u);
  EXPECT_FALSE(NotifyLauncher(MsgTVStatus, lsStarted, 0));
}

TEST(PackBounds, HalvesGoLowAndHigh) {
  // 13107300 is 200 × 65536 + 100 and 26214700 is 400 × 65536 + 300: for each parameter, the first
  // value of the pair goes low and the second goes high.
  const TPackedBounds bounds = PackBounds(100, 200, 300, 400);
  EXPECT_EQ(bounds.WParam, 13107300);
  EXPECT_EQ(bounds.LParam, 26214700);
  // A video size on an AC-3 channel: height + 20000 low, width high.
  EXPECT_EQ(PackLowHigh(576 + 20000, 720), (720 << 16) + 20576);
  // A window left of the screen: the high half keeps its 16-bit pattern.
  EXPECT_EQ(PackBounds(-1, -10, 0, 0).WParam, static_cast<int32_t>(0xFFF6FFFFu));
  // Only the low 16 bits of the low value are kept: 0x12345 becomes 0x2345.
  EXPECT_EQ(PackLowHigh(0x12345, 0), 0x2345);
}

TEST_F(LauncherLinkTest, TheSchedulerIsFoundByTheApplicationMode) {
  // Stub windows of the two scheduler classes; FindAgentWindow is expected to return one of these
  // handles.
  TWindowHandle agent(kAgentWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  TWindowHandle centre(kCenterScheduleWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  struct TCase {
    std::optional<int32_t> mode;
    HWND window;
  };
  // Modes 1 and 2 address the agent. Modes 3 to 5, a missing value and 0x104 (low byte 4) address
  // the centre. 0x202 has low byte 2, so it addresses the agent.
  const TCase cases[] = {{1, agent.Handle()},  {2, agent.Handle()},           {3, centre.Handle()},
                         {4, centre.Handle()}, {5, centre.Handle()},          {std::nullopt, centre.Handle()},
                         {0x104, centre.Handle()} /* the low byte counts */, {0x202, agent.Handle()}};
  for (const auto& c : cases) {
    // A missing mode is made by deleting the value, not by writing 0.
    if (c.mode) Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", *c.mode);
    else Registry::DeleteValue(RootKey::CurrentUser, kSettingKey, "CurrentAppMode");
    EXPECT_EQ(FindAgentWindow(), c.window) << (c.mode ? *c.mode : -1);
  }
}

// The centre modes address their own scheduler while it runs, and the recording agent
// otherwise; the job files go with the scheduler that is addressed: the agent's folder in
// every mode, the centre modes' data folder for their own scheduler.
TEST_F(LauncherLinkTest, WithoutTheCentreSchedulerTheCentreModesAddressTheAgentAndItsFolder) {
  TWindowHandle agent(kAgentWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  const std::string agentFolder = env_.DataHome() + "/Tavelo/Norvale/";  // no product key yet
  const std::string centreFolder = env_.DataHome() + "/Centre/TV/";
  Registry::WriteString(RootKey::LocalMachine, ProductKeyOfAppMode(3), "InstallFolder", "Centre");
  Registry::WriteString(RootKey::LocalMachine, ProductKeyOfAppMode(3), "ProductName", "TV");
  Registry::WriteString(RootKey::LocalMachine, ProductKeyOfAppMode(1), "InstallFolder", "Classic");
  Registry::WriteString(RootKey::LocalMachine, ProductKeyOfAppMode(1), "ProductName", "TV");
  // With only the agent running, every mode addresses it and uses its folder, which is created.
  for (const int32_t mode : {1, 2, 3, 4, 5}) {
    Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode);
    EXPECT_EQ(FindAgentWindow(), agent.Handle()) << mode;
    EXPECT_EQ(SchedulerJobFolder(), agentFolder) << mode;
    EXPECT_TRUE(std::filesystem::is_directory(agentFolder)) << mode;
  }
  // Once the centre scheduler runs, only modes 3 to 5 switch to it and to their data folder.
  TWindowHandle centre(kCenterScheduleWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  for (const int32_t mode : {3, 4, 5}) {
    Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode);
    EXPECT_EQ(FindAgentWindow(), centre.Handle()) << mode;
    EXPECT_EQ(SchedulerJobFolder(), centreFolder) << mode;
  }
  // Modes 1 and 2 keep the agent folder even while the centre scheduler runs.
  for (const int32_t mode : {1, 2}) {
    Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode);
    EXPECT_EQ(SchedulerJobFolder(), agentFolder) << mode;
  }
}

TEST_F(LauncherLinkTest, TheSchedulerFollowsTheRunningModeNotALaterStoredOne) {
  TWindowHandle agent(kAgentWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  TWindowHandle centre(kCenterScheduleWindowClass, [](UINT, WPARAM, LPARAM) { return 0; });
  int32_t running = 2;
  // The source's mode wins over the stored value; passing nullptr makes FindAgentWindow read the
  // registry again, where mode 1 gives the agent.
  SetAgentWindowAppModeSource([&] { return running; });
  Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 5);  // changed meanwhile
  EXPECT_EQ(FindAgentWindow(), agent.Handle());
  running = 4;
  Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", 1);
  EXPECT_EQ(FindAgentWindow(), centre.Handle());
  SetAgentWindowAppModeSource(nullptr);
  EXPECT_EQ(FindAgentWindow(), agent.Handle());
}

// Little-endian byte order, lowest byte first.
std::vector<uint8_t> Int32Bytes(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

// The double's bytes are taken in the machine's own order.
std::vector<uint8_t> DoubleBytes(double d) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &d, 8);
  return out;
}

// Builds the expected file: a marker word, the start and end doubles, the channel, each flag as a
// 4-byte 0 or 1, the file name and then the tag, each after its length, and the marker word again.
std::vector<uint8_t> ExpectedPlayItem(const TPlaybackItem& item) {
  std::vector<uint8_t> out;
  auto add = [&](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
  add({0xB8, 0x22, 0, 0});  // 8888
  add(DoubleBytes(item.Start));
  add(DoubleBytes(item.End));
  add(Int32Bytes(item.Channel));
  // Any nonzero flag byte is written as 1.
  for (const uint8_t f : item.Flags) add(Int32Bytes(f ? 1 : 0));
  add(Int32Bytes(static_cast<int32_t>(item.FileName.size())));
  out.insert(out.end(), item.FileName.begin(), item.FileName.end());
  add(Int32Bytes(static_cast<int32_t>(item.Tag.size())));
  out.insert(out.end(), item.Tag.begin(), item.Tag.end());
  add({0xB8, 0x22, 0, 0});
  return out;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string text = testsupport::ReadFile(path);
  return {text.begin(), text.end()};
}

TEST_F(LauncherLinkTest, PlayItemFilesAreByteExact) {
  TPlaybackItem scheduled;
  scheduled.Start = 45000.5;
  scheduled.End = 45000.75;
  scheduled.Channel = 12;
  scheduled.Flags[0] = 1;
  scheduled.FileName = "/home/user/Documents/DVBS_20230320_120000.mpg";
  scheduled.Tag = "Scheduled";
  TPlaybackItem timeShift;
  timeShift.Flags[3] = 1;
  timeShift.FileName = "/tmp/TimeShift.mpg";  // empty tag: the length word alone

  for (const TPlaybackItem* item : {&scheduled, &timeShift}) {
    // Both items share one path, so the second write must replace the first file, not append to
    // it.
    const std::string path = env_.Root() + "/PLAYITEM3.LST";
    ASSERT_TRUE(WritePlayItemFile(path, *item));
    EXPECT_EQ(FileBytes(path), ExpectedPlayItem(*item));
  }
  const auto bytes = FileBytes(env_.Root() + "/PLAYITEM3.LST");
  // 4 + 8 + 8 + 4 + 16 + 4 + 18 + 4 + 4 = 70 bytes: the 16 means four flags, and the 18 is the
  // length of "/tmp/TimeShift.mpg".
  EXPECT_EQ(bytes.size(), 4u + 8 + 8 + 4 + 16 + 4 + 18 + 4 + 4);
}

TEST_F(LauncherLinkTest, SavingAPlayItemWritesTheListFileAndTellsThePanel) {
  CurrentPlayItem = std::make_unique<TPlaybackItem>();
  CurrentPlayItem->FileName = "/rec/a.mpg";
  CurrentPlayItem->Tag = "Scheduled";
  // Product index 0; the notice carries the saved slot as its wParam.
  SetProductIdentity(0, "TaveloDVBS_Class");
  const std::string folder = GetDataFolder();

  // Slot 1 writes PLAYITEM1.LST and no PLAYITEM2.LST.
  ASSERT_TRUE(SavePlayItem(1));
  EXPECT_EQ(FileBytes(folder + "PLAYITEM1.LST"), ExpectedPlayItem(*CurrentPlayItem));
  EXPECT_FALSE(std::filesystem::exists(folder + "PLAYITEM2.LST"));
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgPlayItemSaved, 1, 0}}));

  // Slot 3 leaves a PLAYITEM2.LST, so the file name does not simply follow the slot number.
  ASSERT_TRUE(SavePlayItem(3));
  EXPECT_TRUE(std::filesystem::exists(folder + "PLAYITEM2.LST"));
  EXPECT_EQ(Drain(), (std::vector<TNotice>{{MsgPlayItemSaved, 3, 0}}));
}

TEST_F(LauncherLinkTest, AFailedSaveTellsThePanelNothing) {
  const std::string folder = GetDataFolder();
  EXPECT_FALSE(SavePlayItem(1));  // no current item
  CurrentPlayItem = std::make_unique<TPlaybackItem>();
  std::filesystem::create_directories(folder + "PLAYITEM1.LST");  // the name is taken by a folder
  EXPECT_FALSE(SavePlayItem(1));
  // The failed save leaves the blocking folder in place, and neither failure posts a notice.
  EXPECT_TRUE(std::filesystem::is_directory(folder + "PLAYITEM1.LST"));
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
