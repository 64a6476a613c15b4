#pragma once
// EBU teletext (EN 300 706 level 1) pages carried in DVB PES packets (EN 300 472).
#include "SiTables.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace streamgen {

struct TTeletextPage {
  int32_t Page = 100;       // three decimal digits, magazine first (100..899)
  uint16_t Subcode = 0;     // 0000..3F7F
  std::string Header;       // 32 characters shown in row 0 after the page number field
  std::array<std::string, 24> Rows;  // rows 1..24: up to 40 bytes each, spacing attributes below 0x20
};

class TTeletextEncoder {
 public:
  static constexpr size_t kPacketSize = 42;  // address (2) + data (40)

  // Packet X/0 and X/1..X/24 of a page, in transmission bit order (LSB first), without
  // clock run-in and framing code. Rows are padded with spaces to 40 bytes.
  static std::vector<std::array<uint8_t, kPacketSize>> EncodePage(const TTeletextPage& page);

  // The PES data of one PES packet: data_identifier 0x10 then exactly 15 data units of 46
  // bytes (EBU teletext non-subtitle data, or stuffing when `packets` has fewer than 15),
  // so that the PES packet with its 45-byte header fills 4 transport packets.
  static TBytes BuildPesData(const std::vector<std::array<uint8_t, kPacketSize>>& packets);
  static constexpr size_t kUnitsPerPes = 15;
  static constexpr uint8_t kPesHeaderDataLength = 36;

  static uint8_t Hamming84(uint8_t nibble);
  static uint8_t OddParity(uint8_t character);
  static uint8_t ReverseBits(uint8_t byte);
};

// The test pages of a service: 100 (index with double height, flash, mosaics, colours)
// and 101 with subpages 0001 and 0002.
std::vector<TTeletextPage> BuildTestTeletextPages(const std::string& serviceName);

}  // namespace streamgen
