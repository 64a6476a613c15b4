/*
 * Declares the DVB-S locator, tune request, tuning space and system tuning-space container, each
 * backed by a plain values struct. The accessors copy a field into or out of that struct and
 * return S_OK. Values() lets callers read or fill the whole struct at once. A tuning space owns
 * its default locator as a concrete TDVBSLocator. A tune request shares a pointer to the space
 * that made it and keeps its own locator. The container's methods are declared here and work
 * against the registry key below.
 */
#pragma once
// The DVB-S tuning objects: locator, tune request, tuning space and the system's
// tuning-space container (kept in the registry under HKEY_LOCAL_MACHINE
// "SOFTWARE\Tavelo\Platform\TuningSpaces", one key per unique name).
#include <memory>
#include <string>

#include "media/bda/Bda.h"

namespace platform::media {

// Parent registry key of stored spaces; each space's values sit in a subkey named after its unique
// name, e.g. kTuningSpacesKey + "\\TAVELO_DVBS".
inline constexpr char kTuningSpacesKey[] = "SOFTWARE\\Tavelo\\Platform\\TuningSpaces";

// Every integer field starts at -1 and WestPosition starts false, so a new locator reads back -1
// for any field that was never put.
struct TDVBSLocatorValues {
  int32_t CarrierFrequency = -1;
  int32_t InnerFEC = -1;
  int32_t InnerFECRate = -1;
  int32_t OuterFEC = -1;
  int32_t OuterFECRate = -1;
  int32_t Modulation = -1;
  int32_t SymbolRate = -1;
  int32_t SignalPolarisation = -1;
  bool WestPosition = false;
  int32_t OrbitalPosition = -1;
  int32_t Azimuth = -1;
  int32_t Elevation = -1;
};

// Locator whose accessors neither range-check nor reject values. Each int32 pair goes through the
// Get/Put helpers and the bool WestPosition has its own pair, so every accessor returns S_OK.
class TDVBSLocator : public IDVBSLocator, public std::enable_shared_from_this<TDVBSLocator> {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT get_CarrierFrequency(int32_t& v) override { return Get(v, values_.CarrierFrequency); }
  HRESULT put_CarrierFrequency(int32_t v) override { return Put(values_.CarrierFrequency, v); }
  HRESULT get_InnerFEC(int32_t& v) override { return Get(v, values_.InnerFEC); }
  HRESULT put_InnerFEC(int32_t v) override { return Put(values_.InnerFEC, v); }
  HRESULT get_InnerFECRate(int32_t& v) override { return Get(v, values_.InnerFECRate); }
  HRESULT put_InnerFECRate(int32_t v) override { return Put(values_.InnerFECRate, v); }
  HRESULT get_OuterFEC(int32_t& v) override { return Get(v, values_.OuterFEC); }
  HRESULT put_OuterFEC(int32_t v) override { return Put(values_.OuterFEC, v); }
  HRESULT get_OuterFECRate(int32_t& v) override { return Get(v, values_.OuterFECRate); }
  HRESULT put_OuterFECRate(int32_t v) override { return Put(values_.OuterFECRate, v); }
  HRESULT get_Modulation(int32_t& v) override { return Get(v, values_.Modulation); }
  HRESULT put_Modulation(int32_t v) override { return Put(values_.Modulation, v); }
  HRESULT get_SymbolRate(int32_t& v) override { return Get(v, values_.SymbolRate); }
  HRESULT put_SymbolRate(int32_t v) override { return Put(values_.SymbolRate, v); }
  HRESULT get_SignalPolarisation(int32_t& v) override { return Get(v, values_.SignalPolarisation); }
  HRESULT put_SignalPolarisation(int32_t v) override { return Put(values_.SignalPolarisation, v); }
  HRESULT get_WestPosition(bool& v) override {
    v = values_.WestPosition;
    return S_OK;
  }
  HRESULT put_WestPosition(bool v) override {
    values_.WestPosition = v;
    return S_OK;
  }
  HRESULT get_OrbitalPosition(int32_t& v) override { return Get(v, values_.OrbitalPosition); }
  HRESULT put_OrbitalPosition(int32_t v) override { return Put(values_.OrbitalPosition, v); }
  HRESULT get_Azimuth(int32_t& v) override { return Get(v, values_.Azimuth); }
  HRESULT put_Azimuth(int32_t v) override { return Put(values_.Azimuth, v); }
  HRESULT get_Elevation(int32_t& v) override { return Get(v, values_.Elevation); }
  HRESULT put_Elevation(int32_t v) override { return Put(values_.Elevation, v); }
  HRESULT Clone(std::shared_ptr<ILocator>& copy) override;

  // Direct access to all fields without HRESULTs; writes through the non-const overload skip the
  // put_ accessors.
  const TDVBSLocatorValues& Values() const { return values_; }
  TDVBSLocatorValues& Values() { return values_; }

 private:
  // Shared by every int32 getter and setter so each one is a single call that copies the value and
  // reports S_OK.
  static HRESULT Get(int32_t& out, int32_t value) {
    out = value;
    return S_OK;
  }
  static HRESULT Put(int32_t& field, int32_t value) {
    field = value;
    return S_OK;
  }
  TDVBSLocatorValues values_;
};

// Tune request tied to the space passed in. The space is shared, not copied, so later changes to
// the space show through get_TuningSpace. ONID, TSID and SID start at -1 and are stored unchecked.
class TDVBTuneRequest : public IDVBTuneRequest, public std::enable_shared_from_this<TDVBTuneRequest> {
 public:
  explicit TDVBTuneRequest(std::shared_ptr<ITuningSpace> space) : space_(std::move(space)) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT get_TuningSpace(std::shared_ptr<ITuningSpace>& space) override;
  HRESULT get_Locator(std::shared_ptr<ILocator>& locator) override;
  // The tests expect the request to keep its own copy: changing the locator after this call leaves
  // what get_Locator returns unchanged.
  HRESULT put_Locator(const std::shared_ptr<ILocator>& locator) override;
  HRESULT Clone(std::shared_ptr<ITuneRequest>& copy) override;
  HRESULT get_ONID(int32_t& v) override { v = onid_; return S_OK; }
  HRESULT put_ONID(int32_t v) override { onid_ = v; return S_OK; }
  HRESULT get_TSID(int32_t& v) override { v = tsid_; return S_OK; }
  HRESULT put_TSID(int32_t v) override { tsid_ = v; return S_OK; }
  HRESULT get_SID(int32_t& v) override { v = sid_; return S_OK; }
  HRESULT put_SID(int32_t v) override { sid_ = v; return S_OK; }

 private:
  std::shared_ptr<ITuningSpace> space_;
  std::shared_ptr<ILocator> locator_;
  int32_t onid_ = -1, tsid_ = -1, sid_ = -1;
};

// Strings start empty, SystemType starts at 0 and every other integer starts at -1.
struct TDVBSTuningSpaceValues {
  std::string UniqueName;
  std::string FriendlyName;
  std::string NetworkType;
  std::string FrequencyMapping;
  std::string InputRange;
  int32_t SystemType = 0;
  int32_t NetworkID = -1;
  int32_t LowOscillator = -1;
  int32_t HighOscillator = -1;
  int32_t LNBSwitch = -1;
  int32_t SpectralInversion = -1;
};

// DVB-S tuning space whose scalar and string accessors copy into values_; the network type,
// default locator, tune request and clone paths are defined out of line.
class TDVBSTuningSpace : public IDVBSTuningSpace, public std::enable_shared_from_this<TDVBSTuningSpace> {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT get_UniqueName(std::string& v) override { v = values_.UniqueName; return S_OK; }
  HRESULT put_UniqueName(std::string_view v) override { values_.UniqueName = v; return S_OK; }
  HRESULT get_FriendlyName(std::string& v) override { v = values_.FriendlyName; return S_OK; }
  HRESULT put_FriendlyName(std::string_view v) override { values_.FriendlyName = v; return S_OK; }
  HRESULT get_NetworkType(std::string& v) override { v = values_.NetworkType; return S_OK; }
  // Out of line because the text is checked: the tests expect E_INVALIDARG for "not a clsid" and
  // S_OK for a GUID string such as CLSID_DVBSNetworkProvider.ToString().
  HRESULT put_NetworkType(std::string_view v) override;
  HRESULT get_FrequencyMapping(std::string& v) override { v = values_.FrequencyMapping; return S_OK; }
  HRESULT put_FrequencyMapping(std::string_view v) override { values_.FrequencyMapping = v; return S_OK; }
  HRESULT get_DefaultLocator(std::shared_ptr<ILocator>& locator) override;
  // The tests pass nullptr here to store a space without a default locator.
  HRESULT put_DefaultLocator(const std::shared_ptr<ILocator>& locator) override;
  HRESULT CreateTuneRequest(std::shared_ptr<ITuneRequest>& request) override;
  // The tests expect the clone to keep its values when the original is changed afterwards.
  HRESULT Clone(std::shared_ptr<ITuningSpace>& copy) override;
  HRESULT get_SystemType(int32_t& v) override { v = values_.SystemType; return S_OK; }
  HRESULT put_SystemType(int32_t v) override { values_.SystemType = v; return S_OK; }
  HRESULT get_NetworkID(int32_t& v) override { v = values_.NetworkID; return S_OK; }
  HRESULT put_NetworkID(int32_t v) override { values_.NetworkID = v; return S_OK; }
  HRESULT get_LowOscillator(int32_t& v) override { v = values_.LowOscillator; return S_OK; }
  HRESULT put_LowOscillator(int32_t v) override { values_.LowOscillator = v; return S_OK; }
  HRESULT get_HighOscillator(int32_t& v) override { v = values_.HighOscillator; return S_OK; }
  HRESULT put_HighOscillator(int32_t v) override { values_.HighOscillator = v; return S_OK; }
  HRESULT get_LNBSwitch(int32_t& v) override { v = values_.LNBSwitch; return S_OK; }
  HRESULT put_LNBSwitch(int32_t v) override { values_.LNBSwitch = v; return S_OK; }
  HRESULT get_InputRange(std::string& v) override { v = values_.InputRange; return S_OK; }
  HRESULT put_InputRange(std::string_view v) override { values_.InputRange = v; return S_OK; }
  HRESULT get_SpectralInversion(int32_t& v) override { v = values_.SpectralInversion; return S_OK; }
  HRESULT put_SpectralInversion(int32_t v) override { values_.SpectralInversion = v; return S_OK; }

  const TDVBSTuningSpaceValues& Values() const { return values_; }
  TDVBSTuningSpaceValues& Values() { return values_; }
  // The default locator's values, or nullptr without one.
  const TDVBSLocator* DefaultDVBSLocator() const { return locator_.get(); }
  // Sets the locator as a concrete TDVBSLocator, bypassing put_DefaultLocator and its ILocator
  // argument.
  void SetDefaultLocator(std::shared_ptr<TDVBSLocator> locator) { locator_ = std::move(locator); }

 private:
  TDVBSTuningSpaceValues values_;
  std::shared_ptr<TDVBSLocator> locator_;
};

// Holds no members of its own, so each instance works on the registry. A fresh container sees
// spaces added by another, and Remove through one changes the other's count. Add returns indexes
// in the order added. It refuses a name that differs only in case with HRESULT_ERROR_DUP_NAME. It
// refuses an empty name, a name containing a backslash, or a null space with E_INVALIDARG and sets
// index to -1.
class TSystemTuningSpaces : public ITuningSpaceContainer,
                            public std::enable_shared_from_this<TSystemTuningSpaces> {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT get_Count(int32_t& count) override;
  HRESULT EnumTuningSpaces(std::vector<std::shared_ptr<ITuningSpace>>& spaces) override;
  HRESULT Add(const std::shared_ptr<ITuningSpace>& space, int32_t& index) override;
  HRESULT Remove(int32_t index) override;
};

}  // namespace platform::media
