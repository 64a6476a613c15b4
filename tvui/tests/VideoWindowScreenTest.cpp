// The video window on a real X server: frames reach the screen from the renderer's thread
// while the user-interface thread is busy, and never over what lies on top of the window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <thread>

#include "NorvaleTestSetup.h"
#include "VideoFrameTestSupport.h"
#include "VideoWindow.h"
#include "WidgetTestApplication.h"
#include "media/VideoRenderer.h"
#include "WaitScale.h"

// Last: Xlib's macros clash with Qt's and GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr QRect kVideo(10, 20, 160, 120);
constexpr QRect kCover(10, 20, 40, 30);  // an opaque widget over the video's top-left corner


// Runs the event loop until the condition holds or the time is up; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < testsupport::Scaled(milliseconds)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// The colour the X server shows at a point of the window.
QRgb ScreenPixel(Display* display, unsigned long window, QPoint at) {
  XImage* image = XGetImage(display, window, at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return qRgb(static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF));
}

class VideoWindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.Start());
    // The test program's application is made here, on the test's own X server.
    ::setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    testsupport::WidgetTestApplication();
    display_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  tvuitest::TXvfb xvfb_;
  Display* display_ = nullptr;
};

TEST_F(VideoWindowScreenTest, FramesReachTheScreenWhileTheWindowIsBusyAndLeaveWhatCoversIt) {
  QWidget top;
  top.setGeometry(0, 0, 200, 160);
  auto* video = new TVideoWindow(&top);
  video->setGeometry(kVideo);
  auto* cover = new QWidget(&top);
  cover->setGeometry(kCover);
  cover->setAutoFillBackground(true);
  QPalette palette = cover->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  cover->setPalette(palette);
  top.show();
  ASSERT_TRUE(WaitFor([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }, 10000));
  WaitFor([] { return false; }, 500);  // the window has looked at what covers it

  // One frame from another thread while this (the user-interface) thread does not run the
  // event loop: it is on the screen at once.
  std::thread([&] { video->PresentFrame(SolidFrame(kVideo.width(), kVideo.height(), 0xFF0000)); }).join();
  const unsigned long window = top.winId();
  EXPECT_EQ(ScreenPixel(display_, window, kVideo.center()), qRgb(255, 0, 0));
  EXPECT_EQ(ScreenPixel(display_, window, kCover.center()), qRgb(0, 0, 255));
  EXPECT_EQ(video->Grab().pixel(kVideo.width() / 2, kVideo.height() / 2), qRgb(255, 0, 0));

  // With an overlay to blend the window paints the frame and the overlay itself.
  QImage mark(8, 8, QImage::Format_ARGB32);
  mark.fill(qRgb(0, 255, 0));
  video->SetOverlay(this, TVideoOverlay{mark, QRectF(0.5, 0.5, 0.25, 0.25), 1.0});
  std::thread([&] { video->PresentFrame(SolidFrame(kVideo.width(), kVideo.height(), 0xFFFF00)); }).join();
  const QPoint overlay = kVideo.topLeft() + QPoint(kVideo.width() * 5 / 8, kVideo.height() * 5 / 8);
  EXPECT_TRUE(WaitFor([&] { return ScreenPixel(display_, window, overlay) == qRgb(0, 255, 0); }, 10000));
  EXPECT_EQ(ScreenPixel(display_, window, kVideo.center() - QPoint(20, 20)), qRgb(255, 255, 0));
  video->RemoveOverlay(this);
}

}  // namespace
