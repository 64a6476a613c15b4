#pragma once
// A real DVB-S tuner of the Linux DVB API (/dev/dvb/adapterN: frontend, demux, dvr).
//
// Collected values go to the frontend on commit: the band gives the 22 kHz tone and the
// oscillator, the intermediate frequency |frequency - oscillator| is the frontend's
// frequency, the polarisation gives 13 V (vertical, circular right) or 18 V (horizontal,
// circular left), then the DVB-S/S2 properties and DTV_TUNE. A DiSEqC message is sent as a
// master command with the tone off and 15 ms gaps around it, the tone restored and, when a
// tune was committed, the tune repeated so the frontend looks again behind the new port.
// LNB power is the voltage on or off. Statistics are FE_READ_STATUS and the DVBv5
// strength and carrier-to-noise readings.
//
// The ioctls sit behind IDvbFrontendIo, so the mapping is tested without hardware.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "TunerBackend.h"

namespace platform::tuners {

struct TDvbProperty {
  uint32_t Command = 0;  // DTV_*
  uint32_t Data = 0;
  bool operator==(const TDvbProperty&) const = default;
};

struct TDvbStatValue {
  uint8_t Scale = 0;  // FE_SCALE_*
  int64_t Value = 0;  // 0.001 dB steps for FE_SCALE_DECIBEL, 0..65535 for FE_SCALE_RELATIVE
};

class IDvbFrontendIo {
 public:
  virtual ~IDvbFrontendIo() = default;
  virtual bool SetVoltage(uint32_t voltage) = 0;  // SEC_VOLTAGE_13, _18, _OFF
  virtual bool SetTone(uint32_t tone) = 0;        // SEC_TONE_ON, _OFF
  virtual bool SendMasterCommand(std::span<const uint8_t> message) = 0;
  virtual bool SetProperties(std::span<const TDvbProperty> properties) = 0;
  virtual bool ReadStatus(uint32_t& status) = 0;  // FE_HAS_* bits
  virtual bool ReadStatistics(TDvbStatValue& strength, TDvbStatValue& cnr) = 0;
  // Routes every PID of the frontend to the dvr device.
  virtual bool OpenStream() = 0;
  // Waits up to timeoutMs; bytes read, 0 on time-out, -1 on error.
  virtual int32_t ReadStream(std::span<uint8_t> buffer, int32_t timeoutMs) = 0;
  virtual void CloseStream() = 0;
};

using TSleepFunction = std::function<void(uint32_t ms)>;
void SleepMilliseconds(uint32_t ms);

inline constexpr uint32_t kDiseqcGapMs = 15;
inline constexpr size_t kStreamBufferPackets = 348;

class TLinuxDvbBackend : public TTunerBackendBase {
 public:
  explicit TLinuxDvbBackend(std::unique_ptr<IDvbFrontendIo> io, TSleepFunction sleep = SleepMilliseconds);
  ~TLinuxDvbBackend() override;

  bool SendDiseqc(std::span<const uint8_t> message) override;
  bool SetLnbPower(bool on) override;
  TSignalStatistics Statistics() override;
  bool StartStreaming(TTransportStreamSink sink) override;
  void StopStreaming() override;

  // The DVB-S/S2 properties for collected values (DTV_CLEAR first, DTV_TUNE last).
  static std::vector<TDvbProperty> TuneProperties(const TTuneValues& values);

 protected:
  bool Apply(const TTuneValues& values) override;

 private:
  uint32_t VoltageFor(int32_t polarisation) const;
  void StreamLoop();

  std::unique_ptr<IDvbFrontendIo> io_;
  TSleepFunction sleep_;
  std::mutex ioMutex_;
  bool lnbPower_ = true;
  bool tuned_ = false;
  TTuneValues tunedValues_;
  bool tone_ = false;

  std::atomic<bool> stop_{false};
  TTransportStreamSink sink_;
  std::thread thread_;
};

// The real ioctl layer for /dev/dvb/adapter<adapter>/{frontend,demux,dvr}<frontend>.
std::unique_ptr<IDvbFrontendIo> OpenDvbFrontendIo(int32_t adapter, int32_t frontend, std::string devRoot = "/dev/dvb");

}  // namespace platform::tuners
