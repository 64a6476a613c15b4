/*
 * Assembles one PES packet. Each timestamp is packed as 33 bits in five bytes with marker bits,
 * and the optional header area is padded with 0xFF up to the requested length. The payload
 * follows, and the length field is filled in last.
 */
#include "PesPacket.h"

#include <stdexcept>

namespace streamgen {
namespace {

void PutTimestamp(TBytes& out, uint8_t prefix, int64_t value) {
  // The mask keeps 33 bits, so larger or negative values wrap modulo 2^33. For example, PTS 90000
  // with prefix 2 gives 21 00 05 BF 21.
  const uint64_t v = static_cast<uint64_t>(value) & 0x1FFFFFFFFull;
  out.push_back(static_cast<uint8_t>((prefix << 4) | ((v >> 29) & 0x0E) | 1));
  out.push_back(static_cast<uint8_t>(v >> 22));
  out.push_back(static_cast<uint8_t>(((v >> 14) & 0xFE) | 1));
  out.push_back(static_cast<uint8_t>(v >> 7));
  out.push_back(static_cast<uint8_t>(((v << 1) & 0xFE) | 1));
}

}  // namespace

TBytes BuildPes(const TPesHeader& header, std::span<const uint8_t> payload) {
  TBytes optional;
  uint8_t flags = 0;
  if (header.Pts && header.Dts) {
    flags = 0xC0;
    PutTimestamp(optional, 0x3, *header.Pts);
    PutTimestamp(optional, 0x1, *header.Dts);
  } else if (header.Pts) {
    flags = 0x80;
    PutTimestamp(optional, 0x2, *header.Pts);
  }
  while (optional.size() < header.MinHeaderDataLength) optional.push_back(0xFF);

  TBytes out{0x00, 0x00, 0x01, header.StreamId, 0x00, 0x00};
  out.push_back(static_cast<uint8_t>(0x80 | (header.DataAligned ? 0x04 : 0x00)));
  out.push_back(flags);
  out.push_back(static_cast<uint8_t>(optional.size()));
  out.insert(out.end(), optional.begin(), optional.end());
  out.insert(out.end(), payload.begin(), payload.end());
  // The length counts every byte after the six fixed ones. Above 65535 it stays 0, which is
  // accepted only for stream ids 0xE0–0xEF.
  const size_t length = out.size() - 6;
  if (length <= 0xFFFF) {
    out[4] = static_cast<uint8_t>(length >> 8);
    out[5] = static_cast<uint8_t>(length);
  } else if ((header.StreamId & 0xF0) != 0xE0) {
    throw std::invalid_argument("PES packet too long for a non-video stream");
  }
  return out;
}

}  // namespace streamgen
