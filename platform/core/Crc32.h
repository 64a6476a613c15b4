#pragma once
// The CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no
// reflection, no final inversion). A whole section including its CRC field gives 0.
#include <cstdint>
#include <span>

uint32_t MpegCrc32(std::span<const uint8_t> bytes);
