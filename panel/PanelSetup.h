#pragma once
// What an installer would have left on the machine: the product's registry values and a
// product configuration that names the TV program and the virtual tuner's devices. The
// panel puts in place whatever is missing each time it starts; nothing present is changed.
#include <cstdint>
#include <string>

#include "OEMInfo.h"

inline constexpr const char* kProductKey = "\\Software\\Tavelo Multimedia\\CV";
inline constexpr const char* kInstallFolderName = "Tavelo";
inline constexpr const char* kProductName = "Norvale";
inline constexpr int32_t kDefaultAppMode = 2;
inline constexpr const char* kTVWindowClass = "TaveloDVBS_Class";
inline constexpr const char* kTVExeName = "Norvale.exe";
inline constexpr const char* kTunerName = "Tavelo Virtual DVB-S Tuner";
inline constexpr const char* kReceiverName = "Tavelo Virtual DVB-S Receiver";
inline constexpr const char* kTransportInfoName = "BDA MPEG2 Transport Information Filter";
inline constexpr uint8_t kProductTypeDVBS = 2;

class TPanelSetup {
 public:
  // The configuration with one DVB-S entry for the TV program.
  static TOEMInfo DefaultProductConfiguration();
  // Writes the missing registry values and, when the data folder has none, "PInfo.config".
  // False when something could not be written.
  static bool SeedInstallation();
  // The product configuration in force: the data folder's file, else the default.
  static TOEMInfo LoadProductConfiguration();
};
