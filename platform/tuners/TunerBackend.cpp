/*
 * Holds tuning logic shared by the backends: DiSEqC switch commands, LNB band choice, value names,
 * and a store that collects tuning values until they are committed. PutValue stores values as
 * pending under valuesMutex_, and GetValue prefers a pending value over the committed one. Commit
 * merges the pending values into the committed ones, logs the result and passes it to the
 * backend's Apply.
 */
#include "TunerBackend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::tuners {

namespace {
// Process-wide and atomic, so it can be set and read from different threads without a lock.
std::atomic<int32_t> switchPortCount{4};
}  // namespace

std::vector<uint8_t> SwitchCommand(int32_t portCount, int32_t port) {
  if (port < 1 || port > 4) return {};
  // E.g. with two ports, ports 1 and 3 give E0 10 22; with four ports, port 3 gives E0 10 38 C8.
  if (portCount == 2) return {0xE0, 0x10, static_cast<uint8_t>(port % 2 == 1 ? 0x22 : 0x26)};
  if (portCount == 4) return {0xE0, 0x10, 0x38, static_cast<uint8_t>(0xC0 + 4 * (port - 1))};
  return {};
}

void SetSwitchPortCount(int32_t portCount) { switchPortCount = portCount; }
int32_t SwitchPortCount() { return switchPortCount; }

bool IsHighVoltagePolarisation(int32_t polarisation) {
  return polarisation == kPolarisationHorizontal || polarisation == kPolarisationLeft;
}

const char* TuneValueName(TTuneValue which) {
  switch (which) {
    case TTuneValue::Frequency: return "Frequency";
    case TTuneValue::Polarisation: return "Polarisation";
    case TTuneValue::LowOscillator: return "LowOscillator";
    case TTuneValue::HighOscillator: return "HighOscillator";
    case TTuneValue::SwitchFrequency: return "SwitchFrequency";
    case TTuneValue::SymbolRate: return "SymbolRate";
    case TTuneValue::InnerFecRate: return "InnerFecRate";
    case TTuneValue::Modulation: return "Modulation";
    case TTuneValue::SpectralInversion: return "SpectralInversion";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

int32_t& TTuneValues::operator[](TTuneValue which) {
  switch (which) {
    case TTuneValue::Frequency: return Frequency;
    case TTuneValue::Polarisation: return Polarisation;
    case TTuneValue::LowOscillator: return LowOscillator;
    case TTuneValue::HighOscillator: return HighOscillator;
    case TTuneValue::SwitchFrequency: return SwitchFrequency;
    case TTuneValue::SymbolRate: return SymbolRate;
    case TTuneValue::InnerFecRate: return InnerFecRate;
    case TTuneValue::Modulation: return Modulation;
    case TTuneValue::SpectralInversion: return SpectralInversion;
  }
  // Same fallback for a value outside the enumerators.
  return Frequency;
}

// Reuses the non-const switch; the returned reference is only read.
int32_t TTuneValues::operator[](TTuneValue which) const { return const_cast<TTuneValues&>(*this)[which]; }

TBandChoice ChooseBand(const TTuneValues& v) {
  TBandChoice band;
  // E.g. 11,836,000 kHz, with switch 11,700,000 and high oscillator 10,600,000, takes the high
  // band with an intermediate of 1,236,000 kHz. Without a high oscillator or a switch frequency,
  // the low band is always chosen.
  band.HighBand = v.HighOscillator > 0 && v.SwitchFrequency > 0 && v.Frequency >= v.SwitchFrequency;
  band.Oscillator = band.HighBand ? v.HighOscillator : v.LowOscillator;
  if (v.Frequency > 0 && band.Oscillator > 0)
    band.Intermediate = static_cast<int32_t>(std::llabs(int64_t{v.Frequency} - band.Oscillator));
  return band;
}

bool TTunerBackendBase::PutValue(TTuneValue which, int32_t value) {
  std::lock_guard lock(valuesMutex_);
  // A later put of the same value replaces the earlier one; every value is accepted.
  pending_[which] = value;
  pendingSet_[static_cast<int>(which)] = true;
  return true;
}

std::optional<int32_t> TTunerBackendBase::GetValue(TTuneValue which) const {
  std::lock_guard lock(valuesMutex_);
  if (pendingSet_[static_cast<int>(which)]) return pending_[which];
  const int32_t value = committed_[which];
  // -1 means never set, except for HighOscillator and SwitchFrequency, where -1 means "none" and
  // is returned.
  if (value == -1 && which != TTuneValue::HighOscillator && which != TTuneValue::SwitchFrequency)
    return std::nullopt;
  return value;
}

bool TTunerBackendBase::Commit() {
  TTuneValues merged;
  {
    std::lock_guard lock(valuesMutex_);
    merged = committed_;
    // committed_ is replaced and the pending flags are cleared before Apply runs, so the values
    // stay committed even if Apply fails.
    for (int i = 0; i < kTuneValueCount; ++i)
      if (pendingSet_[i]) merged[static_cast<TTuneValue>(i)] = pending_[static_cast<TTuneValue>(i)];
    committed_ = merged;
    for (bool& set : pendingSet_) set = false;
  }
  // snprintf cuts a longer line to 255 characters.
  char line[256];
  std::snprintf(line, sizeof line,
                "Commit Frequency=%d Polarisation=%d LowOscillator=%d HighOscillator=%d SwitchFrequency=%d "
                "SymbolRate=%d InnerFecRate=%d Modulation=%d SpectralInversion=%d",
                merged.Frequency, merged.Polarisation, merged.LowOscillator, merged.HighOscillator,
                merged.SwitchFrequency, merged.SymbolRate, merged.InnerFecRate, merged.Modulation,
                merged.SpectralInversion);
  Log().Add(line);
  // Apply runs outside the lock, so it may call GetValue or Committed without deadlocking on the
  // non-recursive mutex.
  return Apply(merged);
}

TTuneValues TTunerBackendBase::Committed() const {
  std::lock_guard lock(valuesMutex_);
  return committed_;
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Produces upper-case hex pairs separated by single spaces; an empty input gives an empty
  // string.
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace platform::tuners
