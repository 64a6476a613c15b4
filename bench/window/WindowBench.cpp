// The main window's idle cost, measured in one run: live view of "Alpha One" on the virtual
// satellite through the engine's whole graph, in rounds that alternate between
//   A. live view alone in a plain window, and
//   B. the same with the main window's frame (border pictures and the 33 image buttons with
//      their built-in pictures, shown and painted) and the once-a-second information tick
//      (bounds notice, signal level, video size),
// each round measuring the process's CPU time; the medians of both and their ratio.
//
//   window_bench [seconds per round (default 10)] [rounds of each (default 5)]
//
// Runs headless (offscreen Qt, the counting audio sink) with its own registry and data
// folders; no launcher panel runs, so the notices are looked up and dropped.
#include <gst/gst.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "BuiltinPictures.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "ImageBtn.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "MainWindowControls.h"
#include "PictureBox.h"
#include "SkinLoader.h"
#include "VideoWindow.h"
#include "WindowGeometry.h"
#include "media/GstRuntime.h"

namespace {

using bench::CpuSeconds;
using bench::Median;
using bench::Pump;

// The frame: borders and every button with its built-in pictures, as the main window has.
struct TFrame {
  explicit TFrame(QWidget& window) {
    const TFrameMetrics m;
    for (const char* name : {"Border_Top", "Border_Left", "Border_Right", "Border_Bottom"}) {
      auto* box = new TPictureBox(&window);
      box->SetPicture(BuiltinImage(name));
      Widgets.push_back(box);
    }
    Widgets[0]->setGeometry(0, 0, window.width(), m.Top);
    Widgets[1]->setGeometry(0, m.Top, m.Left, window.height() - m.Top - m.Bottom);
    Widgets[2]->setGeometry(window.width() - m.Right, m.Top, m.Right, window.height() - m.Top - m.Bottom);
    Widgets[3]->setGeometry(0, window.height() - m.Bottom, window.width(), m.Bottom);
    int x = 0, y = 2;
    for (std::string_view file : SkinFileNames()) {
      std::string_view base = file.substr(file.find('\\') + 1);
      base.remove_suffix(4);
      if (BuiltinButtonPicture(base, TButtonLook::Hot).isNull()) continue;
      auto* button = new TImageBtn(&window);
      button->SetBitmap(BuiltinButtonPicture(base, TButtonLook::Hot));
      button->SetIdleBitmap(BuiltinButtonPicture(base, TButtonLook::Idle));
      button->SetDisableBitmap(BuiltinButtonPicture(base, TButtonLook::Disabled));
      if (x + button->width() > window.width()) x = 0, y += 32;
      button->move(x, y);
      x += button->width() + 1;
      Widgets.push_back(button);
    }
  }
  void Show(bool on) {
    for (QWidget* w : Widgets) {
      w->setVisible(on);
      if (on) w->raise();
    }
  }
  std::vector<QWidget*> Widgets;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const std::string root = bench::MakeIsolatedRun("tavelo-window-bench");
  if (root.empty()) return 1;
  QApplication app(argc, argv);
  platform::media::EnsureGstInitialised();

  QWidget window;
  window.resize(640, 480);
  window.show();
  const TFrameMetrics metrics;
  bool framed = false;
  VideoWindowHost.VideoArea = [&] {
    return framed ? QRect(metrics.Left, metrics.Top, 640 - metrics.Left - metrics.Right,
                          480 - metrics.Top - metrics.Bottom)
                  : QRect(0, 0, 640, 480);
  };

  TheMainInfo = std::make_unique<TMainInfo>();
  TheMainInfo->UseVMR = true;
  TheDishInfo = std::make_unique<TDishInfo>();
  TLNBSetting lnb;
  lnb.SatelliteId = 192;
  lnb.LowOscillator = 9750;
  lnb.HighOscillator = 10600;
  lnb.SwitchFrequency = 11700;
  lnb.InUse = true;
  TheDishInfo->SetLNB(1, lnb);
  TChannelRecord alphaOne;
  alphaOne.Name = "Alpha One";
  alphaOne.Frequency = 10744;
  alphaOne.Polarisation = 1;
  alphaOne.SymbolRate = 22000;
  alphaOne.SatelliteId = 192;
  alphaOne.VideoPid = 257;
  alphaOne.AudioPid = 258;
  alphaOne.LowOscillator = 9750;
  alphaOne.HighOscillator = 10600;
  alphaOne.SwitchFrequency = 11700;
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TheChannelInfo->AddChannel(alphaOne, false, false);
  TheChannelInfo->SetCurrent(1);
  auto engine = std::make_unique<TDVBSInfo>(&window);
  TheDishInfo->SetSwitch(engine.get());
  if (!engine->StartLive()) {
    std::fprintf(stderr, "live view did not start\n");
    return 1;
  }
  Pump(std::chrono::seconds(3));

  TFrame frame(window);
  TInformationTicker ticker;
  ticker.ChannelShown();
  QTimer tick;
  tick.setInterval(1000);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const QRect b = window.geometry();
    const TPackedBounds packed = PackBounds(b.top(), b.left(), b.height(), b.width());
    NotifyLauncher(MsgWindowBounds, packed.WParam, packed.LParam);
    const auto report = ticker.Tick(false);
    if (report.Signal) {
      int32_t strength = 0;
      engine->GetSignalStrength(strength);
      NotifyLauncher(MsgTVStatus, lsSignalLevel, SignalLevel(strength));
    }
    if (report.VideoSize) {
      int32_t w = 0, h = 0;
      engine->GetVideoSize(w, h);
      NotifyLauncher(MsgTVStatus, lsVideoSize, VideoSizeParam(w, h, false));
    }
    // A channel change every so often keeps the video-size report in the picture.
    if (report.Signal) ticker.TVChannelShown();
  });

  std::printf("window_bench: %d rounds of %d s each, live view alone and with the window's frame and tick\n", rounds,
              seconds);
  std::vector<double> alone, withFrame;
  for (int r = 0; r < rounds; ++r) {
    for (bool on : {false, true}) {
      framed = on;
      frame.Show(on);
      if (on) tick.start(); else tick.stop();
      engine->UpdateVideoWindowEx(0, false);
      Pump(std::chrono::milliseconds(500));
      const double before = CpuSeconds();
      Pump(std::chrono::seconds(seconds));
      const double cpu = CpuSeconds() - before;
      (on ? withFrame : alone).push_back(cpu);
      std::printf("round %d %-22s %.2f s CPU (%.1f %% of one core)\n", r + 1, on ? "with frame and tick:" : "live view alone:",
                  cpu, 100 * cpu / seconds);
    }
  }
  const double a = Median(alone), b = Median(withFrame);
  std::printf("median live view alone: %.2f s, with frame and tick: %.2f s per %d s; ratio %.3f\n", a, b, seconds,
              a > 0 ? b / a : 0);
  engine->StopLive();
  engine.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  std::filesystem::remove_all(root);
  return 0;
}
