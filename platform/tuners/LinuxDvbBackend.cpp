/*
 * Drives one DVB-S frontend through IDvbFrontendIo, with every call to io_ outside the stream
 * thread made under ioMutex_. Apply commits tune values as voltage, then tone, then one property
 * list, and stores them in tuned_ and tunedValues_. SendDiseqc and SetLnbPower read that state:
 * the first repeats the stored tune after its message, the second chooses the voltage from it.
 * StartStreaming opens the stream and starts a thread that reads raw bytes and hands whole
 * 188-byte packets to the sink. StopStreaming, also run by the destructor, joins that thread
 * before the stream is closed.
 */
#include "LinuxDvbBackend.h"

#include <linux/dvb/frontend.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace platform::tuners {

// The default TSleepFunction; the constructor accepts another, so the DiSEqC gaps need not really
// sleep.
void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// Modulation codes of the broadcast driver.
constexpr int32_t kModQpsk = 20;
constexpr int32_t kMod8Psk = 27;
constexpr int32_t kMod16Apsk = 29;
constexpr int32_t kMod32Apsk = 30;
constexpr int32_t kModNbcQpsk = 31;
constexpr int32_t kModNbc8Psk = 32;

// Maps the driver's inner FEC codes to the kernel's FEC_* values; any code not listed, such as 0,
// 7 or 9, becomes FEC_AUTO.
uint32_t FecFor(int32_t rate) {
  switch (rate) {
    case 1: return FEC_1_2;
    case 2: return FEC_2_3;
    case 3: return FEC_3_4;
    case 4: return FEC_3_5;
    case 5: return FEC_4_5;
    case 6: return FEC_5_6;
    case 8: return FEC_7_8;
    case 11: return FEC_2_5;
    case 12: return FEC_6_7;
    case 13: return FEC_8_9;
    case 14: return FEC_9_10;
    default: return FEC_AUTO;
  }
}

// Only codes 2 and 3 fix the inversion; every other code leaves it on INVERSION_AUTO.
uint32_t InversionFor(int32_t code) {
  switch (code) {
    case 2: return INVERSION_OFF;  // normal
    case 3: return INVERSION_ON;   // inverted
    default: return INVERSION_AUTO;
  }
}

// 0 ("not set") and anything unknown leave the LNB's voltage as it is.
bool PolarisationSet(int32_t polarisation) {
  // Every value from kPolarisationHorizontal to kPolarisationRight, inclusive, counts as set.
  return polarisation >= kPolarisationHorizontal && polarisation <= kPolarisationRight;
}

// Clamps to 0..100 with truncating integer division, e.g. Percent(-60000, -90000, -30000) = 30000
// * 100 / 60000 = 50. When high equals low, one of the two early returns always applies, so it
// never divides by zero.
int32_t Percent(int64_t value, int64_t low, int64_t high) {
  if (value <= low) return 0;
  if (value >= high) return 100;
  return static_cast<int32_t>((value - low) * 100 / (high - low));
}

}  // namespace

// onVoltage_ starts at 13 V, so powering the LNB before any tune with a polarisation gives 13 V.
TLinuxDvbBackend::TLinuxDvbBackend(std::unique_ptr<IDvbFrontendIo> io, TSleepFunction sleep)
    : io_(std::move(io)), sleep_(std::move(sleep)), onVoltage_(SEC_VOLTAGE_13) {}

// The stream thread calls StreamLoop on this object, so it must be joined before io_ and sink_ are
// destroyed.
TLinuxDvbBackend::~TLinuxDvbBackend() { StopStreaming(); }

// Example: kMod8Psk gives SYS_DVBS2 with PSK_8 and adds roll-off and pilot. kModQpsk or an unknown
// code stays DVB-S QPSK. A symbol rate of 27500 becomes 27500000, and a negative frequency or
// symbol rate becomes 0.
std::vector<TDvbProperty> TLinuxDvbBackend::TuneProperties(const TTuneValues& v) {
  const TBandChoice band = ChooseBand(v);
  uint32_t system = SYS_DVBS;
  uint32_t modulation = QPSK;
  switch (v.Modulation) {
    case kMod8Psk:
    case kModNbc8Psk: system = SYS_DVBS2; modulation = PSK_8; break;
    case kModNbcQpsk: system = SYS_DVBS2; modulation = QPSK; break;
    case kMod16Apsk: system = SYS_DVBS2; modulation = APSK_16; break;
    case kMod32Apsk: system = SYS_DVBS2; modulation = APSK_32; break;
    case kModQpsk:
    default: break;
  }
  // DTV_CLEAR first discards properties the frontend still holds, so only this list applies when
  // DTV_TUNE, last, starts the tune.
  std::vector<TDvbProperty> properties = {
      {DTV_CLEAR, 0},
      {DTV_DELIVERY_SYSTEM, system},
      {DTV_FREQUENCY, static_cast<uint32_t>(std::max(0, band.Intermediate))},
      {DTV_SYMBOL_RATE, static_cast<uint32_t>(std::max(0, v.SymbolRate)) * 1000u},
      {DTV_INNER_FEC, FecFor(v.InnerFecRate)},
      {DTV_MODULATION, modulation},
      {DTV_INVERSION, InversionFor(v.SpectralInversion)},
  };
  // Roll-off and pilot are sent only for DVB-S2, both left to the frontend's automatic choice.
  if (system == SYS_DVBS2) {
    properties.push_back({DTV_ROLLOFF, ROLLOFF_AUTO});
    properties.push_back({DTV_PILOT, PILOT_AUTO});
  }
  properties.push_back({DTV_TUNE, 0});
  return properties;
}

uint32_t TLinuxDvbBackend::VoltageFor(int32_t polarisation) const {
  // With the power off, the voltage is off whatever the polarisation. An unset polarisation keeps
  // the last set voltage, held in onVoltage_.
  if (!lnbPower_) return SEC_VOLTAGE_OFF;
  if (!PolarisationSet(polarisation)) return onVoltage_;
  return IsHighVoltagePolarisation(polarisation) ? SEC_VOLTAGE_18 : SEC_VOLTAGE_13;
}

bool TLinuxDvbBackend::Apply(const TTuneValues& values) {
  const TBandChoice band = ChooseBand(values);
  // Refused before the lock and before any device call, so a bad tune changes nothing.
  if (band.Intermediate <= 0) {
    Log().Add("Tune refused: no frequency or oscillator");
    return false;
  }
  std::lock_guard lock(ioMutex_);
  bool ok = true;
  if (PolarisationSet(values.Polarisation)) {
    // onVoltage_ is updated even while the power is off, so SetLnbPower(true) later restores this
    // polarisation's voltage.
    onVoltage_ = IsHighVoltagePolarisation(values.Polarisation) ? SEC_VOLTAGE_18 : SEC_VOLTAGE_13;
    ok = io_->SetVoltage(VoltageFor(values.Polarisation));
  }
  // The device call comes before && ok, so the tone and the properties are still sent after an
  // earlier call failed; ok only gathers the failures.
  ok = io_->SetTone(band.HighBand ? SEC_TONE_ON : SEC_TONE_OFF) && ok;
  tone_ = band.HighBand;
  const auto properties = TuneProperties(values);
  ok = io_->SetProperties(properties) && ok;
  // Stored even when a call failed, so a later DiSEqC message or power change repeats or follows
  // this tune.
  tuned_ = true;
  tunedValues_ = values;
  Log().Add(std::string("Frontend ") + (band.HighBand ? "high" : "low") + " band, intermediate " +
            std::to_string(band.Intermediate) + " kHz" + (ok ? "" : ", refused"));
  return ok;
}

// The message is logged before the size check, so a refused message of fewer than 3 or more than 6
// bytes still appears in the log.
bool TLinuxDvbBackend::SendDiseqc(std::span<const uint8_t> message) {
  Log().Add("DiSEqC " + HexBytes(message));
  if (message.size() < 3 || message.size() > 6) return false;
  std::lock_guard lock(ioMutex_);
  // Only when nothing was tuned yet; after a tune, Apply's voltage is already on the cable.
  if (lnbPower_ && !tuned_) io_->SetVoltage(SEC_VOLTAGE_13);  // the switch needs power on the cable
  bool ok = io_->SetTone(SEC_TONE_OFF);
  sleep_(kDiseqcGapMs);
  ok = io_->SendMasterCommand(message) && ok;
  sleep_(kDiseqcGapMs);
  // The tone comes back only if the last Apply chose the high band.
  if (tone_) {
    ok = io_->SetTone(SEC_TONE_ON) && ok;
    sleep_(kDiseqcGapMs);
  }
  // Repeating the stored tune lets the frontend look again behind the newly selected port; without
  // an earlier Apply nothing is retuned.
  if (tuned_) ok = io_->SetProperties(TuneProperties(tunedValues_)) && ok;
  return ok;
}

bool TLinuxDvbBackend::SetLnbPower(bool on) {
  Log().Add(std::string("LnbPower ") + (on ? "1" : "0"));
  std::lock_guard lock(ioMutex_);
  lnbPower_ = on;
  // Untuned, vertical gives 13 V when powered; tuned without a polarisation, VoltageFor falls back
  // to onVoltage_.
  return io_->SetVoltage(VoltageFor(tuned_ ? tunedValues_.Polarisation : kPolarisationVertical));
}

TSignalStatistics TLinuxDvbBackend::Statistics() {
  TSignalStatistics result;
  std::lock_guard lock(ioMutex_);
  uint32_t status = 0;
  // A failed status read leaves Locked at its default instead of reporting unlocked.
  if (io_->ReadStatus(status)) result.Locked = (status & FE_HAS_LOCK) != 0;
  TDvbStatValue strength, cnr;
  if (io_->ReadStatistics(strength, cnr)) {
    // Decibel readings are in 0.001 dB steps, so -90000..-30000 covers -90..-30 dBm. Other scales
    // leave Strength at its default.
    if (strength.Scale == FE_SCALE_RELATIVE) result.Strength = Percent(strength.Value, 0, 65535);
    else if (strength.Scale == FE_SCALE_DECIBEL) result.Strength = Percent(strength.Value, -90000, -30000);  // dBm
    // Quality maps 0..15 dB, e.g. a carrier-to-noise value of 7500 gives 50.
    if (cnr.Scale == FE_SCALE_RELATIVE) result.Quality = Percent(cnr.Value, 0, 65535);
    else if (cnr.Scale == FE_SCALE_DECIBEL) result.Quality = Percent(cnr.Value, 0, 15000);  // dB
  }
  return result;
}

bool TLinuxDvbBackend::StartStreaming(TTransportStreamSink sink) {
  // Any running stream is stopped first, so at most one reader thread exists.
  StopStreaming();
  {
    std::lock_guard lock(ioMutex_);
    if (!io_->OpenStream()) {
      Log().Add("StartStreaming failed");
      return false;
    }
  }
  // sink_ and stop_ are set before the thread starts, so its first pass sees them.
  sink_ = std::move(sink);
  stop_ = false;
  thread_ = std::thread([this] { StreamLoop(); });
  Log().Add("StartStreaming");
  return true;
}

void TLinuxDvbBackend::StopStreaming() {
  // Without a thread there is nothing to close, so repeated calls and the destructor are harmless.
  if (!thread_.joinable()) return;
  stop_ = true;
  // Joined before CloseStream and before clearing sink_, so the loop never reads a closed device
  // or calls an empty sink mid-packet.
  thread_.join();
  std::lock_guard lock(ioMutex_);
  io_->CloseStream();
  sink_ = nullptr;
  Log().Add("StopStreaming");
}

void TLinuxDvbBackend::StreamLoop() {
  // 348 packets of 188 bytes, 65424 bytes per read.
  std::vector<uint8_t> buffer(kStreamBufferPackets * 188);
  std::vector<uint8_t> carry;
  while (!stop_) {
    const int32_t read = io_->ReadStream(buffer, 100);
    if (read == kStreamOverflow) {
      // The reader fell behind and the kernel dropped packets; the stream goes on.
      Log().Add("Stream overflow, packets lost (" + std::to_string(++overflows_) + " overflows)");
      continue;
    }
    // For errors other than overflow, the 20 ms pause keeps the loop from spinning while the
    // device keeps failing.
    if (read < 0) {
      SleepMilliseconds(20);
      continue;
    }
    if (read == 0) continue;
    // carry keeps a partial packet from the previous read, so packets split across reads are
    // rejoined.
    carry.insert(carry.end(), buffer.begin(), buffer.begin() + read);
    size_t start = 0;
    while (start < carry.size() && carry[start] != 0x47) ++start;  // regain sync after a loss
    // Example: 500 carried bytes starting at sync give 376 to the sink and keep 124. If no 0x47 is
    // found, start equals the size and every byte is dropped.
    const size_t whole = (carry.size() - start) / 188 * 188;
    if (whole > 0 && sink_) sink_(std::span<const uint8_t>(carry.data() + start, whole));
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(start + whole));
  }
}

}  // namespace platform::tuners
