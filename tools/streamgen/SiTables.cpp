/*
 * Serialises PSI/SI sections and descriptors byte by byte into growing vectors. Table builders
 * write their loop into a body, and BuildLongSection wraps that body with the header and CRC.
 * Descriptors are built as tag, length and body, and callers pass them as raw bytes into the loops
 * of PMT, SDT and EIT entries. Size limits throw std::invalid_argument rather than truncating.
 */
#include "SiTables.h"

#include "Crc32.h"

#include <array>
#include <stdexcept>

namespace streamgen {
namespace {

// Writes the low 16 bits big-endian. Callers OR reserved bits into the top of the value before
// passing it.
void Put16(TBytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Writes a one-byte length and then the raw bytes. Text over 255 bytes cannot be expressed in that
// byte, so it throws.
void PutText(TBytes& out, std::string_view text) {
  if (text.size() > 255) throw std::invalid_argument("descriptor text longer than 255 bytes");
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Always writes exactly three bytes: longer codes are cut and shorter ones are padded with spaces.
void PutLanguage(TBytes& out, std::string_view language) {
  for (size_t i = 0; i < 3; ++i) out.push_back(i < language.size() ? static_cast<uint8_t>(language[i]) : ' ');
}

TBytes Descriptor(uint8_t tag, const TBytes& body) {
  if (body.size() > 255) throw std::invalid_argument("descriptor longer than 255 bytes");
  TBytes out{tag, static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The four high bits share the 16-bit word with a 12-bit loop length. A loop over 0xFFF bytes
// would overflow into those bits, so it throws.
void PutLoop(TBytes& out, uint8_t highBits, std::span<const uint8_t> loop) {
  if (loop.size() > 0xFFF) throw std::invalid_argument("descriptor loop too long");
  Put16(out, (static_cast<uint32_t>(highBits) << 12) | static_cast<uint32_t>(loop.size()));
  out.insert(out.end(), loop.begin(), loop.end());
}

// Packs two decimal digits into one byte, for example 59 → 0x59. Values are expected in 0..99.
uint8_t Bcd(int32_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

}  // namespace

TBytes BuildLongSection(uint8_t tableId, bool siBit, uint16_t extension, uint8_t version, uint8_t sectionNumber,
                        uint8_t lastSectionNumber, std::span<const uint8_t> body) {
  // section_length counts the five header bytes after it, the body and the four CRC bytes. The
  // 4093 limit keeps the whole section, including the three leading bytes, within 4096.
  const size_t length = 5 + body.size() + 4;
  if (length > 4093) throw std::invalid_argument("section longer than 4096 bytes");
  TBytes out{tableId};
  Put16(out, 0x8000u | (siBit ? 0x4000u : 0u) | 0x3000u | static_cast<uint32_t>(length));
  Put16(out, extension);
  // The two reserved bits are set, the version is kept to 5 bits, and current_next_indicator is 1.
  out.push_back(static_cast<uint8_t>(0xC0 | ((version & 0x1F) << 1) | 0x01));
  out.push_back(sectionNumber);
  out.push_back(lastSectionNumber);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers every byte from table_id through the body and is appended most significant byte
  // first.
  const uint32_t crc = MpegCrc32(out);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
  return out;
}

// Short sections carry no CRC, so the body length is the whole section_length. The top bit of
// 0x7000 stays clear for section_syntax_indicator 0.
TBytes BuildShortSection(uint8_t tableId, std::span<const uint8_t> body) {
  if (body.size() > 4093) throw std::invalid_argument("section longer than 4096 bytes");
  TBytes out{tableId};
  Put16(out, 0x7000u | static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TBytes BuildPat(uint16_t transportStreamId, std::span<const TPatEntry> programs) {
  TBytes body;
  for (const auto& program : programs) {
    Put16(body, program.ProgramNumber);
    // Each program takes four bytes: the number, then three reserved bits above the 13-bit PID.
    Put16(body, 0xE000u | program.Pid);
  }
  return BuildLongSection(0x00, false, transportStreamId, 0, 0, 0, body);
}

TBytes BuildPmt(uint16_t programNumber, uint16_t pcrPid, std::span<const uint8_t> programDescriptors,
                std::span<const TPmtStream> streams) {
  TBytes body;
  Put16(body, 0xE000u | pcrPid);
  PutLoop(body, 0xF, programDescriptors);
  for (const auto& stream : streams) {
    body.push_back(stream.StreamType);
    Put16(body, 0xE000u | stream.Pid);
    PutLoop(body, 0xF, stream.Descriptors);
  }
  return BuildLongSection(0x02, false, programNumber, 0, 0, 0, body);
}

TBytes BuildSdt(uint16_t transportStreamId, uint16_t originalNetworkId, std::span<const TSdtService> services) {
  TBytes body;
  Put16(body, originalNetworkId);
  // This is the reserved byte after original_network_id.
  body.push_back(0xFF);
  for (const auto& service : services) {
    Put16(body, service.ServiceId);
    // The six reserved bits are set; bit 1 is EIT_schedule_flag and bit 0 is
    // EIT_present_following_flag.
    body.push_back(static_cast<uint8_t>(0xFC | (service.EitSchedule ? 2 : 0) | (service.EitPresentFollowing ? 1 : 0)));
    // running_status 4 (running), free_CA_mode, descriptors_loop_length
    PutLoop(body, static_cast<uint8_t>((4 << 1) | (service.FreeCaMode ? 1 : 0)), service.Descriptors);
  }
  return BuildLongSection(0x42, true, transportStreamId, 0, 0, 0, body);
}

TBytes BuildEit(const TEitHeader& header, std::span<const TEitEvent> events) {
  TBytes body;
  Put16(body, header.TransportStreamId);
  Put16(body, header.OriginalNetworkId);
  body.push_back(header.SegmentLastSectionNumber);
  body.push_back(header.LastTableId);
  for (const auto& event : events) {
    Put16(body, event.EventId);
    if (event.StartUtc) {
      const TBytes start = EncodeDvbTime(*event.StartUtc);
      body.insert(body.end(), start.begin(), start.end());
    } else {
      // A missing start time is sent as five 0xFF bytes, the undefined value.
      body.insert(body.end(), 5, 0xFF);
    }
    const TBytes duration = EncodeBcdDuration(event.DurationSeconds);
    body.insert(body.end(), duration.begin(), duration.end());
    // Only the low three bits of RunningStatus are used, placed above a free_CA_mode of 0.
    PutLoop(body, static_cast<uint8_t>((event.RunningStatus & 7) << 1), event.Descriptors);
  }
  return BuildLongSection(header.TableId, true, header.ServiceId, header.Version, header.SectionNumber,
                          header.LastSectionNumber, body);
}

TBytes BuildTdt(int64_t utcSeconds) { return BuildShortSection(0x70, EncodeDvbTime(utcSeconds)); }

// For example, 90061 seconds gives 1 day, so MJD 40588, then 01:01:01. That produces 9E 8C 01 01
// 01.
TBytes EncodeDvbTime(int64_t utcSeconds) {
  if (utcSeconds < 0) throw std::invalid_argument("time before 1970");
  const int64_t days = utcSeconds / 86400;
  const int64_t secondsOfDay = utcSeconds % 86400;
  const int64_t mjd = days + 40587;  // MJD of 1970-01-01
  TBytes out;
  Put16(out, static_cast<uint32_t>(mjd));
  out.push_back(Bcd(static_cast<int32_t>(secondsOfDay / 3600)));
  out.push_back(Bcd(static_cast<int32_t>(secondsOfDay / 60 % 60)));
  out.push_back(Bcd(static_cast<int32_t>(secondsOfDay % 60)));
  return out;
}

TBytes EncodeBcdDuration(int32_t seconds) {
  // The upper bound keeps hours to two BCD digits. For example, 5400 seconds gives 01 30 00.
  if (seconds < 0 || seconds >= 100 * 3600) throw std::invalid_argument("duration out of range");
  return {Bcd(seconds / 3600), Bcd(seconds / 60 % 60), Bcd(seconds % 60)};
}

TBytes ServiceDescriptor(uint8_t serviceType, std::string_view provider, std::string_view name) {
  TBytes body{serviceType};
  PutText(body, provider);
  PutText(body, name);
  return Descriptor(0x48, body);
}

TBytes ShortEventDescriptor(std::string_view language, std::string_view name, std::string_view text) {
  TBytes body;
  PutLanguage(body, language);
  PutText(body, name);
  PutText(body, text);
  return Descriptor(0x4D, body);
}

TBytes LanguageDescriptor(std::string_view language) {
  TBytes body;
  PutLanguage(body, language);
  body.push_back(0x00);  // audio_type undefined
  return Descriptor(0x0A, body);
}

TBytes Ac3Descriptor() { return Descriptor(0x6A, TBytes{0x00}); }

TBytes TeletextDescriptor(std::string_view language, int32_t page) {
  TBytes body;
  PutLanguage(body, language);
  // Magazine 8 wraps to 0, and the top five bits carry teletext_type 1. For example, page 100
  // gives 0x09 0x00.
  const int32_t magazine = page / 100 % 8;
  body.push_back(static_cast<uint8_t>((0x01 << 3) | magazine));
  body.push_back(Bcd(page % 100));
  return Descriptor(0x56, body);
}

TBytes SubtitlingDescriptor(std::string_view language, uint16_t compositionPage, uint16_t ancillaryPage) {
  TBytes body;
  PutLanguage(body, language);
  body.push_back(0x10);  // DVB subtitles, no aspect ratio
  Put16(body, compositionPage);
  Put16(body, ancillaryPage);
  return Descriptor(0x59, body);
}

TBytes CaDescriptor(uint16_t caSystemId, uint16_t caPid) {
  TBytes body;
  Put16(body, caSystemId);
  // Three reserved bits sit above the 13-bit CA PID.
  Put16(body, 0xE000u | caPid);
  return Descriptor(0x09, body);
}

}  // namespace streamgen
