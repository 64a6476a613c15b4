#pragma once
// One channel and its form in the channel files ("TDVBS.Chl", "TDVBSF.Chl", "*.chl"):
// int32 2167, int32 count, the records, int32 2135. Frequencies and oscillators are in MHz
// (-1 for none), symbol rates in ksymbols per second. The reserved fields are carried
// unchanged through copies and files.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TStreamReader;
class TStreamWriter;

inline constexpr int32_t kChannelFileMagic = 2167;
inline constexpr int32_t kChannelFileEndMagic = 2135;
inline constexpr int32_t kAudioTrackCount = 32;
// A record whose strings are all empty; every record takes at least this much.
inline constexpr size_t kMinChannelRecordSize = 467;

struct TAudioDescriptor {
  int32_t Pid = 0;
  uint8_t Kind = 0;  // kept and stored, not interpreted
  std::string LanguageCode;
  bool operator==(const TAudioDescriptor&) const = default;
};

struct TChannelRecord {
  int32_t Polarisation = 0;  // 0 not set, 1 horizontal, 2 vertical, 3 circular left, 4 right
  int32_t LowOscillator = 0;
  int32_t HighOscillator = 0;
  int32_t SwitchFrequency = 0;
  int32_t Reserved1 = 0;
  int32_t SymbolRate = 0;
  std::array<int32_t, 3> Reserved2{};
  int32_t Frequency = 0;
  int32_t PmtPid = 0;
  int32_t Reserved3 = 0;
  int32_t AudioPid = 0;  // 0 none
  int32_t VideoPid = 0;  // 0 for a radio service
  bool ReservedFlag = false;
  std::string Name;
  std::string Provider;
  int32_t ServiceId = 0;
  uint8_t ReservedByte1 = 0;
  std::array<bool, 2> ReservedFlags{};
  bool Scrambled = false;
  uint8_t ReservedByte2 = 0;
  uint8_t ServiceType = 0;  // 1 DTV, 2 Radio, 3 Teletext, 10 FM Radio
  int32_t AudioCount = 0;
  int32_t CurrentAudio = 0;  // 1-based
  int32_t Reserved4 = 0;
  int32_t TeletextPid = 0;
  int32_t SubtitlePid = 0;
  int32_t Ac3Pid = 0;
  std::array<TAudioDescriptor, kAudioTrackCount> Audio{};  // Audio[0] is track 1
  std::array<int32_t, 16> Reserved5{};
  int32_t SatelliteId = 0;

  // ServiceType 2, or no video PID.
  bool IsRadio() const { return ServiceType == 2 || VideoPid == 0; }
  bool operator==(const TChannelRecord&) const = default;
};

// Throws EStreamError when the bytes end inside the record.
TChannelRecord ReadChannelRecord(TStreamReader& s);
// Texts longer than the readers accept are cut, so every file written can be read back.
void WriteChannelRecord(TStreamWriter& s, const TChannelRecord& record);

enum class TChannelFileResult {
  Ok,
  BadMagic,     // not a channel file
  Truncated,    // ends early, or its count exceeds what its bytes can hold
  BadEndMagic,  // the records were read, but the end magic is wrong
};

// Reads a whole channel file. count is the count word when one was read. records hold the
// records for Ok and BadEndMagic. A count that the bytes cannot hold is refused before
// anything is read or allocated for it.
TChannelFileResult ReadChannelFile(std::span<const uint8_t> bytes, std::vector<TChannelRecord>& records,
                                   std::optional<int32_t>& count);
void WriteChannelFile(TStreamWriter& s, std::span<const TChannelRecord* const> records);
