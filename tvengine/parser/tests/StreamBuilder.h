#pragma once
// Builds small transport streams in memory for the parser's tests, fuzz seeds and
// benchmark: service-information sections with correct CRCs, teletext and subtitle PES
// packets, and the packets that carry them with running continuity counters.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using TBytes = std::vector<uint8_t>;

class TStreamBuilder {
 public:
  struct TPmtStream {
    uint8_t StreamType;
    uint16_t Pid;
    TBytes Descriptors;
  };
  struct TSdtService {
    uint16_t ServiceId;
    bool FreeCaMode;
    TBytes Descriptors;
  };
  struct TEitEvent {
    uint16_t EventId;
    uint16_t StartMjd;
    uint32_t StartBcd;     // 0xHHMMSS
    uint32_t DurationBcd;  // 0xHHMMSS
    TBytes Descriptors;
  };
  struct TSegment {
    uint8_t Type;
    TBytes Data;
  };

  // ---- Sections (each returned whole, CRC included) ----
  static TBytes LongSection(uint8_t tableId, uint16_t extension, uint8_t version, uint8_t section,
                            uint8_t lastSection, std::span<const uint8_t> body);
  static TBytes Pat(uint16_t transportStreamId, uint8_t version,
                    const std::vector<std::pair<uint16_t, uint16_t>>& programsAndPids, uint8_t section = 0,
                    uint8_t lastSection = 0);
  static TBytes Pmt(uint16_t program, uint8_t version, uint16_t pcrPid, const std::vector<TPmtStream>& streams,
                    std::span<const uint8_t> programDescriptors = {});
  static TBytes Sdt(uint16_t transportStreamId, uint8_t version, const std::vector<TSdtService>& services,
                    uint8_t section = 0, uint8_t lastSection = 0);
  static TBytes Eit(uint8_t tableId, uint16_t serviceId, uint8_t version, uint8_t section, uint8_t lastSection,
                    const std::vector<TEitEvent>& events);

  // ---- Descriptors ----
  static TBytes Descriptor(uint8_t tag, std::span<const uint8_t> body);
  static TBytes ServiceDescriptor(uint8_t serviceType, std::string_view provider, std::string_view name);
  static TBytes ShortEventDescriptor(std::string_view language, std::string_view name, std::string_view text);
  static TBytes ExtendedEventDescriptor(uint8_t number, uint8_t last, std::string_view text);
  static TBytes LanguageDescriptor(std::string_view language);
  static TBytes TeletextDescriptor();
  static TBytes SubtitlingDescriptor(uint16_t compositionPage);
  static TBytes Ac3Descriptor();
  static TBytes CaDescriptor();
  static TBytes Text(std::string_view text) { return TBytes(text.begin(), text.end()); }

  // ---- Teletext ----
  // Byte with odd parity in bit 7.
  static uint8_t OddParity(uint8_t c);
  static uint8_t Hamming84(uint8_t value);
  // 42-byte teletext packets in teletext bit order (not yet reversed for the data unit).
  static TBytes TeletextHeader(int32_t magazine, int32_t pageTens, int32_t pageUnits, int32_t subcode,
                               std::string_view text, bool serial = false, bool erase = false);
  static TBytes TeletextRow(int32_t magazine, int32_t row, std::string_view text);
  // One PES packet holding the packets as EBU teletext data units.
  static TBytes TeletextPes(const std::vector<TBytes>& packets);

  // ---- Subtitles ----
  static TBytes SubtitlePes(uint16_t pageId, const std::vector<TSegment>& segments);
  static TSegment PageComposition(uint8_t version, uint8_t state,
                                  const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>& regions);
  // depthCode 1 = 2 bits, 2 = 4 bits, 3 = 8 bits
  static TSegment RegionComposition(uint8_t regionId, uint16_t width, uint16_t height, uint8_t depthCode,
                                    uint8_t clutId, uint8_t background,
                                    const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& objects);
  // Full-range entries: id, Y, Cr, Cb, T; for 2-, 4- and 8-bit tables.
  static TSegment ClutDefinition(uint8_t clutId, const std::vector<std::array<uint8_t, 5>>& entries);
  // A bitmap object as 2-bit (bits 2) or 8-bit (bits 8) pixel strings, split into fields.
  static TSegment ObjectData(uint16_t objectId, const std::vector<std::vector<uint8_t>>& rows, int32_t bits);
  static TSegment EndOfDisplaySet() { return {0x80, {}}; }

  // ---- Packets ----
  void AddSection(uint16_t pid, std::span<const uint8_t> section);
  void AddPes(uint16_t pid, std::span<const uint8_t> pes);
  // count packets of payload filler on pid (video-like data the parser passes over)
  void AddFiller(uint16_t pid, size_t count, uint8_t value = 0xAA);
  void AddRaw(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  const TBytes& Bytes() const { return bytes_; }
  size_t PacketCount() const { return bytes_.size() / 188; }
  void Clear() { bytes_.clear(); }

 private:
  uint8_t NextCounter(uint16_t pid);

  TBytes bytes_;
  std::map<uint16_t, uint8_t> counters_;
};
