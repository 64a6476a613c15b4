// Recording and time shift on the virtual satellites, measured in one run:
//   1. the CPU time of live view of "Alpha One" alone against live view while the service is
//      recorded into a program stream (the multiplexer and file writer on the tees), in
//      interleaved rounds of N seconds each; the medians and their ratio;
//   2. a time-shift buffer recorded for B seconds, then 20 seeks of its player to spread-out
//      percentages: the time from the seek command to the first new frame; the median;
//   3. the player 5 s behind the recording of a new buffer for a minute, reaching the end of
//      what its graph opened every few seconds: the seconds without a new picture (one at
//      the most on a quiet machine) and the longest time without one.
//
//   recording_bench [seconds per round (default 20)] [rounds (default 3)] [buffer seconds (default 600)]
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
#include "TimeShiftInfo.h"
#include "VideoWindow.h"
#include "media/GstRuntime.h"

namespace {

using bench::CpuSeconds;
using bench::Median;
using bench::Pump;
using bench::TClock;

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int bufferSeconds = argc > 3 ? std::max(10, std::atoi(argv[3])) : 600;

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

  std::printf("recording_bench: %d rounds of %d s each, a %d s time-shift buffer; load average at start:",
              rounds, seconds, bufferSeconds);
  std::printf("%s\n", bench::LoadAverageText().c_str());
  if (!engine->StartLive()) {
    std::fprintf(stderr, "live view did not start\n");
    return 1;
  }
  Pump(std::chrono::seconds(3));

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

  // 3. The player near the live end of a new buffer.
  if (!StartTimeShift()) {
    std::fprintf(stderr, "time shift did not start again\n");
    return 1;
  }
  Pump(std::chrono::seconds(5));
  if (!StartTimeShiftPlayback()) {
    std::fprintf(stderr, "the player did not start near the live end\n");
    return 1;
  }
  TTimeShiftPlaybackProject& follower = *TheTimeShiftPlayback;
  int stills = 0;
  double longest = 0;
  uint64_t lastFrames = follower.VideoWindow->FrameCount();
  auto lastFrame = TClock::now();
  for (auto second = TClock::now() + std::chrono::seconds(1), end = TClock::now() + std::chrono::seconds(60);
       second <= end; second += std::chrono::seconds(1)) {
    const uint64_t atSecond = follower.VideoWindow->FrameCount();
    while (TClock::now() < second) {
      QApplication::processEvents(QEventLoop::AllEvents, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (const uint64_t now = follower.VideoWindow->FrameCount(); now != lastFrames) {
        longest = std::max(longest, bench::Ms(TClock::now() - lastFrame));
        lastFrames = now;
        lastFrame = TClock::now();
      }
    }
    if (follower.VideoWindow->FrameCount() == atSecond) ++stills;
  }
  longest = std::max(longest, bench::Ms(TClock::now() - lastFrame));
  std::printf("time-shift player 5 s behind the recording for 60 s: %d s without a new picture, the longest "
              "time without one %.0f ms\n",
              stills, longest);
  StopTimeShift();
  engine.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  std::filesystem::remove_all(root);
  return 0;
}
