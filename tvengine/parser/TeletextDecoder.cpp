/*
 * Turns EBU teletext data units from private-stream PES packets into finished pages. Each 42-byte
 * packet is bit-reversed, and its Hamming-coded address gives the magazine and row. A row-0 header
 * starts a page on its magazine, and rows 1-23 are copied into that magazine's page buffer. Finish
 * hands a page to the sink and stores its bytes in remembered_, which both seeds the next
 * transmission of the same page and subpage and tells the sink whether the page is a repeat.
 */
#include "TeletextDecoder.h"

#include <algorithm>
#include <bit>

#include "PesAssembler.h"

namespace {

constexpr uint8_t kFramingCode = 0xE4;  // 0x27 as it stands in the data unit, bit-reversed
constexpr size_t kRowSize = 40;

// Reverses the bit order by swapping nibbles, then bit pairs, then adjacent bits; e.g. 0x01
// becomes 0x80.
constexpr uint8_t Reverse(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

constexpr std::array<uint8_t, 256> MakeReverseTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = Reverse(static_cast<uint8_t>(b));
  return table;
}

constexpr std::array<uint8_t, 256> kReverse = MakeReverseTable();

// Builds the 8-bit codeword for a 4-bit value with data bits at odd positions and parity bits at
// even ones; each parity bit makes its covered bits odd, and p4 makes the whole byte odd.
constexpr uint8_t EncodeHamming84(int32_t value) {
  const int d1 = value & 1, d2 = (value >> 1) & 1, d3 = (value >> 2) & 1, d4 = (value >> 3) & 1;
  const int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
  const int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

// Maps each byte to the value whose codeword lies within one bit of it, found by trying all 16
// codewords; a byte two or more bits from every codeword stays -1.
constexpr std::array<int8_t, 256> MakeHammingTable() {
  std::array<int8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = -1;
    for (int v = 0; v < 16; ++v) {
      const int distance = std::popcount(static_cast<unsigned>(b ^ EncodeHamming84(v)));
      if (distance <= 1) table[b] = static_cast<int8_t>(v);
    }
  }
  return table;
}

constexpr std::array<int8_t, 256> kHamming = MakeHammingTable();

}  // namespace

int32_t TTeletextDecoder::DecodeHamming84(uint8_t byte) { return kHamming[byte]; }

void TTeletextDecoder::Reset() {
  for (auto& m : magazines_) m.Active = false;
  remembered_.clear();
}

void TTeletextDecoder::DecodePes(std::span<const uint8_t> pes) {
  if (pes.size() < 4 || pes[3] != 0xBD) return;  // private stream 1 only
  const auto payload = PesPayload(pes);
  if (!payload || payload->empty()) return;
  const auto data = *payload;
  if (data[0] < 0x10 || data[0] > 0x1F) return;  // EBU data identifier
  size_t pos = 1;
  // Each data unit is an id byte, a length byte and that many bytes; a unit running past the
  // payload ends the packet, and since pos only advances after that check, data.size() - pos never
  // underflows.
  while (data.size() - pos >= 2) {
    const uint8_t unitId = data[pos];
    const size_t length = data[pos + 1];
    pos += 2;
    if (data.size() - pos < length) return;
    // Only units of id 2 or 3 and length 44 with the framing code in their second byte are
    // decoded; the 42 bytes after the framing code are bit-reversed before the Hamming table
    // applies.
    if ((unitId == 0x02 || unitId == 0x03) && length == 44 && data[pos + 1] == kFramingCode) {
      std::array<uint8_t, 42> packet;
      for (size_t i = 0; i < 42; ++i) packet[i] = kReverse[data[pos + 2 + i]];
      DecodePacket(packet);
    }
    pos += length;
  }
}

void TTeletextDecoder::DecodePacket(std::span<const uint8_t, 42> packet) {
  // The magazine is the low three bits of a0, and the row is a0's top bit joined with a1 above it;
  // e.g. a0 = 0x9 and a1 = 0x1 give magazine 1, row 3.
  const int32_t a0 = DecodeHamming84(packet[0]), a1 = DecodeHamming84(packet[1]);
  if (a0 < 0 || a1 < 0) return;
  const int32_t magazine = a0 & 7;  // 0 stands for magazine 8
  const int32_t row = (a0 >> 3) | (a1 << 1);
  if (row == 0) {
    StartPage(magazine, packet);
    return;
  }
  if (row > 23) return;  // packets beyond the display rows carry no characters
  auto& page = magazines_[magazine];
  if (!page.Active) return;
  // Row r lands at 12 + 40 * r, so row 1 starts at offset 52 and row 23 ends at 972, the page's
  // end.
  std::copy(packet.begin() + 2, packet.end(), page.Data.begin() + kHeaderSize + row * kRowSize);
}

void TTeletextDecoder::StartPage(int32_t magazine, std::span<const uint8_t, 42> packet) {
  // Bytes 2-9 of a header are eight Hamming-coded nibbles; any unreadable one abandons the header.
  std::array<int32_t, 8> h{};
  for (size_t i = 0; i < 8; ++i) {
    h[i] = DecodeHamming84(packet[2 + i]);
    if (h[i] < 0) {
      // An unreadable header still ends the page in progress on this magazine.
      Finish(magazines_[magazine]);
      return;
    }
  }
  const int32_t units = h[0], tens = h[1];
  const int32_t s1 = h[2], s2 = h[3] & 7, s3 = h[4], s4 = h[5] & 3;
  // Packs the control bits into bits 0-10: the fourth nibble's top bit as bit 0, the sixth
  // nibble's top two bits as bits 1-2, the seventh nibble as bits 3-6 and the eighth as bits 7-10.
  const uint16_t control = static_cast<uint16_t>((h[3] >> 3) | ((h[5] >> 2) << 1) | (h[6] << 3) | (h[7] << 7));
  const bool serial = (h[7] & 1) != 0;  // C11

  // Finishing comes before the magazine's buffer is refilled below; otherwise the page in progress
  // would be overwritten before it reached the sink.
  if (serial) {
    for (auto& m : magazines_) Finish(m);
  } else {
    Finish(magazines_[magazine]);
  }

  auto& page = magazines_[magazine];
  page.Active = true;
  // Non-decimal page digits give page 0, which Finish neither hands on nor remembers; magazine 0
  // counts as 8, so units 0 and tens 0 on magazine 0 give page 800.
  page.Page = (units <= 9 && tens <= 9) ? (magazine == 0 ? 8 : magazine) * 100 + tens * 10 + units : 0;
  // The subpage is decimal only when the upper subcode nibbles are zero; e.g. s2 = 3 and s1 = 5
  // give subpage 35.
  page.Subpage = (s3 == 0 && s4 == 0 && s1 <= 9) ? s2 * 10 + s1 : 0;
  const bool erase = (control & 1) != 0;  // C4
  const auto kept = erase || page.Page == 0 ? remembered_.end() : remembered_.find(page.Page * 100 + page.Subpage);
  if (kept != remembered_.end()) {
    page.Data = kept->second;
  } else {
    page.Data.fill(0x20);
  }
  // The 12 header bytes are rewritten from this header even when remembered content was copied in.
  std::fill(page.Data.begin(), page.Data.begin() + kHeaderSize, uint8_t{0});
  page.Data[0] = static_cast<uint8_t>(page.Page);
  page.Data[1] = static_cast<uint8_t>(page.Page >> 8);
  page.Data[2] = static_cast<uint8_t>(page.Subpage);
  page.Data[3] = static_cast<uint8_t>(page.Subpage >> 8);
  page.Data[4] = static_cast<uint8_t>(control);
  page.Data[5] = static_cast<uint8_t>(control >> 8);
  // Header row: columns 1-8 stay spaces, columns 9-40 are the header text.
  std::copy(packet.begin() + 10, packet.end(), page.Data.begin() + kHeaderSize + 8);
}

void TTeletextDecoder::Finish(TMagazinePage& page) {
  if (page.Active && page.Page != 0) {
    const int32_t key = page.Page * 100 + page.Subpage;
    // When the map is full and the key is new, the entry at the map's begin, an arbitrary one, is
    // dropped first.
    if (remembered_.size() >= kMaxRemembered && !remembered_.contains(key)) remembered_.erase(remembered_.begin());
    // try_emplace leaves an existing entry alone, so repeated compares the stored copy with this
    // page, and a differing page then replaces it.
    const auto [last, added] = remembered_.try_emplace(key, page.Data);
    const bool repeated = !added && last->second == page.Data;
    if (!added && !repeated) last->second = page.Data;
    if (sink_) sink_(page.Page, page.Subpage, page.Data, repeated);
  }
  page.Active = false;
}
