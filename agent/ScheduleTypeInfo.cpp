/*
 * Turns the first line of SPInfo.cfg into capability flags, and the flags into a numbered source
 * list. BuildSourceList adds the first device's sources, records their count in
 * FirstDeviceSourceCount, then adds the second device's. GetSourceCode compares a 1-based position
 * against that count to set CurrentDeviceIndex, so the list must be rebuilt after the capabilities
 * change. SourcesConflict reads TheOEMInfo, or default values when it is absent.
 */
#include "ScheduleTypeInfo.h"

#include "Folders.h"
#include "MultiLangInfo.h"
#include "OEMInfo.h"

int32_t FirstDeviceSourceCount = 0;
int32_t CurrentDeviceIndex = 0;
std::unique_ptr<TScheduleTypeInfo> TheScheduleTypeInfo;

namespace {

// Only the first line counts, seven characters long; anything larger is no capability file.
constexpr size_t kMaxCapabilityFileBytes = 4096;

// The caption of key combined as given, or the English name without a caption.
QString Named(std::string_view key, const QString& before, const QString& after, const char* english) {
  const QString caption = GetLangCaption(key);
  if (caption.isEmpty()) return QString::fromLatin1(english);
  return before + caption + after;
}

}  // namespace

TScheduleTypeInfo::TScheduleTypeInfo(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {
  LoadCapabilities();
}

uint16_t TScheduleTypeInfo::ParseCapabilityLine(std::string_view line) {
  struct Position {
    uint16_t one;
    uint16_t two;
  };
  // Position i of the line selects row i: '1' adds the first-device flag, '2' adds the row's
  // second value, and any other character adds nothing. For example "2100000" gives kCapTV |
  // kCapTV2 | kCapAV. A '2' in the ATSC or DVBS position adds nothing.
  static constexpr std::array<Position, 7> kPositions{{
      {kCapTV, kCapTV | kCapTV2},
      {kCapAV, kCapAV | kCapAV2},
      {kCapFM, kCapFM | kCapFM2},
      {kCapATSC, 0},
      {kCapDVBT, kCapDVBT | kCapDVBT2},
      {kCapDVBS, 0},
      {kCapYPbPr, kCapYPbPr2},
  }};
  uint16_t flags = 0;
  for (size_t i = 0; i < kPositions.size() && i < line.size(); ++i) {
    if (line[i] == '1') flags |= kPositions[i].one;
    if (line[i] == '2') flags |= kPositions[i].two;
  }
  return flags;
}

void TScheduleTypeInfo::LoadCapabilities() {
  ImageListSelector = 2;
  Capabilities = kDefaultCapabilities;
  std::string text;
  // An unreadable, oversized or empty file keeps the defaults set just above.
  if (!platform::ReadSmallRegularFile(dataFolder_ + "SPInfo.cfg", text, kMaxCapabilityFileBytes) || text.empty()) return;
  // Without a line break end is npos and substr takes the whole text; a file starting with a line
  // break gives an empty line and so no flags.
  const size_t end = text.find_first_of("\r\n");
  Capabilities = ParseCapabilityLine(std::string_view(text).substr(0, end));
}

void TScheduleTypeInfo::Add(uint8_t source, const QString& name) {
  if (Count >= kMaxSourceEntries) return;
  Entries[static_cast<size_t>(Count)] = {source, name};
  ++Count;
}

void TScheduleTypeInfo::BuildSourceList() {
  Count = 0;
  // Cleared so that entries of an earlier build do not remain past the new Count.
  Entries.fill({});
  const QString tv = QStringLiteral("TV ");
  const uint16_t f = Capabilities;
  if (f & kCapTV) {
    Add(csTVAntenna, Named("Antenna", tv, {}, "Antenna"));
    Add(csTVCable, Named("Cable", tv, {}, "Cable"));
    Add(csTVMemory, Named("Memory", tv, {}, "Memory"));
  }
  if (f & kCapAV) {
    Add(csComposite, Named("Composite", {}, {}, "Composite"));
    Add(csSVideo, Named("SVideo", {}, {}, "SVideo"));
  }
  if (f & kCapYPbPr) Add(csYPbPr, Named("YPBPR", {}, {}, "YPbPr"));
  if (f & kCapFM) Add(csFM, QStringLiteral("FM"));
  if (f & kCapATSC) Add(csATSC, QStringLiteral("ATSC"));
  if (f & kCapDVBT) Add(csDVBT, QStringLiteral("DVBT"));
  if (f & kCapDVBS) Add(csDVBS, QStringLiteral("DVBS"));
  FirstDeviceSourceCount = Count;
  if (f & kCapTV2) {
    Add(csTVAntenna, Named("Antenna", tv, QStringLiteral(" 2"), "Antenna 2"));
    Add(csTVCable, Named("Cable", tv, QStringLiteral(" 2"), "Cable 2"));
    Add(csTVMemory, Named("Memory", QStringLiteral("TV 2"), {}, "Memory2"));
  }
  if (f & kCapDVBT2) Add(csDVBT, QStringLiteral("DVBT 2"));
  if (f & kCapYPbPr2) Add(csYPbPr, Named("YPBPR 2", {}, QStringLiteral(" 2"), "YPbPr 2"));
  if (f & kCapFM2) Add(csFM, QStringLiteral("FM 2"));
}

int32_t TScheduleTypeInfo::GetSourceCode(int32_t n) const {
  // Set before the range check, so even an out-of-range n updates it; with 5 first-device entries,
  // n = 6 selects device 1.
  CurrentDeviceIndex = n > FirstDeviceSourceCount ? 1 : 0;
  if (n < 1 || n > kMaxSourceEntries) return 0;
  return Entries[static_cast<size_t>(n - 1)].Source;
}

int32_t TScheduleTypeInfo::IndexOfSource(int32_t source) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Entries[static_cast<size_t>(i)].Source == source) return i;
  return 0;
}

std::string TScheduleTypeInfo::GetSourceFilePrefix(int32_t source) {
  switch (source) {
    case csTVAntenna:
    case csTVCable:
    case csTVMemory: return "TV";
    case csComposite:
    case csSVideo: return "AV";
    case csFM: return "FM";
    case csATSC: return "ATSC";
    case csDVBT: return "DVBT";
    case csDVBS: return "DVBS";
    case csYPbPr: return "YPbPr";
    default: return {};
  }
}

bool TScheduleTypeInfo::SourcesConflict(int32_t a, int32_t b) {
  const TOEMInfo defaults;
  const TOEMInfo& oem = TheOEMInfo ? *TheOEMInfo : defaults;
  // Outside mode 2 every pair conflicts. In mode 2 a pair conflicts when it is one source twice,
  // or when both are sources 0 to 9 other than ATSC and DVBS, with DVBT counting only with more
  // than three products. For example Cable and Composite conflict, but ATSC and Cable do not.
  if (oem.Mode != 2) return true;
  if (a == b) return true;
  const bool manyProducts = oem.ProductCount > 3;
  const auto shares = [manyProducts](int32_t s) {
    if (s < 0 || s > 9) return false;
    if (s == csATSC || s == csDVBS) return false;
    if (s == csDVBT) return manyProducts;
    return true;
  };
  return shares(a) && shares(b);
}
