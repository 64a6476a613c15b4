#pragma once
// Which pictures of a test stream reach an X screen, in order: a row of the screen through
// the test pictures' moving square (PicturePlace.h) is read back at a steady rate, on a
// thread and an X connection of its own, and each change of the square's place counts as a
// picture shown. The run then shows the pictures of the stream skipped between two shown
// ones, the reads that changed but showed no square (a damaged picture; a row all dark is a
// window with no picture yet, counted apart) and the longest time the square stood still.
#include "PicturePlace.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace picturesequence {

class TScreenPictureSequence {
 public:
  struct TResult {
    int64_t Pictures = 0;  // changes of the square's place
    int64_t Skipped = 0;
    int64_t Damaged = 0;
    int64_t Blank = 0;  // reads that changed to a row all dark
    double LongestStillMs = 0;
    double Seconds = 0;
    double PerSecond() const { return Seconds > 0 ? static_cast<double>(Pictures) / Seconds : 0; }
    // Adds another watch's run, as if it followed this one.
    void Add(const TResult& other) {
      Pictures += other.Pictures;
      AddLossesAndStills(*this, other);
    }
  };

  // Reads the row of the display (":N") from (x, y), width pixels long: the picture's row
  // through its square, the picture being that wide on the screen.
  TScreenPictureSequence(const std::string& display, int32_t x, int32_t y, int32_t width, int32_t readsPerSecond = 300)
      : thread_(&TScreenPictureSequence::Read, this, display, x, y, width, readsPerSecond) {}
  ~TScreenPictureSequence() { Stop(); }
  TScreenPictureSequence(const TScreenPictureSequence&) = delete;
  TScreenPictureSequence& operator=(const TScreenPictureSequence&) = delete;

  // The square's place in the picture read last; -1 without a square, -2 before the first read.
  int32_t Place() const { return place_; }
  // The pictures counted so far, while it reads.
  int64_t PicturesSoFar() const { return pictures_; }

  TResult Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  void Read(std::string display, int32_t x, int32_t y, int32_t width, int32_t readsPerSecond) {
    Display* server = XOpenDisplay(display.c_str());
    if (!server) return;
    if (x < 0 || y < 0 || width <= 0 || x + width > DisplayWidth(server, DefaultScreen(server)) ||
        y >= DisplayHeight(server, DefaultScreen(server))) {
      XCloseDisplay(server);
      return;
    }
    using TClock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max(readsPerSecond, 1));
    int32_t place = -2;  // none read yet
    TClock::time_point first{}, changed{};
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4), before;
    for (auto next = TClock::now(); !stop_; next += period) {
      std::this_thread::sleep_until(next);
      XImage* image = XGetImage(server, DefaultRootWindow(server), x, y, static_cast<unsigned>(width), 1, AllPlanes,
                                ZPixmap);
      if (!image) continue;
      for (int32_t i = 0; i < width; ++i) {
        const unsigned long pixel = XGetPixel(image, i, 0);
        row[4 * i] = pixel & 0xFF;
        row[4 * i + 1] = (pixel >> 8) & 0xFF;
        row[4 * i + 2] = (pixel >> 16) & 0xFF;
        row[4 * i + 3] = 0;
      }
      XDestroyImage(image);
      place_ = PlaceInRow(row.data(), width);
      const auto now = TClock::now();
      if (place == -2) {
        first = changed = now;
        place = PlaceInRow(row.data(), width);
        before = row;
        continue;
      }
      result_.Seconds = std::chrono::duration<double>(now - first).count();
      if (row != before) {
        before = row;
        const int32_t seen = PlaceInRow(row.data(), width);
        const bool dark = std::all_of(row.begin(), row.end(), [](uint8_t v) { return v < 40; });
        if (seen < 0 && dark) {
          ++result_.Blank;
        } else if (seen < 0) {
          ++result_.Damaged;
        } else if (seen != place) {
          if (place >= 0) result_.Skipped += (seen - place + kCycle) % kCycle - 1;
          ++result_.Pictures;
          ++pictures_;
          changed = now;
          place = seen;
        }
      }
      result_.LongestStillMs =
          std::max(result_.LongestStillMs, std::chrono::duration<double, std::milli>(now - changed).count());
      // Behind by more than a period (a loaded machine): go on from now.
      if (TClock::now() > next + period) next = TClock::now();
    }
    XCloseDisplay(server);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int32_t> place_{-2};
  std::atomic<int64_t> pictures_{0};
  TResult result_;
  std::thread thread_;
};

}  // namespace picturesequence
