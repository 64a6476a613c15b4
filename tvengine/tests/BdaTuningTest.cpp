/*
 * Tests the satellite tuning path of the engine against a virtual tuner whose backend logs every
 * property query and write. A tune writes the LNB, frequency and demodulator values in a fixed
 * order, commits them and waits before any signal reads. The dish settings choose the port, the
 * oscillators and the LNB power. The tuner family decides whether the DiSEqC message goes out
 * before or after the tuning values and which vendor block is filled. Further tests cover choosing
 * and identifying devices, the tuning space shared between processes, the tune request's units and
 * the renderer probe. The EngineFixture supplies the engine, the backend log, the recorded sleeps,
 * the message boxes and the global dish and channel lists.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "EngineTestSupport.h"
#include "media/BaseFilter.h"
#include "media/FilterRegistry.h"
#include "media/bda/TuningSpaces.h"

using namespace enginetest;
using namespace platform::media;

// posix_spawn needs the process environment so the child inherits the variable set just before the
// spawn.
extern char** environ;

namespace {

const std::string kLnb = "{992CF102-49F9-4719-A664-C4F23E2408F4}";
const std::string kFrequency = "{71985F47-1CA1-11D3-9CC8-00C04F7971E0}";
const std::string kDemodulator = "{EF30F379-985B-4D10-B640-A79D5E04E1E0}";
const std::string kStats = "{1347D106-CF3A-428A-A5CB-AC0D9A2A4338}";

// One property write appears in the log as two lines, a support query answered with 3 and then the
// set itself. This builds that pair for the expected sequence.
std::vector<std::string> QuerySet(const std::string& pin, const std::string& set, int id, int32_t value) {
  return {"QuerySupported " + pin + " " + set + " " + std::to_string(id) + " -> 3",
          "Set " + pin + " " + set + " " + std::to_string(id) + " instance 24 = " + std::to_string(value)};
}

class EngineTuning : public EngineFixture {};

// Records the order of the signal reads that the tune makes.
class TSignalSpy : public TDVBSInfo {
 public:
  using TDVBSInfo::TDVBSInfo;
  std::vector<std::string> reads;
  bool GetSignalQuality(int32_t& value) override {
    reads.push_back("quality");
    return TDVBSInfo::GetSignalQuality(value);
  }
  bool GetSignalStrength(int32_t& value) override {
    reads.push_back("strength");
    return TDVBSInfo::GetSignalStrength(value);
  }
};

}  // namespace

// MHz values reach the driver in kHz, so 11778 is sent as 11778000 and 9750 as 9750000. The
// engine's getters report MHz again.
TEST_F(EngineTuning, TuneSendsNineValuesInOrderCommitsAndWaits) {
  BuildTuner();
  const TChannelRecord record = Channel(11778, 2, 27500, 0);
  EXPECT_EQ(engine->Tune(0, record), 0);

  std::vector<std::string> expected;
  for (const auto& pair : {QuerySet("input", kLnb, 0, 9750000), QuerySet("input", kLnb, 1, 10600000),
                           QuerySet("input", kLnb, 2, 11700000), QuerySet("input", kFrequency, 0, 11778000),
                           QuerySet("input", kFrequency, 1, 2), QuerySet("output", kDemodulator, 5, 27500),
                           QuerySet("output", kDemodulator, 2, 0), QuerySet("output", kDemodulator, 0, 20),
                           QuerySet("output", kDemodulator, 6, 1)})
    expected.insert(expected.end(), pair.begin(), pair.end());
  expected.push_back("CommitChanges");
  expected.push_back("CheckChanges");
  EXPECT_EQ(LogLines({"QuerySupported", "Set", "CommitChanges", "CheckChanges"}), expected);
  // Exactly one wait of 300 ms follows the commit when no signal is read.
  EXPECT_EQ(sleeps, std::vector<uint32_t>{300});
  EXPECT_TRUE(backend->LockedTransponder()) << "the virtual tuner saw the committed values";
  // The engine keeps what the driver accepted, in MHz.
  EXPECT_EQ(engine->GetFrequency(), 11778);
  EXPECT_EQ(engine->GetLowOscillator(), 9750);
  EXPECT_EQ(engine->GetHighOscillator(), 10600);
  EXPECT_EQ(engine->GetPolarisation(), 2);
  EXPECT_EQ(engine->GetSymbolRate(), 27500);
}

TEST_F(EngineTuning, NoHighBandSendsMinusOneForHighBandAndSwitch) {
  BuildTuner();
  TChannelRecord record = Channel(11778, 2, 27500, 0);
  // A missing high band is sent as -1 for both the high oscillator and the switch frequency. -1 is
  // not scaled to kHz.
  record.HighOscillator = -1;
  record.SwitchFrequency = -1;
  engine->Tune(0, record);
  const auto sets = LogLines({"Set input"});
  EXPECT_NE(std::find(sets.begin(), sets.end(), "Set input " + kLnb + " 1 instance 24 = -1"), sets.end());
  EXPECT_NE(std::find(sets.begin(), sets.end(), "Set input " + kLnb + " 2 instance 24 = -1"), sets.end());
  EXPECT_EQ(engine->GetHighOscillator(), -1);
  EXPECT_EQ(engine->GetLNBSwitch(), -1);
}

TEST_F(EngineTuning, TuneWithSignalReadsLockThenQualityThenStrength) {
  auto spy = std::make_unique<TSignalSpy>(nullptr);
  spy->Sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
  // The dish is pointed at the spy before the spy replaces the fixture's engine, so switching goes
  // through the engine under test.
  TheDishInfo->SetSwitch(spy.get());
  engine = std::move(spy);
  BuildTuner();
  // BuildTuner works on the engine held by the fixture, which is now the spy.
  auto* probe = static_cast<TSignalSpy*>(engine.get());

  // With signal reading requested, a locked transponder gives the result 100. Each of the two
  // reads follows its own 200 ms wait after the 300 ms commit wait.
  EXPECT_EQ(engine->Tune(1, Channel(11778, 2, 27500, 0)), 100);
  EXPECT_EQ(probe->reads, (std::vector<std::string>{"quality", "strength"}));
  EXPECT_EQ(LogLines({"Get"}), (std::vector<std::string>{"Get output " + kStats + " 3 instance 24 -> 1",
                                                         "Get output " + kStats + " 1 instance 24 -> 100"}));
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{300, 200, 200}));

  // Not locked: the lock is read, nothing else, and the result is 0.
  probe->reads.clear();
  sleeps.clear();
  // Polarisation 1 finds no locked transponder here, so only one 200 ms wait for the lock read
  // follows the 300 ms wait.
  EXPECT_EQ(engine->Tune(1, Channel(11778, 1, 27500, 0)), 0);
  EXPECT_TRUE(probe->reads.empty());
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{300, 200}));
}

TEST_F(EngineTuning, SignalStatisticsWithoutATunerAreFalseAndZero) {
  int32_t value = 7;
  // Without a tuner the reads fail and also set the value to 0, replacing the 7 placed there.
  EXPECT_FALSE(engine->GetSignalStrength(value));
  EXPECT_EQ(value, 0);
  value = 7;
  EXPECT_FALSE(engine->GetSignalQuality(value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(engine->IsSignalLocked(value));
  EXPECT_EQ(engine->Tune(1, Channel(11778, 2, 27500, 0)), 0);
}

struct TFamilyCase {
  TTunerFamily family;
  bool diseqcFirst;
  const char* message;
  // Dish mode 2 drives four ports and mode 1 two ports.
  uint8_t dishMode = 2;  // four ports
};

class DiseqcOrder : public EngineFixture, public ::testing::WithParamInterface<TFamilyCase> {};

TEST_P(DiseqcOrder, FamilyDecidesWhetherTheSwitchComesBeforeTheTuningValues) {
  SetFamily(GetParam().family);
  BuildTuner();
  TheDishInfo->SetDiseqcMode(GetParam().dishMode);
  TheDishInfo->SetLNB(1, Universal(192));
  TheDishInfo->SetLNB(2, Universal(130));
  // Satellite 130 is on LNB position 2, so tuning the channel must switch to port 2.
  TheChannelInfo->AddChannel(Channel(11470, 2, 27500, 130), false, false);
  engine->TuneCurrentChannel();

  const auto lines = LogLines({"DiSEqC", "Commit "});
  ASSERT_EQ(lines.size(), 2u);
  const std::string diseqc = std::string("DiSEqC ") + GetParam().message;
  // The USB family sends the DiSEqC message before the tuning values are committed, while the
  // Default and PCI families send it after.
  EXPECT_EQ(lines[GetParam().diseqcFirst ? 0 : 1], diseqc);
  EXPECT_EQ(TheDishInfo->CurrentPort(), 2);
  ASSERT_TRUE(backend->LockedTransponder()) << "the switch reached port 2";
  EXPECT_EQ(backend->LockedTransponder()->FrequencyMHz, 11470);
}

INSTANTIATE_TEST_SUITE_P(Families, DiseqcOrder,
                         ::testing::Values(TFamilyCase{TTunerFamily::Usb, true, "E0 10 38 C4"},
                                           TFamilyCase{TTunerFamily::Default, false, "E0 10 38 C4"},
                                           TFamilyCase{TTunerFamily::Pci, false, "E0 10 38 C4"},
                                           // A driver told only the port sends the two-port switch's command.
                                           TFamilyCase{TTunerFamily::Pci, false, "E0 10 26", 1},
                                           TFamilyCase{TTunerFamily::Default, false, "E0 10 26", 1}));

// Position 1 keeps its LNB power off, and the channel is on its satellite 192.
TEST_F(EngineTuning, ADishPositionWithoutLnbPowerGetsNoSignal) {
  BuildTuner();
  TheDishInfo->SetDiseqcMode(2);
  TLNBSetting dark = Universal(192);
  dark.Power = false;
  TheDishInfo->SetLNB(1, dark);
  TheDishInfo->SetLNB(2, Universal(130));
  TheChannelInfo->AddChannel(Channel(11778, 2, 27500, 192), false, false);
  engine->TuneCurrentChannel();
  EXPECT_FALSE(backend->LnbPowerOn());
  EXPECT_FALSE(backend->LockedTransponder()) << "a dark LNB plays nothing";

  // Turning the power back on and tuning again locks 11778, so only the power setting blocked the
  // first tune.
  TheDishInfo->SetLNB(1, Universal(192));
  engine->TuneCurrentChannel();
  ASSERT_TRUE(backend->LockedTransponder());
  EXPECT_EQ(backend->LockedTransponder()->FrequencyMHz, 11778);
}

TEST_F(EngineTuning, CurrentChannelTakesTheOscillatorsOfItsSatellitesPort) {
  BuildTuner();
  TheDishInfo->SetDiseqcMode(1);
  TLNBSetting other = Universal(192);
  other.LowOscillator = 10750;  // port 1, selected now, has another LNB
  other.HighOscillator = -1;
  other.SwitchFrequency = -1;
  TheDishInfo->SetLNB(1, other);
  TheDishInfo->SetLNB(2, Universal(130));
  TheDishInfo->SetCurrentPort(1);
  TChannelRecord entry = Channel(11470, 2, 27500, 130);
  // The oscillators come from the dish port of the channel's satellite, not from the channel entry
  // or from the port selected before. So 1 becomes 9750 and 10750 is not used.
  entry.LowOscillator = 1;  // the entry's own values are replaced
  TheChannelInfo->AddChannel(entry, false, false);
  engine->TuneCurrentChannel();
  EXPECT_EQ(engine->GetLowOscillator(), 9750);
  EXPECT_EQ(engine->GetHighOscillator(), 10600);
  EXPECT_EQ(TheDishInfo->CurrentPort(), 2);
  EXPECT_TRUE(backend->LockedTransponder());
}

// An empty list has no current entry (as at the live start, before the settings and lists
// are loaded): nothing is tuned and nothing waited for.
TEST_F(EngineTuning, AnEmptyListHasNoCurrentChannelToTune) {
  BuildTuner();
  engine->TuneCurrentChannel();
  EXPECT_TRUE(LogLines({"Commit"}).empty());
  EXPECT_TRUE(sleeps.empty());
  EXPECT_FALSE(backend->LockedTransponder());
  EXPECT_EQ(engine->GetVideoPID(), 0);
}

TEST_F(EngineTuning, CurrentChannelOnASatelliteOfNoPortIsNotTuned) {
  BuildTuner();
  // Satellite 999 is on no LNB position, so no commit is made and the video and audio PIDs 100 and
  // 101 are not taken.
  TheChannelInfo->AddChannel(Channel(11470, 2, 27500, 999, 100, 101), false, false);
  engine->TuneCurrentChannel();
  EXPECT_TRUE(LogLines({"Commit "}).empty());
  EXPECT_EQ(engine->GetVideoPID(), 0);
  EXPECT_EQ(engine->GetAudioPID(), 0);
}

TEST_F(EngineTuning, ChangeChannelBeforePlayingOnlySetsFrequencyAndKeepsPids) {
  BuildTuner();
  // Before playback the call returns false and writes only the frequency. The three PIDs are still
  // stored for the coming start.
  EXPECT_FALSE(engine->ChangeChannel(Channel(11778, 2, 27500, 0, 300, 301, 302)));
  EXPECT_EQ(LogLines({"Set"}), (std::vector<std::string>{"Set input " + kFrequency + " 0 instance 24 = 11778000"}));
  EXPECT_EQ(engine->GetVideoPID(), 300);
  EXPECT_EQ(engine->GetAudioPID(), 301);
  EXPECT_EQ(engine->GetAC3PID(), 302);
}

// ---------------------------------------------------------------------------------------
// Vendor DiSEqC blocks and LNB power.

namespace {

// Builds the expected 188-byte block of the four-byte layout: message bytes from the start, the
// message length at 160, fixed values at 168, 176 and 180, and the prepared flag at 184.
std::array<uint8_t, 188> Block4(std::initializer_list<uint8_t> message, bool prepared) {
  std::array<uint8_t, 188> b{};
  size_t i = 0;
  for (uint8_t byte : message) b[i++] = byte;
  b[160] = static_cast<uint8_t>(message.size());
  b[168] = 3;
  b[176] = 1;
  b[180] = 3;
  b[184] = prepared ? 1 : 0;
  return b;
}

// Same idea for the other layout: message from the start, length at 20, fixed values at 28, 32 and
// 36, prepared flag at 41.
std::array<uint8_t, 188> Block3(std::initializer_list<uint8_t> message, bool prepared) {
  std::array<uint8_t, 188> b{};
  size_t i = 0;
  for (uint8_t byte : message) b[i++] = byte;
  b[20] = static_cast<uint8_t>(message.size());
  b[28] = 1;
  b[32] = 1;
  b[36] = 3;
  b[41] = prepared ? 1 : 0;
  return b;
}

}  // namespace

TEST_F(EngineTuning, VendorBlocksForFourPortsByteByByte) {
  BuildTuner();
  // Right after initialisation both blocks hold only the fixed values, with no message and no
  // prepared flag.
  EXPECT_EQ(engine->DiseqcBlock4, Block4({}, false)) << "reset by the engine's initialisation";
  EXPECT_EQ(engine->DiseqcBlock3, Block3({}, false));
  for (uint8_t port = 1; port <= 4; ++port) {
    // The last byte grows by 4 per port: port 1 gives C0, 2 gives C4, 3 gives C8 and 4 gives CC.
    const uint8_t last = static_cast<uint8_t>(0xC0 + 4 * (port - 1));
    SetFamily(TTunerFamily::Default);
    EXPECT_TRUE(engine->SendDiSEqC(4, port, true));
    EXPECT_EQ(engine->DiseqcBlock4, Block4({0xE0, 0x10, 0x38, last}, true)) << int(port);
    SetFamily(TTunerFamily::Usb);
    EXPECT_TRUE(engine->SendDiSEqC(4, port, true));
    EXPECT_EQ(engine->DiseqcBlock3, Block3({0xE0, 0x10, 0x38, last}, true)) << int(port);
  }
  // A two-port message after a four-port one clears the fourth byte.
  SetFamily(TTunerFamily::Default);
  // A two-port message is three bytes long, so the length becomes 3. The fourth byte left from the
  // four-port message must be cleared to zero.
  EXPECT_TRUE(engine->SendDiSEqC(2, 3, false));
  EXPECT_EQ(engine->DiseqcBlock4, Block4({0xE0, 0x10, 0x22}, true));
  SetFamily(TTunerFamily::Usb);
  EXPECT_TRUE(engine->SendDiSEqC(2, 3, false));
  EXPECT_EQ(engine->DiseqcBlock3, Block3({0xE0, 0x10, 0x22}, true));

  // What reached the tuner: the whole 188-byte block with a 32-byte instance buffer.
  const auto sets = LogLines({"Set input {FAA8F3E5", "Set output {B88700A5"});
  ASSERT_FALSE(sets.empty());
  std::string hex;
  // Renders the expected block as uppercase hex bytes separated by single spaces, the form the
  // backend logs.
  for (uint8_t b : Block4({0xE0, 0x10, 0x38, 0xC0}, true)) {
    static const char d[] = "0123456789ABCDEF";
    if (!hex.empty()) hex += ' ';
    hex += d[b >> 4];
    hex += d[b & 15];
  }
  // The second kept line is the block of the first Default send, for port 1, which ends in C0.
  EXPECT_EQ(sets[1], "Set input {FAA8F3E5-31D4-4E41-88EF-D9EB716F6EC9} 0 instance 32 = " + hex);
  EXPECT_EQ(sets[0], "Set input {FAA8F3E5-31D4-4E41-88EF-D9EB716F6EC9} 1 instance 32 = 1")
      << "the default family switches the LNB power first";
  // The backend itself saw the last message sent, the two-port one.
  EXPECT_EQ(backend->Log().LinesStartingWith("DiSEqC ").back(), "DiSEqC E0 10 22");
}

TEST_F(EngineTuning, PciFamilyGetsThePortAndHasNoPowerSwitch) {
  SetFamily(TTunerFamily::Pci);
  BuildTuner();
  EXPECT_TRUE(engine->SendDiSEqC(4, 3, true));
  // The PCI family gets two plain values, the second being the port 3, instead of a block. The
  // backend's current port confirms it.
  EXPECT_EQ(LogLines({"Set"}),
            (std::vector<std::string>{"Set input {F84E2AB0-3C6B-45E3-A0FC-8669D4B81F11} 0 instance 32 = 1",
                                      "Set input {F84E2AB0-3C6B-45E3-A0FC-8669D4B81F11} 1 instance 32 = 3"}));
  EXPECT_EQ(backend->CurrentPort(), 3);
  backend->Log().Clear();
  // This family has no vendor power switch. The call fails and writes nothing.
  EXPECT_FALSE(engine->SetVendorSwitch(true));
  EXPECT_TRUE(backend->Log().Lines().empty());
}

TEST_F(EngineTuning, PowerSwitchOfTheOtherFamilies) {
  BuildTuner();
  // The Default family switches power off through the input set's item 1. The USB family switches
  // it on through the output set, as the two logged lines show.
  EXPECT_TRUE(engine->SetVendorSwitch(false));
  EXPECT_FALSE(backend->LnbPowerOn());
  SetFamily(TTunerFamily::Usb);
  EXPECT_TRUE(engine->SetVendorSwitch(true));
  EXPECT_TRUE(backend->LnbPowerOn());
  EXPECT_EQ(LogLines({"Set"}), (std::vector<std::string>{"Set input {FAA8F3E5-31D4-4E41-88EF-D9EB716F6EC9} 1 instance 32 = 0",
                                                         "Set output {B88700A5-3A0D-475E-92A1-F201421255CC} 1 instance 32 = 1"}));
}

TEST_F(EngineTuning, SendDiseqcReportsWhatTheTunerDid) {
  // No tuner: the message cannot go out.
  EXPECT_FALSE(engine->SendDiSEqC(4, 2, false));
  EXPECT_FALSE(engine->SetVendorSwitch(true));
  // One port needs no message.
  EXPECT_TRUE(engine->SendDiSEqC(1, 1, false));
  BuildTuner();
  EXPECT_TRUE(engine->SendDiSEqC(4, 2, false));
  // Through the dish: SelectSatellite switches with the position's power.
  TheDishInfo->SetDiseqcMode(2);
  TheDishInfo->SetLNB(3, Universal(130));
  // SelectSatellite returns the LNB position of satellite 130, here 3, and switches the backend to
  // that port.
  EXPECT_EQ(TheDishInfo->SelectSatellite(130), 3);
  EXPECT_EQ(backend->CurrentPort(), 3);
}

// ---------------------------------------------------------------------------------------
// Devices.

TEST_F(EngineTuning, DeviceIsChosenByNameFragmentElseTheLastOne) {
  // The filter registry is saved here and restored at the end, so the extra tuners do not reach
  // other tests.
  const auto saved = TFilterRegistry::Instance().Save();
  for (const char* name : {"Other Tuner A", "Other Tuner B"})
    TFilterRegistry::Instance().RegisterFilter({KSCATEGORY_BDA_NETWORK_TUNER, name, std::string("\\\\?\\root#x#") + name,
                                                GUID_NULL, MERIT_DO_NOT_USE, [] {
                                                  return std::shared_ptr<IUnknown>(std::static_pointer_cast<IBaseFilter>(
                                                      std::make_shared<TBaseFilter>(GUID_NULL)));
                                                }});
  engine->ActivateGraph();
  const auto nameOf = [](const std::shared_ptr<IBaseFilter>& filter) {
    FILTER_INFO info;
    filter->QueryFilterInfo(info);
    return info.achName;
  };
  std::shared_ptr<IBaseFilter> filter;
  // Name matching ignores case and accepts a fragment: "tuner b" picks "Other Tuner B".
  ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, filter, "tuner b", true, nullptr));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(nameOf(filter), "Other Tuner B");
  ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, filter, "no such tuner", true, nullptr));
  // When no name matches, the last device listed is taken. The virtual tuner is registered after
  // the two extra devices here.
  EXPECT_EQ(nameOf(filter), "Tavelo Virtual DVB-S Tuner") << "the last device listed";
  engine->Graph->RemoveFilter(filter);
  // A device that does not connect leaves the graph; the result is true without a filter.
  std::shared_ptr<IBaseFilter> provider;
  ASSERT_EQ(CoCreateInstance(CLSID_DVBSNetworkProvider, provider), S_OK);
  engine->Graph->AddFilter(provider, "Network Provider");
  // The extra devices cannot connect to the network provider. The call still returns true, with a
  // null filter, and the device is removed from the graph again.
  ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, filter, "Other Tuner A", true, provider));
  EXPECT_EQ(filter, nullptr);
  std::shared_ptr<IBaseFilter> found;
  EXPECT_TRUE(FAILED(engine->Graph->FindFilterByName("Other Tuner A", found)) || !found);
  // An empty name takes the first device that connects.
  ASSERT_TRUE(engine->AddDevice(KSCATEGORY_BDA_NETWORK_TUNER, filter, "", true, provider));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(nameOf(filter), "Tavelo Virtual DVB-S Tuner");
  engine->StopGraph();
  TFilterRegistry::Instance().Restore(saved);
}

TEST(DeviceIdentification, BusIdentifiersFromDevicePaths) {
  struct TCase {
    const char* path;
    HRESULT result;
    const char* id;
  } cases[] = {
      {"\\\\?\\usb#vid_1234&pid_abcd#5&2c&0&1#{71985f48-1ca1-11d3-9cc8-00c04f7971e0}\\tuner", S_OK, "ABCD1234"},
      {"\\\\?\\USB#VID_A7E0&PID_7A01#1", S_OK, "7A01A7E0"},
      {"\\\\?\\pci#ven_1131&dev_7146&subsys_101913c2&rev_01#4&1b#{x}", S_OK, "101913C2"},
      {"\\\\?\\usb#vid_1234&pid_abcd", E_FAIL, ""},              // the product id ends the path
      {"\\\\?\\pci#ven_1131&dev_7146&subsys_101913c2", E_FAIL, ""},  // likewise the subsystem
      {"\\\\?\\usb#vid_1234#x", E_FAIL, ""},                     // no product id
      {"\\\\?\\root#tavelo_virtual_dvbs#0000#{x}\\tuner", E_FAIL, ""},
      {"usb#vid_1234&pid_abcd#1", E_FAIL, ""},                   // "#" inside the prefix
      {"\\\\?\\usbvid_1234&pid_abcd", E_FAIL, ""},               // no "#" at all
      {"", E_FAIL, ""},
  };
  for (const auto& c : cases) {
    std::string id = "old";
    EXPECT_EQ(DeviceIDOfPath(c.path, id), c.result) << c.path;
    // On failure the output is cleared to empty, not left as "old".
    EXPECT_EQ(id, c.id) << c.path;
  }
}

TEST_F(EngineTuning, DeviceIdOfTheTunerChoosesTheFamily) {
  // The environment variable moves the virtual tuner to another device path. The backend is
  // registered under the same path so the tuner still answers.
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "\\\\?\\usb#vid_a7e0&pid_7a01#77");
  platform::tuners::SetTunerBackend("\\\\?\\usb#vid_a7e0&pid_7a01#77", backend);
  std::string path, id;
  ASSERT_EQ(GetDevicePath("Tavelo Virtual DVB-S Tuner", path), S_OK);
  // GetDevicePath appends the interface suffix and "\tuner" to the configured path.
  EXPECT_EQ(path, "\\\\?\\usb#vid_a7e0&pid_7a01#77#{71985f48-1ca1-11d3-9cc8-00c04f7971e0}\\tuner");
  EXPECT_EQ(GetDeviceID("Tavelo Virtual DVB-S Tuner", id), S_OK);
  EXPECT_EQ(id, "7A01A7E0");
  // Only an exact friendly name is accepted, and the id is cleared on failure.
  EXPECT_EQ(GetDeviceID("Tavelo Virtual DVB-S", id), E_FAIL) << "the friendly name must be equal";
  EXPECT_EQ(id, "");

  const TMediaHooks hooks = EngineMediaHooks();
  EXPECT_EQ(TunerFamilyOfDeviceId(hooks.GetDeviceID("Tavelo Virtual DVB-S Tuner").value_or("")), TTunerFamily::Usb);
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "\\\\?\\pci#ven_a7e1&dev_0001&subsys_5c03a7e1&rev_01#3");
  EXPECT_EQ(TunerFamilyOfDeviceId(hooks.GetDeviceID("Tavelo Virtual DVB-S Tuner").value_or("")), TTunerFamily::Pci);
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "");
  // With the variable empty, the default path carries no USB or PCI part, so no id can be derived.
  EXPECT_FALSE(hooks.GetDeviceID("Tavelo Virtual DVB-S Tuner")) << "the default path names no bus";
  platform::tuners::SetTunerBackend("\\\\?\\usb#vid_a7e0&pid_7a01#77", nullptr);
}

// ---------------------------------------------------------------------------------------
// Tuning space.

TEST_F(EngineTuning, TuningSpaceIsCreatedOnceAndFoundByASecondProcess) {
  // Before BuildTuner no tuning space of that name exists. Afterwards exactly one is stored.
  EXPECT_FALSE(engine->FindTuningSpace(kTuningSpaceName));
  BuildTuner();
  int32_t count = 0;
  TSystemTuningSpaces().get_Count(count);
  EXPECT_EQ(count, 1);

  // Another process of the same user finds the space.
  char self[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=EngineChild.FindsTheTuningSpace";
  char* argv[] = {self, filter, nullptr};
  env.Set("TAVELO_EXPECT_TUNING_SPACE", "1");
  pid_t child = 0;
  // The test binary is run again, with a filter that selects only the child test. Its exit status
  // tells whether the second process found the space.
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A new engine finds it too and adds no second one.
  engine->StopGraph();
  // A fresh engine must be bound to the dish again and have its sleeps silenced before building.
  // The count staying 1 shows it reused the stored space.
  engine = std::make_unique<TDVBSInfo>(nullptr);
  engine->Sleep = [](uint32_t) {};
  TheDishInfo->SetSwitch(engine.get());
  BuildTuner();
  TSystemTuningSpaces().get_Count(count);
  EXPECT_EQ(count, 1);
}

TEST(EngineChild, FindsTheTuningSpace) {
  // The child test runs only when spawned by the tuning-space test, which sets this variable. In a
  // normal run it is skipped.
  if (!std::getenv("TAVELO_EXPECT_TUNING_SPACE")) GTEST_SKIP() << "run by TuningSpaceIsCreatedOnceAndFoundByASecondProcess";
  // The engine is made here without the fixture, so its timers have to be set up by hand.
  TCaptureInfo::TimerFactory = [] { return std::make_unique<platform::TManualTimer>(); };
  TDVBSInfo engine(nullptr);
  ASSERT_TRUE(engine.FindTuningSpace(kTuningSpaceName));
  int32_t value = 0;
  engine.TuningSpace->get_NetworkID(value);
  EXPECT_EQ(value, 4200);
  engine.TuningSpace->get_LowOscillator(value);
  EXPECT_EQ(value, 11300000);
  std::string text;
  engine.TuningSpace->get_FriendlyName(text);
  EXPECT_EQ(text, "TAVELO DVBS");
}

TEST_F(EngineTuning, TuneRequestCarriesKilohertzAndMinusOne) {
  engine->ActivateGraph();
  ASSERT_TRUE(engine->OpenNetworkProvider(kTuningSpaceName));
  engine->TuneFrequency = 11778;
  engine->TunePolarisation = 2;
  engine->TuneLowOscillator = 9750;
  engine->TuneHighOscillator = -1;
  // The high oscillator and the switch stay -1 in the tuning space, while the low oscillator and
  // the carrier frequency are scaled from MHz to kHz.
  engine->TuneLnbSwitch = -1;
  engine->TuneSymbolRate = 27500;
  engine->WestPosition = true;
  std::shared_ptr<ITuneRequest> request;
  ASSERT_TRUE(engine->CreateTuneRequest(request));
  std::shared_ptr<ILocator> locator;
  ASSERT_EQ(request->get_Locator(locator), S_OK);
  const auto dvbs = QueryInterface<IDVBSLocator>(locator);
  int32_t value = 0;
  bool west = false;
  dvbs->get_CarrierFrequency(value);
  EXPECT_EQ(value, 11778000);
  dvbs->get_SignalPolarisation(value);
  EXPECT_EQ(value, 2);
  dvbs->get_WestPosition(west);
  EXPECT_TRUE(west);
  engine->TuningSpace->get_LowOscillator(value);
  EXPECT_EQ(value, 9750000);
  engine->TuningSpace->get_HighOscillator(value);
  EXPECT_EQ(value, -1);
  engine->TuningSpace->get_LNBSwitch(value);
  EXPECT_EQ(value, -1);
}

TEST_F(EngineTuning, MissingDeviceControlAndPropertySetsAreReportedOutsideScheduledRecordings) {
  EXPECT_FALSE(engine->GetDeviceControl());
  EXPECT_FALSE(engine->GetTunerPropertySets());
  // Outside a scheduled recording each failure is shown to the user, in this order.
  EXPECT_EQ(boxes->Shown, (std::vector<std::string>{"IBDA DeviceControl Failed", "QI of IKsPropertySet failed"}));
  boxes->Shown.clear();
  // During a scheduled recording the same failures stay silent, with no message box.
  engine->ScheduledRecording = true;
  EXPECT_FALSE(engine->GetDeviceControl());
  EXPECT_FALSE(engine->GetTunerPropertySets());
  EXPECT_TRUE(boxes->Shown.empty());
}

TEST_F(EngineTuning, VmrProbeFollowsWhatTheModelCanMake) {
  const bool registered = TFilterRegistry::Instance().IsClassRegistered(CLSID_VideoMixingRenderer9);
  // The probe's answer follows whether the renderer class is registered. The test then removes it
  // and adds it back to see both answers.
  EXPECT_EQ(EngineMediaHooks().ProbeVMR9(), registered);
  const auto saved = TFilterRegistry::Instance().Save();
  TFilterRegistry::Instance().UnregisterClass(CLSID_VideoMixingRenderer9);
  EXPECT_FALSE(ProbeVMR9OnModel());
  TFilterRegistry::Instance().RegisterClass(CLSID_VideoMixingRenderer9, [] {
    return std::shared_ptr<IUnknown>(std::static_pointer_cast<IBaseFilter>(std::make_shared<TBaseFilter>(CLSID_VideoMixingRenderer9)));
  });
  EXPECT_TRUE(ProbeVMR9OnModel());
  TFilterRegistry::Instance().Restore(saved);
}
