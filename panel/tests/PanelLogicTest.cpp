#include "PanelLogic.h"

#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "PanelSetup.h"
#include "Registry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace platform;

namespace {

struct TCall {
  std::string What;  // "start", "post", "send"
  std::string Target;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  std::vector<std::string> Args;
  bool operator==(const TCall&) const = default;
};

class TFakeHost : public IPanelHost {
 public:
  bool StartProgram(const std::string& exe, const std::vector<std::string>& args) override {
    Calls.push_back({"start", exe, 0, 0, 0, args});
    return true;
  }
  HWND FindWindow(const std::string& className) override {
    auto it = Windows.find(className);
    return it == Windows.end() ? 0 : it->second;
  }
  bool PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
    Calls.push_back({"post", NameOf(w), m, wp, lp, {}});
    return true;
  }
  LRESULT SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
    Calls.push_back({"send", NameOf(w), m, wp, lp, {}});
    return 0;
  }
  bool PlaceWindow(HWND w, const TWindowPos& pos) override {
    Calls.push_back({"place", NameOf(w), 0, pos.Left, pos.Top, {std::to_string(pos.Width), std::to_string(pos.Height)}});
    return true;
  }
  std::pair<int32_t, int32_t> ScreenSize() override { return {1280, 1024}; }
  std::string NameOf(HWND w) const {
    for (const auto& [name, handle] : Windows)
      if (handle == w) return name;
    return "?";
  }
  std::map<std::string, HWND> Windows;
  std::vector<TCall> Calls;
};

// Three capture programs; the TV program is the third entry.
TOEMInfo FamilyConfiguration() {
  TOEMInfo info;
  info.ProductCount = 3;
  info.Products[0].ProductType = 0;
  info.Products[0].WindowClass = "TaveloTV_Class";
  info.Products[1].ProductType = 1;
  info.Products[1].WindowClass = "TaveloDVBT_Class";
  info.Products[2] = TPanelSetup::DefaultProductConfiguration().Products[0];
  return info;
}

class PanelLogicTest : public ::testing::Test {
 protected:
  testsupport::TIsolatedEnvironment env_;
  TFakeHost host_;
  std::string log_ = env_.Root() + "/NoticeLog.txt";
  TPanelLogic logic_{host_, FamilyConfiguration(), log_};
};

// Before each start the data folder of the mode in force is prepared, and the product
// configuration found there names the program that is started, for the user's start and
// for the agent's.
TEST_F(PanelLogicTest, EachStartTakesTheConfigurationOfTheDataFolderPreparedForIt) {
  int prepared = 0;
  logic_.PrepareStart = [&] {
    TOEMInfo info = TPanelSetup::DefaultProductConfiguration();
    info.Products[0].ExeName = "Prepared" + std::to_string(++prepared) + ".exe";
    return info;
  };
  ASSERT_TRUE(logic_.StartTV());
  logic_.HandleMessage(MsgLaunchApplication, kSelectorDVBS, 0);
  ASSERT_EQ(host_.Calls.size(), 2u);
  EXPECT_EQ(host_.Calls[0], (TCall{"start", "Prepared1.exe", 0, 0, 0, {}}));
  EXPECT_EQ(host_.Calls[1], (TCall{"start", "Prepared2.exe", 0, 0, 0, {"srec_tv"}}));
}

TEST_F(PanelLogicTest, TheAgentsLaunchRequestStartsTheTVProgramForAScheduledRecording) {
  logic_.HandleMessage(MsgLaunchApplication, 6, 0);
  logic_.HandleMessage(MsgLaunchApplication, 2, 1);  // FM: no such program here
  logic_.HandleMessage(MsgLaunchApplication, 3, 0);
  EXPECT_EQ(host_.Calls, (std::vector<TCall>{{"start", "Norvale.exe", 0, 0, 0, {"srec_tv"}}}));

  // A TV program that runs already is asked to record the job (3025): a second start would
  // end at once as a second instance.
  host_.Calls.clear();
  host_.Windows = {{"TaveloDVBS_Class", 11}};
  logic_.HandleMessage(MsgLaunchApplication, 6, 0);
  EXPECT_EQ(host_.Calls, (std::vector<TCall>{{"post", "TaveloDVBS_Class", 3025, 0, 0, {}}}));
}

TEST_F(PanelLogicTest, PowerOffClosesEveryRunningCaptureProgram) {
  host_.Windows = {{"TaveloDVBS_Class", 11}, {"TaveloTV_Class", 12}};
  logic_.HandleMessage(MsgRemoteCommand, 1, 0);
  EXPECT_EQ(host_.Calls, (std::vector<TCall>{{"post", "TaveloTV_Class", MsgRemoteCommand, 1, 0, {}},
                                             {"post", "TaveloDVBS_Class", MsgRemoteCommand, 1, 0, {}}}));
  host_.Calls.clear();
  logic_.HandleMessage(MsgRemoteCommand, 3000, 0);  // the play notice asks nothing
  EXPECT_TRUE(host_.Calls.empty());
}

TEST_F(PanelLogicTest, EachSavedGuideIsAnsweredToTheProgramThatSavedIt) {
  host_.Windows = {{"TaveloDVBS_Class", 11}};
  logic_.HandleMessage(10343 + 20000, 1234, 56);
  logic_.HandleMessage(10343 + 20000, 1234, 57);
  logic_.HandleMessage(10343 + 10000, 1, 1);  // the DVB-T program is not running
  EXPECT_EQ(host_.Calls, (std::vector<TCall>{{"send", "TaveloDVBS_Class", 10344, 0, 0, {}},
                                             {"send", "TaveloDVBS_Class", 10344, 0, 0, {}}}));
}

// The window's transport buttons in the time-shift activities ask the panel; it hands each
// request back to the program that asked as the command of the same code. The backward code
// that follows the activity notice of playback reports the start and asks nothing.
TEST_F(PanelLogicTest, TransportRequestsOfTheWindowComeBackAsCommands) {
  struct TNotice {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
  };
  struct TCase {
    const char* Name;
    std::vector<TNotice> Notices;
    std::vector<WPARAM> Commands;  // 4024 to the TV program, in order
  };
  const UINT status = 10424 + 20000, player = 10428 + 20000;
  const TCase cases[] = {
      {"play in time shift", {{status, 3002, 4}, {player, 3000, 0}}, {3000}},
      {"playback starts: its report is no request", {{status, 3002, 5}, {player, 1005, 0}}, {}},
      {"pause, forward, backward, play in playback",
       {{status, 3002, 5}, {player, 1005, 0}, {player, 1003, 0}, {player, 1004, 0}, {player, 1005, 0}, {player, 3000, 0}},
       {1003, 1004, 1005, 3000}},
      {"backward twice after the report", {{status, 3002, 5}, {player, 1005, 0}, {player, 1005, 0}, {player, 1005, 0}},
       {1005, 1005}},
      {"other notices between keep the report apart",
       {{status, 3002, 5}, {player, 1005, 0}, {10429 + 20000, 3, 20}, {player, 1005, 0}}, {1005}},
      {"codes that are no transport request", {{player, 0, 0}, {player, 1002, 0}, {player, 2000, 0}}, {}},
  };
  for (const TCase& c : cases) {
    host_.Calls.clear();
    host_.Windows = {{"TaveloDVBS_Class", 11}};
    TPanelLogic logic(host_, FamilyConfiguration(), {});
    for (const TNotice& n : c.Notices) logic.HandleMessage(n.Message, n.WParam, n.LParam);
    std::vector<TCall> expected;
    for (WPARAM code : c.Commands) expected.push_back({"post", "TaveloDVBS_Class", MsgRemoteCommand, code, 0, {}});
    EXPECT_EQ(host_.Calls, expected) << c.Name;
  }
  // Without the program's window nothing is sent.
  host_.Calls.clear();
  host_.Windows.clear();
  logic_.HandleMessage(player, 1003, 0);
  EXPECT_TRUE(host_.Calls.empty());
}

// In the centre modes the TV window hides at size 0 once started; the panel places it in the
// middle of the screen at its design size and shows it. Other modes place themselves.
TEST_F(PanelLogicTest, TheStartedTVWindowIsPlacedInTheCentreModes) {
  host_.Windows = {{"TaveloDVBS_Class", 11}};
  const TCall placed{"place", "TaveloDVBS_Class", 0, 320, 272, {"640", "480"}};
  for (int32_t mode = 1; mode <= 5; ++mode) {
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", mode));
    host_.Calls.clear();
    logic_.HandleMessage(10424 + 20000, 3001, 0);
    logic_.HandleMessage(10424 + 20000, 3000, 0);
    EXPECT_EQ(host_.Calls, mode >= 3 ? std::vector<TCall>{placed} : std::vector<TCall>{}) << mode;
  }
}

TEST_F(PanelLogicTest, EveryMessageGoesToTheNoticeLog) {
  bool closeRequested = false;
  logic_.OnCloseRequested = [&] { closeRequested = true; };
  logic_.HandleMessage(30424, 3000, 0);
  logic_.HandleMessage(10426, 13107300, 26214700);
  logic_.HandleMessage(12345, -1, -2);
  logic_.HandleMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(closeRequested);
  std::istringstream in(testsupport::ReadFile(log_));
  std::vector<std::string> tails;
  for (std::string line; std::getline(in, line);) {
    // "yyyy-MM-dd HH:mm:ss.zzz number wParam lParam"
    ASSERT_GT(line.size(), 24u) << line;
    tails.push_back(line.substr(24));
  }
  EXPECT_EQ(tails, (std::vector<std::string>{"30424 3000 0", "10426 13107300 26214700", "12345 -1 -2", "16 0 0"}));
  EXPECT_EQ(logic_.RecentLines.size(), 4u);
  EXPECT_EQ(logic_.State().Status, 3000);
}

TEST_F(PanelLogicTest, TheNoticeLogIsNotWrittenThroughAPlantedLink) {
  const std::string outside = env_.Root() + "/outside.txt";
  testsupport::WriteFile(outside, "untouched");
  std::filesystem::create_symlink(outside, log_);
  logic_.HandleMessage(30424, 3000, 0);
  EXPECT_EQ(testsupport::ReadFile(outside), "untouched");
  EXPECT_EQ(logic_.RecentLines.size(), 1u);  // still shown in the panel
}

// The TV program runs from the panel's start of it, before its window exists, until it says
// it closes; one the panel did not start runs while its window exists.
TEST_F(PanelLogicTest, TheTVProgramRunsFromItsStartUntilItSaysItCloses) {
  EXPECT_FALSE(logic_.TVRunning());
  ASSERT_TRUE(logic_.StartTV());
  EXPECT_TRUE(logic_.TVRunning()) << "started, no window yet";
  logic_.HandleMessage(30424, lsStarted, 0);
  EXPECT_TRUE(logic_.TVRunning()) << "started";
  logic_.HandleMessage(30424, lsClosing, 0);
  EXPECT_FALSE(logic_.TVRunning()) << "closed";
  host_.Windows = {{"TaveloDVBS_Class", 11}};
  EXPECT_TRUE(logic_.TVRunning()) << "started by the user";
}

// The TV window reports its bounds as it is shown, before it is mapped; the TV program's
// next notice comes after the mapping, and only then may the panel raise its boxes over it:
// once, not at every later notice, which would push them over the TV program's dialogs.
TEST_F(PanelLogicTest, TheTVWindowCountsAsShownOnceAtTheNoticeAfterItsFirstBounds) {
  constexpr UINT kStatus = 30424, kBounds = 30426;
  const struct {
    const char* Name;
    bool StartedByThePanel;
    std::vector<std::pair<UINT, WPARAM>> Notices;
    int ShownAt;  // the notice at which the window counts as shown; -1 none
  } cases[] = {
      {"started, the channel announced after the show", true,
       {{kStatus, lsStarted}, {kBounds, 1}, {kStatus, 3003}, {kBounds, 1}, {kStatus, 3005}, {kBounds, 1}}, 2},
      {"started, the bounds of the next second", true, {{kStatus, lsStarted}, {kBounds, 1}, {kBounds, 1}, {kBounds, 1}}, 2},
      {"closed before its window showed", true, {{kStatus, lsStarted}, {kStatus, lsClosing}, {kBounds, 1}, {kBounds, 1}}, -1},
      {"started by the user", false, {{kStatus, lsStarted}, {kBounds, 1}, {kStatus, 3003}, {kBounds, 1}}, -1},
      {"another program's notices", true, {{10424, lsStarted}, {10426, 1}, {10424, 3003}, {10426, 1}}, -1},
  };
  for (const auto& c : cases) {
    TFakeHost host;
    TPanelLogic logic(host, FamilyConfiguration(), "");
    std::vector<int> shown;
    int at = 0;
    logic.OnTVWindowShown = [&] { shown.push_back(at); };
    if (c.StartedByThePanel) {
      ASSERT_TRUE(logic.StartTV()) << c.Name;
    }
    for (; at < static_cast<int>(c.Notices.size()); ++at)
      logic.HandleMessage(c.Notices[at].first, c.Notices[at].second, 0);
    EXPECT_EQ(shown, c.ShownAt < 0 ? std::vector<int>{} : std::vector<int>{c.ShownAt}) << c.Name;
  }
}

TEST_F(PanelLogicTest, MessagesForTheTVProgramNeedItRunning) {
  EXPECT_FALSE(logic_.SendToTV(10356, 2, 0));
  host_.Windows = {{"TaveloDVBS_Class", 11}};
  EXPECT_TRUE(logic_.SendToTV(10356, 2, 0));
  EXPECT_EQ(host_.Calls, (std::vector<TCall>{{"post", "TaveloDVBS_Class", 10356, 2, 0, {}}}));
}

}  // namespace
