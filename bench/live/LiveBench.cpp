// Live playback on the virtual satellites, measured in one run:
//   1. CPU time of live view of an SD MPEG-2 service ("Alpha One": 720x576 MPEG-2 video and
//      MPEG-1 layer II audio) through the engine's whole graph (tuner, parser, demultiplexer,
//      family decoders, video window shown at the size of the main window's first start,
//      audio sink), against a plain GStreamer pipeline doing the same pixel work on the
//      service's stream file (filesrc ! tsdemux ! parse ! decode on one thread ! scale to
//      the shown size ! convert ! sink, synchronised, looped). The sink is an X image sink
//      when live view runs in a real window (QT_QPA_PLATFORM=xcb with a display), else a fake
//      sink, as live view then paints offscreen. The two run in short slices taken in turn,
//      so the machine's other load falls on both alike; both block in their event loops
//      while measured. The plain pipeline runs in a child process, so the resident memory
//      printed for live view is its own;
//   2. channel changes from the command to the first frame of the new service, to another
//      satellite's transponder and on the same transponder (the tune waits 300 ms after
//      its commit and 200 ms before each PID map, so a change costs at least 700 ms);
//      the median is printed;
//   3. live view's resident memory over repeated stops and resumes of the graph (each
//      resume builds the pipeline afresh) and over the channel changes: the first and last
//      figures and the most.
//
//   live_bench [slice seconds (default 4)] [slices (default 15)] [channel changes (default 9)]
//              [stops and resumes (default 10)]
//   live_bench --soak [minutes (default 30)] [stops and resumes a minute (default 0)]
//              [channel changes a minute (default 0)]
//              live view only; resident memory every minute
//
// Headless by default (offscreen Qt, the counting audio sink) with its own registry and data
// folders; the virtual satellites and streams are read from the program folder. Norvale
// itself, in its real window on an X server, is measured by start_bench --live.
#include <gst/gst.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSky.h"
#include "BenchSupport.h"
#include "PlainSide.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "Folders.h"
#include "MainInfo.h"
#include "VideoWindow.h"
#include "media/GstRuntime.h"
#include "media/VideoRenderer.h"

namespace {

using bench::CpuSeconds;
using bench::Median;
using TClock = std::chrono::steady_clock;

// The picture's place in Norvale's 640x480 main window at its first start.
const QRect kVideoArea(11, 67, 618, 388);

struct TService {
  const char* Name;
  int32_t Frequency, Polarisation, SymbolRate, SatelliteId, VideoPid, AudioPid;
  uint32_t Rgb;
};
const TService kServices[] = {
    {"Alpha One", 10744, 1, 22000, 192, 257, 258, 0x2040C0},
    {"Beta One", 10971, 1, 29700, 130, 1281, 1282, 0x20A0A0},
    {"Alpha Two", 10744, 1, 22000, 192, 273, 274, 0x20A040},
};

TChannelRecord Record(const TService& s) {
  return bench::VirtualChannel(s.Name, s.Frequency, s.Polarisation, s.SymbolRate, s.SatelliteId, s.VideoPid, s.AudioPid);
}

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Blocks in the Qt event loop for the duration (no polling).
void RunEvents(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

bool ShowsColour(TDVBSInfo& engine, uint32_t rgb) {
  if (!engine.VideoWindow) return false;
  auto renderer = std::dynamic_pointer_cast<platform::media::TVideoRenderer>(engine.VideoWindow->Renderer());
  const auto frame = renderer ? renderer->LastFrame() : std::nullopt;
  if (!frame || frame->Width < 100 || frame->Height < 100) return false;
  const uint8_t* p = &frame->Pixels[static_cast<size_t>(60 * frame->Stride + 60 * 4)];
  const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
  return near(p[2], (rgb >> 16) & 0xFF) && near(p[1], (rgb >> 8) & 0xFF) && near(p[0], rgb & 0xFF);
}

// Milliseconds until the service's picture shows (looked at every 5 ms from the event
// loop), -1 after the limit.
double WaitForPicture(TDVBSInfo& engine, uint32_t rgb, TClock::time_point since, std::chrono::seconds limit) {
  QEventLoop loop;
  double shown = -1;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (ShowsColour(engine, rgb)) {
      shown = std::chrono::duration<double, std::milli>(TClock::now() - since).count();
      loop.quit();
    } else if (TClock::now() - since > limit) {
      loop.quit();
    }
  });
  look.start(5);
  if (!ShowsColour(engine, rgb)) loop.exec();
  else shown = std::chrono::duration<double, std::milli>(TClock::now() - since).count();
  return shown;
}

// The plain pipeline, in a child process: paused between slices; "run <seconds>" on its
// input plays one slice blocking on the pipeline's bus and answers the slice's CPU seconds
// (negative when it failed); "quit" ends it.
//
// It does the pixel work live view does: one decoder thread (as the engine's decoder for a
// standard-definition picture), the picture scaled to the shown size first (nearest
// neighbour) and converted to BGRx at that size, then an X image sink on the display when
// live view runs in a real window there (\"x\"), else a synchronised fake sink (\"fake\").
int PlainChild(const std::string& file, int width, int height, const std::string& sink) {
  gst_init(nullptr, nullptr);
  const std::string videoSink = sink == "x" ? "ximagesink sync=true" : "fakesink sync=true";
  const std::string description =
      "filesrc location=\"" + file +
      "\" ! tsdemux name=d program-number=101 "
      "d.video_0_0101 ! queue ! mpegvideoparse ! avdec_mpeg2video max-threads=1 ! videoscale method=0 ! "
      "videoconvert ! video/x-raw,format=BGRx,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
      " ! " + videoSink + " "
      "d.audio_0_0102 ! queue ! mpegaudioparse ! avdec_mp2float ! audioconvert ! audioresample ! fakesink sync=true";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    std::fprintf(stderr, "plain pipeline: %s\n", error ? error->message : "cannot be made");
    if (error) g_error_free(error);
    return 1;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
  char command[64];
  double seconds = 0;
  while (std::fgets(command, sizeof command, stdin) && std::sscanf(command, "run %lf", &seconds) == 1) {
    const double cpuBefore = CpuSeconds();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const auto end = TClock::now() + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
    bool failed = false;
    for (auto now = TClock::now(); now < end && !failed; now = TClock::now()) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count();
      GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left),
                                                       static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (!message) continue;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
      else failed = true;
      gst_message_unref(message);
    }
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    std::printf("%f\n", failed ? -1.0 : CpuSeconds() - cpuBefore);
    std::fflush(stdout);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 5 && std::string(argv[1]) == "--plain")
    return PlainChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  const bool soak = argc > 1 && std::string(argv[1]) == "--soak";
  const int sliceSeconds = !soak && argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const int slices = !soak && argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const int changes = !soak && argc > 3 ? std::max(0, std::atoi(argv[3])) : 9;
  const int restarts = !soak && argc > 4 ? std::max(0, std::atoi(argv[4])) : 10;
  const int soakMinutes = soak && argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  const int soakRestarts = soak && argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  const int soakChanges = soak && argc > 4 ? std::max(0, std::atoi(argv[4])) : 0;

  // Own folders for the registry (the tuning space) and data; headless Qt; counting sink.
  char pattern[] = "/tmp/tavelo-live-bench-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) return 1;
  struct TRemoveFolder {
    std::string Path;
    ~TRemoveFolder() { std::filesystem::remove_all(Path); }
  } removeFolder{root};
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const std::string dir = std::string(root) + "/" + name;
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  std::filesystem::permissions(std::string(root) + "/XDG_RUNTIME_DIR", std::filesystem::perms::owner_all);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TAVELO_FAKE_AUDIO", "1", 1);
  setenv("TAVELO_DIALOG_LOG", (std::string(root) + "/dialogs.log").c_str(), 1);
  QApplication app(argc, argv);
  platform::media::EnsureGstInitialised();
  const std::string programFolder = platform::ProgramFolder();

  // The window a user sees at the first start: Norvale's 640x480 main window, whose skin
  // frame (11 px left and right, 67 px above, 25 px below) leaves 618x388 for the picture,
  // so every frame is scaled on its way to the screen.
  QWidget mainWindow;
  mainWindow.resize(640, 480);
  mainWindow.show();
  VideoWindowHost.VideoArea = [] { return kVideoArea; };

  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->UseVMR = true;
  TheDishInfo = std::make_unique<TDishInfo>();
  TheDishInfo->SetDiseqcMode(2);
  TheDishInfo->SetLNB(1, bench::UniversalLnb(192));
  TheDishInfo->SetLNB(2, bench::UniversalLnb(130));
  TheChannelInfo = std::make_unique<TChannelInfo>();
  for (const TService& s : kServices) TheChannelInfo->AddChannel(Record(s), false, false);
  TheChannelInfo->SetCurrent(1);
  auto engine = std::make_unique<TDVBSInfo>(&mainWindow);
  engine->LoadDefaults();
  TheDishInfo->SetSwitch(engine.get());
  const double idleResident = ResidentMB();

  // Starts live view of the first service (the first time with the graph's build, after
  // that on the built graph); milliseconds to its first picture, -1 when none.
  bool built = false;
  const auto startLive = [&] {
    TheChannelInfo->SetCurrent(1);
    const auto started = TClock::now();
    const bool playing = built ? engine->ResumeLive() : engine->StartLive();
    built = true;
    if (!playing) {
      std::fprintf(stderr, "the start command failed\n");
      return -1.0;
    }
    const double shown = WaitForPicture(*engine, kServices[0].Rgb, started, std::chrono::seconds(10));
    if (shown < 0) {
      int32_t locked = 0;
      engine->IsSignalLocked(locked);
      std::fprintf(stderr, "no picture: %llu frames shown, signal locked %d\n",
                   static_cast<unsigned long long>(engine->VideoWindow ? engine->VideoWindow->FrameCount() : 0), locked);
    }
    return shown;
  };

  if (soak) {
    std::printf("live_bench --soak: %d minutes of live view, %d stops and resumes and %d channel changes a minute; "
                "resident memory before the start %.1f MB\n",
                soakMinutes, soakRestarts, soakChanges, idleResident);
    if (startLive() < 0) {
      std::fprintf(stderr, "live view did not start\n");
      return 1;
    }
    std::vector<double> resident;
    int current = 0;  // the service shown, in kServices
    for (int minute = 1; minute <= soakMinutes; ++minute) {
      const double cpuBefore = CpuSeconds();
      const auto minuteEnd = TClock::now() + std::chrono::minutes(1);
      const auto step = std::chrono::milliseconds(60000 / (soakRestarts + soakChanges + 1));
      for (int i = 0; i < soakChanges; ++i) {
        RunEvents(step);
        current = (current + 1) % static_cast<int>(std::size(kServices));
        TheChannelInfo->SetCurrent(current + 1);
        engine->ChangeChannel(Record(kServices[current]));
      }
      for (int i = 0; i < soakRestarts; ++i) {
        RunEvents(step);
        engine->StopLive();
        if (startLive() < 0) {
          std::fprintf(stderr, "live view did not resume\n");
          return 1;
        }
        current = 0;
      }
      RunEvents(std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(TClock::duration::zero(), minuteEnd - TClock::now())));
      resident.push_back(ResidentMB());
      std::printf("minute %2d: resident %.1f MB, CPU %.1f %% of one core, %llu frames shown\n", minute, resident.back(),
                  100 * (CpuSeconds() - cpuBefore) / 60, static_cast<unsigned long long>(engine->VideoWindow->FrameCount()));
      std::fflush(stdout);
    }
    std::printf("resident: first minute %.1f MB, last %.1f MB, most %.1f MB, growth after the second minute %.1f MB\n",
                resident.front(), resident.back(), *std::max_element(resident.begin(), resident.end()),
                resident.back() - resident[std::min<size_t>(1, resident.size() - 1)]);
    engine->StopLive();
  } else {
    std::printf("live_bench: %d slices of %d s each side, taken in turn; %d channel changes; %d stops and resumes\n",
                slices, sliceSeconds, changes, restarts);
    // The plain side shows its picture the way live view does: at the video area's size, on
    // the X display when live view has a real window there.
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    bench::TPlainSide plain("/proc/self/exe", programFolder + "streams/A1_10744H.ts", kVideoArea.width(),
                            kVideoArea.height(), onX ? "x" : "fake");
    std::printf("plain pipeline: one decoder thread, scaled to %dx%d first, %s\n", kVideoArea.width(),
                kVideoArea.height(), onX ? "X image sink" : "fake sink (offscreen live view)");
    std::vector<double> liveCpu, plainCpu, ratios, resident, starts;
    for (int slice = 0; slice < slices; ++slice) {
      const double firstPicture = startLive();
      if (firstPicture < 0) {
        std::fprintf(stderr, "live view did not start\n");
        return 1;
      }
      starts.push_back(firstPicture);
      RunEvents(std::chrono::seconds(1));  // past the start's work
      const uint64_t framesBefore = engine->VideoWindow->FrameCount();
      const double before = CpuSeconds();
      const auto wallBefore = TClock::now();
      RunEvents(std::chrono::seconds(sliceSeconds));
      const double wall = std::chrono::duration<double>(TClock::now() - wallBefore).count();
      liveCpu.push_back((CpuSeconds() - before) / wall);
      const double framesPerSecond = static_cast<double>(engine->VideoWindow->FrameCount() - framesBefore) / wall;
      resident.push_back(ResidentMB());
      engine->StopLive();
      const double plainSeconds = plain.Run(sliceSeconds);
      if (plainSeconds < 0) {
        std::fprintf(stderr, "the plain pipeline failed\n");
        return 1;
      }
      plainCpu.push_back(plainSeconds / sliceSeconds);
      ratios.push_back(liveCpu.back() / plainCpu.back());
      std::printf(
          "slice %d: first picture %.0f ms; live %.1f %% of one core (%.1f frames/s shown, resident %.1f MB), plain "
          "%.1f %%, ratio %.2f\n",
          slice + 1, firstPicture, 100 * liveCpu.back(), framesPerSecond, resident.back(), 100 * plainCpu.back(),
          ratios.back());
      std::fflush(stdout);
    }

    // Channel changes: alternately another satellite's transponder and the same transponder.
    std::vector<double> otherTransponder, sameTransponder, all, changeResident;
    if (changes > 0 && startLive() >= 0) {
      RunEvents(std::chrono::milliseconds(500));
      changeResident.push_back(ResidentMB());
      int current = 0;
      for (int i = 0; i < changes; ++i) {
        const int next = current == 0 ? (i % 4 < 2 ? 1 : 2) : 0;
        const bool same = kServices[next].Frequency == kServices[current].Frequency;
        TheChannelInfo->SetCurrent(next + 1);
        const auto command = TClock::now();
        engine->ChangeChannel(Record(kServices[next]));
        const double blocked = std::chrono::duration<double, std::milli>(TClock::now() - command).count();
        const double shown = WaitForPicture(*engine, kServices[next].Rgb, command, std::chrono::seconds(10));
        std::printf("change %d: %s -> %s (%s transponder): command returned after %.0f ms, first new frame after %.0f ms\n",
                    i + 1, kServices[current].Name, kServices[next].Name, same ? "same" : "other", blocked, shown);
        std::fflush(stdout);
        (same ? sameTransponder : otherTransponder).push_back(shown);
        all.push_back(shown);
        current = next;
        RunEvents(std::chrono::milliseconds(500));
        changeResident.push_back(ResidentMB());
      }
      engine->StopLive();
    }

    // Stops and resumes: each resume builds the pipeline again; resident memory a second
    // after each first picture.
    std::vector<double> restartResident;
    for (int i = 0; i <= restarts; ++i) {
      if (startLive() < 0) {
        std::fprintf(stderr, "live view did not resume\n");
        return 1;
      }
      RunEvents(std::chrono::seconds(1));
      restartResident.push_back(ResidentMB());
      engine->StopLive();
    }
    std::printf("live view:      median %.1f %% of one core (slices %.1f .. %.1f)\n", 100 * Median(liveCpu),
                100 * *std::min_element(liveCpu.begin(), liveCpu.end()), 100 * *std::max_element(liveCpu.begin(), liveCpu.end()));
    std::printf("plain pipeline: median %.1f %% of one core (slices %.1f .. %.1f)\n", 100 * Median(plainCpu),
                100 * *std::min_element(plainCpu.begin(), plainCpu.end()),
                100 * *std::max_element(plainCpu.begin(), plainCpu.end()));
    std::printf("ratio live view / plain pipeline: median %.2f (slices %.2f .. %.2f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("resident memory of live view: median %.1f MB, most %.1f MB (%.1f MB before the first start)\n",
                Median(resident), *std::max_element(resident.begin(), resident.end()), idleResident);
    std::printf("start to first picture: median %.0f ms\n", Median(starts));
    if (!all.empty())
      std::printf(
          "channel change to first new frame: median %.0f ms (other transponder %.0f ms, same transponder %.0f ms)\n",
          Median(all), Median(otherTransponder), Median(sameTransponder));
    // The first, the last and the most of the figures taken before and after each step.
    const auto printResident = [](const std::vector<double>& v, const char* steps) {
      if (v.size() < 2) return;
      std::printf("resident memory over %zu %s: first %.1f MB, after the last %.1f MB, most %.1f MB\n", v.size() - 1,
                  steps, v.front(), v.back(), *std::max_element(v.begin(), v.end()));
    };
    printResident(changeResident, "channel changes");
    printResident(restartResident, "stops and resumes");
  }
  engine.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  return 0;
}
