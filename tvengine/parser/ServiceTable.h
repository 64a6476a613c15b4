#pragma once
// The service table the parser fills in place for a channel scan: an array of 602-byte
// entries, little-endian, ending with an entry whose programme number is 0.
//
// Entry layout (byte offsets):
//    0   1  unused (0)
//    1   1  flags: bit 0 (1) the service's programme map has been read,
//                  bit 1 (2) the service description table has described the service
//    2   1  service type of the service descriptor (1 TV, 2 radio, 3 teletext, 10 advanced
//           radio ...); 0 until described
//    3   1  unused (0)
//    4   2  bit 0: scrambled (free_CA_mode of the description, or a conditional-access
//           descriptor in the programme map)
//    6   2  first DVB subtitle PID (stream type 6 with a subtitling descriptor), 0 none
//    8   2  programme number (service id); 0 ends the table
//   10   2  programme-map PID
//   12   2  video PID (MPEG-1/2, H.264 or HEVC video), 0 none
//   14   2  AC-3 PID, 0 none
//   16   2  teletext PID, 0 none
//   18   2  number of audio PIDs that follow, 0 to 10
//   20  20  MPEG audio PIDs, ten 16-bit values in programme-map order
//   40  50  audio languages, ten fields of 5 characters, zero-padded
//   90 255  service name, zero-terminated Windows-1252 text
//  345 255  provider name, zero-terminated
//  600   2  unused (0)
//
// Thread use: the parser writes entries on the tuner's thread. Each entry is complete
// before its programme number turns non-zero, and the table never moves, so another
// thread may read it through Data() while it fills; Snapshot() copies it consistently.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

struct ServiceTableEntry {
  static constexpr size_t kSize = 602;
  static constexpr size_t kFlags = 1;
  static constexpr size_t kServiceType = 2;
  static constexpr size_t kScrambled = 4;
  static constexpr size_t kSubtitlePid = 6;
  static constexpr size_t kProgramNumber = 8;
  static constexpr size_t kPmtPid = 10;
  static constexpr size_t kVideoPid = 12;
  static constexpr size_t kAc3Pid = 14;
  static constexpr size_t kTeletextPid = 16;
  static constexpr size_t kAudioCount = 18;
  static constexpr size_t kAudioPids = 20;
  static constexpr size_t kAudioLanguages = 40;
  static constexpr size_t kServiceName = 90;
  static constexpr size_t kProviderName = 345;
  static constexpr size_t kMaxAudio = 10;
  static constexpr size_t kLanguageSize = 5;
  static constexpr size_t kNameSize = 255;

  static constexpr uint8_t kFlagPmtRead = 0x01;
  static constexpr uint8_t kFlagDescribed = 0x02;

  using TBytes = std::array<uint8_t, kSize>;

  static uint16_t Get16(std::span<const uint8_t> entry, size_t offset) {
    return static_cast<uint16_t>(entry[offset] | (entry[offset + 1] << 8));
  }
  static void Put16(TBytes& entry, size_t offset, uint16_t value) {
    entry[offset] = static_cast<uint8_t>(value);
    entry[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  // Copies at most size - 1 characters; the rest of the field stays zero.
  static void PutText(TBytes& entry, size_t offset, size_t size, std::string_view text);
  // The zero-terminated text of a field.
  static std::string_view GetText(std::span<const uint8_t> entry, size_t offset, size_t size);
};

class TServiceTable {
 public:
  static constexpr size_t kCapacity = 256;  // services; one more entry holds the end mark

  TServiceTable();
  TServiceTable(const TServiceTable&) = delete;
  TServiceTable& operator=(const TServiceTable&) = delete;

  // The first entry; valid as long as the table lives.
  const uint8_t* Data() const { return bytes_.data(); }

  // A consistent copy of the entries before the end mark plus the end mark itself.
  std::vector<uint8_t> Snapshot() const;

  // Entry i (below kCapacity) := bytes; an entry past the current end becomes the new
  // last one (entries are added in order). Writes nothing when the bytes are unchanged.
  void Store(size_t index, const ServiceTableEntry::TBytes& entry);

  // Ends the table after count entries.
  void Truncate(size_t count);

  size_t Count() const {
    const std::lock_guard guard(lock_);
    return count_;
  }

 private:
  void WriteBytes(size_t offset, std::span<const uint8_t> bytes);

  mutable std::mutex lock_;
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};
