#pragma once
// A real DVB-S tuner of the Linux DVB API (/dev/dvb/adapterN: frontend, demux, dvr).
//
// Collected values go to the frontend on commit: the band gives the 22 kHz tone and the
// oscillator, the intermediate frequency |frequency - oscillator| is the frontend's
// frequency, the polarisation gives 13 V (vertical, circular right) or 18 V (horizontal,
// circular left), then the DVB-S/S2 properties and DTV_TUNE. A DiSEqC message is sent as a
// master command with the tone off and 15 ms gaps around it, the tone restored and, when a
// tune was committed, the tune repeated so the frontend looks again behind the new port.
// LNB power is the voltage on or off; a tune without a polarisation ("not set") leaves the
// voltage as it is. Statistics are FE_READ_STATUS and the DVBv5 strength and
// carrier-to-noise readings, or FE_READ_SIGNAL_STRENGTH and FE_READ_SNR where the driver
// has no DVBv5 statistics. The stream's kernel buffer is sized on the dvr device, where the
// packets flow; an overflow of it (packets lost) is counted and logged.
//
// The ioctls sit behind IDvbFrontendIo, and the system calls of the real ioctl layer behind
// IDvbDeviceCalls, so both are tested without hardware.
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
  // Waits up to timeoutMs; bytes read, 0 on time-out, kStreamOverflow when the device's
  // buffer overflowed (packets were lost), -1 on error.
  virtual int32_t ReadStream(std::span<uint8_t> buffer, int32_t timeoutMs) = 0;
  virtual void CloseStream() = 0;
};

inline constexpr int32_t kStreamOverflow = -2;
// The stream buffer of the dvr device: about a second of a busy transponder.
inline constexpr uint32_t kDvrBufferBytes = 4 * 1024 * 1024;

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

  // Overflows of the stream buffer since the backend was made.
  uint64_t StreamOverflows() const { return overflows_; }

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
  uint32_t onVoltage_;  // the voltage of the last polarisation, given again when the power returns
  std::atomic<uint64_t> overflows_{0};

  std::atomic<bool> stop_{false};
  TTransportStreamSink sink_;
  std::thread thread_;
};

// The system calls of the real ioctl layer. An ioctl's argument is a pointer or a plain
// value, as the request takes it. Each returns as the system call does (errno set).
class IDvbDeviceCalls {
 public:
  virtual ~IDvbDeviceCalls() = default;
  virtual int Open(const std::string& path, int flags) = 0;
  virtual int Ioctl(int fd, unsigned long request, uintptr_t argument) = 0;
  virtual int Poll(int fd, int timeoutMs) = 0;  // >0 readable, 0 time-out, -1 error
  virtual long Read(int fd, std::span<uint8_t> buffer) = 0;
  virtual void Close(int fd) = 0;
};
std::shared_ptr<IDvbDeviceCalls> SystemDvbDeviceCalls();

// The real ioctl layer for /dev/dvb/adapter<adapter>/{frontend,demux,dvr}<frontend>.
std::unique_ptr<IDvbFrontendIo> OpenDvbFrontendIo(int32_t adapter, int32_t frontend, std::string devRoot = "/dev/dvb",
                                                  std::shared_ptr<IDvbDeviceCalls> calls = SystemDvbDeviceCalls());

}  // namespace platform::tuners
