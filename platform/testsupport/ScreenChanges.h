#pragma once
// Counts the pictures that reach an X screen: a rectangle of the screen is read back from
// the X server at a steady rate, on a thread and a connection of its own, and every read
// that differs from the one before counts as a new picture. A rectangle of a picture that
// changes in every frame (the test pictures' noise band) thus counts the frames shown.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testsupport {

struct TScreenArea {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;  // in the root window's coordinates
};

class TScreenChanges {
 public:
  struct TResult {
    int64_t Changes = 0;  // reads that differed from the read before
    int64_t Reads = 0;
    double Seconds = 0;   // from the first read to the last
    double LongestStill = 0;  // the longest time the area stood still, seconds
    double PerSecond() const { return Seconds > 0 ? static_cast<double>(Changes) / Seconds : 0; }
  };

  // Starts reading the area of the display (":N") readsPerSecond times a second.
  TScreenChanges(const std::string& display, TScreenArea area, int32_t readsPerSecond = 300);
  ~TScreenChanges();  // Stop
  TScreenChanges(const TScreenChanges&) = delete;
  TScreenChanges& operator=(const TScreenChanges&) = delete;

  // Ends the reading; what it saw (nothing when the display could not be reached).
  TResult Stop();

 private:
  void Read(std::string display, TScreenArea area, int32_t readsPerSecond);
  std::atomic<bool> stop_{false};
  TResult result_;
  std::thread thread_;
};

}  // namespace testsupport
