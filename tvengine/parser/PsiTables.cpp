/*
 * Parses the long-form sections of MPEG-2/DVB service information into plain structures: programme
 * association, programme map, service description and event information. Each parser first checks
 * the section through SplitLongSection, which tests the syntax flag, the stated length and the
 * section numbering, and strips the 8 header bytes and 4 trailing CRC bytes. It then walks the
 * body, checking every length field against what remains. A length that runs past its enclosing
 * loop rejects the whole section, so a parser never returns a partly read one. Descriptor loops go
 * through ForEachDescriptor and texts through DvbTextToCp1252.
 */
#include "PsiTables.h"

#include "DvbText.h"

namespace {

constexpr uint8_t kTagCa = 0x09;
constexpr uint8_t kTagLanguage = 0x0A;
constexpr uint8_t kTagService = 0x48;
constexpr uint8_t kTagShortEvent = 0x4D;
constexpr uint8_t kTagExtendedEvent = 0x4E;
constexpr uint8_t kTagTeletext = 0x56;
constexpr uint8_t kTagSubtitling = 0x59;
constexpr uint8_t kTagAc3 = 0x6A;
constexpr uint8_t kTagEnhancedAc3 = 0x7A;

// The caller must ensure that at + 1 lies inside b.
uint16_t Be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// Walks a descriptor loop; false when a descriptor runs past the loop.
template <typename Fn>
bool ForEachDescriptor(std::span<const uint8_t> loop, Fn&& fn) {
  size_t pos = 0;
  while (pos < loop.size()) {
    // A tag and a length byte must both fit, so one stray trailing byte fails the loop.
    if (loop.size() - pos < 2) return false;
    const uint8_t tag = loop[pos];
    const size_t length = loop[pos + 1];
    // Written as a subtraction so it cannot overflow; the check above keeps pos + 2 within the
    // loop.
    if (loop.size() - pos - 2 < length) return false;
    fn(tag, loop.subspan(pos + 2, length));
    pos += 2 + length;
  }
  return true;
}

// A length-prefixed text inside a descriptor; false when it runs past the descriptor.
bool ReadText(std::span<const uint8_t> d, size_t& pos, std::string& out) {
  if (pos >= d.size()) return false;
  // The first byte is the text's length; a length of 0 gives the empty string.
  const size_t length = d[pos++];
  if (d.size() - pos < length) return false;
  out = DvbTextToCp1252(d.subspan(pos, length));
  pos += length;
  return true;
}

// Keeps only printable ASCII other than space, so padding or control bytes in the code are
// dropped.
std::string LanguageCode(std::span<const uint8_t> code) {
  std::string out;
  for (const uint8_t c : code)
    if (c > 0x20 && c < 0x7F) out += static_cast<char>(c);
  return out;
}

bool IsVideoStreamType(uint8_t type) { return type == 0x01 || type == 0x02 || type == 0x1B || type == 0x24; }
bool IsMpegAudioStreamType(uint8_t type) { return type == 0x03 || type == 0x04; }

}  // namespace

std::optional<TLongSection> SplitLongSection(std::span<const uint8_t> section) {
  if (section.size() < 12) return std::nullopt;  // 8 header bytes and the CRC
  if ((section[1] & 0x80) == 0) return std::nullopt;
  // The 12-bit section length counts the bytes after the first three, so the span must hold
  // exactly one section; a 12-byte section states 9.
  const size_t length = ((section[1] & 0x0F) << 8) | section[2];
  if (length + 3 != section.size()) return std::nullopt;
  TLongSection s;
  s.Header.TableId = section[0];
  s.Header.Extension = Be16(section, 3);
  s.Header.Version = (section[5] >> 1) & 0x1F;
  s.Header.CurrentNext = (section[5] & 0x01) != 0;
  s.Header.SectionNumber = section[6];
  s.Header.LastSectionNumber = section[7];
  if (s.Header.SectionNumber > s.Header.LastSectionNumber) return std::nullopt;
  // For the smallest section, 12 bytes, the body is empty.
  s.Body = section.subspan(8, section.size() - 12);
  return s;
}

std::optional<TPatSection> ParsePat(std::span<const uint8_t> section) {
  const auto s = SplitLongSection(section);
  // Each entry is 4 bytes, a programme number and a 13-bit PID; a body that is not a whole number
  // of entries is rejected.
  if (!s || s->Header.TableId != kTableIdPat || s->Body.size() % 4 != 0) return std::nullopt;
  TPatSection pat;
  pat.Header = s->Header;
  for (size_t pos = 0; pos < s->Body.size(); pos += 4) {
    const uint16_t program = Be16(s->Body, pos);
    const uint16_t pid = Be16(s->Body, pos + 2) & 0x1FFF;
    // Programme number 0 names the network PID rather than a programme.
    if (program != 0) pat.Programs.push_back({program, pid});
  }
  return pat;
}

std::optional<TPmtSection> ParsePmt(std::span<const uint8_t> section) {
  const auto s = SplitLongSection(section);
  if (!s || s->Header.TableId != kTableIdPmt || s->Body.size() < 4) return std::nullopt;
  TPmtSection pmt;
  pmt.Header = s->Header;
  const auto body = s->Body;
  // The body starts with the PCR PID (2 bytes) and then the 12-bit length of the programme-level
  // descriptors.
  const size_t programInfoLength = Be16(body, 2) & 0x0FFF;
  if (body.size() - 4 < programInfoLength) return std::nullopt;
  // A CA descriptor anywhere, at programme or stream level, marks the whole programme scrambled.
  if (!ForEachDescriptor(body.subspan(4, programInfoLength), [&](uint8_t tag, auto) {
        if (tag == kTagCa) pmt.Scrambled = true;
      }))
    return std::nullopt;
  size_t pos = 4 + programInfoLength;
  while (pos < body.size()) {
    // Each stream entry has a 5-byte head: type, 13-bit PID and 12-bit descriptor length.
    if (body.size() - pos < 5) return std::nullopt;
    const uint8_t type = body[pos];
    const uint16_t pid = Be16(body, pos + 1) & 0x1FFF;
    const size_t infoLength = Be16(body, pos + 3) & 0x0FFF;
    pos += 5;
    if (body.size() - pos < infoLength) return std::nullopt;
    bool ac3 = false, teletext = false, subtitles = false;
    std::string language;
    if (!ForEachDescriptor(body.subspan(pos, infoLength), [&](uint8_t tag, std::span<const uint8_t> d) {
          // Only the first language descriptor of at least 3 bytes sets the stream's language.
          if (tag == kTagCa) pmt.Scrambled = true;
          else if (tag == kTagAc3 || tag == kTagEnhancedAc3) ac3 = true;
          else if (tag == kTagTeletext) teletext = true;
          else if (tag == kTagSubtitling) subtitles = true;
          else if (tag == kTagLanguage && d.size() >= 3 && language.empty()) language = LanguageCode(d.first(3));
        }))
      return std::nullopt;
    pos += infoLength;
    // Only the first stream of each kind is kept, with 0 meaning unset, except MPEG audio, where
    // every stream is listed. For type 0x06, AC-3 takes precedence over teletext, and teletext
    // over subtitles.
    if (IsVideoStreamType(type)) {
      if (pmt.VideoPid == 0) pmt.VideoPid = pid;
    } else if (IsMpegAudioStreamType(type)) {
      pmt.Audio.push_back({pid, language});
    } else if (type == 0x81 || (type == 0x06 && ac3)) {
      if (pmt.Ac3Pid == 0) pmt.Ac3Pid = pid;
    } else if (type == 0x06 && teletext) {
      if (pmt.TeletextPid == 0) pmt.TeletextPid = pid;
    } else if (type == 0x06 && subtitles) {
      if (pmt.SubtitlePid == 0) pmt.SubtitlePid = pid;
    }
  }
  return pmt;
}

std::optional<TSdtSection> ParseSdt(std::span<const uint8_t> section) {
  const auto s = SplitLongSection(section);
  if (!s || s->Header.TableId != kTableIdSdtActual || s->Body.size() < 3) return std::nullopt;
  TSdtSection sdt;
  sdt.Header = s->Header;
  const auto body = s->Body;
  size_t pos = 3;  // original network id and a reserved byte
  while (pos < body.size()) {
    if (body.size() - pos < 5) return std::nullopt;
    TSdtService service;
    service.ServiceId = Be16(body, pos);
    // Bit 4 of this byte is the free-CA flag, while its low 4 bits begin the loop length read on
    // the next line.
    service.FreeCaMode = (body[pos + 3] & 0x10) != 0;
    const size_t loopLength = Be16(body, pos + 3) & 0x0FFF;
    pos += 5;
    if (body.size() - pos < loopLength) return std::nullopt;
    bool ok = true;
    if (!ForEachDescriptor(body.subspan(pos, loopLength), [&](uint8_t tag, std::span<const uint8_t> d) {
          // Only the first service descriptor counts; any later one is skipped unread, even a
          // malformed one.
          if (tag != kTagService || service.HasServiceDescriptor) return;
          if (d.empty()) { ok = false; return; }
          service.ServiceType = d[0];
          size_t at = 1;
          // The provider name comes before the service name; if either runs past the descriptor,
          // ok turns false and the section is rejected.
          ok = ReadText(d, at, service.ProviderName) && ReadText(d, at, service.ServiceName);
          service.HasServiceDescriptor = ok;
        }) || !ok)
      return std::nullopt;
    pos += loopLength;
    // A service without a service descriptor is still listed, with HasServiceDescriptor false.
    sdt.Services.push_back(std::move(service));
  }
  return sdt;
}

std::optional<TEitSection> ParseEit(std::span<const uint8_t> section) {
  const auto s = SplitLongSection(section);
  // Accepts every table id from kTableIdEitPresentFollowingActual through 0x6F.
  if (!s || s->Header.TableId < kTableIdEitPresentFollowingActual || s->Header.TableId > 0x6F || s->Body.size() < 6)
    return std::nullopt;
  TEitSection eit;
  eit.Header = s->Header;
  const auto body = s->Body;
  size_t pos = 6;  // transport stream id, original network id, segment last section, last table id
  while (pos < body.size()) {
    // Each event head is 12 bytes: id, start MJD, three BCD start bytes, three BCD duration bytes,
    // then a 16-bit field whose low 12 bits are the loop length.
    if (body.size() - pos < 12) return std::nullopt;
    TEitEvent event;
    event.EventId = Be16(body, pos);
    event.StartMjd = Be16(body, pos + 2);
    for (int i = 0; i < 3; ++i) {
      event.StartBcd[i] = body[pos + 4 + i];
      event.DurationBcd[i] = body[pos + 7 + i];
    }
    const size_t loopLength = Be16(body, pos + 10) & 0x0FFF;
    pos += 12;
    if (body.size() - pos < loopLength) return std::nullopt;
    bool ok = true, haveShort = false;
    std::string extended;
    if (!ForEachDescriptor(body.subspan(pos, loopLength), [&](uint8_t tag, std::span<const uint8_t> d) {
          // Only the first short-event descriptor is read; text that runs past it rejects the
          // section.
          if (tag == kTagShortEvent && !haveShort) {
            size_t at = 3;  // language code
            ok = ok && d.size() >= 3 && ReadText(d, at, event.Name) && ReadText(d, at, event.Text);
            haveShort = true;
          } else if (tag == kTagExtendedEvent) {
            // descriptor number, language, the item list, then the text
            if (d.size() < 5 || d.size() - 5 < d[4]) { ok = false; return; }
            // d[4] is the length of the item list, which is skipped so that the text right after
            // it can be read.
            size_t at = 5 + d[4];
            std::string text;
            if (!ReadText(d, at, text)) { ok = false; return; }
            // Extended texts are joined in loop order without separators, and descriptor numbers
            // are not checked.
            extended += text;
          }
        }) || !ok)
      return std::nullopt;
    pos += loopLength;
    // The extended text is used only when the short descriptor gave no description; for example,
    // an empty short text with extended parts "Ab" and "cd" gives "Abcd".
    if (event.Text.empty()) event.Text = std::move(extended);
    eit.Events.push_back(std::move(event));
  }
  return eit;
}
