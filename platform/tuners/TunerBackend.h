#pragma once
// One interface for every tuner the BDA tuner and receiver filters drive: the virtual
// DVB-S tuner and real Linux DVB adapters.
//
// The filters' property sets arrive here as typed values in the units the broadcast
// driver gets them (kHz, ksymbols/s, the driver's codes; -1 for none). Tuning values are
// collected until Commit, as a BDA driver does between StartChanges and CommitChanges;
// DiSEqC messages and LNB power act at once. The transport stream leaves through a sink
// called on the backend's own thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "TunerLog.h"

namespace platform::tuners {

// Polarisation codes of the driver: 0 not set, 1 linear horizontal, 2 linear vertical,
// 3 circular left, 4 circular right.
inline constexpr int32_t kPolarisationHorizontal = 1;
inline constexpr int32_t kPolarisationVertical = 2;
inline constexpr int32_t kPolarisationLeft = 3;
inline constexpr int32_t kPolarisationRight = 4;
// True for the polarisations an LNB receives with 18 V (horizontal, circular left).
bool IsHighVoltagePolarisation(int32_t polarisation);

enum class TTuneValue {
  Frequency,          // kHz
  Polarisation,       // code above
  LowOscillator,      // kHz
  HighOscillator,     // kHz, -1 none
  SwitchFrequency,    // kHz, -1 none
  SymbolRate,         // ksymbols/s
  InnerFecRate,       // driver's convolution code rate
  Modulation,         // driver's modulation code (20 QPSK)
  SpectralInversion,  // driver's code (1 automatic)
};
inline constexpr int kTuneValueCount = 9;
const char* TuneValueName(TTuneValue which);

struct TTuneValues {
  int32_t Frequency = -1;
  int32_t Polarisation = -1;
  int32_t LowOscillator = -1;
  int32_t HighOscillator = -1;
  int32_t SwitchFrequency = -1;
  int32_t SymbolRate = -1;
  int32_t InnerFecRate = -1;
  int32_t Modulation = -1;
  int32_t SpectralInversion = -1;

  int32_t& operator[](TTuneValue which);
  int32_t operator[](TTuneValue which) const;
  bool operator==(const TTuneValues&) const = default;
};

// How an LNB is driven for a frequency: the band, its oscillator and the intermediate
// frequency the tuner must look at. The high band is used only when the LNB has a high
// oscillator and a switch frequency and the frequency reaches the switch.
struct TBandChoice {
  bool HighBand = false;        // 22 kHz tone on
  int32_t Oscillator = -1;      // kHz
  int32_t Intermediate = -1;    // kHz, |frequency - oscillator|; -1 without frequency or oscillator
};
TBandChoice ChooseBand(const TTuneValues& values);

struct TSignalStatistics {
  bool Locked = false;
  int32_t Quality = 0;   // 0..100
  int32_t Strength = 0;  // 0..100
};

// Whole 188-byte packets, on the backend's thread.
using TTransportStreamSink = std::function<void(std::span<const uint8_t> packets)>;

class ITunerBackend {
 public:
  virtual ~ITunerBackend() = default;

  // Collected values; false for a value the tuner does not take.
  virtual bool PutValue(TTuneValue which, int32_t value) = 0;
  // The collected value, else the committed one; nullopt when never set.
  virtual std::optional<int32_t> GetValue(TTuneValue which) const = 0;
  // Applies what was collected since the last commit.
  virtual bool Commit() = 0;
  // One DiSEqC master command (3 to 6 bytes), sent at once.
  virtual bool SendDiseqc(std::span<const uint8_t> message) = 0;
  virtual bool SetLnbPower(bool on) = 0;
  virtual TSignalStatistics Statistics() = 0;
  // Starts delivering the tuned transport stream to sink; replaces an earlier sink.
  virtual bool StartStreaming(TTransportStreamSink sink) = 0;
  // Stops delivery; when it returns the sink is no longer called.
  virtual void StopStreaming() = 0;
  virtual TTunerLog& Log() = 0;
};

// Keeps the collected and committed values and the log; backends supply the rest.
class TTunerBackendBase : public ITunerBackend {
 public:
  bool PutValue(TTuneValue which, int32_t value) override;
  std::optional<int32_t> GetValue(TTuneValue which) const override;
  bool Commit() override;
  TTunerLog& Log() override { return log_; }

  TTuneValues Committed() const;

 protected:
  // Called by Commit with every value collected so far merged over the committed ones.
  virtual bool Apply(const TTuneValues& values) = 0;

  mutable std::mutex valuesMutex_;

 private:
  TTuneValues committed_;
  TTuneValues pending_;
  bool pendingSet_[kTuneValueCount] = {};
  TTunerLog log_;
};

// The DiSEqC 1.0 switch commands of a dish (framing E0, address 10 for any LNB or switcher):
// two ports take 22 (position A: ports 1 and 3) or 26 (position B: ports 2 and 4); four
// ports take 38 with C0 + 4 x (port - 1). Empty for one port, another port count, or a
// port outside 1..4.
std::vector<uint8_t> SwitchCommand(int32_t portCount, int32_t port);

// The port count of the dish's switch, for tuners whose driver is told only a port number
// and builds the command itself. The TV engine sets it from the dish before each switch;
// 4 until then.
void SetSwitchPortCount(int32_t portCount);
int32_t SwitchPortCount();

// "E0 10 38 C8"
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace platform::tuners
