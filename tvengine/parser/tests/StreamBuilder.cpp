/*
 * Builds MPEG transport stream bytes for the parser's tests. Static functions assemble whole
 * PSI/SI sections through LongSection, which adds the long-form header and CRC, along with
 * descriptors and the teletext and DVB subtitle PES payloads that go inside them. Instance methods
 * cut sections, PES packets and filler into 188-byte packets and append them to bytes_, taking a
 * per-PID continuity counter from counters_. The usual path is to build a section or PES packet,
 * nesting descriptors or segments as needed, then hand it to AddSection or AddPes, and finally
 * give Bytes() to the parser. Clear empties only bytes_, so counters keep running across batches.
 */
#include "StreamBuilder.h"

#include <algorithm>
#include <bit>

#include "Crc32.h"

namespace {

// Writes the low 16 bits of v big-endian; for example, 0x1234 becomes 0x12 then 0x34. Higher bits
// are dropped.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void Append(TBytes& b, std::span<const uint8_t> more) { b.insert(b.end(), more.begin(), more.end()); }

// Mirrors the bit order, so 0x01 becomes 0x80 and 0x03 becomes 0xC0. TeletextPes uses it because
// the packets it receives are in teletext bit order.
uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

// Builds a 45-byte PES header: 4 bytes of start code and stream id, 2 of length, 3 flag and length
// bytes, and 0x24 bytes of header data. TeletextPes relies on this 45 to keep its 184-byte grid.
TBytes PesHeader(size_t payloadSize) {
  // Private stream 1 with a PTS and the header length teletext requires (0x24).
  TBytes pes = {0x00, 0x00, 0x01, 0xBD};
  // PES_packet_length counts everything after itself: the 3 flag bytes, the 0x24 header-data bytes
  // and the payload.
  const size_t length = 3 + 0x24 + payloadSize;
  Put16(pes, static_cast<uint32_t>(length));
  pes.push_back(0x84);
  // PTS only, which matches the five PTS bytes that follow.
  pes.push_back(0x80);
  pes.push_back(0x24);
  const uint8_t pts[5] = {0x21, 0x00, 0x01, 0x00, 0x01};
  Append(pes, pts);
  // Pads the header data out to 0x24 bytes after the five PTS bytes.
  pes.insert(pes.end(), 0x24 - 5, 0xFF);
  return pes;
}

// Packs values most significant bit first into a growing byte vector. used_ is the number of bits
// already taken in the last byte; for example, Put(1, 2) then Put(1, 1) yields the single byte
// 0x60.
class TBitWriter {
 public:
  void Put(uint32_t value, int32_t bits) {
    for (int32_t i = bits - 1; i >= 0; --i) {
      // A new zeroed byte is started whenever the previous one is full, so a trailing partial byte
      // ends in zero bits.
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  // Resets the bit position so the next Put starts a fresh byte.
  TBytes Take() {
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  TBytes bytes_;
  int32_t used_ = 0;
};

// Emits a run of n pixels of colour c in the 2-bit pixel code. Runs of 3 to 10 and 12 to 27 have
// direct codes. Any n of 29 or more is cut into chunks of at most 284. Lengths 11 and 28 have no
// single code and are split with one pixel left over. For example, n = 11 with c = 2 gives a run
// of 10 followed by one plain pixel.
void Encode2BitRun(TBitWriter& w, size_t n, uint8_t c) {
  while (n > 0) {
    // A single pixel is written as its 2-bit colour, except colour 0, which needs the escape 00 0
    // 1. Two non-zero pixels go through here twice.
    if (n == 1 || (n == 2 && c != 0)) {
      if (c != 0) w.Put(c, 2);
      else { w.Put(0, 2); w.Put(0, 1); w.Put(1, 1); }
      n -= 1;
    } else if (n == 2) {
      w.Put(0, 2); w.Put(0, 1); w.Put(0, 1); w.Put(1, 2);
      n = 0;
    } else if (n <= 10) {
      w.Put(0, 2); w.Put(1, 1); w.Put(static_cast<uint32_t>(n - 3), 3); w.Put(c, 2);
      n = 0;
    } else if (n == 11) {
      Encode2BitRun(w, 10, c);
      n = 1;
    } else if (n <= 27) {
      w.Put(0, 2); w.Put(0, 1); w.Put(0, 1); w.Put(2, 2); w.Put(static_cast<uint32_t>(n - 12), 4); w.Put(c, 2);
      n = 0;
    } else if (n == 28) {
      Encode2BitRun(w, 27, c);
      n = 1;
    } else {
      // Long runs store run - 29 in 8 bits, so one code covers at most 284 pixels.
      const size_t run = std::min<size_t>(n, 284);
      w.Put(0, 2); w.Put(0, 1); w.Put(0, 1); w.Put(3, 2); w.Put(static_cast<uint32_t>(run - 29), 8); w.Put(c, 2);
      n -= run;
    }
  }
}

// Emits a run in the 8-bit pixel code. Non-zero colours with fewer than three pixels are written
// as raw bytes. Other runs use the 0x00 escape with a 7-bit length, so they are cut into chunks of
// at most 127. For example, n = 129 with c = 5 gives a 127-pixel run, then two raw bytes.
void Encode8BitRun(TBitWriter& w, size_t n, uint8_t c) {
  while (n > 0) {
    if (c != 0 && n < 3) {
      w.Put(c, 8);
      n -= 1;
      continue;
    }
    const size_t run = std::min<size_t>(n, 127);
    w.Put(0, 8);
    // Colour 0 needs only the flag bit 0 and a length; other colours add the colour byte after the
    // length.
    if (c == 0) { w.Put(0, 1); w.Put(static_cast<uint32_t>(run), 7); }
    else { w.Put(1, 1); w.Put(static_cast<uint32_t>(run), 7); w.Put(c, 8); }
    n -= run;
  }
}

// One row as a pixel-string sub-block ending in end-of-line.
TBytes EncodeRow(const std::vector<uint8_t>& row, int32_t bits) {
  TBitWriter w;
  size_t i = 0;
  // Each stretch of equal pixels [i, j) is encoded as a single run, so a row of 5,5,0 becomes one
  // run of two 5s and one pixel of 0.
  while (i < row.size()) {
    size_t j = i;
    while (j < row.size() && row[j] == row[i]) ++j;
    if (bits == 2) Encode2BitRun(w, j - i, row[i]);
    else Encode8BitRun(w, j - i, row[i]);
    i = j;
  }
  // End-of-string code for the chosen depth; any leftover bits in the last byte stay zero.
  if (bits == 2) { w.Put(0, 2); w.Put(0, 1); w.Put(0, 1); w.Put(0, 2); }
  else { w.Put(0, 8); w.Put(0, 1); w.Put(0, 7); }
  // 0x10 marks a 2-bit pixel string and 0x12 an 8-bit one; any bits value other than 2 is treated
  // as 8-bit.
  TBytes out = {static_cast<uint8_t>(bits == 2 ? 0x10 : 0x12)};
  Append(out, w.Take());
  // End-of-object-line code after the string.
  out.push_back(0xF0);
  return out;
}

}  // namespace

// ---- Sections ----

TBytes TStreamBuilder::LongSection(uint8_t tableId, uint16_t extension, uint8_t version, uint8_t section,
                                   uint8_t lastSection, std::span<const uint8_t> body) {
  TBytes s = {tableId};
  // section_length counts the 5 header bytes after it, the body and the 4-byte CRC. It has only 12
  // bits, so the body has to stay below 4084 bytes.
  const size_t length = 5 + body.size() + 4;
  // 0xB000 sets the section syntax indicator and the reserved bits above the 12-bit length.
  Put16(s, 0xB000 | static_cast<uint32_t>(length));
  Put16(s, extension);
  // Reserved bits and current_next set to 1, with the 5-bit version in bits 1 to 5; for example,
  // version 3 gives 0xC7.
  s.push_back(static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)));
  s.push_back(section);
  s.push_back(lastSection);
  Append(s, body);
  // The CRC covers every byte from the table id onward and is appended big-endian, so the parser's
  // CRC check passes.
  const uint32_t crc = MpegCrc32(s);
  Put16(s, crc >> 16);
  Put16(s, crc & 0xFFFF);
  return s;
}

TBytes TStreamBuilder::Pat(uint16_t transportStreamId, uint8_t version,
                           const std::vector<std::pair<uint16_t, uint16_t>>& programsAndPids, uint8_t section,
                           uint8_t lastSection) {
  TBytes body;
  // Each programme is followed by its 13-bit PID, with the three reserved bits set through 0xE000.
  for (const auto& [program, pid] : programsAndPids) {
    Put16(body, program);
    Put16(body, 0xE000 | pid);
  }
  return LongSection(0x00, transportStreamId, version, section, lastSection, body);
}

TBytes TStreamBuilder::Pmt(uint16_t program, uint8_t version, uint16_t pcrPid, const std::vector<TPmtStream>& streams,
                           std::span<const uint8_t> programDescriptors) {
  TBytes body;
  Put16(body, 0xE000 | pcrPid);
  // program_info_length goes in the low 12 bits under four reserved bits.
  Put16(body, 0xF000 | static_cast<uint32_t>(programDescriptors.size()));
  Append(body, programDescriptors);
  for (const auto& s : streams) {
    body.push_back(s.StreamType);
    Put16(body, 0xE000 | s.Pid);
    Put16(body, 0xF000 | static_cast<uint32_t>(s.Descriptors.size()));
    Append(body, s.Descriptors);
  }
  // Table 0x02 with the programme number as extension, always a single section 0 of 0.
  return LongSection(0x02, program, version, 0, 0, body);
}

TBytes TStreamBuilder::Sdt(uint16_t transportStreamId, uint8_t version, const std::vector<TSdtService>& services,
                           uint8_t section, uint8_t lastSection) {
  TBytes body;
  Put16(body, 0x0001);  // original network id
  body.push_back(0xFF);
  for (const auto& s : services) {
    Put16(body, s.ServiceId);
    // Reserved bits with both EIT flags cleared.
    body.push_back(0xFC);
    // Running status 4 in the top three bits, free_CA_mode at 0x1000, and the 12-bit descriptor
    // loop length.
    Put16(body, (4u << 13) | (s.FreeCaMode ? 0x1000u : 0u) | static_cast<uint32_t>(s.Descriptors.size()));
    Append(body, s.Descriptors);
  }
  return LongSection(0x42, transportStreamId, version, section, lastSection, body);
}

TBytes TStreamBuilder::Eit(uint8_t tableId, uint16_t serviceId, uint8_t version, uint8_t section,
                           uint8_t lastSection, const std::vector<TEitEvent>& events) {
  TBytes body;
  Put16(body, 0x0001);  // transport stream id
  Put16(body, 0x0001);  // original network id
  // segment_last_section_number takes lastSection, and last_table_id repeats tableId.
  body.push_back(lastSection);
  body.push_back(tableId);
  for (const auto& e : events) {
    Put16(body, e.EventId);
    Put16(body, e.StartMjd);
    // The 24-bit BCD times are written as one high byte and then 16 bits; for example, 0x203000
    // becomes 0x20, 0x30, 0x00.
    body.push_back(static_cast<uint8_t>(e.StartBcd >> 16));
    Put16(body, e.StartBcd & 0xFFFF);
    body.push_back(static_cast<uint8_t>(e.DurationBcd >> 16));
    Put16(body, e.DurationBcd & 0xFFFF);
    Put16(body, (4u << 13) | static_cast<uint32_t>(e.Descriptors.size()));
    Append(body, e.Descriptors);
  }
  return LongSection(tableId, serviceId, version, section, lastSection, body);
}

// ---- Descriptors ----

TBytes TStreamBuilder::Descriptor(uint8_t tag, std::span<const uint8_t> body) {
  TBytes d;
  d.reserve(2 + body.size());
  d.push_back(tag);
  // The length is a single byte, so a body must be at most 255 bytes.
  d.push_back(static_cast<uint8_t>(body.size()));
  Append(d, body);
  return d;
}

TBytes TStreamBuilder::ServiceDescriptor(uint8_t serviceType, std::string_view provider, std::string_view name) {
  // The string lengths are taken in bytes as given, so any leading character-table byte is counted
  // and copied along.
  TBytes body = {serviceType, static_cast<uint8_t>(provider.size())};
  Append(body, Text(provider));
  body.push_back(static_cast<uint8_t>(name.size()));
  Append(body, Text(name));
  return Descriptor(0x48, body);
}

TBytes TStreamBuilder::ShortEventDescriptor(std::string_view language, std::string_view name, std::string_view text) {
  TBytes body = Text(language);
  body.push_back(static_cast<uint8_t>(name.size()));
  Append(body, Text(name));
  body.push_back(static_cast<uint8_t>(text.size()));
  Append(body, Text(text));
  return Descriptor(0x4D, body);
}

TBytes TStreamBuilder::ExtendedEventDescriptor(uint8_t number, uint8_t last, std::string_view text) {
  // descriptor_number goes in the high nibble and last_descriptor_number in the low one. The
  // language is fixed and the item list is empty (length 0) before the text.
  TBytes body = {static_cast<uint8_t>((number << 4) | last), 'e', 'n', 'g', 0x00, static_cast<uint8_t>(text.size())};
  Append(body, Text(text));
  return Descriptor(0x4E, body);
}

TBytes TStreamBuilder::LanguageDescriptor(std::string_view language) {
  TBytes body = Text(language);
  body.push_back(0x00);  // audio type
  return Descriptor(0x0A, body);
}

TBytes TStreamBuilder::TeletextDescriptor() {
  const uint8_t body[] = {'e', 'n', 'g', 0x09, 0x00};  // initial page 100
  return Descriptor(0x56, body);
}

TBytes TStreamBuilder::SubtitlingDescriptor(uint16_t compositionPage) {
  TBytes body = {'e', 'n', 'g', 0x10};
  Put16(body, compositionPage);
  // The same value is written as both composition page and ancillary page.
  Put16(body, compositionPage);
  return Descriptor(0x59, body);
}

TBytes TStreamBuilder::Ac3Descriptor() {
  // A single zero flags byte, so no optional AC-3 fields follow.
  const uint8_t body[] = {0x00};
  return Descriptor(0x6A, body);
}

TBytes TStreamBuilder::CaDescriptor() {
  const uint8_t body[] = {0x01, 0x00, 0xE1, 0x00};
  return Descriptor(0x09, body);
}

// ---- Teletext ----

uint8_t TStreamBuilder::OddParity(uint8_t c) {
  c &= 0x7F;
  // Bit 7 is set when the low seven bits hold an even number of ones, which makes the total odd;
  // for example, 'A' (0x41) becomes 0xC1.
  return std::popcount(static_cast<unsigned>(c)) % 2 == 0 ? static_cast<uint8_t>(c | 0x80) : c;
}

uint8_t TStreamBuilder::Hamming84(uint8_t value) {
  const int d1 = value & 1, d2 = (value >> 1) & 1, d3 = (value >> 2) & 1, d4 = (value >> 3) & 1;
  // Each parity bit starts from 1, and p4 covers all seven other bits. For value 0, only p1, p2
  // and p3 are 1, which gives 0x15.
  const int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
  const int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  // Bits are interleaved from bit 0 upward as p1 d1 p2 d2 p3 d3 p4 d4.
  return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

TBytes TStreamBuilder::TeletextHeader(int32_t magazine, int32_t pageTens, int32_t pageUnits, int32_t subcode,
                                      std::string_view text, bool serial, bool erase) {
  // Magazine, then packet number 0 (the header row), whose high part is zero.
  TBytes p = {Hamming84(static_cast<uint8_t>(magazine & 7)), Hamming84(0)};
  p.push_back(Hamming84(static_cast<uint8_t>(pageUnits)));
  p.push_back(Hamming84(static_cast<uint8_t>(pageTens)));
  p.push_back(Hamming84(static_cast<uint8_t>(subcode & 0xF)));
  // Subcode bits 4 to 6 share this nibble with the erase flag in its top bit.
  p.push_back(Hamming84(static_cast<uint8_t>(((subcode >> 4) & 0x7) | (erase ? 0x8 : 0))));  // C4
  p.push_back(Hamming84(static_cast<uint8_t>((subcode >> 8) & 0xF)));
  p.push_back(Hamming84(static_cast<uint8_t>((subcode >> 12) & 0x3)));
  p.push_back(Hamming84(0));
  // The serial flag is the only control bit this builder sets in this byte.
  p.push_back(Hamming84(serial ? 1 : 0));
  // Ten address and control bytes plus 32 text bytes give 42, and short text is padded with
  // spaces.
  for (size_t i = 0; i < 32; ++i) p.push_back(OddParity(i < text.size() ? static_cast<uint8_t>(text[i]) : ' '));
  return p;
}

TBytes TStreamBuilder::TeletextRow(int32_t magazine, int32_t row, std::string_view text) {
  // The low bit of the row number rides above the magazine, and the rest goes in the next byte;
  // for example, row 5 uses 1 here and 2 next. The packet totals 2 + 40 = 42 bytes.
  TBytes p = {Hamming84(static_cast<uint8_t>((magazine & 7) | ((row & 1) << 3))),
              Hamming84(static_cast<uint8_t>(row >> 1))};
  for (size_t i = 0; i < 40; ++i) p.push_back(OddParity(i < text.size() ? static_cast<uint8_t>(text[i]) : ' '));
  return p;
}

TBytes TStreamBuilder::TeletextPes(const std::vector<TBytes>& packets) {
  TBytes payload = {0x10};  // EBU data
  for (const auto& packet : packets) {
    // Each data unit has id 0x02 and length 0x2C (44): two bytes of field and framing, then the
    // 42-byte packet.
    payload.push_back(0x02);
    payload.push_back(0x2C);
    payload.push_back(0xE0 | 7);  // field parity and line offset
    payload.push_back(0xE4);      // framing code
    for (const uint8_t b : packet) payload.push_back(Reverse(b));
  }
  // Stuffing units up to the 184-byte grid that teletext PES packets keep.
  while ((payload.size() + 45) % 184 != 0) {
    // Each stuffing unit adds 46 bytes. Since the payload is always 1 + 46k and the header is 45,
    // the total is 46(k + 1) and reaches a multiple of 184 within three units. One packet gives 47
    // + 45 = 92, then 138, then 184.
    payload.push_back(0xFF);
    payload.push_back(0x2C);
    payload.insert(payload.end(), 44, 0xFF);
  }
  TBytes pes = PesHeader(payload.size());
  Append(pes, payload);
  return pes;
}

// ---- Subtitles ----

TBytes TStreamBuilder::SubtitlePes(uint16_t pageId, const std::vector<TSegment>& segments) {
  // data_identifier 0x20 and subtitle stream id 0, then segments each led by sync byte 0x0F, and
  // the 0xFF end marker after them.
  TBytes payload = {0x20, 0x00};
  for (const auto& s : segments) {
    payload.push_back(0x0F);
    payload.push_back(s.Type);
    Put16(payload, pageId);
    Put16(payload, static_cast<uint32_t>(s.Data.size()));
    Append(payload, s.Data);
  }
  payload.push_back(0xFF);
  TBytes pes = PesHeader(payload.size());
  Append(pes, payload);
  return pes;
}

TStreamBuilder::TSegment TStreamBuilder::PageComposition(
    uint8_t version, uint8_t state, const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>& regions) {
  // Time-out 10, version in the high nibble, state in bits 2 and 3, and reserved bits.
  TBytes d = {10, static_cast<uint8_t>((version << 4) | (state << 2) | 0x03)};
  for (const auto& [id, x, y] : regions) {
    d.push_back(id);
    d.push_back(0xFF);
    Put16(d, x);
    Put16(d, y);
  }
  return {0x10, d};
}

TStreamBuilder::TSegment TStreamBuilder::RegionComposition(
    uint8_t regionId, uint16_t width, uint16_t height, uint8_t depthCode, uint8_t clutId, uint8_t background,
    const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& objects) {
  TBytes d = {regionId, 0x08 | 0x07};  // version 0, fill flag
  Put16(d, width);
  Put16(d, height);
  // The compatibility level and the region depth are both set to depthCode.
  d.push_back(static_cast<uint8_t>((depthCode << 5) | (depthCode << 2) | 0x03));
  d.push_back(clutId);
  d.push_back(background);                                                    // 8-bit code
  // The background is repeated as 4-bit and 2-bit codes by taking its low bits; the high bits of a
  // larger code are lost.
  d.push_back(static_cast<uint8_t>(((background & 0xF) << 4) | ((background & 3) << 2) | 0x03));  // 4- and 2-bit
  for (const auto& [id, x, y] : objects) {
    Put16(d, id);
    Put16(d, 0x0000 | x);  // basic bitmap object, provided in the stream
    Put16(d, 0xF000 | y);
  }
  return {0x11, d};
}

TStreamBuilder::TSegment TStreamBuilder::ClutDefinition(uint8_t clutId,
                                                        const std::vector<std::array<uint8_t, 5>>& entries) {
  // Version 0 with reserved bits set.
  TBytes d = {clutId, 0x0F};
  for (const auto& e : entries) {
    d.push_back(e[0]);
    // Each entry applies to the 2-, 4- and 8-bit tables; Y, Cr, Cb and T follow as full bytes.
    d.push_back(0xE0 | 0x1E | 0x01);  // 2-, 4- and 8-bit tables, full range
    for (int i = 1; i < 5; ++i) d.push_back(e[i]);
  }
  return {0x12, d};
}

TStreamBuilder::TSegment TStreamBuilder::ObjectData(uint16_t objectId, const std::vector<std::vector<uint8_t>>& rows,
                                                    int32_t bits) {
  TBytes top, bottom;
  // Even rows go to the top field and odd rows to the bottom field, and each field's block length
  // is stored below.
  for (size_t r = 0; r < rows.size(); ++r) Append(r % 2 == 0 ? top : bottom, EncodeRow(rows[r], bits));
  TBytes d;
  Put16(d, objectId);
  d.push_back(0x01);  // version 0, pixel coding, no non-modifying colour
  Put16(d, static_cast<uint32_t>(top.size()));
  Put16(d, static_cast<uint32_t>(bottom.size()));
  Append(d, top);
  Append(d, bottom);
  return {0x13, d};
}

// ---- Packets ----

uint8_t TStreamBuilder::NextCounter(uint16_t pid) {
  // std::map starts each new PID at 0. The counter is returned before it is incremented and wraps
  // after 15, so a PID's first packet uses 0 and its seventeenth uses 0 again.
  uint8_t& c = counters_[pid];
  const uint8_t now = c;
  c = static_cast<uint8_t>((c + 1) & 0x0F);
  return now;
}

void TStreamBuilder::AddSection(uint16_t pid, std::span<const uint8_t> section) {
  size_t pos = 0;
  bool first = true;
  while (first || pos < section.size()) {
    // payload_unit_start marks only the first packet, and 0x10 means payload without an adaptation
    // field.
    TBytes p = {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid),
                static_cast<uint8_t>(0x10 | NextCounter(pid))};
    // Pointer field 0: the section starts straight after it, and each section begins its own
    // packet.
    if (first) p.push_back(0x00);
    // The first packet carries up to 183 section bytes and later ones up to 184; for example, a
    // 300-byte section becomes 183 + 117.
    const size_t n = std::min(section.size() - pos, 188 - p.size());
    p.insert(p.end(), section.begin() + static_cast<std::ptrdiff_t>(pos),
             section.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    // The rest of the last packet is filled with 0xFF. An empty section still gets one packet.
    p.resize(188, 0xFF);
    Append(bytes_, p);
    first = false;
  }
}

void TStreamBuilder::AddPes(uint16_t pid, std::span<const uint8_t> pes) {
  size_t pos = 0;
  bool first = true;
  // Unlike AddSection, an empty PES produces no packets.
  while (pos < pes.size()) {
    const size_t left = pes.size() - pos;
    TBytes p = {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid), 0};
    const uint8_t cc = NextCounter(pid);
    if (left >= 184) {
      p[3] = static_cast<uint8_t>(0x10 | cc);
      p.insert(p.end(), pes.begin() + static_cast<std::ptrdiff_t>(pos), pes.begin() + static_cast<std::ptrdiff_t>(pos + 184));
      pos += 184;
    } else {
      // The last packet is filled up with adaptation-field stuffing.
      p[3] = static_cast<uint8_t>(0x30 | cc);
      // For example, 100 bytes left gives an adaptation field of 83: its length byte, a flags byte
      // and 81 stuffing bytes, for 4 + 84 + 100 = 188. With 183 bytes left, the field is just a
      // zero length byte.
      const size_t adaptation = 184 - left - 1;
      p.push_back(static_cast<uint8_t>(adaptation));
      if (adaptation > 0) {
        p.push_back(0x00);
        p.insert(p.end(), adaptation - 1, 0xFF);
      }
      p.insert(p.end(), pes.begin() + static_cast<std::ptrdiff_t>(pos), pes.end());
      pos = pes.size();
    }
    Append(bytes_, p);
    first = false;
  }
}

void TStreamBuilder::AddFiller(uint16_t pid, size_t count, uint8_t value) {
  for (size_t i = 0; i < count; ++i) {
    // No payload_unit_start, but the counter still advances, so later sections on the same PID
    // continue the sequence.
    TBytes p = {0x47, static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid), static_cast<uint8_t>(0x10 | NextCounter(pid))};
    // Every payload byte is set to value.
    p.resize(188, value);
    Append(bytes_, p);
  }
}
