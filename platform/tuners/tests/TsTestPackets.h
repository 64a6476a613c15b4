#pragma once
// Small transport-stream packets for the tuner tests.
#include <cstdint>
#include <vector>

namespace tunertest {

// One 188-byte packet; with pcr >= 0 it carries an adaptation field with that PCR
// (27 MHz units), with stuffingAdaptation an adaptation field without PCR.
inline std::vector<uint8_t> Packet(uint16_t pid, uint8_t cc, int64_t pcr = -1, bool stuffingAdaptation = false,
                                   uint8_t fill = 0xAA) {
  std::vector<uint8_t> p(188, fill);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((pid >> 8) & 0x1F);
  p[2] = static_cast<uint8_t>(pid);
  if (pcr >= 0) {
    p[3] = static_cast<uint8_t>(0x30 | (cc & 15));
    p[4] = 7;
    p[5] = 0x10;
    const int64_t base = pcr / 300, ext = pcr % 300;
    p[6] = static_cast<uint8_t>(base >> 25);
    p[7] = static_cast<uint8_t>(base >> 17);
    p[8] = static_cast<uint8_t>(base >> 9);
    p[9] = static_cast<uint8_t>(base >> 1);
    p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
    p[11] = static_cast<uint8_t>(ext);
  } else if (stuffingAdaptation) {
    p[3] = static_cast<uint8_t>(0x30 | (cc & 15));
    p[4] = 1;
    p[5] = 0x00;
  } else {
    p[3] = static_cast<uint8_t>(0x10 | (cc & 15));
  }
  return p;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& packet) {
  to.insert(to.end(), packet.begin(), packet.end());
}

inline uint16_t PidOf(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// A stream of `count` PCR intervals of 40 ms: PCR packet on pcrPid, then one packet on dataPid.
inline std::vector<uint8_t> PacedStream(uint16_t pcrPid, uint16_t dataPid, int count, int64_t firstPcr = 0) {
  std::vector<uint8_t> s;
  for (int i = 0; i < count; ++i) {
    Append(s, Packet(pcrPid, static_cast<uint8_t>(i), firstPcr + int64_t{i} * 27'000 * 40));
    Append(s, Packet(dataPid, static_cast<uint8_t>(i)));
  }
  return s;
}

}  // namespace tunertest
