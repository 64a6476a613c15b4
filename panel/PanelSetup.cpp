#include "PanelSetup.h"

#include "AppControl.h"
#include "DataFolder.h"
#include "Folders.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "StreamIO.h"
#include "TunerDevices.h"
#include "VirtualSkyPreset.h"

#include <algorithm>

using platform::Registry;
using platform::RootKey;

TOEMInfo TPanelSetup::DefaultProductConfiguration() {
  TOEMInfo info;
  info.Mode = 1;
  info.ProductCount = 1;
  TOBRPropertyRecord& tv = info.Products[0];
  tv.ProductType = kProductTypeDVBS;
  tv.EntryIndex = 0;
  tv.WindowClass = kTVWindowClass;
  tv.ExeName = kTVExeName;
  tv.BitmapName = "Norvale.bmp";
  tv.TunerName = kTunerName;
  tv.ReceiverName = kReceiverName;
  tv.TransportInfoName = kTransportInfoName;
  return info;
}

bool TPanelSetup::SeedInstallation() {
  bool ok = true;
  for (const TInstalledProduct& product : kInstalledProducts) {
    const std::string key = ProductKeyOfAppMode(product.AppMode);
    if (!Registry::ReadString(RootKey::LocalMachine, key, "InstallFolder"))
      ok &= Registry::WriteString(RootKey::LocalMachine, key, "InstallFolder", product.InstallFolder);
    if (!Registry::ReadString(RootKey::LocalMachine, key, "ProductName"))
      ok &= Registry::WriteString(RootKey::LocalMachine, key, "ProductName", product.ProductName);
  }
  if (!Registry::ValueExists(RootKey::CurrentUser, kSettingKey, "CurrentAppMode"))
    ok &= Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, "CurrentAppMode", kDefaultAppMode);
  const std::string config = GetDataFolder() + "PInfo.config";
  if (!platform::FileExists(config)) ok &= DefaultProductConfiguration().SaveToFile(config);
  return ok;
}

TOEMInfo TPanelSetup::LoadProductConfiguration() {
  TOEMInfo info;
  const std::string config = GetDataFolder() + "PInfo.config";
  // Read from a copy of the bytes: the file's reader deletes a damaged file, and the
  // panel leaves that to the TV program.
  std::vector<uint8_t> bytes;
  if (LoadFileBytes(config, bytes, kMaxProductConfigBytes) && info.LoadFromBytes(bytes) && !info.IsInvalid()) return info;
  return DefaultProductConfiguration();
}

TPresetOutcome TPanelSetup::SeedVirtualSkyPreset(const std::function<bool()>& realTunerPresent, std::string& error) {
  const std::string settings = GetDataFolder() + kChannelConfigName;
  const bool settingsPresent = platform::FileExists(settings);
  // The channel panel's ports live in the user's registry file, the rest of the installation
  // in the data folder. A user registry file that was lost, or kept aside as damaged, takes
  // the ports with it, and without them the TV program loads no channel list at all.
  if (settingsPresent && Registry::ReadInteger(RootKey::CurrentUser, kSatellitePortKey, "Port"))
    return TPresetOutcome::SettingsPresent;
  if (!settingsPresent && realTunerPresent()) return TPresetOutcome::RealTuner;
  try {
    const TVirtualSkyPreset preset = TVirtualSkyPreset::FromProgramFolder();
    if (!settingsPresent) return preset.Write(error) ? TPresetOutcome::Written : TPresetOutcome::Failed;
    // The ports are laid down again as the first start laid them only where the stored dish
    // is the virtual satellites' own. A dish the setup wizard made for a real tuner keeps its
    // settings alone, whether that tuner is plugged in just now or not.
    std::vector<uint8_t> bytes;
    if (!LoadFileBytes(settings, bytes, kMaxSettingsFileBytes) || !preset.HoldsItsDish(bytes))
      return TPresetOutcome::SettingsPresent;
    if (preset.WritePorts(error)) return TPresetOutcome::PortsLaidAgain;
  } catch (const EPresetError& e) {
    error = e.what();
  }
  return TPresetOutcome::Failed;
}

bool TPanelSetup::RealTunerPresent(std::string_view devRoot, std::string_view sysRoot) {
  const auto devices = platform::tuners::ListTunerDevices(devRoot, sysRoot);
  return std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.Adapter >= 0; });
}
