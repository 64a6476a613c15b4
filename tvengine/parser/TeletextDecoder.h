#pragma once
// Decodes teletext carried in PES packets (EBU data units of 46 bytes) into whole pages
// of 24 rows of 40 characters. A page is finished when the next page header of its
// magazine arrives (of any magazine in serial transmission). A header with the erase-page
// flag (C4) starts from a blank page; without it the rows of the page's last transmission
// stay until they are sent again.
//
// Finished page, 972 bytes:
//    0   2  page number 100-899, little-endian
//    2   2  subpage 0-79 (the decimal subcode; 0 when the subcode is not decimal)
//    4   2  control bits C4 (bit 0) to C14 (bit 10) of the header
//    6   6  zero
//   12 960  rows 1 to 24, 40 bytes each, as received with their parity bit: row 1 is the
//           header row with columns 1-8 as spaces, rows 2-24 are packets 1-23; rows not
//           received are kept from the page's last transmission, or spaces after an erase
//
// The sink learns whether a finished page is the same, byte for byte, as the last one it
// was given for that page and subpage since the last Reset (a carousel repeats its pages).
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

class TTeletextDecoder {
 public:
  static constexpr size_t kPageSize = 972;
  static constexpr size_t kHeaderSize = 12;
  using TPage = std::array<uint8_t, kPageSize>;
  using TPageSink = std::function<void(int32_t page, int32_t subpage, const TPage& data, bool repeated)>;

  explicit TTeletextDecoder(TPageSink sink) : sink_(std::move(sink)) { Reset(); }

  // One whole PES packet of the teletext PID.
  void DecodePes(std::span<const uint8_t> pes);
  // Forgets pages in progress.
  void Reset();

  // Hamming 8/4 value of a byte in transmission order after bit reversal; -1 when two or
  // more bits are wrong (one wrong bit is corrected).
  static int32_t DecodeHamming84(uint8_t byte);

 private:
  struct TMagazinePage {
    bool Active = false;
    int32_t Page = 0;  // 0 while the header's page number is not decimal
    int32_t Subpage = 0;
    TPage Data{};
  };

  void DecodePacket(std::span<const uint8_t, 42> packet);
  void StartPage(int32_t magazine, std::span<const uint8_t, 42> packet);
  void Finish(TMagazinePage& page);

  TPageSink sink_;
  std::array<TMagazinePage, 8> magazines_{};
  // The last finished content of each page and subpage (key page x 100 + subpage), the
  // start of its next transmission without an erase. Bounded: a stream cannot grow it
  // past kMaxRemembered pages.
  std::unordered_map<int32_t, TPage> remembered_;
  static constexpr size_t kMaxRemembered = 2048;
};
