/*
 * Tests TLinuxDvbBackend against a fake frontend that turns each voltage, tone, DiSEqC and
 * property-set call into a text line. The backend's sleep hook writes into the same list, so each
 * test checks the exact order of hardware calls and pauses. Tune puts every value and then
 * commits, first checking that nothing reached the device before the commit. The cases cover band
 * and voltage choice, DVB-S2 for 8PSK, DiSEqC gaps and refusals, LNB power, signal statistics, and
 * packet reassembly and overflow counting in the stream.
 */
#include <gtest/gtest.h>
#include <linux/dvb/frontend.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "LinuxDvbBackend.h"
#include "TsTestPackets.h"
#include "WaitScale.h"

using namespace platform::tuners;

namespace {

// Records every ioctl as a line; sleeps are recorded in the same list.
struct TFakeIo : IDvbFrontendIo {
  // These point into the fixture, so the test reads what the fake recorded while the backend owns
  // the fake itself.
  std::vector<std::string>* calls;
  std::vector<std::vector<TDvbProperty>>* propertySets;
  uint32_t status = 0;
  TDvbStatValue strength, cnr;
  std::mutex streamMutex;
  std::deque<std::vector<uint8_t>> reads;  // an empty entry stands for an overflow

  bool SetVoltage(uint32_t v) override {
    calls->push_back(v == SEC_VOLTAGE_13 ? "voltage 13" : v == SEC_VOLTAGE_18 ? "voltage 18" : "voltage off");
    return true;
  }
  bool SetTone(uint32_t t) override {
    calls->push_back(t == SEC_TONE_ON ? "tone on" : "tone off");
    return true;
  }
  bool SendMasterCommand(std::span<const uint8_t> m) override {
    calls->push_back("diseqc " + HexBytes(m));
    return true;
  }
  bool SetProperties(std::span<const TDvbProperty> p) override {
    calls->push_back("properties");
    propertySets->emplace_back(p.begin(), p.end());
    return true;
  }
  bool ReadStatus(uint32_t& s) override {
    s = status;
    return true;
  }
  bool ReadStatistics(TDvbStatValue& s, TDvbStatValue& c) override {
    s = strength;
    c = cnr;
    return true;
  }
  bool OpenStream() override { return true; }
  // With nothing queued, it sleeps 2 ms and returns 0 so the streaming thread polls without
  // spinning. An empty entry returns kStreamOverflow. Otherwise the queued bytes are copied, so
  // the buffer must be at least as large as the entry.
  int32_t ReadStream(std::span<uint8_t> buffer, int32_t) override {
    std::lock_guard lock(streamMutex);
    if (reads.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return 0;
    }
    auto next = std::move(reads.front());
    reads.pop_front();
    if (next.empty()) return kStreamOverflow;
    std::copy(next.begin(), next.end(), buffer.begin());
    return static_cast<int32_t>(next.size());
  }
  void CloseStream() override {}
};

class LinuxDvb : public ::testing::Test {
 protected:
  // io_ is kept as a raw pointer after ownership moves to the backend, and it stays valid as long
  // as the backend lives. The sleep hook records instead of sleeping, so gaps are checked in order
  // without slowing the test.
  void SetUp() override {
    auto io = std::make_unique<TFakeIo>();
    io->calls = &calls;
    io->propertySets = &propertySets;
    io_ = io.get();
    backend = std::make_unique<TLinuxDvbBackend>(std::move(io), [this](uint32_t ms) {
      calls.push_back("sleep " + std::to_string(ms));
    });
  }
  void Tune(int32_t lo, int32_t hi, int32_t sw, int32_t f, int32_t pol, int32_t sr, int32_t fec = 0, int32_t mod = 20,
            int32_t inversion = 1) {
    const size_t before = calls.size();
    backend->PutValue(TTuneValue::LowOscillator, lo);
    backend->PutValue(TTuneValue::HighOscillator, hi);
    backend->PutValue(TTuneValue::SwitchFrequency, sw);
    backend->PutValue(TTuneValue::Frequency, f);
    backend->PutValue(TTuneValue::Polarisation, pol);
    backend->PutValue(TTuneValue::SymbolRate, sr);
    backend->PutValue(TTuneValue::InnerFecRate, fec);
    backend->PutValue(TTuneValue::Modulation, mod);
    backend->PutValue(TTuneValue::SpectralInversion, inversion);
    EXPECT_EQ(calls.size(), before) << "values wait for the commit";
    backend->Commit();
  }
  // When the command is absent, a failure is recorded and 0 is returned, so the test goes on to
  // report its other checks.
  static uint32_t Property(const std::vector<TDvbProperty>& list, uint32_t command) {
    for (const auto& p : list)
      if (p.Command == command) return p.Data;
    ADD_FAILURE() << "property " << command << " missing";
    return 0;
  }

  std::vector<std::string> calls;
  std::vector<std::vector<TDvbProperty>> propertySets;
  TFakeIo* io_ = nullptr;
  std::unique_ptr<TLinuxDvbBackend> backend;
};

}  // namespace

TEST_F(LinuxDvb, CommitSendsVoltageToneAndTheDvbsPropertiesForTheIntermediateFrequency) {
  // 11778000 kHz reaches the 11700000 switch, so the band is high and the tone is on. The
  // intermediate frequency is 11778000 − 10600000 = 1178000 kHz, polarisation 2 gives 13 V, and
  // 27500 ksymbols go out as 27500000 symbols per second.
  Tune(9750000, 10600000, 11700000, 11778000, 2, 27500, 3, 20, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"voltage 13", "tone on", "properties"}));
  const std::vector<TDvbProperty> expected = {
      {DTV_CLEAR, 0},           {DTV_DELIVERY_SYSTEM, SYS_DVBS}, {DTV_FREQUENCY, 1178000},
      {DTV_SYMBOL_RATE, 27500000}, {DTV_INNER_FEC, FEC_3_4},    {DTV_MODULATION, QPSK},
      {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}};
  ASSERT_EQ(propertySets.size(), 1u);
  EXPECT_EQ(propertySets[0], expected);
}

struct TBandCase {
  int32_t lo, hi, sw, f, pol;
  const char* voltage;
  const char* tone;
  uint32_t intermediate;
};

class LinuxDvbBand : public LinuxDvb, public ::testing::WithParamInterface<TBandCase> {};

TEST_P(LinuxDvbBand, PolarisationGivesVoltageAndBandGivesTone) {
  const auto& c = GetParam();
  Tune(c.lo, c.hi, c.sw, c.f, c.pol, 22000);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], c.voltage);
  EXPECT_EQ(calls[1], c.tone);
  EXPECT_EQ(Property(propertySets.back(), DTV_FREQUENCY), c.intermediate);
}

// 10744000 is below the switch, giving 10744000 − 9750000 = 994000. A frequency exactly at the
// switch is already high band: 11700000 − 10600000 = 1100000. With no high oscillator (-1) the
// band stays low even at 12604000, giving 2854000, which the backend sends even though it lies
// outside 950..2150 MHz. For the last case the oscillator lies above the frequency: |3800000 −
// 5150000| = 1350000.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxDvbBand,
    ::testing::Values(TBandCase{9750000, 10600000, 11700000, 10744000, 1, "voltage 18", "tone off", 994000},
                      TBandCase{9750000, 10600000, 11700000, 11700000, 3, "voltage 18", "tone on", 1100000},
                      TBandCase{9750000, 10600000, 11700000, 12604000, 4, "voltage 13", "tone on", 2004000},
                      TBandCase{9750000, -1, -1, 12604000, 2, "voltage 13", "tone off", 2854000},
                      TBandCase{11300000, -1, -1, 12510000, 1, "voltage 18", "tone off", 1210000},
                      TBandCase{5150000, -1, -1, 3800000, 2, "voltage 13", "tone off", 1350000}));

// Modulation 27 with FEC 2 and inversion 3 is expected to switch the delivery system to DVB-S2,
// add an automatic rolloff and still end with DTV_TUNE.
TEST_F(LinuxDvb, EightPskGoesOutAsDvbs2) {
  Tune(9750000, 10600000, 11700000, 11778000, 2, 27500, 2, 27, 3);
  const auto& p = propertySets.back();
  EXPECT_EQ(Property(p, DTV_DELIVERY_SYSTEM), static_cast<uint32_t>(SYS_DVBS2));
  EXPECT_EQ(Property(p, DTV_MODULATION), static_cast<uint32_t>(PSK_8));
  EXPECT_EQ(Property(p, DTV_INNER_FEC), static_cast<uint32_t>(FEC_2_3));
  EXPECT_EQ(Property(p, DTV_INVERSION), static_cast<uint32_t>(INVERSION_ON));
  EXPECT_EQ(Property(p, DTV_ROLLOFF), static_cast<uint32_t>(ROLLOFF_AUTO));
  EXPECT_EQ(p.back().Command, static_cast<uint32_t>(DTV_TUNE));
}

// Before any tune, the LNB is first powered at 13 V with the tone off, and 15 ms pauses surround
// the message.
TEST_F(LinuxDvb, DiseqcBeforeATuneHasGapsAndPower) {
  const uint8_t message[] = {0xE0, 0x10, 0x38, 0xC8};
  EXPECT_TRUE(backend->SendDiseqc(message));
  EXPECT_EQ(calls, (std::vector<std::string>{"voltage 13", "tone off", "sleep 15", "diseqc E0 10 38 C8", "sleep 15"}));
}

// After a high-band tune, the tone is dropped around the message and restored after it. The
// identical property set is then sent again, so the frontend tunes afresh behind the new switch
// port.
TEST_F(LinuxDvb, DiseqcAfterAHighBandTuneRestoresTheToneAndTunesAgain) {
  Tune(9750000, 10600000, 11700000, 11778000, 1, 27500);
  calls.clear();
  const uint8_t message[] = {0xE0, 0x10, 0x26};
  EXPECT_TRUE(backend->SendDiseqc(message));
  EXPECT_EQ(calls, (std::vector<std::string>{"tone off", "sleep 15", "diseqc E0 10 26", "sleep 15", "tone on",
                                             "sleep 15", "properties"}));
  EXPECT_EQ(propertySets.back(), propertySets.front());
}

// Both the 2-byte and the 7-byte message are refused before any call reaches the device.
TEST_F(LinuxDvb, DiseqcOfAWrongLengthIsRefused) {
  const uint8_t shortMessage[] = {0xE0, 0x10};
  const uint8_t longMessage[] = {0xE0, 0x10, 0x38, 0xC8, 0, 0, 0};
  EXPECT_FALSE(backend->SendDiseqc(shortMessage));
  EXPECT_FALSE(backend->SendDiseqc(longMessage));
  EXPECT_TRUE(calls.empty());
}

// While the power is off, the commit sets "voltage off" instead of the polarisation's voltage but
// still sends the tone and properties. Turning the power on applies the 18 V that polarisation 1
// asked for.
TEST_F(LinuxDvb, LnbPowerIsTheVoltage) {
  EXPECT_TRUE(backend->SetLnbPower(false));
  Tune(9750000, 10600000, 11700000, 11778000, 1, 27500);
  EXPECT_TRUE(backend->SetLnbPower(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"voltage off", "voltage off", "tone on", "properties", "voltage 18"}));
}

// Polarisations 0 and -1 send no voltage, so the 18 V from the first tune stays. A power cycle
// then brings that 18 V back.
TEST_F(LinuxDvb, APolarisationNotSetLeavesTheVoltage) {
  Tune(9750000, 10600000, 11700000, 10744000, 1, 22000);  // 18 V
  calls.clear();
  Tune(9750000, 10600000, 11700000, 10744000, 0, 22000);
  Tune(9750000, 10600000, 11700000, 10744000, -1, 22000);
  EXPECT_EQ(calls, (std::vector<std::string>{"tone off", "properties", "tone off", "properties"}));
  calls.clear();
  EXPECT_TRUE(backend->SetLnbPower(false));
  EXPECT_TRUE(backend->SetLnbPower(true));  // the power returns with the voltage it had
  EXPECT_EQ(calls, (std::vector<std::string>{"voltage off", "voltage 18"}));
}

// The expected readings: −60 dBm scales to strength 50 and 7.5 dB to quality 50. A relative 65535
// is strength 100, and an unavailable CNR gives quality 0. FE_HAS_SIGNAL without FE_HAS_LOCK does
// not count as locked.
TEST_F(LinuxDvb, StatisticsFromStatusAndDvbv5Readings) {
  io_->status = FE_HAS_SIGNAL | FE_HAS_LOCK;
  io_->strength = {FE_SCALE_DECIBEL, -60000};  // -60 dBm
  io_->cnr = {FE_SCALE_DECIBEL, 7500};         // 7.5 dB
  auto s = backend->Statistics();
  EXPECT_TRUE(s.Locked);
  EXPECT_EQ(s.Strength, 50);
  EXPECT_EQ(s.Quality, 50);

  io_->status = FE_HAS_SIGNAL;
  io_->strength = {FE_SCALE_RELATIVE, 65535};
  io_->cnr = {FE_SCALE_NOT_AVAILABLE, 0};
  s = backend->Statistics();
  EXPECT_FALSE(s.Locked);
  EXPECT_EQ(s.Strength, 100);
  EXPECT_EQ(s.Quality, 0);
}

// Two noise bytes come before the first sync byte, and the 300-byte read ends 112 bytes into the
// second packet. Every sink call must still carry whole 188-byte packets, and the received bytes
// must equal the four packets exactly.
TEST_F(LinuxDvb, StreamDeliversWholePacketsAcrossSplitReads) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 4; ++i) tunertest::Append(stream, tunertest::Packet(100, static_cast<uint8_t>(i)));
  {
    std::lock_guard lock(io_->streamMutex);
    io_->reads.push_back({0x00, 0x01});  // noise before sync
    io_->reads.emplace_back(stream.begin(), stream.begin() + 300);
    io_->reads.emplace_back(stream.begin() + 300, stream.end());
  }
  std::mutex mutex;
  std::vector<uint8_t> received;
  ASSERT_TRUE(backend->StartStreaming([&](std::span<const uint8_t> p) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(p.size() % 188, 0u);
    received.insert(received.end(), p.begin(), p.end());
  }));
  // Polls up to 200 × 5 ms for all 752 bytes before stopping, so a stalled reassembly fails the
  // equality check instead of hanging.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mutex);
      if (received.size() >= stream.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  backend->StopStreaming();
  EXPECT_EQ(received, stream);
}

// Each empty entry is one overflow. The packets on either side of them must both arrive, and each
// log line carries the running count.
TEST_F(LinuxDvb, OverflowsAreCountedAndLoggedAndTheStreamGoesOn) {
  const auto packet = tunertest::Packet(100, 1);
  {
    std::lock_guard lock(io_->streamMutex);
    io_->reads.push_back(packet);
    io_->reads.push_back({});
    io_->reads.push_back({});
    io_->reads.push_back(packet);
  }
  std::atomic<size_t> received{0};
  ASSERT_TRUE(backend->StartStreaming([&](std::span<const uint8_t> p) { received += p.size(); }));
  const int polls = testsupport::Scaled(400);
  for (int i = 0; i < polls && received < 2 * 188; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  backend->StopStreaming();
  EXPECT_EQ(received, 2u * 188);
  EXPECT_EQ(backend->StreamOverflows(), 2u);
  EXPECT_EQ(backend->Log().LinesStartingWith("Stream overflow"),
            (std::vector<std::string>{"Stream overflow, packets lost (1 overflows)",
                                      "Stream overflow, packets lost (2 overflows)"}));
}
