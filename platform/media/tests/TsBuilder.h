#pragma once
// Builds transport-stream packets for demultiplexer tests: PES packets with time stamps and
// PSI sections, split into 188-byte packets with continuity counters.

#include <cstdint>
#include <map>
#include <vector>

namespace platform::media::testing {

class TTsBuilder {
 public:
  // A PES packet of stream id with a PTS (90 kHz) and the payload, as packets of pid.
  void AddPes(uint16_t pid, uint8_t streamId, uint64_t pts, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> pes = {0, 0, 1, streamId, 0, 0, 0x80, 0x80, 5};
    pes.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
    pes.push_back(static_cast<uint8_t>(pts >> 22));
    pes.push_back(static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)));
    pes.push_back(static_cast<uint8_t>(pts >> 7));
    pes.push_back(static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE)));
    pes.insert(pes.end(), payload.begin(), payload.end());
    const size_t length = pes.size() - 6;
    pes[4] = static_cast<uint8_t>(length >> 8);
    pes[5] = static_cast<uint8_t>(length);
    AddPayload(pid, pes);
  }
  // A section (starting with its table id) after a pointer field.
  void AddSection(uint16_t pid, const std::vector<uint8_t>& section) {
    std::vector<uint8_t> unit = {0};
    unit.insert(unit.end(), section.begin(), section.end());
    AddPayload(pid, unit);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void AddPayload(uint16_t pid, const std::vector<uint8_t>& unit) {
    size_t offset = 0;
    bool first = true;
    while (offset < unit.size()) {
      uint8_t packet[188];
      const size_t room = 184;
      const size_t n = std::min(room, unit.size() - offset);
      packet[0] = 0x47;
      packet[1] = static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8));
      packet[2] = static_cast<uint8_t>(pid);
      uint8_t& cc = cc_[pid];
      size_t header = 4;
      if (n < room) {  // stuff with an adaptation field
        packet[3] = static_cast<uint8_t>(0x30 | (cc & 0x0F));
        const size_t af = room - n - 1;
        packet[4] = static_cast<uint8_t>(af);
        if (af > 0) packet[5] = 0;
        for (size_t i = 1; i < af; ++i) packet[5 + i] = 0xFF;
        header = 5 + af;
      } else {
        packet[3] = static_cast<uint8_t>(0x10 | (cc & 0x0F));
      }
      cc = static_cast<uint8_t>(cc + 1);
      std::copy_n(unit.begin() + static_cast<std::ptrdiff_t>(offset), n, packet + header);
      bytes_.insert(bytes_.end(), packet, packet + 188);
      offset += n;
      first = false;
    }
  }
  std::vector<uint8_t> bytes_;
  std::map<uint16_t, uint8_t> cc_;
};

}  // namespace platform::media::testing
