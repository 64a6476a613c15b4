#pragma once
// Packetised elementary stream packets as the test streams carry them.
#include "SiTables.h"

#include <cstdint>
#include <optional>
#include <span>

namespace streamgen {

struct TPesHeader {
  uint8_t StreamId = 0xE0;
  std::optional<int64_t> Pts;  // 90 kHz
  std::optional<int64_t> Dts;  // written only together with a PTS
  bool DataAligned = true;
  // Pads PES_header_data_length with 0xFF up to this many bytes (teletext needs 36).
  uint8_t MinHeaderDataLength = 0;
};

// A PES packet. PES_packet_length is 0 (unbounded) when the packet would exceed 65535
// bytes; only video streams may use that.
TBytes BuildPes(const TPesHeader& header, std::span<const uint8_t> payload);

}  // namespace streamgen
