/*
 * Turns teletext pages into broadcast packets and wraps them into a PES data field. EncodePage
 * yields one header packet and 24 row packets, with addresses and control bits Hamming 8/4
 * protected and text given odd parity. BuildPesData lays those packets out as EBU data units with
 * bits reversed into transmission order, stuffing the rest. BuildTestTeletextPages fills an index
 * page and two subpages that exercise colours, mosaics, flashing and double height.
 */
#include "TeletextEncoder.h"

#include <stdexcept>

namespace streamgen {
namespace {

// Writes exactly `width` bytes from `from`, padding with spaces. Each byte is cut to 7 bits and
// given odd parity.
void PutText(std::array<uint8_t, TTeletextEncoder::kPacketSize>& packet, size_t from, const std::string& text,
             size_t width) {
  for (size_t i = 0; i < width; ++i) {
    const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) & 0x7F : ' ';
    packet[from + i] = TTeletextEncoder::OddParity(c);
  }
}

}  // namespace

// Looks up the protected byte for a 4-bit value in a 16-entry table. Bits above the low nibble are
// ignored.
uint8_t TTeletextEncoder::Hamming84(uint8_t nibble) {
  static constexpr uint8_t kTable[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                         0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
  return kTable[nibble & 0x0F];
}

// Bit 7 is set when the seven data bits hold an even count of ones. For example, 'A' (0x41)
// becomes 0xC1, while 'C' (0x43) stays 0x43.
uint8_t TTeletextEncoder::OddParity(uint8_t character) {
  const uint8_t c = character & 0x7F;
  return static_cast<uint8_t>(__builtin_parity(c) ? c : c | 0x80);
}

// Mirrors bit order, for example 0x27 → 0xE4.
uint8_t TTeletextEncoder::ReverseBits(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out | (((byte >> i) & 1) << (7 - i)));
  return out;
}

std::vector<std::array<uint8_t, TTeletextEncoder::kPacketSize>> TTeletextEncoder::EncodePage(const TTeletextPage& page) {
  if (page.Page < 100 || page.Page > 899) throw std::invalid_argument("teletext page out of range");
  // Pages must be 100..899.
  const int magazine = page.Page / 100 % 8;  // magazine 8 is sent as 0
  const int tens = page.Page / 10 % 10;
  const int units = page.Page % 10;
  // The first byte carries the 3-bit magazine and the row's low bit; the second carries the rest
  // of the row. For example, row 5 of page 101 gives Hamming84(9) and Hamming84(2).
  auto address = [&](int row, std::array<uint8_t, kPacketSize>& packet) {
    packet[0] = Hamming84(static_cast<uint8_t>(magazine | ((row & 1) << 3)));
    packet[1] = Hamming84(static_cast<uint8_t>(row >> 1));
  };

  std::vector<std::array<uint8_t, kPacketSize>> packets;
  std::array<uint8_t, kPacketSize> header{};
  address(0, header);
  // The page address goes units first, then tens.
  header[2] = Hamming84(static_cast<uint8_t>(units));
  header[3] = Hamming84(static_cast<uint8_t>(tens));
  header[4] = Hamming84(static_cast<uint8_t>(page.Subcode & 0x0F));                     // S1
  header[5] = Hamming84(static_cast<uint8_t>(((page.Subcode >> 4) & 0x07) | 0x08));     // S2, C4 erase page
  header[6] = Hamming84(static_cast<uint8_t>((page.Subcode >> 8) & 0x0F));              // S3
  header[7] = Hamming84(static_cast<uint8_t>((page.Subcode >> 12) & 0x03));             // S4, C5 C6 clear
  header[8] = Hamming84(0x00);                                                           // C7..C10 clear
  header[9] = Hamming84(0x01);                                                           // C11 serial, C12..C14 0
  // The header text fills 32 characters starting at byte 10.
  PutText(header, 10, page.Header, 32);
  packets.push_back(header);
  // Rows[0..23] become rows 1..24. Empty rows are still sent as spaces, so every page yields 25
  // packets.
  for (int row = 1; row <= 24; ++row) {
    const std::string& text = page.Rows[static_cast<size_t>(row - 1)];
    if (text.size() > 40) throw std::invalid_argument("teletext row longer than 40 bytes");
    std::array<uint8_t, kPacketSize> packet{};
    address(row, packet);
    PutText(packet, 2, text, 40);
    packets.push_back(packet);
  }
  return packets;
}

TBytes TTeletextEncoder::BuildPesData(const std::vector<std::array<uint8_t, kPacketSize>>& packets) {
  // The output holds exactly kUnitsPerPes data units. Unused slots become stuffing units of the
  // same size, so the PES length does not depend on page content.
  if (packets.size() > kUnitsPerPes) throw std::invalid_argument("too many teletext packets for one PES packet");
  TBytes out{0x10};  // data_identifier: EBU data
  for (size_t i = 0; i < kUnitsPerPes; ++i) {
    if (i < packets.size()) {
      out.push_back(0x02);  // EBU teletext non-subtitle data
      out.push_back(0x2C);
      // reserved '11', field_parity 1 (first field), line_offset 7..21
      out.push_back(static_cast<uint8_t>(0xC0 | 0x20 | (7 + i)));
      out.push_back(0xE4);  // framing code 0x27 in transmission order
      for (uint8_t byte : packets[i]) out.push_back(ReverseBits(byte));
    } else {
      out.push_back(0xFF);  // stuffing
      out.push_back(0x2C);
      out.insert(out.end(), 44, 0xFF);
    }
  }
  return out;
}

// Builds page 100 and two subpages of 101 with subcodes 1 and 2, all sharing one header line.
std::vector<TTeletextPage> BuildTestTeletextPages(const std::string& serviceName) {
  // Level-1 spacing attributes.
  constexpr char kRed = 0x01, kGreen = 0x02, kYellow = 0x03, kBlue = 0x04, kMagenta = 0x05, kCyan = 0x06,
                 kWhite = 0x07, kFlash = 0x08, kSteady = 0x09, kNormalSize = 0x0C, kDoubleHeight = 0x0D,
                 kMosaicRed = 0x11, kMosaicGreen = 0x12, kMosaicYellow = 0x13, kMosaicBlue = 0x14,
                 kMosaicCyan = 0x16, kMosaicWhite = 0x17, kContiguous = 0x19, kSeparated = 0x1A,
                 kBlackBackground = 0x1C, kNewBackground = 0x1D, kHold = 0x1E, kRelease = 0x1F;
  // Turns a list of attribute or mosaic codes into a string that can be concatenated with text.
  auto s = [](std::initializer_list<char> codes) { return std::string(codes); };
  // This is exactly 32 characters, the width PutText writes into the header packet.
  const std::string header = "TAVELO TEXT     31 DEC 23:40:00 ";

  TTeletextPage index;
  index.Page = 100;
  index.Header = header;
  index.Rows[0] = s({kDoubleHeight, kYellow}) + "TAVELO TELETEXT" + s({kNormalSize, kWhite}) + "Index";
  // The name is cut to 30 characters so that 1 attribute, 9 label characters and the name fit the
  // 40-byte row limit.
  index.Rows[2] = s({kCyan}) + "Service: " + serviceName.substr(0, 30);
  index.Rows[3] = s({kWhite}) + "101 News in two subpages";
  index.Rows[4] = s({kFlash, kRed}) + "FLASHING" + s({kSteady, kWhite}) + "steady text";
  index.Rows[6] = s({kMosaicRed, 0x7F, 0x7F, 0x7F, 0x7F, kMosaicGreen, 0x7F, 0x7F, 0x7F, 0x7F, kMosaicBlue, 0x7F,
                     0x7F, 0x7F, 0x7F, kWhite}) + "contiguous";
  index.Rows[7] = s({kSeparated, kMosaicYellow, 0x7F, 0x7F, 0x7F, 0x7F, kContiguous, kMosaicCyan, 0x7F, 0x7F, 0x7F,
                     0x7F, kWhite}) + "separated";
  index.Rows[8] = s({kMosaicWhite, 0x21, 0x22, 0x24, 0x28, 0x30, 0x60, 0x35, 0x6A, 0x7F, kWhite}) + "sixels";
  index.Rows[9] = s({kMosaicRed, 0x7F, kHold, kMosaicGreen, 0x7F, kRelease, kMosaicBlue, 0x7F, kWhite}) + "held";
  index.Rows[10] = s({kBlue, kNewBackground, kWhite}) + "white on blue" + s({kBlackBackground, kGreen}) + "green";
  index.Rows[12] = s({kDoubleHeight, kCyan}) + "DOUBLE HEIGHT" + s({kNormalSize, kWhite}) + "normal";
  index.Rows[14] = s({kRed}) + "RED" + s({kGreen}) + "GREEN" + s({kYellow}) + "YELLOW" + s({kBlue}) + "BLUE" +
                   s({kMagenta}) + "MAGENTA";
  index.Rows[15] = s({kCyan}) + "CYAN" + s({kWhite}) + "WHITE";
  index.Rows[23] = s({kRed}) + "100 Index" + s({kGreen}) + "101 News";

  std::vector<TTeletextPage> pages{index};
  // The two subpages share page number 101 and differ in Subcode, which goes into the S1 nibble.
  for (uint16_t subpage = 1; subpage <= 2; ++subpage) {
    TTeletextPage news;
    news.Page = 101;
    news.Subcode = subpage;
    news.Header = header;
    news.Rows[0] = s({kDoubleHeight, kYellow}) + "NEWS " + std::to_string(subpage) + "/2";
    news.Rows[3] = s({kWhite}) + (subpage == 1 ? "First" : "Second") + " subpage of page 101";
    news.Rows[5] = s({kGreen}) + "Back to the index: 100";
    pages.push_back(news);
  }
  return pages;
}

}  // namespace streamgen
