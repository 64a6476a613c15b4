#pragma once
// The product configuration "PInfo.config": the capture programs of the product family,
// and the identity that the running program takes from its own entry.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kProductConfigMagic = 20822;
inline constexpr int32_t kMaxProducts = 8;
// The longest product configuration that is read: eight entries of strings that read back
// (at most 512 characters each) take some 36 KB.
inline constexpr size_t kMaxProductConfigBytes = 64 * 1024;

struct TOBRPropertyRecord {
  uint8_t ProductType = 0;  // 0 TV, 1 DVBT, 2 DVBS, 3 ATSC
  int32_t EntryIndex = 0;
  std::string WindowClass;
  std::string ExeName;
  std::string BitmapName;
  std::string TunerName;
  std::string ReceiverName;
  std::string TransportInfoName;
  std::string ExtraDeviceName1;
  std::string ExtraDeviceName2;
};

class TOEMInfo {
 public:
  TOEMInfo() { SetDefaults(); }

  void SetDefaults();
  bool IsInvalid() const { return ProductCount < 1 || ProductCount > kMaxProducts; }
  // Reads the file. A missing file or one that cannot be opened: defaults, false, nothing
  // deleted. A file whose content fails a check: defaults, false, the file deleted.
  bool LoadFromFile(std::string_view fileName);
  // Parses the bytes of a configuration file; false when they fail a check.
  bool LoadFromBytes(std::span<const uint8_t> bytes);
  // Writes the configuration in the file format (atomically).
  bool SaveToFile(std::string_view fileName) const;
  int32_t FindProductIndex(std::string_view exeName) const;

  int32_t Mode = 1;
  int32_t ProductCount = 0;
  std::array<std::string, 6> HeaderTexts;
  bool OptionFlag1 = true;
  bool OptionFlag2 = false;
  bool PlayNotice = true;
  int32_t TimeShiftDelay = 3;
  std::array<TOBRPropertyRecord, kMaxProducts> Products;
};

// The process-wide configuration and the running program's identity.
extern std::unique_ptr<TOEMInfo> TheOEMInfo;
extern std::string ProductConfigName;  // "PInfo.config" or the first argument
extern std::string DecoderVendor;      // "cyberlink" or the second argument in lower case

// A first argument names a configuration only as a bare file name (no separator, not "."
// or "..") of an existing file in folder.
bool IsConfigNameArgument(std::string_view argument, std::string_view folder);

// The TV program's unit initialisation: picks the file from the arguments (without the
// program name), loads it from the data folder and sets the product index and class name.
void InitProductIdentity(std::span<const std::string> arguments);
// The agent's reading: the first argument replaces "PInfo.config" when a file of that name
// stands in the program folder; the file is read from dataFolder.
void InitAgentProductConfig(std::span<const std::string> arguments, std::string_view dataFolder);
void FreeProductIdentity();

int32_t GetProductIndex();
std::string GetProductClassName();
std::string GetProductMutexName();
uint8_t GetProductType();
std::string GetProductTypeName();
// Sets the identity directly (tests and the launcher's own configuration writer).
void SetProductIdentity(int32_t productIndex, std::string_view className);

inline constexpr const char* kInvalidConfigurationText = "Cannot initialize AP with invalid configuration...";
void ShowInvalidConfiguration();
