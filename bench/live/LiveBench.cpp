// Live playback on the virtual satellites, measured in one run:
//   1. CPU time of live view of an SD MPEG-2 service ("Alpha One": 720x576 MPEG-2 video and
//      MPEG-1 layer II audio) through the engine's whole graph (tuner, parser, demultiplexer,
//      family decoders, video window shown and painted, audio sink) for N seconds;
//   2. the same decode as a plain GStreamer pipeline on the service's stream file
//      (filesrc ! tsdemux ! parse ! decode ! convert ! fakesink, synchronised, looped), for
//      N seconds; the ratio of the two CPU times;
//   3. channel changes from the command to the first frame of the new service, to another
//      satellite's transponder and on the same transponder (the tune waits 300 ms after
//      its commit and 200 ms before each PID map, so a change costs at least 700 ms).
//
//   live_bench [seconds (default 60)] [channel changes (default 6)]
//
// Runs headless (offscreen Qt, the counting audio sink) with its own registry and data
// folders; the virtual satellites and streams are read from the program folder.
#include <gst/gst.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "Folders.h"
#include "MainInfo.h"
#include "VideoWindow.h"
#include "media/GstRuntime.h"
#include "media/VideoRenderer.h"

namespace {

using TClock = std::chrono::steady_clock;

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

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the Qt loop for the duration.
void Pump(std::chrono::milliseconds duration) {
  const auto end = TClock::now() + duration;
  while (TClock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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

// Milliseconds until the service's picture shows, -1 after the limit.
double WaitForPicture(TDVBSInfo& engine, uint32_t rgb, TClock::time_point since, std::chrono::seconds limit) {
  while (TClock::now() - since < limit) {
    if (ShowsColour(engine, rgb)) return std::chrono::duration<double, std::milli>(TClock::now() - since).count();
    QApplication::processEvents(QEventLoop::AllEvents, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

TChannelRecord Record(const TService& s) {
  TChannelRecord r;
  r.Name = s.Name;
  r.Frequency = s.Frequency;
  r.Polarisation = s.Polarisation;
  r.SymbolRate = s.SymbolRate;
  r.SatelliteId = s.SatelliteId;
  r.VideoPid = s.VideoPid;
  r.AudioPid = s.AudioPid;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  return r;
}

TLNBSetting Universal(int32_t satelliteId) {
  TLNBSetting lnb;
  lnb.SatelliteId = satelliteId;
  lnb.LNBType = 0;
  lnb.LowOscillator = 9750;
  lnb.HighOscillator = 10600;
  lnb.SwitchFrequency = 11700;
  lnb.InUse = true;
  return lnb;
}

// The plain pipeline's CPU seconds over the duration (-1 when it cannot run).
double PlainPipelineCpu(const std::string& file, std::chrono::seconds duration) {
  const std::string description =
      "filesrc location=\"" + file +
      "\" ! tsdemux name=d program-number=101 "
      "d.video_0_0101 ! queue ! mpegvideoparse ! avdec_mpeg2video ! videoconvert ! video/x-raw,format=BGRx ! "
      "fakesink sync=true "
      "d.audio_0_0102 ! queue ! mpegaudioparse ! avdec_mp2float ! audioconvert ! audioresample ! fakesink sync=true";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    std::fprintf(stderr, "plain pipeline: %s\n", error ? error->message : "cannot be made");
    if (error) g_error_free(error);
    return -1;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
  const double cpuBefore = CpuSeconds();
  const auto end = TClock::now() + duration;
  bool failed = false;
  while (TClock::now() < end && !failed) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message) continue;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
      gst_element_seek_simple(pipeline, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
    else failed = true;
    gst_message_unref(message);
  }
  const double cpu = CpuSeconds() - cpuBefore;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return failed ? -1 : cpu;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int changes = argc > 2 ? std::max(0, std::atoi(argv[2])) : 6;

  // Own folders for the registry (the tuning space) and data; headless Qt; counting sink.
  char pattern[] = "/tmp/tavelo-live-bench-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) return 1;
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

  QWidget mainWindow;
  mainWindow.resize(720, 576);
  mainWindow.show();
  VideoWindowHost.VideoArea = [] { return QRect(0, 0, 720, 576); };

  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->UseVMR = true;
  TheDishInfo = std::make_unique<TDishInfo>();
  TheDishInfo->SetDiseqcMode(2);
  TheDishInfo->SetLNB(1, Universal(192));
  TheDishInfo->SetLNB(2, Universal(130));
  TheChannelInfo = std::make_unique<TChannelInfo>();
  for (const TService& s : kServices) TheChannelInfo->AddChannel(Record(s), false, false);
  TheChannelInfo->SetCurrent(1);
  auto engine = std::make_unique<TDVBSInfo>(&mainWindow);
  TheDishInfo->SetSwitch(engine.get());

  std::printf("live_bench: %d s of live playback, %d channel changes\n", seconds, changes);
  const auto started = TClock::now();
  if (!engine->StartLive()) {
    std::fprintf(stderr, "live view did not start\n");
    return 1;
  }
  const double firstPicture = WaitForPicture(*engine, kServices[0].Rgb, started, std::chrono::seconds(10));
  std::printf("start: first picture %.0f ms after the start command\n", firstPicture);
  if (firstPicture < 0) return 1;

  const double liveBefore = CpuSeconds();
  const auto liveStart = TClock::now();
  Pump(std::chrono::seconds(seconds));
  const double liveCpu = CpuSeconds() - liveBefore;
  const double liveWall = std::chrono::duration<double>(TClock::now() - liveStart).count();
  std::printf("live view:      %.2f s CPU in %.1f s (%.1f %% of one core), %llu frames shown\n", liveCpu, liveWall,
              100 * liveCpu / liveWall, static_cast<unsigned long long>(engine->VideoWindow->FrameCount()));

  // Channel changes: alternately another satellite's transponder and the same transponder.
  std::vector<double> otherTransponder, sameTransponder;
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
    (same ? sameTransponder : otherTransponder).push_back(shown);
    current = next;
    Pump(std::chrono::milliseconds(500));
  }
  engine->StopLive();
  engine.reset();

  const double plainCpu = PlainPipelineCpu(programFolder + "streams/A1_10744H.ts", std::chrono::seconds(seconds));
  if (plainCpu > 0) {
    std::printf("plain pipeline: %.2f s CPU in %d s (%.1f %% of one core)\n", plainCpu, seconds, 100 * plainCpu / seconds);
    std::printf("ratio live view / plain pipeline: %.2f\n", liveCpu / plainCpu);
  }
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  std::printf("channel change to first new frame: other transponder %.0f ms, same transponder %.0f ms (mean)\n",
              mean(otherTransponder), mean(sameTransponder));

  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  std::filesystem::remove_all(root);
  return 0;
}
