/*
 * Checks that tuning spaces written through the system container survive into a fresh container
 * reading the registry. Each test runs in an isolated environment. The tests cover refused names,
 * case-insensitive duplicate detection, and index order. They show that clones and a request's
 * locator are independent copies while a request shares its space. The last test deletes each
 * stored registry value in turn and expects the half-written key to be ignored and then
 * overwritten by a fresh Add.
 */
#include <gtest/gtest.h>

#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "media/bda/TuningSpaces.h"

using namespace platform::media;

namespace {

// Fills every field of a space. HighOscillator and LNBSwitch are set to -1 explicitly. The default
// locator gets four values and leaves the others at their defaults.
std::shared_ptr<TDVBSTuningSpace> MakeSpace(const std::string& name) {
  auto space = std::make_shared<TDVBSTuningSpace>();
  space->put_UniqueName(name);
  space->put_FriendlyName("Friendly " + name);
  // The network type must be a GUID string, so a failure here is reported in whichever test built
  // the space.
  EXPECT_EQ(space->put_NetworkType(CLSID_DVBSNetworkProvider.ToString()), S_OK);
  space->put_FrequencyMapping("-1");
  space->put_InputRange("-1");
  space->put_SystemType(DVB_Satellite);
  space->put_NetworkID(4200);
  space->put_LowOscillator(11300000);
  space->put_HighOscillator(-1);
  space->put_LNBSwitch(-1);
  space->put_SpectralInversion(1);
  auto locator = std::make_shared<TDVBSLocator>();
  locator->put_CarrierFrequency(12510000);
  locator->put_SymbolRate(11850);
  locator->put_WestPosition(true);
  locator->put_OuterFEC(BDA_FEC_RS_204_188);
  space->put_DefaultLocator(locator);
  return space;
}

}  // namespace

TEST(TuningSpaces, AddedSpaceIsFoundAgainWithItsValuesAndLocator) {
  testsupport::TIsolatedEnvironment env;
  TSystemTuningSpaces container;
  int32_t index = -1;
  ASSERT_EQ(container.Add(MakeSpace("FIRST"), index), S_OK);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(container.Add(MakeSpace("TAVELO_DVBS"), index), S_OK);
  EXPECT_EQ(index, 1);
  // Differs from the name above only in case and is still a duplicate.
  EXPECT_EQ(container.Add(MakeSpace("tavelo_dvbs"), index), HRESULT_ERROR_DUP_NAME);

  // A new container reads the registry afresh, as another process would.
  TSystemTuningSpaces other;
  std::vector<std::shared_ptr<ITuningSpace>> spaces;
  ASSERT_EQ(other.EnumTuningSpaces(spaces), S_OK);
  // Enumeration returns spaces in the order they were added, so index 0 is FIRST and index 1 is
  // TAVELO_DVBS.
  ASSERT_EQ(spaces.size(), 2u);
  std::string name;
  spaces[0]->get_UniqueName(name);
  EXPECT_EQ(name, "FIRST");
  spaces[1]->get_UniqueName(name);
  EXPECT_EQ(name, "TAVELO_DVBS");
  const auto dvbs = QueryInterface<IDVBSTuningSpace>(spaces[1]);
  ASSERT_NE(dvbs, nullptr);
  int32_t value = 0;
  dvbs->get_NetworkID(value);
  EXPECT_EQ(value, 4200);
  dvbs->get_HighOscillator(value);
  EXPECT_EQ(value, -1);
  std::string text;
  dvbs->get_NetworkType(text);
  EXPECT_EQ(TGUID::Parse(text), CLSID_DVBSNetworkProvider);
  std::shared_ptr<ILocator> locator;
  ASSERT_EQ(dvbs->get_DefaultLocator(locator), S_OK);
  const auto dvbsLocator = QueryInterface<IDVBSLocator>(locator);
  ASSERT_NE(dvbsLocator, nullptr);
  bool west = false;
  dvbsLocator->get_WestPosition(west);
  dvbsLocator->get_CarrierFrequency(value);
  EXPECT_TRUE(west);
  EXPECT_EQ(value, 12510000);

  // Removing through one container is seen by the other's count, so the count comes from the
  // registry, not a cache.
  ASSERT_EQ(other.Remove(0), S_OK);
  int32_t count = 0;
  container.get_Count(count);
  EXPECT_EQ(count, 1);
}

TEST(TuningSpaces, RefusesSpacesThatCannotBeStored) {
  testsupport::TIsolatedEnvironment env;
  TSystemTuningSpaces container;
  int32_t index = 0;
  EXPECT_EQ(container.Add(MakeSpace(""), index), E_INVALIDARG);
  EXPECT_EQ(container.Add(MakeSpace("A\\B"), index), E_INVALIDARG);
  EXPECT_EQ(container.Add(nullptr, index), E_INVALIDARG);
  // Checked after the last refusal only; each refused Add sets the index to -1.
  EXPECT_EQ(index, -1);
  TDVBSTuningSpace space;
  EXPECT_EQ(space.put_NetworkType("not a clsid"), E_INVALIDARG);
}

TEST(TuningSpaces, ClonesAndRequestsAreIndependentCopies) {
  auto space = MakeSpace("X");
  std::shared_ptr<ITuningSpace> clone;
  ASSERT_EQ(space->Clone(clone), S_OK);
  space->put_LowOscillator(9750000);
  int32_t low = 0;
  QueryInterface<IDVBSTuningSpace>(clone)->get_LowOscillator(low);
  EXPECT_EQ(low, 11300000);

  std::shared_ptr<ITuneRequest> request;
  ASSERT_EQ(space->CreateTuneRequest(request), S_OK);
  auto locator = std::make_shared<TDVBSLocator>();
  locator->put_CarrierFrequency(11778000);
  ASSERT_EQ(request->put_Locator(locator), S_OK);
  // Changing the locator after put_Locator must not reach the copy the request kept.
  locator->put_CarrierFrequency(1);
  std::shared_ptr<ILocator> kept;
  request->get_Locator(kept);
  int32_t frequency = 0;
  kept->get_CarrierFrequency(frequency);
  EXPECT_EQ(frequency, 11778000);
  std::shared_ptr<ITuningSpace> owner;
  ASSERT_EQ(request->get_TuningSpace(owner), S_OK);
  QueryInterface<IDVBSTuningSpace>(owner)->get_LowOscillator(low);
  EXPECT_EQ(low, 9750000) << "the request refers to its space";
}

// A process ended while it stored a space leaves the key without its later values; such a key
// is no space (before, it was found with no network type and live view never started again),
// and adding the space again makes it whole.
TEST(TuningSpaces, AKeyWhoseStoringWasCutOffIsStoredAgain) {
  testsupport::TIsolatedEnvironment env;
  int32_t index = -1;
  ASSERT_EQ(TSystemTuningSpaces().Add(MakeSpace("TAVELO_DVBS"), index), S_OK);
  const std::string key = std::string(kTuningSpacesKey) + "\\TAVELO_DVBS";
  const std::vector<platform::RegistryValue> whole = platform::Registry::Values(platform::RootKey::LocalMachine, key);
  // More than 20 values, covering the space's fields and its locator's fields, so every one of
  // them is tried below.
  ASSERT_GT(whole.size(), 20u);

  // One value is deleted per pass. The Add at the end of each pass rewrites the key whole, so
  // every pass misses exactly one value.
  for (const auto& missing : whole) {
    platform::Registry::DeleteValue(platform::RootKey::LocalMachine, key, missing.name);
    TSystemTuningSpaces container;
    std::vector<std::shared_ptr<ITuningSpace>> spaces;
    ASSERT_EQ(container.EnumTuningSpaces(spaces), S_OK);
    EXPECT_TRUE(spaces.empty()) << "without " << missing.name;

    // The incomplete key does not count as a duplicate, so Add succeeds and replaces it.
    ASSERT_EQ(container.Add(MakeSpace("TAVELO_DVBS"), index), S_OK) << "without " << missing.name;
    ASSERT_EQ(container.EnumTuningSpaces(spaces), S_OK);
    ASSERT_EQ(spaces.size(), 1u) << "without " << missing.name;
    std::string networkType;
    spaces[0]->get_NetworkType(networkType);
    EXPECT_EQ(TGUID::Parse(networkType), CLSID_DVBSNetworkProvider) << "without " << missing.name;
  }

  // A space stored without a locator has no locator values to miss.
  auto bare = MakeSpace("BARE");
  bare->put_DefaultLocator(nullptr);
  ASSERT_EQ(TSystemTuningSpaces().Add(bare, index), S_OK);
  std::vector<std::shared_ptr<ITuningSpace>> spaces;
  ASSERT_EQ(TSystemTuningSpaces().EnumTuningSpaces(spaces), S_OK);
  // TAVELO_DVBS from the loop plus BARE, even though BARE has no locator values.
  EXPECT_EQ(spaces.size(), 2u);
}
