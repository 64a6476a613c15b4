#pragma once
// The broadcast-driver (BDA) side of the media model: tuning spaces and their container,
// locators, tune requests, the network provider's ITuner and the tuner's device control.
// Names, identifiers and codes follow the BDA conventions the engine is written against.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

// Classes.
inline constexpr TGUID CLSID_SystemTuningSpaces = Guid("{D02AAC50-027E-11D3-9D8E-00C04F72D980}");
inline constexpr TGUID CLSID_DVBSTuningSpace = Guid("{B64016F3-C9A2-4066-96F0-BD9563314726}");
inline constexpr TGUID CLSID_DVBSLocator = Guid("{1DF7D126-4050-47F0-A7CF-4C4CA9241333}");
inline constexpr TGUID CLSID_DVBSNetworkProvider = Guid("{FA4B375A-45B4-4D45-8440-263957B11623}");
// Our tuner and receiver filters (made through the device categories).
inline constexpr TGUID CLSID_TaveloBdaTuner = Guid("{5B0C4E1A-7D2F-4C3B-9E8A-1F6D2C3B4A51}");
inline constexpr TGUID CLSID_TaveloBdaReceiver = Guid("{5B0C4E1A-7D2F-4C3B-9E8A-1F6D2C3B4A52}");

// Interfaces.
inline constexpr TGUID IID_ITuningSpaceContainer = Guid("{5B692E84-E2F1-11D2-9493-00C04F72D980}");
inline constexpr TGUID IID_ITuningSpace = Guid("{061C6E30-E622-11D2-9493-00C04F72D980}");
inline constexpr TGUID IID_IDVBSTuningSpace = Guid("{CDF7BE60-D954-42FD-A972-78971958E470}");
inline constexpr TGUID IID_ILocator = Guid("{286D7F89-760C-4F89-80C4-66841D2507AA}");
inline constexpr TGUID IID_IDVBSLocator = Guid("{3D7C353C-0D04-45F1-A742-F97CC1188DC8}");
inline constexpr TGUID IID_ITuneRequest = Guid("{07DDC146-FC3D-11D2-9D8C-00C04F72D980}");
inline constexpr TGUID IID_IDVBTuneRequest = Guid("{0D6F567E-A636-42BB-83BA-CE4C1704AFA2}");
inline constexpr TGUID IID_ITuner = Guid("{28C52640-018A-11D3-9D8E-00C04F72D980}");
inline constexpr TGUID IID_IBDA_DeviceControl = Guid("{FD0A5AF3-B41D-11D2-9C95-00C04F7971E0}");

// Media type of the antenna connection between provider and tuner.
inline constexpr TGUID KSDATAFORMAT_TYPE_BDA_ANTENNA = Guid("{71985F41-1CA1-11D3-9CC8-00C04F7971E0}");
inline constexpr TGUID MEDIASUBTYPE_None = Guid("{E436EB8E-524F-11CE-9F53-0020AF0BA770}");

// Standard property sets of the tuner's pins.
inline constexpr TGUID KSPROPSETID_BdaFrequencyFilter = Guid("{71985F47-1CA1-11D3-9CC8-00C04F7971E0}");
inline constexpr TGUID KSPROPSETID_BdaLNBInfo = Guid("{992CF102-49F9-4719-A664-C4F23E2408F4}");
inline constexpr TGUID KSPROPSETID_BdaDigitalDemodulator = Guid("{EF30F379-985B-4D10-B640-A79D5E04E1E0}");
inline constexpr TGUID KSPROPSETID_BdaSignalStats = Guid("{1347D106-CF3A-428A-A5CB-AC0D9A2A4338}");
// The tuner vendor's sets for DiSEqC and LNB power, one per tuner family.
inline constexpr TGUID KSPROPSETID_VendorFamily4 = Guid("{FAA8F3E5-31D4-4E41-88EF-D9EB716F6EC9}");
inline constexpr TGUID KSPROPSETID_VendorFamily3 = Guid("{B88700A5-3A0D-475E-92A1-F201421255CC}");
inline constexpr TGUID KSPROPSETID_VendorFamily1 = Guid("{F84E2AB0-3C6B-45E3-A0FC-8669D4B81F11}");

// Property ids.
enum : uint32_t {
  KSPROPERTY_BDA_RF_TUNER_FREQUENCY = 0,
  KSPROPERTY_BDA_RF_TUNER_POLARITY = 1,
  KSPROPERTY_BDA_LNB_LOF_LOW_BAND = 0,
  KSPROPERTY_BDA_LNB_LOF_HIGH_BAND = 1,
  KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY = 2,
  KSPROPERTY_BDA_MODULATION_TYPE = 0,
  KSPROPERTY_BDA_INNER_FEC_TYPE = 1,
  KSPROPERTY_BDA_INNER_FEC_RATE = 2,
  KSPROPERTY_BDA_OUTER_FEC_TYPE = 3,
  KSPROPERTY_BDA_OUTER_FEC_RATE = 4,
  KSPROPERTY_BDA_SYMBOL_RATE = 5,
  KSPROPERTY_BDA_SPECTRAL_INVERSION = 6,
  KSPROPERTY_BDA_SIGNAL_STRENGTH = 0,
  KSPROPERTY_BDA_SIGNAL_QUALITY = 1,
  KSPROPERTY_BDA_SIGNAL_PRESENT = 2,
  KSPROPERTY_BDA_SIGNAL_LOCKED = 3,
};

// Codes of the tuning model.
enum : int32_t {
  DVB_Satellite = 2,           // DVBSystemType
  BDA_FEC_VITERBI = 1,         // FECMethod
  BDA_FEC_RS_204_188 = 2,
  BDA_BCC_RATE_NOT_DEFINED = 0,
  BDA_MOD_QPSK = 20,
  BDA_SPECTRAL_INVERSION_AUTOMATIC = 1,
  BDA_POLARISATION_NOT_SET = -1,
};

class ILocator : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ILocator;
  virtual HRESULT get_CarrierFrequency(int32_t& value) = 0;  // kHz
  virtual HRESULT put_CarrierFrequency(int32_t value) = 0;
  virtual HRESULT get_InnerFEC(int32_t& value) = 0;
  virtual HRESULT put_InnerFEC(int32_t value) = 0;
  virtual HRESULT get_InnerFECRate(int32_t& value) = 0;
  virtual HRESULT put_InnerFECRate(int32_t value) = 0;
  virtual HRESULT get_OuterFEC(int32_t& value) = 0;
  virtual HRESULT put_OuterFEC(int32_t value) = 0;
  virtual HRESULT get_OuterFECRate(int32_t& value) = 0;
  virtual HRESULT put_OuterFECRate(int32_t value) = 0;
  virtual HRESULT get_Modulation(int32_t& value) = 0;
  virtual HRESULT put_Modulation(int32_t value) = 0;
  virtual HRESULT get_SymbolRate(int32_t& value) = 0;  // ksymbols/s
  virtual HRESULT put_SymbolRate(int32_t value) = 0;
  virtual HRESULT Clone(std::shared_ptr<ILocator>& copy) = 0;
};

class IDVBSLocator : public ILocator {
 public:
  static constexpr TGUID IID = IID_IDVBSLocator;
  virtual HRESULT get_SignalPolarisation(int32_t& value) = 0;
  virtual HRESULT put_SignalPolarisation(int32_t value) = 0;
  virtual HRESULT get_WestPosition(bool& value) = 0;
  virtual HRESULT put_WestPosition(bool value) = 0;
  virtual HRESULT get_OrbitalPosition(int32_t& value) = 0;
  virtual HRESULT put_OrbitalPosition(int32_t value) = 0;
  virtual HRESULT get_Azimuth(int32_t& value) = 0;
  virtual HRESULT put_Azimuth(int32_t value) = 0;
  virtual HRESULT get_Elevation(int32_t& value) = 0;
  virtual HRESULT put_Elevation(int32_t value) = 0;
};

class ITuningSpace;

class ITuneRequest : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ITuneRequest;
  virtual HRESULT get_TuningSpace(std::shared_ptr<ITuningSpace>& space) = 0;
  virtual HRESULT get_Locator(std::shared_ptr<ILocator>& locator) = 0;
  virtual HRESULT put_Locator(const std::shared_ptr<ILocator>& locator) = 0;
  virtual HRESULT Clone(std::shared_ptr<ITuneRequest>& copy) = 0;
};

class IDVBTuneRequest : public ITuneRequest {
 public:
  static constexpr TGUID IID = IID_IDVBTuneRequest;
  virtual HRESULT get_ONID(int32_t& value) = 0;
  virtual HRESULT put_ONID(int32_t value) = 0;
  virtual HRESULT get_TSID(int32_t& value) = 0;
  virtual HRESULT put_TSID(int32_t value) = 0;
  virtual HRESULT get_SID(int32_t& value) = 0;
  virtual HRESULT put_SID(int32_t value) = 0;
};

class ITuningSpace : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ITuningSpace;
  virtual HRESULT get_UniqueName(std::string& name) = 0;
  virtual HRESULT put_UniqueName(std::string_view name) = 0;
  virtual HRESULT get_FriendlyName(std::string& name) = 0;
  virtual HRESULT put_FriendlyName(std::string_view name) = 0;
  // The network provider's CLSID as "{...}" text.
  virtual HRESULT get_NetworkType(std::string& clsid) = 0;
  virtual HRESULT put_NetworkType(std::string_view clsid) = 0;
  virtual HRESULT get_FrequencyMapping(std::string& mapping) = 0;
  virtual HRESULT put_FrequencyMapping(std::string_view mapping) = 0;
  virtual HRESULT get_DefaultLocator(std::shared_ptr<ILocator>& locator) = 0;
  virtual HRESULT put_DefaultLocator(const std::shared_ptr<ILocator>& locator) = 0;
  virtual HRESULT CreateTuneRequest(std::shared_ptr<ITuneRequest>& request) = 0;
  virtual HRESULT Clone(std::shared_ptr<ITuningSpace>& copy) = 0;
};

class IDVBSTuningSpace : public ITuningSpace {
 public:
  static constexpr TGUID IID = IID_IDVBSTuningSpace;
  virtual HRESULT get_SystemType(int32_t& value) = 0;
  virtual HRESULT put_SystemType(int32_t value) = 0;
  virtual HRESULT get_NetworkID(int32_t& value) = 0;
  virtual HRESULT put_NetworkID(int32_t value) = 0;
  virtual HRESULT get_LowOscillator(int32_t& value) = 0;  // kHz
  virtual HRESULT put_LowOscillator(int32_t value) = 0;
  virtual HRESULT get_HighOscillator(int32_t& value) = 0;  // kHz, -1 none
  virtual HRESULT put_HighOscillator(int32_t value) = 0;
  virtual HRESULT get_LNBSwitch(int32_t& value) = 0;  // kHz, -1 none
  virtual HRESULT put_LNBSwitch(int32_t value) = 0;
  virtual HRESULT get_InputRange(std::string& value) = 0;
  virtual HRESULT put_InputRange(std::string_view value) = 0;
  virtual HRESULT get_SpectralInversion(int32_t& value) = 0;
  virtual HRESULT put_SpectralInversion(int32_t value) = 0;
};

// The system's tuning spaces, kept in the registry: a space added here stays after the
// process ends and every process sees it.
class ITuningSpaceContainer : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ITuningSpaceContainer;
  virtual HRESULT get_Count(int32_t& count) = 0;
  // The spaces in the order they were added; each a new object (a clone of the stored one).
  virtual HRESULT EnumTuningSpaces(std::vector<std::shared_ptr<ITuningSpace>>& spaces) = 0;
  // Stores a copy; E_INVALIDARG for a space without unique name, HRESULT of ERROR_DUP_NAME
  // when a space of that unique name is already stored.
  virtual HRESULT Add(const std::shared_ptr<ITuningSpace>& space, int32_t& index) = 0;
  virtual HRESULT Remove(int32_t index) = 0;
};

// The network provider.
class ITuner : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ITuner;
  virtual HRESULT get_TuningSpace(std::shared_ptr<ITuningSpace>& space) = 0;
  virtual HRESULT put_TuningSpace(const std::shared_ptr<ITuningSpace>& space) = 0;
  virtual HRESULT get_TuneRequest(std::shared_ptr<ITuneRequest>& request) = 0;
  // Keeps the request and sends its values to the connected tuner (at once, or when the
  // tuner is connected).
  virtual HRESULT put_TuneRequest(const std::shared_ptr<ITuneRequest>& request) = 0;
  virtual HRESULT get_SignalStrength(int32_t& strength) = 0;
};

class IBDA_DeviceControl : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IBDA_DeviceControl;
  virtual HRESULT StartChanges() = 0;
  virtual HRESULT CheckChanges() = 0;
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT GetChangeState(int32_t& state) = 0;
};

inline constexpr HRESULT HRESULT_ERROR_DUP_NAME = Code(0x80070034);

// Registers the BDA classes (container, space, locator, network provider, tuner and
// receiver) and the device categories KSCATEGORY_BDA_NETWORK_TUNER and
// KSCATEGORY_BDA_RECEIVER_COMPONENT, whose entries are the machine's tuner devices
// (virtual tuner first). Safe to call more than once.
void RegisterBdaFilters();

}  // namespace platform::media
