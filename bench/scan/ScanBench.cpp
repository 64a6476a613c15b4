// The setup wizard's table scan of both virtual satellites (seven transponders) through the
// real engine, as Norvale runs it: the wizard's page, the engine's waits letting messages
// run, the tune's settling wait, the wait for the parser's tables and the second after
// them, and the scan's own 500 ms per transponder. Reports, per round and as medians over
// the rounds, the whole scan and each transponder (tune, service scan, rest).
//
//   scan_bench [rounds (default 3)]
//
// Runs headless (offscreen Qt, the counting audio sink) with its own registry and data
// folders; the virtual satellites, streams and tables are read from the program folder.
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchSky.h"
#include "BenchSupport.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "MainInfo.h"
#include "SatelliteInfo.h"
#include "WizardForm.h"
#include "media/GstRuntime.h"

namespace {

using bench::Median;
using bench::Ms;
using bench::TClock;

// The engine calls of the scan, timed.
class TTimedEngine : public IScanEngine {
 public:
  struct TStep {
    int32_t Frequency = 0;
    TClock::time_point TuneStart, TuneEnd, ScanEnd;
  };
  bool SendDiSEqC(int32_t portCount, int32_t port, bool power) override {
    return TheDVBSInfo->SendDiSEqC(portCount, port, power);
  }
  // The scan tunes with the lock check (mode 1); the page's signal-meter tune before Start
  // (mode 0) is not part of the scan.
  int32_t Tune(int32_t mode, const TChannelRecord& record) override {
    if (mode != 1) return TheDVBSInfo->Tune(mode, record);
    steps.push_back({record.Frequency, TClock::now(), {}, {}});
    const int32_t result = TheDVBSInfo->Tune(mode, record);
    steps.back().TuneEnd = TClock::now();
    return result;
  }
  bool ScanServices(const TChannelRecord& record) override {
    const bool ok = TheDVBSInfo->ScanServices(record);
    steps.back().ScanEnd = TClock::now();
    return ok;
  }
  std::vector<TStep> steps;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string root = bench::MakeIsolatedRun("tavelo-scan-bench");
  if (root.empty()) return 1;
  QApplication app(argc, argv);
  platform::media::EnsureGstInitialised();

  QWidget mainWindow;
  mainWindow.resize(720, 576);
  TheMainInfo = std::make_unique<TMainInfo>();
  TheDishInfo = std::make_unique<TDishInfo>();
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TheSatelliteInfo = std::make_unique<TSatelliteInfo>();
  TChannelRecord first;
  first.Frequency = 10744;
  first.Polarisation = 1;
  first.SymbolRate = 22000;
  first.SatelliteId = 192;
  first.VideoPid = 257;
  first.AudioPid = 258;
  TheChannelInfo->AddChannel(first, false, false);
  TheChannelInfo->SetCurrent(1);
  TheDishInfo->SetDiseqcMode(1);
  TheDishInfo->SetLNB(1, bench::UniversalLnb(192));
  TheDishInfo->SetLNB(2, bench::UniversalLnb(130));
  SetTheDVBSInfo(std::make_unique<TDVBSInfo>(&mainWindow));
  TheDishInfo->SetSwitch(TheDVBSInfo.get());
  if (!TheDVBSInfo->StartLive()) {
    std::fprintf(stderr, "scan_bench: live view does not start\n");
    return 1;
  }

  std::vector<double> totals;
  std::map<int32_t, std::vector<double>> perTransponder, tunes, scans;
  std::vector<double> all;
  int32_t services = 0;
  for (int round = 1; round <= rounds; ++round) {
    TTimedEngine engine;
    TFormTVSetupWizard wizard(&mainWindow, false);
    wizard.SetScanEngine(&engine);
    wizard.ComboBoxDiSEqCOption->setCurrentIndex(1);
    wizard.ComboBoxDiSEqCOptionChange();
    wizard.SetLNBSetting(1, bench::UniversalLnb(192));
    wizard.SetLNBSetting(2, bench::UniversalLnb(130));
    wizard.BitBtnNextClick();
    wizard.CheckBoxLNB[0]->setChecked(true);
    wizard.CheckBoxLNB[1]->setChecked(true);
    wizard.BitBtnNextClick();
    const auto start = TClock::now();
    wizard.BitBtnStartClick();
    const auto end = TClock::now();
    totals.push_back(Ms(end - start));
    services = TheChannelInfo->Count();
    std::printf("round %d: %zu transponders, %d services, %.0f ms\n", round, engine.steps.size(), services,
                totals.back());
    for (size_t i = 0; i < engine.steps.size(); ++i) {
      const auto& s = engine.steps[i];
      const auto next = i + 1 < engine.steps.size() ? engine.steps[i + 1].TuneStart : end;
      const double whole = Ms(next - s.TuneStart);
      perTransponder[s.Frequency].push_back(whole);
      tunes[s.Frequency].push_back(Ms(s.TuneEnd - s.TuneStart));
      scans[s.Frequency].push_back(Ms(s.ScanEnd - s.TuneEnd));
      all.push_back(whole);
      std::printf("  %5d MHz: %6.0f ms (tune %4.0f, service scan %5.0f, rest %4.0f)\n", s.Frequency, whole,
                  Ms(s.TuneEnd - s.TuneStart), Ms(s.ScanEnd - s.TuneEnd), Ms(next - s.ScanEnd));
    }
  }
  std::printf("\nmedians over %d rounds: whole scan %.0f ms, %d services\n", rounds, Median(totals), services);
  for (const auto& [frequency, values] : perTransponder)
    std::printf("  %5d MHz: %6.0f ms (tune %4.0f, service scan %5.0f)\n", frequency, Median(values),
                Median(tunes[frequency]), Median(scans[frequency]));
  std::printf("median per transponder: %.0f ms\n", Median(all));

  TheDVBSInfo->StopLive();
  TheDishInfo->SetSwitch(nullptr);
  SetTheDVBSInfo(nullptr);
  TheSatelliteInfo.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheMainInfo.reset();
  std::filesystem::remove_all(root);
  return 0;
}
