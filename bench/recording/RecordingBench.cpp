// Recording and time shift on the virtual satellites, measured in one run:
//   1. the CPU time of live view of "Alpha One" alone against live view while the service is
//      recorded into a program stream (the multiplexer and file writer on the tees), in
//      interleaved rounds of N seconds each; the medians and their ratio;
//   2. a time-shift buffer recorded for B seconds, then 20 seeks of its player to spread-out
//      percentages: the time from the seek command to the first new frame; the median;
//   3. playback D seconds behind the recording against live view, in rounds: each round
//      starts a new time shift, measures its live picture for the D seconds the buffer takes,
//      then plays the buffer back from Play on for at least N seconds and twice D (well past
//      the length the buffer had when the player opened it). Both sides take in the start of
//      the time shift: its re-tune stops the stream for a moment, and the picture stands
//      until the first picture after that gap that stands alone. Each side reports the longest
//      time the picture stood still, the pictures of the stream it skipped and the pictures
//      it showed damaged (read from the test pictures' moving square), its frames a second
//      and its CPU time; the medians follow, and the CPU ratio of playback to live view.
//
//   recording_bench [seconds per round (default 20)] [rounds (default 3)] [buffer seconds
//                   (default 600)] [seconds behind (default 10)] [--player-only]
// --player-only runs part 3 alone.
//
// Runs headless (offscreen Qt, the counting audio sink) with its own registry and data
// folders; the virtual satellites and streams are read from the program folder.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSky.h"
#include "BenchSupport.h"
#include "CaptureRecording.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "MainInfo.h"
#include "OEMInfo.h"
#include "PictureSequence.h"
#include "TimeShiftInfo.h"
#include "VideoWindow.h"
#include "media/GstRuntime.h"

namespace {

using bench::CpuSeconds;
using bench::Median;
using bench::Pump;
using bench::TClock;
using picturesequence::TPictureSequence;

// One side of part 3 over its slices.
struct TSide {
  std::vector<double> StillMs, Skipped, Damaged, FramesPerSecond, CpuShare;

  void Add(const TPictureSequence::TResult& seen, double cpuSeconds, double wallSeconds) {
    StillMs.push_back(seen.LongestStillMs);
    Skipped.push_back(static_cast<double>(seen.Skipped));
    Damaged.push_back(static_cast<double>(seen.Damaged));
    FramesPerSecond.push_back(seen.Seconds > 0 ? static_cast<double>(seen.Frames - 1) / seen.Seconds : 0);
    CpuShare.push_back(cpuSeconds / wallSeconds);
  }
  void PrintLast(const char* what) const {
    std::printf(" %s: longest still %.0f ms, %.0f pictures skipped, %.0f damaged, %.1f frames/s, %.1f %% of one core;",
                what, StillMs.back(), Skipped.back(), Damaged.back(), FramesPerSecond.back(), 100 * CpuShare.back());
  }
  void PrintMedians(const char* what) const {
    std::printf("%s: median longest still %.0f ms (most %.0f ms), median %.0f pictures skipped (most %.0f), median %.0f "
                "damaged (most %.0f), %.1f frames/s, %.1f %% of one core\n",
                what, Median(StillMs), *std::max_element(StillMs.begin(), StillMs.end()), Median(Skipped),
                *std::max_element(Skipped.begin(), Skipped.end()), Median(Damaged),
                *std::max_element(Damaged.begin(), Damaged.end()), Median(FramesPerSecond), 100 * Median(CpuShare));
  }
};

// Watches the window's pictures for the time; the side gets what they showed and the CPU time.
void MeasurePictures(TVideoWindow& window, std::chrono::seconds length, TSide& side) {
  TPictureSequence pictures;
  pictures.Watch(window);
  const double cpuBefore = CpuSeconds();
  const auto start = TClock::now();
  Pump(length);
  const double wall = std::chrono::duration<double>(TClock::now() - start).count();
  side.Add(pictures.Result(), CpuSeconds() - cpuBefore, wall);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  bool playerOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--player-only") playerOnly = true;
    else counts.push_back(std::atoi(argv[i]));
  }
  const int seconds = counts.size() > 0 ? std::max(1, counts[0]) : 20;
  const int rounds = counts.size() > 1 ? std::max(1, counts[1]) : 3;
  const int bufferSeconds = counts.size() > 2 ? std::max(10, counts[2]) : 600;
  const int behindSeconds = counts.size() > 3 ? std::max(4, counts[3]) : 10;

  const std::string root = bench::MakeIsolatedRun("tavelo-recording-bench");
  if (root.empty()) return 1;
  QApplication app(argc, argv);
  platform::media::EnsureGstInitialised();

  QWidget mainWindow;
  mainWindow.resize(720, 576);
  mainWindow.show();
  VideoWindowHost.VideoArea = [] { return QRect(0, 0, 720, 576); };

  TheOEMInfo = std::make_unique<TOEMInfo>();
  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->UseVMR = true;
  TheMainInfo->RecordFolder = root + "/";
  TheMainInfo->DevicePrefix = "DVBS_";
  TheDishInfo = std::make_unique<TDishInfo>();
  TheDishInfo->SetDiseqcMode(2);
  TheDishInfo->SetLNB(1, bench::UniversalLnb(192));
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TheChannelInfo->AddChannel(bench::VirtualChannel("Alpha One", 10744, 1, 22000, 192, 257, 258), false, false);
  TheChannelInfo->SetCurrent(1);
  auto engine = std::make_unique<TDVBSInfo>(&mainWindow);
  TheCaptureInfo = engine.get();
  TheDishInfo->SetSwitch(engine.get());
  CaptureInfoRecord.TimeShiftNamedFile = false;

  std::printf("recording_bench: %d rounds of %d s each, a %d s time-shift buffer, playback %d s behind; load average "
              "at start:",
              rounds, seconds, bufferSeconds, behindSeconds);
  std::printf("%s\n", bench::LoadAverageText().c_str());
  if (!engine->StartLive()) {
    std::fprintf(stderr, "live view did not start\n");
    return 1;
  }
  Pump(std::chrono::seconds(3));

  if (!playerOnly) {
    // 1. Watching alone and watching while recording, interleaved.
    std::vector<double> watching, recording;
    for (int round = 0; round < rounds; ++round) {
      double before = CpuSeconds();
      Pump(std::chrono::seconds(seconds));
      watching.push_back(CpuSeconds() - before);

      engine->StopLive();
      if (!StartCaptureRecording()) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
      }
      before = CpuSeconds();
      Pump(std::chrono::seconds(seconds));
      recording.push_back(CpuSeconds() - before);
      StopCaptureRecording();
      const auto size = std::filesystem::file_size(engine->OutputPath);
      std::printf("round %d: watching %.2f s CPU, watching and recording %.2f s CPU (%.1f MB recorded)\n", round + 1,
                  watching.back(), recording.back(), static_cast<double>(size) / 1e6);
      std::filesystem::remove(engine->OutputPath);
      engine->RestartLive();
      Pump(std::chrono::seconds(2));
    }
    const double watchMedian = Median(watching), recordMedian = Median(recording);
    std::printf("median CPU per %d s: watching %.2f s (%.1f %% of one core), watching and recording %.2f s; "
                "recording adds %.1f %%\n",
                seconds, watchMedian, 100 * watchMedian / seconds, recordMedian,
                100 * (recordMedian - watchMedian) / watchMedian);

    // 2. Seeks in the time-shift player on a grown buffer.
    engine->StopLive();
    if (!StartTimeShift()) {
      std::fprintf(stderr, "time shift did not start\n");
      return 1;
    }
    for (int s = 0; s < bufferSeconds; ++s) {
      Pump(std::chrono::seconds(1));
    }
    if (!StartTimeShiftPlayback()) {
      std::fprintf(stderr, "the player did not start\n");
      return 1;
    }
    TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
    Pump(std::chrono::seconds(2));
    std::vector<double> seeks;
    for (int i = 0; i < 20; ++i) {
      const int32_t percent = (i * 37 + 11) % 90 + 5;
      const uint64_t frames = player.VideoWindow->FrameCount();
      const auto command = TClock::now();
      player.SeekPercent(percent);
      while (player.VideoWindow->FrameCount() == frames && TClock::now() - command < std::chrono::seconds(5)) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const double ms = bench::Ms(TClock::now() - command);
      seeks.push_back(ms);
      std::printf("seek %2d to %2d %%: first new frame after %.0f ms\n", i + 1, percent, ms);
      Pump(std::chrono::milliseconds(700));
    }
    std::printf("time-shift seek to first new frame: median %.0f ms over %zu seeks on a %d s buffer\n", Median(seeks),
                seeks.size(), bufferSeconds);
    StopTimeShift();
  }

  // 3. Playback near the live end against live view, in rounds.
  engine->StopLive();
  TSide live, playback;
  std::vector<double> cpuRatios;
  const auto playbackLength = std::chrono::seconds(std::max(seconds, 2 * behindSeconds));
  for (int round = 1; round <= rounds; ++round) {
    if (!StartTimeShift()) {
      std::fprintf(stderr, "time shift did not start near the live end\n");
      return 1;
    }
    MeasurePictures(*engine->VideoWindow, std::chrono::seconds(behindSeconds), live);
    if (!StartTimeShiftPlayback()) {
      std::fprintf(stderr, "the player did not start near the live end\n");
      return 1;
    }
    MeasurePictures(*TheTimeShiftPlayback->VideoWindow, playbackLength, playback);
    cpuRatios.push_back(playback.CpuShare.back() / live.CpuShare.back());
    std::printf("round %d:", round);
    live.PrintLast("live view");
    playback.PrintLast("playback");
    std::printf(" CPU playback / live view %.2f (load%s)\n", cpuRatios.back(), bench::LoadAverageText().c_str());
    std::fflush(stdout);
    StopTimeShift();
  }
  std::printf("playback %d s behind the recording for %lld s from Play on, against live view during the time shift, "
              "%d rounds:\n",
              behindSeconds, static_cast<long long>(playbackLength.count()), rounds);
  live.PrintMedians("live view");
  playback.PrintMedians("playback");
  std::printf("CPU playback / live view: median %.2f\n", Median(cpuRatios));
  engine.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  std::filesystem::remove_all(root);
  return 0;
}
