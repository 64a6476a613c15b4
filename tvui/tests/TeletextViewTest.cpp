// The teletext view as a child of a window: the page takes the right half beside the
// client-aligned video, follows the window's width, gives the whole area back when hidden
// and takes the bounds the full-screen layout gives it; drawn at any of these sizes, the
// page keeps the strokes of its glyphs.
#include "TeletextView.h"

#include <QPixmap>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "VideoWindow.h"

namespace {

// Timers driven by hand and pages read from the environment's data folder at once.
TTeletextViewLogic::THooks HandDrivenHooks(testsupport::TIsolatedEnvironment& env) {
  TTeletextViewLogic::THooks hooks;
  hooks.CreateTimer = [] { return std::make_unique<platform::TManualTimer>(); };
  hooks.CreatePages = [&env](TTeletextInfo::TShowHandler onShow) {
    auto pages = std::make_unique<TTeletextInfo>(std::move(onShow), env.Root() + "/");
    pages->Wait = [](int32_t) {};
    return pages;
  };
  return hooks;
}

TEST(TeletextView, SplitBesideTheVideoFollowsTheWindow) {
  EngineTestApplication();
  testsupport::TIsolatedEnvironment env;
  QWidget window;
  window.resize(800, 600);
  TTeletextView view(&window, HandDrivenHooks(env));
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

// The mean brightness (0 to 1) of a rectangle of a picture.
double Brightness(const QImage& picture, const QRect& area) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) sum += picture.pixelColor(x, y).lightnessF();
  return sum / std::max(1, area.width() * area.height());
}

TEST(TeletextView, EveryCellKeepsItsStrokesAtEverySize) {
  EngineTestApplication();
  testsupport::TIsolatedEnvironment env;
  // Page 100 with thin strokes in every row of text: white on black.
  std::string page(12, '\0');
  for (int row = 1; row <= 24; ++row) {
    std::string text = row % 2 == 1 ? "  Service FLASHING illicit 1111 |||| lil" : "  Nachrichten Wetter Sport 0123456789 ##";
    page += text.substr(0, 40) + std::string(40 - std::min<size_t>(40, text.size()), ' ');
  }
  const std::string folder = TTeletextInfo::PageFolderOf(env.Root() + "/", 10744, 261);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + TTeletextInfo::PageFileName(100, 0), std::ios::binary).write(page.data(), 972);

  QWidget window;
  window.resize(640, 480);
  TTeletextView view(&window, HandDrivenHooks(env));
  window.show();
  view.Logic().ShowTeletext(10744, 261);
  const QImage source = view.Logic().Picture;
  ASSERT_EQ(source.size(), QSize(400, 288));

  // Beside the picture in the window's normal size, a small window, full screen.
  for (const QSize size : {QSize(309, 388), QSize(200, 150), QSize(960, 1080)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    VideoWindowHost.SetTeletextBounds(0, 0, size.width(), size.height());
    ASSERT_EQ(view.size(), size);
    const QImage shown = view.grab().toImage();
    // The share of its ink that the faintest cell keeps.
    double faintest = 1;
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 40; ++column) {
        const double ink = Brightness(source, QRect(column * 10, row * 12, 10, 12));
        if (ink < 0.05) continue;
        const QRect cell(QPoint(column * size.width() / 40, row * size.height() / 24),
                         QPoint((column + 1) * size.width() / 40 - 1, (row + 1) * size.height() / 24 - 1));
        faintest = std::min(faintest, Brightness(shown, cell) / ink);
      }
    EXPECT_GT(faintest, 0.7) << "a cell lost strokes";
  }
}

}  // namespace
