/*
 * Tests the DiSEqC message builder and sender, plus the dish configuration that maps switch ports
 * to LNB settings. TDishInfo keeps a DiSEqC mode that sets how many ports are valid, one LNB
 * setting per port, a current port, and an injected switch that SelectSatellite drives. Recording
 * doubles stand in for the switch and the message transport. The dish block written by
 * SaveToStream and read by LoadFromStream is checked for round trip, truncation and exact field
 * offsets, and saves in mode 5 take satellite numbers from launcher settings in the registry
 * inside a TIsolatedEnvironment.
 */
#include "DiseqcMessage.h"
#include "DishInfo.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "StreamIO.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

namespace {

// A missing message becomes an empty vector, so an empty expectation in the table means
// BuildDiseqcMessage returned nothing.
std::vector<uint8_t> Bytes(const std::optional<TDiseqcMessage>& message) {
  if (!message) return {};
  const auto view = message->View();
  return {view.begin(), view.end()};
}

// Records the port count and port of every switch request, in order, and always reports success.
class TRecordingSwitch : public IDiseqcSwitch {
 public:
  std::vector<std::pair<int32_t, int32_t>> switched;
  bool SwitchDiSEqC(int32_t portCount, int32_t port) override {
    switched.emplace_back(portCount, port);
    return true;
  }
};

// Logs power changes and sent messages, with message length and port, in call order.
class TRecordingTransport : public IDiseqcTransport {
 public:
  std::vector<std::string> log;
  bool SetLnbPower(bool on) override {
    log.push_back(on ? "power on" : "power off");
    return true;
  }
  bool SendDiseqcMessage(const TDiseqcMessage& message, int32_t port) override {
    log.push_back("message " + std::to_string(message.Length) + " port " + std::to_string(port));
    return true;
  }
};

// Builds a powered, in-use setting; the tests vary mostly the satellite and sometimes the three
// frequencies.
TLNBSetting Lnb(int32_t satellite, int32_t low = 9750, int32_t high = 10600, int32_t sw = 11700) {
  TLNBSetting s;
  s.SatelliteId = satellite;
  s.LNBType = 0;
  s.Power = true;
  s.LowOscillator = low;
  s.HighOscillator = high;
  s.SwitchFrequency = sw;
  s.InUse = true;
  return s;
}

}  // namespace

TEST(DiseqcMessageTest, MessageByPortCountAndPort) {
  using B = std::vector<uint8_t>;
  struct Case {
    int32_t portCount, port;
    B expected;
  };
  // Four ports give a message for ports 1 to 4. Two ports give one for ports 1 to 4, where 3 and 4
  // repeat the bytes of 1 and 2. Ports 0 and 5, and port counts 0, 1 and 3, give none.
  const Case cases[] = {
      {4, 1, {0xE0, 0x10, 0x38, 0xC0}}, {4, 2, {0xE0, 0x10, 0x38, 0xC4}}, {4, 3, {0xE0, 0x10, 0x38, 0xC8}},
      {4, 4, {0xE0, 0x10, 0x38, 0xCC}}, {2, 1, {0xE0, 0x10, 0x22}},       {2, 2, {0xE0, 0x10, 0x26}},
      {2, 3, {0xE0, 0x10, 0x22}},       {2, 4, {0xE0, 0x10, 0x26}},       {1, 1, {}},
      {1, 3, {}},                       {4, 0, {}},                       {4, 5, {}},
      {2, 0, {}},                       {2, 5, {}},                       {3, 1, {}},
      {0, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(BuildDiseqcMessage(c.portCount, c.port)), c.expected) << c.portCount << "/" << c.port;
  }
}

TEST(DiseqcMessageTest, DefaultFamilySwitchesPowerFirst) {
  TRecordingTransport transport;
  // With the default family the power entry comes before the message. The Usb call logs a 3-byte
  // message and no power entry. A one-port call has no message, so only "power off" is logged.
  SendDiSEqC(4, 3, true, TTunerFamily::Default, transport);
  SendDiSEqC(2, 2, false, TTunerFamily::Usb, transport);
  SendDiSEqC(1, 1, false, TTunerFamily::Default, transport);
  EXPECT_EQ(transport.log, (std::vector<std::string>{"power on", "message 4 port 3", "message 3 port 2", "power off"}));
}

class DishInfoTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  TDishInfo dish;
  TRecordingSwitch recorder;
  // The dish holds the recorder for the fixture's lifetime, so every switch request lands in
  // recorder.switched.
  void SetUp() override { dish.SetSwitch(&recorder); }
};

// A fresh dish has satellite 0 on port 1, a low oscillator of 11300 and -1 for the high oscillator
// and the switch frequency. With one port, selecting any satellite still switches to (1, 1).
TEST_F(DishInfoTest, ResetDishFindsSatelliteZeroOnPortOne) {
  int32_t port = 0;
  ASSERT_TRUE(dish.FindPortOfSatellite(0, port));
  EXPECT_EQ(port, 1);
  const TLNBSetting lnb = dish.GetLNB(port);
  EXPECT_EQ(lnb.LowOscillator, 11300);
  EXPECT_EQ(lnb.HighOscillator, -1);
  EXPECT_EQ(lnb.SwitchFrequency, -1);
  EXPECT_EQ(dish.SelectSatellite(192), 1);  // one port: always switched to 1
  EXPECT_EQ(recorder.switched, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

TEST_F(DishInfoTest, ModeDecidesWhichPortsAreValid) {
  // Before mode 2 only port 1 is valid, so writing port 3 is ignored and reading it gives a
  // default setting.
  dish.SetLNB(3, Lnb(130));
  EXPECT_EQ(dish.GetLNB(3), TLNBSetting{});
  dish.SetDiseqcMode(2);
  EXPECT_EQ(dish.PortCount(), 4);
  dish.SetLNB(3, Lnb(130));
  EXPECT_EQ(dish.GetLNB(3).SatelliteId, 130);
  // Mode 7 is stored as given, but the port count set by mode 2 is left at 4.
  dish.SetDiseqcMode(7);  // unknown: the port count stays
  EXPECT_EQ(dish.PortCount(), 4);
  EXPECT_EQ(dish.DiseqcMode(), 7);
  dish.SetDiseqcMode(1);
  EXPECT_EQ(dish.GetLNB(3), TLNBSetting{});
  // Under mode 1 port 3 is out of range, and the current port reads 1 afterwards.
  dish.SetCurrentPort(3);
  EXPECT_EQ(dish.CurrentPort(), 1);
}

// Satellite 192 sits on ports 2 and 4, so the lowest, 2, is chosen. An unknown satellite returns
// -1 without switching and leaves the current port at 3; the switch log shows only the two real
// selections.
TEST_F(DishInfoTest, SelectSatelliteSwitchesToTheLowestPortCarryingIt) {
  dish.SetDiseqcMode(2);
  dish.SetLNB(2, Lnb(192));
  dish.SetLNB(4, Lnb(192));
  dish.SetLNB(3, Lnb(130));
  EXPECT_EQ(dish.SelectSatellite(192), 2);
  EXPECT_EQ(dish.CurrentPort(), 2);
  EXPECT_EQ(dish.SelectSatellite(130), 3);
  EXPECT_EQ(dish.SelectSatellite(282), -1);
  EXPECT_EQ(dish.CurrentPort(), 3);
  EXPECT_EQ(recorder.switched, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}, {4, 3}}));
}

TEST_F(DishInfoTest, DishBlockRoundTrips) {
  dish.SetDiseqcMode(2);
  // Each port gets distinct values, e.g. port 3 holds satellite 300 with frequencies 9003, 10003
  // and 11003, so misplaced fields change the comparison.
  for (int32_t port = 1; port <= 4; ++port) dish.SetLNB(port, Lnb(100 * port, 9000 + port, 10000 + port, 11000 + port));
  dish.SetCurrentPort(4);
  TStreamWriter w;
  dish.SaveToStream(w, 2);
  ASSERT_EQ(w.Bytes().size(), static_cast<size_t>(kDishBlockSize));

  TDishInfo loaded;
  TStreamReader r(w.Bytes());
  loaded.LoadFromStream(r);
  EXPECT_EQ(loaded.DiseqcMode(), 2);
  EXPECT_EQ(loaded.PortCount(), 4);
  EXPECT_EQ(loaded.CurrentPort(), 4);
  for (int32_t port = 1; port <= 4; ++port) EXPECT_EQ(loaded.GetLNB(port), dish.GetLNB(port)) << port;
  TStreamWriter again;
  loaded.SaveToStream(again, 2);
  // Loading and saving again must reproduce the block byte for byte.
  EXPECT_EQ(again.Bytes(), w.Bytes());

  // A block one byte short makes LoadFromStream throw EStreamError.
  const std::vector<uint8_t> shortBlock(w.Bytes().begin(), w.Bytes().end() - 1);
  TStreamReader s(shortBlock);
  EXPECT_THROW(loaded.LoadFromStream(s), EStreamError);
}

// Launcher entries Satellite01 to 04 are read only by a mode-5 save. Leading numbers in
// parentheses give satellites 192 and 130. Text without a number keeps port 3 at 3, and the
// missing fourth entry keeps port 4 at 4.
TEST_F(DishInfoTest, ModeFiveTakesTheLauncherSatellites) {
  dish.SetDiseqcMode(2);
  for (int32_t port = 1; port <= 4; ++port) dish.SetLNB(port, Lnb(port));
  Registry::WriteString(RootKey::CurrentUser, kLauncherSettingsKey, "Satellite01", "(0192E)Astra");
  Registry::WriteString(RootKey::CurrentUser, kLauncherSettingsKey, "Satellite02", "(0130E)Hot Bird");
  Registry::WriteString(RootKey::CurrentUser, kLauncherSettingsKey, "Satellite03", "** No Satellite **");
  // Satellite04 is missing: fewer than four satellites.

  TStreamWriter other;
  // A save in mode 2 leaves port 1 at satellite 1.
  dish.SaveToStream(other, 2);  // outside mode 5 the launcher's texts do not count
  EXPECT_EQ(dish.GetLNB(1).SatelliteId, 1);

  TStreamWriter w;
  dish.SaveToStream(w, 5);
  TDishInfo loaded;
  TStreamReader r(w.Bytes());
  loaded.LoadFromStream(r);
  EXPECT_EQ(loaded.GetLNB(1).SatelliteId, 192);
  EXPECT_EQ(loaded.GetLNB(2).SatelliteId, 130);
  EXPECT_EQ(loaded.GetLNB(3).SatelliteId, 3);  // no number: kept
  EXPECT_EQ(loaded.GetLNB(4).SatelliteId, 4);  // no text: kept
  // The mode-5 save also changed the saving dish's own port 1, not only the written block.
  EXPECT_EQ(dish.GetLNB(1).SatelliteId, 192);
}

// The dish block's layout pinned by bytes built here: mode, current port, then four
// positions of seven int32 each, every value its own, so two fields read or written in
// each other's place show.
TEST_F(DishInfoTest, DishBlockFieldsSitAtTheirOffsets) {
  // put writes a native-byte-order int32 into the zeroed block at an absolute offset.
  std::vector<uint8_t> bytes(kDishBlockSize, 0);
  const auto put = [&](size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); };
  put(0, 2);  // four ports
  put(4, 3);  // current port
  // Gives each field its offset within a port's 28-byte record, the value to place there for a
  // port, and how to read it back.
  struct TPositionField {
    size_t offset;
    int32_t (*value)(int32_t port);
    int32_t (*read)(const TLNBSetting&);
  };
  // Power uses p % 2 and InUse uses (p + 1) % 2, so the two flags differ on every port and a swap
  // between them shows.
  const TPositionField fields[] = {
      {0, [](int32_t p) { return 100 + p; }, [](const TLNBSetting& l) { return l.SatelliteId; }},
      {4, [](int32_t p) { return p - 1; }, [](const TLNBSetting& l) { return l.LNBType; }},
      {8, [](int32_t p) { return p % 2; }, [](const TLNBSetting& l) { return int32_t{l.Power}; }},
      {12, [](int32_t p) { return 9000 + p; }, [](const TLNBSetting& l) { return l.LowOscillator; }},
      {16, [](int32_t p) { return 10000 + p; }, [](const TLNBSetting& l) { return l.HighOscillator; }},
      {20, [](int32_t p) { return 11000 + p; }, [](const TLNBSetting& l) { return l.SwitchFrequency; }},
      {24, [](int32_t p) { return (p + 1) % 2; }, [](const TLNBSetting& l) { return int32_t{l.InUse}; }},
  };
  // Port p's record starts at 8 + 28 * (p - 1). For example, port 3's low oscillator sits at 8 +
  // 56 + 12 = 76 and holds 9003, and port 4's last field starts at 8 + 84 + 24 = 116.
  for (int32_t port = 1; port <= 4; ++port)
    for (const auto& f : fields) put(8 + 28 * static_cast<size_t>(port - 1) + f.offset, f.value(port));

  TStreamReader reader(bytes);
  dish.LoadFromStream(reader);
  EXPECT_EQ(dish.DiseqcMode(), 2);
  EXPECT_EQ(dish.PortCount(), 4);
  EXPECT_EQ(dish.CurrentPort(), 3);
  for (int32_t port = 1; port <= 4; ++port)
    for (const auto& f : fields)
      EXPECT_EQ(f.read(dish.GetLNB(port)), f.value(port)) << "port " << port << " offset " << f.offset;
  TStreamWriter writer;
  dish.SaveToStream(writer, 2);
  // Saving in mode 2 must rebuild exactly the hand-made block.
  EXPECT_EQ(writer.Bytes(), bytes);
}
