/*
 * Turns the wizard's LNB settings into registry values, table rows and scan plans. Values are
 * stored under two keys: the wizard's own key is written and read per position, and the launcher's
 * key is only read. BuildLNBRows and BuildHostLNBRows fill the LNB table, and WizardScanPlan and
 * HostScanPlan build the scan from the same sources. Positions are numbered from 1, and the
 * settings arrays are indexed n - 1.
 */
#include "WizardSettings.h"

#include <charconv>
#include <cstdio>

#include "Registry.h"
#include "SatelliteInfo.h"

using platform::Registry;
using platform::RootKey;

namespace {

std::string Numbered(std::string_view name, int32_t n) { return std::string(name) + std::to_string(n); }

// The whole text must parse as an int32_t. Empty text, trailing characters or overflow all give 0,
// so "11700" gives 11700 but "11700 MHz" gives 0.
int32_t IntegerOf(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string SatelliteText(const std::vector<std::string>& names, int32_t satelliteId) {
  const int32_t index = MapToSatelliteIndex(names, satelliteId);
  // An id that no entry matches resolves to entry 0, because MapToSatelliteIndex returns 0 on no
  // match. kNoSatelliteText is returned only when the list is empty.
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : kNoSatelliteText;
}

}  // namespace

void WritePortCount(int32_t count) { Registry::WriteInteger(RootKey::CurrentUser, kWizardKey, "Port", count); }

void WriteSatelliteName(std::string_view text, int32_t n) {
  // The zero is part of the key, so position 3 is stored as "Satellite03".
  Registry::WriteString(RootKey::CurrentUser, kWizardKey, Numbered("Satellite0", n), text);
}

void WriteLNBValue(std::string_view name, int32_t n, std::string_view text) {
  Registry::WriteString(RootKey::CurrentUser, kWizardKey, Numbered(name, n), text);
}

std::string ReadLNBValue(std::string_view name, int32_t n) {
  // A missing value reads as an empty string.
  return Registry::ReadString(RootKey::CurrentUser, kWizardKey, Numbered(name, n)).value_or("");
}

// Defaults to one LNB when the launcher has stored no "Diseqc" count.
int32_t ReadHostLNBCount() {
  return Registry::ReadInteger(RootKey::CurrentUser, kLauncherSettingsKey, "Diseqc").value_or(1);
}

// The key inserts a zero before the position, so "LNBType" for position 2 reads "LNBType02".
std::string ReadHostLNBValue(std::string_view name, int32_t n) {
  return Registry::ReadString(RootKey::CurrentUser, kLauncherSettingsKey, std::string(name) + "0" + std::to_string(n))
      .value_or("");
}

// Option 0 gives one port, option 1 two ports, and any higher option four. A negative option also
// gives one port.
int32_t PortCountOfOption(int32_t optionIndex) { return optionIndex <= 0 ? 1 : optionIndex == 1 ? 2 : 4; }

// The inverse is lossy: three ports map to option 2, which PortCountOfOption turns back into four.
int32_t OptionOfPortCount(int32_t ports) { return ports < 2 ? 0 : ports == 2 ? 1 : 2; }

std::string GetLNBType(int32_t type) {
  static const char* const names[] = {"Universal", "Normal", "Single Custom", "Dual Custom"};
  // A type outside 0..3 gives an empty name.
  return type >= 0 && type < 4 ? names[type] : "";
}

int32_t MapToSatelliteIndex(const std::vector<std::string>& list, int32_t satelliteId) {
  char id[16];
  // "%.4d" pads to at least four digits, so 42 becomes "0042". Ids of five or more digits, or
  // negative ids, produce longer text and fail the length test below, so they never match.
  std::snprintf(id, sizeof id, "%.4d", satelliteId);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& entry = list[i];
    const size_t open = entry.find('(');
    // Only the four characters after the first '(' of an entry are compared, and the first
    // matching entry wins.
    if (open != std::string::npos && entry.compare(open + 1, 4, id) == 0 && std::string_view(id).size() == 4)
      return static_cast<int32_t>(i);
  }
  return 0;
}

std::vector<TLNBRow> BuildLNBRows(const std::array<TLNBSetting, 4>& settings, int32_t rows,
                                  const std::vector<std::string>& satelliteNames) {
  std::vector<TLNBRow> table;
  // The row count is clamped to kWizardPositions; zero or a negative count gives an empty table.
  for (int32_t n = 1; n <= std::min(rows, kWizardPositions); ++n) {
    const TLNBSetting& s = settings[static_cast<size_t>(n - 1)];
    table.push_back({"LNB" + std::to_string(n), SatelliteText(satelliteNames, s.SatelliteId), GetLNBType(s.LNBType),
                     std::to_string(s.LowOscillator), std::to_string(s.HighOscillator),
                     std::to_string(s.SwitchFrequency), s.Power ? "On" : "Off"});
  }
  return table;
}

std::vector<TLNBRow> BuildHostLNBRows(int32_t count) {
  std::vector<TLNBRow> table;
  for (int32_t n = 1; n <= std::min(count, kWizardPositions); ++n)
    table.push_back({"LNB" + std::to_string(n), ReadHostLNBValue("Satellite", n), ReadHostLNBValue("LNBType", n),
                     ReadHostLNBValue("LOFFrequency", n), ReadHostLNBValue("HOFFrequency", n),
                     ReadHostLNBValue("SFFrequency", n), "On"});
  return table;
}

TScanPlan WizardScanPlan(const std::array<TLNBSetting, 4>& settings, const std::array<bool, 4>& ticked,
                         int32_t optionIndex, const std::vector<std::string>& satelliteNames,
                         const std::vector<TLNBRow>& rows, std::string tableFile) {
  TScanPlan plan;
  plan.PortCount = PortCountOfOption(optionIndex);
  plan.TableFile = std::move(tableFile);
  for (int32_t n = 1; n <= kWizardPositions; ++n) {
    const TLNBSetting& s = settings[static_cast<size_t>(n - 1)];
    // Unticked positions and positions without a satellite (id 0) are left out of the plan.
    if (!ticked[static_cast<size_t>(n - 1)] || s.SatelliteId == 0) continue;
    TScanPosition p;
    p.Port = n;
    p.Section = SatelliteText(satelliteNames, s.SatelliteId);
    p.LNB = s;
    p.SatelliteId = s.SatelliteId;
    // Column 6 of the table row decides power; a position with no row is scanned with power off.
    p.Power = static_cast<size_t>(n) <= rows.size() && rows[static_cast<size_t>(n - 1)][6] == "On";
    plan.Positions.push_back(std::move(p));
  }
  return plan;
}

TScanPlan HostScanPlan(std::string tableFile) {
  TScanPlan plan;
  plan.HostMode = true;
  plan.TableFile = std::move(tableFile);
  const int32_t count = ReadHostLNBCount();
  // Counts of 3 or 4 use four ports. Counts of 0, 1, 5 or more, and negative counts, use one port,
  // while the loop below still takes up to kWizardPositions positions.
  plan.PortCount = count == 2 ? 2 : (count == 3 || count == 4) ? 4 : 1;
  for (int32_t n = 1; n <= std::min(count, kWizardPositions); ++n) {
    TScanPosition p;
    p.Port = n;
    p.Section = ReadHostLNBValue("Satellite", n);
    // Only the text "Single Custom" selects type 2; every other text, including an empty one,
    // selects type 0.
    p.LNB.LNBType = ReadHostLNBValue("LNBType", n) == "Single Custom" ? 2 : 0;
    // Unreadable or missing frequencies become 0 through IntegerOf.
    p.LNB.LowOscillator = IntegerOf(ReadHostLNBValue("LOFFrequency", n));
    p.LNB.HighOscillator = IntegerOf(ReadHostLNBValue("HOFFrequency", n));
    p.LNB.SwitchFrequency = IntegerOf(ReadHostLNBValue("SFFrequency", n));
    p.SatelliteId = SatelliteIdOf(p.Section);
    p.LNB.SatelliteId = p.SatelliteId;
    p.Power = true;
    plan.Positions.push_back(std::move(p));
  }
  return plan;
}

TLNBSetting WithLNBPreset(TLNBSetting setting, int32_t type) {
  setting.LNBType = type;
  switch (type) {
    case 0:
      setting.LowOscillator = 9750;
      setting.HighOscillator = 10600;
      setting.SwitchFrequency = 11700;
      break;
    case 1:
      setting.LowOscillator = 5150;
      setting.HighOscillator = 5750;
      setting.SwitchFrequency = 11700;
      break;
    case 2:
      // Type 2 keeps the existing low oscillator and marks the high oscillator and switch
      // frequency as -1. Types above 2 change only LNBType.
      setting.HighOscillator = -1;
      setting.SwitchFrequency = -1;
      break;
    default: break;
  }
  return setting;
}

TLNBSetting LNBSettingOfDialog(const TLNBSetting& previous, std::string_view satelliteText, int32_t type, bool power,
                               int32_t low, int32_t high, int32_t switchFrequency) {
  TLNBSetting s = previous;
  // Choosing the no-satellite entry clears the id to 0, which WizardScanPlan later skips.
  s.SatelliteId = satelliteText == kNoSatelliteText ? 0 : SatelliteIdOf(satelliteText);
  s.LNBType = type;
  s.Power = power;
  s.LowOscillator = low;
  // Type 2 forces -1 here, as WithLNBPreset does, whatever the dialog entered.
  s.HighOscillator = type == 2 ? -1 : high;
  s.SwitchFrequency = type == 2 ? -1 : switchFrequency;
  return s;
}
