// The teletext view as a child of a window: the page takes the right half beside the
// client-aligned video, follows the window's width, gives the whole area back when hidden
// and takes the bounds the full-screen layout gives it.
#include "TeletextView.h"

#include <gtest/gtest.h>

#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "VideoWindow.h"

namespace {

TEST(TeletextView, SplitBesideTheVideoFollowsTheWindow) {
  EngineTestApplication();
  testsupport::TIsolatedEnvironment env;
  QWidget window;
  window.resize(800, 600);
  TTeletextViewLogic::THooks hooks;
  hooks.CreateTimer = [] { return std::make_unique<platform::TManualTimer>(); };
  hooks.CreatePages = [&env](TTeletextInfo::TShowHandler onShow) {
    auto pages = std::make_unique<TTeletextInfo>(std::move(onShow), env.Root() + "/");
    pages->Wait = [](int32_t) {};
    return pages;
  };
  TTeletextView view(&window, hooks);
  auto* video = new TVideoWindow(&window);
  video->SetAlign(TAlign::Client);
  // Other children of the window (its frame and buttons) keep their places.
  auto* button = new QWidget(&window);
  button->setGeometry(160, 50, 19, 13);
  window.show();
  EXPECT_EQ(video->geometry(), QRect(0, 0, 800, 600));
  EXPECT_EQ(TeletextView(), &view.Logic());

  view.Logic().ShowTeletext(10744, 261);
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.geometry(), QRect(400, 0, 400, 600));
  EXPECT_EQ(video->geometry(), QRect(0, 0, 400, 600));

  window.resize(1000, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.geometry(), QRect(500, 0, 500, 500));
  EXPECT_EQ(video->geometry(), QRect(0, 0, 500, 500));

  // With the skin frame's left border the page is narrower by it.
  view.LeftBorderWidth = [] { return 11; };
  window.resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.geometry(), QRect(411, 0, 389, 600));
  EXPECT_EQ(video->geometry(), QRect(0, 0, 411, 600));

  // Full screen: the video window's layout places the page.
  VideoWindowHost.SetTeletextBounds(960, 0, 960, 1080);
  EXPECT_EQ(view.geometry(), QRect(960, 0, 960, 1080));

  view.Logic().HideTeletext();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(video->geometry(), QRect(0, 0, 800, 600));
  EXPECT_EQ(button->geometry(), QRect(160, 50, 19, 13));
}

}  // namespace
