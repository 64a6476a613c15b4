#pragma once
// The capture sources that this installation offers ("SPInfo.cfg" in the agent's data
// folder), the numbered source list of the recording editor, file-name prefixes and which
// two sources cannot record at the same time on one device.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <QString>

// Capture sources of a job record.
enum TCaptureSource : int32_t {
  csTVAntenna = 0,
  csTVCable = 1,
  csTVMemory = 2,
  csComposite = 3,
  csSVideo = 4,
  csFM = 5,
  csATSC = 6,
  csDVBT = 7,
  csDVBS = 8,
  csYPbPr = 9,
};

// Capability flags.
inline constexpr uint16_t kCapTV = 0x1;
inline constexpr uint16_t kCapAV = 0x2;
inline constexpr uint16_t kCapFM = 0x4;
inline constexpr uint16_t kCapATSC = 0x8;
inline constexpr uint16_t kCapYPbPr = 0x10;
inline constexpr uint16_t kCapDVBT = 0x20;
inline constexpr uint16_t kCapDVBS = 0x40;
inline constexpr uint16_t kCapTV2 = 0x80;
inline constexpr uint16_t kCapAV2 = 0x100;
inline constexpr uint16_t kCapYPbPr2 = 0x200;
inline constexpr uint16_t kCapFM2 = 0x400;
inline constexpr uint16_t kCapDVBT2 = 0x800;
inline constexpr uint16_t kDefaultCapabilities = 103;

inline constexpr int32_t kMaxSourceEntries = 20;

// Entries of the source list that belong to the first device (set by BuildSourceList).
extern int32_t FirstDeviceSourceCount;
// Device index of the job or source chosen last: 0 first device, 1 second. Shared with the
// scheduler, the item editor and the launch code.
extern int32_t CurrentDeviceIndex;

struct TSourceEntry {
  uint8_t Source = 0;
  QString Name;
};

class TScheduleTypeInfo {
 public:
  // Reads the capabilities from dataFolder + "SPInfo.cfg"; the list is built separately.
  explicit TScheduleTypeInfo(std::string dataFolder);

  void LoadCapabilities();
  // The flags of the first line of a capability file.
  static uint16_t ParseCapabilityLine(std::string_view line);
  void BuildSourceList();

  bool IsAVOnly() const { return Capabilities == kCapAV; }
  // The source of entry n (1-based; an n outside the list gives 0); sets CurrentDeviceIndex.
  int32_t GetSourceCode(int32_t n) const;
  int32_t GetFirstSourceCode() const { return GetSourceCode(1); }
  // The 0-based position of the first entry with the source; 0 when none has it.
  int32_t IndexOfSource(int32_t source) const;

  static std::string GetSourceFilePrefix(int32_t source);
  // Whether recordings of the two sources collide on one device (existing item's source a,
  // new item's b), by the product configuration's mode and entry count.
  static bool SourcesConflict(int32_t a, int32_t b);

  uint16_t Capabilities = kDefaultCapabilities;
  int32_t Count = 0;
  int32_t ImageListSelector = 2;
  std::array<TSourceEntry, kMaxSourceEntries> Entries{};

 private:
  void Add(uint8_t source, const QString& name);
  std::string dataFolder_;
};

extern std::unique_ptr<TScheduleTypeInfo> TheScheduleTypeInfo;
