#pragma once
// The virtual DVB-S tuner: a tuner, a Universal LNB (9750/10600 MHz, band by the 22 kHz
// tone) and a DiSEqC switch in front of the satellites of the virtual sky.
//
// It treats what it is told as a real one would: the band follows from the LNB values
// (high band when a high oscillator and a switch frequency are given and the frequency
// reaches the switch), the intermediate frequency is |frequency - oscillator| and must lie
// in 950..2150 MHz, the real LNB turns it back into the sky frequency (which its band
// filter passes only within 10.70-11.70 GHz without the tone, 11.70-12.75 GHz with it), the voltage
// (13 V vertical, 18 V horizontal) picks the polarisation and the switch port comes from
// the last DiSEqC message (port 1 until one arrives). It locks only when a transponder of
// the satellite on that port has that polarisation, lies within 4 MHz of the sky
// frequency and has a symbol rate within 5 % of the one asked; strength and quality fall
// with the frequency error. While locked and streaming, the transponder's file is played
// in a loop at the pace of its PCR on the tuner's own thread. With the LNB power off the
// LNB gives no signal, so nothing locks until the power is back.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TsLoopPlayer.h"
#include "TunerBackend.h"
#include "VirtualSky.h"

namespace platform::tuners {

inline constexpr int32_t kVirtualLnbLowOscillator = 9750000;    // kHz
inline constexpr int32_t kVirtualLnbHighOscillator = 10600000;  // kHz
inline constexpr int32_t kLockToleranceKHz = 4000;

class TVirtualDvbsTuner : public TTunerBackendBase {
 public:
  // Reads the sky from the definition file; stream files are found relative to its folder.
  // A missing or broken file gives an empty sky (logged).
  explicit TVirtualDvbsTuner(const std::string& definitionFile = DefaultVirtualSkyFile());
  TVirtualDvbsTuner(TVirtualSky sky, std::string streamFolder);
  ~TVirtualDvbsTuner() override;

  bool SendDiseqc(std::span<const uint8_t> message) override;
  bool SetLnbPower(bool on) override;
  TSignalStatistics Statistics() override;
  bool StartStreaming(TTransportStreamSink sink) override;
  // Tells the user (once per file) that the transponder it locked on has no stream file; by
  // default only the tuner log says so. Called on the tuning thread, outside any lock.
  static void SetMissingStreamReport(std::function<void(const std::string& text)> report);
  void StopStreaming() override;

  const TVirtualSky& Sky() const { return sky_; }
  int32_t CurrentPort() const;
  bool ToneOn() const;
  bool LnbPowerOn() const;
  // The transponder the tuner is locked on.
  std::optional<TSkyTransponder> LockedTransponder() const;

 protected:
  bool Apply(const TTuneValues& values) override;

 private:
  struct TLock {
    int satellite = -1;
    int transponder = -1;
    TSignalStatistics statistics;
  };
  void Evaluate();  // under stateMutex_
  void ReportMissingStream();  // not under stateMutex_
  void StreamLoop();
  TTsLoopPlayer& PlayerFor(const std::string& file);  // stream thread only

  TVirtualSky sky_;
  std::string streamFolder_;

  mutable std::mutex stateMutex_;
  std::condition_variable changed_;
  TTuneValues tuned_;
  bool tuneCommitted_ = false;
  int32_t port_ = 1;
  bool tone_ = false;
  bool lnbPower_ = true;
  TLock lock_;
  uint64_t lockGeneration_ = 0;
  TTransportStreamSink sink_;
  bool stop_ = false;
  std::thread thread_;
  // The stream of the locked transponder, kept for the next lock on the same one.
  std::string playerFile_;
  std::unique_ptr<TTsLoopPlayer> player_;
  std::optional<uint16_t> playerMjd_;  // the date the stream was generated with
  int32_t playerShiftDays_ = 0;        // days its dates were moved by
  std::string missingToReport_;             // a locked transponder's folder without its stream
  std::set<std::string> reportedMissing_;
};

}  // namespace platform::tuners
