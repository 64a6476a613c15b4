/*
 * Tests the application mode and its window adapter. It checks how the stored registry value picks
 * the mode at creation, how each mode from 1 to 5 sets up the window, and that a refused change
 * keeps and re-reports the mode in force. It also checks that launcher messages switch the mode
 * and how the Qt adapter frames a real widget. SetUp clears the global mode record, installs the
 * fake window and a product identity, and creates a window of the launcher's class whose procedure
 * records every message. Delivered pumps the message queue and drains that record, and TearDown
 * undoes each global so the next test starts clean.
 */
#include "AppModeInfo.h"
#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "OEMInfo.h"
#include "QtAppModeWindow.h"
#include "Registry.h"

#include <QApplication>

#include "WidgetTestApplication.h"
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

namespace {

QApplication& App() {
  return testsupport::WidgetTestApplication();
}

// The main window's side of the application mode, as a record of what it was told.
class TFakeWindow : public IAppModeWindow {
 public:
  bool frameWorks = true;
  std::optional<bool> resizable, tool, skinFrame;
  int menus = 0;

  bool SetResizableFrame(bool r) override {
    if (!frameWorks) return false;
    resizable = r;
    return true;
  }
  bool SetToolWindow(bool t) override {
    tool = t;
    return true;
  }
  void SetSkinFrameVisible(bool visible) override { skinFrame = visible; }
  void ApplyAppModeMenu() override { ++menus; }
};

}  // namespace

class AppModeInfoTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  TFakeWindow window;
  std::vector<std::pair<platform::UINT, platform::WPARAM>> received;
  std::unique_ptr<platform::TWindowHandle> launcher;

  void SetUp() override {
    // Makes sure the shared widget application exists before any window is created in this
    // fixture.
    App();
    // Dropping any record left by an earlier test makes each EnsureAppModeInfo in the tests read
    // the registry afresh.
    FreeAppModeInfo();
    SetAppModeWindow(&window);
    // The product offset shifts the notice's message number. With offset 2 it arrives as 30356
    // (see NoticeCarriesTheProductOffset), so offset 0 keeps the plain MsgSetAppMode comparisons
    // valid.
    SetProductIdentity(0, "TaveloDVBS");
    launcher = std::make_unique<platform::TWindowHandle>(
        kLauncherWindowClass, [this](platform::UINT message, platform::WPARAM w, platform::LPARAM) {
          // Only the message and wParam are kept, because the mode travels in wParam.
          received.emplace_back(message, w);
          return 0;
        });
  }
  void TearDown() override {
    FreeAppModeInfo();
    SetAppModeWindow(nullptr);
    SetProductIdentity(-1, "OBR_ClassName");
  }
  // What reached the launcher since the last call.
  std::vector<std::pair<platform::UINT, platform::WPARAM>> Delivered() {
    platform::ProcessMessages();
    // Returns what was recorded and leaves the record empty, so each call sees only notices posted
    // since the previous one.
    return std::exchange(received, {});
  }
  using Notices = std::vector<std::pair<platform::UINT, platform::WPARAM>>;
};

TEST_F(AppModeInfoTest, TheRegistryValueChoosesTheMode) {
  struct Case {
    const char* name;
    std::function<void()> store;
    int32_t mode;
  };
  const auto dword = [](int32_t v) {
    return [v] { Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", v); };
  };
  // Absent and string-typed values both give the default 5, so only a DWORD is honoured. DWORD 258
  // gives 2 and DWORD 9 gives 0, while 3 is kept as is.
  const Case cases[] = {
      {"absent", [] {}, 5},
      {"DWORD 258", dword(258), 2},
      {"string 2", [] { Registry::WriteString(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", "2"); }, 5},
      {"DWORD 9", dword(9), 0},
      {"DWORD 3", dword(3), 3},
  };
  for (const Case& c : cases) {
    // Deleting first keeps a value stored by an earlier case from leaking into the "absent" case.
    Registry::DeleteValue(RootKey::CurrentUser, kSettingKey, "CurrentAppMode");
    c.store();
    // Without freeing, EnsureAppModeInfo would keep the record of the previous case and not read
    // the new value.
    FreeAppModeInfo();
    EXPECT_TRUE(EnsureAppModeInfo());
    ASSERT_TRUE(TheAppModeInfo) << c.name;
    EXPECT_EQ(TheAppModeInfo->AppMode, c.mode) << c.name;
    // Creating the record also notifies the launcher once with the chosen mode.
    EXPECT_EQ(Delivered(), (Notices{{MsgSetAppMode, c.mode}})) << c.name;
  }
}

TEST_F(AppModeInfoTest, EachModeFramesTheWindowItsOwnWay) {
  struct Case {
    int32_t mode;
    bool resizable, tool, dragMove, skinFrame, centre;
  };
  // Only mode 5 gives a fixed-size tool window without drag-moving. Modes 2 and 3 show the skin
  // frame, and modes 3, 4 and 5 are centred.
  const Case cases[] = {
      {1, true, false, true, false, false}, {2, true, false, true, true, false}, {3, true, false, true, true, true},
      {4, true, false, true, false, true},  {5, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    TAppModeInfo info;
    // A fresh fake makes the optional fields show only what this SetAppMode set, not leftovers
    // from the previous mode.
    window = TFakeWindow{};
    info.SetAppMode(c.mode);
    EXPECT_EQ(info.AppMode, c.mode);
    EXPECT_EQ(window.resizable, c.resizable) << c.mode;
    EXPECT_EQ(window.tool, c.tool) << c.mode;
    EXPECT_EQ(window.skinFrame, c.skinFrame) << c.mode;
    // Every mode change applies the menu exactly once.
    EXPECT_EQ(window.menus, 1) << c.mode;
    EXPECT_EQ(info.DragMove, c.dragMove) << c.mode;
    EXPECT_EQ(info.SkinFrame, c.skinFrame) << c.mode;
    EXPECT_EQ(info.IsCenterMode(), c.centre) << c.mode;
  }
}

TEST_F(AppModeInfoTest, ARefusedChangeStillReportsTheModeInForce) {
  EnsureAppModeInfo();  // mode 5
  Delivered();
  TAppModeInfo& info = *TheAppModeInfo;

  // With the frame change refused, the mode stays 5, yet the launcher is still told the mode in
  // force.
  window.frameWorks = false;
  info.SetAppMode(2);
  EXPECT_EQ(info.AppMode, 5);
  EXPECT_EQ(Delivered(), (Notices{{MsgSetAppMode, 5}}));

  window.frameWorks = true;
  // Without a main window the change is refused the same way, even though the fake frame would now
  // accept it.
  SetAppModeWindow(nullptr);  // no main window
  info.SetAppMode(3);
  EXPECT_EQ(info.AppMode, 5);
  EXPECT_EQ(Delivered(), (Notices{{MsgSetAppMode, 5}}));
}

TEST_F(AppModeInfoTest, LauncherMessageSwitchesTheMode) {
  EnsureAppModeInfo();
  Delivered();
  HandleSetAppModeMessage(5);  // already in force: no reply
  // Modes 0 and 6 are outside 1 to 5 and are ignored without a reply.
  HandleSetAppModeMessage(0);
  HandleSetAppModeMessage(6);
  EXPECT_EQ(Delivered(), Notices{});
  HandleSetAppModeMessage(2);
  EXPECT_EQ(TheAppModeInfo->AppMode, 2);
  EXPECT_EQ(Delivered(), (Notices{{MsgSetAppMode, 2}}));
}

TEST_F(AppModeInfoTest, NoticeCarriesTheProductOffset) {
  SetProductIdentity(2, "TaveloDVBS");
  EnsureAppModeInfo();
  EXPECT_EQ(Delivered(), (Notices{{30356, 5}}));
}

TEST(QtAppModeWindowTest, FixedFrameAndToolWindowOnAQtWindow) {
  App();
  QWidget widget;
  widget.resize(320, 240);
  widget.setMinimumSize(100, 80);
  widget.show();
  bool skin = false;
  int menus = 0;
  // The two callbacks receive the skin-frame visibility and the menu request that the adapter
  // forwards.
  TQtAppModeWindow frame(widget, [&](bool v) { skin = v; }, [&] { ++menus; });

  EXPECT_TRUE(frame.SetResizableFrame(false));
  // A fixed frame pins the maximum size to the minimum.
  EXPECT_EQ(widget.minimumSize(), widget.maximumSize());
  EXPECT_TRUE(frame.SetToolWindow(true));
  EXPECT_EQ(widget.windowType(), Qt::Tool);
  // Turning a shown widget into a tool window keeps it visible.
  EXPECT_TRUE(widget.isVisible());

  EXPECT_TRUE(frame.SetResizableFrame(true));
  // Making the frame resizable again restores the minimum size set before, 100×80.
  EXPECT_EQ(widget.minimumSize(), QSize(100, 80));
  EXPECT_TRUE(frame.SetToolWindow(false));
  EXPECT_EQ(widget.windowType(), Qt::Window);
  EXPECT_TRUE(widget.isWindow());

  // A window still being built (hidden) stays hidden.
  QWidget hidden;
  // Empty callbacks are allowed when the skin and menu calls are not used.
  TQtAppModeWindow hiddenFrame(hidden, {}, {});
  EXPECT_TRUE(hiddenFrame.SetToolWindow(true));
  EXPECT_FALSE(hidden.isVisible());

  frame.SetSkinFrameVisible(true);
  frame.ApplyAppModeMenu();
  EXPECT_TRUE(skin);
  EXPECT_EQ(menus, 1);
}
