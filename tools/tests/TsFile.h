#pragma once
// A plain reader of transport-stream files for the tests: packets, PSI sections and PES
// packets per PID, checked independently of the generator's own code.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace toolstest {

using TBytes = std::vector<uint8_t>;

struct TTsPacket {
  uint16_t Pid = 0;
  bool PayloadStart = false;
  uint8_t Scrambling = 0;
  uint8_t Counter = 0;
  bool HasPayload = false;
  bool Discontinuity = false;
  bool RandomAccess = false;
  std::optional<int64_t> Pcr;  // 27 MHz
  std::span<const uint8_t> Payload;
};

class TTsFile {
 public:
  // Throws std::runtime_error when the file is missing or not whole packets.
  explicit TTsFile(const std::string& path);
  // The same for bytes already read; `name` appears in the errors.
  TTsFile(TBytes data, const std::string& name);

  const std::vector<TTsPacket>& Packets() const { return packets_; }
  size_t Size() const { return data_.size(); }
  const TBytes& Data() const { return data_; }
  // Every complete section on the PID, in order (pointer_field honoured).
  std::vector<TBytes> Sections(uint16_t pid) const;
  // Every PES packet that starts on the PID and is complete in the file.
  std::vector<TBytes> PesPackets(uint16_t pid) const;

 private:
  TBytes data_;
  std::vector<TTsPacket> packets_;
};

uint32_t Crc32(std::span<const uint8_t> bytes);
// The section's CRC-32 checks out (section_syntax_indicator 1 only).
bool SectionCrcOk(const TBytes& section);
// PTS of a PES packet header, if it has one.
std::optional<int64_t> PesPts(const TBytes& pes);
// Payload of a PES packet after its header.
std::span<const uint8_t> PesPayload(const TBytes& pes);

}  // namespace toolstest
