/*
 * Reads a whole transport-stream file into memory, splits it into 188-byte packets with their
 * header fields, and reassembles PSI sections and PES packets for one PID from those packets.
 * Packet payloads are spans into the stored bytes, so they stay valid only while the TTsFile lives
 * and its data is unchanged. Free helpers check a section's CRC-32 and take a PES packet's PTS and
 * payload.
 */
#include "TsFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace toolstest {

namespace {

// Reads in binary mode, byte for byte. A path that cannot be opened throws; an empty file returns
// no bytes, which the constructor then rejects.
TBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TTsFile::TTsFile(const std::string& path) : TTsFile(ReadFile(path), path) {}

TTsFile::TTsFile(TBytes data, const std::string& name) : data_(std::move(data)) {
  if (data_.empty() || data_.size() % 188 != 0) throw std::runtime_error(name + " is not whole 188-byte packets");
  for (size_t at = 0; at < data_.size(); at += 188) {
    const uint8_t* p = data_.data() + at;
    if (p[0] != 0x47) throw std::runtime_error(name + ": no sync byte at " + std::to_string(at));
    TTsPacket packet;
    // The PID is 13 bits: the low five bits of byte 1, then all of byte 2.
    packet.Pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    packet.PayloadStart = (p[1] & 0x40) != 0;
    packet.Scrambling = p[3] >> 6;
    packet.Counter = p[3] & 0x0F;
    // In adaptation_field_control, bit 0 means a payload follows and bit 1 means an adaptation
    // field is present; both bits may be set.
    const int control = (p[3] >> 4) & 3;
    packet.HasPayload = (control & 1) != 0;
    size_t offset = 4;
    if (control & 2) {
      const size_t length = p[4];
      // A length of 183 fills the packet after the length byte (188 - 4 - 1), leaving no room for
      // payload.
      if (length > 183) throw std::runtime_error(name + ": adaptation field too long");
      if (length > 0) {
        packet.Discontinuity = (p[5] & 0x80) != 0;
        packet.RandomAccess = (p[5] & 0x40) != 0;
        // A PCR needs its flag and six bytes after the flags byte. The base is 33 bits over bytes
        // 6 to 10 and the extension is 9 bits; base 1 with extension 5 gives 1*300+5 = 305 ticks.
        if ((p[5] & 0x10) && length >= 7) {
          const int64_t base = (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) | (int64_t{p[9]} << 1) |
                               (p[10] >> 7);
          packet.Pcr = base * 300 + (((p[10] & 1) << 8) | p[11]);
        }
      }
      offset += 1 + length;
    }
    // The payload runs from after the adaptation field to the packet end; with no field, offset 4
    // gives 184 bytes.
    if (packet.HasPayload) packet.Payload = std::span<const uint8_t>(p + offset, 188 - offset);
    packets_.push_back(packet);
  }
}

std::vector<TBytes> TTsFile::Sections(uint16_t pid) const {
  std::vector<TBytes> sections;
  TBytes pending;
  bool started = false;
  // The section length is the 12-bit section_length plus three header bytes, so bytes 1 and 2 of
  // 0xB0 0x0D give 16. A partial section stays pending for later packets. A 0xFF where a section
  // would start is stuffing, and the rest is dropped.
  auto drain = [&] {
    // Take every complete section off the front of `pending`.
    while (pending.size() >= 3 && pending[0] != 0xFF) {
      const size_t length = 3 + (((pending[1] & 0x0F) << 8) | pending[2]);
      if (pending.size() < length) return;
      sections.emplace_back(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    }
    if (!pending.empty() && pending[0] == 0xFF) pending.clear();
  };
  for (const auto& packet : packets_) {
    if (packet.Pid != pid || !packet.HasPayload || packet.Payload.empty()) continue;
    auto payload = packet.Payload;
    // In a unit-start packet, byte 0 is pointer_field. Bytes before the pointer finish the section
    // already pending, and a new section begins after them. Packets before the first unit start
    // are ignored because their data has no known start.
    if (packet.PayloadStart) {
      const size_t pointer = payload[0];
      if (started && pointer > 0) pending.insert(pending.end(), payload.begin() + 1, payload.begin() + 1 + static_cast<std::ptrdiff_t>(pointer));
      drain();
      // Discards whatever the old section left incomplete, so the new section starts clean.
      pending.clear();
      pending.insert(pending.end(), payload.begin() + 1 + static_cast<std::ptrdiff_t>(pointer), payload.end());
      started = true;
    } else if (started) {
      pending.insert(pending.end(), payload.begin(), payload.end());
    }
    drain();
  }
  return sections;
}

std::vector<TBytes> TTsFile::PesPackets(uint16_t pid) const {
  std::vector<TBytes> out;
  TBytes current;
  bool started = false;
  // PES_packet_length 0 means unbounded, and the data is kept whole. Otherwise it is cut to the
  // length plus six header bytes and kept only if that many bytes arrived: a length of 100 keeps
  // 106 bytes.
  auto finish = [&] {
    if (!started || current.size() < 6) return;
    const size_t length = (size_t{current[4]} << 8) | current[5];
    if (length == 0 || current.size() >= length + 6) {
      if (length != 0) current.resize(length + 6);
      out.push_back(current);
    }
  };
  for (const auto& packet : packets_) {
    if (packet.Pid != pid || !packet.HasPayload) continue;
    if (packet.PayloadStart) {
      finish();
      current.clear();
      started = true;
    }
    if (started) current.insert(current.end(), packet.Payload.begin(), packet.Payload.end());
  }
  // The last PES packet on the PID is completed only here.
  finish();
  return out;
}

// This is the MPEG-2 CRC-32: most significant bit first, all-ones start, no final inversion. So a
// section run through it together with its own trailing CRC gives zero.
uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

bool SectionCrcOk(const TBytes& section) { return section.size() >= 8 && Crc32(section) == 0; }

std::optional<int64_t> PesPts(const TBytes& pes) {
  // Needs the PTS flag in byte 7 and the five PTS bytes at 9 to 13; the 33 bits are assembled
  // around their marker bits.
  if (pes.size() < 14 || !(pes[7] & 0x80)) return std::nullopt;
  const uint8_t* p = pes.data() + 9;
  return (int64_t{(p[0] >> 1) & 7} << 30) | (int64_t{p[1]} << 22) | (int64_t{p[2] >> 1} << 15) | (int64_t{p[3]} << 7) |
         (p[4] >> 1);
}

std::span<const uint8_t> PesPayload(const TBytes& pes) {
  if (pes.size() < 9) return {};
  // The payload starts after the nine fixed header bytes plus PES_header_data_length from byte 8.
  // A length that points past the end gives an empty span.
  const size_t start = 9 + size_t{pes[8]};
  if (start > pes.size()) return {};
  return std::span<const uint8_t>(pes).subspan(start);
}

}  // namespace toolstest
