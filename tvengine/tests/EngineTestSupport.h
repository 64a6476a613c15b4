/*
 * Gives every test its own virtual tuner, registered under a fresh instance path and named to the
 * engine through the isolated environment. SetUp swaps in manual timers and scripted message
 * boxes, keeping the previous ones, then creates the process-wide main, dish and channel info and
 * the engine. TearDown undoes these steps in reverse and restores what it kept. BuildTuner runs
 * the BDA steps in the order the engine needs them, and LogLines filters what the tuner logged
 * after that.
 */
#pragma once
// A TV engine on the virtual DVB-S tuner for tests: isolated folders, the activity state,
// dish and channel database of the process, hand-driven timers, recorded waits and message
// boxes, and a virtual tuner whose sky the test chooses.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "MainInfo.h"
#include "MessageBoxes.h"
#include "TunerDevices.h"
#include "VirtualDvbsTuner.h"

namespace enginetest {

// The 19.2E satellite has one transponder above the 11700 switch frequency (11778) and one below
// it (10744), so both LNB bands get tuned.
inline platform::tuners::TVirtualSky TestSky() {
  platform::tuners::TVirtualSky sky;
  sky.Satellites.push_back({"Virtual 19.2E", 192, 1, {{11778, 'V', 27500, "a.ts"}, {10744, 'H', 22000, "a.ts"}}});
  sky.Satellites.push_back({"Virtual 13.0E", 130, 2, {{11470, 'V', 27500, "b.ts"}}});
  return sky;
}

// Under the usual universal-LNB rule, 11778 MHz lies above the 11700 switch frequency and takes
// the 10600 high oscillator, giving 1178 MHz. 10744 MHz takes the 9750 low oscillator, giving 994
// MHz.
inline TLNBSetting Universal(int32_t satelliteId) {
  TLNBSetting lnb;
  lnb.SatelliteId = satelliteId;
  lnb.LNBType = 0;
  lnb.LowOscillator = 9750;
  lnb.HighOscillator = 10600;
  lnb.SwitchFrequency = 11700;
  lnb.InUse = true;
  lnb.Power = true;  // the LNB is fed through the cable
  return lnb;
}

// The oscillators and switch frequency match Universal, so the record fits an LNB built by it. The
// name comes from the frequency (11778 becomes "Test 11778"). PIDs left at 0 are not set.
inline TChannelRecord Channel(int32_t frequency, int32_t polarisation, int32_t symbolRate, int32_t satelliteId,
                              int32_t video = 0, int32_t audio = 0, int32_t ac3 = 0) {
  TChannelRecord r;
  r.Name = "Test " + std::to_string(frequency);
  r.Frequency = frequency;
  r.Polarisation = polarisation;
  r.SymbolRate = symbolRate;
  r.SatelliteId = satelliteId;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  r.VideoPid = video;
  r.AudioPid = audio;
  r.Ac3Pid = ac3;
  return r;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineTestApplication();  // the graph build makes the video window
    static std::atomic<int> counter{0};
    // Each test gets its own path ("...#0", then "#1"), so the backend registrations of different
    // tests never share a key.
    instancePath = "\\\\?\\root#tavelo_engine_test#" + std::to_string(counter++);
    env.Set("TAVELO_VIRTUAL_TUNER_PATH", instancePath);
    backend = std::make_shared<platform::tuners::TVirtualDvbsTuner>(TestSky(), env.Root());
    platform::tuners::SetTunerBackend(instancePath, backend);
    savedTimerFactory = TCaptureInfo::TimerFactory;
    // Timers made by the capture code do not run on their own, and a test fires them by hand.
    TCaptureInfo::TimerFactory = [] { return std::make_unique<platform::TManualTimer>(); };
    auto scripted = std::make_unique<platform::TScriptedMessageBoxes>();
    boxes = scripted.get();
    savedBoxes = platform::SetMessageBoxes(std::move(scripted));
    TheMainInfo = std::make_unique<TMainInfo>();
    TheDishInfo = std::make_unique<TDishInfo>();
    TheChannelInfo = std::make_unique<TChannelInfo>();
    engine = std::make_unique<TDVBSInfo>(nullptr);
    // Waits are recorded in milliseconds and return at once, so tests can check them without real
    // delays.
    engine->Sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
    TheDishInfo->SetSwitch(engine.get());
  }

  // The graph is stopped while the engine still exists. The backend is unregistered last by
  // setting nullptr for its path.
  void TearDown() override {
    if (engine) engine->StopGraph();
    engine.reset();
    TheChannelInfo.reset();
    TheDishInfo.reset();
    TheMainInfo.reset();
    platform::SetMessageBoxes(std::move(savedBoxes));
    TCaptureInfo::TimerFactory = savedTimerFactory;
    platform::tuners::SetTunerBackend(instancePath, nullptr);
  }

  // The BDA part of the graph build: provider, tuner and receiver, device control and the
  // tuner's property sets. The log starts empty afterwards.
  void BuildTuner() {
    using namespace platform::media;
    engine->ActivateGraph();
    ASSERT_TRUE(engine->OpenNetworkProvider(kTuningSpaceName));
    engine->Tuner = QueryInterface<ITuner>(engine->NetworkProvider);
    ASSERT_NE(engine->Tuner, nullptr);
    ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, engine->TunerFilter, "Tavelo Virtual DVB-S Tuner", true,
                                  engine->NetworkProvider));
    ASSERT_NE(engine->TunerFilter, nullptr);
    ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_RECEIVER_COMPONENT, engine->ReceiverFilter,
                                  "Tavelo Virtual DVB-S Receiver", true, engine->TunerFilter));
    ASSERT_NE(engine->ReceiverFilter, nullptr);
    ASSERT_TRUE(engine->GetDeviceControl());
    ASSERT_TRUE(engine->GetTunerPropertySets());
    // Clearing here means later assertions see only what the test itself caused.
    backend->Log().Clear();
    sleeps.clear();
  }

  void SetFamily(TTunerFamily family) { TheMainInfo->TunerFamily = family; }

  // The log lines that begin with any of the prefixes, in order.
  std::vector<std::string> LogLines(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> lines;
    for (const auto& line : backend->Log().Lines())
      for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) {
          lines.push_back(line);
          break;
        }
    return lines;
  }

  testsupport::TIsolatedEnvironment env;
  std::string instancePath;
  std::shared_ptr<platform::tuners::TVirtualDvbsTuner> backend;
  std::unique_ptr<TDVBSInfo> engine;
  std::vector<uint32_t> sleeps;
  // Points into the boxes whose ownership was handed to SetMessageBoxes. It stays valid until
  // TearDown swaps the saved boxes back in.
  platform::TScriptedMessageBoxes* boxes = nullptr;

 private:
  std::function<std::unique_ptr<platform::ITimer>()> savedTimerFactory;
  std::unique_ptr<platform::IMessageBoxes> savedBoxes;
};

}  // namespace enginetest
