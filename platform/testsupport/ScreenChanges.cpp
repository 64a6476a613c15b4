/*
 * Reads a screen rectangle back from an X server on a thread of its own, hashing each read and
 * timing the changes, and hands the tallies to whoever calls Stop. The constructor starts Read on
 * thread_. Read opens its own display connection, clips the area to the screen, then reads at the
 * requested rate until stop_ is set. Stop sets stop_, joins the thread and returns result_, which
 * only the reading thread writes until then.
 */
#include "ScreenChanges.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace testsupport {

namespace {

// FNV-1a over the area's pixels, row by row (the image's rows may carry padding).
uint64_t PictureHash(const XImage& image) {
  uint64_t hash = 14695981039346656037ull;
  // Only width times bytes per pixel are hashed in each row; the padding up to bytes_per_line is
  // skipped, so equal pictures hash alike.
  const size_t row = static_cast<size_t>(image.width) * static_cast<size_t>(image.bits_per_pixel / 8);
  for (int y = 0; y < image.height; ++y) {
    const auto* p = reinterpret_cast<const unsigned char*>(image.data) + static_cast<ptrdiff_t>(y) * image.bytes_per_line;
    for (size_t i = 0; i < row; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

TScreenChanges::TScreenChanges(const std::string& display, TScreenArea area, int32_t readsPerSecond)
    : thread_(&TScreenChanges::Read, this, display, area, readsPerSecond) {}

TScreenChanges::~TScreenChanges() { Stop(); }

TScreenChanges::TResult TScreenChanges::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return result_;
}

void TScreenChanges::Read(std::string display, TScreenArea area, int32_t readsPerSecond) {
  Display* x = XOpenDisplay(display.c_str());
  // Only what lies on the screen (a read beyond it is an X error).
  if (x) {
    // Clipping example on a 1280-wide screen: X=1200, Width=200 gives right 1280 and Width 80;
    // X=-10, Width=50 gives right 40, X 0 and Width 40.
    const int32_t right = std::min(area.X + area.Width, DisplayWidth(x, DefaultScreen(x)));
    const int32_t bottom = std::min(area.Y + area.Height, DisplayHeight(x, DefaultScreen(x)));
    area.X = std::max(area.X, 0), area.Y = std::max(area.Y, 0);
    area.Width = right - area.X, area.Height = bottom - area.Y;
  }
  if (!x || area.Width <= 0 || area.Height <= 0) {
    if (x) XCloseDisplay(x);
    return;
  }
  using TClock = std::chrono::steady_clock;
  // The period is whole nanoseconds: 300 reads a second gives 3,333,333 ns, and zero or a negative
  // rate becomes one read a second.
  const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max(readsPerSecond, 1));
  std::optional<uint64_t> last;
  TClock::time_point first, latest, changed;
  for (auto next = TClock::now(); !stop_; next += period) {
    std::this_thread::sleep_until(next);
    XImage* image = XGetImage(x, DefaultRootWindow(x), area.X, area.Y, static_cast<unsigned>(area.Width),
                              static_cast<unsigned>(area.Height), AllPlanes, ZPixmap);
    // A failed read is skipped without being counted.
    if (!image) continue;
    const uint64_t hash = PictureHash(*image);
    XDestroyImage(image);
    latest = TClock::now();
    // The first read only sets the start times; a change is counted only against an earlier read.
    if (!last) first = latest;
    else if (hash != *last) ++result_.Changes;
    if (!last || hash != *last) changed = latest;
    // The still time is measured at each read from the last change, so a still span counts up to
    // the latest read that saw it unchanged.
    result_.LongestStill = std::max(result_.LongestStill, std::chrono::duration<double>(latest - changed).count());
    last = hash;
    ++result_.Reads;
    // Behind by more than a period (a loaded machine): go on from now.
    if (TClock::now() > next + period) next = TClock::now();
  }
  // With no successful read Seconds stays 0, so PerSecond gives 0.
  if (last) result_.Seconds = std::chrono::duration<double>(latest - first).count();
  XCloseDisplay(x);
}

}  // namespace testsupport
