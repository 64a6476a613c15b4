#pragma once
// What the setup wizard keeps outside itself and the small rules it shares with the LNB
// dialog: the wizard's registry values (port count, the LNB table's texts), the launcher's
// LNB values of application mode 5, the LNB table's rows and the scan plans made from the
// wizard's choices or from the launcher's values.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelScan.h"
#include "DishInfo.h"

inline constexpr const char* kWizardKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";
inline constexpr int32_t kWizardPositions = 4;

// The wizard's registry values: "Port" 1, 2 or 4 and the table texts "Satellite0" + n,
// "LNBtype" + n, "LoF" + n, "HoF" + n and "SoF" + n.
void WritePortCount(int32_t count);
void WriteSatelliteName(std::string_view text, int32_t n);
void WriteLNBValue(std::string_view name, int32_t n, std::string_view text);
std::string ReadLNBValue(std::string_view name, int32_t n);

// The launcher's values of application mode 5: "Diseqc" (1 when missing) and name + "0" + n
// (empty when missing).
int32_t ReadHostLNBCount();
std::string ReadHostLNBValue(std::string_view name, int32_t n);

// 1, 2 or 4 ports for the DiSEqC option index 0, 1, 2.
int32_t PortCountOfOption(int32_t optionIndex);
// The option index of a stored port count: below 2 gives 0, 2 gives 1, others 2.
int32_t OptionOfPortCount(int32_t ports);
// "Universal", "Normal", "Single Custom", "Dual Custom" for 0 to 3, else empty.
std::string GetLNBType(int32_t type);
// The index of the first entry whose four characters after "(" are the id as "%.4d"; 0 when none.
int32_t MapToSatelliteIndex(const std::vector<std::string>& list, int32_t satelliteId);

// One row of the LNB table: "LNB" + n, satellite text, type name, the three frequencies, "On"/"Off".
using TLNBRow = std::array<std::string, 7>;

// The rows of the table for m positions from the LNB settings. The wizard shows the values
// the scan uses and Next stores them as the table's registry texts.
std::vector<TLNBRow> BuildLNBRows(const std::array<TLNBSetting, 4>& settings, int32_t rows,
                                  const std::vector<std::string>& satelliteNames);
// The rows of application mode 5 from the launcher's values (count rows, power "On").
std::vector<TLNBRow> BuildHostLNBRows(int32_t count);

// The scan over the ticked positions (1-based flags) with the wizard's settings; positions
// without a satellite are left out, they have no table and no id to save under.
TScanPlan WizardScanPlan(const std::array<TLNBSetting, 4>& settings, const std::array<bool, 4>& ticked,
                         int32_t optionIndex, const std::vector<std::string>& satelliteNames,
                         const std::vector<TLNBRow>& rows, std::string tableFile);
// The scan over the launcher's positions 1 to its LNB count.
TScanPlan HostScanPlan(std::string tableFile);

// An LNB type's preset: Universal 9750/10600/11700, Normal 5150/5750/11700; Single Custom
// keeps the low oscillator and has neither high oscillator nor switch frequency (-1);
// Dual Custom keeps all three.
TLNBSetting WithLNBPreset(TLNBSetting setting, int32_t type);
// What the LNB dialog hands back: the satellite id from characters 2 to 5 of the satellite
// text (0 for "** No Satellite **"), the type, power and oscillators, -1 for the high
// oscillator and switch frequency of a Single Custom LNB. The in-use flag stays as it was.
TLNBSetting LNBSettingOfDialog(const TLNBSetting& previous, std::string_view satelliteText, int32_t type, bool power,
                               int32_t low, int32_t high, int32_t switchFrequency);
