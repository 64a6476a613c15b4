#pragma once
// What an installer would have left on the machine: the product keys of the application
// modes' products, the application mode and a product configuration that names the TV
// program and the virtual tuner's devices. The panel puts in place whatever is missing
// each time it starts and each time it starts the TV program, for the data folder of the
// application mode then in force; nothing present is changed.
//
// On a machine without a real DVB-S tuner the installer's preset for the virtual
// satellites comes too (dish, channel list, channel settings), so the TV program starts on
// them at once; with a real tuner the TV program's setup wizard sets up the real dish.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DataFolder.h"  // kInstalledProducts
#include "LauncherLink.h"  // kTVWindowClass
#include "OEMInfo.h"

inline constexpr int32_t kDefaultAppMode = 2;
inline constexpr const char* kTVExeName = "Norvale.exe";
inline constexpr const char* kTunerName = "Tavelo Virtual DVB-S Tuner";
inline constexpr const char* kReceiverName = "Tavelo Virtual DVB-S Receiver";
inline constexpr const char* kTransportInfoName = "BDA MPEG2 Transport Information Filter";
inline constexpr uint8_t kProductTypeDVBS = 2;

enum class TPresetOutcome {
  Written,          // the preset was laid down
  SettingsPresent,  // the TV program's channel settings exist: nothing written
  PortsLaidAgain,   // the settings hold the preset's dish, the registry had lost its ports: those written
  RealTuner,        // a real tuner is attached: nothing written, the wizard sets it up
  Failed,           // the preset could not be made or written
};

class TPanelSetup {
 public:
  // The configuration with one DVB-S entry for the TV program.
  static TOEMInfo DefaultProductConfiguration();
  // Writes the missing registry values and, when the data folder of the application mode in
  // force has none, "PInfo.config". False when something could not be written.
  static bool SeedInstallation();
  // The product configuration in force: the data folder's file, else the default.
  static TOEMInfo LoadProductConfiguration();

  // Lays down the virtual satellites' preset (TVirtualSkyPreset) when the data folder has no
  // "TDVBS2.cfg" and realTunerPresent says no, and only its ports in the registry when the
  // settings are there and hold the preset's dish but the user's registry has no "Port" (a
  // lost or replaced registry file); runs after SeedInstallation, which fixes the data
  // folder. error tells why for Failed.
  static TPresetOutcome SeedVirtualSkyPreset(const std::function<bool()>& realTunerPresent, std::string& error);
  // Whether a DVB-S frontend is attached under devRoot (the virtual tuner does not count).
  static bool RealTunerPresent(std::string_view devRoot = "/dev/dvb", std::string_view sysRoot = "/sys");
};
