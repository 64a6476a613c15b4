#pragma once
// Builders of MPEG-2 PSI and DVB SI sections (PAT, PMT, SDT, EIT, TDT) and the
// descriptors the test streams use. Every long section ends in its CRC-32.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace streamgen {

using TBytes = std::vector<uint8_t>;

// A section with section_syntax_indicator 1. `siBit` is the bit after it: 0 for PAT/PMT,
// 1 for DVB SI tables. `body` is what follows last_section_number.
TBytes BuildLongSection(uint8_t tableId, bool siBit, uint16_t extension, uint8_t version, uint8_t sectionNumber,
                        uint8_t lastSectionNumber, std::span<const uint8_t> body);
// A section with section_syntax_indicator 0 (TDT, ECM and private data sections).
TBytes BuildShortSection(uint8_t tableId, std::span<const uint8_t> body);

struct TPatEntry {
  uint16_t ProgramNumber = 0;
  uint16_t Pid = 0;
};
TBytes BuildPat(uint16_t transportStreamId, std::span<const TPatEntry> programs);

struct TPmtStream {
  uint8_t StreamType = 0;
  uint16_t Pid = 0;
  TBytes Descriptors;
};
TBytes BuildPmt(uint16_t programNumber, uint16_t pcrPid, std::span<const uint8_t> programDescriptors,
                std::span<const TPmtStream> streams);

struct TSdtService {
  uint16_t ServiceId = 0;
  bool EitSchedule = false;
  bool EitPresentFollowing = false;
  bool FreeCaMode = false;
  TBytes Descriptors;
};
TBytes BuildSdt(uint16_t transportStreamId, uint16_t originalNetworkId, std::span<const TSdtService> services);

struct TEitEvent {
  uint16_t EventId = 0;
  std::optional<int64_t> StartUtc;  // seconds since 1970; none = undefined (all bits 1)
  int32_t DurationSeconds = 0;
  uint8_t RunningStatus = 0;        // 1 not running, 4 running
  TBytes Descriptors;
};
struct TEitHeader {
  uint8_t TableId = 0x4E;
  uint16_t ServiceId = 0;
  uint16_t TransportStreamId = 0;
  uint16_t OriginalNetworkId = 0;
  uint8_t Version = 0;
  uint8_t SectionNumber = 0;
  uint8_t LastSectionNumber = 0;
  uint8_t SegmentLastSectionNumber = 0;
  uint8_t LastTableId = 0x4E;
};
TBytes BuildEit(const TEitHeader& header, std::span<const TEitEvent> events);
TBytes BuildTdt(int64_t utcSeconds);

// 16-bit MJD and six BCD digits of the UTC time.
TBytes EncodeDvbTime(int64_t utcSeconds);
// Six BCD digits hhmmss; hours up to 99.
TBytes EncodeBcdDuration(int32_t seconds);

TBytes ServiceDescriptor(uint8_t serviceType, std::string_view provider, std::string_view name);
TBytes ShortEventDescriptor(std::string_view language, std::string_view name, std::string_view text);
TBytes LanguageDescriptor(std::string_view language);
TBytes Ac3Descriptor();
// One entry: teletext_type 1 (initial page) for `page` given as three decimal digits (100).
TBytes TeletextDescriptor(std::string_view language, int32_t page);
TBytes SubtitlingDescriptor(std::string_view language, uint16_t compositionPage, uint16_t ancillaryPage);
TBytes CaDescriptor(uint16_t caSystemId, uint16_t caPid);

}  // namespace streamgen
