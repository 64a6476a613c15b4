/*
 * Exercises the virtual DVB-S tuner. Tuning values wait in PutValue until Commit. Then the
 * oscillators, switch frequency, polarisation, symbol rate, DiSEqC port and LNB power decide
 * whether a transponder of the TVirtualSky locks. A locked transponder's stream file plays in a
 * loop through the StartStreaming callback while the test thread waits, with time tables and
 * teletext headers carrying the current date unless the setting keeps the generated one. Every
 * action is logged as a text line, optionally to a file. The last tests check ParseVirtualSky and
 * IsSafeStreamPath on the shipped definition and on broken input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "StreamDateShift.h"
#include "TeletextHeaderClock.h"
#include "TsTestPackets.h"
#include "VirtualDvbsTuner.h"
#include "WaitScale.h"

using namespace platform::tuners;
using namespace tunertest;

namespace {

// Two satellites. One hangs on switch port 1 with a low-band transponder (10744 H) and two
// high-band ones; Two hangs on port 2 with a single transponder. a.ts serves two transponders, so
// a stream file may be shared.
TVirtualSky TestSky() {
  TVirtualSky sky;
  sky.Satellites.push_back({"One", 192, 1, {{11778, 'V', 27500, "a.ts"}, {10744, 'H', 22000, "b.ts"}, {12604, 'V', 22000, "a.ts"}}});
  sky.Satellites.push_back({"Two", 130, 2, {{11470, 'V', 27500, "c.ts"}}});
  return sky;
}

// Takes MHz and hands the tuner kHz, while -1 stays -1, which the commit log shows for values left
// unset. Polarisation and symbol rate pass unchanged, and Commit comes last so the values take
// effect together.
void Tune(TVirtualDvbsTuner& tuner, int32_t lo, int32_t hi, int32_t sw, int32_t f, int32_t pol, int32_t sr) {
  const auto khz = [](int32_t mhz) { return mhz < 0 ? -1 : mhz * 1000; };
  tuner.PutValue(TTuneValue::LowOscillator, khz(lo));
  tuner.PutValue(TTuneValue::HighOscillator, khz(hi));
  tuner.PutValue(TTuneValue::SwitchFrequency, khz(sw));
  tuner.PutValue(TTuneValue::Frequency, khz(f));
  tuner.PutValue(TTuneValue::Polarisation, pol);
  tuner.PutValue(TTuneValue::SymbolRate, sr);
  tuner.Commit();
}

}  // namespace

// One row of the lock table below, with frequencies in the MHz that Tune takes.
struct TLockCase {
  const char* name;
  int32_t lo, hi, sw, f, pol, sr;
  std::vector<uint8_t> diseqc;  // sent after the commit; empty: none
  int32_t lockedMHz;            // 0: no lock
};

// The four-byte switch messages end in 0xC0 + 4 × (port − 1), as the shipped-sky test builds them:
// 0xC4 picks port 2, and 0xC8 picks port 3, where no satellite hangs. The three-byte 0x22 and 0x26
// pick ports 1 and 2.
class VirtualTunerLock : public ::testing::TestWithParam<TLockCase> {};

TEST_P(VirtualTunerLock, LocksOnlyThroughTheRightBandPortAndPolarisation) {
  const TLockCase& c = GetParam();
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent");
  Tune(tuner, c.lo, c.hi, c.sw, c.f, c.pol, c.sr);
  // Sent after Commit, so the switch alone must move the tuner to the new port and decide the lock
  // again.
  if (!c.diseqc.empty()) tuner.SendDiseqc(c.diseqc);
  const auto locked = tuner.LockedTransponder();
  const auto stats = tuner.Statistics();
  // A failed lock must also read zero quality and strength; a lock must read both above zero.
  EXPECT_EQ(stats.Locked, c.lockedMHz != 0);
  if (c.lockedMHz == 0) {
    EXPECT_FALSE(locked);
    EXPECT_EQ(stats.Quality, 0);
    EXPECT_EQ(stats.Strength, 0);
  } else {
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->FrequencyMHz, c.lockedMHz);
    EXPECT_GT(stats.Quality, 0);
    EXPECT_GT(stats.Strength, 0);
  }
}

// Polarisation 1 is horizontal and 2 vertical. With the universal values, a frequency at or above
// the 11700 MHz switch takes the high oscillator: 11778 − 10600 = 1178 MHz, while 10744 − 9750 =
// 994 MHz in the low band. Without a high oscillator, 12604 − 9750 = 2854 MHz, which does not
// lock. A switch at 13000 keeps 12604 in the low band with the same result.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualTunerLock,
    ::testing::Values(
        TLockCase{"UniversalHighBand", 9750, 10600, 11700, 11778, 2, 27500, {}, 11778},
        TLockCase{"UniversalLowBand", 9750, 10600, 11700, 10744, 1, 22000, {}, 10744},
        TLockCase{"UniversalTopOfHighBand", 9750, 10600, 11700, 12604, 2, 22000, {}, 12604},
        TLockCase{"NoHighBandLeavesIntermediateOutOfRange", 9750, -1, -1, 12604, 2, 22000, {}, 0},
        TLockCase{"SwitchTooHighKeepsLowBand", 9750, 10600, 13000, 12604, 2, 22000, {}, 0},
        TLockCase{"WrongOscillatorLooksElsewhere", 10600, -1, -1, 11778, 2, 27500, {}, 0},
        TLockCase{"WrongPolarisation", 9750, 10600, 11700, 11778, 1, 27500, {}, 0},
        TLockCase{"CircularRightIsThirteenVolts", 9750, 10600, 11700, 11778, 4, 27500, {}, 11778},
        TLockCase{"WrongSymbolRate", 9750, 10600, 11700, 11778, 2, 22000, {}, 0},
        TLockCase{"ThreeMegahertzOffStillLocks", 9750, 10600, 11700, 11781, 2, 27500, {}, 11778},
        TLockCase{"FiveMegahertzOffDoesNot", 9750, 10600, 11700, 11783, 2, 27500, {}, 0},
        TLockCase{"OtherSatelliteWithoutSwitch", 9750, 10600, 11700, 11470, 2, 27500, {}, 0},
        TLockCase{"FourPortSwitchToPort2", 9750, 10600, 11700, 11470, 2, 27500, {0xE0, 0x10, 0x38, 0xC4}, 11470},
        TLockCase{"TwoPortSwitchToB", 9750, 10600, 11700, 11470, 2, 27500, {0xE0, 0x10, 0x26}, 11470},
        TLockCase{"FourPortSwitchToPort3", 9750, 10600, 11700, 11470, 2, 27500, {0xE0, 0x10, 0x38, 0xC8}, 0},
        TLockCase{"SwitchAwayFromPort1", 9750, 10600, 11700, 11778, 2, 27500, {0xE0, 0x10, 0x38, 0xC4}, 0},
        TLockCase{"TwoPortSwitchToA", 9750, 10600, 11700, 11778, 2, 27500, {0xE0, 0x10, 0x22}, 11778}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualTuner, QualityAndStrengthFallWithTheFrequencyError) {
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent");
  Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
  const auto exact = tuner.Statistics();
  // Two MHz off still locks, within the three that do, but must lower both figures.
  Tune(tuner, 9750, 10600, 11700, 11780, 2, 27500);
  const auto off = tuner.Statistics();
  EXPECT_EQ(exact.Quality, 100);
  EXPECT_LT(off.Quality, exact.Quality);
  EXPECT_LT(off.Strength, exact.Strength);
}

TEST(VirtualTuner, ValuesWaitForTheCommitAndEverythingIsLogged) {
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent");
  tuner.PutValue(TTuneValue::Frequency, 11778000);
  // A value put without Commit reads back at once but neither locks nor writes a Commit line.
  EXPECT_EQ(tuner.GetValue(TTuneValue::Frequency), 11778000);
  EXPECT_TRUE(tuner.LockedTransponder() == std::nullopt);
  EXPECT_TRUE(tuner.Log().LinesStartingWith("Commit").empty());

  Tune(tuner, 9750, 10600, 11700, 11470, 2, 27500);
  const uint8_t message[] = {0xE0, 0x10, 0x38, 0xC4};
  tuner.SendDiseqc(message);
  tuner.SetLnbPower(false);
  // The port follows the last DiSEqC message even after the LNB is switched off.
  EXPECT_EQ(tuner.CurrentPort(), 2);
  // The tone is expected off; 11470 lies below the 11700 switch frequency, which the log reports
  // as band low.
  EXPECT_FALSE(tuner.ToneOn());
  // The commit lists every value, unset ones as -1. The tune finds nothing on port 1. The switch
  // message moves to port 2 and locks there without another commit, and turning the LNB off drops
  // the lock.
  const auto lines = tuner.Log().Lines();
  const std::vector<std::string> expected = {
      "Commit Frequency=11470000 Polarisation=2 LowOscillator=9750000 HighOscillator=10600000 "
      "SwitchFrequency=11700000 SymbolRate=27500 InnerFecRate=-1 Modulation=-1 SpectralInversion=-1",
      "NoLock port 1 band low sky 11470000 kHz V symbol rate 27500",
      "DiSEqC E0 10 38 C4",
      "Port 2",
      "Lock port 2 11470 V 27500 c.ts quality 100 strength 90",
      "LnbPower 0",
      "NoLock LNB power off"};
  EXPECT_EQ(lines, expected);
}

TEST(VirtualTuner, NoLockWhileTheLnbIsDark) {
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent");
  // Power goes off before the tune, so the commit itself must report no lock.
  tuner.SetLnbPower(false);
  Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
  EXPECT_FALSE(tuner.Statistics().Locked) << "tuned while the power is off";
  EXPECT_EQ(tuner.Statistics().Strength, 0);
  EXPECT_FALSE(tuner.LockedTransponder());
  EXPECT_EQ(tuner.Log().LinesStartingWith("NoLock").back(), "NoLock LNB power off");

  // Restoring power locks again without a new Commit.
  tuner.SetLnbPower(true);
  ASSERT_TRUE(tuner.LockedTransponder());
  EXPECT_EQ(tuner.LockedTransponder()->FrequencyMHz, 11778);

  tuner.SetLnbPower(false);  // switched off while locked
  EXPECT_FALSE(tuner.Statistics().Locked);
  EXPECT_FALSE(tuner.LockedTransponder());
}

// Locking on a transponder whose stream file is missing tells the user once, naming the folder.
TEST(VirtualTuner, AMissingStreamFileIsReportedWithItsFolder) {
  std::vector<std::string> reports;
  // The hook is set on the class, not on a tuner, so it stays in place after this tuner is gone.
  TVirtualDvbsTuner::SetMissingStreamReport([&](const std::string& text) { reports.push_back(text); });
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent/streams");
  Tune(tuner, 9750, 10600, 11700, 10744, 1, 22000);
  // Tuning the same transponder again does not report again.
  Tune(tuner, 9750, 10600, 11700, 10744, 1, 22000);
  ASSERT_EQ(reports.size(), 1u);
  // The folder is named with a trailing slash added.
  EXPECT_EQ(reports[0], MissingStreamsText("/nonexistent/streams/"));
  // a.ts is missing as well, a different file from b.ts, so a second report follows.
  Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
  EXPECT_EQ(reports.size(), 2u) << "another missing file";
  // Clears the static hook, whose lambda refers to the local vector that ends with this test.
  TVirtualDvbsTuner::SetMissingStreamReport({});
}

TEST(VirtualTuner, LogReachesTheFileNamedInTheEnvironment) {
  testsupport::TIsolatedEnvironment env;
  const std::string file = env.Root() + "/tuner.log";
  env.Set("TAVELO_TUNER_LOG", file);
  TVirtualDvbsTuner tuner(TestSky(), "/nonexistent");
  const uint8_t message[] = {0xE0, 0x10, 0x22};
  tuner.SendDiseqc(message);
  // With no commit, the message alone yields two log lines, each written to the file with a
  // newline.
  EXPECT_EQ(testsupport::ReadFile(file), "DiSEqC E0 10 22\nPort 1\n");
}

TEST(VirtualTuner, StreamsTheLockedTransponderAndFollowsTheSwitch) {
  testsupport::TIsolatedEnvironment env;
  testsupport::WriteFile(env.Root() + "/a.ts", [] {
    const auto s = PacedStream(100, 101, 10);
    return std::string(s.begin(), s.end());
  }());
  testsupport::WriteFile(env.Root() + "/c.ts", [] {
    const auto s = PacedStream(300, 301, 10);
    return std::string(s.begin(), s.end());
  }());
  TVirtualDvbsTuner tuner(TestSky(), env.Root());

  std::mutex mutex;
  std::set<uint16_t> pids;
  std::atomic<size_t> bytes{0};
  // Packets are delivered in whole 188-byte packets. The mutex guards the PID set that the test
  // thread reads and clears.
  tuner.StartStreaming([&](std::span<const uint8_t> packets) {
    ASSERT_EQ(packets.size() % 188, 0u);
    std::lock_guard lock(mutex);
    for (size_t i = 0; i < packets.size(); i += 188) pids.insert(PidOf(packets.data() + i));
    bytes += packets.size();
  });
  // Polls every 10 ms up to Scaled(300) times and checks once more after the last sleep, so a slow
  // machine gets a longer wait.
  const int polls = testsupport::Scaled(300);
  const auto waitFor = [&](auto condition) {
    for (int i = 0; i < polls && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  };

  // Streaming has started but nothing is tuned yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(bytes, 0u) << "nothing flows without a lock";

  Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
  EXPECT_TRUE(waitFor([&] { return bytes > 188 * 30; })) << "the loop goes on past the end of the file";
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(pids, (std::set<uint16_t>{100, 101}));
    pids.clear();
  }

  // 11470 hangs on port 2, so this tune alone does not lock; the switch message then locks c.ts.
  Tune(tuner, 9750, 10600, 11700, 11470, 2, 27500);
  const uint8_t toPort2[] = {0xE0, 0x10, 0x38, 0xC4};
  tuner.SendDiseqc(toPort2);
  // Lets the switch take effect before the set is cleared, so what is collected afterwards comes
  // from the new transponder.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  { std::lock_guard lock(mutex); pids.clear(); }
  EXPECT_TRUE(waitFor([&] { std::lock_guard lock(mutex); return pids.count(300) > 0; }));
  tuner.StopStreaming();
  std::lock_guard lock(mutex);
  // After the switch, no packet with a.ts's PID 100 came through.
  EXPECT_EQ(pids.count(100), 0u);
}

// The generated streams carry a fixed date; the tuner plays them on today's date (UTC)
// unless the setting keeps the generated one.
TEST(VirtualTuner, PlaysTheStreamsTimeTablesOnTodaysDate) {
  constexpr uint16_t kGeneratedMjd = 61405;  // 31 December 2026
  struct TCase {
    const char* Setting;
    uint16_t Expected;
  } cases[] = {{"", TStreamDateShift::TodayMjd()}, {"generated", kGeneratedMjd}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Setting);
    testsupport::TIsolatedEnvironment env;
    env.Set("TAVELO_VIRTUAL_STREAM_DATE", c.Setting);
    // A PCR packet, then a time and date table, every 40 ms.
    std::vector<uint8_t> stream;
    for (int i = 0; i < 10; ++i) {
      // PCR values step by 27,000 ticks per millisecond of the 27 MHz clock, which is 1,080,000
      // per 40 ms.
      Append(stream, Packet(100, static_cast<uint8_t>(i), int64_t{i} * 27'000 * 40));
      std::vector<uint8_t> tdt = Packet(TStreamDateShift::kTimePid, static_cast<uint8_t>(i), -1, false, 0xFF);
      tdt[1] |= 0x40;
      const uint8_t section[] = {0x00, 0x70, 0x70, 0x05, kGeneratedMjd >> 8, kGeneratedMjd & 0xFF, 0x23, 0x40, 0x00};
      // The section starts at packet byte 4, so its date bytes at section offsets 4 and 5 sit at
      // packet bytes 8 and 9, where the callback reads them back.
      std::copy(std::begin(section), std::end(section), tdt.begin() + 4);
      Append(stream, tdt);
    }
    testsupport::WriteFile(env.Root() + "/a.ts", std::string(stream.begin(), stream.end()));
    TVirtualDvbsTuner tuner(TestSky(), env.Root());
    std::mutex mutex;
    std::set<uint16_t> dates;
    tuner.StartStreaming([&](std::span<const uint8_t> packets) {
      std::lock_guard lock(mutex);
      for (size_t i = 0; i + 188 <= packets.size(); i += 188)
        if (PidOf(packets.data() + i) == TStreamDateShift::kTimePid)
          dates.insert(static_cast<uint16_t>(packets[i + 8] << 8 | packets[i + 9]));
    });
    Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
    // Waits up to 300 × 10 ms for the first time table to arrive.
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!dates.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tuner.StopStreaming();
    std::lock_guard lock(mutex);
    // Exactly one date is expected: every table that came through carries the expected one.
    EXPECT_EQ(dates, std::set<uint16_t>{c.Expected});
  }
}

TEST(VirtualSky, ReadsTheShippedDefinition) {
  // Needs TAVELO_SOURCE_DIR set to the source tree; without it the test fails at once.
  const char* source = std::getenv("TAVELO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(std::string(source) + "/data/VirtualSatellites.ini", text));
  const auto sky = ParseVirtualSky(text);
  EXPECT_TRUE(sky.Problems.empty());
  ASSERT_GE(sky.Satellites.size(), 2u);
  std::set<int32_t> ports;
  for (const auto& s : sky.Satellites) {
    ports.insert(s.Port);
    EXPECT_FALSE(s.Transponders.empty());
  }
  EXPECT_EQ(ports.size(), sky.Satellites.size()) << "one satellite per port";
}

TEST(VirtualSky, LeavesOutBrokenEntriesAndKeepsTheRest) {
  // Six problems are expected: P2's polarisation X, P3's parent folder, P4's absolute path, P5's
  // frequency abc, satellite2's port 5, and a third satellite counted in Count but absent. The
  // spaced, lower-case p6 ending in a carriage return still reads as 12604 H streams/b.ts.
  const auto sky = ParseVirtualSky(
      "[Satellites]\nCount=3\n"
      "[Satellite1]\nName=A\nPosition=192\nDiSEqCPort=1\nCount=6\n"
      "P1=11778,V,27500,streams/a.ts\n"
      "P2=11778,X,27500,streams/a.ts\n"
      "P3=11778,V,27500,../outside.ts\n"
      "P4=11778,V,27500,/etc/passwd\n"
      "P5=abc,V,27500,streams/a.ts\n"
      "p6 = 12604 , h , 22000 , streams/b.ts \r\n"
      "[satellite2]\nPosition=130\nDiSEqCPort=5\nCount=1\nP1=11470,V,27500,c.ts\n");
  ASSERT_EQ(sky.Satellites.size(), 1u);
  ASSERT_EQ(sky.Satellites[0].Transponders.size(), 2u);
  EXPECT_EQ(sky.Satellites[0].Transponders[1].Polarisation, 'H');
  EXPECT_EQ(sky.Satellites[0].Transponders[1].StreamFile, "streams/b.ts");
  EXPECT_EQ(sky.Problems.size(), 6u);  // four transponders, a port out of range, a missing section
}

TEST(VirtualSky, StreamPathsStayInsideTheFolder) {
  // Rejected are empty paths, absolute paths, parent steps anywhere, empty or '.' components,
  // backslashes and a trailing slash.
  for (const char* bad : {"", "/abs.ts", "../x.ts", "a/../../x.ts", "a//b.ts", "a\\b.ts", "./a.ts", "a/"})
    EXPECT_FALSE(IsSafeStreamPath(bad)) << bad;
  for (const char* good : {"a.ts", "streams/A1_10744H.ts", "x/y/z.ts"}) EXPECT_TRUE(IsSafeStreamPath(good)) << good;
}

TEST(VirtualSky, EveryShippedTransponderLocksOnlyOnItsPortAndBand) {
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(std::string(std::getenv("TAVELO_SOURCE_DIR")) + "/data/VirtualSatellites.ini", text));
  const auto sky = ParseVirtualSky(text);
  TVirtualDvbsTuner tuner(sky, "/nonexistent");
  for (const auto& satellite : sky.Satellites) {
    for (const auto& tp : satellite.Transponders) {
      // The sky file stores H or V; the tuner takes 1 for H and 2 for anything else.
      const int32_t polarisation = tp.Polarisation == 'H' ? 1 : 2;
      const bool highBand = tp.FrequencyMHz >= 11700;
      SCOPED_TRACE(satellite.Name + " " + std::to_string(tp.FrequencyMHz));
      for (int32_t port = 1; port <= 4; ++port) {
        // 0xC0 + 4 × (port − 1) gives C0, C4, C8 and CC for ports 1 to 4.
        const uint8_t toPort[] = {0xE0, 0x10, 0x38, static_cast<uint8_t>(0xC0 + 4 * (port - 1))};
        // Here the switch goes before the tune, the reverse of the order in the lock table.
        tuner.SendDiseqc(toPort);
        Tune(tuner, 9750, 10600, 11700, tp.FrequencyMHz, polarisation, tp.SymbolRate);
        EXPECT_EQ(tuner.Statistics().Locked, port == satellite.Port) << "port " << port;
      }
      const uint8_t home[] = {0xE0, 0x10, 0x38, static_cast<uint8_t>(0xC0 + 4 * (satellite.Port - 1))};
      tuner.SendDiseqc(home);
      // The other band's oscillator puts the transponder outside the tuner's range.
      if (highBand) Tune(tuner, 9750, -1, -1, tp.FrequencyMHz, polarisation, tp.SymbolRate);
      else Tune(tuner, 10600, -1, -1, tp.FrequencyMHz, polarisation, tp.SymbolRate);
      // For example, 11778 with only 9750 gives 2028 MHz, and 10744 with only 10600 gives 144 MHz;
      // neither may lock.
      EXPECT_FALSE(tuner.Statistics().Locked) << "wrong band";
    }
  }
}

// A broadcaster writes the date and time into every teletext page header as it goes out;
// the virtual tuner does so for the streams' fixed headers as it plays them, unless the
// setting keeps the generated date. The header's unit crosses a packet boundary.
TEST(VirtualTuner, TeletextHeadersCarryTheLocalDateAndATickingClock) {
  constexpr uint16_t kTeletextPid = 200;
  // The header text the test looks for. The 16 characters after it hold the date and time.
  constexpr const char* kPrefix = "TAVELO TEXT     ";
  const auto localNow = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
  // Parses "HH:MM:SS" as seconds since midnight, so 23:40:00 gives 85200.
  const auto secondOfDay = [](const std::string& hhmmss) {
    return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(3, 2)) * 60 + std::stoi(hhmmss.substr(6, 2));
  };
  for (const char* setting : {"", "generated"}) {
    SCOPED_TRACE(setting);
    testsupport::TIsolatedEnvironment env;
    env.Set("TAVELO_VIRTUAL_STREAM_DATE", setting);
    std::vector<uint8_t> stream;
    uint8_t teletextCc = 0;
    for (int i = 0; i < 10; ++i) {
      Append(stream, Packet(100, static_cast<uint8_t>(i), int64_t{i} * 27'000 * 40));
      // Each of the ten PES units carries the fixed header "31 DEC 23:40:00 ": date, space, time,
      // space.
      const auto pes = Packetize(kTeletextPid, teletextCc, TeletextPes(std::string(kPrefix) + "31 DEC 23:40:00 "), 20);
      stream.insert(stream.end(), pes.begin(), pes.end());
    }
    testsupport::WriteFile(env.Root() + "/a.ts", std::string(stream.begin(), stream.end()));
    TVirtualDvbsTuner tuner(TestSky(), env.Root());
    std::mutex mutex;
    std::vector<uint8_t> received;
    tuner.StartStreaming([&](std::span<const uint8_t> packets) {
      std::lock_guard lock(mutex);
      received.insert(received.end(), packets.begin(), packets.end());
    });
    // Local time is read before and after the play, so each rewritten header must fall between the
    // two readings.
    const std::tm before = localNow();
    Tune(tuner, 9750, 10600, 11700, 11778, 2, 27500);
    // Two and a half seconds of play: five loops of the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    tuner.StopStreaming();
    const std::tm after = localNow();
    std::lock_guard lock(mutex);
    const auto headers = TeletextHeaders(received, kTeletextPid, kPrefix);
    // Ten headers per pass of the stream, so at least one whole pass must have arrived.
    ASSERT_GE(headers.size(), 10u);
    if (std::string_view(setting) == "generated") {
      for (const auto& h : headers) EXPECT_EQ(h, "31 DEC 23:40:00 ");
      continue;
    }
    const auto dateOf = [](const std::tm& t) {
      const auto d = TTeletextHeaderClock::DateText(t);
      return std::string(d.begin(), d.end());
    };
    const auto timeOf = [](const std::tm& t) {
      const auto d = TTeletextHeaderClock::TimeText(t);
      return std::string(d.begin(), d.end());
    };
    std::set<std::string> times;
    for (const auto& h : headers) {
      ASSERT_EQ(h.size(), 16u);
      // Either reading's date is accepted, in case the day turns over during the play.
      EXPECT_TRUE(h.substr(0, 6) == dateOf(before) || h.substr(0, 6) == dateOf(after)) << h;
      EXPECT_EQ(h.substr(6, 1), " ") << h;
      EXPECT_EQ(h.substr(15), " ") << h;
      const int second = secondOfDay(h.substr(7, 8));
      // Time bounds are checked only when no midnight passed between the readings, because seconds
      // of the day restart then.
      if (before.tm_mday == after.tm_mday) {
        EXPECT_GE(second, secondOfDay(timeOf(before))) << h;
        EXPECT_LE(second, secondOfDay(timeOf(after))) << h;
      }
      times.insert(h.substr(7, 8));
    }
    EXPECT_GE(times.size(), 2u) << "the clock advances";
  }
}
