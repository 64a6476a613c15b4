#pragma once
// Small transport-stream packets for the tuner tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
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

// A PES packet cut into transport packets on pid; the first packet carries an adaptation
// field of `adaptation` bytes (0: none), so the PES bytes fall elsewhere in the packets,
// and the last one is filled up with adaptation stuffing.
inline std::vector<uint8_t> Packetize(uint16_t pid, uint8_t& cc, const std::vector<uint8_t>& pes, size_t adaptation) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (bool first = true; at < pes.size(); first = false) {
    std::vector<uint8_t> p = Packet(pid, cc++);
    if (first) p[1] |= 0x40;
    const size_t room = 184 - (first ? adaptation : 0);
    const size_t take = std::min(room, pes.size() - at);
    const size_t fill = 184 - take;  // adaptation bytes in front of the payload
    if (fill > 0) {
      p[3] |= 0x20;
      p[4] = static_cast<uint8_t>(fill - 1);
      if (fill > 1) p[5] = 0x00;
      std::fill(p.begin() + 6, p.begin() + 4 + static_cast<std::ptrdiff_t>(fill), 0xFF);
    }
    std::copy(pes.begin() + static_cast<std::ptrdiff_t>(at), pes.begin() + static_cast<std::ptrdiff_t>(at + take),
              p.begin() + 4 + static_cast<std::ptrdiff_t>(fill));
    at += take;
    Append(out, p);
  }
  return out;
}

// Teletext as the PES data units carry it (EN 300 472): transmission bit order.
inline uint8_t ReversedBits(uint8_t b) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out | (((b >> i) & 1) << (7 - i)));
  return out;
}
// A character with odd parity, as sent.
inline uint8_t TeletextChar(char c) {
  const auto seven = static_cast<uint8_t>(c & 0x7F);
  return ReversedBits(static_cast<uint8_t>(__builtin_parity(seven) ? seven : seven | 0x80));
}

// One teletext PES packet: data units of 46 bytes, stuffing but for unit headerUnit, which
// is the header (packet X/0) of page 100 with the 32 characters of header.
inline std::vector<uint8_t> TeletextPes(std::string_view header, size_t headerUnit = 2) {
  constexpr size_t kUnits = 15;
  std::vector<uint8_t> pes{0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x84, 0x00, 36};
  pes.insert(pes.end(), 36, 0xFF);
  pes.push_back(0x10);  // EBU data
  for (size_t u = 0; u < kUnits; ++u) {
    if (u != headerUnit) {
      pes.push_back(0xFF);
      pes.push_back(0x2C);
      pes.insert(pes.end(), 44, 0xFF);
      continue;
    }
    // Magazine 1, row 0 (Hamming 8/4 of 1 and 0); page 00, subcode and control bits 0.
    const uint8_t unit[] = {0x02, 0x2C, 0xE7, 0xE4, ReversedBits(0x02), ReversedBits(0x15)};
    pes.insert(pes.end(), std::begin(unit), std::end(unit));
    pes.insert(pes.end(), 8, ReversedBits(0x15));
    for (size_t i = 0; i < 32; ++i) pes.push_back(TeletextChar(i < header.size() ? header[i] : ' '));
  }
  const size_t length = pes.size() - 6;
  pes[4] = static_cast<uint8_t>(length >> 8);
  pes[5] = static_cast<uint8_t>(length);
  return pes;
}

// The header texts that follow `prefix` in the teletext of pid in the packets: the PID's
// payloads joined, searched for the prefix as sent, and the 32 - prefix characters after it
// read back.
inline std::vector<std::string> TeletextHeaders(const std::vector<uint8_t>& packets, uint16_t pid, std::string_view prefix) {
  std::vector<uint8_t> payload;
  for (size_t i = 0; i + 188 <= packets.size(); i += 188) {
    const uint8_t* p = packets.data() + i;
    if (PidOf(p) != pid || (p[3] & 0x10) == 0) continue;
    const size_t offset = (p[3] & 0x20) ? size_t{5} + p[4] : size_t{4};
    if (offset < 188) payload.insert(payload.end(), p + offset, p + 188);
  }
  std::vector<uint8_t> sent;
  for (char c : prefix) sent.push_back(TeletextChar(c));
  std::vector<std::string> headers;
  for (auto at = payload.begin(); (at = std::search(at, payload.end(), sent.begin(), sent.end())) != payload.end();) {
    at += static_cast<std::ptrdiff_t>(sent.size());
    const size_t rest = 32 - prefix.size();
    if (static_cast<size_t>(payload.end() - at) < rest) break;
    std::string text;
    for (size_t i = 0; i < rest; ++i) text.push_back(static_cast<char>(ReversedBits(at[static_cast<std::ptrdiff_t>(i)]) & 0x7F));
    headers.push_back(text);
  }
  return headers;
}

}  // namespace tunertest
