/*
 * Holds the product configuration: it reads a binary file into TheOEMInfo, falls back to generated
 * defaults, and finds this process's product index and window class from the entry whose
 * executable name matches. InitProductIdentity takes the configuration name and decoder vendor
 * from the arguments, loads the file, and then applies the identity. The getters read the module
 * state that ApplyIdentity, SetProductIdentity and FreeProductIdentity write. SaveToFile writes
 * the fields in the order LoadFromBytes reads them, and InitAgentProductConfig loads without
 * touching the identity.
 */
#include "OEMInfo.h"

#include "DataFolder.h"
#include "Folders.h"
#include "StreamIO.h"

#include "MessageBoxes.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>

std::unique_ptr<TOEMInfo> TheOEMInfo;
std::string ProductConfigName = "PInfo.config";
std::string DecoderVendor = "cyberlink";

namespace {
// Stays -1 until an identity is applied; GetProductType treats a negative index as type 0.
int32_t ProductIndex = -1;
std::string ProductClassName = "OBR_ClassName";
constexpr const char* kUnknownClassName = "OBR_ClassName";

void ApplyIdentity() {
  if (TheOEMInfo->IsInvalid()) {
    // An invalid configuration gives index 0, so the notices use the bases without offset.
    ProductIndex = 0;
    ProductClassName = kUnknownClassName;
    return;
  }
  ProductIndex = TheOEMInfo->FindProductIndex(platform::ExecutableName());
  // An executable that no entry lists gets -1 and the unknown class name.
  ProductClassName = ProductIndex < 0 ? kUnknownClassName : TheOEMInfo->Products[ProductIndex].WindowClass;
}
}  // namespace

void TOEMInfo::SetDefaults() {
  Mode = 1;
  ProductCount = 0;
  // Every slot is filled even though ProductCount is 0, with names numbered by slot: slot 2 gets
  // "TaveloOBR2", "OBR2.exe" and "OBR2.bmp".
  for (int32_t n = 0; n < kMaxProducts; ++n) {
    TOBRPropertyRecord& p = Products[n];
    p = TOBRPropertyRecord{};
    p.EntryIndex = n;
    p.WindowClass = "TaveloOBR" + std::to_string(n);
    p.ExeName = "OBR" + std::to_string(n) + ".exe";
    p.BitmapName = "OBR" + std::to_string(n) + ".bmp";
  }
  OptionFlag1 = true;
  OptionFlag2 = false;
  PlayNotice = true;
  TimeShiftDelay = 3;
}

bool TOEMInfo::LoadFromBytes(std::span<const uint8_t> bytes) {
  try {
    if (bytes.empty()) return false;
    TStreamReader in(bytes);
    // On a wrong magic value the call returns before any member is assigned.
    if (ReadInt32(in) != kProductConfigMagic) return false;
    Mode = ReadInt32(in);
    ProductCount = ReadInt32(in);
    for (auto& text : HeaderTexts) text = ReadString(in);
    // Entries beyond the eighth are never stored; such a count leaves the configuration
    // invalid, so reading stops there.
    const int32_t stored = std::clamp(ProductCount, 0, kMaxProducts);
    // A negative count reads no entries.
    for (int32_t i = 0; i < stored; ++i) {
      TOBRPropertyRecord& p = Products[i];
      // Stored as 32 bits; only the low byte is kept.
      p.ProductType = static_cast<uint8_t>(ReadInt32(in));
      p.EntryIndex = ReadInt32(in);
      p.WindowClass = ReadString(in);
      p.ExeName = ReadString(in);
      p.BitmapName = ReadString(in);
      p.TunerName = ReadString(in);
      p.ReceiverName = ReadString(in);
      p.TransportInfoName = ReadString(in);
      p.ExtraDeviceName1 = ReadString(in);
      p.ExtraDeviceName2 = ReadString(in);
    }
    if (ProductCount > kMaxProducts) return true;
    OptionFlag1 = ReadBool32(in);
    OptionFlag2 = ReadBool32(in);
    PlayNotice = ReadBool32(in);
    TimeShiftDelay = ReadInt32(in);
    // Values outside 3 to 10 become 3: 12 gives 3, while 10 is kept.
    if (TimeShiftDelay > 10 || TimeShiftDelay < 3) TimeShiftDelay = 3;
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TOEMInfo::LoadFromFile(std::string_view fileName) {
  const std::string name(fileName);
  std::vector<uint8_t> bytes;
  if (LoadFileBytes(name, bytes, kMaxProductConfigBytes) && LoadFromBytes(bytes)) return true;
  SetDefaults();
  // A configuration that is there but does not read (damaged, too large, or no file at
  // all, such as a FIFO) is deleted; a missing one and a folder in its place are left.
  struct stat info {};
  // lstat does not follow links, so a symbolic link at the name is removed itself, even when it
  // points at a folder.
  if (::lstat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) std::remove(name.c_str());
  return false;
}

bool TOEMInfo::SaveToFile(std::string_view fileName) const {
  TStreamWriter out;
  WriteInt32(out, kProductConfigMagic);
  WriteInt32(out, Mode);
  WriteInt32(out, ProductCount);
  for (const auto& text : HeaderTexts) WriteString(out, text);
  // The same clamp as in loading, so no more than kMaxProducts entries are written.
  for (int32_t i = 0; i < std::clamp(ProductCount, 0, kMaxProducts); ++i) {
    const TOBRPropertyRecord& p = Products[i];
    WriteInt32(out, p.ProductType);
    WriteInt32(out, p.EntryIndex);
    for (const std::string* s : {&p.WindowClass, &p.ExeName, &p.BitmapName, &p.TunerName, &p.ReceiverName,
                                 &p.TransportInfoName, &p.ExtraDeviceName1, &p.ExtraDeviceName2})
      WriteString(out, *s);
  }
  WriteBool32(out, OptionFlag1);
  WriteBool32(out, OptionFlag2);
  WriteBool32(out, PlayNotice);
  WriteInt32(out, TimeShiftDelay);
  return out.SaveTo(fileName);
}

int32_t TOEMInfo::FindProductIndex(std::string_view exeName) const {
  // The executable name is matched with its exact letter case.
  for (int32_t i = 0; i < std::clamp(ProductCount, 0, kMaxProducts); ++i)
    if (Products[i].ExeName == exeName) return i;
  return -1;
}

bool IsConfigNameArgument(std::string_view argument, std::string_view folder) {
  // Only a bare name of an existing file in the folder is accepted, so the argument cannot lead
  // outside that folder.
  if (argument.empty() || argument == "." || argument == "..") return false;
  if (argument.find('/') != std::string_view::npos || argument.find('\\') != std::string_view::npos) return false;
  return platform::FileExists(platform::IncludeTrailingSlash(folder) + std::string(argument));
}

void InitProductIdentity(std::span<const std::string> arguments) {
  ProductConfigName = "PInfo.config";
  DecoderVendor = "cyberlink";
  const std::string dataFolder = GetDataFolder();
  // An argument that fails the check leaves the default name without any notice.
  if (!arguments.empty() && IsConfigNameArgument(arguments[0], dataFolder)) ProductConfigName = arguments[0];
  if (arguments.size() > 1 && !arguments[1].empty()) {
    DecoderVendor = arguments[1];
    // Lower-cased, so "CyberLink" becomes "cyberlink".
    for (char& c : DecoderVendor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  TheOEMInfo = std::make_unique<TOEMInfo>();
  // The load result is ignored: a failed load leaves defaults, and ApplyIdentity then matches
  // against those.
  TheOEMInfo->LoadFromFile(dataFolder + ProductConfigName);
  ApplyIdentity();
}

void InitAgentProductConfig(std::span<const std::string> arguments, std::string_view dataFolder) {
  ProductConfigName = "PInfo.config";
  // The name is checked in the program folder but loaded from dataFolder.
  if (!arguments.empty() && IsConfigNameArgument(arguments[0], platform::ProgramFolder()))
    ProductConfigName = arguments[0];
  // An existing object is kept and reloaded in place.
  if (!TheOEMInfo) TheOEMInfo = std::make_unique<TOEMInfo>();
  TheOEMInfo->LoadFromFile(platform::IncludeTrailingSlash(dataFolder) + ProductConfigName);
}

void FreeProductIdentity() {
  TheOEMInfo.reset();
  ProductIndex = -1;
  // The class name becomes empty here, not the unknown class name.
  ProductClassName.clear();
}

int32_t GetProductIndex() { return ProductIndex; }
std::string GetProductClassName() { return ProductClassName; }
std::string GetProductMutexName() { return ProductClassName + "Mutex"; }

uint8_t GetProductType() {
  if (ProductIndex < 0 || !TheOEMInfo || ProductIndex >= kMaxProducts) return 0;
  return TheOEMInfo->Products[ProductIndex].ProductType;
}

std::string GetProductTypeName() {
  static constexpr const char* kNames[] = {"TV", "DVBT", "DVBS", "ATSC"};
  const uint8_t type = GetProductType();
  // Example: type 2 with index 1 gives "DVBS1"; type 4 or more gives only the index, and index -1
  // gives "TV-1".
  const std::string name = type < 4 ? kNames[type] : "";
  return name + std::to_string(ProductIndex);
}

// Sets the identity directly, without consulting the configuration.
void SetProductIdentity(int32_t productIndex, std::string_view className) {
  ProductIndex = productIndex;
  ProductClassName = className;
}

void ShowInvalidConfiguration() {
  platform::ShowMessageBox(kInvalidConfigurationText);
}
