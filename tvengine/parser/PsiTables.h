#pragma once
// Reading the service-information sections the parser uses: programme association (PAT),
// programme map (PMT), service description (SDT) and event information (EIT). Each reader
// takes one whole section as reassembled (its CRC already checked) and returns nothing when
// any length or count in it does not fit, so a malformed section is dropped whole.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr uint8_t kTableIdPat = 0x00;
inline constexpr uint8_t kTableIdPmt = 0x02;
inline constexpr uint8_t kTableIdSdtActual = 0x42;
inline constexpr uint8_t kTableIdEitPresentFollowingActual = 0x4E;
inline constexpr uint8_t kTableIdEitScheduleActualFirst = 0x50;
inline constexpr uint8_t kTableIdEitScheduleActualLast = 0x5F;

// The eight header bytes every long-form section starts with.
struct TSectionHeader {
  uint8_t TableId = 0;
  uint16_t Extension = 0;  // transport stream id, programme number or service id
  uint8_t Version = 0;
  bool CurrentNext = false;
  uint8_t SectionNumber = 0;
  uint8_t LastSectionNumber = 0;
};

// A section split into its header and the bytes between header and CRC.
struct TLongSection {
  TSectionHeader Header;
  std::span<const uint8_t> Body;
};

// Checks the syntax flag, the length field against the span and that the section number
// does not exceed the last one.
std::optional<TLongSection> SplitLongSection(std::span<const uint8_t> section);

struct TPatProgram {
  uint16_t ProgramNumber;
  uint16_t PmtPid;
};

struct TPatSection {
  TSectionHeader Header;
  std::vector<TPatProgram> Programs;  // programme number 0 (the network PID) left out
};

struct TAudioStream {
  uint16_t Pid = 0;
  std::string Language;  // up to three printable characters of the language descriptor
};

// What the service table needs of one programme map.
struct TPmtSection {
  TSectionHeader Header;  // Extension is the programme number
  uint16_t VideoPid = 0;
  uint16_t Ac3Pid = 0;
  uint16_t TeletextPid = 0;
  uint16_t SubtitlePid = 0;
  bool Scrambled = false;  // a conditional-access descriptor on the programme or a stream
  std::vector<TAudioStream> Audio;  // MPEG audio streams in map order
};

struct TSdtService {
  uint16_t ServiceId = 0;
  bool FreeCaMode = false;
  bool HasServiceDescriptor = false;
  uint8_t ServiceType = 0;
  std::string ProviderName;  // Windows-1252
  std::string ServiceName;   // Windows-1252
};

struct TSdtSection {
  TSectionHeader Header;  // Extension is the transport stream id
  std::vector<TSdtService> Services;
};

struct TEitEvent {
  uint16_t EventId = 0;
  uint16_t StartMjd = 0;
  uint8_t StartBcd[3] = {};
  uint8_t DurationBcd[3] = {};
  std::string Name;  // Windows-1252, from the first short event descriptor
  std::string Text;  // its text, or the extended event text when that is empty
};

struct TEitSection {
  TSectionHeader Header;  // Extension is the service id
  std::vector<TEitEvent> Events;
};

std::optional<TPatSection> ParsePat(std::span<const uint8_t> section);
std::optional<TPmtSection> ParsePmt(std::span<const uint8_t> section);
std::optional<TSdtSection> ParseSdt(std::span<const uint8_t> section);
std::optional<TEitSection> ParseEit(std::span<const uint8_t> section);
