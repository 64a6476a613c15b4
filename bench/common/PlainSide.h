#pragma once
// The plain GStreamer pipeline that a benchmark measures live view against, running in a
// child process (live_bench --plain <stream file> <width> <height> <x|fake>): paused between
// slices, it plays one slice when asked and answers the slice's CPU seconds, so the
// machine's load falls on both sides alike and each side's CPU time is its own.
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace bench {

class TPlainSide {
 public:
  // program: the live_bench executable; sink "x" shows the picture with an X image sink on
  // the display, "fake" ends it in a synchronised fake sink.
  TPlainSide(const std::string& program, const std::string& streamFile, int width, int height, const std::string& sink);
  ~TPlainSide();
  TPlainSide(const TPlainSide&) = delete;
  TPlainSide& operator=(const TPlainSide&) = delete;
  // CPU seconds of one slice of that many seconds, negative when it failed.
  double Run(double seconds);

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace bench
