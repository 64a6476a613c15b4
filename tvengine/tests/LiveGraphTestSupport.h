#pragma once
// The engine on the virtual satellites of the program folder (VirtualSatellites.ini and
// the generated streams): a universal LNB for each satellite on its DiSEqC port, the
// test streams' services as channels, the video window laid out at 720 x 576, warnings
// recorded, and helpers that look at the graph and at what the window shows.
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "EngineTestSupport.h"
#include "VideoWindow.h"
#include "WarningInfo.h"
#include "media/AudioRenderer.h"
#include "media/VideoRenderer.h"
#include "WaitScale.h"

namespace livetest {

using namespace enginetest;
using namespace platform::media;

inline std::string ProgramFolder() {
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  return dir ? dir : ".";
}

// The services of the generated streams (see data/streams/TestStreams.json).
struct TService {
  const char* Name;
  int32_t Frequency;
  int32_t Polarisation;  // 1 H, 2 V
  int32_t SymbolRate;
  int32_t SatelliteId;
  int32_t VideoPid, AudioPid, Ac3Pid;
  uint32_t Rgb;  // background colour 0xRRGGBB
};
inline constexpr TService kAlphaOne{"Alpha One", 10744, 1, 22000, 192, 257, 258, 260, 0x2040C0};
inline constexpr TService kBetaOne{"Beta One", 10971, 1, 29700, 130, 1281, 1282, 0, 0x20A0A0};
inline constexpr TService kAlphaCinema{"Alpha Cinema", 11222, 2, 27500, 192, 513, 0, 516, 0xC03030};

inline TChannelRecord Record(const TService& s) {
  TChannelRecord r = Channel(s.Frequency, s.Polarisation, s.SymbolRate, s.SatelliteId, s.VideoPid, s.AudioPid, s.Ac3Pid);
  r.Name = s.Name;
  return r;
}

class TRecordedWarnings : public IWarningPresenter {
 public:
  explicit TRecordedWarnings(std::vector<std::string>& lines) : lines_(lines) {}
  void ShowModal(const std::vector<QString>& memo) override {
    std::string line;
    for (const auto& m : memo) line += (line.empty() ? "" : "|") + m.toStdString();
    lines_.push_back(line);
  }
  void Close() override {}

 private:
  std::vector<std::string>& lines_;
};

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Mean colour of the rectangle as 0xRRGGBB.
inline uint32_t MeanColour(const QImage& image, const QRect& area) {
  uint64_t r = 0, g = 0, b = 0, n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!image.valid(x, y)) continue;
      const QRgb p = image.pixel(x, y);
      r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
    }
  if (n == 0) return 0;
  return static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

inline bool CloseColour(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// The colour sample area of the test pictures.
inline const QRect kSampleArea(24, 24, 96, 96);

class LiveGraphFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    sky = std::make_shared<platform::tuners::TVirtualDvbsTuner>(ProgramFolder() + "/VirtualSatellites.ini");
    platform::tuners::SetTunerBackend(instancePath, sky);
    TheDishInfo->SetDiseqcMode(2);
    TheDishInfo->SetLNB(1, Universal(192));
    TheDishInfo->SetLNB(2, Universal(130));
    savedWarnings = SetWarningPresenter(std::make_unique<TRecordedWarnings>(warnings));
    SetWarningAppModeSource([] { return 2; });
    savedHost = VideoWindowHost;
    VideoWindowHost.VideoArea = [] { return QRect(0, 0, 720, 576); };
  }

  void TearDown() override {
    if (engine) engine->Recording = false;
    EngineFixture::TearDown();
    VideoWindowHost = savedHost;
    SetWarningPresenter(std::move(savedWarnings));
    SetWarningAppModeSource({});
  }

  void AddChannels(std::initializer_list<TService> services) {
    for (const TService& s : services) TheChannelInfo->AddChannel(Record(s), false, false);
    TheChannelInfo->SetCurrent(1);
  }

  std::vector<std::string> FilterNames() const {
    std::vector<std::shared_ptr<IBaseFilter>> filters;
    engine->Graph->EnumFilters(filters);
    std::vector<std::string> names;
    for (const auto& f : filters) {
      FILTER_INFO info;
      f->QueryFilterInfo(info);
      names.push_back(info.achName);
    }
    return names;
  }

  // The name of the filter on the other side of the pin; empty when it is free.
  static std::string PeerName(const std::shared_ptr<IPin>& pin) {
    std::shared_ptr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer)) || !peer) return {};
    PIN_INFO info;
    peer->QueryPinInfo(info);
    FILTER_INFO filter;
    info.pFilter->QueryFilterInfo(filter);
    return filter.achName;
  }

  // The filter behind the first output pin of the named filter.
  std::string NextAfter(std::string_view name) const {
    std::shared_ptr<IBaseFilter> filter;
    if (FAILED(engine->Graph->FindFilterByName(name, filter))) return {};
    std::vector<std::shared_ptr<IPin>> pins;
    filter->EnumPins(pins);
    for (const auto& pin : pins) {
      PIN_DIRECTION d;
      pin->QueryDirection(d);
      if (d == PINDIR_OUTPUT && !PeerName(pin).empty()) return PeerName(pin);
    }
    return {};
  }

  std::shared_ptr<TAudioRenderer> AudioRender() const {
    std::shared_ptr<IBaseFilter> filter;
    engine->Graph->FindFilterByName("Audio Render", filter);
    return std::dynamic_pointer_cast<TAudioRenderer>(filter);
  }

  std::shared_ptr<TVideoRenderer> VideoRender() const {
    return engine->VideoWindow ? std::dynamic_pointer_cast<TVideoRenderer>(engine->VideoWindow->Renderer()) : nullptr;
  }

  // Waits until the window shows the colour in the sample area.
  bool ShowsColour(uint32_t rgb, std::chrono::milliseconds limit) {
    return WaitFor(
        [&] {
          if (!engine->VideoWindow) return false;
          last = MeanColour(engine->VideoWindow->Grab(), kSampleArea);
          return CloseColour(last, rgb);
        },
        limit);
  }

  std::shared_ptr<platform::tuners::TVirtualDvbsTuner> sky;
  std::vector<std::string> warnings;
  uint32_t last = 0;

 private:
  std::unique_ptr<IWarningPresenter> savedWarnings;
  TVideoWindowHost savedHost;
};

}  // namespace livetest
