/*
 * Exercises the BDA tuner, network provider and receiver filters against a virtual DVB-S tuner
 * backend inside an isolated environment. A fixture builds the tuner filter over the backend and
 * picks the IKsPropertySet of its input and output pins. Tests set properties on those pins and
 * check what the backend reports back: locks, switch ports, LNB power and a call log. One test
 * wires provider, tuner, receiver and a collecting sink into a chain and waits for streamed
 * packets. The last test checks the device enumerator lists both filters under their BDA
 * categories with paths derived from an environment variable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "IsolatedEnvironment.h"
#include "VirtualDvbsTuner.h"
#include "media/SystemDeviceEnum.h"
#include "media/bda/BdaFilters.h"
#include "media/bda/TuningSpaces.h"

using namespace platform::media;
namespace tuners = platform::tuners;

namespace {

// The first satellite's transponder has the 11778 and 27500 values that the tests tune as 11778000
// and symbol rate 27500, so a commit can lock it. Both transponders name a.ts, which the provider
// test writes under the environment root.
tuners::TVirtualSky TestSky() {
  tuners::TVirtualSky sky;
  sky.Satellites.push_back({"One", 192, 1, {{11778, 'V', 27500, "a.ts"}}});
  sky.Satellites.push_back({"Two", 130, 2, {{11470, 'V', 27500, "a.ts"}}});
  return sky;
}

// Packs a value in native byte order, the form the property pins read and return; e.g. on a
// little-endian host Int(1) is 01 00 00 00.
std::vector<uint8_t> Int(int32_t v) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &v, 4);
  return bytes;
}

// Returns the property set of the first pin whose direction matches, or nullptr when no pin
// matches or that pin has no IKsPropertySet.
std::shared_ptr<IKsPropertySet> PinProperties(TBaseFilter& filter, PIN_DIRECTION direction) {
  for (const auto& pin : filter.Pins()) {
    PIN_DIRECTION d;
    pin->QueryDirection(d);
    if (d == direction) return QueryInterface<IKsPropertySet>(pin);
  }
  return nullptr;
}

// An input pin that keeps what it receives.
class TSinkFilter : public TBaseFilter {
 public:
  // The mutex guards bytes because OnReceive can run on the receiver's streaming thread while the
  // test polls.
  TSinkFilter() : TBaseFilter(GUID_NULL) { AddPin(std::make_unique<TSinkPin>(*this)); }
  std::mutex mutex;
  std::vector<uint8_t> bytes;

 private:
  class TSinkPin : public TBasePin {
   public:
    explicit TSinkPin(TSinkFilter& f) : TBasePin(f, PINDIR_INPUT, "In"), sink_(f) {}
    HRESULT OnReceive(std::span<const uint8_t> data) override {
      std::lock_guard lock(sink_.mutex);
      sink_.bytes.insert(sink_.bytes.end(), data.begin(), data.end());
      return S_OK;
    }
    TSinkFilter& sink_;
  };
};

class BdaTuner : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<tuners::TVirtualDvbsTuner>(TestSky(), env.Root());
    const tuners::TTunerDevice device{tuners::kVirtualTunerName, tuners::kVirtualReceiverName, "\\\\?\\root#t#0", -1, -1};
    tuner = std::make_shared<TBdaTunerFilter>(device, backend);
    input = PinProperties(*tuner, PINDIR_INPUT);
    output = PinProperties(*tuner, PINDIR_OUTPUT);
    // Both pins are needed by every fixture test, so a missing one stops the test before any
    // property call.
    ASSERT_TRUE(input && output);
  }
  // Sends an all-zero instance buffer of the given size (24 by default, 32 for the vendor sets);
  // the backend log records that size, as in "instance 24".
  HRESULT Set(IKsPropertySet& pin, const TGUID& set, uint32_t id, const std::vector<uint8_t>& value, size_t instance = 24) {
    const std::vector<uint8_t> zeros(instance, 0);
    return pin.Set(set, id, zeros, value);
  }

  testsupport::TIsolatedEnvironment env;
  std::shared_ptr<tuners::TVirtualDvbsTuner> backend;
  std::shared_ptr<TBdaTunerFilter> tuner;
  std::shared_ptr<IKsPropertySet> input, output;
};

}  // namespace

TEST_F(BdaTuner, StandardPropertiesLiveOnTheirPinsAndWaitForTheCommit) {
  struct TCase {
    IKsPropertySet* pin;
    TGUID set;
    uint32_t id;
    int32_t value;
  };
  // Each case names a pin, set, id and value. The LNB values match the oscillators the provider
  // test puts on its tuning space, and the frequency matches TestSky's first transponder.
  const TCase cases[] = {
      {input.get(), KSPROPSETID_BdaLNBInfo, 0, 9750000},    {input.get(), KSPROPSETID_BdaLNBInfo, 1, 10600000},
      {input.get(), KSPROPSETID_BdaLNBInfo, 2, 11700000},   {input.get(), KSPROPSETID_BdaFrequencyFilter, 0, 11778000},
      {input.get(), KSPROPSETID_BdaFrequencyFilter, 1, 2},  {output.get(), KSPROPSETID_BdaDigitalDemodulator, 5, 27500},
      {output.get(), KSPROPSETID_BdaDigitalDemodulator, 2, 0}, {output.get(), KSPROPSETID_BdaDigitalDemodulator, 0, 20},
      {output.get(), KSPROPSETID_BdaDigitalDemodulator, 6, 1}};
  // Every property must report both get and set support and read back the exact four bytes
  // written.
  for (const auto& c : cases) {
    uint32_t support = 0;
    EXPECT_EQ(c.pin->QuerySupported(c.set, c.id, support), S_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    EXPECT_EQ(Set(*c.pin, c.set, c.id, Int(c.value)), S_OK);
    std::vector<uint8_t> back(4);
    uint32_t returned = 0;
    EXPECT_EQ(c.pin->Get(c.set, c.id, std::vector<uint8_t>(24), back, returned), S_OK);
    EXPECT_EQ(back, Int(c.value));
  }
  // Setting properties only stages them; the backend locks only after CommitChanges through
  // IBDA_DeviceControl.
  EXPECT_FALSE(backend->LockedTransponder()) << "nothing tuned before the commit";
  const auto control = QueryInterface<IBDA_DeviceControl>(std::static_pointer_cast<IBaseFilter>(tuner));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->CommitChanges(), S_OK);
  ASSERT_TRUE(backend->LockedTransponder());

  std::vector<uint8_t> value(4);
  uint32_t returned = 0;
  uint32_t support = 0;
  // Signal statistics are read-only and only meaningful after the lock, which is why they are
  // checked after the commit.
  EXPECT_EQ(output->QuerySupported(KSPROPSETID_BdaSignalStats, 3, support), S_OK);
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
  EXPECT_EQ(output->Get(KSPROPSETID_BdaSignalStats, 3, std::vector<uint8_t>(24), value, returned), S_OK);
  EXPECT_EQ(value, Int(1));
  EXPECT_EQ(output->Get(KSPROPSETID_BdaSignalStats, 1, std::vector<uint8_t>(24), value, returned), S_OK);
  EXPECT_EQ(value, Int(100));

  // The backend logs each pin call in order, so the first two lines come from the first case's
  // QuerySupported and Set.
  const auto log = backend->Log().Lines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "QuerySupported input {992CF102-49F9-4719-A664-C4F23E2408F4} 0 -> 3");
  EXPECT_EQ(log[1], "Set input {992CF102-49F9-4719-A664-C4F23E2408F4} 0 instance 24 = 9750000");
}

TEST_F(BdaTuner, PropertiesOnTheWrongPinOrOfUnknownSetsAreRefused) {
  // Starts at 7 so the check below shows that a refused query clears the support mask to 0.
  uint32_t support = 7;
  EXPECT_EQ(output->QuerySupported(KSPROPSETID_BdaFrequencyFilter, 0, support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(support, 0u);
  EXPECT_EQ(Set(*output, KSPROPSETID_BdaFrequencyFilter, 0, Int(1)), E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(Set(*input, KSPROPSETID_BdaSignalStats, 3, Int(1)), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(Set(*input, CLSID_DVBSLocator, 0, Int(1)), E_PROP_SET_UNSUPPORTED);
  // A two-byte value for a four-byte property is refused as an argument error, not as an
  // unsupported property.
  EXPECT_EQ(Set(*input, KSPROPSETID_BdaFrequencyFilter, 0, {1, 2}), E_INVALIDARG);
  EXPECT_EQ(input->QuerySupported(KSPROPSETID_VendorFamily3, 0, support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(output->QuerySupported(KSPROPSETID_VendorFamily3, 0, support), S_OK);
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_SET);
}

// Each vendor family takes its own shape of data: Family4 and Family3 take a 188-byte block with
// the message at the start and its length as an int32 at offset 160 or 20. Family1 takes plain
// ints with id 1 selecting a port.
TEST_F(BdaTuner, VendorSetsCarryDiseqcAndLnbPowerForEachFamily) {
  std::vector<uint8_t> block4(188, 0);
  block4[0] = 0xE0, block4[1] = 0x10, block4[2] = 0x38, block4[3] = 0xC4;
  std::memcpy(&block4[160], Int(4).data(), 4);
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily4, 0, block4, 32), S_OK);
  EXPECT_EQ(backend->CurrentPort(), 2);

  std::vector<uint8_t> block3(188, 0);
  block3[0] = 0xE0, block3[1] = 0x10, block3[2] = 0x22;
  std::memcpy(&block3[20], Int(3).data(), 4);
  EXPECT_EQ(Set(*output, KSPROPSETID_VendorFamily3, 0, block3, 32), S_OK);
  EXPECT_EQ(backend->CurrentPort(), 1);

  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily1, 0, Int(1), 32), S_OK);
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily1, 1, Int(4), 32), S_OK);
  EXPECT_EQ(backend->CurrentPort(), 4);
  // Port 5 is beyond the four ports the backend starts with, so it is refused and sends nothing.
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily1, 1, Int(5), 32), E_INVALIDARG);
  tuners::SetSwitchPortCount(2);  // a two-port switch: position A or B, never a port group
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily1, 1, Int(2), 32), S_OK);
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily1, 1, Int(3), 32), S_OK);
  // Set back to four, the count under which the port-5 refusal above held.
  tuners::SetSwitchPortCount(4);

  // Id 1 carries LNB power in both families: 0 through Family4 turns it off and 1 through Family3
  // turns it back on.
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily4, 1, Int(0), 32), S_OK);
  EXPECT_FALSE(backend->LnbPowerOn());
  EXPECT_EQ(Set(*output, KSPROPSETID_VendorFamily3, 1, Int(1), 32), S_OK);
  EXPECT_TRUE(backend->LnbPowerOn());

  // A block without a message length, or too short, is refused.
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily4, 0, std::vector<uint8_t>(188, 0), 32), E_INVALIDARG);
  EXPECT_EQ(Set(*input, KSPROPSETID_VendorFamily4, 0, std::vector<uint8_t>(100, 0), 32), E_INVALIDARG);

  // One DiSEqC line per accepted block or Family1 port setting, in call order; the refused port
  // and the refused blocks add none.
  EXPECT_EQ(backend->Log().LinesStartingWith("DiSEqC "),
            (std::vector<std::string>{"DiSEqC E0 10 38 C4", "DiSEqC E0 10 22", "DiSEqC E0 10 38 CC", "DiSEqC E0 10 26",
                                      "DiSEqC E0 10 22"}));
}

TEST_F(BdaTuner, ProviderPushesItsTuneRequestAndReceiverStreams) {
  auto sky = TestSky();
  // Writes 20 packets of 188 bytes, each starting with the 0x47 sync byte, with the low four bits
  // of the fourth byte counting 0 to 15 and wrapping.
  testsupport::WriteFile(env.Root() + "/a.ts", [] {
    std::string s;
    for (int i = 0; i < 20; ++i) {
      std::string p(188, '\xAA');
      p[0] = 0x47, p[1] = 0x00, p[2] = 0x64, p[3] = static_cast<char>(0x10 | (i & 15));
      s += p;
    }
    return s;
  }());
  auto provider = std::make_shared<TNetworkProviderFilter>();
  auto space = std::make_shared<TDVBSTuningSpace>();
  // Same oscillator and switch values the first fixture test sets directly on the input pin.
  space->put_LowOscillator(9750000);
  space->put_HighOscillator(10600000);
  space->put_LNBSwitch(11700000);
  std::shared_ptr<ITuneRequest> request;
  space->CreateTuneRequest(request);
  auto locator = std::make_shared<TDVBSLocator>();
  locator->put_CarrierFrequency(11778000);
  locator->put_SignalPolarisation(2);
  locator->put_SymbolRate(27500);
  request->put_Locator(locator);

  // Before the tuner is connected the request is kept; connecting sends it.
  const auto itTuner = QueryInterface<ITuner>(std::static_pointer_cast<IBaseFilter>(provider));
  ASSERT_NE(itTuner, nullptr);
  EXPECT_EQ(itTuner->put_TuneRequest(request), S_OK);
  int32_t strength = 5;
  // With no tuner connected there is nothing to ask for signal strength, so the call fails.
  EXPECT_EQ(itTuner->get_SignalStrength(strength), E_FAIL);
  EXPECT_FALSE(backend->LockedTransponder());
  // Connecting provider pin 0 to tuner pin 0 delivers the kept request, so the backend locks
  // without an explicit CommitChanges.
  ASSERT_EQ(provider->Pins()[0]->Connect(tuner->Pins()[0], nullptr), S_OK);
  EXPECT_TRUE(backend->LockedTransponder());
  EXPECT_EQ(itTuner->get_SignalStrength(strength), S_OK);
  EXPECT_EQ(strength, 90);

  const tuners::TTunerDevice device{tuners::kVirtualTunerName, tuners::kVirtualReceiverName, "\\\\?\\root#t#0", -1, -1};
  auto receiver = std::make_shared<TBdaReceiverFilter>(device, backend);
  auto sink = std::make_shared<TSinkFilter>();
  // Wires tuner output to receiver input and receiver output to the sink; both sink and receiver
  // must run before data flows.
  ASSERT_EQ(tuner->Pins()[1]->Connect(receiver->Pins()[0], nullptr), S_OK);
  ASSERT_EQ(receiver->Pins()[1]->Connect(sink->Pins()[0], nullptr), S_OK);
  sink->Run(0);
  receiver->Run(0);
  // Polls up to 200 times at 10 ms, about two seconds, until all 20 packets (3760 bytes) arrive;
  // the lock is held only for the size check.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(sink->mutex);
      if (sink->bytes.size() >= 188 * 20) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stopping the receiver first keeps its thread from appending while the final checks read bytes.
  receiver->Stop();
  std::lock_guard lock(sink->mutex);
  ASSERT_GE(sink->bytes.size(), 188u * 20);
  EXPECT_EQ(sink->bytes[0], 0x47);
}

TEST(BdaDevices, TunerAndReceiverAreListedUnderTheirCategories) {
  testsupport::TIsolatedEnvironment env;
  // Base path the enumerated devices derive their paths from.
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "\\\\?\\usb#vid_1234&pid_abcd#7");
  RegisterBdaFilters();
  auto enumerator = std::make_shared<TSystemDeviceEnum>();
  for (const auto& [category, name, reference] :
       {std::tuple{KSCATEGORY_BDA_NETWORK_TUNER, "Tavelo Virtual DVB-S Tuner", "tuner"},
        std::tuple{KSCATEGORY_BDA_RECEIVER_COMPONENT, "Tavelo Virtual DVB-S Receiver", "receiver"}}) {
    std::vector<std::shared_ptr<IMoniker>> monikers;
    ASSERT_EQ(enumerator->CreateClassEnumerator(category, monikers, CDEF_DEVMON_PNP_DEVICE), S_OK);
    ASSERT_FALSE(monikers.empty());
    std::shared_ptr<IPropertyBag> bag;
    ASSERT_EQ(monikers[0]->BindToStorage(bag), S_OK);
    std::string friendly, path;
    bag->Read("FriendlyName", friendly);
    bag->Read("DevicePath", path);
    EXPECT_EQ(friendly, name);
    std::string guid = category.ToString();
    // The expected device path carries the category GUID in lower case, e.g. base + "#" +
    // lowercase GUID + "\\tuner".
    for (char& c : guid) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(path, "\\\\?\\usb#vid_1234&pid_abcd#7#" + guid + "\\" + reference);
    std::shared_ptr<IUnknown> object;
    ASSERT_EQ(monikers[0]->BindToObject(IID_IBaseFilter, object), S_OK);
    EXPECT_NE(QueryInterface<IBaseFilter>(object), nullptr);
  }
}
